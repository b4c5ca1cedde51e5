// The request client and the library client against the simulated control
// service, a separate program that shares no code with the library.
#include <quren_api/TavInterprocess2/src/ApiClientIPC.h>
#include <quren_api/TavInterprocess2/src/Client.h>
#include <quren_api/TavInterprocess2/src/SharedMemoryConnector.h>

#include <ipc/ipc.h>

#include "LogCapture.h"
#include "ServiceSimulator.h"
#include "TestUtil.h"

#include <json/reader.h>
#include <json/value.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

using quren_test::ServiceSimulator;
using tav::interprocess2::Client;
using tav::interprocess2::Response;
using tav::interprocess2::SharedMemoryConnectorCreator;

namespace {

const std::string kServer = "quren_api_0";

std::string OwnName()
{
    return "quren_api_" + std::to_string(getpid());
}

long long Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

std::string Request(const std::string& command, const std::string& params = std::string())
{
    std::string text = "{\"request\": {\"commandName\": \"" + command + "\"";
    if (!params.empty())
        text += ", \"params\": " + params;
    return text + "}}";
}

Json::Value Parse(const std::string& text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    reader->parse(text.data(), text.data() + text.size(), &value, &errors);
    return value;
}

// The first word of the ping block, read as any peer would.
std::uint32_t PingWord()
{
    ipc::Mapping mapping;
    if (!ipc::OpenMapping(std::string(ipc::kLocalPrefix) + kServer + "ping", mapping))
        return 0;
    std::uint32_t word = 0;
    if (void* view = ipc::MapView(mapping, 65536))
    {
        std::memcpy(&word, view, sizeof word);
        ipc::UnmapView(view, 65536);
    }
    ipc::CloseMapping(mapping);
    return word;
}

bool ShmExists(const std::string& name)
{
    struct stat status{};
    return stat(("/dev/shm" + ipc::PosixName(std::string(ipc::kLocalPrefix) + name)).c_str(), &status) == 0;
}

class ServiceClient : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = quren_test::ScratchFolder();
        setenv("TAV_LOG_FILES_DIR", (folder + "/logs").c_str(), 1);
        unsetenv("TAV_API_LOG_FILES_DIR");
    }

    std::string folder;
};

TEST_F(ServiceClient, RoundTripThroughTheLibraryClient)
{
    ServiceSimulator sim(folder);
    ASSERT_TRUE(sim.Start({}, R"({"Answer": {"error": "no error", "value": {"a": [1, 2]}}})"));
    ApiClientIPC client(tav::api::MakeApiVersion());
    EXPECT_FALSE(client.IsConnected());
    const ApiCallResult result = client.Call(Request("Answer"), 30000);
    ASSERT_EQ(result.first, 0);
    EXPECT_TRUE(client.IsConnected());
    const Json::Value answer = Parse(result.second);
    EXPECT_EQ(answer["answer"]["error"].asString(), "no error");
    EXPECT_EQ(answer["answer"]["value"]["a"][1].asInt(), 2);

    const ApiCallResult echoed = client.Call(Request("Echo", R"({"x": "y"})"), 30000);
    ASSERT_EQ(echoed.first, 0);
    EXPECT_EQ(Parse(echoed.second)["answer"]["value"]["x"].asString(), "y");

    const ApiCallResult unknown = client.Call(Request("NoSuchCommand"), 30000);
    ASSERT_EQ(unknown.first, 0);
    EXPECT_FALSE(Parse(unknown.second)["answer"]["error"].asString().empty());
    EXPECT_EQ(sim.Connects(), 1u);
}

// The probe across two processes, through every way the service can end.
TEST_F(ServiceClient, ProbeFollowsTheServiceLife)
{
    ApiClientIPC client(tav::api::MakeApiVersion());
    EXPECT_FALSE(client.IsServerRunning());
    ServiceSimulator sim(folder);
    ASSERT_TRUE(sim.Start());
    EXPECT_TRUE(client.IsServerRunning());
    EXPECT_EQ(PingWord(), tav::interprocess2::kServiceMark);
    sim.Stop(SIGTERM);
    EXPECT_FALSE(client.IsServerRunning());
    EXPECT_FALSE(ShmExists(kServer + "ping"));

    ASSERT_TRUE(sim.Start());
    EXPECT_TRUE(client.IsServerRunning());
    sim.Stop(SIGKILL);
    // The mutex is abandoned: the probe takes it and leaves its own mark.
    EXPECT_FALSE(client.IsServerRunning());
    EXPECT_EQ(PingWord(), tav::interprocess2::kClientMark);

    ASSERT_TRUE(sim.Start());
    EXPECT_TRUE(client.IsServerRunning());
    EXPECT_EQ(PingWord(), tav::interprocess2::kServiceMark);
    sim.Stop();

    // A block whose mutex nobody holds is no service, whatever its mark says.
    ASSERT_TRUE(sim.Start({"--free-ping-mutex"}));
    EXPECT_EQ(PingWord(), tav::interprocess2::kServiceMark);
    EXPECT_FALSE(client.IsServerRunning());
    EXPECT_EQ(PingWord(), tav::interprocess2::kClientMark);
}


// What the service receives in the connect packet, read by Python's json and
// from the raw packet bytes.
TEST_F(ServiceClient, HandshakeAsTheServiceSeesIt)
{
    ServiceSimulator sim(folder);
    ASSERT_TRUE(sim.Start());
    ApiClientIPC client(tav::api::MakeApiVersion());
    ASSERT_EQ(client.Call(Request("Echo"), 30000).first, 0);
    ASSERT_TRUE(sim.WaitEvents("control", 1));
    const std::string script = ORVO_TEST_DATA_DIR "/service_log.py";
    int status = -1;
    const std::string report = quren_test::RunCommand(
        "/usr/bin/python3 " + script + " handshake " + quren_test::ShellQuote(sim.LogPath()) + " " + OwnName(),
        &status);
    EXPECT_EQ(status, 0) << report;
    EXPECT_EQ(report,
              "name=" + OwnName() + " terminated=True\n"
              "action=0\n"
              "reserved_zero=True\n"
              "members=api_version,api_version_sem,connection_time_request\n"
              "all_strings=True\n"
              "api_version=1.11.1\n"
              "api_version_sem=1.11.1+1474.sha.3f9d07a1c5\n"
              "time_close=True\n"
              "one_member_per_line=True\n"
              "tab_indented=True\n"
              "final_line_feed=True\n");
}

// The first identifier of the process is 1, also after calls that failed
// for lack of a connector.
TEST_F(ServiceClient, FirstRequestOfTheProcessIsOne)
{
    Client client(std::make_shared<SharedMemoryConnectorCreator>());
    for (int i = 0; i < 3; ++i)
    {
        const Response early = client.call(Request("Echo"), 1000).get();
        EXPECT_EQ(early.status, Response::NotSent);
        EXPECT_EQ(early.requestId, 0u);
    }
    ServiceSimulator sim(folder);
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(client.connect(OwnName(), kServer, "{}", 30000));
    const Response first = client.call(Request("Echo"), 30000).get();
    EXPECT_EQ(first.status, Response::Answered);
    EXPECT_EQ(first.requestId, 1u);
    ASSERT_TRUE(sim.WaitEvents("request", 1));
    EXPECT_EQ(sim.Events("request")[0]["id"].asUInt64(), 1u);
}

// Many threads, answers in reverse order: each caller gets its own answer.
TEST_F(ServiceClient, ConcurrentCallsGetTheirOwnAnswers)
{
    ServiceSimulator sim(folder);
    ASSERT_TRUE(sim.Start({"--reverse", "8"}));
    ApiClientIPC client(tav::api::MakeApiVersion());
    std::atomic<int> wrong{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i)
            {
                const std::string tag = std::to_string(t) + "-" + std::to_string(i);
                const ApiCallResult result = client.Call(Request("Echo", "{\"tag\": \"" + tag + "\"}"), 20000);
                if (result.first != 0)
                    ++failed;
                else if (Parse(result.second)["answer"]["value"]["tag"].asString() != tag)
                    ++wrong;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    // The answers did come back out of order.
    std::vector<Json::Value> requests = sim.Events("request");
    EXPECT_EQ(requests.size(), 320u);
    EXPECT_EQ(sim.Connects(), 1u);
}

// Responses of the smallest sizes, and ones nobody waits for.
TEST_F(ServiceClient, ShortAndForeignResponses)
{
    quren_test::LogCapture log(folder + "/stdout");
    {
        ServiceSimulator sim(quren_test::ScratchFolder("empty"));
        ASSERT_TRUE(sim.Start({}, R"({"Empty": {"text": ""}})"));
        Client client(std::make_shared<SharedMemoryConnectorCreator>());
        ASSERT_TRUE(client.connect(OwnName(), kServer, "{}", 30000));
        const Response empty = client.call(Request("Empty"), 30000).get();
        EXPECT_EQ(empty.status, Response::Answered);
        EXPECT_EQ(empty.data, "");
    }
    {
        ServiceSimulator sim(quren_test::ScratchFolder("short"));
        ASSERT_TRUE(sim.Start({"--short-response"}));
        Client client(std::make_shared<SharedMemoryConnectorCreator>());
        ASSERT_TRUE(client.connect(OwnName(), kServer, "{}", 30000));
        std::future<Response> future = client.call(Request("Echo"), 300);
        EXPECT_EQ(future.wait_for(std::chrono::milliseconds(1000)), std::future_status::timeout);
        EXPECT_EQ(log.WaitCount("Error: Client(" + OwnName() + ") Corrupted response", 1), 1);
    }
    {
        ServiceSimulator sim(quren_test::ScratchFolder("wrong"));
        ASSERT_TRUE(sim.Start({"--wrong-id"}));
        Client client(std::make_shared<SharedMemoryConnectorCreator>());
        ASSERT_TRUE(client.connect(OwnName(), kServer, "{}", 30000));
        std::future<Response> future = client.call(Request("Echo"), 300);
        ASSERT_TRUE(sim.WaitEvents("request", 1));
        const std::uint64_t id = sim.Events("request").back()["id"].asUInt64();
        const std::string warning = "Warning: Client(" + OwnName() + ") Response promise for request " +
                                    std::to_string(id + (1ull << 40)) +
                                    " is not available. Maybe response from death client from past.";
        EXPECT_EQ(log.WaitCount(warning, 1), 1) << log.Text();
        // The unanswered request expires at the next response after its deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        client.call(Request("Echo"), 30000);
        ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        const Response expired = future.get();
        EXPECT_EQ(expired.status, Response::NoAnswer);
        EXPECT_EQ(expired.requestId, id);
        EXPECT_EQ(expired.data, "");
    }
}

// A send that misses its deadline fails at once and leaves nothing behind:
// an answer that comes later anyway finds no one waiting.
TEST_F(ServiceClient, FailedSendLeavesNoEntry)
{
    quren_test::LogCapture log(folder + "/stdout");
    ServiceSimulator sim(folder);
    ASSERT_TRUE(sim.Start());
    Client client(std::make_shared<SharedMemoryConnectorCreator>());
    ASSERT_TRUE(client.connect(OwnName(), kServer, "{}", 30000));
    // Two packets and no time: the first goes out, then the deadline has passed.
    const std::string big = Request("Echo", "{\"pad\": \"" + std::string(5000, 'p') + "\"}");
    const auto start = std::chrono::steady_clock::now();
    const Response failed = client.call(big, 0).get();
    EXPECT_LT(Since(start), 4000);
    EXPECT_EQ(failed.status, Response::NotSent);
    EXPECT_NE(failed.requestId, 0u);
    EXPECT_EQ(client.pendingCount(), 0u);
    EXPECT_EQ(log.Count("Warning: Client(" + OwnName() + ") can't send request " + std::to_string(failed.requestId)),
              1);

    std::string late(264, '\0');
    std::memcpy(late.data() + 8, &failed.requestId, 8);
    client.responseMessageCallback(late.data(), late.size());
    EXPECT_EQ(log.Count("Response promise for request " + std::to_string(failed.requestId) + " is not available."),
              1);
    // The link still works for the next request.
    EXPECT_EQ(client.call(Request("Echo"), 30000).get().status, Response::Answered);
}

TEST_F(ServiceClient, ConnectFailures)
{
    quren_test::LogCapture log(folder + "/stdout");
    const std::string refused = "Error: Client(" + OwnName() + ") can't create connector to the server( " + kServer +
                                "), or can't send syn packet";
    {
        Client client(std::make_shared<SharedMemoryConnectorCreator>());
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(client.connect(OwnName(), kServer, "{}", 1000));
        const long long took = Since(start);
        EXPECT_GE(took, 1000);
        EXPECT_LT(took, 8000);
        start = std::chrono::steady_clock::now();
        EXPECT_FALSE(client.connect(OwnName(), kServer, "{}", 0));
        EXPECT_LT(Since(start), 1000);
        EXPECT_EQ(log.Count(refused), 2);
    }

    ServiceSimulator sim(folder);
    ASSERT_TRUE(sim.Start());
    {
        // 127 characters, the pid last so that the service sees a live client.
        const std::string pid = std::to_string(getpid());
        const std::string longest = "quren_api_" + std::string(127 - 10 - pid.size(), '0') + pid;
        ASSERT_EQ(longest.size(), 127u);
        Client client(std::make_shared<SharedMemoryConnectorCreator>());
        EXPECT_TRUE(client.connect(longest, kServer, "{}", 30000));
        EXPECT_EQ(client.call(Request("Echo"), 30000).get().status, Response::Answered);
        ASSERT_TRUE(sim.WaitEvents("control", 1));
        EXPECT_EQ(sim.Events("control")[0]["client"].asString(), longest);

        const std::string tooLong = longest + "1";
        EXPECT_FALSE(client.connect(tooLong, kServer, "{}", 5000));
        EXPECT_EQ(log.Count("Error: Client(" + tooLong + ") reached max name length 128"), 1);
    }
    sim.Stop();

    // The service must take the packet within the time-out, which then
    // passes whole while the client waits for channels that never come.
    ASSERT_TRUE(sim.Start({"--no-client-channels"}));
    {
        Client client(std::make_shared<SharedMemoryConnectorCreator>());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(client.connect(OwnName(), kServer, "{}", 10000));
        EXPECT_GE(Since(start), 10000);
        EXPECT_EQ(log.Count(refused), 2); // no further message
    }
}


// Sees each connector the client makes; the hook runs before it is made.
class WatchingCreator : public tav::interprocess2::INetworkConnectorCreator
{
public:
    std::function<void()> beforeCreate;
    std::unique_ptr<tav::interprocess2::INetworkConnector> Create() override
    {
        if (beforeCreate)
            beforeCreate();
        return SharedMemoryConnectorCreator().Create();
    }
};

// Pending requests are completed, with status 2, before the disconnect
// packet is even made; the service then closes and removes the pair.
TEST_F(ServiceClient, DestroyedClientCompletesPendingRequestsFirst)
{
    ServiceSimulator sim(folder);
    ASSERT_TRUE(sim.Start({"--never-answer"}));
    auto creator = std::make_shared<WatchingCreator>();
    auto client = std::make_unique<Client>(creator);
    ASSERT_TRUE(client->connect(OwnName(), kServer, "{}", 30000));
    std::vector<std::future<Response>> futures;
    for (int i = 0; i < 5; ++i)
        futures.push_back(client->call(Request("Echo"), 60000));
    ASSERT_TRUE(sim.WaitEvents("request", 5));
    // A connect packet sent again is read again: the disconnect follows
    // every copy, all of them read before the connect returned.
    const std::size_t connects = sim.Events("control").size();
    int readyAtDisconnect = -1;
    creator->beforeCreate = [&] {
        readyAtDisconnect = 0;
        for (auto& future : futures)
            readyAtDisconnect += future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    client.reset();
    EXPECT_EQ(readyAtDisconnect, 5);
    for (auto& future : futures)
    {
        const Response response = future.get();
        EXPECT_EQ(response.status, Response::NoAnswer);
        EXPECT_EQ(response.data, "");
    }
    ASSERT_TRUE(sim.WaitEvents("control", connects + 1));
    EXPECT_EQ(sim.Events("control")[connects]["action"].asInt(), 1);
    EXPECT_EQ(sim.Events("control")[connects]["size"].asInt(), 1024);
    const auto start = std::chrono::steady_clock::now();
    while ((ShmExists(OwnName()) || ShmExists(OwnName() + "R")) && Since(start) < 30000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(ShmExists(OwnName()));
    EXPECT_FALSE(ShmExists(OwnName() + "R"));
}

// Destroying a client while its reader thread delivers answers never
// deadlocks; a watchdog ends the process if it does.
TEST_F(ServiceClient, DisconnectDuringDeliveryUnderLoad)
{
    ServiceSimulator sim(folder);
    ASSERT_TRUE(sim.Start());
    std::atomic<bool> finished{false};
    // Each round must end within a minute.
    std::atomic<long long> roundStart{std::chrono::steady_clock::now().time_since_epoch().count()};
    std::thread watchdog([&] {
        while (!finished.load())
        {
            const std::chrono::steady_clock::time_point start{
                std::chrono::steady_clock::duration(roundStart.load())};
            if (std::chrono::steady_clock::now() > start + std::chrono::seconds(60))
            {
                std::fprintf(stderr, "deadlock: a disconnect did not return\n");
                std::_Exit(3);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    int answered = 0;
    int dropped = 0;
    for (int round = 0; round < 400 && (round < 30 || answered == 0 || dropped == 0); ++round)
    {
        roundStart = std::chrono::steady_clock::now().time_since_epoch().count();
        auto client = std::make_unique<Client>(std::make_shared<SharedMemoryConnectorCreator>());
        ASSERT_TRUE(client->connect(OwnName(), kServer, "{}", 30000));
        std::vector<std::future<Response>> futures;
        for (int i = 0; i < 60; ++i)
            futures.push_back(client->call(Request("Echo", "{\"i\": " + std::to_string(i) + "}"), 10000));
        // The disconnect falls a little later each round, in cycles, so
        // that it meets answers both delivered and still on their way,
        // however fast or busy the machine is.
        std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 40)));
        client.reset();
        for (auto& future : futures)
        {
            ASSERT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
            const Response response = future.get();
            (response.status == Response::Answered ? answered : dropped)++;
            EXPECT_NE(response.status, Response::NotSent);
        }
    }
    finished = true;
    watchdog.join();
    std::printf("answered %d, dropped at disconnect %d\n", answered, dropped);
    EXPECT_GT(answered, 0);
    EXPECT_GT(dropped, 0);
}

// Answers cut wrongly by the service: the library drops them and the call
// times out; nothing is delivered half-made.
TEST_F(ServiceClient, MalformedAnswerPackets)
{
    const std::string big = std::string(R"({"Big": {"error": "", "value": ")") + std::string(20000, 'b') + "\"}}";
    for (const std::string kind : {"gap", "duplicate", "beyond", "total", "huge"})
    {
        ServiceSimulator sim(quren_test::ScratchFolder(kind));
        ASSERT_TRUE(sim.Start({"--malformed", kind}, big));
        Client client(std::make_shared<SharedMemoryConnectorCreator>());
        ASSERT_TRUE(client.connect(OwnName(), kServer, "{}", 30000));
        std::future<Response> future = client.call(Request("Big"), 400);
        if (future.wait_for(std::chrono::milliseconds(1500)) == std::future_status::ready)
        {
            const Response response = future.get();
            ADD_FAILURE() << kind << " delivered status " << response.status << " with " << response.data.size()
                          << " bytes";
        }
        // The link stays usable: a small answer still arrives, and completes
        // the expired request too.
        std::future<Response> echo = client.call(Request("Echo"), 30000);
        ASSERT_EQ(echo.wait_for(std::chrono::seconds(30)), std::future_status::ready) << kind;
        EXPECT_EQ(echo.get().status, Response::Answered) << kind;
        ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready) << kind;
        EXPECT_EQ(future.get().status, Response::NoAnswer) << kind;
    }
}

} // namespace
