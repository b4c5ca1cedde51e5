// One command's round trip through the library client and the simulated
// control service (a feature "get" of about 300 bytes answered with about 600),
// beside a Boost.Interprocess message_queue ping-pong of the same bytes
// between two processes. Latency percentiles over 10^4 calls are reported as
// counters. Also: processor time of a connected, idle client over 10 s.
#include <quren_api/TavInterprocess2/src/ApiClientIPC.h>

#include <ipc/ipc.h>

#include <benchmark/benchmark.h>
#include <boost/interprocess/ipc/message_queue.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace bip = boost::interprocess;

namespace {

// Calls timed per benchmark iteration. With Iterations(1) below, each latency benchmark makes
// exactly this many calls, so its percentiles come from 10000 samples.
constexpr int kCalls = 10000;

// Built once at start-up from three parts: the JSON "get" text up to the opening quote of Padding,
// then padding sized from that prefix, then the closing quote and braces. The request comes to 300
// less the 12 reserved plus the 10-character closing tail, which is 298 bytes.
const std::string kRequest = [] {
    std::string text = "{\n\t\"request\" : \n\t{\n\t\t\"commandName\" : \"ProcessingSettings\",\n\t\t\"mode\" : \"get\","
                       "\n\t\t\"params\" : \n\t\t{\n\t\t\t\"HardwareIdentification\" : \"SIM-000123\",\n"
                       "\t\t\t\"Padding\" : \"";
    text += std::string(300 - text.size() - 12, 'p');
    return text + "\"\n\t\t}\n\t}\n}";
}();
// The value the service answers with. These 520 bytes plus the JSON around them make the answer of
// about 600 bytes, which the ping-pong benchmark copies as kValue.size() + 80.
const std::string kValue(520, 'v');

// The simulated service, with its names kept apart from any test run.
class Service
{
public:
    // Both processes get one pid-based scope, set before fork so the child inherits it. Then the
    // answer table is written, the service is started with its stdout sent to a file, and this
    // waits for a line containing ready.
    Service()
    {
        // Overwrites any inherited scope, so the names of this run cannot meet those of another.
        setenv(ipc::kScopeVariable, ("bench" + std::to_string(getpid())).c_str(), 1);
        const std::string table = "/tmp/apicallbench" + std::to_string(getpid()) + ".json";
        std::ofstream(table) << "{\"ProcessingSettings\": {\"error\": \"\", \"value\": \"" << kValue << "\"}}";
        ready = "/tmp/apicallbench" + std::to_string(getpid()) + ".out";
        pid = fork();
        if (pid == 0)
        {
            // The child's stdout goes to the ready file that the parent polls. Exit code 126 marks
            // a failed redirect and 127 a failed exec, so the child never falls back into the
            // parent's code.
            if (!std::freopen(ready.c_str(), "w", stdout))
                _exit(126);
            execl(QUREN_SIM_PROGRAM, QUREN_SIM_PROGRAM, "--answers", table.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Polls at most 1000 times at 10 ms, about 10 s, and goes on even if no ready line came.
        // The first call in each benchmark then reports the failure through SkipWithError.
        for (int i = 0; i < 1000; ++i)
        {
            std::ifstream in(ready);
            std::string line;
            if (std::getline(in, line) && line.find("ready") != std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The table is deleted only after the wait for the ready line.
        std::remove(table.c_str());
    }
    ~Service()
    {
        // SIGTERM and then waitpid reap the child, so it is gone before its output file is
        // removed.
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        std::remove(ready.c_str());
    }

private:
    pid_t pid = -1;
    std::string ready;
};

// Sorts in place and reads nearest-rank indices: with 10000 samples, p50 is element 5000 and p99
// is element 9900. The vector must not be empty.
void Percentiles(benchmark::State& state, std::vector<double>& microseconds)
{
    std::sort(microseconds.begin(), microseconds.end());
    state.counters["p50_us"] = microseconds[microseconds.size() / 2];
    state.counters["p99_us"] = microseconds[microseconds.size() * 99 / 100];
    state.counters["calls"] = static_cast<double>(microseconds.size());
}

void BM_CallRoundTrip(benchmark::State& state)
{
    Service service;
    ApiClientIPC client(tav::api::MakeApiVersion());
    // An untimed first call checks that the service answers and gives the answer size for the
    // counter. A nonzero result.first means failure.
    const ApiCallResult first = client.Call(kRequest, 10000);
    if (first.first != 0)
        return state.SkipWithError("the simulated service did not answer");
    state.counters["request_bytes"] = static_cast<double>(kRequest.size());
    state.counters["answer_bytes"] = static_cast<double>(first.second.size());
    for (auto _ : state)
    {
        std::vector<double> times;
        times.reserve(kCalls);
        for (int i = 0; i < kCalls; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            const ApiCallResult result = client.Call(kRequest, 10000);
            // The time is stored before the result is checked. A failing call returns before
            // Percentiles, so no latency counters are set.
            times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            if (result.first != 0)
                return state.SkipWithError("a call failed");
        }
        Percentiles(state, times);
    }
}

void BM_MessageQueuePingPong(benchmark::State& state)
{
    const std::string there = "apicallbench_q" + std::to_string(getpid());
    const std::string back = there + "b";
    // Queues left under these names would make create_only throw, so both are removed first.
    bip::message_queue::remove(there.c_str());
    bip::message_queue::remove(back.c_str());
    // Each queue holds one message of at most 4096 bytes, room for the 298-byte request and the
    // 600-byte answer. With a single slot, each side blocks until the other has taken its message.
    bip::message_queue toChild(bip::create_only, there.c_str(), 1, 4096);
    bip::message_queue toParent(bip::create_only, back.c_str(), 1, 4096);
    const std::string answer(kValue.size() + 80, 'a');
    const pid_t child = fork();
    if (child == 0)
    {
        // The child opens the queues the parent created before fork and answers every request with
        // the same fixed reply. Its loop never ends, so only the SIGKILL below stops it.
        bip::message_queue in(bip::open_only, there.c_str());
        bip::message_queue out(bip::open_only, back.c_str());
        std::vector<char> buffer(4096);
        for (;;)
        {
            std::size_t got = 0;
            unsigned priority = 0;
            in.receive(buffer.data(), buffer.size(), got, priority);
            out.send(answer.data(), answer.size(), 0);
        }
    }
    // receive needs a buffer at least as large as the queue's 4096-byte maximum message size.
    std::vector<char> buffer(4096);
    for (auto _ : state)
    {
        std::vector<double> times;
        times.reserve(kCalls);
        for (int i = 0; i < kCalls; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            toChild.send(kRequest.data(), kRequest.size(), 0);
            std::size_t got = 0;
            unsigned priority = 0;
            toParent.receive(buffer.data(), buffer.size(), got, priority);
            times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
        Percentiles(state, times);
    }
    // SIGKILL because the child's loop has no exit; the child is then reaped and both queue names
    // removed.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    bip::message_queue::remove(there.c_str());
    bip::message_queue::remove(back.c_str());
}

// The reader thread of the client's channel wakes every 100 ms.
void BM_IdleConnectedClient(benchmark::State& state)
{
    Service service;
    ApiClientIPC client(tav::api::MakeApiVersion());
    if (client.Call(kRequest, 10000).first != 0)
        return state.SkipWithError("the simulated service did not answer");
    for (auto _ : state)
    {
        timespec before{};
        timespec after{};
        // CLOCK_PROCESS_CPUTIME_ID counts every thread of this process, the client's reader among
        // them, but not the service child.
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
        // Seconds and nanoseconds are subtracted apart and summed as signed values. For example,
        // before {3 s, 900000000 ns} and after {4 s, 100000000 ns} give 1 - 0.8 = 0.2 s, reported
        // as 200 ms.
        state.counters["cpu_ms_per_10s"] =
            (static_cast<double>(after.tv_sec - before.tv_sec) + (after.tv_nsec - before.tv_nsec) * 1e-9) * 1000.0;
    }
}

} // namespace

// Iterations(1) runs each benchmark's body once. Real time is used because part of the work
// happens in another process.
BENCHMARK(BM_CallRoundTrip)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MessageQueuePingPong)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleConnectedClient)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
