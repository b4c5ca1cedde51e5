/*
 * Checks the process and file helpers against independent readings of the same facts: thread and
 * process ids and names against /proc, folder sizes against find, local time against Python and
 * strftime, and JSON parsing against known good and bad texts. Tests that change the environment,
 * time zone or user run their body through InChild and compare the text it returns, so the test
 * process keeps its own state. IdleThread keeps a second thread parked, so its /proc entry can be
 * read and renamed from the main thread. Every file and tree the tests build lives in a
 * ScratchFolder.
 */
#include <quren_api/diagnostics/ProcessHelpers.h>

#include "TestUtil.h"

#include <json/value.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using quren_test::InChild;
using quren_test::ReadFile;
using quren_test::RunCommand;
using quren_test::ShellQuote;
using quren_test::WriteFile;

// Drops only trailing newlines and blanks, so comm text such as "ById\n" compares as "ById";
// leading characters stay.
std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Field 19 (nice) of a /proc stat line; the command name in field 2 may hold
// blanks, so fields are counted after its closing parenthesis.
int NiceField(const std::string& statPath)
{
    const std::string line = ReadFile(statPath);
    // The last closing parenthesis ends the command name; skipping it and the blank after it
    // starts the stream at field 3.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    // Each pass reads one field, from 3 through 19, so the value left at the end is the nice
    // value.
    for (int i = 3; i <= 19; ++i)
        rest >> field;
    return std::stoi(field);
}

// A thread that waits until it is told to end, so it can be looked at from outside.
class IdleThread
{
public:
    // The constructor waits until the new thread has stored its kernel id, so tid is valid as soon
    // as an IdleThread exists. The thread then sleeps until done is set.
    IdleThread()
        : thread([this] {
              {
                  std::lock_guard<std::mutex> lock(mutex);
                  tid = tav::CurrentThreadId();
              }
              // The lock is released before notifying, so the waiting constructor can take it at
              // once.
              changed.notify_all();
              std::unique_lock<std::mutex> lock(mutex);
              changed.wait(lock, [this] { return done; });
          })
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return tid != 0; });
    }
    // Sets done under the lock, wakes the thread and joins it, so the thread and its /proc entry
    // last exactly as long as the object.
    ~IdleThread()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        changed.notify_all();
        thread.join();
    }

    // Reads the thread's name as the kernel holds it, trimmed of its newline.
    std::string Comm() const { return Trimmed(ReadFile("/proc/self/task/" + std::to_string(tid) + "/comm")); }

    std::mutex mutex;
    std::condition_variable changed;
    std::uint32_t tid = 0;
    bool done = false;
    // Declared last: members are built in declaration order, so the mutex, condition variable and
    // flags exist before the thread starts using them.
    std::thread thread;
};

// Each case starts errors with a leftover text, so a failure must replace it and a success must
// clear it. A success yields an object even when bytes follow the first complete value: the 13
// bytes are the seven of {"a":1}, a NUL and five more. Failures return a null value without
// throwing, including nesting deep enough to pass the reader's depth limit.
TEST(ParseJson, ResultsAndErrorTexts)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool ok;
    } cases[] = {
        {"opening brace alone", "{", false},
        {"empty object", "{}", true},
        {"value with a binary tail", std::string("{\"a\":1}\0\x01\xff\x80{[", 13), true},
        {"empty text", "", false},
        {"nesting past the reader's limit", std::string(100000, '['), false},
        {"garbage", "\xff\xfe", false},
    };
    for (const auto& c : cases)
    {
        std::string errors = "left from before";
        Json::Value value;
        ASSERT_NO_THROW(value = tav::ParseJson(c.text, errors)) << c.name;
        if (c.ok)
        {
            EXPECT_TRUE(errors.empty()) << c.name << ": " << errors;
            EXPECT_TRUE(value.isObject()) << c.name;
        }
        else
        {
            EXPECT_TRUE(value.isNull()) << c.name;
            EXPECT_FALSE(errors.empty()) << c.name;
            EXPECT_NE(errors, "left from before") << c.name;
        }
    }
    std::string errors;
    EXPECT_EQ(tav::ParseJson("{}", errors).size(), 0u);
    // 12 bytes: seven for the object, a NUL and four for tail. The value before the NUL is what is
    // read.
    EXPECT_EQ(tav::ParseJson(std::string("{\"a\":1}\0tail", 12), errors)["a"].asInt(), 1);
}

// The child sends the id it sees through a pipe, and that id must equal the one fork returned to
// the parent. _exit ends the child without running the test framework's exit handlers.
TEST(ProcessIds, ChildPidMatchesFork)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0)
    {
        const std::uint32_t id = tav::CurrentProcessId();
        (void)!write(fds[1], &id, sizeof id);
        _exit(0);
    }
    // With its own write end closed, the parent's read sees end of file instead of blocking if the
    // child exits without writing.
    close(fds[1]);
    std::uint32_t childId = 0;
    ASSERT_EQ(read(fds[0], &childId, sizeof childId), ssize_t(sizeof childId));
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(childId, static_cast<std::uint32_t>(pid));
    EXPECT_EQ(tav::CurrentProcessId(), static_cast<std::uint32_t>(getpid()));
}

// The id of a parked thread names a task folder under /proc/self and differs from the main
// thread's id.
TEST(ProcessIds, ThreadIdIsTheTaskEntry)
{
    IdleThread idle;
    EXPECT_TRUE(fs::is_directory("/proc/self/task/" + std::to_string(idle.tid)));
    EXPECT_NE(idle.tid, tav::CurrentThreadId());
    // The main thread's id is the process id.
    EXPECT_TRUE(fs::is_directory("/proc/self/task/" + std::to_string(tav::CurrentThreadId())));
}

// Names set by native handle and by std::thread::id both reach the kernel's comm. A 20-byte name
// comes back cut to 15 characters, the kernel's limit of 16 bytes including the terminator.
TEST(ThreadNames, BothFormsShowInComm)
{
    IdleThread idle;
    tav::SetThreadName(idle.thread.native_handle(), "ByHandle");
    EXPECT_EQ(idle.Comm(), "ByHandle");
    tav::SetThreadName(idle.thread.get_id(), "ById");
    EXPECT_EQ(idle.Comm(), "ById");
    tav::SetThreadName(idle.thread.get_id(), "TwentyBytesOfName..."); // 20 bytes
    EXPECT_EQ(idle.Comm(), "TwentyBytesOfNa");

    // ThreadIdToNumber gives the same number as the thread's native handle. The default id names
    // no thread, so both it and SetThreadName throw for it.
    EXPECT_EQ(tav::ThreadIdToNumber(idle.thread.get_id()),
              static_cast<std::uint64_t>(idle.thread.native_handle()));
    EXPECT_THROW(tav::ThreadIdToNumber(std::thread::id()), std::invalid_argument);
    EXPECT_THROW(tav::SetThreadName(std::thread::id(), "none"), std::invalid_argument);
}

// The worker lowers its own priority and reads its nice value from its task's stat file. That
// value must end up above the process's nice value, which the main thread never changes.
TEST(ThreadPriority, LoweredAboveTheProcessNice)
{
    int threadNice = 0;
    std::thread worker([&] {
        tav::LowerThreadPriority();
        threadNice = NiceField("/proc/self/task/" + std::to_string(tav::CurrentThreadId()) + "/stat");
    });
    worker.join();
    EXPECT_GT(threadNice, NiceField("/proc/self/stat"));
}

TEST(Folders, ApplicationDataFolderVariables)
{
    // Runs in a child so the test process's environment stays as it was.
    const std::string out = InChild([] {
        std::string text;
        setenv("APPDATA", "/a/b", 1);
        text += tav::ApplicationDataFolder() + "|" + tav::ControlServiceDataFolder() + "\n";
        unsetenv("APPDATA");
        setenv("XDG_CONFIG_HOME", "/cfg", 1);
        setenv("HOME", "/home/u", 1);
        text += tav::ApplicationDataFolder() + "|" + tav::ControlServiceDataFolder() + "\n";
        unsetenv("XDG_CONFIG_HOME");
        text += tav::ApplicationDataFolder() + "|" + tav::ControlServiceDataFolder() + "\n";
        unsetenv("HOME");
        text += tav::ApplicationDataFolder() + "|" + tav::ControlServiceDataFolder() + "\n";
        setenv("LONG", std::string(40000, 'x').c_str(), 1);
        text += std::to_string(tav::GetEnvironmentString("LONG").size()) + "|" +
                tav::GetEnvironmentString("NOT_SET_ANYWHERE") + "\n";
        return text;
    });
    EXPECT_EQ(out, "/a/b|/a/b/TarveskoQurenControl\n"
                   "/cfg|/cfg/TarveskoQurenControl\n"
                   "/home/u/.config|/home/u/.config/TarveskoQurenControl\n"
                   "|TarveskoQurenControl\n"
                   "40000|\n");
}

TEST(Folders, FullPathAndFileExists)
{
    // FullPath leaves empty text empty and an absolute path unchanged, doubled slash included, and
    // joins a relative path to the working folder.
    EXPECT_EQ(tav::FullPath(""), "");
    EXPECT_EQ(tav::FullPath("/x//y"), "/x//y");
    EXPECT_EQ(tav::FullPath("rel/a"), (fs::current_path() / "rel/a").string());
    const std::string folder = quren_test::ScratchFolder();
    EXPECT_TRUE(tav::FileExists(folder));
    EXPECT_FALSE(tav::FileExists(folder + "/missing"));
    EXPECT_FALSE(tav::FileExists(""));
}

TEST(Folders, DirectorySizeMatchesFind)
{
    const std::string folder = quren_test::ScratchFolder();
    fs::create_directories(folder + "/a/b/c");
    fs::create_directories(folder + "/empty");
    WriteFile(folder + "/top.bin", std::string(1234, 'x'));
    WriteFile(folder + "/a/one", std::string(1, 'x'));
    WriteFile(folder + "/a/b/c/deep", std::string(70000, 'y'));
    WriteFile(folder + "/a/b/zero", "");
    fs::create_directory_symlink("../..", folder + "/a/b/loop"); // a link to a parent folder
    fs::create_symlink(folder + "/top.bin", folder + "/a/linked.bin");

    std::uint64_t expected = 0;
    std::istringstream sizes(RunCommand("find " + ShellQuote(folder) + " -type f -printf '%s\\n'"));
    for (std::uint64_t size; sizes >> size;)
        expected += size;
    EXPECT_EQ(expected, 1234u + 1 + 70000);
    EXPECT_EQ(tav::DirectorySize(folder), expected);
    EXPECT_EQ(tav::DirectorySize(folder + "/empty"), 0u);
    EXPECT_EQ(tav::DirectorySize(folder + "/missing"), 0u);
}

TEST(Folders, DirectorySizeOfSparseFile)
{
    const std::string folder = quren_test::ScratchFolder();
    int status = 0;
    // truncate makes a 5000000000-byte file without writing its data, a size beyond 32-bit range.
    // The check therefore needs the file's apparent size, not its allocated blocks.
    RunCommand("truncate -s 5000000000 " + ShellQuote(folder + "/sparse"), &status);
    ASSERT_EQ(status, 0);
    EXPECT_GE(tav::DirectorySize(folder), 5000000000u);
    fs::remove(folder + "/sparse");
}

// A subfolder that cannot be listed makes DirectorySize of its parent 0, not the 5 bytes it could
// see, and the subfolder itself measures 0 too.
TEST(Folders, DirectorySizeZeroWhenAFolderCannotBeListed)
{
    const std::string folder = quren_test::ScratchFolder();
    fs::create_directories(folder + "/open/closed");
    WriteFile(folder + "/open/file", "12345");
    fs::permissions(folder + "/open/closed", fs::perms::none);
    // Root lists every folder; the user nobody does not.
    const std::string out = InChild([&] {
        // Root could list the closed folder anyway, so a root child first turns into nobody. If
        // that fails, the child returns a text that fails the comparison.
        if (geteuid() == 0 && !quren_test::BecomeNobody())
            return std::string("no nobody");
        return std::to_string(tav::DirectorySize(folder + "/open")) + " " +
               std::to_string(tav::DirectorySize(folder + "/open/closed"));
    });
    // Permissions are restored before the checks, so this process can measure the folder and the
    // scratch tree stays removable.
    fs::permissions(folder + "/open/closed", fs::perms::owner_all);
    EXPECT_EQ(out, "0 0");
    EXPECT_EQ(tav::DirectorySize(folder + "/open"), 5u);
}

// Extensions match the part after the last dot exactly and case-sensitively, with or without a
// leading dot. "*" or empty text matches every entry, folders included, and directoriesOnly keeps
// only folders. Names come back in byte order, so uppercase comes before lowercase, and they are
// appended after what the vector already held.
TEST(Folders, ListDirectory)
{
    const std::string folder = quren_test::ScratchFolder();
    for (const char* name : {"b.txt", "a.txt", "LOG.TXT", "c.txt.bak", "Z.txt", "noext"})
        WriteFile(folder + "/" + name, "x");
    fs::create_directory(folder + "/sub.txt");
    fs::create_directory(folder + "/dir");

    struct Case
    {
        std::string extension;
        bool directoriesOnly;
        std::vector<std::string> expected;
    } cases[] = {
        {"txt", false, {"Z.txt", "a.txt", "b.txt", "sub.txt"}},
        {".txt", false, {"Z.txt", "a.txt", "b.txt", "sub.txt"}},
        {"TXT", false, {"LOG.TXT"}},
        {"*", false, {"LOG.TXT", "Z.txt", "a.txt", "b.txt", "c.txt.bak", "dir", "noext", "sub.txt"}},
        {"", false, {"LOG.TXT", "Z.txt", "a.txt", "b.txt", "c.txt.bak", "dir", "noext", "sub.txt"}},
        {"*", true, {"dir", "sub.txt"}},
        {"txt", true, {"sub.txt"}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> names{"kept"};
        EXPECT_TRUE(tav::ListDirectory(folder, c.extension, names, c.directoriesOnly)) << c.extension;
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(names, expected) << '"' << c.extension << "\" directoriesOnly " << c.directoriesOnly;
    }
    std::vector<std::string> names{"kept"};
    // A plain file or a missing folder gives false and leaves the vector as it was.
    EXPECT_FALSE(tav::ListDirectory(folder + "/a.txt", "*", names));
    EXPECT_FALSE(tav::ListDirectory(folder + "/missing", "*", names));
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
}

// MoveLongPath refuses to replace an existing file or even an empty folder, fails for a missing
// source, and leaves every source intact. It succeeds into a new name, including a path inside the
// folder it has just moved.
TEST(Folders, MoveLongPathRefusesToReplace)
{
    const std::string folder = quren_test::ScratchFolder();
    WriteFile(folder + "/source", "source");
    WriteFile(folder + "/file", "destination");
    fs::create_directory(folder + "/emptyFolder");
    fs::create_directory(folder + "/sourceFolder");
    WriteFile(folder + "/sourceFolder/inside", "x");

    EXPECT_FALSE(tav::MoveLongPath(folder + "/source", folder + "/file"));
    EXPECT_EQ(ReadFile(folder + "/file"), "destination");
    EXPECT_FALSE(tav::MoveLongPath(folder + "/sourceFolder", folder + "/emptyFolder"));
    EXPECT_TRUE(fs::is_empty(folder + "/emptyFolder"));
    EXPECT_FALSE(tav::MoveLongPath(folder + "/missing", folder + "/elsewhere"));
    EXPECT_EQ(ReadFile(folder + "/source"), "source");
    EXPECT_EQ(ReadFile(folder + "/sourceFolder/inside"), "x");

    EXPECT_TRUE(tav::MoveLongPath(folder + "/sourceFolder", folder + "/moved"));
    EXPECT_EQ(ReadFile(folder + "/moved/inside"), "x");
    EXPECT_TRUE(tav::MoveLongPath(folder + "/source", folder + "/moved/source"));
    EXPECT_EQ(ReadFile(folder + "/moved/source"), "source");
}

TEST(Folders, MoveLongPathToAnotherVolumeFails)
{
    struct stat here, shm;
    const std::string folder = quren_test::ScratchFolder();
    // /dev/shm is usually a separate in-memory file system. When the device numbers match, there
    // is no second volume to test, so the test is skipped.
    if (stat(folder.c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "/dev/shm is not another file system here";
    WriteFile(folder + "/source", "source");
    const std::string target = "/dev/shm/quren_move_" + std::to_string(getpid());
    // A move across file systems fails instead of copying, leaving no target and the source as it
    // was.
    EXPECT_FALSE(tav::MoveLongPath(folder + "/source", target));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(ReadFile(folder + "/source"), "source");
}

// While one file inside is held open, neither moving nor removing the tree succeeds, and nothing
// in it is deleted, not even the file that is not held. After release the move works, and the
// moved tree can then be removed.
TEST(Folders, FolderInUseIsNotMovedOrRemoved)
{
    const std::string folder = quren_test::ScratchFolder();
    fs::create_directories(folder + "/tree/sub");
    WriteFile(folder + "/tree/sub/held.log", "held");
    WriteFile(folder + "/tree/other", "other");
    {
        quren_test::FileHolder holder(folder + "/tree/sub/held.log");
        ASSERT_TRUE(holder.Holding());
        EXPECT_FALSE(tav::MoveLongPath(folder + "/tree", folder + "/moved"));
        EXPECT_FALSE(tav::RemoveDirectoryTree(folder + "/tree"));
        EXPECT_EQ(ReadFile(folder + "/tree/sub/held.log"), "held");
        EXPECT_EQ(ReadFile(folder + "/tree/other"), "other");
        holder.Release();
        EXPECT_TRUE(tav::MoveLongPath(folder + "/tree", folder + "/moved"));
    }
    EXPECT_TRUE(tav::RemoveDirectoryTree(folder + "/moved"));
    EXPECT_FALSE(fs::exists(folder + "/moved"));
}

// Removing a tree deletes the links inside it, whether they point to a folder or a file, without
// touching what they point to. A second removal of the now missing tree returns false.
TEST(Folders, RemoveDirectoryTreeKeepsWhatLinksPointTo)
{
    const std::string folder = quren_test::ScratchFolder();
    fs::create_directories(folder + "/outside");
    WriteFile(folder + "/outside/keep", "keep");
    fs::create_directories(folder + "/tree/sub");
    fs::create_directory_symlink(folder + "/outside", folder + "/tree/sub/link");
    fs::create_symlink(folder + "/outside/keep", folder + "/tree/fileLink");

    EXPECT_TRUE(tav::RemoveDirectoryTree(folder + "/tree"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder + "/tree")));
    EXPECT_EQ(ReadFile(folder + "/outside/keep"), "keep");
    EXPECT_FALSE(tav::RemoveDirectoryTree(folder + "/tree"));
}

// Local time against Python's strftime, in a fixed-offset zone.
TEST(LocalTime, FormatsLikeStrftime)
{
    const std::string out = InChild([] {
        // In POSIX TZ text the offset is counted west of UTC, so XYZ-5:30 is five and a half hours
        // ahead; tzset makes the child use it.
        setenv("TZ", "XYZ-5:30", 1);
        tzset();
        using namespace std::chrono;
        // Retries until the two clock readings fall in the same second, so the whole second of the
        // library's reading is known and its milliseconds lie between the two readings'
        // milliseconds. After 100 misses the output is empty and the later checks fail.
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            const auto before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
            const tav::LocalTime now = tav::LocalTimeNow();
            const auto after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
            if (before / 1000 != after / 1000)
                continue; // a second boundary in between: the second is not known
            return std::to_string(before / 1000) + " " + std::to_string(before % 1000) + " " +
                   std::to_string(after % 1000) + "\n" + tav::FormatLocalTime(now, "%Y-%m-%d %H:%M:%S.%ms") +
                   "\n" + tav::FormatLocalTime(now, "%ms") + "\n" + tav::FormatLocalTime(now, "%m") + "\n";
        }
        return std::string();
    });
    std::istringstream lines(out);
    long long second = 0;
    int low = 0, high = 0;
    lines >> second >> low >> high;
    std::string full, ms, twoCharacters;
    lines.ignore();
    std::getline(lines, full);
    std::getline(lines, ms);
    std::getline(lines, twoCharacters);

    // Python formats the same whole second in the same zone, printing the date and time on its
    // first line and the month on its second.
    const std::string python = Trimmed(RunCommand(
        "TZ=XYZ-5:30 /usr/bin/python3 -c 'import time; t = time.localtime(" + std::to_string(second) +
        "); print(time.strftime(\"%Y-%m-%d %H:%M:%S\", t)); print(time.strftime(\"%m\", t))'"));
    const std::string pythonMonth = python.substr(python.find('\n') + 1);
    // The full text must be 23 characters: 19 that match Python, a dot, and the same three digits
    // that "%ms" gives on its own.
    ASSERT_EQ(full.size(), 23u) << full;
    EXPECT_EQ(full.substr(0, 19), python.substr(0, 19));
    EXPECT_EQ(full.substr(19, 1), ".");
    EXPECT_EQ(full.substr(20), ms);
    ASSERT_EQ(ms.size(), 3u);
    EXPECT_TRUE(std::all_of(ms.begin(), ms.end(), ::isdigit)) << ms;
    EXPECT_GE(std::stoi(ms), low);
    EXPECT_LE(std::stoi(ms), high);
    EXPECT_EQ(twoCharacters, pythonMonth); // "%m" is the month, never a millisecond
}

// Each current text must fall between strftime readings taken just before and just after it. The
// texts are fixed-width digit strings, so their text order is their numeric order. A run whose
// hour changed between the readings is retried, up to ten times.
TEST(LocalTime, CurrentTextsFallBetweenReadings)
{
    // The same clock as the library's: time() reads the kernel's coarse
    // clock, which lags the precise one by up to a tick, so just after a
    // second begins it can still name the second before.
    const auto reading = [](const char* format) {
        const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        std::tm local{};
        localtime_r(&now, &local);
        char buffer[32];
        return std::string(buffer, std::strftime(buffer, sizeof buffer, format, &local));
    };
    struct Case
    {
        const char* format;
        std::string (*current)();
    } cases[] = {
        {"%Y%m%d", tav::CurrentDateText},
        {"%H", tav::CurrentHourText},
        {"%M%S", tav::CurrentMinuteSecondText},
        {"%H%M%S", tav::CurrentTimeText},
    };
    for (const auto& c : cases)
    {
        for (int attempt = 0; attempt < 10; ++attempt)
        {
            const std::string before = reading("%Y%m%d%H%M%S");
            const std::string beforeText = reading(c.format);
            const std::string text = c.current();
            const std::string afterText = reading(c.format);
            if (before.substr(0, 10) != reading("%Y%m%d%H%M%S").substr(0, 10))
                continue; // an hour boundary in between would wrap the minutes
            EXPECT_EQ(text.size(), beforeText.size()) << c.format;
            EXPECT_LE(beforeText, text) << c.format;
            EXPECT_LE(text, afterText) << c.format;
            break;
        }
    }
}

} // namespace
