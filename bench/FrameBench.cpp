// A 6,144,000-byte frame (640 x 480: point cloud 12, depth 4 and texture 4
// bytes per pixel) from the simulator's publishing code in another process
// to a decoded Frame, beside one memcpy of the same bytes and
// Boost.Interprocess message_queue carrying them between two processes.
//   BM_Memcpy          one memcpy of 6,144,000 bytes (source in cache)
//   BM_MemcpyUncached  the same from sources that are not
//   BM_Decode          the client's decoding alone, into a reused Frame
//   BM_DecodeFresh     the same into a new Frame each time (the frame thread's
//                      allocation and zero fill)
//   BM_EndToEnd        from the producer's start of writing (its CLOCK_MONOTONIC
//                      "timestamp") to the decoded frame, the client polling
//                      GetLatestFrame without sleeping; from_publication_ms
//                      counts from the index update instead (the producer's
//                      clock reading just before it gives the index back)
//   BM_MessageQueue    from the sender's start to the received copy
//   BM_CallbackLatency publication to callback through the dispatcher, p50/p99
//   BM_IdleFrameThread processor time of a frame thread over 10 s
//   BM_IdleSleepLoop   the same for a thread that only sleeps 1 ms at a time
//   BM_DeviceFrameRoad a device object against the simulated service in its
//                      own process: TriggerFrame(false, false, "") and then
//                      GetSpecificFrame of the same frame, p50/p99; trigger_ms
//                      and fetch_ms split the mean
#include <quren_api/Common/GlobalSynchronizationContext.h>
#include <quren_api/QurenAPI/Quren.h>
#include <quren_api/QurenAPI/QurenDispatcher.h>
#include <quren_api/TavInterprocess2/src/ApiFrameConsumerIPC.h>

#include <SimFrames.h>

#include <ipc/ipc.h>

#include <benchmark/benchmark.h>
#include <boost/interprocess/ipc/message_queue.hpp>

#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace bip = boost::interprocess;
using tav::api::ApiFrameConsumerIPC;
using tav::api::Frame;

namespace {

constexpr std::size_t kFrameBytes = 6144000;

sim::FrameContent BenchContent()
{
    sim::FrameContent content;
    content.width = 640;
    content.height = 480;
    content.normalMap = false;
    content.confidenceMap = false;
    content.colorTexture = false;
    return content;
}

double Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Between two polls: short against the copies measured, long enough not to
// fight the producer for the index mutex.
void Pause()
{
    std::this_thread::sleep_for(std::chrono::microseconds(50));
}

std::string Name(const char* what)
{
    return "fbench" + std::to_string(getpid()) + what;
}

// A child process that publishes one frame per byte it reads from `trigger`
// (or, with rate > 0, frames at that rate until killed). After each triggered
// publication it passes the time of its index update on in `published`, a
// page shared with the parent.
struct Producer
{
    pid_t pid = -1;
    int trigger = -1;
    std::string name;
    std::atomic<double>* published = nullptr;

    Producer(const std::string& producerName, double rate = 0, sim::FrameContent content = BenchContent())
        : name(producerName)
    {
        int ready[2];
        int command[2];
        if (pipe(ready) != 0 || pipe(command) != 0)
            return;
        void* page = mmap(nullptr, sizeof(std::atomic<double>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                          -1, 0);
        if (page != MAP_FAILED)
            published = new (page) std::atomic<double>(0.0);
        pid = fork();
        if (pid == 0)
        {
            close(command[1]);
            sim::FrameOptions options;
            options.content = content;
            sim::FramePublisher publisher;
            publisher.configure(options);
            std::string problem;
            if (!publisher.open(name, problem))
                _exit(1);
            (void)!write(ready[1], "r", 1);
            if (rate > 0)
            {
                for (;;)
                {
                    publisher.publish();
                    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(1e6 / rate)));
                }
            }
            char byte = 0;
            while (read(command[0], &byte, 1) == 1)
            {
                publisher.publish();
                if (published)
                    published->store(publisher.lastIndexUpdate());
            }
            publisher.close();
            _exit(0);
        }
        close(command[0]);
        trigger = command[1];
        char byte = 0;
        (void)!read(ready[0], &byte, 1);
        close(ready[0]);
        close(ready[1]);
    }
    void Publish() { (void)!write(trigger, "p", 1); }
    ~Producer()
    {
        close(trigger);
        if (pid > 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (published)
            munmap(published, sizeof(std::atomic<double>));
        // The child was killed: remove what it made.
        const std::string local = std::string(ipc::kLocalPrefix) + name;
        for (const ipc::ObjectEntry& entry : ipc::ListObjects())
            if (entry.kind == ipc::ObjectKind::Memory && entry.name.rfind(local, 0) == 0)
                ipc::UnlinkMapping(entry.name);
    }
};

void BM_Memcpy(benchmark::State& state)
{
    std::vector<char> from(kFrameBytes, 'm');
    std::vector<char> to(kFrameBytes);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), kFrameBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
}

// The same copy from 64 sources in turn (393 MB), so that, as with a frame
// that another process has just written, the source is not in this core's
// caches.
void BM_MemcpyUncached(benchmark::State& state)
{
    std::vector<std::vector<char>> from(64, std::vector<char>(kFrameBytes, 'm'));
    std::vector<char> to(kFrameBytes);
    std::size_t next = 0;
    for (auto _ : state)
    {
        std::memcpy(to.data(), from[next].data(), kFrameBytes);
        next = (next + 1) % from.size();
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
}

void Decode(benchmark::State& state, bool fresh)
{
    const std::string image = sim::BuildFrameBlock(1, BenchContent(), sim::FrameFault::None);
    const tav::interprocess2::FrameBlockView view{reinterpret_cast<const unsigned char*>(image.data()), image.size()};
    auto frame = std::make_shared<Frame>();
    for (auto _ : state)
    {
        if (fresh)
            frame = std::make_shared<Frame>();
        if (!ApiFrameConsumerIPC::DecodeFrameBlock(view, frame))
            return state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(frame->PointCloud.Data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
}

void BM_Decode(benchmark::State& state)
{
    Decode(state, false);
}

void BM_DecodeFresh(benchmark::State& state)
{
    Decode(state, true);
}

void BM_EndToEnd(benchmark::State& state)
{
    Producer producer(Name("e"));
    ApiFrameConsumerIPC receipt;
    if (!receipt.Open(producer.name))
        return state.SkipWithError("no index block");
    auto frame = std::make_shared<Frame>();
    // Every ring slot written and mapped once on both sides first: the steady
    // state reuses the blocks and the frame's arrays.
    for (int i = 0; i < 70; ++i)
    {
        producer.Publish();
        while (!receipt.GetLatestFrame(frame))
            Pause();
    }
    double receiving = 0;
    double fromPublication = 0;
    for (auto _ : state)
    {
        producer.Publish();
        double start = Now();
        // Polled without sleeping, so that the wait adds no sleep granularity.
        while (!receipt.GetLatestFrame(frame))
        {
            std::this_thread::yield();
            start = Now();
        }
        const double end = Now();
        receiving += end - start;
        // The producer passes its reading on after publish returns, which
        // can be after the frame was taken here.
        double published = 0;
        while (producer.published && (published = producer.published->load()) < frame->Info.FrameTimestamp)
            std::this_thread::yield();
        fromPublication += std::max(0.0, end - published);
        state.SetIterationTime(end - frame->Info.FrameTimestamp);
    }
    // The last call alone: opening, locking and decoding the new block.
    state.counters["receive_ms"] = receiving / static_cast<double>(state.iterations()) * 1e3;
    state.counters["from_publication_ms"] = fromPublication / static_cast<double>(state.iterations()) * 1e3;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
}

void BM_MessageQueue(benchmark::State& state)
{
    const std::string data = Name("q");
    bip::message_queue::remove(data.c_str());
    bip::message_queue fromChild(bip::create_only, data.c_str(), 1, kFrameBytes);
    int command[2];
    if (pipe(command) != 0)
        return state.SkipWithError("pipe");
    const pid_t child = fork();
    if (child == 0)
    {
        close(command[1]);
        bip::message_queue out(bip::open_only, data.c_str());
        std::vector<char> message(kFrameBytes, 'm');
        char byte = 0;
        while (read(command[0], &byte, 1) == 1)
        {
            const double start = Now();
            std::memcpy(message.data(), &start, sizeof start);
            out.send(message.data(), message.size(), 0);
        }
        _exit(0);
    }
    close(command[0]);
    std::vector<char> received(kFrameBytes);
    for (int i = 0; i < 10; ++i)
    {
        (void)!write(command[1], "s", 1);
        std::size_t got = 0;
        unsigned priority = 0;
        fromChild.receive(received.data(), received.size(), got, priority);
    }
    for (auto _ : state)
    {
        (void)!write(command[1], "s", 1);
        std::size_t got = 0;
        unsigned priority = 0;
        fromChild.receive(received.data(), received.size(), got, priority);
        double start = 0;
        std::memcpy(&start, received.data(), sizeof start);
        state.SetIterationTime(Now() - start);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
    close(command[1]);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    bip::message_queue::remove(data.c_str());
}

// 300 frames at 100 per second, each timed from the producer's start of
// writing to the start of its callback on "API Dispatcher". The simulator's
// default 64 x 48 frames, which it builds well within the 10 ms period.
void BM_CallbackLatency(benchmark::State& state)
{
    auto* context = new tav::api::QurenDispatcher;
    context->Init();
    tav::api::SetGlobalSynchronizationContext(context);
    for (auto _ : state)
    {
        Producer producer(Name("l"), 100, sim::FrameContent());
        std::mutex mutex;
        std::vector<double> latencies;
        {
            ApiFrameConsumerIPC receipt;
            if (!receipt.Open(producer.name))
                return state.SkipWithError("no index block");
            receipt.SetCallback([&](std::shared_ptr<Frame> frame) {
                const double latency = Now() - frame->Info.FrameTimestamp;
                std::lock_guard<std::mutex> lock(mutex);
                latencies.push_back(latency);
            });
            while (true)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                std::lock_guard<std::mutex> lock(mutex);
                if (latencies.size() >= 300)
                    break;
            }
        }
        std::lock_guard<std::mutex> lock(mutex);
        std::sort(latencies.begin(), latencies.end());
        state.counters["p50_ms"] = latencies[latencies.size() / 2] * 1e3;
        state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100] * 1e3;
        state.counters["frames"] = static_cast<double>(latencies.size());
    }
    tav::api::SetGlobalSynchronizationContext(nullptr);
    context->Release();
}

void BM_IdleFrameThread(benchmark::State& state)
{
    for (auto _ : state)
    {
        // An index with nothing published, made here without a publisher
        // thread of its own in this process.
        const std::string name = Name("i");
        const std::string local = std::string(ipc::kLocalPrefix) + name;
        ipc::Mapping mapping;
        if (!ipc::CreateMapping(local, 65536, mapping))
            return state.SkipWithError("index");
        auto* index = static_cast<unsigned char*>(ipc::MapView(mapping, 65536));
        const std::int32_t none = -1;
        std::memcpy(index + 12, &none, 4);
        ipc::MutexHandle* mutex = ipc::CreateMutex(local + "_mtx");
        ApiFrameConsumerIPC receipt;
        receipt.Open(name);
        receipt.SetCallback([](std::shared_ptr<Frame>) {});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        timespec before{};
        timespec after{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
        state.counters["cpu_ms_per_10s"] =
            (static_cast<double>(after.tv_sec - before.tv_sec) + (after.tv_nsec - before.tv_nsec) * 1e-9) * 1e3;
        receipt.SetCallback(nullptr);
        ipc::CloseMutex(mutex);
        ipc::UnmapView(index, 65536);
        ipc::CloseMapping(mapping);
        ipc::UnlinkMapping(local);
        ipc::UnlinkMutex(local + "_mtx");
    }
}

// The floor of any 1 ms poll: a thread that only sleeps until 1 ms later.
void BM_IdleSleepLoop(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::atomic<bool> stop{false};
        std::thread sleeper([&stop] {
            while (!stop)
                std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(1));
        });
        timespec before{};
        timespec after{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
        stop = true;
        sleeper.join();
        state.counters["cpu_ms_per_10s"] =
            (static_cast<double>(after.tv_sec - before.tv_sec) + (after.tv_nsec - before.tv_nsec) * 1e-9) * 1e3;
    }
}

} // namespace

// The simulated service, started with 640 x 480 frames of the three maps
// above, in a name scope of this process's own; stopped with SIGTERM so that
// it removes its names.
struct Service
{
    pid_t pid = -1;

    Service()
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            execl(QUREN_SIM_PROGRAM, QUREN_SIM_PROGRAM, "--frame-size", "640x480", "--frame-maps", "cloud,depth,texture",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        std::string text;
        char buffer[256];
        ssize_t n = 0;
        while (text.find("ready") == std::string::npos && (n = read(out[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        close(out[0]);
        if (text.find("ready") == std::string::npos)
            Stop();
    }
    void Stop()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~Service() { Stop(); }
};

void BM_DeviceFrameRoad(benchmark::State& state)
{
    setenv(ipc::kScopeVariable, ("fbd" + std::to_string(getpid())).c_str(), 1);
    {
        Service service;
        if (service.pid <= 0)
            return state.SkipWithError("no simulated service");
        tav::api::QurenFactory factory;
        tav::api::PQuren device = factory.CreateAndConnect("QRN-SIM-0001", tav::api::QurenTimeout(10000));
        if (!device || !device->StartAcquisition())
            return state.SkipWithError("no device");
        // Every ring slot written and mapped once first.
        for (int i = 0; i < 70; ++i)
            if (!device->GetSpecificFrame(device->TriggerFrame(false, false, ""), tav::api::QurenTimeout(10000)))
                return state.SkipWithError("no frame while warming up");
        std::vector<double> rounds;
        double triggering = 0;
        double fetching = 0;
        for (auto _ : state)
        {
            const double start = Now();
            const int id = device->TriggerFrame(false, false, "");
            const double triggered = Now();
            std::shared_ptr<Frame> frame = device->GetSpecificFrame(id, tav::api::QurenTimeout(10000));
            const double end = Now();
            if (!frame || frame->PointCloud.ElementCount != 640u * 480u)
                return state.SkipWithError("frame missing");
            triggering += triggered - start;
            fetching += end - triggered;
            rounds.push_back(end - start);
            state.SetIterationTime(end - start);
        }
        std::sort(rounds.begin(), rounds.end());
        const double count = static_cast<double>(rounds.size());
        state.counters["p50_ms"] = rounds[rounds.size() / 2] * 1e3;
        state.counters["p99_ms"] = rounds[rounds.size() * 99 / 100] * 1e3;
        state.counters["trigger_ms"] = triggering / count * 1e3;
        state.counters["fetch_ms"] = fetching / count * 1e3;
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
        device->StopAcquisition();
    }
    unsetenv(ipc::kScopeVariable);
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyUncached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EndToEnd)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MessageQueue)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceFrameRoad)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallbackLatency)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleFrameThread)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleSleepLoop)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
