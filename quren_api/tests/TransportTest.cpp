// The shared-memory transport between real processes: our helper program and
// an independent Python peer that knows only the byte layout.
#include <quren_api/TavInterprocess2/src/SharedMemory.h>
#include <quren_api/TavInterprocess2/src/SharedMemoryChannel.h>
#include <quren_api/TavInterprocess2/src/SharedMemoryConnector.h>

#include <ipc/ipc.h>

#include "ChildRun.h"
#include "Sha256.h"
#include "ThreadList.h"

#include <json/reader.h>
#include <json/value.h>

#include <gtest/gtest.h>

#include <TestWaits.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using tav::interprocess2::SharedMemoryConnector;
using tav::interprocess2::SharedMemoryInputChannel;

namespace {

// The Python peer knows only the channel byte layout; the tests run it in its "counts", "write"
// and "read" modes, through the shell or as a child process.
const std::string kPeer = ORVO_TEST_DATA_DIR "/shm_peer.py";

// Names carry the process id, so test binaries running in parallel never share a shared-memory
// object. Every test builds all its channel names from here.
std::string Unique(const std::string& what)
{
    return "trtest" + std::to_string(getpid()) + what;
}

// Removes every object of the channels named, whichever side made them.
struct Objects
{
    // Each entry is a bare channel name. The destructor adds the local prefix and the "_mtx",
    // "_Empty" and "_Full" suffixes, so one entry covers the mapping, its mutex and both
    // semaphores. Tests declare it before their channels, so it runs after them and removes
    // whatever a failed assertion left behind.
    std::vector<std::string> channels;
    ~Objects()
    {
        for (const std::string& name : channels)
        {
            const std::string local = std::string(ipc::kLocalPrefix) + name;
            ipc::UnlinkMapping(local);
            ipc::UnlinkMutex(local + "_mtx");
            ipc::UnlinkSemaphore(local + "_Empty");
            ipc::UnlinkSemaphore(local + "_Full");
        }
    }
};

// Only standard output is collected and the exit status is dropped. A failed popen gives an empty
// string, which then fails the caller's comparison.
std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            out.append(buffer, got);
        pclose(pipe);
    }
    return out;
}

// Reads the whole file in text mode. A missing file gives an empty string, which the waits below
// treat as not ready yet.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Prints the channel's two semaphore values as "empty=E full=F\n". With a single slot, empty=1
// full=0 means the slot is free, and empty=0 full=1 means a block is waiting to be read.
std::string PythonCounts(const std::string& channel)
{
    return Shell("/usr/bin/python3 " + kPeer + " counts " + channel);
}

// Counts milliseconds on the steady clock, so a change to the wall clock cannot shorten a measured
// time-out.
long long Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Waits (bounded) until done() holds; whether it did.
[[nodiscard]] bool WaitUntil(const std::function<bool()>& done, test_waits::Place where = {})
{
    // Polls every 10 ms for at most 30 s. When time runs out it reports the caller's place with
    // the 30000 ms budget and returns false, so callers wrap it in EXPECT or ASSERT.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > until)
        {
            test_waits::RanOut(where, 30000);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The state letter of a thread of this process ('S' while it waits).
char ThreadState(pid_t tid)
{
    const std::string stat = ReadFile("/proc/self/task/" + std::to_string(tid) + "/stat");
    // The stat line reads "tid (name) state ...", and a thread name may itself hold spaces or
    // parentheses. So the last ')' is found and the state is taken two characters after it. A
    // thread that is gone reads as an empty file and yields '?'.
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

// Collects whatever a callback hands up.
struct Inbox
{
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> items;

    // Each handed-up block is copied into a string under the mutex before the notify. The data
    // pointer is not kept, so the caller's buffer may be reused as soon as the call returns.
    std::function<void(char*, std::uint64_t)> callback()
    {
        return [this](char* data, std::uint64_t size) {
            std::lock_guard<std::mutex> lock(mutex);
            items.emplace_back(data, size);
            arrived.notify_all();
        };
    }
    [[nodiscard]] bool waitFor(std::size_t count, int milliseconds = 30000, test_waits::Place where = {})
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate guards against spurious wake-ups and also counts items that arrived before
        // the wait began.
        if (arrived.wait_for(lock, std::chrono::milliseconds(milliseconds),
                             [&] { return items.size() >= count; }))
            return true;
        test_waits::RanOut(where, milliseconds);
        return false;
    }
    std::size_t size()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return items.size();
    }
};

TEST(SharedMemoryMapping, RoundingAndRefusedSizes)
{
    const std::string name = Unique("map");
    Objects objects{{name}};
    struct Case
    {
        std::uint64_t request;
        bool ok;
        std::uint64_t mapped;
    };
    // Worked sizes: a 4160-byte request maps 65536 bytes, and a 65536-byte request maps 131072, so
    // an exact multiple still goes up to the next one. A UINT64_MAX request must be refused.
    const std::vector<Case> cases = {{4160, true, 65536}, {65536, true, 131072}, {UINT64_MAX, false, 0}};
    for (const Case& c : cases)
    {
        SharedMemoryMapping mapping;
        EXPECT_EQ(mapping.create(name, c.request, c.request), c.ok) << c.request;
        if (c.ok)
        {
            EXPECT_EQ(mapping.getViewSize(), c.mapped);
            struct stat status{};
            // The object must exist under /dev/shm, be as long as the mapped size, and be readable
            // and writable by its owner only.
            ASSERT_EQ(stat(("/dev/shm" + ipc::PosixName(std::string(ipc::kLocalPrefix) + name)).c_str(), &status), 0);
            EXPECT_EQ(static_cast<std::uint64_t>(status.st_size), c.mapped);
            EXPECT_EQ(status.st_mode & 0777, 0600u);
        }
        mapping.close();
        // The object is unlinked after each case so the next create starts with no object; Objects
        // still clears up at the end.
        ipc::UnlinkMapping(std::string(ipc::kLocalPrefix) + name);
    }
    SharedMemoryMapping mapping;
    // The second argument is the view size and the third the maximum; a maximum smaller than the
    // view is refused.
    EXPECT_FALSE(mapping.create(name, 65536, 4160)); // maximum below the view
    ASSERT_TRUE(mapping.create(name, 4160, 4160));
    EXPECT_FALSE(mapping.create(name, 4160, 4160)); // already open
    SharedMemoryMapping opened;
    // A huge view size is refused outright.
    EXPECT_FALSE(opened.open(name, UINT64_MAX - 100));
    // Open, but a view past the end of the object is refused, not mapped.
    EXPECT_TRUE(opened.open(name, 65536));
    EXPECT_TRUE(opened.isOpen());
    // By the first table, a 65536-byte request maps 131072 bytes, more than the 65536-byte object
    // made from 4160. So the object stays open but with a null view.
    EXPECT_EQ(opened.view(), nullptr);
}

TEST(LockedSharedMemory, MissingMutexLeavesNothingOpen)
{
    const std::string name = Unique("lsm");
    Objects objects{{name}};
    SharedMemoryMapping block;
    // Only the mapping is made, not its "_mtx" mutex, so LockedSharedMemory must fail to open and
    // must not keep the mapping it reached.
    ASSERT_TRUE(block.create(name, 100, 100));
    LockedSharedMemory locked;
    EXPECT_FALSE(locked.open(name, 100));
    EXPECT_FALSE(locked.isOpen());
    EXPECT_FALSE(locked.tryLock());
    // With nothing open, lock must return without blocking, and unlock likewise does nothing.
    locked.lock(); // nothing to wait for
    locked.unlock();
}

// A child takes the block's mutex twice and is killed: the parent's lock
// returns owning it, tryLock says taken (the caller owns an abandoned mutex),
// and the mutex keeps working.
TEST(LockedSharedMemory, OwnerKilledWhileHoldingIt)
{
    const std::string name = Unique("dead");
    Objects objects{{name}};
    SharedMemoryMapping block;
    ASSERT_TRUE(block.create(name, 100, 100));
    // The mutex is made by hand under the name LockedSharedMemory derives, the block name plus
    // "_mtx", so both processes below find it.
    ipc::MutexHandle* creator = ipc::CreateMutex(std::string(ipc::kLocalPrefix) + name + "_mtx");
    ASSERT_NE(creator, nullptr);

    // The child takes the mutex twice (tryLock, then lock), marks the block with 'c', reports
    // through the pipe and pauses. So SIGKILL always lands while the child owns the mutex.
    auto killedOwner = [&]() {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        if (child == 0)
        {
            LockedSharedMemory own;
            if (!own.open(name, 100) || !own.tryLock())
                _exit(1);
            own.lock();
            static_cast<char*>(own.view())[0] = 'c';
            (void)!write(ready[1], "x", 1);
            pause();
            _exit(0);
        }
        char byte = 0;
        EXPECT_EQ(read(ready[0], &byte, 1), 1);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        close(ready[0]);
        close(ready[1]);
    };

    LockedSharedMemory locked;
    ASSERT_TRUE(locked.open(name, 100));
    EXPECT_EQ(locked.getRequestedSize(), 100u);
    killedOwner();
    // tryLock returns true because this caller now owns the mutex the dead child abandoned, and
    // the child's write to the block is visible.
    EXPECT_TRUE(locked.tryLock());
    EXPECT_EQ(static_cast<char*>(locked.view())[0], 'c');
    locked.unlock();
    killedOwner();
    // After the second abandonment, lock must return rather than hang on the dead owner.
    locked.lock();
    locked.unlock();
    EXPECT_TRUE(locked.tryLock());
    EXPECT_TRUE(locked.tryLock()); // recursive
    // Held by us: another process cannot take it.
    const pid_t probe = fork();
    if (probe == 0)
    {
        LockedSharedMemory other;
        // The probe exits 0 only if it can open the block but cannot take the mutex this process
        // holds.
        _exit(other.open(name, 100) && !other.tryLock() ? 0 : 1);
    }
    int status = 0;
    waitpid(probe, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Two unlocks balance the two recursive tryLock calls above; with one fewer, the mutex would
    // still be held at close.
    locked.unlock();
    locked.unlock();
    locked.close();
    ipc::CloseMutex(creator);
}

TEST(Channel, SingleSlotTimeOutsAndRefusals)
{
    const std::string name = Unique("ch");
    Objects objects{{name}};
    // The expected error text ends with the system's wording for a missing file. It is fetched
    // from Python's strerror, so the comparison follows whatever wording the platform gives.
    const std::string enoent = Shell("/usr/bin/python3 -c 'import os, errno; print(os.strerror(errno.ENOENT), end=\"\")'");
    ASSERT_FALSE(enoent.empty());
    try
    {
        // A second argument of false means open existing objects only; with nothing made yet, the
        // constructor must throw.
        SharedMemoryOutputChannel missing(name, false);
        ADD_FAILURE() << "opened a missing channel";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_EQ(std::string(error.what()), "can not open shared memory mapping \"" + name + "\": " + enoent);
    }
    EXPECT_THROW(SharedMemoryInputChannel(name, false, [](char*, std::uint64_t) {}, 100), std::runtime_error);

    SharedMemoryOutputChannel output(name, true);
    // Only the first byte is 'a'; the rest are zero.
    const char payload[5000] = {'a'};
    // A zero time-out still succeeds while the single slot is free. The second write finds the
    // slot full and, since nobody reads, waits out its 200 ms.
    EXPECT_TRUE(output.write(payload, 10, 0));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(output.write(payload, 10, 200));
    const long long waited = Since(start);
    EXPECT_GE(waited, 200);
    std::printf("second write gave up after %lld ms\n", waited);

    // Too long: refused at once, semaphores untouched (as the peer reads them).
    EXPECT_EQ(PythonCounts(name), "empty=0 full=1\n");
    // 4097 bytes exceed the 4096-byte block, so the write fails at once, without waiting its 1000
    // ms or touching either semaphore.
    EXPECT_FALSE(output.write(payload, 4097, 1000));
    EXPECT_EQ(PythonCounts(name), "empty=0 full=1\n");

    // Creating over existing objects zeroes the block and keeps the counts.
    {
        // Creating over live objects zeroes the whole 65536-byte view (the size 4160 maps to) but
        // leaves the semaphores alone, so the slot still counts as filled.
        SharedMemoryOutputChannel again(name, true);
        SharedMemoryMapping look;
        ASSERT_TRUE(look.open(name, 4160));
        const char* bytes = static_cast<const char*>(look.view());
        EXPECT_EQ(std::count(bytes, bytes + 65536, 0), 65536);
        EXPECT_EQ(PythonCounts(name), "empty=0 full=1\n");
    }
    // The slot still counts as filled, but the zeroed block carries no tag:
    // the reader skips it and frees the slot; then writes succeed.
    Inbox inbox;
    // The reader takes the filled slot, finds no valid tag in the zeroed block, and drops it
    // without a callback. It then posts empty, which the peer reads as empty=1 full=0.
    SharedMemoryInputChannel input(name, false, inbox.callback(), 100);
    EXPECT_TRUE(WaitUntil([&] { return PythonCounts(name) == "empty=1 full=0\n"; })) << PythonCounts(name);
    EXPECT_EQ(inbox.size(), 0u);
    // A zero-length write still moves a whole block, so the callback receives 4096 bytes.
    EXPECT_TRUE(output.write(payload, 0, 1000));
    ASSERT_TRUE(inbox.waitFor(1));
    EXPECT_EQ(inbox.items[0].size(), 4096u);
}

TEST(Channel, StopsPromptlyAndReleasesALateBlock)
{
    const std::string name = Unique("stop");
    Objects objects{{name}};
    std::atomic<int> calls{0};
    // The channel is made with create true and a 100 ms wait, then destroyed at once; the
    // destructor must stop the reader thread well inside 2 s.
    auto input = std::make_unique<SharedMemoryInputChannel>(
        name, true, [&](char*, std::uint64_t) { ++calls; }, 100);
    auto start = std::chrono::steady_clock::now();
    input.reset();
    const long long stopped = Since(start);
    std::printf("input channel destroyed in %lld ms\n", stopped);
    EXPECT_LT(stopped, 2000); // a hang, not a timing figure

    // A long wait: the block lands while the reader waits with the stop flag
    // set. The reader is seen waiting before the stop, and the destroyer
    // waiting for it (the flag set) before the block is written. The first
    // reader, joined, may still be listed for a moment.
    const std::string readerName = "SHM-Input-" + name;
    // Thread names are cut to 15 bytes, and the earlier, joined reader may still be listed. So the
    // threads present now are left out when the new reader is picked.
    const std::set<pid_t> before = quren_test::ThreadsNamed(readerName);
    // The 30000 ms wait keeps the reader blocked for the whole scene, so only the stop can end its
    // wait early.
    input = std::make_unique<SharedMemoryInputChannel>(name, false, [&](char*, std::uint64_t) { ++calls; }, 30000);
    pid_t reader = 0;
    for (const pid_t tid : quren_test::ThreadsNamed(readerName))
        if (!before.count(tid))
            reader = tid;
    ASSERT_NE(reader, 0);
    // 'S' means the reader is asleep in its wait, so the stop below lands while it waits.
    ASSERT_TRUE(WaitUntil([&] { return ThreadState(reader) == 'S'; }));
    std::atomic<pid_t> destroying{0};
    std::thread destroyer([&] {
        destroying = gettid();
        input.reset();
    });
    // Once the destroyer is asleep, the stop flag is set and it is waiting for the reader to end;
    // only then is the block written.
    EXPECT_TRUE(WaitUntil([&] { return destroying != 0 && ThreadState(destroying) == 'S'; }));
    SharedMemoryOutputChannel output(name, false);
    EXPECT_TRUE(output.write("late", 4, 1000));
    destroyer.join();
    // The late block arrived after the stop, so it must be released without a callback, and the
    // peer must see the slot free again.
    EXPECT_EQ(calls.load(), 0);
    EXPECT_EQ(PythonCounts(name), "empty=1 full=0\n");
}

TEST(Channel, PythonPeerBlocksWeTakeOrSkip)
{
    const std::string name = Unique("py");
    // A connector named N reads channel N and writes channel N + "R", so both names are listed for
    // clean-up.
    Objects objects{{name, name + "R"}};
    Inbox inbox;
    SharedMemoryConnector connector;
    ASSERT_TRUE(connector.create(name, 0, inbox.callback()));
    // Wrong tag, wrong version, then a packet with a 0-length block header.
    const std::string out = Shell("/usr/bin/python3 " + kPeer + " write " + name +
                                " 0x12345678:1:1:0:0:5:wrong 0x5F746176:2:1:0:0:5:wrong 0x5F746176:1:1:7:0:5:hello");
    // The peer writes three blocks into N in turn and prints the counts afterwards. The first two,
    // with a wrong tag and a wrong version, are skipped, so only "hello" reaches the callback.
    EXPECT_EQ(out, "empty=1 full=0\n");
    ASSERT_TRUE(inbox.waitFor(1));
    EXPECT_EQ(inbox.items[0], "hello");
    EXPECT_EQ(inbox.size(), 1u);

    // A block whose length field says 0 still hands up 4096 bytes.
    const std::string raw = Unique("raw");
    objects.channels.push_back(raw);
    Inbox blocks;
    // A bare input channel hands up whole blocks rather than parsed packets, so a length field of
    // 0 still gives 4096 bytes.
    SharedMemoryInputChannel input(raw, true, blocks.callback(), 100);
    EXPECT_EQ(Shell("/usr/bin/python3 " + kPeer + " write " + raw + " 0x5F746176:1:1:0:0:0:"), "empty=1 full=0\n");
    ASSERT_TRUE(blocks.waitFor(1));
    EXPECT_EQ(blocks.items[0].size(), 4096u);
}

Json::Value ParseLine(const std::string& line)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // Parse errors are ignored. A bad line leaves a null value whose fields read as zero or empty,
    // so the checks fail instead of crashing.
    reader->parse(line.data(), line.data() + line.size(), &value, &errors);
    return value;
}

TEST(Connector, PythonPeerReadsPacketsAndSequenceNumbers)
{
    const std::string name = Unique("seq");
    Objects objects{{name, name + "R"}};
    const std::string outFile = "/tmp/" + name + ".out";
    Inbox inbox;
    SharedMemoryConnector connector;
    ASSERT_TRUE(connector.create(name, 0, inbox.callback()));
    const pid_t peer = quren_test::StartChild("/usr/bin/python3", {kPeer, "read", name + "R", "4"}, {}, outFile,
                                              "/tmp/" + name + ".err");
    // The peer prints "ready" first, and packets are sent only after that line appears in its
    // output file.
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(outFile).find("ready") != std::string::npos; }));

    const std::string first = quren_test::TestMessage(4073);
    const std::string second = quren_test::TestMessage(3000);
    // A zero-length message sends no packet, so the packets counted below are only the real ones.
    EXPECT_TRUE(connector.send(nullptr, 0, 1000)); // nothing travels
    EXPECT_TRUE(connector.send(first.data(), first.size(), 30000));
    EXPECT_TRUE(connector.send(second.data(), second.size(), 30000));
    // Let the peer take the last packet before the block is zeroed again.
    auto linesSoFar = [&] {
        const std::string text = ReadFile(outFile);
        return std::count(text.begin(), text.end(), '\n');
    };
    // Four lines means "ready" plus three packets. Close and create would zero the block, so the
    // peer must have read the last packet first.
    EXPECT_TRUE(WaitUntil([&] { return linesSoFar() >= 4; }));
    connector.close();
    ASSERT_TRUE(connector.create(name, 0, inbox.callback()));
    // This packet is sent after close and create; its sequence number 3 in the table shows that
    // numbering carries across.
    EXPECT_TRUE(connector.send(second.data(), 10, 30000));
    EXPECT_EQ(quren_test::WaitChild(peer), 0) << ReadFile("/tmp/" + name + ".err");

    struct Expected
    {
        int seq;
        std::uint64_t part;
        std::uint64_t total;
        std::string payload;
    };
    // With 4072 payload bytes per packet, 4073 bytes go out as parts 0 and 1 holding 4072 and 1
    // bytes, while 3000 bytes fit in part 0 alone. Every packet is still a full 4096-byte block.
    const std::vector<Expected> expected = {
        {0, 0, 4073, first.substr(0, 4072)},
        {1, 1, 4073, first.substr(4072)},
        {2, 0, 3000, second},
        {3, 0, 10, second.substr(0, 10)},
    };
    std::istringstream lines(ReadFile(outFile));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "ready");
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        ASSERT_TRUE(std::getline(lines, line)) << i;
        const Json::Value packet = ParseLine(line);
        EXPECT_EQ(packet["tag"].asUInt(), 0x5F746176u) << line;
        EXPECT_EQ(packet["version"].asUInt(), 1u) << line;
        EXPECT_EQ(packet["length"].asUInt64(), 4096u) << line;
        EXPECT_EQ(packet["kind"].asInt(), 1) << line;
        EXPECT_EQ(packet["seq"].asInt(), expected[i].seq) << line;
        EXPECT_EQ(packet["part"].asUInt64(), expected[i].part) << line;
        EXPECT_EQ(packet["total"].asUInt64(), expected[i].total) << line;
        EXPECT_EQ(packet["sha"].asString(),
                  quren_test::Sha256Hex(expected[i].payload.data(), expected[i].payload.size()))
            << line;
        EXPECT_TRUE(packet["tail_zero"].asBool()) << line;
        if (i < 3) // the last one follows a create, which zeroes the block
        {
            EXPECT_TRUE(packet["reserved_untouched"].asBool()) << line;
        }
    }
    unlink(outFile.c_str());
    unlink(("/tmp/" + name + ".err").c_str());
}

TEST(Connector, TwoProcessesBothDirections)
{
    const std::string name = Unique("echo");
    Objects objects{{name, name + "R"}};
    // The sizes straddle the 4072-byte packet payload: 4072 fills one packet exactly, 4073 needs
    // two, 3 × 4072 exactly three, and 1 MiB many.
    const std::vector<std::uint64_t> sizes = {1, 4072, 4073, 3 * 4072, 1 << 20};
    const std::string outFile = "/tmp/" + name + ".out";
    const pid_t helper = quren_test::StartChild(QUREN_TEST_PROGRAM_TransportPeer,
                                                {"echo", name, std::to_string(sizes.size())}, {}, outFile,
                                                "/tmp/" + name + ".err");
    // Mode 1 below opens objects the helper has already made, so create waits for the helper's
    // "ready" line.
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(outFile).find("ready") != std::string::npos; }));
    Inbox inbox;
    SharedMemoryConnector connector;
    ASSERT_TRUE(connector.create(name, 1, inbox.callback()));
    EXPECT_TRUE(connector.send(nullptr, 0, 1000)); // a 0-byte message: nothing travels
    std::string expectedOut = "ready\n";
    for (std::size_t i = 0; i < sizes.size(); ++i)
    {
        const std::string message = quren_test::TestMessage(sizes[i]);
        ASSERT_TRUE(connector.send(message.data(), message.size(), 30000)) << sizes[i];
        // Each message must come back whole before the next is sent, so inbox item i matches
        // sizes[i].
        ASSERT_TRUE(inbox.waitFor(i + 1)) << sizes[i];
        EXPECT_EQ(inbox.items[i].size(), sizes[i]);
        EXPECT_EQ(quren_test::Sha256Hex(inbox.items[i].data(), inbox.items[i].size()),
                  quren_test::Sha256Hex(message.data(), message.size()));
        expectedOut += "recv " + std::to_string(sizes[i]) + " ok\n";
    }
    EXPECT_EQ(quren_test::WaitChild(helper), 0);
    EXPECT_EQ(ReadFile(outFile), expectedOut);
    // Our SHA-256 is the standard one.
    const std::string sample = quren_test::TestMessage(1000);
    std::ofstream("/tmp/" + name + ".bin", std::ios::binary) << sample;
    // sha256sum prints the 64-character hex digest first, and that is compared with the test hash
    // of the same bytes.
    EXPECT_EQ(Shell("sha256sum /tmp/" + name + ".bin").substr(0, 64), quren_test::Sha256Hex(sample.data(), 1000));
    for (const char* ext : {".out", ".err", ".bin"})
        unlink(("/tmp/" + name + ext).c_str());
}

TEST(Connector, CreateRulesSendTimeOutAndThreadName)
{
    const std::string name = Unique("cr");
    Objects objects{{name, name + "R"}};
    SharedMemoryConnector connector;
    // Before any create there is no output channel, so send fails.
    EXPECT_FALSE(connector.send("x", 1, 100)); // no channels
    // A null callback is refused.
    EXPECT_FALSE(connector.create(name, 0, nullptr));
    // Mode 1 needs objects a peer has made; none exist, so create fails.
    EXPECT_FALSE(connector.create(name, 1, [](char*, std::uint64_t) {})); // no peer
    ASSERT_TRUE(connector.create(name, 0, [](char*, std::uint64_t) {}));
    // A second create on an open connector is refused.
    EXPECT_FALSE(connector.create(name, 0, [](char*, std::uint64_t) {}));

    // The reader thread's name, cut to the kernel's 15 bytes.
    EXPECT_FALSE(quren_test::ThreadsNamed("SHM-Input-" + name).empty());

    // Nobody reads N + "R": the first packet fills the slot, the rest time out.
    const std::string message(3 * 4072, 'm');
    const auto start = std::chrono::steady_clock::now();
    // 3 × 4072 bytes make three packets. The first fills the only slot of N + "R", and the second
    // waits out the 250 ms, so the send fails.
    EXPECT_FALSE(connector.send(message.data(), message.size(), 250));
    const long long took = Since(start);
    EXPECT_GE(took, 250);
    std::printf("send to a peer that never reads failed after %lld ms\n", took);
    // After the failed send, nothing stays queued for later.
    EXPECT_EQ(connector.sendQueueSize(), 0u);
    EXPECT_EQ(PythonCounts(name + "R"), "empty=0 full=1\n");

    // Sequence numbers are not reset by close/create; reading them is the
    // Python peer's part above.
    connector.close();
    EXPECT_TRUE(connector.create(name, 0, [](char*, std::uint64_t) {}));
}

// A message handed with its head apart must be the bytes sent, split where
// asked, whatever packet the split falls in; a body the callee moved away must
// not leave anything behind in the next message.
TEST(Connector, SplitMessagesKeepEveryByte)
{
    // The packets below place this many payload bytes after a 24-byte header inside a 4096-byte
    // block.
    const std::uint64_t payload = tav::interprocess2::kPacketPayloadSize;
    struct Case
    {
        std::uint64_t head;
        std::uint64_t total;
    };
    // The cases put the split before, at and after packet boundaries, at 0, and past the end of
    // the message, where the whole message becomes the head.
    const Case cases[] = {{264, 0},           {264, 1},           {264, 263},     {264, 264},
                          {264, 265},         {264, payload},     {264, payload + 1}, {264, 3 * payload},
                          {264, 3 * payload + 1}, {0, 2 * payload + 5}, {payload + 10, 2 * payload + 5},
                          {payload + 10, payload + 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("head " + std::to_string(c.head) + ", total " + std::to_string(c.total));
        tav::interprocess2::SharedMemoryConnector connector;
        std::vector<std::pair<std::string, std::string>> delivered;
        connector.setSplitMessageCallback(c.head, [&](const char* head, std::uint64_t headSize, std::string& body) {
            delivered.emplace_back(std::string(head, headSize), std::move(body));
        });
        // The two rounds use different bytes; the second checks that moving the body out in round
        // one left nothing behind.
        for (int round = 0; round < 2; ++round)
        {
            std::string message(c.total, '\0');
            for (std::uint64_t i = 0; i < c.total; ++i)
                message[i] = static_cast<char>((i * 131 + 7 + round * 29) & 0xff);
            // At least one packet goes out even for an empty message; otherwise there is one per
            // started payload-sized piece. For example, payload + 1 bytes give parts 0 and 1.
            for (std::uint64_t part = 0; part == 0 || part * payload < c.total; ++part)
            {
                // Layout: kind at offset 0, part at 8, total at 16, and the payload from 24; every
                // other byte stays zero.
                char packet[4096] = {};
                const std::int32_t kind = 1;
                std::memcpy(packet, &kind, 4);
                std::memcpy(packet + 8, &part, 8);
                std::memcpy(packet + 16, &c.total, 8);
                const std::uint64_t offset = part * payload;
                if (offset < c.total)
                    std::memcpy(packet + 24, message.data() + offset, std::min(payload, c.total - offset));
                connector.handlePacket(packet, sizeof packet);
            }
            ASSERT_EQ(delivered.size(), static_cast<std::size_t>(round + 1));
            // Worked case: head 264 with total 263 gives a split at 263, so the head is the whole
            // message and the body is empty.
            const std::size_t split = static_cast<std::size_t>(std::min(c.head, c.total));
            EXPECT_EQ(delivered.back().first, message.substr(0, split));
            EXPECT_EQ(delivered.back().second, message.substr(split));
        }
    }
}

TEST(Connector, LoggedCasesWithTheirExactText)
{
    const std::string name = Unique("log");
    Objects objects{{name, name + "R", name + "T", name + "TR", name + "F"}};
    const std::string logRoot = "/tmp/" + name + "logs";
    quren_test::ChildOptions options;
    // The child writes its logs under a root of its own, which is removed right after the run.
    options.env.emplace("TAV_LOG_FILES_DIR", logRoot);
    options.env.emplace("TAV_API_LOG_FILES_DIR", std::nullopt);
    const quren_test::ChildResult result =
        quren_test::RunChild(QUREN_TEST_PROGRAM_TransportPeer, {"warnings", name}, options);
    // The root is removed before the status assertion, so a failed run still leaves no logs
    // behind.
    Shell("rm -rf '" + logRoot + "'");
    ASSERT_EQ(result.status, 0) << result.err;
    // Each line after its time stamp, in order.
    std::vector<std::string> lines;
    std::istringstream text(result.out);
    std::string line;
    while (std::getline(text, line))
    {
        // The time stamp is taken to be the first two space-separated fields; a line with fewer
        // spaces is kept whole.
        const std::size_t stamp = line.find(' ', line.find(' ') + 1);
        lines.push_back(stamp == std::string::npos ? line : line.substr(stamp + 1));
    }
    const std::string tail = "connector name : " + name;
    // The text must match byte for byte, spacing included. The "marker" lines come from the helper
    // between cases and carry its own counts. 12216 is 3 × 4072, a three-packet message.
    std::vector<std::string> expected = {
        "marker mode1 false",
        "SharedMemoryConnector receives starting packet but previous message has not been finished, " + tail,
        "marker unfinished delivered=1 size=10",
        "SharedMemoryConnector receives packet with part=3but message were not started,  " + tail,
        "marker notstarted",
        "SharedMemoryConnector receives packet with part=2but expected part 1 of a message of 12216 bytes, "
        "message dropped, " + tail,
        "marker gap delivered=1",
        "SharedMemoryConnector receives packet with part=1but expected part 1 of a message of 12216 bytes, "
        "message dropped, " + tail,
        "marker total delivered=1",
        "SharedMemoryConnector receives starting packet with total=1099511627776above the limit of 268435456 "
        "bytes, message dropped, " + tail,
        "marker cap delivered=2 size=4073",
        "marker size SharedMemoryConnector receives packet with incorrect size, connector name: " + name,
        "SharedMemoryConnector packet handling exception:callback failed, connector name : " + name + "T",
        "marker throwing calls=2",
        "marker second create false",
    };
    // The two lines about N + "F" are expected only when the test runs as root.
    if (geteuid() == 0)
    {
        expected.push_back("Warning: SharedMemoryConnector::create(" + name + "F) exception:can not create shared "
                           "memory mapping \"" + name + "F\": Permission denied");
        expected.push_back("marker foreign false");
    }
    expected.push_back("marker end");
    EXPECT_EQ(lines, expected) << result.out;
}

} // namespace
