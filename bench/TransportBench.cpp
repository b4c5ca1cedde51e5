// Messages from one process to another through a mode-1 -> mode-0 connector
// pair, beside one memcpy of the same bytes, Boost.Interprocess message_queue
// moving them in 4096-byte messages (queue depth 1, the channel's single
// slot, and depth 64), and a bare C reference of the channel's protocol (two
// processes, one 4096-byte slot in shared memory, two process-shared POSIX
// semaphores, the same packet count). The receiver answers each whole message
// with one byte. The connector's first message, cold on both sides, is timed
// apart (first_ms) and the timed messages come after it; each size runs for
// at least 3 s, so 64 MiB runs several times. Also: processor time of an idle
// created connector.
#include <quren_api/TavInterprocess2/src/SharedMemoryConnector.h>

#include <ipc/ipc.h>

#include <benchmark/benchmark.h>
#include <boost/interprocess/ipc/message_queue.hpp>

#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using tav::interprocess2::SharedMemoryConnector;
namespace bip = boost::interprocess;

namespace {

// Puts the process id into every name, so two runs at once never share shared-memory objects or
// queues; BM_Connector and BM_MessageQueue call it before fork, so the child uses the parent's
// names.
std::string Name(const char* what)
{
    return "bench" + std::to_string(getpid()) + what;
}

// Removes the mapping and both semaphores under the connector's name and under that name with "R"
// appended; the receiving child is killed with SIGKILL and never closes its side, so these would
// otherwise stay behind.
void Unlink(const std::string& name)
{
    for (const std::string& channel : {name, name + "R"})
    {
        const std::string local = std::string(ipc::kLocalPrefix) + channel;
        ipc::UnlinkMapping(local);
        ipc::UnlinkSemaphore(local + "_Empty");
        ipc::UnlinkSemaphore(local + "_Full");
    }
}

// Waits for the receiver's one-byte answers.
struct Answers
{
    std::mutex mutex;
    std::condition_variable arrived;
    // Total answers since creation; the sender counts its messages the same way, so waitFor(n)
    // with the running total waits exactly for the answer to the latest message.
    long count = 0;
    void add()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++count;
        arrived.notify_one();
    }
    void waitFor(long n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        arrived.wait(lock, [&] { return count >= n; });
    }
};

void BM_Connector(benchmark::State& state)
{
    const std::uint64_t size = static_cast<std::uint64_t>(state.range(0));
    const std::string name = Name("c");
    // The child writes one byte here once its mode-0 receiver exists; the parent blocks on it, so
    // its mode-1 sender is always created second.
    int ready[2];
    if (pipe(ready) != 0)
        return state.SkipWithError("pipe");
    const pid_t child = fork();
    if (child == 0)
    {
        SharedMemoryConnector receiver;
        // The callback only counts arrivals; the answer is sent from the loop below on the child's
        // main thread, which spins until the parent kills the process.
        std::atomic<int> pending{0};
        receiver.create(name, 0, [&](char*, std::uint64_t) { ++pending; });
        (void)!write(ready[1], "r", 1);
        for (;;)
        {
            if (pending.load() > 0)
            {
                --pending;
                receiver.send("k", 1, 10000);
            }
            else
                std::this_thread::yield();
        }
    }
    char byte = 0;
    (void)!read(ready[0], &byte, 1);
    Answers answers;
    SharedMemoryConnector sender;
    sender.create(name, 1, [&](char*, std::uint64_t) { answers.add(); });
    const std::vector<char> message(size, 'm');
    long sent = 0;
    // The first message pays for the fresh pages of both sides.
    const auto firstStart = std::chrono::steady_clock::now();
    sender.send(message.data(), size, 60000);
    answers.waitFor(++sent);
    // Measured outside the loop, so neither the timed iterations nor the bytes-processed count
    // include this first message.
    state.counters["first_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - firstStart).count();
    for (auto _ : state)
    {
        // Each iteration sends one whole message and waits for its one-byte answer, so a full
        // round trip is timed.
        sender.send(message.data(), size, 60000);
        answers.waitFor(++sent);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    sender.close();
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    Unlink(name);
}

void BM_Memcpy(benchmark::State& state)
{
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    std::vector<char> from(size, 'm');
    std::vector<char> to(size);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), size);
        // DoNotOptimize and ClobberMemory keep the compiler from dropping a copy whose destination
        // is never read.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_MessageQueue(benchmark::State& state)
{
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const std::size_t depth = static_cast<std::size_t>(state.range(1));
    const std::string data = Name("qd");
    const std::string back = Name("qb");
    // Clears queues of the same names left by an earlier run, since create_only fails if the queue
    // already exists.
    bip::message_queue::remove(data.c_str());
    bip::message_queue::remove(back.c_str());
    // Both queues are made before fork, so the child only opens them; the data queue holds depth
    // messages of up to 4096 bytes, the answer queue one message of one byte.
    bip::message_queue toChild(bip::create_only, data.c_str(), depth, 4096);
    bip::message_queue toParent(bip::create_only, back.c_str(), 1, 1);
    // Rounded up: 64 KiB gives 16 packets and 64 MiB gives 16384; every size registered below is a
    // multiple of 4096, so no packet is partly filled.
    const std::size_t packets = (size + 4095) / 4096;
    const pid_t child = fork();
    if (child == 0)
    {
        bip::message_queue in(bip::open_only, data.c_str());
        bip::message_queue out(bip::open_only, back.c_str());
        std::vector<char> buffer(4096);
        for (;;)
        {
            for (std::size_t i = 0; i < packets; ++i)
            {
                std::size_t got = 0;
                unsigned priority = 0;
                // The child counts messages, not bytes: it answers after exactly packets receives,
                // matching what the parent sends per iteration.
                in.receive(buffer.data(), buffer.size(), got, priority);
            }
            out.send("k", 1, 0);
        }
    }
    // Sized to whole packets, so the last send never reads past the end of the buffer.
    const std::vector<char> message(packets * 4096, 'm');
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < packets; ++i)
            toChild.send(message.data() + i * 4096, 4096, 0);
        char answer = 0;
        std::size_t got = 0;
        unsigned priority = 0;
        toParent.receive(&answer, 1, got, priority);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    bip::message_queue::remove(data.c_str());
    bip::message_queue::remove(back.c_str());
}

// The protocol's floor: one 4096-byte slot and a semaphore hand-over per
// packet of 4072 payload bytes, in plain C calls.
void BM_CReference(benchmark::State& state)
{
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const std::size_t payload = 4072;
    // Rounded up: for 64 KiB, 16 packets carry 65152 bytes and a 17th carries the remaining 384,
    // which the min() below limits the copy to.
    const std::size_t packets = (size + payload - 1) / payload;
    struct Shared
    {
        sem_t empty;
        sem_t full;
        sem_t answer;
        char slot[4096];
    };
    // An anonymous shared mapping made before fork, so parent and child see the same semaphores
    // and slot; the second argument 1 to sem_init marks each semaphore as shared between
    // processes.
    void* mapping = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return state.SkipWithError("mmap");
    Shared* shared = static_cast<Shared*>(mapping);
    // empty starts at 1 and full at 0, so the sender writes first and the two sides then strictly
    // alternate on the one slot.
    sem_init(&shared->empty, 1, 1);
    sem_init(&shared->full, 1, 0);
    sem_init(&shared->answer, 1, 0);
    const pid_t child = fork();
    if (child == 0)
    {
        std::vector<char> message(size);
        for (;;)
        {
            for (std::size_t i = 0; i < packets; ++i)
            {
                sem_wait(&shared->full);
                const std::size_t offset = i * payload;
                // The payload starts 24 bytes into the slot, so 24 + 4072 fills its 4096 bytes
                // exactly.
                std::memcpy(message.data() + offset, shared->slot + 24, std::min(payload, size - offset));
                sem_post(&shared->empty);
            }
            sem_post(&shared->answer);
        }
    }
    const std::vector<char> message(size, 'm');
    const auto send = [&] {
        for (std::size_t i = 0; i < packets; ++i)
        {
            sem_wait(&shared->empty);
            const std::size_t offset = i * payload;
            std::memcpy(shared->slot + 24, message.data() + offset, std::min(payload, size - offset));
            sem_post(&shared->full);
        }
        sem_wait(&shared->answer);
    };
    send(); // the same warm-up message as the connector's
    for (auto _ : state)
        send();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    munmap(mapping, sizeof(Shared));
}

// Processor time of this process while a created connector waits 10 s.
void BM_IdleConnector(benchmark::State& state)
{
    const std::string name = Name("i");
    for (auto _ : state)
    {
        SharedMemoryConnector connector;
        connector.create(name, 0, [](char*, std::uint64_t) {});
        timespec before{};
        timespec after{};
        // This clock counts every thread of this process, so anything that runs while the main
        // thread sleeps is included.
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
        // Taken as one double, so a nanosecond field that went down borrows from the seconds: 1.9
        // s to 2.1 s gives 1 + (-0.8) = 0.2 s.
        const double seconds =
            static_cast<double>(after.tv_sec - before.tv_sec) + (after.tv_nsec - before.tv_nsec) * 1e-9;
        state.counters["cpu_ms_per_10s"] = seconds * 1000.0;
        connector.close();
    }
    Unlink(name);
}

} // namespace

// Message sizes of 65536 bytes, 1 MiB, 8 MiB and 64 MiB.
#define SIZES Arg(64 << 10)->Arg(1 << 20)->Arg(8 << 20)->Arg(64 << 20)
// Real time, because the parent's own processor time would leave out the time it spends blocked
// waiting for the child.
BENCHMARK(BM_Connector)->SIZES->UseRealTime()->MinTime(3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CReference)->SIZES->UseRealTime()->MinTime(3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->SIZES->Unit(benchmark::kMillisecond);
// Each size runs once with queue depth 1 and once with depth 64.
BENCHMARK(BM_MessageQueue)
    ->Args({64 << 10, 1})->Args({1 << 20, 1})->Args({8 << 20, 1})->Args({64 << 20, 1})
    ->Args({64 << 10, 64})->Args({1 << 20, 64})->Args({8 << 20, 64})->Args({64 << 20, 64})
    ->UseRealTime()->MinTime(3.0)->Unit(benchmark::kMillisecond);
// A single iteration, since each one takes the full 10 s sleep.
BENCHMARK(BM_IdleConnector)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
