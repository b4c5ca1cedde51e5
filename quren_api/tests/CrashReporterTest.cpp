/*
 * Runs a crash helper in a forked child, makes it fail in a chosen way, and checks the one report
 * file the reporter leaves: its name, folder, content, and how older reports are pruned. Start
 * sets the child's environment and folder, turns off core files, sends stdout to a file and stderr
 * to /dev/null, and hands over a pipe on descriptor 3. The parent reads the thread id line from
 * that pipe, may then send a signal, and waits. Clock readings taken around each run bracket the
 * time in the report's name. ResolvesToMarker maps the report's stack through its own memory map
 * and addr2line.
 */
#include <quren_api/diagnostics/CrashReporter.h>

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using quren_test::ReadFile;
using quren_test::RunCommand;
using quren_test::ShellQuote;
using quren_test::WriteFile;

// Path of the helper program, given by the build as a macro.
const std::string HELPER = QUREN_TEST_PROGRAM_CrashHelper;

// The precise clock, as the reporter reads it: time() follows the coarse
// clock, which can lag a tick behind and read the previous second.
std::string LocalStamp()
{
    struct timespec precise;
    clock_gettime(CLOCK_REALTIME, &precise);
    const std::time_t now = precise.tv_sec;
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    // strftime returns the number of characters written, so the string holds exactly the
    // 19-character stamp used in report names.
    return std::string(buffer, std::strftime(buffer, sizeof buffer, "%Y-%m-%d_%H-%M-%S", &local));
}

// Variables to set (a value) or to remove (no value) in the child.
using Env = std::map<std::string, std::optional<std::string>>;

struct Run
{
    // By default the helper gets no extra arguments, the environment is unchanged, the current
    // folder is kept, and no signal is sent.
    Run(std::string cause_, std::vector<std::string> args_ = {}, Env environment_ = {},
        std::string workingFolder_ = "", std::string program_ = HELPER, int sendSignal_ = 0)
        : cause(std::move(cause_))
        , args(std::move(args_))
        , environment(std::move(environment_))
        , workingFolder(std::move(workingFolder_))
        , program(std::move(program_))
        , sendSignal(sendSignal_)
    {
    }

    // First argument to the helper, choosing how it fails.
    std::string cause;
    std::vector<std::string> args;
    Env environment;
    std::string workingFolder;
    std::string program;
    int sendSignal; // sent once the child has started the reporter
};

struct Outcome
{
    pid_t pid = 0;
    int status = 0;
    // The first line the child writes on descriptor 3, without its newline.
    std::string tid;
    std::string output;
    std::string before, after; // the parent's clock readings around the run
};

Outcome Start(const Run& run, const std::string& scratch)
{
    Outcome outcome;
    const std::string outputPath = scratch + "/stdout.txt";
    int tidPipe[2];
    EXPECT_EQ(pipe(tidPipe), 0);
    // Read before fork, so it cannot be later than any stamp the child makes.
    outcome.before = LocalStamp();
    outcome.pid = fork();
    if (outcome.pid == 0)
    {
        for (const auto& [name, value] : run.environment)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        // Exit codes 3 and 4 mark a failed chdir or exec; either is a normal exit and not the
        // signal the tests expect.
        if (!run.workingFolder.empty() && chdir(run.workingFolder.c_str()) != 0)
            _exit(3);
        rlimit noCore{0, 0}; // crashes on purpose leave no core files
        setrlimit(RLIMIT_CORE, &noCore);
        // The helper's stdout goes to a file the parent reads after waiting, so Outcome::output
        // holds all the messages.
        const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(tidPipe[0]);
        // The write end is placed on descriptor 3, where the helper writes its thread id; the
        // child's read end is closed.
        dup2(tidPipe[1], 3);
        std::vector<std::string> words{run.program, run.cause};
        words.insert(words.end(), run.args.begin(), run.args.end());
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        execv(run.program.c_str(), argv.data());
        _exit(4);
    }
    // With its own write end closed, the parent's read returns 0 once the child closes or exits
    // without a line, instead of blocking forever.
    close(tidPipe[1]);
    char buffer[64];
    ssize_t n;
    // Reads until a newline arrives or the pipe ends; the line may come in several pieces.
    while ((n = read(tidPipe[0], buffer, sizeof buffer)) > 0)
    {
        outcome.tid.append(buffer, static_cast<size_t>(n));
        if (outcome.tid.find('\n') != std::string::npos)
            break;
    }
    if (!outcome.tid.empty() && outcome.tid.back() == '\n')
        outcome.tid.pop_back();
    // The signal goes out only after the thread id line has come, which is when the reporter is
    // running (see sendSignal).
    if (run.sendSignal)
        kill(outcome.pid, run.sendSignal);
    close(tidPipe[0]);
    waitpid(outcome.pid, &outcome.status, 0);
    // Taken after waitpid, so it is no earlier than any stamp the child made.
    outcome.after = LocalStamp();
    outcome.output = ReadFile(outputPath);
    return outcome;
}

std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    // The error_code form turns a missing folder into an empty set rather than an exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.insert(entry.path().filename().string());
    return names;
}

// Names that start with "Tav_" and were not present before, in sorted order, since they come from
// a set.
std::vector<std::string> NewDumps(const std::string& folder, const std::set<std::string>& before)
{
    std::vector<std::string> dumps;
    for (const std::string& name : Names(folder))
        if (!before.count(name) && name.rfind("Tav_", 0) == 0)
            dumps.push_back(name);
    return dumps;
}

// The dump's own name: "Tav_" + program + "." + pid + "." + time + ".dmp",
// the time between the parent's readings.
void ExpectDumpName(const std::string& name, const std::string& program, const Outcome& outcome)
{
    const std::string head = "Tav_" + program + "." + std::to_string(outcome.pid) + ".";
    ASSERT_EQ(name.rfind(head, 0), 0u) << name;
    // 19 characters for "YYYY-MM-DD_HH-MM-SS" plus 4 for ".dmp".
    ASSERT_EQ(name.size(), head.size() + 19 + 4) << name;
    const std::string time = name.substr(head.size(), 19);
    EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2})"))) << time;
    // These fixed-width stamps order correctly as strings.
    EXPECT_LE(outcome.before, time);
    EXPECT_GE(outcome.after, time);
    EXPECT_EQ(name.substr(name.size() - 4), ".dmp");
}

// Resolves the report's stack addresses with addr2line, from the report's own
// memory map, and tells whether one frame is in the helper's marker function.
bool ResolvesToMarker(const std::string& report, const std::string& program)
{
    // canonical resolves links, so it matches the path at the end of the memory-map lines.
    const std::string real = fs::canonical(program).string();
    std::istringstream lines(report);
    std::vector<unsigned long long> stack;
    struct Mapping
    {
        unsigned long long start, end, offset;
    };
    std::vector<Mapping> mappings;
    // Lines after "stack:" are hex addresses. After "memory map:", only lines ending with the
    // helper's path are read, as "start-end perms offset" mappings.
    enum { HEAD, STACK, MAP } part = HEAD;
    for (std::string line; std::getline(lines, line);)
    {
        if (line == "stack:")
            part = STACK;
        else if (line == "memory map:")
            part = MAP;
        else if (part == STACK)
            stack.push_back(std::stoull(line, nullptr, 16));
        else if (part == MAP && line.size() > real.size() &&
                 line.compare(line.size() - real.size(), real.size(), real) == 0)
        {
            unsigned long long start, end, offset;
            char perms[8];
            // %7s keeps the permission text within perms and its terminator.
            if (std::sscanf(line.c_str(), "%llx-%llx %7s %llx", &start, &end, perms, &offset) == 4)
                mappings.push_back({start, end, offset});
        }
    }
    std::string addresses;
    for (unsigned long long address : stack)
        for (const Mapping& m : mappings)
            if (address > m.start && address < m.end)
            {
                // A return address points after the call; one byte back is the call.
                std::ostringstream hex;
                // Turns a runtime address into a file offset for addr2line. Example: address
                // 0x5555555551a5 in a mapping from 0x555555555000 at offset 0x1000 gives 0x1a4 +
                // 0x1000 = 0x11a4.
                hex << std::hex << " 0x" << (address - 1 - m.start + m.offset);
                addresses += hex.str();
            }
    if (addresses.empty())
        return false;
    // -f prints each function name on a line of its own, which the searches below rely on.
    const std::string resolved = RunCommand("addr2line -f -i -e " + ShellQuote(program) + addresses);
    // -i: a frame may be inlined into the marker. Code that never returns
    // (abort, throw, trap) sits in the marker's ".cold" part.
    return resolved.find("CrashMarker\n") != std::string::npos ||
           resolved.find("CrashMarker.cold\n") != std::string::npos;
}

// True when the compiler reports an address-sanitizer build through __SANITIZE_ADDRESS__.
bool SanitizerBuild()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

struct CrashCase
{
    const char* cause;
    int sendSignal;
    int expectedSignal;
};

// Lets gtest print a parameter as its cause.
void PrintTo(const CrashCase& c, std::ostream* out)
{
    *out << c.cause;
}

class Crashes : public ::testing::TestWithParam<CrashCase>
{
};

TEST_P(Crashes, LeaveOneReport)
{
    const CrashCase& c = GetParam();
    if (std::string(c.cause) == "oom" && SanitizerBuild())
        GTEST_SKIP() << "the sanitizer's allocator reports failed allocations itself";
    const std::string scratch = quren_test::ScratchFolder();
    const std::string folder = scratch + "/dumps";
    // Only the folder is given; the maximum count and messages stay at the helper's defaults.
    const Outcome outcome = Start({c.cause, {"--folder", folder}, {}, "", HELPER, c.sendSignal}, scratch);

    // The child must end by the signal itself, not by an exit status.
    ASSERT_TRUE(WIFSIGNALED(outcome.status)) << "status " << outcome.status;
    EXPECT_EQ(WTERMSIG(outcome.status), c.expectedSignal);
    const std::vector<std::string> dumps = NewDumps(folder, {});
    ASSERT_EQ(dumps.size(), 1u);
    ExpectDumpName(dumps[0], fs::path(HELPER).filename().string(), outcome);

    const std::string report = ReadFile(folder + "/" + dumps[0]);
    // sigabbrev_np returns the name without "SIG", so 11 gives "signal: 11 (SIGSEGV)\n".
    const std::string signalLine = "signal: " + std::to_string(c.expectedSignal) + " (SIG" +
                                   sigabbrev_np(c.expectedSignal) + ")\n";
    EXPECT_NE(report.find(signalLine), std::string::npos) << report.substr(0, 300);
    EXPECT_FALSE(outcome.tid.empty());
    EXPECT_NE(report.find("\nthread id: " + outcome.tid + "\n"), std::string::npos) << report.substr(0, 300);
    EXPECT_NE(report.find("\nthread name: CrashHelperMainThread\n"), std::string::npos);
    EXPECT_NE(report.find("\nprocess id: " + std::to_string(outcome.pid) + "\n"), std::string::npos);
    EXPECT_NE(report.find("\ndump type: 4384\n"), std::string::npos);
    EXPECT_TRUE(ResolvesToMarker(report, HELPER)) << report.substr(0, 2000);
    EXPECT_EQ(outcome.output, ""); // the messages switch is off
}

// Test names join the cause with the sent signal's abbreviation, so the two "wait" cases become
// "waitINT" and "waitTERM" instead of clashing.
INSTANTIATE_TEST_SUITE_P(Causes, Crashes,
                         ::testing::Values(CrashCase{"segv", 0, SIGSEGV}, CrashCase{"bus", 0, SIGBUS},
                                           CrashCase{"fpe", 0, SIGFPE}, CrashCase{"ill", 0, SIGILL},
                                           CrashCase{"abort", 0, SIGABRT}, CrashCase{"overflow", 0, SIGSEGV},
                                           CrashCase{"exception", 0, SIGABRT},
                                           CrashCase{"purecall", 0, SIGABRT}, CrashCase{"oom", 0, SIGABRT},
                                           CrashCase{"wait", SIGINT, SIGINT},
                                           CrashCase{"wait", SIGTERM, SIGTERM}),
                         [](const auto& info) {
                             return std::string(info.param.cause) +
                                    (info.param.sendSignal ? std::string(sigabbrev_np(info.param.sendSignal)) : std::string());
                         });

// Sets both access and modification time to one second, so the report ages are known.
void MakeOldDump(const std::string& path, std::time_t modified)
{
    WriteFile(path, "old");
    const struct timeval times[2] = {{modified, 0}, {modified, 0}};
    utimes(path.c_str(), times);
}

TEST(DumpFolder, KeepsAtMostTheMaximum)
{
    struct Case
    {
        int maxCount;
        size_t oldLeft; // of seven old dumps
    } cases[] = {{5, 4}, {1, 0}, {0, 0}, {-3, 0}, {9, 7}};
    for (const auto& c : cases)
    {
        const std::string scratch = quren_test::ScratchFolder("max" + std::to_string(c.maxCount));
        const std::string folder = scratch + "/dumps";
        // A folder named like a report must survive the pruning.
        fs::create_directories(folder + "/Tav_d.dmp"); // a folder, not a dump
        // Seven old dumps of distinct ages, written in shuffled order.
        const int ages[] = {3, 6, 1, 7, 2, 5, 4};
        for (int age : ages)
            MakeOldDump(folder + "/Tav_other.exe." + std::to_string(age) + ".dmp", 1000000000 - age * 1000);
        // A capital extension and a different prefix are not counted or removed.
        WriteFile(folder + "/Tav_x.DMP", "capital extension");
        WriteFile(folder + "/x.dmp", "other prefix");
        const std::set<std::string> before = Names(folder);

        const Outcome outcome = Start({"segv", {"--folder", folder, "--max", std::to_string(c.maxCount)}}, scratch);
        EXPECT_TRUE(WIFSIGNALED(outcome.status));
        EXPECT_EQ(NewDumps(folder, before).size(), 1u) << c.maxCount;
        std::vector<std::string> oldLeft;
        for (int age = 1; age <= 7; ++age)
            if (fs::exists(folder + "/Tav_other.exe." + std::to_string(age) + ".dmp"))
                oldLeft.push_back(std::to_string(age));
        // The youngest survive: ages 1, 2, ...
        std::vector<std::string> expected;
        for (size_t age = 1; age <= c.oldLeft; ++age)
            expected.push_back(std::to_string(age));
        EXPECT_EQ(oldLeft, expected) << "maximum " << c.maxCount;
        EXPECT_TRUE(fs::is_directory(folder + "/Tav_d.dmp"));
        EXPECT_EQ(ReadFile(folder + "/Tav_x.DMP"), "capital extension");
        EXPECT_EQ(ReadFile(folder + "/x.dmp"), "other prefix");
    }
}

// Empty when the folder holds no reports or more than one.
std::string OnlyDumpIn(const std::string& folder)
{
    const auto dumps = NewDumps(folder, {});
    return dumps.size() == 1 ? dumps[0] : std::string();
}

TEST(DumpFolder, DefaultsAndFallbacks)
{
    const std::string scratch = quren_test::ScratchFolder();
    const std::string cwd = scratch + "/cwd";
    fs::create_directories(cwd);
    const std::string name = fs::path(HELPER).filename().string();
    const std::string tail = "/TarveskoQurenControl/CrashDumps";
    const std::optional<std::string> unset;

    // A missing folder is created with its parents.
    Outcome o = Start({"segv", {"--folder", scratch + "/made/a/b"}, {}, cwd}, scratch);
    EXPECT_NE(OnlyDumpIn(scratch + "/made/a/b"), "");

    // PROGRAMDATA comes first: the report goes under it plus the fixed tail.
    o = Start({"segv", {}, Env{{"PROGRAMDATA", scratch + "/pd"}}, cwd}, scratch);
    EXPECT_NE(OnlyDumpIn(scratch + "/pd" + tail), "");

    // Without PROGRAMDATA, XDG_STATE_HOME is used.
    o = Start({"segv", {}, Env{{"PROGRAMDATA", unset}, {"XDG_STATE_HOME", scratch + "/state"}}, cwd}, scratch);
    EXPECT_NE(OnlyDumpIn(scratch + "/state" + tail), "");

    // Without either, HOME/.local/state is used.
    o = Start({"segv", {}, Env{{"PROGRAMDATA", unset}, {"XDG_STATE_HOME", unset}, {"HOME", scratch + "/home"}}, cwd},
              scratch);
    EXPECT_NE(OnlyDumpIn(scratch + "/home/.local/state" + tail), "");

    // No folder variable at all: beside the executable (a copy of the helper).
    const std::string copyFolder = scratch + "/bin";
    fs::create_directories(copyFolder);
    // A copy makes the fallback land in a scratch folder rather than beside the build's helper.
    fs::copy_file(HELPER, copyFolder + "/" + name);
    o = Start({"segv", {}, Env{{"PROGRAMDATA", unset}, {"XDG_STATE_HOME", unset}, {"HOME", unset}}, cwd,
               copyFolder + "/" + name},
              scratch);
    const std::string besides = OnlyDumpIn(copyFolder);
    EXPECT_NE(besides, "");
    ExpectDumpName(besides, name, o);

    // A folder that cannot be created (a file is in the way): the current folder.
    WriteFile(scratch + "/file", "in the way");
    o = Start({"segv", {"--folder", scratch + "/file/sub"}, {}, cwd}, scratch);
    const std::string inCwd = OnlyDumpIn(cwd);
    EXPECT_NE(inCwd, "");
    ExpectDumpName(inCwd, name, o);
    // The file that blocked the folder is left untouched.
    EXPECT_EQ(ReadFile(scratch + "/file"), "in the way");

    // A folder longer than any path: the current folder as well.
    const std::string cwd2 = scratch + "/cwd2";
    fs::create_directories(cwd2);
    // 5000 characters exceed the system's path limit, so the folder cannot be made.
    o = Start({"segv", {"--folder", scratch + "/" + std::string(5000, 'a')}, {}, cwd2}, scratch);
    EXPECT_NE(OnlyDumpIn(cwd2), "");
}

TEST(DumpFolder, Utf8FolderUnderTheCLocale)
{
    const std::string scratch = quren_test::ScratchFolder();
    // The folder name holds UTF-8 bytes, while the child runs in the C locale.
    const std::string folder = scratch + "/Abst\xc3\xbcrze";
    const Outcome o = Start({"segv", {"--folder", folder}, {{"LC_ALL", "C"}, {"LANG", "C"}}}, scratch);
    EXPECT_TRUE(WIFSIGNALED(o.status));
    EXPECT_TRUE(fs::is_directory(folder)); // this exact byte name
    EXPECT_NE(OnlyDumpIn(folder), "");
}

TEST(DumpFolder, LinksAtTheDumpNameAreNotFollowed)
{
    const std::string scratch = quren_test::ScratchFolder();
    const std::string folder = scratch + "/dumps";
    fs::create_directories(folder);
    const std::string precious = scratch + "/precious.txt";
    WriteFile(precious, "mine");
    const std::string name = fs::path(HELPER).filename().string();

    // The child stops itself before it runs the helper, so its pid is known
    // while the links are planted at the names of the next minute: a busy
    // machine may take seconds to start the helper and crash it.
    const pid_t pid = fork();
    if (pid == 0)
    {
        raise(SIGSTOP);
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(HELPER.c_str(), HELPER.c_str(), "segv", "--folder", folder.c_str(), nullptr);
        _exit(4);
    }
    int status = 0;
    waitpid(pid, &status, WUNTRACED);
    ASSERT_TRUE(WIFSTOPPED(status));
    const std::time_t start = std::time(nullptr);
    std::vector<std::string> planted;
    // Covers one second before the reading through 59 after, because time() can lag a second
    // behind the reporter's clock.
    for (int s = -1; s < 60; ++s)
    {
        const std::time_t t = start + s;
        std::tm local{};
        localtime_r(&t, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
        const std::string link = folder + "/Tav_" + name + "." + std::to_string(pid) + "." + stamp + ".dmp";
        // Every planted name links to the same file outside the folder.
        fs::create_symlink(precious, link);
        planted.push_back(link);
    }
    kill(pid, SIGCONT);
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadFile(precious), "mine");
    int regular = 0;
    for (const std::string& link : planted)
        if (fs::is_regular_file(fs::symlink_status(link)))
        {
            ++regular;
            EXPECT_NE(ReadFile(link).find("Crash report"), std::string::npos);
        }
    EXPECT_EQ(regular, 1);
}

TEST(Messages, ExactOutput)
{
    const std::string scratch = quren_test::ScratchFolder();
    struct Case
    {
        std::string folderArgument; // as configured
        // Quoting doubles each '&', puts '&' before each '"', and wraps the whole in quotes; an
        // empty folder shows as "".
        std::string quoted;         // as the settings message shows it
    } cases[] = {
        {scratch + "/with \"quote\" & amp", "\"" + scratch + "/with &\"quote&\" && amp\""},
        {"", "\"\""},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> args{"--messages"};
        if (!c.folderArgument.empty())
            args.insert(args.end(), {"--folder", c.folderArgument});
        // PROGRAMDATA makes the default folder known for the case without a folder argument.
        const Outcome o = Start({"segv", args, {{"PROGRAMDATA", scratch + "/pd"}}}, scratch);
        const std::string folder = c.folderArgument.empty() ? scratch + "/pd/TarveskoQurenControl/CrashDumps"
                                                            : c.folderArgument;
        const std::string dump = OnlyDumpIn(folder);
        ASSERT_NE(dump, "");
        EXPECT_EQ(o.output, "CrashReport Msg: Starting automatic CrashReporter.\n"
                            "CrashReport Msg: Crash reporter settings...\n"
                            "Dump type: 4384\n"
                            "Dump file max count: 5\n"
                            "Dump base path: " + c.quoted + "\n\n\n"
                            "CrashReport Msg: Caught unhandled exception.\n"
                            "CrashReport Msg: Created a CrashDump file: " + folder + "/" + dump + "\n");
        // Removed so the next case's folder holds only its own report.
        fs::remove_all(folder);
    }

    // Stop; and a dump that cannot be created, in a folder that takes no files.
    Outcome o = Start({"exit", {"--messages", "--folder", scratch + "/x"}}, scratch);
    EXPECT_TRUE(WIFEXITED(o.status));
    EXPECT_NE(o.output.find("\nCrashReport Msg: The crash reporter switches off.\n"), std::string::npos) << o.output;
    EXPECT_EQ(o.output.substr(o.output.size() - 51), "\nCrashReport Msg: The crash reporter switches off.\n");

    // /proc/self takes no new files, so only the failure message may appear.
    o = Start({"segv", {"--messages", "--folder", "/proc/self"}}, scratch);
    const std::string prefix = "CrashReport Msg: Can not create a CrashDump file: /proc/self/Tav_";
    EXPECT_NE(o.output.find("\n" + prefix), std::string::npos) << o.output;
    EXPECT_EQ(o.output.find("Created a CrashDump file"), std::string::npos);
}

TEST(Installing, ModeZeroAndSecondObjects)
{
    const std::string scratch = quren_test::ScratchFolder();
    struct Case
    {
        const char* cause;
        bool ownHandlerRuns; // the handler installed before Start (exit 42)
        size_t dumps;
    } cases[] = {
        {"previous", true, 0}, // mode 0 on a running object puts the old handler back
        {"newmode0", true, 0}, // mode 0 on a new object does nothing
        {"second", false, 1},  // another object's mode 1 then 0 leaves the reporter
        {"threads", false, 1}, // 8 threads configuring at once, then one crash
    };
    for (const auto& c : cases)
    {
        const std::string folder = scratch + "/" + c.cause;
        const Outcome o = Start({c.cause, {"--folder", folder}}, scratch);
        // The handler installed before the reporter exits with 42 and prints its line; no report
        // is made.
        if (c.ownHandlerRuns)
        {
            EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 42) << c.cause << " " << o.status;
            EXPECT_EQ(o.output, "previous handler\n");
        }
        else
        {
            EXPECT_TRUE(WIFSIGNALED(o.status) && WTERMSIG(o.status) == SIGSEGV) << c.cause;
        }
        const auto dumps = NewDumps(folder, {});
        ASSERT_EQ(dumps.size(), c.dumps) << c.cause;
        if (c.dumps)
        {
            const std::string report = ReadFile(folder + "/" + dumps[0]);
            EXPECT_NE(report.find("signal: 11 (SIGSEGV)"), std::string::npos) << c.cause;
            // The crashing thread's id must match the line read from the pipe.
            EXPECT_NE(report.find("\nthread id: " + o.tid + "\n"), std::string::npos) << c.cause;
        }
    }
}

// The end signals stay installed after Stop, and then end the process as
// their default action does, without a report.
TEST(Installing, EndSignalsAfterStop)
{
    const std::string scratch = quren_test::ScratchFolder();
    for (int sig : {SIGINT, SIGTERM})
    {
        const std::string folder = scratch + "/" + sigabbrev_np(sig);
        // The signal arrives after the thread id line, while the "stopped" scenario has switched
        // the reporter off.
        const Outcome o = Start({"stopped", {"--folder", folder}, {}, "", HELPER, sig}, scratch);
        EXPECT_TRUE(WIFSIGNALED(o.status) && WTERMSIG(o.status) == sig) << o.status;
        EXPECT_TRUE(NewDumps(folder, {}).empty());
    }
}

TEST(IsDisableKeyword, Table)
{
    const struct
    {
        const char* text;
        bool disables;
    } cases[] = {{"-", true},      {"off", true},  {"OFF", true},   {"Disabled", true}, {"disable", true},
                 {"dIsAbLeD", true}, {" off", false}, {"", false}, {"offf", false},    {"0", false}};
    // Matches "-", "off", "disable" and "disabled" in any case. A leading space, a longer word,
    // "0" or an empty text do not disable.
    for (const auto& c : cases)
        EXPECT_EQ(tav::IsDisableKeyword(c.text), c.disables) << '"' << c.text << '"';
}

} // namespace
