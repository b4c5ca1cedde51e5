// A started framework seen from outside: the window through the X server's
// tools, the frame loop through the swap counter, the driver check against
// glxinfo. Each test has an X server of its own, so no other test's window
// carries the same title.
#include "TestUtil.h"

#include <orvo/core/Engine.h>
#include <orvo/core/ViewControl.h>

#include <kbr/tests/support/LogRecorder.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

namespace {

using utils::LogEntry;

class EngineStartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(kbr_test::UsePrivateDisplay(&error)) << error;
        if (!kbr_test::HaveTool("xdotool") || !kbr_test::HaveTool("xwininfo"))
            GTEST_SKIP() << "xdotool and xwininfo are needed";
    }

    orvo_test::LogRecorder log;
};

std::string Field(const std::string& text, const std::string& pattern)
{
    std::smatch match;
    return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : std::string();
}

TEST_F(EngineStartTest, WindowOpensWhereAndAsTheWindowSystemReportsAndTerminates)
{
    ASSERT_TRUE(orvo_test::StartEngine("start")) << log.Dump();

    // The server has carried out the mapping before another client looks.
    orvo_test::RoundTrip();
    const std::string ids = orvo_test::FindFrameworkWindows();
    ASSERT_FALSE(ids.empty());
    ASSERT_EQ(ids.find('\n'), std::string::npos) << "more than one window: " << ids;
    EXPECT_EQ(std::to_string(static_cast<std::uintptr_t>(orvo::GetWindowHandle())), ids);

    const std::string info = kbr_test::RunCommand("xwininfo -id " + ids);
    EXPECT_EQ(Field(info, "Width: (\\d+)"), "640") << info;
    EXPECT_EQ(Field(info, "Height: (\\d+)"), "480") << info;
    EXPECT_EQ(Field(info, "Absolute upper-left X: +(-?\\d+)"), "100") << info;
    EXPECT_EQ(Field(info, "Absolute upper-left Y: +(-?\\d+)"), "100") << info;

    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
    const tesk::Color3b background = orvo::GetBackgroundColor();
    EXPECT_EQ(background.r, 61);
    EXPECT_EQ(background.g, 61);
    EXPECT_EQ(background.b, 61);
    EXPECT_TRUE(orvo::IsOpen());

    EXPECT_FALSE(orvo::Initialize());
    EXPECT_EQ(log.Count(LogEntry::Type::Error, "Cannot initialize system again, it was initialized already.",
                        "orvo::Initialize"),
              1u);

    const uint64_t before = kbr_test::GetSwapCount();
    orvo::Update();
    EXPECT_EQ(kbr_test::GetSwapCount(), before + 1);

    orvo::Terminate();
    EXPECT_EQ(orvo_test::FindFrameworkWindows(), "");
    EXPECT_FALSE(orvo::Initialize());
    EXPECT_THROW(orvo::Update(), std::logic_error);
    EXPECT_THROW(orvo::GetWindow(), std::logic_error);
    EXPECT_THROW(orvo::Engine::Instance(), std::logic_error);
    EXPECT_EQ(orvo_test::FindFrameworkWindows(), "");
    EXPECT_EQ(orvo::GetVersion(), utils::Version(0, 9, 0));
}


// The warning the driver check must give, built from glxinfo's answers on the
// same display (with the same environment).
std::string ExpectedGpuWarning(bool vendorSentence, bool versionSentence)
{
    const std::string info = kbr_test::RunCommand("glxinfo -B");
    std::string text;
    if (vendorSentence)
        text += "Graphics card vendor is not supported. Errors may occur.";
    if (versionSentence)
        text += "OpenGl version on your system is lower then the recommended version 4.6.0.";
    return text + "\n\nDetected:\n" + Field(info, "OpenGL vendor string: ([^\n]*)") + "\n" +
           Field(info, "OpenGL renderer string: ([^\n]*)") + "\nOpenGl version " +
           Field(info, "OpenGL core profile version string: ([^\n]*)");
}

size_t GpuBoxes()
{
    size_t count = 0;
    for (const orvo::detail::MessageBoxRequest& box : orvo::detail::GetMessageBoxRequests())
        count += box.caption == "ORVO GPU Warning" && box.kind == orvo::detail::MessageBoxKind::WARNING_BOX;
    return count;
}

TEST_F(EngineStartTest, GpuCheckUnderLlvmpipeWarnsOfVendorAndVersionAndShowsTheBoxOnFirstStart)
{
    if (!kbr_test::HaveTool("glxinfo"))
        GTEST_SKIP() << "glxinfo is needed";
    ::unsetenv("MESA_GL_VERSION_OVERRIDE");
    ASSERT_TRUE(orvo_test::StartEngine("gpu_first")) << log.Dump();
    const std::string expected = ExpectedGpuWarning(true, true);
    EXPECT_EQ(log.Count(LogEntry::Type::Warning, expected, "orvo::Engine::CheckGpuVersion"), 1u) << log.Dump();
    EXPECT_EQ(GpuBoxes(), 1u);
    orvo::Terminate();
}

TEST_F(EngineStartTest, GpuCheckWithA46DriverWarnsOfTheVendorOnly)
{
    if (!kbr_test::HaveTool("glxinfo"))
        GTEST_SKIP() << "glxinfo is needed";
    ::setenv("MESA_GL_VERSION_OVERRIDE", "4.6", 1);
    ASSERT_TRUE(orvo_test::StartEngine("gpu_46")) << log.Dump();
    const std::string expected = ExpectedGpuWarning(true, false);
    EXPECT_NE(expected.find("OpenGl version 4.6"), std::string::npos) << expected;
    EXPECT_EQ(log.Count(LogEntry::Type::Warning, expected, "orvo::Engine::CheckGpuVersion"), 1u) << log.Dump();
    orvo::Terminate();
}

TEST_F(EngineStartTest, GpuCheckWithStoredOptionsOnlyLogs)
{
    const std::string folder = orvo_test::FreshFolder("gpu_stored");
    std::ofstream(folder + "options.bin", std::ios::binary).write("\x02\0\0\0", 4);
    orvo::SetAssetDirectory(ORVO_ASSETS_DIR);
    orvo::SetIntermediateDirectory(folder);
    ASSERT_TRUE(orvo::Initialize()) << log.Dump();
    EXPECT_EQ(log.CountContaining(LogEntry::Type::Warning, {"Graphics card vendor is not supported."}), 1u);
    EXPECT_EQ(GpuBoxes(), 0u);
    orvo::Terminate();
}

TEST_F(EngineStartTest, GpuWarningBoxIsARealZenityWindowThatReturnCloses)
{
    if (!kbr_test::HaveTool("zenity"))
        GTEST_SKIP() << "zenity is needed";
    ::unsetenv("ORVO_MESSAGE_BOX_LOG_ONLY");
    // The user: waits for the box, gives it the focus and presses Return, again
    // until the box is gone (a key that comes before the dialog takes input is
    // lost). A box still open after a minute (a dialog program starts slowly
    // on a busy machine) is closed by its process id, so that start-up can
    // not wait for ever.
    const std::string find = "xdotool search --name '^ORVO GPU Warning$' 2>/dev/null | head -n 1";
    const std::string script = "for i in $(seq 120); do w=$(" + find +
                               "); if [ -n \"$w\" ]; then xdotool windowfocus --sync $w key Return; sleep 0.5; "
                               "[ -z \"$(" + find + ")\" ] && exit 0; fi; sleep 0.5; done; "
                               "w=$(" + find + "); [ -n \"$w\" ] && kill $(xdotool getwindowpid $w); exit 1";
    int status = -1;
    std::thread user([&] { kbr_test::RunCommand(script, &status); });
    const bool started = orvo_test::StartEngine("gpu_box");
    user.join();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(started) << log.Dump();
    orvo::Terminate();
}

TEST_F(EngineStartTest, LookTextThatDoesNotParseWarnsAndStartsWithDefaults)
{
    ASSERT_TRUE(orvo_test::StartEngine("look", "{ not a look")) << log.Dump();
    const std::string text = "Errors occurred when parsing look json. See log for more info.";
    EXPECT_EQ(log.Count(LogEntry::Type::Warning, text, "orvo::Engine::Initialize"), 1u);
    bool boxed = false;
    for (const orvo::detail::MessageBoxRequest& box : orvo::detail::GetMessageBoxRequests())
        boxed = boxed || (box.kind == orvo::detail::MessageBoxKind::WARNING_BOX &&
                          box.caption == "ORVO Initialization" && box.text == text);
    EXPECT_TRUE(boxed);
    EXPECT_EQ(orvo::GetBackgroundColor().r, 61);
    orvo::Terminate();
}

// A copy of the build's assets, less the files named.
std::string AssetsWithout(const std::string& name, const std::vector<std::string>& left_out)
{
    const std::string copy = orvo_test::FreshFolder(name);
    std::filesystem::copy(ORVO_ASSETS_DIR, copy, std::filesystem::copy_options::recursive);
    for (const std::string& file : left_out)
        std::filesystem::remove(copy + file);
    return copy;
}

TEST_F(EngineStartTest, MissingLineShaderIsReportedAndStartUpGoesOn)
{
    orvo::SetAssetDirectory(AssetsWithout("assets_no_lines", {"shaders/core/lines.frag"}));
    orvo::SetIntermediateDirectory(orvo_test::FreshFolder("no_lines"));
    EXPECT_TRUE(orvo::Initialize()) << log.Dump();
    EXPECT_GE(log.CountContaining(LogEntry::Type::Error, {"core/lines.frag"}), 1u) << log.Dump();
    orvo::Update();
    orvo::Terminate();
}

// On the display shared by the gl tests: the engine that a failed start-up
// leaves can not be terminated, so it goes at unload, after a private X server
// of this program would already be gone.
TEST(EngineStartFailureTest, MissingSchemeFailsAndTheGuiIsNotStartedTwice)
{
    orvo_test::LogRecorder log;
    orvo::SetAssetDirectory(AssetsWithout("assets_no_scheme", {"resources/DarkOrvo.scheme"}));
    orvo::SetIntermediateDirectory(orvo_test::FreshFolder("no_scheme"));
    EXPECT_FALSE(orvo::Initialize());
    EXPECT_GE(log.CountContaining(LogEntry::Type::Error, {"DarkOrvo.scheme"}), 1u) << log.Dump();
    EXPECT_THROW(orvo::Update(), std::logic_error);

    log.Clear();
    orvo::SetAssetDirectory(ORVO_ASSETS_DIR);
    EXPECT_FALSE(orvo::Initialize());
    EXPECT_EQ(log.Count(LogEntry::Type::Error,
                        "Cannot initialize system again, an earlier attempt failed after starting the GUI system.",
                        "orvo::Initialize"),
              1u)
        << log.Dump();
    EXPECT_THROW(orvo::Update(), std::logic_error);
}

} // namespace
