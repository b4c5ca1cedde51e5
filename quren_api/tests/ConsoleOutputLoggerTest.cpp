// The text logger and the console writer, seen from outside a child process:
// its standard output (pipe or pseudo-terminal), its console log files and
// its trace logs.

#include <quren_api/diagnostics/ConsoleOutputLogger.h>

#include "ChildRun.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using quren_test::ChildOptions;
using quren_test::ReadFile;
using quren_test::ReportValue;
using quren_test::RunCommand;
using quren_test::RunDiagnostics;
using quren_test::ScratchFolder;
using quren_test::ShellQuote;
using quren_test::WriteFile;

// A fixed offset, so that local time is known without a zone database.
const char* const FIXED_TZ = "XYZ-5:30";

// Walks every entry under root recursively and matches its path relative to root against the regex
// as a whole (regex_match, not search), so the pattern must describe the full relative path. Full
// paths come back sorted for a stable order; a missing root gives an empty vector instead of an
// iterator exception.
std::vector<std::string> FindFiles(const std::string& root, const std::regex& relative)
{
    std::vector<std::string> found;
    if (!fs::exists(root))
        return found;
    for (const auto& entry : fs::recursive_directory_iterator(root))
    {
        const std::string path = fs::relative(entry.path(), root).string();
        if (std::regex_match(path, relative))
            found.push_back(entry.path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Looks for one console log named name under ConsoleOutput/<8-digit date>/<6-digit time>/. It
// returns that file's text only when exactly one such file exists. Otherwise it returns a text
// such as "<0 console logs>", which no expected text equals, so a failed comparison shows the
// count.
std::string ConsoleLog(const std::string& root, const std::string& name = "Log.txt")
{
    // '[', ']' and '.' in name are escaped by putting a backslash before the whole match ($&), so
    // "Log[000001].txt" becomes "Log\[000001\]\.txt" and is matched literally rather than as a
    // character class.
    const auto logs = FindFiles(root, std::regex("TarveskoLogFiles/ConsoleOutput/\\d{8}/\\d{6}/" +
                                                 std::regex_replace(name, std::regex(R"([\[\]\.])"), R"(\$&)")));
    return logs.size() == 1 ? ReadFile(logs[0]) : "<" + std::to_string(logs.size()) + " console logs>";
}

void WriteConfig(const std::string& root, const std::string& content)
{
    // With the archive in place the old-log remover, which runs on a thread of
    // its own and shares the one sentence queue, has no missing folder to
    // report in the middle of the scenario's own sentences.
    fs::create_directories(root + "/TarveskoLogFiles/old");
    // The config file sits beside the archive folder, inside the tree the child is pointed at by
    // RunDiagnostics.
    WriteFile(root + "/TarveskoLogFiles/LogConfig.txt", content);
}

// "YYYY-MM-DD HH:MM:SS.mmm" of a 100-ns tick count, made by Python in the
// fixed zone.
std::string PythonStamp(long long ticks)
{
    // The stamp is made independently of the logger: ticks // 10^7 gives whole seconds passed to
    // localtime, and ticks // 10^4 % 1000 gives milliseconds. Example: 12345678901 gives second
    // 1234 and ".567". end="" leaves no trailing newline, so the result compares directly with
    // stamps cut from the log.
    return RunCommand("TZ=" + std::string(FIXED_TZ) +
                      " /usr/bin/python3 -c 'import time,sys; t=int(sys.argv[1]); "
                      "print(time.strftime(\"%Y-%m-%d %H:%M:%S\", time.localtime(t//10**7)) + "
                      "\".%03d\" % (t//10**4 % 1000), end=\"\")' " +
                      std::to_string(ticks));
}

// Finds each stamp inside a console log, in the same fixed-width layout PythonStamp prints.
const std::regex STAMP(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})");

// ---------------------------------------------------------------------------

TEST(MessageRoad, TraceOnlyBeforeStartConsoleAndFilesAfter)
{
    const std::string root = ScratchFolder();
    WriteConfig(root, "10\n300000000\n");
    // Runs the "road" scenario in a child with stdout on a pipe; the child writes one sentence
    // before the console starts and two after.
    const auto result = RunDiagnostics(root, {"road"});
    ASSERT_EQ(result.status, 0) << result.err;

    // The sentence written before start must not reach stdout or the console log; it is looked for
    // only in the trace.
    EXPECT_EQ(result.out, "after start one\nafter start two\n");
    EXPECT_EQ(ConsoleLog(root), "after start one\nafter start two\n");

    // Trace files of finished threads lie under Logs/<date>/<time>/CompletedThreads; the scenario
    // is expected to leave exactly one.
    const auto traces = FindFiles(root, std::regex(R"(TarveskoLogFiles/Logs/\d{8}/\d{6}/CompletedThreads/.*\.txt)"));
    ASSERT_EQ(traces.size(), 1u);
    const std::string trace = ReadFile(traces[0]);
    // One scope open: a message line is indented by 2 x (1 + 1).
    EXPECT_TRUE(std::regex_search(trace, std::regex(R"(\]    \[TAVC\]before start \(\d+\.\d{6}; \d+\.\d{6}\)\n)")))
        << trace;
    EXPECT_TRUE(std::regex_search(trace, std::regex(R"(\]    \[TAVC\]after start two \()"))) << trace;
}

TEST(MessageRoad, ColoursOnTerminalOnly)
{
    const std::string root = ScratchFolder();
    ChildOptions terminal;
    terminal.terminal = true;
    // terminal = true runs the child on a pseudo-terminal, so the logger sees a terminal and
    // writes escape sequences.
    const auto onTerminal = RunDiagnostics(root, {"colours"}, terminal);
    ASSERT_EQ(onTerminal.status, 0) << onTerminal.err;
    // The logger resets the attribute once when it is made, then the sentence
    // starts in 8, switches to 12 and 10, and resets to 7.
    EXPECT_EQ(onTerminal.out, "\x1b[0m\x1b[90m\x1b[91mline1line2\x1b[92mline3\n\x1b[0m");
    // The console log gets the text alone even when stdout is a terminal.
    EXPECT_EQ(ConsoleLog(root), "line1line2line3\n");

    // A separate scratch folder keeps the pipe run's console log apart, since ConsoleLog demands
    // exactly one matching file under its root.
    const std::string pipeRoot = ScratchFolder("pipe");
    const auto onPipe = RunDiagnostics(pipeRoot, {"colours"});
    EXPECT_EQ(onPipe.out, "line1line2line3\n");
    EXPECT_EQ(ConsoleLog(pipeRoot), "line1line2line3\n");
}

TEST(MessageRoad, StartingTwice)
{
    const auto result = RunDiagnostics(ScratchFolder(), {"start2"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The child reports its results on stderr as named values; one writer after two starts shows
    // the second start made none.
    EXPECT_EQ(ReportValue(result.err, "writers"), "1");
    EXPECT_EQ(ReportValue(result.err, "error"), "starting FastDelayedConsole more than once");
}

TEST(MessageRoad, PiecesWaitForTheirLineEnd)
{
    const auto result = RunDiagnostics(ScratchFolder(), {"twoparts"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The two pieces come out as one line, after the marker printed between them, once the line
    // end arrives.
    EXPECT_EQ(result.out, "<MARK>\nfirst part, second part\n");
}

// A sentence counts as pending until it is printed: once the count is 0, the
// whole text is on standard output.
TEST(MessageRoad, PendingUntilPrinted)
{
    const std::string root = ScratchFolder();
    ChildOptions toFile;
    toFile.stdoutFile = root + "/stdout.txt";
    // The stdout file's path is also passed to the child so it can compare its own output with
    // what it wrote.
    const auto result = RunDiagnostics(root, {"pending", toFile.stdoutFile}, toFile);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReportValue(result.err, "printed"), "1");
}

TEST(MessageRoad, ConsoleLogRotatesAfter120000Lines)
{
    const std::string root = ScratchFolder();
    ChildOptions quiet;
    quiet.stdoutFile = "/dev/null";
    // 120001 messages with stdout discarded, so only the console log files hold the text.
    const auto result = RunDiagnostics(root, {"lines", "120001"}, quiet);
    ASSERT_EQ(result.status, 0) << result.err;
    const auto first = FindFiles(root, std::regex(R"(TarveskoLogFiles/ConsoleOutput/\d{8}/\d{6}/Log\.txt)"));
    ASSERT_EQ(first.size(), 1u);
    // wc -l counts newlines, so the first log holds exactly 120000 lines and the next message
    // starts a second file.
    EXPECT_EQ(RunCommand("wc -l < " + ShellQuote(first[0])), "120000\n");
    EXPECT_EQ(ConsoleLog(root, "Log[000001].txt"), "message 120001\n");
}

// ---------------------------------------------------------------------------

struct TagCase
{
    // Scenario argument for the child and name of its scratch folder.
    const char* name;
    const char* log;      // console log text; <S> stands for a time stamp
    const char* terminal; // bytes on the terminal after the logger's first reset
};

// Each terminal row starts with the same "\x1b[90m" and ends with a reset. The "short" row expects
// an unfinished tag to stay as plain text in both outputs.
const TagCase TAG_CASES[] = {
    {"stamp", "<S> word\n", "\x1b[90m<S> word\n\x1b[0m"},
    {"middle", "before <S> after\n", "\x1b[90mbefore <S> after\n\x1b[0m"},
    {"col2", "\t\tindented\n", "\x1b[90m\t\tindented\n\x1b[0m"},
    {"col0", "plain\n", "\x1b[90mplain\n\x1b[0m"},
    {"rgbi0110", "cyan\n", "\x1b[90m\x1b[36mcyan\n\x1b[0m"},
    {"rgbi1110", "white\n", "\x1b[90mwhite\n\x1b[0m"},
    {"rgbi2000", "red\n", "\x1b[90m\x1b[31mred\n\x1b[0m"},
    {"short", "cut [rgbi01\n", "\x1b[90mcut [rgbi01\n\x1b[0m"},
    {"twolog", "<S>a[log]b\n", "\x1b[90m<S>a[log]b\n\x1b[0m"},
    {"withstamp", "<S> Warning: two\nlines\n", "\x1b[90m<S>\x1b[91m Warning: two\nlines\n\x1b[0m"},
};

// Escapes each regex metacharacter one character at a time; '<', 'S' and '>' are not in the set,
// so "<S>" survives and is then replaced by a stamp group. Example: "<S> word\n" becomes
// "(\d{4}-...\.\d{3}) word\n". Escape, tab and newline bytes stay literal and match themselves.
std::regex WithStamps(const std::string& expected)
{
    std::string pattern;
    for (char c : expected)
    {
        if (std::string("[]().*+?^$\\|{}").find(c) != std::string::npos)
            pattern += '\\';
        pattern += c;
    }
    pattern = std::regex_replace(pattern, std::regex("<S>"), "(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3})");
    return std::regex(pattern);
}

TEST(Tags, TableOnConsoleLogAndTerminal)
{
    for (const auto& c : TAG_CASES)
    {
        SCOPED_TRACE(c.name);
        const std::string root = ScratchFolder(c.name);
        ChildOptions options;
        options.terminal = true;
        // Child and PythonStamp both use the fixed zone, so the stamps in the log and the
        // reference stamps agree.
        options.env.emplace("TZ", FIXED_TZ);
        const auto result = RunDiagnostics(root, {"tags", c.name}, options);
        ASSERT_EQ(result.status, 0) << result.err;

        const std::string log = ConsoleLog(root);
        EXPECT_TRUE(std::regex_match(log, WithStamps(c.log))) << log;
        // The first four bytes are the logger's reset on construction, which the table leaves out.
        ASSERT_EQ(result.out.substr(0, 4), "\x1b[0m");
        EXPECT_TRUE(std::regex_match(result.out.substr(4), WithStamps(c.terminal))) << result.out;

        // The child reports tick counts read before and after writing. Every stamp in the log must
        // lie between their local-time texts. Plain string comparison orders them because the
        // layout is fixed width with the largest unit first.
        const std::string before = PythonStamp(std::stoll(ReportValue(result.err, "before")));
        const std::string after = PythonStamp(std::stoll(ReportValue(result.err, "after")));
        for (std::sregex_iterator it(log.begin(), log.end(), STAMP), end; it != end; ++it)
        {
            EXPECT_LE(before, it->str());
            EXPECT_GE(after, it->str());
        }
    }
}

// ---------------------------------------------------------------------------

TEST(Format, PlaceholdersInTurn)
{
    int value = 0;
    std::ostringstream pointerText;
    // The expected pointer text comes from the same stream formatting that Format is expected to
    // use.
    pointerText << static_cast<const void*>(&value);
    using L = tav::ConsoleOutputLogger;
    // Each argument in turn replaces the first '#' left in the text. Arguments beyond the last '#'
    // are dropped, and '#' marks beyond the last argument stay. Example: "PLY#####" with ": point
    // cloud missing" gives "PLY: point cloud missing####", and each of the four "" arguments then
    // removes one '#'.
    const struct
    {
        std::string got;
        std::string expected;
    } cases[] = {
        {L::Format("Unable to save PLY#####", ": point cloud missing", "", "", "", ""),
         "Unable to save PLY: point cloud missing"},
        // The '#' brought in by the first argument is the first one the second finds.
        {L::Format("##", "#x", "y"), "yx#"},
        {L::Format("# and # and #", std::string("one")), "one and # and #"},
        {L::Format("no placeholder", 1, 2), "no placeholder"},
        {L::Format("#/#", true, false), "1/0"},
        {L::Format("#", static_cast<unsigned long long>(18446744073709551615ull)), "18446744073709551615"},
        {L::Format("at #", &value), "at " + pointerText.str()},
        {L::Format("#", static_cast<const char*>("text")), "text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected);
    // bool becomes "1" or "0", not "true".
    EXPECT_EQ(tav::ToText(true), "1");
    EXPECT_EQ(tav::ToText(-12LL), "-12");
}

// ---------------------------------------------------------------------------

struct PruneCase
{
    const char* name;
    std::vector<std::pair<std::string, std::uint64_t>> folders; // date folder, bytes in it
    // Names of the date folders expected to survive, sorted.
    std::vector<std::string> remaining;
};

TEST(LoggerConstruction, PrunesOldConsoleLogs)
{
    // 400,000,000 bytes in two dated folders deletes nothing, while 500,000,000 deletes the older
    // one. In the third row, folders whose names are not eight digits neither count toward the
    // total nor are removed.
    const PruneCase cases[] = {
        {"older deleted", {{"20240101", 300000000}, {"20240102", 200000000}}, {"20240102"}},
        {"exactly the limit", {{"20240101", 200000000}, {"20240102", 200000000}}, {"20240101", "20240102"}},
        {"names not counted",
         {{"abcdefgh", 500000000}, {"202401010", 500000000}, {"20240101", 100}},
         {"20240101", "202401010", "abcdefgh"}},
        // A 32-bit total would wrap to 200 and delete nothing.
        {"above 4 GiB", {{"20240101", 4294967296ull + 100}, {"20240102", 100}}, {"20240102"}},
        // The folder deleted is the one named by the number, without its zero.
        {"leading zero", {{"0123", 500000000}}, {"0123"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string root = ScratchFolder();
        const std::string console = root + "/TarveskoLogFiles/ConsoleOutput/";
        for (const auto& [name, bytes] : c.folders)
        {
            // Each old date folder gets a time folder and a Log.txt, the same layout the logger
            // writes.
            fs::create_directories(console + name + "/120000");
            WriteFile(console + name + "/120000/Log.txt", "");
            fs::resize_file(console + name + "/120000/Log.txt", bytes); // sparse
        }
        // The "flush" scenario constructs the logger, which prunes old console logs and then makes
        // its own date folder.
        const auto result = RunDiagnostics(root, {"flush"});
        ASSERT_EQ(result.status, 0) << result.err;
        std::vector<std::string> remaining;
        for (const auto& entry : fs::directory_iterator(console))
            remaining.push_back(entry.path().filename().string());
        // The run's own date folder made by Flush is not one of the old ones.
        const std::string today = fs::path(ReportValue(result.err, "folder")).parent_path().filename().string();
        remaining.erase(std::remove(remaining.begin(), remaining.end(), today), remaining.end());
        std::sort(remaining.begin(), remaining.end());
        EXPECT_EQ(remaining, c.remaining);
    }
}

TEST(LoggerConstruction, AlwaysCompletesForConcurrentFirstCallers)
{
    struct
    {
        const char* name;
        // prepare readies the scratch tree and returns the child's arguments; each case must end
        // with status 0, no signal, and a "same" line on stderr.
        std::function<std::vector<std::string>(const std::string&)> prepare;
    } cases[] = {
        {"plain", [](const std::string&) { return std::vector<std::string>{"instance8"}; }},
        {"deleted current folder",
         [](const std::string& root) { return std::vector<std::string>{"instance8", "deletedcwd", root + "/gone"}; }},
        {"link loop under ConsoleOutput",
         [](const std::string& root) {
             const std::string date = root + "/TarveskoLogFiles/ConsoleOutput/20240101";
             fs::create_directories(date + "/120000");
             WriteFile(date + "/120000/Log.txt", "x\n");
             // A link to ".." makes a cycle under the date folder, so a walk that follows
             // directory links would never finish.
             fs::create_directory_symlink("..", date + "/120000/loop");
             return std::vector<std::string>{"instance8"};
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string root = ScratchFolder();
        const auto result = RunDiagnostics(root, c.prepare(root));
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.signal, 0);
        EXPECT_NE(result.err.find("same\n"), std::string::npos) << result.err;
    }
}

TEST(LoggerConstruction, LogFolderFailureOnStandardError)
{
    const std::string root = ScratchFolder();
    const std::string file = root + "/not-a-folder";
    WriteFile(file, "x");
    // The log root is a regular file, so no log folder can be made there. The child still exits 0,
    // and stderr must begin with the LogFileMaintain error text (rfind at 0 is a starts-with
    // test).
    const auto result = RunDiagnostics(file, {"flush"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err.rfind("LogFileMaintain error: ", 0), 0u) << result.err;
}

} // namespace
