/*
 * Tests a dialog helper that runs zenity, without opening any window, by putting a fake zenity
 * script first on PATH. The script writes its argument vector NUL-separated to a file, appends
 * "start" and "end" lines to a calls file, prints a prepared answer file and exits with
 * FAKE_ZENITY_STATUS. Each fixture test calls one dialog method, then compares the returned paths,
 * the recorded arguments, the logged "caller: message" lines and the number of calls. The tests
 * change process-wide environment variables, and TearDown restores only PATH. The last two tests
 * use no fake and call the filter-pattern and answer-parsing helpers directly.
 */
#include <kitbase/TinyDialog.h>

#include "TestUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing::ElementsAre;

// Binary mode keeps NUL separators and newlines byte for byte; a file that was never written reads
// as an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Any kind of entry counts, since only stat's success is checked.
bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Puts a stand-in "zenity" first on PATH that records its argument vector
// (NUL-separated, so any character survives), prints a prepared answer and
// exits with a chosen status. No window ever opens.
class FakeZenity : public ::testing::Test
{
protected:
    // Runs before every fixture test, so each test starts with a fresh script directory, a fake
    // DISPLAY, files of its own and the status and sleep overrides cleared.
    void SetUp() override
    {
        m_dir = kitbase_test::ScratchPath("bin");
        // Removing the folder first drops the calls and arguments files of an earlier run, so
        // Calls() and Arguments() start empty.
        kitbase_test::RunCommand("rm -rf '" + m_dir + "' && mkdir -p '" + m_dir + "'");
        m_arguments = m_dir + "/arguments";
        m_answer = m_dir + "/answer";
        m_calls = m_dir + "/calls";
        const std::string script = m_dir + "/zenity";
        // "start" is written before the sleep and "end" after it, so two overlapping calls would
        // show up as interleaved lines in the calls file.
        std::ofstream(script) << "#!/bin/sh\n"
                                 "echo start >> \"$FAKE_ZENITY_CALLS\"\n"
                                 "printf '%s\\0' \"$@\" > \"$FAKE_ZENITY_ARGUMENTS\"\n"
                                 "sleep \"${FAKE_ZENITY_SLEEP:-0}\"\n"
                                 "if [ -f \"$FAKE_ZENITY_ANSWER\" ]; then cat \"$FAKE_ZENITY_ANSWER\"; fi\n"
                                 "echo end >> \"$FAKE_ZENITY_CALLS\"\n"
                                 "exit \"${FAKE_ZENITY_STATUS:-0}\"\n";
        // Without the executable bit the PATH lookup would skip the script.
        chmod(script.c_str(), 0755);

        const char* path = std::getenv("PATH");
        m_oldPath = path ? path : "";
        // Prepending makes the fake win over any real zenity further along PATH.
        setenv("PATH", (m_dir + ":" + m_oldPath).c_str(), 1);
        setenv("DISPLAY", ":99", 1);
        setenv("FAKE_ZENITY_ARGUMENTS", m_arguments.c_str(), 1);
        setenv("FAKE_ZENITY_ANSWER", m_answer.c_str(), 1);
        setenv("FAKE_ZENITY_CALLS", m_calls.c_str(), 1);
        // Unset, the script falls back to exit status 0 and no sleep.
        unsetenv("FAKE_ZENITY_STATUS");
        unsetenv("FAKE_ZENITY_SLEEP");

        m_recorder = std::make_shared<kitbase_test::RecordingHandler>();
        ulog::InstallHandler(m_recorder);
    }

    // DISPLAY and the FAKE_ZENITY variables stay as the test left them; the next SetUp sets them
    // again.
    void TearDown() override
    {
        ulog::UninstallAllHandlers();
        setenv("PATH", m_oldPath.c_str(), 1);
    }

    void Answer(const std::string& text) { std::ofstream(m_answer, std::ios::binary) << text; }

    // Each argument ends in a NUL, so splitting at NULs gives no trailing empty element:
    // "--a\0--b\0" yields {"--a", "--b"}, and a missing file yields none.
    std::vector<std::string> Arguments() const
    {
        std::vector<std::string> arguments;
        const std::string text = ReadFile(m_arguments);
        size_t start = 0;
        for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
            arguments.push_back(text.substr(start, end - start));
        return arguments;
    }

    // Every finished call writes two lines, so six lines count as three calls.
    int Calls() const { return static_cast<int>(kitbase_test::SplitLines(ReadFile(m_calls)).size() / 2); }

    // Joined as "caller: message" to match the expected strings written in the tests.
    std::vector<std::string> LoggedMessages() const
    {
        std::vector<std::string> messages;
        for (const auto& message : m_recorder->Messages())
            messages.push_back(message.caller + ": " + message.message);
        return messages;
    }

    std::string m_dir, m_arguments, m_answer, m_calls, m_oldPath;
    std::shared_ptr<kitbase_test::RecordingHandler> m_recorder;
    // The fixture is built anew for each test, so every test gets its own dialog object.
    utils::TinyDialog m_dialog;
};

// The comma-separated list splits into "*.png" and "*.jpg", which the expected --file-filter
// arguments join with spaces.
const dialog::FileFilter IMAGES("Images", "*.png,*.jpg", ',');

TEST_F(FakeZenity, FolderDialog)
{
    Answer("/home/user/scans\n");
    EXPECT_EQ(m_dialog.GetPathFromDirectorySelectionDialog(L"Choose", "/home/user/"), "/home/user/scans");
    EXPECT_THAT(Arguments(),
                ElementsAre("--file-selection", "--title=Choose", "--filename=/home/user/", "--directory"));
    EXPECT_TRUE(LoggedMessages().empty());
}

// All filters' patterns go into one --file-filter argument, and the answer is split at the "|"
// separator that is passed along. The second call shows that an empty title and an empty filter
// list leave out those arguments altogether.
TEST_F(FakeZenity, OpenDialogWithMultipleSelection)
{
    Answer("/d/a.ply|/d/b.ply\n");
    EXPECT_THAT(m_dialog.GetPathsFromFileSelectionDialog(L"Open", {IMAGES, dialog::FileFilter::ALL}, true, ""),
                ElementsAre("/d/a.ply", "/d/b.ply"));
    EXPECT_THAT(Arguments(), ElementsAre("--file-selection", "--title=Open", "--multiple", "--separator=|",
                                         "--file-filter=*.png *.jpg *.*"));

    Answer("/d/only.ply\n");
    EXPECT_THAT(m_dialog.GetPathsFromFileSelectionDialog(L"", {}, false, "/d/"), ElementsAre("/d/only.ply"));
    EXPECT_THAT(Arguments(), ElementsAre("--file-selection", "--filename=/d/"));
}

// Both values of overwritePrompt produce the same argument list, so no overwrite option is ever
// passed.
TEST_F(FakeZenity, SaveDialogLeavesOverwriteToTheNativeDialog)
{
    Answer("/out/new.ply\n");
    for (bool overwritePrompt : {false, true}) {
        EXPECT_EQ(m_dialog.GetPathFromFileSaveDialog(L"Save", {IMAGES}, overwritePrompt, "/out/"), "/out/new.ply");
        EXPECT_THAT(Arguments(), ElementsAre("--file-selection", "--title=Save", "--filename=/out/", "--save",
                                             "--file-filter=*.png *.jpg"));
    }
}

TEST_F(FakeZenity, ShellCharactersStayPlainText)
{
    // Would create the marker files if anything ran these texts through a shell.
    // A short folder keeps the path below the length at which it is shortened.
    char folder[] = "/tmp/orvoXXXXXX";
    // mkdtemp replaces the XXXXXX in place, giving a folder no other test shares.
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string marker = std::string(folder) + "/m";
    const std::string evil = "it's \"quoted\" $(touch " + marker + "1); touch " + marker + "2; `touch " + marker +
                             "3` & name with  spaces.ply";
    const std::string pattern = "*.$(touch " + marker + "4)";
    const std::wstring title = L"\"T\" $(touch x); '";

    Answer("/answers/" + evil + "\n");
    EXPECT_EQ(m_dialog.GetPathFromFileSaveDialog(title, {dialog::FileFilter("Evil", pattern, ',')}, false, evil),
              "/answers/" + evil);
    EXPECT_THAT(Arguments(), ElementsAre("--file-selection", "--title=\"T\" $(touch x); '", "--filename=" + evil,
                                         "--save", "--file-filter=" + pattern));

    Answer("/a/" + evil + "|/b/$(touch " + marker + "5)\n");
    EXPECT_THAT(m_dialog.GetPathsFromFileSelectionDialog(title, {}, true, "-rf " + evil),
                ElementsAre("/a/" + evil, "/b/$(touch " + marker + "5)"));
    // Index 2 follows the title; the leading "-rf" stays inside the --filename= argument rather
    // than becoming an option.
    EXPECT_EQ(Arguments()[2], "--filename=-rf " + evil);

    // A directory selection is not split at "|", so the whole two-path answer comes back as one
    // path.
    EXPECT_EQ(m_dialog.GetPathFromDirectorySelectionDialog(title, evil), "/a/" + evil + "|/b/$(touch " + marker + "5)");
    for (int i = 1; i <= 5; ++i)
        EXPECT_FALSE(Exists(marker + std::to_string(i))) << i;
    EXPECT_LT(evil.size() + 4, 260u);
    rmdir(folder);
}

// Exit status 1 gives no path and no log entry, yet each of the three dialogs still ran zenity
// once.
TEST_F(FakeZenity, CancelIsNotAnError)
{
    setenv("FAKE_ZENITY_STATUS", "1", 1);
    EXPECT_EQ(m_dialog.GetPathFromDirectorySelectionDialog(L"", ""), std::nullopt);
    EXPECT_TRUE(m_dialog.GetPathsFromFileSelectionDialog(L"", {}, true, "").empty());
    EXPECT_EQ(m_dialog.GetPathFromFileSaveDialog(L"", {}, false, ""), std::nullopt);
    EXPECT_EQ(Calls(), 3);
    EXPECT_TRUE(LoggedMessages().empty());

    // Confirming without choosing anything also counts as cancelled.
    unsetenv("FAKE_ZENITY_STATUS");
    // An answer that is only a newline leaves an empty path, which is returned as no path.
    Answer("\n");
    EXPECT_EQ(m_dialog.GetPathFromFileSaveDialog(L"", {}, false, ""), std::nullopt);
}

TEST_F(FakeZenity, FailuresAreLoggedAndCountAsCancelled)
{
    // Any status other than 0 and 1 is logged with the calling method's name, and the answer
    // printed before it is ignored.
    setenv("FAKE_ZENITY_STATUS", "5", 1);
    Answer("/ignored\n");
    EXPECT_EQ(m_dialog.GetPathFromFileSaveDialog(L"", {}, false, ""), std::nullopt);
    EXPECT_THAT(LoggedMessages(), ElementsAre("utils::TinyDialog::GetPathFromFileSaveDialog: zenity ended with "
                                              "status 5."));

    // No zenity at all.
    setenv("PATH", (m_dir + "/nowhere").c_str(), 1);
    // PATH now names a folder that does not exist, so zenity cannot be found; only the start of
    // the message is compared, with rfind at 0 as a prefix test.
    EXPECT_TRUE(m_dialog.GetPathsFromFileSelectionDialog(L"", {}, true, "").empty());
    ASSERT_EQ(LoggedMessages().size(), 2u);
    EXPECT_EQ(LoggedMessages()[1].rfind("utils::TinyDialog::GetPathsFromFileSelectionDialog: Could not run zenity", 0),
              0u);

    // No display: zenity is not even started.
    setenv("PATH", (m_dir + ":" + m_oldPath).c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // With neither DISPLAY nor WAYLAND_DISPLAY set, the call is refused before zenity starts, so
    // Calls() stays at the one call made under status 5.
    EXPECT_EQ(m_dialog.GetPathFromDirectorySelectionDialog(L"", ""), std::nullopt);
    EXPECT_EQ(LoggedMessages().back(),
              "utils::TinyDialog::GetPathFromDirectorySelectionDialog: No display to show the dialog on.");
    EXPECT_EQ(Calls(), 1);
}

TEST_F(FakeZenity, LongDefaultPathsAndTitlesAreShortened)
{
    Answer("/x\n");
    std::string components;
    for (int i = 0; i < 30; ++i)
        components += "/abcdefghi"; // 300 characters, no white space
    const std::string titleOf300(300, 't');
    std::wstring accented;
    for (int i = 0; i < 150; ++i)
        accented += L"é"; // two bytes each in UTF-8

    struct Case
    {
        std::string path;
        std::wstring title;
        std::vector<std::string> expected;
    };
    // Traced through the expectations: a 300-character title becomes 259 characters; 150 two-byte
    // characters (300 bytes) become 129 (258 bytes), since 259 bytes would split one; a
    // 259-character path is kept whole; thirty ten-character components are cut to the first 250
    // characters, ending before a component; a space at position 12 cuts there; 300 spaces, or 300
    // letters with no boundary, drop --filename entirely.
    const Case cases[] = {
        {components, std::wstring(titleOf300.begin(), titleOf300.end()),
         {"--file-selection", "--title=" + std::string(259, 't'), "--filename=" + components.substr(0, 250),
          "--directory"}},
        {std::string(259, 'p'), accented,
         {"--file-selection", "--title=" + [] { std::string s; for (int i = 0; i < 129; ++i) s += "é"; return s; }(),
          "--filename=" + std::string(259, 'p'), "--directory"}},
        {"/first/piece " + components, L"", {"--file-selection", "--filename=/first/piece", "--directory"}},
        {std::string(300, ' '), L"", {"--file-selection", "--directory"}},
        {std::string(300, 'n'), L"", {"--file-selection", "--directory"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        m_dialog.GetPathFromDirectorySelectionDialog(c.title, c.path);
        EXPECT_EQ(Arguments(), c.expected);
    }
}

TEST_F(FakeZenity, OneDialogAtATime)
{
    // The sleep keeps each fake call running long enough for the other threads to try theirs
    // meanwhile.
    setenv("FAKE_ZENITY_SLEEP", "0.2", 1);
    Answer("/x\n");
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&] { m_dialog.GetPathFromDirectorySelectionDialog(L"", ""); });
    for (std::thread& thread : threads)
        thread.join();
    // Strict start/end pairs show the three calls ran one after another, never overlapping.
    EXPECT_THAT(kitbase_test::SplitLines(ReadFile(m_calls)), ElementsAre("start", "end", "start", "end", "start", "end"));
}

// Every message or confirmation method, wide or narrow, prints "MethodName: " followed by title
// and text joined with nothing between them, writes wide text as UTF-8, confirms with true and
// never runs zenity.
TEST_F(FakeZenity, MessagesPrintOneLineAndOpenNoWindow)
{
    testing::internal::CaptureStdout();
    m_dialog.ShowErrorMessage(L"Grüße ", L"\U0001F600");
    m_dialog.ShowWarningMessage(L"a", L"b");
    m_dialog.ShowInfoMessage(L"", L"");
    EXPECT_TRUE(m_dialog.ShowConfirmationDialog(L"Sure?", L" yes"));
    utils::TinyDialog::ShowErrorMessage("x", "y");
    utils::TinyDialog::ShowWarningMessage("", "w");
    utils::TinyDialog::ShowInfoMessage("i", "");
    EXPECT_TRUE(utils::TinyDialog::ShowConfirmationDialog("q", "?"));
    EXPECT_THAT(kitbase_test::SplitLines(testing::internal::GetCapturedStdout()),
                ElementsAre("ShowErrorMessage: Grüße \xF0\x9F\x98\x80", "ShowWarningMessage: ab", "ShowInfoMessage: ",
                            "ShowConfirmationDialog: Sure? yes", "ShowErrorMessage: xy", "ShowWarningMessage: w",
                            "ShowInfoMessage: i", "ShowConfirmationDialog: q?"));
    EXPECT_EQ(Calls(), 0);
}

TEST_F(FakeZenity, UnconvertibleWideTextThrows)
{
    // A lone surrogate cannot be converted to UTF-8, so the wide-text conversion throws
    // std::range_error.
    const std::wstring lone(1, static_cast<wchar_t>(0xD800));
    try {
        m_dialog.ShowInfoMessage(L"ok", lone);
        ADD_FAILURE() << "no exception";
    } catch (const std::range_error& e) {
        EXPECT_STREQ(e.what(), "bad conversion");
    }
    EXPECT_THROW(m_dialog.GetPathFromDirectorySelectionDialog(lone, ""), std::range_error);
    // The dialog lock was released on the way out.
    Answer("/x\n");
    EXPECT_EQ(m_dialog.GetPathFromDirectorySelectionDialog(L"", ""), "/x");
}

TEST(TinyDialogTest, FilterPatterns)
{
    const utils::TinyDialog dialog;
    struct Case
    {
        const char* name;
        std::vector<dialog::FileFilter> filters;
        std::vector<std::string> expected;
    };
    const std::string long259(259, 'a'), long260(260, 'b');
    const Case cases[] = {
        {"two filters", {IMAGES, dialog::FileFilter::ALL}, {"*.png", "*.jpg", "*.*"}},
        {"none", {}, {}},
        {"empty pieces", {dialog::FileFilter("x", ",,*.ply,,", ','), dialog::FileFilter("y", "", ',')}, {"*.ply"}},
        {"long pieces", {dialog::FileFilter("z", long259 + ";" + long260 + ";*.obj", ';')}, {long259, "*.obj"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Preset to a value no case expects, so the test sees whether the method writes count.
        size_t count = 12345;
        // The caller owns both the array and every string in it and frees each with delete[], as
        // the loop below does.
        char** patterns = dialog.ConstructFilterString(c.filters, count);
        std::vector<std::string> actual;
        for (size_t i = 0; i < count; ++i) {
            actual.emplace_back(patterns[i]);
            delete[] patterns[i];
        }
        delete[] patterns;
        EXPECT_EQ(actual, c.expected);
        // An empty result comes back as a null array; empty pieces are skipped, and a
        // 260-character piece is dropped while a 259-character one is kept.
        EXPECT_EQ(count == 0, patterns == nullptr);
    }
}

TEST(TinyDialogTest, ParseReturnString)
{
    const utils::TinyDialog dialog;
    // Every "|" splits, and empty pieces are kept: "" gives one empty string and "|a||b|" gives
    // five pieces.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"C:\\a.ply|C:\\b.ply", {"C:\\a.ply", "C:\\b.ply"}},
        {"single", {"single"}},
        {"", {""}},
        {"|a||b|", {"", "a", "", "b", ""}},
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(dialog.ParseReturnString(text), expected) << text;
}

} // namespace
