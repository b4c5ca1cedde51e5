// The largest answer of the command protocol: a "ReprojectionMap" get of
// 1280 x 1024 (15.7 MB of floats behind the JSON text), end to end from the
// simulated control service through the connector, reassembly and the
// envelope check into the map. Beside it: one memcpy of the same bytes, and
// Boost.Interprocess message_queue moving them between the same two kinds of
// process in 4096-byte messages (depth 1, the channel's single slot, and 64).
#include <quren_api/Common/InterprocessTools/InterprocessCommands.h>
#include <quren_api/Common/InterprocessTools/SettingsCodecs.h>
#include <quren_api/TavInterprocess2/src/ApiClientIPC.h>

#include <benchmark/benchmark.h>
#include <boost/interprocess/ipc/message_queue.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace bip = boost::interprocess;
using namespace tav::api;

namespace {

const int kWidth = 1280;
const int kHeight = 1024;
const std::size_t kBytes = static_cast<std::size_t>(kWidth) * kHeight * 12;
const std::string kDevice = "QRN-SIM-0001";

// The simulator as a child process, ready once it printed its ready line.
class Simulator
{
public:
    Simulator()
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        child = fork();
        if (child == 0)
        {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            execl(QUREN_SIM_PROGRAM, QUREN_SIM_PROGRAM, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        std::string text;
        char buffer[256];
        ssize_t got = 0;
        while (text.find("ready") == std::string::npos && (got = read(out[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(got));
        close(out[0]);
        ready = text.find("ready") != std::string::npos;
    }
    ~Simulator()
    {
        if (child > 0)
        {
            kill(child, SIGTERM);
            waitpid(child, nullptr, 0);
        }
    }
    bool ready = false;

private:
    pid_t child = -1;
};

template <typename T>
std::string Feature(const std::string& name, const std::string& mode, T& value)
{
    Json::Value request;
    request["request"]["commandName"] = name;
    request["request"]["params"]["HardwareIdentification"] = kDevice;
    request["request"]["mode"] = mode;
    return ExecuteCommand(std::move(request), value, 60000);
}

void BM_ReprojectionMapGet(benchmark::State& state)
{
    // One service for every run of the benchmark: the library's client stays
    // connected to it between runs, as it would in an application.
    static Simulator simulator;
    if (!simulator.ready)
        return state.SkipWithError("the simulator did not start");
    ApiClientIPC::CreateGlobalInstance();
    QurenSize_<int> resolution(kWidth, kHeight);
    if (!Feature("Resolution", "set", resolution).empty())
        return state.SkipWithError("setting the resolution failed");
    for (auto _ : state)
    {
        QurenReprojectionMap map;
        const std::string error = Feature("ReprojectionMap", "get", map);
        if (!error.empty() || map.Map.ElementCount != static_cast<std::size_t>(kWidth) * kHeight)
            return state.SkipWithError(("get failed: " + error).c_str());
        benchmark::DoNotOptimize(map.Map.Data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_Memcpy(benchmark::State& state)
{
    std::vector<char> from(kBytes, 'm');
    std::vector<char> to(kBytes);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), kBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_MessageQueue(benchmark::State& state)
{
    const std::size_t depth = static_cast<std::size_t>(state.range(0));
    const std::string data = "reprobench" + std::to_string(getpid()) + "d";
    const std::string back = "reprobench" + std::to_string(getpid()) + "b";
    bip::message_queue::remove(data.c_str());
    bip::message_queue::remove(back.c_str());
    bip::message_queue toParent(bip::create_only, data.c_str(), depth, 4096);
    bip::message_queue toChild(bip::create_only, back.c_str(), 1, 1);
    const std::size_t packets = (kBytes + 4095) / 4096;
    // The child plays the service: asked with one byte, it sends the map.
    const pid_t child = fork();
    if (child == 0)
    {
        bip::message_queue out(bip::open_only, data.c_str());
        bip::message_queue in(bip::open_only, back.c_str());
        const std::vector<char> message(packets * 4096, 'm');
        for (;;)
        {
            char ask = 0;
            std::size_t got = 0;
            unsigned priority = 0;
            in.receive(&ask, 1, got, priority);
            for (std::size_t i = 0; i < packets; ++i)
                out.send(message.data() + i * 4096, 4096, 0);
        }
    }
    std::vector<char> received(packets * 4096);
    for (auto _ : state)
    {
        toChild.send("q", 1, 0);
        for (std::size_t i = 0; i < packets; ++i)
        {
            std::size_t got = 0;
            unsigned priority = 0;
            toParent.receive(received.data() + i * 4096, 4096, got, priority);
        }
        benchmark::DoNotOptimize(received.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    bip::message_queue::remove(data.c_str());
    bip::message_queue::remove(back.c_str());
}

} // namespace

BENCHMARK(BM_ReprojectionMapGet)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MessageQueue)->Arg(1)->Arg(64)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
