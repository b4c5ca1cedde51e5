// The stand-in checked against the kernel's own view: /dev/shm entries, their
// owners and modes, and real processes that die holding a mutex.
#include <ipc/ipc.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Unique(const std::string& what)
{
    // The pid keeps names from separate runs apart, for example "ipctest4321_map".
    return "ipctest" + std::to_string(getpid()) + "_" + what;
}

std::string Local(const std::string& name)
{
    return std::string(ipc::kLocalPrefix) + name;
}

// The files behind "Local\" + name, in whatever name scope the run uses.
std::string ShmFile(const std::string& name)
{
    // PosixName starts with '/', so this gives the /dev/shm path in the current scope.
    return "/dev/shm" + ipc::PosixName(Local(name));
}

std::string SemFile(const std::string& name)
{
    // The POSIX name's leading '/' is dropped to match the file glibc keeps for a semaphore.
    return "/dev/shm/sem." + ipc::PosixName(Local(name)).substr(1);
}

long long ElapsedMs(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// One byte through a pipe: the parent waits for the child's step.
void Signal(int fd)
{
    const char byte = 1;
    ASSERT_EQ(write(fd, &byte, 1), 1);
}
bool Await(int fd)
{
    char byte = 0;
    // True only when exactly one byte was read.
    return read(fd, &byte, 1) == 1;
}

TEST(IpcNames, MappingAndRefusals)
{
    struct Case
    {
        std::string name;
        int error; // 0: accepted
    };
    // Exactly kMaxNameLength bytes is the boundary: accepted alone and with a suffix, refused with
    // one byte more.
    const std::string longest(ipc::kMaxNameLength, 'x');
    // Expected errors follow PosixName's order: prefix, then the local part, then the length.
    const std::vector<Case> cases = {
        {"Local\\Quren_api_0", 0},
        {"Local\\" + longest, 0},
        {"Local\\" + longest + "_Empty", 0},
        {"Local\\" + longest + "_mtx", 0},
        {"Local\\" + longest + "y", ENAMETOOLONG},
        {"Local\\" + longest + "y_Full", ENAMETOOLONG},
        {"Local\\", EINVAL},
        {"Local\\a/b", EINVAL},
        {std::string("Local\\a\0b", 9), EINVAL},
        {"Global\\a", EINVAL},
        {"a", EINVAL},
    };
    // The rules without a name scope; the scope's part is checked below.
    const char* scope = std::getenv(ipc::kScopeVariable);
    const std::string savedScope = scope ? scope : "";
    // Cleared so the expected names below carry no scope part; the old value is restored
    // afterwards.
    unsetenv(ipc::kScopeVariable);
    for (const Case& c : cases)
    {
        errno = 0;
        const std::string posix = ipc::PosixName(c.name);
        if (c.error == 0)
            EXPECT_EQ(posix, "/tav." + std::to_string(geteuid()) + "." + c.name.substr(6)) << c.name;
        else
        {
            EXPECT_EQ(posix, "") << c.name;
            EXPECT_EQ(errno, c.error) << c.name;
        }
    }
    setenv(ipc::kScopeVariable, "run-7_b", 1);
    EXPECT_EQ(ipc::PosixName("Local\\a"), "/tav." + std::to_string(geteuid()) + ".run-7_b.a");
    setenv(ipc::kScopeVariable, "not/a scope", 1);
    // An invalid scope is ignored entirely rather than reported.
    EXPECT_EQ(ipc::PosixName("Local\\a"), "/tav." + std::to_string(geteuid()) + ".a");
    if (scope)
        setenv(ipc::kScopeVariable, savedScope.c_str(), 1);
    else
        unsetenv(ipc::kScopeVariable);

    // The longest derived names really fit, glibc's "sem." file included.
    const std::string base = "t" + std::to_string(getpid());
    // The longest accepted name, given a suffix, is created as a real semaphore. This shows that
    // glibc's longer "sem." file name still fits for this uid.
    const std::string name = base + std::string(ipc::kMaxNameLength - base.size(), 'n') + "_Empty";
    ipc::Semaphore semaphore;
    ASSERT_TRUE(ipc::CreateSemaphore(Local(name), 0, semaphore)) << ipc::ErrorText(errno);
    ipc::CloseSemaphore(semaphore);
    EXPECT_TRUE(ipc::UnlinkSemaphore(Local(name)));
    ipc::Mapping mapping;
    // A refused name fails before any object is touched.
    EXPECT_FALSE(ipc::CreateMapping(Local("a/b"), 1, mapping));
    EXPECT_EQ(errno, EINVAL);
}

TEST(IpcRounding, GranularityAndOverflow)
{
    struct Case
    {
        std::uint64_t size;
        bool ok;
        std::uint64_t rounded;
    };
    // Values follow g * (n / g + 1). The pair around UINT64_MAX - 65535 marks where the granule
    // count first passes the limit.
    const std::vector<Case> cases = {
        {0, true, 65536},
        {4160, true, 65536},
        {65535, true, 65536},
        {65536, true, 131072},
        {UINT64_MAX - 65536, true, UINT64_MAX - 65535},
        {UINT64_MAX - 65535, false, 0},
        {UINT64_MAX, false, 0},
    };
    for (const Case& c : cases)
    {
        std::uint64_t rounded = 0;
        // Cleared so a failing case shows that this call set EOVERFLOW.
        errno = 0;
        EXPECT_EQ(ipc::RoundToGranularity(c.size, rounded), c.ok) << c.size;
        if (c.ok)
            EXPECT_EQ(rounded, c.rounded) << c.size;
        else
            EXPECT_EQ(errno, EOVERFLOW) << c.size;
    }
}

TEST(IpcMapping, CreateOpenKeepSizeAndRefuseLongViews)
{
    const std::string name = Unique("map");
    ipc::Mapping first;
    bool created = false;
    ASSERT_TRUE(ipc::CreateMapping(Local(name), 65536, first, &created));
    EXPECT_TRUE(created);
    struct stat status{};
    ASSERT_EQ(stat(ShmFile(name).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(status.st_size, 65536);

    // An existing object keeps its size, whatever the second creator asks.
    ipc::Mapping second;
    // The second creator asks for double the size, but the object and the recorded size both stay
    // at 65536.
    ASSERT_TRUE(ipc::CreateMapping(Local(name), 131072, second, &created));
    EXPECT_FALSE(created);
    EXPECT_EQ(second.size, 65536u);
    ASSERT_EQ(stat(ShmFile(name).c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 65536);

    void* view = ipc::MapView(second, 65536);
    ASSERT_NE(view, nullptr);
    // Written through one descriptor's view and read through the other's, showing both map the
    // same object.
    static_cast<char*>(view)[65535] = 'z';
    void* other = ipc::MapView(first, 65536);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(static_cast<char*>(other)[65535], 'z');
    // One byte past the end is refused rather than mapped.
    EXPECT_EQ(ipc::MapView(first, 65537), nullptr);
    EXPECT_EQ(errno, EINVAL);
    ipc::UnmapView(view, 65536);
    ipc::UnmapView(other, 65536);

    bool listed = false;
    for (const ipc::ObjectEntry& entry : ipc::ListObjects())
        listed = listed || (entry.kind == ipc::ObjectKind::Memory && entry.name == Local(name));
    EXPECT_TRUE(listed);

    ipc::CloseMapping(first);
    ipc::CloseMapping(second);
    EXPECT_TRUE(ipc::UnlinkMapping(Local(name)));
    ipc::Mapping missing;
    // Once the name is unlinked, opening reports ENOENT.
    EXPECT_FALSE(ipc::OpenMapping(Local(name), missing));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(ipc::ErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(ipc::ErrorText(0), "");
}

TEST(IpcOwnership, ForeignOrOpenObjectsAreRefused)
{
    const std::string name = Unique("own");
    ipc::Mapping mapping;
    ipc::Semaphore semaphore;
    ASSERT_TRUE(ipc::CreateMapping(Local(name), 65536, mapping));
    ASSERT_TRUE(ipc::CreateSemaphore(Local(name + "_Full"), 0, semaphore));
    ipc::CloseMapping(mapping);
    ipc::CloseSemaphore(semaphore);
    struct stat status{};
    ASSERT_EQ(stat(SemFile(name + "_Full").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    auto refused = [&](const char* what) {
        ipc::Mapping m;
        ipc::Semaphore s;
        EXPECT_FALSE(ipc::OpenMapping(Local(name), m)) << what;
        EXPECT_EQ(errno, EACCES) << what;
        // CreateMapping reaches the same refusal through its open-existing path, since the name
        // already exists.
        EXPECT_FALSE(ipc::CreateMapping(Local(name), 65536, m)) << what;
        EXPECT_FALSE(ipc::OpenSemaphore(Local(name + "_Full"), s)) << what;
        EXPECT_EQ(errno, EACCES) << what;
        EXPECT_FALSE(ipc::CreateSemaphore(Local(name + "_Full"), 0, s)) << what;
    };
    // 0644 and 0660 each add group or other bits, which the ownership check refuses.
    ASSERT_EQ(chmod(ShmFile(name).c_str(), 0644), 0);
    ASSERT_EQ(chmod(SemFile(name + "_Full").c_str(), 0660), 0);
    refused("open to others");
    // chown needs root, so other runs check only the mode case.
    if (geteuid() == 0)
    {
        ASSERT_EQ(chmod(ShmFile(name).c_str(), 0600), 0);
        ASSERT_EQ(chmod(SemFile(name + "_Full").c_str(), 0600), 0);
        ASSERT_EQ(chown(ShmFile(name).c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(SemFile(name + "_Full").c_str(), 65534, 65534), 0);
        refused("another user's");
    }
    EXPECT_TRUE(ipc::UnlinkMapping(Local(name)));
    EXPECT_TRUE(ipc::UnlinkSemaphore(Local(name + "_Full")));
}

void NoOp(int) {}

TEST(IpcSemaphore, CountsWaitsAndMaximum)
{
    const std::string name = Local(Unique("sem"));
    ipc::Semaphore first;
    ipc::Semaphore second;
    ASSERT_TRUE(ipc::CreateSemaphore(name, 2, first));
    ASSERT_TRUE(ipc::CreateSemaphore(name, 5, second)); // keeps the count 2
    EXPECT_EQ(ipc::SemaphoreValue(second), 2);
    EXPECT_EQ(ipc::WaitSemaphore(second, 0), ipc::WaitResult::Taken);
    EXPECT_EQ(ipc::WaitSemaphore(first, 10), ipc::WaitResult::Taken);
    // The count is now 0, so the zero-time try returns TimedOut at once.
    EXPECT_EQ(ipc::WaitSemaphore(first, 0), ipc::WaitResult::TimedOut);

    // Signals during the wait do not shorten it.
    struct sigaction action{};
    struct sigaction previous{};
    action.sa_handler = NoOp;
    // Installing a handler lets SIGUSR1 interrupt the wait instead of ending the process.
    sigaction(SIGUSR1, &action, &previous);
    const pthread_t waiter = pthread_self();
    // Five signals 30 ms apart all land inside the 250 ms wait.
    std::thread interrupter([waiter] {
        for (int i = 0; i < 5; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            pthread_kill(waiter, SIGUSR1);
        }
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ipc::WaitSemaphore(first, 250), ipc::WaitResult::TimedOut);
    // The absolute deadline keeps the total at least 250 ms despite the interrupted waits.
    EXPECT_GE(ElapsedMs(start), 250);
    interrupter.join();
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_TRUE(ipc::ReleaseSemaphore(first, 3));
    // The count went from 0 to 3 through one handle and is seen through the other.
    EXPECT_EQ(ipc::SemaphoreValue(second), 3);
    ipc::CloseSemaphore(first);
    ipc::CloseSemaphore(second);
    // CloseSemaphore cleared the pointer, so the wait fails with EBADF.
    EXPECT_EQ(ipc::WaitSemaphore(first, 0), ipc::WaitResult::Failed);
    EXPECT_TRUE(ipc::UnlinkSemaphore(name));

    ipc::Semaphore full;
    ASSERT_TRUE(ipc::CreateSemaphore(name, ipc::kSemaphoreMaximum - 1, full));
    // From kSemaphoreMaximum - 1, adding 2 is refused, adding 1 reaches the maximum, and one more
    // is refused.
    EXPECT_FALSE(ipc::ReleaseSemaphore(full, 2));
    EXPECT_EQ(errno, EOVERFLOW);
    EXPECT_TRUE(ipc::ReleaseSemaphore(full, 1));
    EXPECT_FALSE(ipc::ReleaseSemaphore(full, 1));
    EXPECT_EQ(ipc::SemaphoreValue(full), static_cast<long>(ipc::kSemaphoreMaximum));
    ipc::CloseSemaphore(full);
    EXPECT_TRUE(ipc::UnlinkSemaphore(name));
    ipc::Semaphore missing;
    EXPECT_FALSE(ipc::OpenSemaphore(name, missing));
    EXPECT_EQ(errno, ENOENT);
}

// After fork both processes hold both ends. The children leave through _exit, so only the parent's
// destructor closes them.
struct Pipe
{
    int fds[2];
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe()
    {
        close(fds[0]);
        close(fds[1]);
    }
};

TEST(IpcMutex, OwnerKilledHoldingItTwice)
{
    const std::string name = Local(Unique("dead_mtx"));
    ipc::MutexHandle* mutex = ipc::CreateMutex(name);
    ASSERT_NE(mutex, nullptr);
    struct stat status{};
    ASSERT_EQ(stat(ShmFile(name.substr(6)).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    Pipe ready;
    const pid_t child = fork();
    if (child == 0)
    {
        // The child locks twice, so it dies holding the mutex at depth 2.
        ipc::MutexHandle* own = ipc::OpenMutex(name);
        if (!own || ipc::LockMutex(own, -1) != ipc::WaitResult::Taken ||
            ipc::LockMutex(own, 0) != ipc::WaitResult::Taken)
            _exit(1);
        Signal(ready.fds[1]);
        // Blocks until the parent's SIGKILL, so the child dies while owning the mutex.
        pause();
        _exit(0);
    }
    ASSERT_TRUE(Await(ready.fds[0]));
    EXPECT_EQ(ipc::LockMutex(mutex, 0), ipc::WaitResult::TimedOut);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // After the kill the robust mutex reports the dead owner, and the parent gets it as Abandoned
    // despite the child's two locks.
    EXPECT_EQ(ipc::LockMutex(mutex, -1), ipc::WaitResult::Abandoned);
    EXPECT_TRUE(ipc::UnlockMutex(mutex));
    // Consistent again: an ordinary mutex from here on.
    EXPECT_EQ(ipc::LockMutex(mutex, 100), ipc::WaitResult::Taken);
    EXPECT_TRUE(ipc::UnlockMutex(mutex));
    // A further unlock by a thread that no longer holds the mutex fails.
    EXPECT_FALSE(ipc::UnlockMutex(mutex));
    ipc::CloseMutex(mutex);
    EXPECT_TRUE(ipc::UnlinkMutex(name));
}

TEST(IpcMutex, RecursiveOwnerKeepsAnotherProcessWaiting)
{
    const std::string name = Local(Unique("rec_mtx"));
    ipc::MutexHandle* mutex = ipc::CreateMutex(name);
    ASSERT_NE(mutex, nullptr);
    Pipe toParent;
    Pipe toChild;
    const pid_t child = fork();
    if (child == 0)
    {
        ipc::MutexHandle* own = ipc::OpenMutex(name);
        if (!own)
            _exit(1);
        ipc::LockMutex(own, -1);
        ipc::LockMutex(own, -1);
        Signal(toParent.fds[1]);
        Await(toChild.fds[0]);
        ipc::UnlockMutex(own);
        Signal(toParent.fds[1]);
        Await(toChild.fds[0]);
        ipc::UnlockMutex(own);
        Signal(toParent.fds[1]);
        Await(toChild.fds[0]);
        _exit(0);
    }
    ASSERT_TRUE(Await(toParent.fds[0]));
    // The child holds the mutex twice here.
    EXPECT_EQ(ipc::LockMutex(mutex, 50), ipc::WaitResult::TimedOut);
    Signal(toChild.fds[1]);
    ASSERT_TRUE(Await(toParent.fds[0]));
    // After the child's first unlock it still holds depth 1, so the parent still times out.
    EXPECT_EQ(ipc::LockMutex(mutex, 50), ipc::WaitResult::TimedOut);
    Signal(toChild.fds[1]);
    ASSERT_TRUE(Await(toParent.fds[0]));
    // Only after the child's second unlock does the parent get the mutex.
    EXPECT_EQ(ipc::LockMutex(mutex, 1000), ipc::WaitResult::Taken);
    Signal(toChild.fds[1]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(ipc::UnlockMutex(mutex));
    ipc::CloseMutex(mutex);
    EXPECT_TRUE(ipc::UnlinkMutex(name));
}

TEST(IpcMutex, ThreadsAreSerialisedAndClosingOwnerStillAbandons)
{
    const std::string name = Local(Unique("thr_mtx"));
    ipc::MutexHandle* mutex = ipc::CreateMutex(name);
    ASSERT_NE(mutex, nullptr);
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
            {
                ipc::LockMutex(mutex, -1);
                const int seen = counter;
                // The read and the write are separate steps, so unserialised increments would lose
                // updates; 4 threads of 20000 each must reach 80000.
                counter = seen + 1;
                ipc::UnlockMutex(mutex);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 80000);

    // A thread that closes its handle while owning the mutex and then ends
    // leaves it abandoned, never locked for good.
    std::thread owner([&] {
        ipc::MutexHandle* own = ipc::OpenMutex(name);
        ASSERT_NE(own, nullptr);
        ASSERT_EQ(ipc::LockMutex(own, -1), ipc::WaitResult::Taken);
        // CloseMutex sees the owner set and keeps the mapping, so the thread's end can still mark
        // the mutex owner-dead.
        ipc::CloseMutex(own);
    });
    owner.join();
    // The owning thread has ended, so this lock reports Abandoned rather than waiting for good.
    EXPECT_EQ(ipc::LockMutex(mutex, 1000), ipc::WaitResult::Abandoned);
    EXPECT_TRUE(ipc::UnlockMutex(mutex));
    ipc::CloseMutex(mutex);
    EXPECT_TRUE(ipc::UnlinkMutex(name));
}

TEST(IpcMutex, OpenNeedsTheReadyMark)
{
    const std::string name = Local(Unique("raw_mtx"));
    EXPECT_EQ(ipc::OpenMutex(name), nullptr);
    // With no object at all, the open fails at once with ENOENT.
    EXPECT_EQ(errno, ENOENT);
    ipc::Mapping plain;
    // A plain 4096-byte mapping is big enough to map but never gets the ready mark, so OpenMutex
    // polls its whole bound.
    ASSERT_TRUE(ipc::CreateMapping(name, 4096, plain));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ipc::OpenMutex(name), nullptr);
    EXPECT_EQ(errno, ETIMEDOUT);
    // The failure comes only after the polling bound of 1000 sleeps of 1 ms has passed.
    EXPECT_GE(ElapsedMs(start), 900);
    ipc::CloseMapping(plain);
    EXPECT_TRUE(ipc::UnlinkMapping(name));
}

} // namespace
