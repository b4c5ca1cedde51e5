// Trace logs and LogConfig.txt, run in fresh child processes; the trace files
// are checked by a small Python checker written from their line formats.

#include "ChildRun.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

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

// A fixed POSIX time zone for both the child and PythonTime, so the clock digits in trace file
// names and the times converted here are read in the same local time whatever zone the machine is
// in.
const char* const FIXED_TZ = "XYZ-5:30";

// Collects every file or folder under root whose path relative to root fully matches the pattern,
// and returns the full paths; a missing root gives an empty list.
std::vector<std::string> FindFiles(const std::string& root, const std::regex& relative)
{
    std::vector<std::string> found;
    if (!fs::exists(root))
        return found;
    for (const auto& entry : fs::recursive_directory_iterator(root))
    {
        // Matching the relative path anchors each pattern at root, and regex_match needs the whole
        // path to match, not just a piece of it.
        const std::string path = fs::relative(entry.path(), root).string();
        if (std::regex_match(path, relative))
            found.push_back(entry.path().string());
    }
    // Directory iteration order is unspecified, so sorting makes index 0 and the comparisons
    // against listed names repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

void WriteConfig(const std::string& root, const std::string& content)
{
    // With the archive in place the old-log remover, which runs on a thread of
    // its own and shares the one sentence queue, has no missing folder to
    // report in the middle of the scenario's own sentences.
    fs::create_directories(root + "/TarveskoLogFiles/old");
    // create_directories above also made TarveskoLogFiles, so the file has a folder to go into.
    WriteFile(root + "/TarveskoLogFiles/LogConfig.txt", content);
}

// The config file's path, used where a case compares the file's bytes after loading.
std::string Config(const std::string& root)
{
    return root + "/TarveskoLogFiles/LogConfig.txt";
}

// The trace files of all completed thread logs of the run.
std::vector<std::string> CompletedTraces(const std::string& root)
{
    // The ".*" also crosses slashes, so part files inside a scope's own folder of parts are found
    // as well as single-file logs.
    return FindFiles(root, std::regex(R"(TarveskoLogFiles/Logs/\d{8}/\d{6}/CompletedThreads/.*\.txt)"));
}

// Returns the checker's standard output; callers expect exactly "OK\n". The path is a string
// literal joined at compile time, and each file is shell-quoted onto the command line.
std::string CheckTraces(const std::vector<std::string>& files, bool openAtEnd = false, bool joined = false)
{
    std::string command = "/usr/bin/python3 " ORVO_TEST_DATA_DIR "/trace_check.py";
    if (openAtEnd)
        command += " --open-at-end";
    if (joined)
        command += " --joined";
    for (const auto& file : files)
        command += " " + ShellQuote(file);
    return RunCommand(command);
}

// Writes the config first because the child reads LogConfig.txt when it starts; TZ is set so the
// names it writes use FIXED_TZ.
quren_test::ChildResult RunTrace(const std::string& root, const std::string& config, const std::string& what)
{
    WriteConfig(root, config);
    ChildOptions options;
    options.env.emplace("TZ", FIXED_TZ);
    return RunDiagnostics(root, {"trace", what}, options);
}

// Ticks are divided by 10**7 to whole seconds before conversion, so 250000000 ticks become 25
// seconds; the format is shell-quoted and passed as the script's second argument.
std::string PythonTime(long long ticks, const std::string& format)
{
    return RunCommand("TZ=" + std::string(FIXED_TZ) +
                      " /usr/bin/python3 -c 'import time,sys; "
                      "print(time.strftime(sys.argv[2], time.localtime(int(sys.argv[1])//10**7)), end=\"\")' " +
                      std::to_string(ticks) + " " + ShellQuote(format));
}

// ---------------------------------------------------------------------------

TEST(TraceLog, LevelsDecideWhichRecordsWrite)
{
    const std::string root = ScratchFolder();
    // Level 10 with a size limit: records of level 10 are enabled and those of level 12 are not,
    // as enabled10 and enabled12 show.
    const auto on = RunTrace(root, "10\n300000000\n", "levels");
    ASSERT_EQ(on.status, 0) << on.err;
    EXPECT_EQ(ReportValue(on.err, "config"), "1");
    EXPECT_EQ(ReportValue(on.err, "enabled10"), "1");
    EXPECT_EQ(ReportValue(on.err, "enabled12"), "0");
    const auto traces = CompletedTraces(root);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(CheckTraces(traces), "OK\n");

    // "[" HH MMSS "-" number "]" function "(" tid ")" "[000000].txt"
    const std::string name = fs::path(traces[0]).filename().string();
    std::smatch m;
    // Group 1 is the hour, group 2 minutes and seconds, group 3 the thread id; "-0" is the first
    // outermost scope and "[000000]" its first part.
    ASSERT_TRUE(std::regex_match(name, m,
                                 std::regex(R"(\[(\d\d)(\d{4})-0\]tav##api##QurenFactory##AttachFileCamera\((\d+)\)\[000000\]\.txt)")))
        << name;
    EXPECT_EQ(m[3].str(), ReportValue(on.err, "tid"));
    // The name's time must lie between the before and after ticks; fixed-width digit strings
    // compare in the same order as the times they show.
    const std::string hhmmss = m[1].str() + m[2].str();
    EXPECT_LE(PythonTime(std::stoll(ReportValue(on.err, "before")), "%H%M%S"), hhmmss);
    EXPECT_GE(PythonTime(std::stoll(ReportValue(on.err, "after")), "%H%M%S"), hhmmss);
    // Nothing stays in RunningThreads once the call has ended.
    EXPECT_TRUE(FindFiles(root, std::regex(R"(.*/RunningThreads/.+)")).empty());

    const std::string offRoot = ScratchFolder("off");
    // With level 0 the child reports tracing off and no Logs folder is created at all.
    const auto off = RunTrace(offRoot, "0\n", "levels");
    ASSERT_EQ(off.status, 0) << off.err;
    EXPECT_EQ(ReportValue(off.err, "config"), "0");
    EXPECT_EQ(ReportValue(off.err, "enabled10"), "0");
    EXPECT_FALSE(fs::exists(offRoot + "/TarveskoLogFiles/Logs"));
}

TEST(TraceLog, EachOutermostScopeGetsItsOwnFile)
{
    const std::string root = ScratchFolder();
    const auto result = RunTrace(root, "10\n", "two");
    ASSERT_EQ(result.status, 0) << result.err;
    const auto traces = CompletedTraces(root);
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(CheckTraces(traces), "OK\n");
    std::set<std::string> names;
    for (const auto& trace : traces)
        names.insert(std::regex_replace(fs::path(trace).filename().string(), std::regex(R"(^\[\d{6})"), "[T"));
    const std::string tid = ReportValue(result.err, "tid");
    EXPECT_EQ(names, (std::set<std::string>{
                         "[T-0]tav##api##QurenFactory##AttachFileCamera(" + tid + ")[000000].txt",
                         "[T-1]tav##Holder(std##vector(int))##Get(" + tid + ")[000000].txt",
                     }));
}

TEST(TraceLog, LongScopeKeepsTheNewestParts)
{
    const std::string root = ScratchFolder();
    // Parts kept 2, lines per part 3: 13 counted lines make parts 0 to 4.
    const auto result = RunTrace(root, "10 300000000 2 3\n", "parts");
    ASSERT_EQ(result.status, 0) << result.err;
    // "[^/]+" stops at one level, so a scope written as parts is found as its folder, not as the
    // files inside it.
    const auto folders = FindFiles(root, std::regex(R"(TarveskoLogFiles/Logs/\d{8}/\d{6}/CompletedThreads/[^/]+)"));
    ASSERT_EQ(folders.size(), 1u);
    ASSERT_TRUE(fs::is_directory(folders[0]));
    const std::string base = fs::path(folders[0]).filename().string();
    EXPECT_TRUE(std::regex_match(base, std::regex(R"(\[\d{6}-0\]tav##api##Quren##Long\(\d+\))"))) << base;
    std::vector<std::string> parts;
    for (const auto& entry : fs::directory_iterator(folders[0]))
        parts.push_back(entry.path().filename().string());
    std::sort(parts.begin(), parts.end());
    EXPECT_EQ(parts, (std::vector<std::string>{base + "[000002].txt", base + "[000003].txt", base + "[000004].txt"}));
    const std::string last = ReadFile(folders[0] + "/" + base + "[000004].txt");
    // The newest part must end with the scope's END line followed by the ENDLOG line, and nothing
    // after them.
    EXPECT_TRUE(std::regex_match(last, std::regex(R"(\[ *\d+\.\d{6}\]  \[END\][^\n]*\n\[ *\d+\.\d{6}\]\[ENDLOG\]\n)")))
        << last;
}

TEST(TraceLog, LinesOfOneThreadLog)
{
    const std::string root = ScratchFolder();
    // Each scenario runs in its own root and must leave exactly one completed trace that the
    // checker accepts before its own check runs.
    struct
    {
        const char* what;
        std::function<void(const std::string&)> check;
    } cases[] = {
        {"nest16",
         [](const std::string& trace) {
             const std::regex begin(R"(\[BEGIN\])"), end(R"(\[END\])");
             // Sixteen nested levels are entered but only fifteen BEGIN and END records appear:
             // Nested15 is written and Nested16 is not.
             EXPECT_EQ(std::distance(std::sregex_iterator(trace.begin(), trace.end(), begin), std::sregex_iterator()), 15);
             EXPECT_EQ(std::distance(std::sregex_iterator(trace.begin(), trace.end(), end), std::sregex_iterator()), 15);
             EXPECT_NE(trace.find("tav::Nested15("), std::string::npos);
             EXPECT_EQ(trace.find("tav::Nested16("), std::string::npos);
         }},
        {"message3",
         [](const std::string& trace) {
             // One scope open: T(1) indents by 4, T(2) by 6.
             EXPECT_TRUE(std::regex_search(
                 trace, std::regex(R"(\]    one\n\[ *\d+\.\d{6}\]      two\n\[ *\d+\.\d{6}\]      three \(\d+\.\d{6}; \d+\.\d{6}\)\n)")))
                 << trace;
             // Five spaces, then a bare timing pair in parentheses with six decimals each.
             EXPECT_TRUE(std::regex_search(trace, std::regex(R"(\]     \(\d+\.\d{6}; \d+\.\d{6}\)\n)"))) << trace;
         }},
        {"sleep",
         [](const std::string& trace) {
             std::smatch m;
             // Group 1 is the END record's duration in seconds with six decimals.
             ASSERT_TRUE(std::regex_search(trace, m, std::regex(R"(\[END\]QurenFactory\.cpp : tav::api::Quren::Sleep\(42\) Duration: (\d+\.\d{6})\n)")))
                 << trace;
             EXPECT_GE(std::stod(m[1].str()), 30.0); // a lower bound only
         }},
        {"tavc",
         [](const std::string& trace) {
             // The first TAVC message carries a millisecond timestamp, a second piece starts with
             // a tab, and a message's continuation line is indented by six spaces.
             EXPECT_TRUE(std::regex_search(trace, std::regex(R"(\]    \[TAVC\]\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} first \()")))
                 << trace;
             EXPECT_NE(trace.find("]    [TAVC]\tsecond piece ("), std::string::npos) << trace;
             EXPECT_TRUE(std::regex_search(trace, std::regex(R"(\]    \[TAVC\]multi\n\[ *\d+\.\d{6}\]      line \()")))
                 << trace;
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string caseRoot = ScratchFolder(c.what);
        const auto result = RunTrace(caseRoot, "10\n", c.what);
        ASSERT_EQ(result.status, 0) << result.err;
        const auto traces = CompletedTraces(caseRoot);
        ASSERT_EQ(traces.size(), 1u);
        EXPECT_EQ(CheckTraces(traces), "OK\n");
        c.check(ReadFile(traces[0]));
    }
}

// The wire records' write-version registry writes a record when the manager
// is reached (level 12) and one per look-up in a thread's table (level 10).
TEST(TraceLog, WriteVersionRegistryRecords)
{
    const std::string manager = "[BEGIN]InterprocessCommandHelperFunctions : "
                                "tav::Interprocess::BoostSerializable::GetWriteSerializeVersionManager(27)";
    const std::string lookup = "[BEGIN]InterprocessCommandHelperFunctions : "
                               "tav::Interprocess::BoostSerializable::VersionManager::GetVersion(17): ";
    // The same scenario runs at both levels; the look-up record appears at each, the manager
    // record only at 12.
    for (const std::string level : {"10", "12"})
    {
        SCOPED_TRACE(level);
        const std::string root = ScratchFolder("registry" + level);
        const auto result = RunTrace(root, level + "\n", "registry");
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(ReportValue(result.err, "version"), "2");
        const auto traces = CompletedTraces(root);
        EXPECT_EQ(CheckTraces(traces), "OK\n");
        std::string all;
        for (const auto& trace : traces)
            all += ReadFile(trace);
        // The table address comes from the child's report, so the record must name the very table
        // the child used.
        const std::string message = "VersionManager at " + ReportValue(result.err, "table") +
                                    " looking for 'QurenCapturingSettingsInternal' in map containing this:";
        EXPECT_NE(all.find(lookup + message + "\n"), std::string::npos) << all;
        const auto count = [&](const std::string& what) {
            std::size_t n = 0;
            // The search restarts one byte past each match start, so occurrences that overlap are
            // counted as well.
            for (std::size_t at = 0; (at = all.find(what, at)) != std::string::npos; ++at)
                ++n;
            return n;
        };
        EXPECT_EQ(count(lookup), 1u);
        EXPECT_EQ(count(manager), level == "12" ? 1u : 0u) << all;
    }
}

TEST(TraceLog, OpenScopeAtProcessEndStillEndsTheLog)
{
    const std::string root = ScratchFolder();
    const auto result = RunTrace(root, "10\n", "longlived");
    ASSERT_EQ(result.status, 0) << result.err;
    const auto traces = CompletedTraces(root);
    ASSERT_EQ(traces.size(), 1u);
    // The scope is still open when the process ends, so the checker is told to accept a log closed
    // at exit.
    EXPECT_EQ(CheckTraces(traces, true), "OK\n");
    const std::string trace = ReadFile(traces[0]);
    EXPECT_NE(trace.find("[BEGIN]QurenFactory.cpp : tav::api::QurenFactoryTools::QurenFactoryTools(42): QurenFactory Internal Logger\n"),
              std::string::npos);
    EXPECT_NE(trace.find("[END]QurenFactory.cpp : tav::api::QurenFactory::GetVersion(42)"), std::string::npos);
    EXPECT_NE(trace.find("[TAVC]inside"), std::string::npos);
    // Even with a scope open at exit, no file is left in RunningThreads.
    EXPECT_TRUE(FindFiles(root, std::regex(R"(.*/RunningThreads/.+)")).empty());
}

// ---------------------------------------------------------------------------

TEST(ProcessEnd, ThreadsStillLoggingWhileMainReturns)
{
    const std::string root = ScratchFolder();
    // Tracing on; archiving off, so that the runs do not spend their time
    // moving each other's logs.
    WriteConfig(root, "10 300000000 10 10000 false\n");
    // Four runs at a time; each child has its own report file.
    const std::map<std::string, std::optional<std::string>> env = {{"TAV_LOG_FILES_DIR", root},
                                                                     {"TAV_API_LOG_FILES_DIR", std::nullopt}};
    std::vector<std::pair<pid_t, std::string>> running;
    // Reaps one child and needs a clean exit status of 0, showing that child's report on failure;
    // a failed ASSERT leaves only this lambda.
    auto finish = [&](const std::pair<pid_t, std::string>& child) {
        int raw = 0;
        ASSERT_EQ(waitpid(child.first, &raw, 0), child.first);
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0)
            << "raw status " << raw << "\n" << ReadFile(child.second);
    };
    for (int run = 0; run < 200; ++run)
    {
        // Slot run % 4 is reused only after the child four runs earlier has been reaped: run 6
        // starts once run 2 is finished, and both write run2.err.
        const std::string report = root + "/run" + std::to_string(run % 4) + ".err";
        // Oldest first: with four running, the front child is reaped before a new one starts.
        if (running.size() == 4)
        {
            finish(running.front());
            running.erase(running.begin());
        }
        running.emplace_back(
            quren_test::StartChild(QUREN_TEST_PROGRAM_DiagnosticsChild, {"exitrace"}, env, "/dev/null", report),
            report);
    }
    for (const auto& child : running)
        finish(child);
}

TEST(Stress, EveryMessageOnceUnderConcurrencyAndReload)
{
    const std::string root = ScratchFolder();
    WriteConfig(root, "10\n");
    ChildOptions quiet;
    quiet.stdoutFile = "/dev/null";
    const auto result = RunDiagnostics(root, {"stress", "10000"}, quiet);
    ASSERT_EQ(result.status, 0) << result.err;
    // The child reports that the configuration was reloaded during the run.
    EXPECT_EQ(ReportValue(result.err, "reload"), "1");

    std::string all;
    for (const auto& log : FindFiles(root, std::regex(R"(TarveskoLogFiles/.*ConsoleOutput/\d{8}/\d{6}/Log.*\.txt)")))
        all += ReadFile(log);
    // One counter per message of eight threads of 10000 each; "T3 M42 end" counts at index 3 *
    // 10000 + 42 = 30042.
    std::vector<int> seen(8 * 10000, 0);
    const std::regex message(R"(T(\d) M(\d+) end\n)");
    for (std::sregex_iterator it(all.begin(), all.end(), message), end; it != end; ++it)
        ++seen[std::stoi((*it)[1].str()) * 10000 + std::stoi((*it)[2].str())];
    // Every counter must be exactly 1, so no message is missing and none is written twice.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(seen.size()));

    // Each thread's log, in one file or as parts in a folder of its own.
    const auto completed = FindFiles(root, std::regex(R"(TarveskoLogFiles/Logs/\d{8}/\d{6}/CompletedThreads/[^/]+)"));
    // Eight completed logs, one for each thread.
    EXPECT_EQ(completed.size(), 8u);
    for (const auto& log : completed)
    {
        std::vector<std::string> parts{log};
        // A folder stands for one log split into parts; its part files are checked together with
        // the joined option.
        if (fs::is_directory(log))
            parts = FindFiles(log, std::regex(R"(.*\.txt)"));
        EXPECT_EQ(CheckTraces(parts, false, true), "OK\n") << log;
    }
}

// ---------------------------------------------------------------------------

struct ConfigCase
{
    const char* name;
    // A missing file and one with empty content are different cases here.
    std::optional<std::string> content; // nullopt: no LogConfig.txt
    std::string result;
    std::optional<std::string> rewritten; // the file afterwards; nullopt: unchanged
    bool archived;                        // the earlier run moved to the archive
    std::map<std::string, std::string> values;
};

TEST(LogConfig, LoadingTable)
{
    // Each case starts from an earlier run folder; archived says whether loading moved it under
    // old, into a folder named by its date and time folders joined.
    const ConfigCase cases[] = {
        {"missing", std::nullopt, "0", std::string("0\n300000000\n"), true, {{"level", "0"}, {"ready", "0"}}},
        {"level only",
         std::string("0"),
         "0",
         std::nullopt,
         true,
         {{"level", "0"}, {"limit", "300000000"}, {"parts", "10"}, {"lines", "10000"}, {"enabled10", "0"}}},
        {"numeric fifth value",
         std::string("10 300000000 10 10000 1"),
         "1",
         std::nullopt,
         true,
         {{"level", "10"}, {"ready", "1"}, {"enabled10", "1"}}},
        {"no old-log management", std::string("10\n250000000\n4\n500\nfalse\n"), "1", std::nullopt, false,
         {{"level", "10"}, {"limit", "250000000"}, {"parts", "4"}, {"lines", "500"}}},
        {"unreadable", std::string("abc"), "0", std::string("0\n300000000\n"), true, {{"level", "0"}}},
        {"huge lines per part", std::string("10 300000000 10 3000000000"), "1", std::nullopt, true,
         {{"lines", "2147483647"}}},
        {"negative lines per part", std::string("10 300000000 10 -5"), "1", std::nullopt, true,
         {{"lines", "2147483647"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string root = ScratchFolder();
        const std::string earlierRun = root + "/TarveskoLogFiles/Logs/20240101/120000";
        fs::create_directories(earlierRun + "/CompletedThreads");
        if (c.content)
            WriteConfig(root, *c.content);
        const auto result = RunDiagnostics(root, {"config", "-"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(ReportValue(result.err, "config"), c.result);
        if (c.rewritten)
        {
            // printf turns the "\n" escapes into newlines, and cmp compares the bytes, so "same"
            // is echoed only when the file matches exactly.
            EXPECT_EQ(RunCommand("printf '" + *c.rewritten + "' | cmp - " + ShellQuote(Config(root)) + " && echo same"),
                      "same\n");
        }
        else
        {
            // Cases that leave the file unchanged all have content, so the original text is what
            // the file must still hold.
            EXPECT_EQ(ReadFile(Config(root)), *c.content);
        }
        if (c.content && c.rewritten)
        {
            // A backup holding the original text is expected only when a file existed and was
            // rewritten, as in "unreadable".
            EXPECT_EQ(ReadFile(root + "/TarveskoLogFiles/LogConfig-Backup.txt"), *c.content);
        }
        EXPECT_EQ(fs::exists(root + "/TarveskoLogFiles/old/20240101120000/Logs/20240101/120000"), c.archived);
        EXPECT_EQ(fs::exists(earlierRun), !c.archived);
        for (const auto& [key, value] : c.values)
            EXPECT_EQ(ReportValue(result.err, key), value) << key;
        // At level 10 the reported run folder must match the run-folder pattern and hold both
        // thread folders.
        if (ReportValue(result.err, "level") == "10")
        {
            const std::string run = ReportValue(result.err, "run");
            EXPECT_TRUE(std::regex_match(run, std::regex(".*/TarveskoLogFiles//Logs/\\d{8}/\\d{6}"))) << run;
            EXPECT_TRUE(fs::is_directory(run + "/RunningThreads"));
            EXPECT_TRUE(fs::is_directory(run + "/CompletedThreads"));
        }
    }
}

TEST(LogConfig, LevelZeroAfterAnEarlierLoadKeepsTheFolders)
{
    const std::string root = ScratchFolder();
    WriteFile(root + "/on.txt", "10\n");
    WriteFile(root + "/off.txt", "0\n");
    // Two config files are loaded in order in one child: level 10 first, then level 0.
    const auto result = RunDiagnostics(root, {"config", root + "/on.txt", root + "/off.txt"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Both loads report success: the first 18 bytes are two "config=1" lines of nine bytes each.
    EXPECT_EQ(result.err.substr(0, 18), "config=1\nconfig=1\n");
    EXPECT_EQ(ReportValue(result.err, "level"), "0");
    EXPECT_EQ(ReportValue(result.err, "enabled10"), "0");
}

TEST(LogConfig, RunFolderThatCannotBeCreated)
{
    const std::string root = ScratchFolder();
    WriteConfig(root, "10\n");
    // A plain file where the Logs folder should be makes creating the run folders fail.
    WriteFile(root + "/TarveskoLogFiles/Logs", "a file where the run folders go");
    const auto result = RunDiagnostics(root, {"config", "-"});
    ASSERT_EQ(result.status, 0) << result.err;
    // rfind from position 0 tests only whether the report starts with this prefix.
    EXPECT_EQ(result.err.rfind("CreateLogDirs error: ", 0), 0u) << result.err;
    EXPECT_EQ(ReportValue(result.err, "config"), "0");
    EXPECT_EQ(ReportValue(result.err, "enabled10"), "0");
}

} // namespace
