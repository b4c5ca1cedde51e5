// The exported functions before a start-up: the guard, the version and the
// directory setters, and the start-ups that fail before a window exists.
#include <orvo/core/Engine.h>
#include <orvo/core/Orvo.h>
#include <orvo/core/Resource.h>

#include <kbr/Window.h>
#include <kbr/tests/support/LogRecorder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

using utils::LogEntry;
namespace fs = std::filesystem;

// The exact message each guarded function's std::logic_error must carry; compared character for
// character with EXPECT_STREQ.
const char* const NOT_INITIALIZED = "Can not call orvo functions before it is initialized.";

// A fresh, empty folder under the test build directory. Whatever an earlier run left is removed
// first, so existence checks start from nothing. The folder and its parents are then created
// again.
fs::path Scratch(const std::string& name)
{
    const fs::path path = fs::path(ORVO_TEST_BINARY_DIR) / "orvo_interface" / name;
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
}

// Calls each guarded function once with throwaway arguments. Each must throw std::logic_error with
// the guard message. A call that returns normally is recorded as a failure under its name, and the
// loop goes on. Other exception types are not caught and end the test. It is used before any
// start-up and after failed start-ups, which shows a failed Initialize leaves the guard in place.
void ExpectEveryGuardedCallThrows()
{
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"Terminate", [] { orvo::Terminate(); }},
        {"IsOpen", [] { orvo::IsOpen(); }},
        {"Update", [] { orvo::Update(); }},
        {"InstallLogger", [] { orvo::InstallLogger(); }},
        {"UninstallLogger", [] { orvo::UninstallLogger(); }},
        {"GetLogger", [] { orvo::GetLogger(); }},
        {"AddResource", [] { orvo::AddResource(nullptr); }},
        {"RemoveAllResources", [] { orvo::RemoveAllResources(); }},
        {"RemoveResourcesWithPrefix", [] { orvo::RemoveResourcesWithPrefix("a"); }},
        {"SetFileDropCallback", [] { orvo::SetFileDropCallback({}); }},
        {"SetKeyDownCallback", [] { orvo::SetKeyDownCallback({}); }},
        {"SetKeyUpCallback", [] { orvo::SetKeyUpCallback({}); }},
        {"GetBackgroundColor", [] { orvo::GetBackgroundColor(); }},
        {"GetWindow", [] { orvo::GetWindow(); }},
        {"GetWindowHandle", [] { orvo::GetWindowHandle(); }},
    };
    for (const auto& call : calls) {
        try {
            call.second();
            ADD_FAILURE() << call.first << " did not throw";
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), NOT_INITIALIZED) << call.first;
        }
    }
}

TEST(OrvoInterfaceTest, GuardedBeforeInitializeWhileUnguardedFunctionsWork)
{
    orvo_test::LogRecorder log;
    ExpectEveryGuardedCallThrows();
    // GetVersion and the two directory setters are outside the guard, so they work before any
    // start-up.
    EXPECT_EQ(orvo::GetVersion(), utils::Version(0, 9, 0));
    const fs::path assets = Scratch("guard_assets");
    orvo::SetAssetDirectory(assets.string());
    // The stored asset path gains a trailing slash when the given one has none.
    EXPECT_EQ(orvo::GetAssetDirectory(), assets.string() + "/");
    orvo::SetIntermediateDirectory(Scratch("guard_intermediate").string());
}

TEST(OrvoInterfaceTest, DirectorySetters)
{
    orvo_test::LogRecorder log;
    const fs::path root = Scratch("setters");
    fs::create_directories(root / "plain");
    fs::create_directories(root / "back\\");

    // Asset directory: (path given, value stored after the call, warned)
    const std::string plain = (root / "plain").string();
    const std::string backslash = (root / "back\\").string();
    const std::string missing = (root / "missing").string();
    struct Case
    {
        std::string path;
        std::string stored;
        bool warns;
    };
    // Worked cases, in order. The plain folder gains "/". With a slash it is kept as given. A name
    // ending in a backslash is kept unchanged, so a backslash counts as an ending separator. A
    // missing folder warns and leaves the previous value in place. That is why the last row
    // expects the backslash path: it depends on the row before it.
    const Case cases[] = {
        {plain, plain + "/", false},
        {plain + "/", plain + "/", false},
        {backslash, backslash, false},
        {missing, backslash, true},
    };
    for (const Case& c : cases) {
        log.Clear();
        orvo::SetAssetDirectory(c.path);
        EXPECT_EQ(orvo::GetAssetDirectory(), c.stored) << c.path;
        EXPECT_EQ(log.Count(LogEntry::Type::Warning,
                            "Specified asset directory does not exist. Assets will not be loaded. Path: " + c.path,
                            "orvo::SetAssetDirectory"),
                  c.warns ? 1u : 0u)
            << c.path;
    }

    orvo::SetAssetDirectory("");
    // The log is cleared after the setter, so the one warning counted here is logged while
    // GetAssetDirectory reads the empty value below. It is still tagged with the setter's name.
    log.Clear();
    EXPECT_EQ(orvo::GetAssetDirectory(), "");
    EXPECT_EQ(log.Count(LogEntry::Type::Warning, "Asset directory was not set and is empty.", "orvo::SetAssetDirectory"),
              1u);

    // Unlike the asset path, a backslash ending still gets "/" appended here. The folder is
    // created, and the next call shows that missing parents are created too.
    orvo::SetIntermediateDirectory((root / "made\\").string());
    EXPECT_EQ(orvo::Engine::Instance().state.intermediateDirectory, (root / "made\\").string() + "/");
    EXPECT_TRUE(fs::is_directory((root / "made\\").string() + "/"));
    orvo::SetIntermediateDirectory((root / "a" / "b" / "c").string());
    EXPECT_EQ(orvo::Engine::Instance().state.intermediateDirectory, (root / "a" / "b" / "c").string() + "/");
    EXPECT_TRUE(fs::is_directory(root / "a" / "b" / "c"));

    // A regular file where a parent folder should be makes creation fail. The setter lets the
    // std::filesystem error out rather than logging it.
    std::ofstream(root / "file") << "x";
    EXPECT_THROW(orvo::SetIntermediateDirectory((root / "file" / "sub").string()), fs::filesystem_error);
}

TEST(OrvoInterfaceTest, StartWithoutAssetDirectoryFailsAndStaysGuarded)
{
    orvo_test::LogRecorder log;
    ::setenv("ORVO_MESSAGE_BOX_LOG_ONLY", "1", 1);
    EXPECT_FALSE(orvo::Initialize());
    EXPECT_EQ(log.Count(LogEntry::Type::Error, "Asset directory  is invalid.", "orvo::Engine::Initialize"), 1u)
        << log.Dump();
    const std::vector<orvo::detail::MessageBoxRequest> boxes = orvo::detail::GetMessageBoxRequests();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, orvo::detail::MessageBoxKind::ERROR_BOX);
    EXPECT_EQ(boxes[0].caption, "ORVO Initialization Error");
    EXPECT_EQ(boxes[0].text, "Asset directory  is invalid.");
    ExpectEveryGuardedCallThrows();
    // Nothing was created, so trying again runs the sequence again.
    EXPECT_FALSE(orvo::Initialize());
    EXPECT_EQ(log.Count(LogEntry::Type::Error, "Asset directory  is invalid.", "orvo::Engine::Initialize"), 2u);
}

TEST(OrvoInterfaceTest, StartWithoutDisplayReportsTheWindowFailure)
{
    orvo_test::LogRecorder log;
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // An existing asset folder passes the asset check, so the start-up fails at window creation
    // instead.
    orvo::SetAssetDirectory(Scratch("no_display_assets").string());
    orvo::SetIntermediateDirectory(Scratch("no_display").string());
    EXPECT_FALSE(orvo::Initialize());
    // What the window's constructor says, asked directly.
    std::string expected;
    // Builds a window the same way to learn the expected message, so the test does not fix the
    // window library's wording.
    try {
        kbr::Window window{kbr::Window::InitParameters()};
    } catch (const std::runtime_error& error) {
        expected = error.what();
    }
    // Makes sure the window constructor really failed without a display; otherwise the log count
    // below would prove nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(log.Count(LogEntry::Type::Error, expected, "orvo::Initialize"), 1u) << log.Dump();
    ExpectEveryGuardedCallThrows();
}

TEST(OrvoInterfaceTest, EmptyIntermediateDirectoryBecomesTempAtStartUp)
{
    orvo_test::LogRecorder log;
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    const fs::path work = Scratch("temp_default");
    // Changes the working directory for the rest of the process; "temp/" is relative to it.
    fs::current_path(work);
    orvo::SetAssetDirectory(Scratch("temp_default_assets").string());
    EXPECT_FALSE(orvo::Initialize());
    // The window still fails, but by then the empty intermediate directory has been replaced by
    // "temp/" and created.
    EXPECT_EQ(orvo::Engine::Instance().state.intermediateDirectory, "temp/");
    EXPECT_TRUE(fs::is_directory(work / "temp"));
}


// A stand-in zenity first on PATH records its argument vector (NUL-separated),
// so the box's exact request shows without a window.
TEST(OrvoInterfaceTest, MessageBoxRunsZenityWithAnArgumentVectorOrOnlyLogs)
{
    orvo_test::LogRecorder log;
    const fs::path bin = Scratch("fake_zenity");
    const fs::path record = bin / "arguments";
    // The script writes each argument followed by a NUL into the record file; owner_all makes it
    // executable.
    std::ofstream(bin / "zenity") << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << record.string() << "'\n";
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    // The PATH in effect before the test, restored after the log-only cases.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    ::setenv("DISPLAY", ":99", 1);
    ::unsetenv("ORVO_MESSAGE_BOX_LOG_ONLY");

    // Driver strings may hold '<', '&' or quotes; they stay plain text.
    const std::string text = "Renderer <llvmpipe> & \"$(rm -rf x)\";\nsecond line";
    orvo::detail::ShowMessageBox(orvo::detail::MessageBoxKind::WARNING_BOX, "ORVO GPU Warning", text);
    std::ifstream file(record, std::ios::binary);
    std::string recorded((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    // Splits the record at each NUL. Every argument, the last included, ends in one, so none is
    // dropped.
    for (size_t start = 0, end; (end = recorded.find('\0', start)) != std::string::npos; start = end + 1)
        arguments.push_back(recorded.substr(start, end - start));
    // Title and text travel as single "--name=value" arguments with --no-markup, so quotes, '<',
    // '&' and the newline arrive unchanged.
    EXPECT_EQ(arguments, (std::vector<std::string>{"--warning", "--title=ORVO GPU Warning", "--text=" + text,
                                                   "--no-markup"}));

    // Log-only: asked for, without a display, or without zenity.
    fs::remove(record);
    // Three set-ups applied one after another, each on top of the last: the log-only flag; no flag
    // and no DISPLAY; then DISPLAY back but PATH without zenity.
    const std::vector<std::function<void()>> quiet = {
        [] { ::setenv("ORVO_MESSAGE_BOX_LOG_ONLY", "1", 1); },
        [] {
            ::unsetenv("ORVO_MESSAGE_BOX_LOG_ONLY");
            ::unsetenv("DISPLAY");
        },
        [&] {
            ::setenv("DISPLAY", ":99", 1);
            ::setenv("PATH", (bin / "nowhere").c_str(), 1);
        },
    };
    for (size_t i = 0; i < quiet.size(); ++i) {
        quiet[i]();
        log.Clear();
        orvo::detail::ShowMessageBox(orvo::detail::MessageBoxKind::ERROR_BOX, "ORVO Initialization Error", "text");
        // The record must not come back, so zenity did not run. One Info entry must name the kind,
        // the caption and the text.
        EXPECT_FALSE(fs::exists(record)) << i;
        EXPECT_EQ(log.CountContaining(LogEntry::Type::Info, {"error box", "ORVO Initialization Error", "text"}), 1u)
            << i << log.Dump();
    }
    ::setenv("PATH", path.c_str(), 1);
    const std::vector<orvo::detail::MessageBoxRequest> boxes = orvo::detail::GetMessageBoxRequests();
    // Four requests: the zenity warning and one per log-only case, so boxes that are only logged
    // are still recorded.
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].kind, orvo::detail::MessageBoxKind::WARNING_BOX);
    EXPECT_EQ(boxes[0].text, text);
}

} // namespace
