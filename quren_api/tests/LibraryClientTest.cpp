// The process-wide library client and the command calls against the
// simulated control service: lazy connects, time-outs, a service that dies.
#include <quren_api/Common/InterprocessTools/InterprocessCommands.h>
#include <quren_api/TavInterprocess2/src/ApiClientIPC.h>

#include <ipc/ipc.h>

#include "LogCapture.h"
#include "ServiceSimulator.h"
#include "TestUtil.h"

#include <json/value.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

using quren_test::ServiceSimulator;

namespace {

std::string Command(const std::string& name)
{
    return "{\"request\": {\"commandName\": \"" + name + "\"}}";
}

Json::Value CommandJson(const std::string& name)
{
    Json::Value request;
    request["request"]["commandName"] = name;
    return request;
}

long long MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

bool ClientNamesExist(pid_t pid)
{
    for (const std::string& name : {"quren_api_" + std::to_string(pid), "quren_api_" + std::to_string(pid) + "R"})
    {
        struct stat status{};
        if (stat(("/dev/shm" + ipc::PosixName(std::string(ipc::kLocalPrefix) + name)).c_str(), &status) == 0)
            return true;
    }
    return false;
}

class LibraryClient : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = quren_test::ScratchFolder();
        setenv("TAV_LOG_FILES_DIR", (folder + "/logs").c_str(), 1);
        unsetenv("TAV_API_LOG_FILES_DIR");
    }

    // A call that may connect. A connect packet that the service leaves
    // untaken for a second is sent again (it may have gone into the names of
    // a service that died), and the service then reads it twice: each whole
    // second the call took beyond the answer's own delay may add one control
    // packet, which resends counts. On a machine that runs the service in
    // time there are none, and the counts below are exact.
    ApiCallResult Connecting(IApiClientIPC& client, const std::string& command, int timeout, long long delay = 0)
    {
        const auto start = std::chrono::steady_clock::now();
        ApiCallResult result = client.Call(Command(command), timeout);
        resends += static_cast<std::size_t>(std::max(0LL, MillisecondsSince(start) - delay) / 1000);
        return result;
    }

    // The control packets the service read: one per connect, and up to
    // resends more.
    void ExpectConnects(const ServiceSimulator& sim, std::size_t connects) const
    {
        const std::size_t packets = sim.Events("control").size();
        EXPECT_GE(packets, connects);
        EXPECT_LE(packets, connects + resends);
    }

    std::string folder;
    std::size_t resends = 0;
};

// With the service down, a call waits out the fixed 10 s handshake whatever
// its own time-out, and the next call tries again.
TEST_F(LibraryClient, ServiceDownThenUp)
{
    ApiClientIPC client(tav::api::MakeApiVersion());
    EXPECT_FALSE(client.IsConnected());
    const auto start = std::chrono::steady_clock::now();
    const ApiCallResult down = client.Call(Command("Echo"), 100);
    const long long took = MillisecondsSince(start);
    EXPECT_EQ(down, ApiCallResult(1, ""));
    EXPECT_GE(took, 10000);
    EXPECT_LT(took, 40000) << "the handshake's wait has a bound";
    EXPECT_FALSE(client.IsConnected());

    ServiceSimulator sim(folder);
    ASSERT_TRUE(sim.Start());
    EXPECT_EQ(Connecting(client, "Echo", 5000).first, 0);
    EXPECT_TRUE(client.IsConnected());
    ExpectConnects(sim, 1);
}

// A late answer breaks the connection; the next call connects anew. A
// service that is alive but slow is still waited for.
TEST_F(LibraryClient, LateAnswersAndTimeOuts)
{
    ServiceSimulator sim(folder);
    ASSERT_TRUE(sim.Start({}, R"({"Slow": {"value": 1, "delay_ms": 5000}, "Slower": {"value": 2, "delay_ms": 2500}})"));
    ApiClientIPC client(tav::api::MakeApiVersion());
    ASSERT_EQ(Connecting(client, "Echo", 5000).first, 0);
    ASSERT_TRUE(client.IsConnected());

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Call(Command("Slow"), 300), ApiCallResult(2, ""));
    EXPECT_LT(MillisecondsSince(start), 4500) << "the late answer was waited for";
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(Connecting(client, "Echo", 20000).first, 0);
    ExpectConnects(sim, 2);

    // A negative time-out does not wait for an answer that cannot be there yet.
    EXPECT_EQ(client.Call(Command("Slow"), -1), ApiCallResult(2, ""));
    EXPECT_FALSE(client.IsConnected());

    const ApiCallResult slow = Connecting(client, "Slower", 30000, 2500);
    EXPECT_EQ(slow.first, 0);
    EXPECT_NE(slow.second.find("2"), std::string::npos);
    ExpectConnects(sim, 3);
}

TEST_F(LibraryClient, GlobalInstanceIsCreatedOnce)
{
    EXPECT_EQ(ApiClientIPC::GlobalInstance(), nullptr);
    std::atomic<bool> go{false};
    std::vector<IApiClientIPC*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            ApiClientIPC::CreateGlobalInstance();
            seen[static_cast<std::size_t>(t)] = ApiClientIPC::GlobalInstance();
        });
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    IApiClientIPC* client = ApiClientIPC::GlobalInstance();
    ASSERT_NE(client, nullptr);
    for (IApiClientIPC* each : seen)
        EXPECT_EQ(each, client);

    ServiceSimulator sim(folder);
    ASSERT_TRUE(sim.Start());
    ASSERT_EQ(Connecting(*client, "Echo", 5000).first, 0);
    ApiClientIPC::CreateGlobalInstance();
    EXPECT_EQ(ApiClientIPC::GlobalInstance(), client);
    EXPECT_TRUE(client->IsConnected());
    EXPECT_EQ(client->Call(Command("Echo"), 5000).first, 0);
    ExpectConnects(sim, 1);
}

// A service killed during a call that would wait for days: the call ends
// within about a second of the death, and the next call after a restart
// connects again.
TEST_F(LibraryClient, ServiceKilledDuringACall)
{
    ServiceSimulator sim(folder);
    ASSERT_TRUE(sim.Start({}, R"({"Trigger": {"value": 1, "delay_ms": 600000}})"));
    ApiClientIPC client(tav::api::MakeApiVersion());
    std::future<ApiCallResult> call =
        std::async(std::launch::async, [&] { return client.Call(Command("Trigger"), 1000000000); });
    ASSERT_TRUE(sim.WaitEvents("request", 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto killed = std::chrono::steady_clock::now();
    sim.Stop(SIGKILL);
    ASSERT_EQ(call.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const long long took = MillisecondsSince(killed);
    EXPECT_EQ(call.get(), ApiCallResult(2, ""));
    EXPECT_LT(took, 8000) << "a dead service is noticed within about a second";
    std::printf("call ended %lld ms after the service was killed\n", took);

    ASSERT_TRUE(sim.Start());
    EXPECT_EQ(client.Call(Command("Echo"), 5000).first, 0);
}

// A service that ends without a word after its third request: the call
// waiting for that answer gives up within about a second.
TEST_F(LibraryClient, ServiceEndsAfterSomeRequests)
{
    ServiceSimulator sim(folder);
    ASSERT_TRUE(sim.Start({"--exit-after", "3"}));
    ApiClientIPC client(tav::api::MakeApiVersion());
    EXPECT_EQ(client.Call(Command("Echo"), 60000).first, 0);
    EXPECT_EQ(client.Call(Command("Echo"), 60000).first, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Call(Command("Echo"), 60000), ApiCallResult(2, ""));
    EXPECT_LT(MillisecondsSince(start), 20000) << "not the call's own 60 s";
    EXPECT_NE(sim.WaitExit(), -1);
    EXPECT_FALSE(client.IsServerRunning());
}

// A service that exits in the middle of a long request: the send fails as
// soon as it finds the service gone, well before its deadline; after a
// restart the next call succeeds.
TEST_F(LibraryClient, ServiceExitsInTheMiddleOfARequest)
{
    ServiceSimulator sim(folder);
    ASSERT_TRUE(sim.Start({"--exit-mid-message"}));
    ApiClientIPC client(tav::api::MakeApiVersion());
    const std::string big = "{\"request\": {\"commandName\": \"Echo\", \"params\": {\"pad\": \"" +
                            std::string(1 << 20, 'p') + "\"}}}";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Call(big, 10000), ApiCallResult(1, ""));
    const long long took = MillisecondsSince(start);
    EXPECT_LT(took, 5000) << "not the send's own 10 s";
    EXPECT_NE(sim.WaitExit(), -1);
    EXPECT_FALSE(client.IsConnected());

    ASSERT_TRUE(sim.Start());
    EXPECT_EQ(client.Call(Command("Echo"), 5000).first, 0);
}

// A client process killed outright loses its channels in the service.
TEST_F(LibraryClient, KilledClientLosesItsChannels)
{
    ServiceSimulator sim(folder);
    ASSERT_TRUE(sim.Start());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0)
    {
        ApiClientIPC client(tav::api::MakeApiVersion());
        const char ok = client.Call(Command("Echo"), 5000).first == 0 ? '1' : '0';
        (void)!write(ready[1], &ok, 1);
        for (;;)
            pause();
    }
    close(ready[1]);
    char ok = '0';
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    EXPECT_EQ(ok, '1');
    EXPECT_TRUE(ClientNamesExist(child));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const auto start = std::chrono::steady_clock::now();
    while (ClientNamesExist(child) && MillisecondsSince(start) < 30000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(ClientNamesExist(child));
    EXPECT_TRUE(sim.WaitEvents("dead", 1));
}

// The typed calls through the whole road, with the warnings of SendCommand.
TEST_F(LibraryClient, CommandCalls)
{
    quren_test::LogCapture log(folder + "/stdout");
    ServiceSimulator sim(folder);
    ASSERT_TRUE(sim.Start({}, R"({
        "Text": {"error": "no error", "value": "from service"},
        "Number": {"error": "", "value": 42},
        "Flag": {"error": "", "value": true},
        "Refused": {"error": "device busy", "value": 5},
        "NullError": {"error": null, "value": 5},
        "Tail": {"error": "", "value": 9, "tail_base64": "AAECAw=="},
        "Slow": {"error": "", "value": 1, "delay_ms": 1500}})"));
    ApiClientIPC::CreateGlobalInstance();
    const std::uint32_t timeout = 10000;

    std::string text = "in";
    EXPECT_EQ(tav::api::ExecuteCommand(CommandJson("Text"), text, timeout), "");
    EXPECT_EQ(text, "from service");
    int number = 1;
    EXPECT_EQ(tav::api::ExecuteCommand(CommandJson("Number"), number, timeout), "");
    EXPECT_EQ(number, 42);
    bool flag = false;
    EXPECT_EQ(tav::api::ExecuteCommand(CommandJson("Flag"), flag, timeout), "");
    EXPECT_TRUE(flag);
    number = 1;
    EXPECT_EQ(tav::api::ExecuteCommand(CommandJson("Refused"), number, timeout), "device busy");
    EXPECT_EQ(tav::api::ExecuteCommand(CommandJson("NullError"), number, timeout), "cannot parse answer");
    EXPECT_EQ(number, 1);
    EXPECT_EQ(tav::api::ExecuteCommand(CommandJson("Tail"), number, timeout), "");
    EXPECT_EQ(number, 9);
    std::string unknown = "kept";
    EXPECT_FALSE(tav::api::ExecuteCommand(CommandJson("NoSuchCommand"), unknown, timeout).empty());
    EXPECT_EQ(unknown, "kept");

    // The service read the requests with its own JSON library.
    const std::vector<Json::Value> requests = sim.Events("request");
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[0]["command"].asString(), "Text");
    EXPECT_NE(requests[0]["text"].asString().find("\"string\" : \"in\""), std::string::npos);
    EXPECT_EQ(requests[2]["command"].asString(), "Flag");
    EXPECT_EQ(requests[2]["text"].asString().find("params"), std::string::npos);

    const std::uint32_t brief = 300;
    number = 1;
    EXPECT_EQ(tav::api::ExecuteCommand(CommandJson("Slow"), number, brief), "error");
    EXPECT_EQ(number, 1);
    EXPECT_EQ(log.WaitCount("Warning: Timeout error in API call response", 1), 1);
    // Two packets and no time to send them: status 1.
    Json::Value big = CommandJson("Echo");
    big["request"]["params"]["pad"] = std::string(5000, 'p');
    const std::uint32_t none = 0;
    EXPECT_EQ(tav::api::SendCommand(big, none), "");
    EXPECT_EQ(log.WaitCount("Warning: Unknown error in API call response", 1), 1);
    EXPECT_EQ(log.Count("Warning: Timeout error in API call response"), 1);
}

} // namespace
