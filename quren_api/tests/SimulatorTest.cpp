// The simulated control service itself: the names it makes and removes, a
// second instance, and what it does with packets it cannot accept. Every
// other test of the transport relies on these.
#include <quren_api/TavInterprocess2/src/ApiClientIPC.h>
#include <quren_api/TavInterprocess2/src/SharedMemoryConnector.h>

#include <ipc/ipc.h>

#include "ServiceSimulator.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using quren_test::ServiceSimulator;

namespace {

const std::string kEcho = "{\"request\": {\"commandName\": \"Echo\"}}";

// The transport's names of this user and scope, without "Local\".
std::vector<std::string> Names()
{
    std::vector<std::string> names;
    for (const ipc::ObjectEntry& entry : ipc::ListObjects())
        names.push_back(entry.name.substr(std::strlen(ipc::kLocalPrefix)));
    std::sort(names.begin(), names.end());
    return names;
}

bool Has(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Both channels of a pair as a service makes them, and the ping block's mutex.
void MakePair(const std::string& name)
{
    for (const std::string& channel : {name, name + "R"})
    {
        ipc::Mapping mapping;
        ipc::CreateMapping(std::string(ipc::kLocalPrefix) + channel, 65536, mapping);
        ipc::CloseMapping(mapping);
        ipc::Semaphore semaphore;
        ipc::CreateSemaphore(std::string(ipc::kLocalPrefix) + channel + "_Empty", 1, semaphore);
        ipc::CloseSemaphore(semaphore);
        ipc::CreateSemaphore(std::string(ipc::kLocalPrefix) + channel + "_Full", 0, semaphore);
        ipc::CloseSemaphore(semaphore);
    }
}

pid_t DeadProcess()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

class Simulator : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = quren_test::ScratchFolder();
        setenv("TAV_LOG_FILES_DIR", (folder + "/logs").c_str(), 1);
    }
    std::string folder;
};

// SIGTERM removes every name the service made; after SIGKILL the next start
// clears what was left (its frame blocks too), and the channels of clients
// that are gone.
TEST_F(Simulator, NamesMadeAndRemoved)
{
    ServiceSimulator sim(folder);
    {
        ASSERT_TRUE(sim.Start());
        ApiClientIPC client(tav::api::MakeApiVersion());
        ASSERT_EQ(client.Call(kEcho, 30000).first, 0);
        const std::vector<std::string> names = Names();
        for (const char* name : {"quren_api_0", "quren_api_0R_Full", "quren_api_0ping", "quren_api_0ping_mtx"})
            EXPECT_TRUE(Has(names, name)) << name;
        EXPECT_TRUE(Has(names, "quren_api_" + std::to_string(getpid()) + "R_Empty"));
        sim.Stop(SIGTERM);
    }
    EXPECT_EQ(Names(), std::vector<std::string>());

    ASSERT_TRUE(sim.Start());
    {
        ApiClientIPC client(tav::api::MakeApiVersion());
        ASSERT_EQ(client.Call(kEcho, 30000).first, 0);
        sim.Stop(SIGKILL);
    }
    const std::string gone = "quren_api_" + std::to_string(DeadProcess());
    MakePair(gone);
    // A frame block of a killed run, as a device's frames leave it.
    ipc::Mapping block;
    ipc::CreateMapping(std::string(ipc::kLocalPrefix) + "quren_frames_S9_0", 65536, block);
    ipc::CloseMapping(block);
    EXPECT_TRUE(Has(Names(), "quren_api_0ping"));
    EXPECT_TRUE(Has(Names(), gone));
    EXPECT_TRUE(Has(Names(), "quren_frames_S9_0"));

    ASSERT_TRUE(sim.Start());
    const std::vector<std::string> names = Names();
    EXPECT_FALSE(Has(names, gone));
    EXPECT_FALSE(Has(names, gone + "R_Full"));
    EXPECT_FALSE(Has(names, "quren_frames_S9_0"));
    ApiClientIPC client(tav::api::MakeApiVersion());
    EXPECT_TRUE(client.IsServerRunning());
    EXPECT_EQ(client.Call(kEcho, 30000).first, 0);
}

TEST_F(Simulator, SecondInstanceIsRefused)
{
    ServiceSimulator first(quren_test::ScratchFolder("first"));
    ASSERT_TRUE(first.Start());
    const std::string out = quren_test::ScratchFolder("second") + "/out";
    int status = -1;
    const std::string err =
        quren_test::RunCommand(std::string(QUREN_SIM_PROGRAM) + " 2>&1 >" + quren_test::ShellQuote(out), &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("another service holds quren_api_0ping"), std::string::npos) << err;
    ApiClientIPC client(tav::api::MakeApiVersion());
    EXPECT_EQ(client.Call(kEcho, 30000).first, 0);
}

std::string ControlPacket(const std::string& name, std::int32_t action, std::size_t size, std::int32_t kind = 2)
{
    std::string packet(size, '\0');
    std::memcpy(packet.data(), &kind, 4);
    std::memcpy(packet.data() + 4, name.data(), std::min<std::size_t>(name.size(), 128));
    std::memcpy(packet.data() + 132, &action, 4);
    return packet;
}

std::string RequestMessage(std::uint32_t kind, std::uint64_t length, std::size_t size)
{
    std::string message(size, ' ');
    std::memset(message.data(), 0, std::min<std::size_t>(size, 264));
    const std::uint64_t id = 99;
    std::memcpy(message.data(), &kind, 4);
    std::memcpy(message.data() + 8, &id, 8);
    std::memcpy(message.data() + 16, &length, 8);
    return message;
}

// Packets the service cannot accept are logged and dropped; it goes on serving.
TEST_F(Simulator, RefusedPacketsAreDropped)
{
    ServiceSimulator sim(folder);
    ASSERT_TRUE(sim.Start());
    const std::string own = "quren_api_" + std::to_string(getpid());
    const std::vector<std::string> control = {
        ControlPacket(own, 0, 1024, 3),                           // another kind
        ControlPacket(own + std::string(200, '7'), 0, 1024),      // no terminator within 128 bytes
        ControlPacket("quren_api_12x", 0, 1024),                  // not digits
        ControlPacket("other_1", 0, 1024),                        // not a client of ours
        ControlPacket("quren_api_0", 0, 1024),                    // the service's own name
        ControlPacket("quren_api_000", 1, 1024),                  // no process id
        ControlPacket(own, 1, 1025),                              // disconnect of another length
        ControlPacket(own, 7, 1024),                              // no such action
        std::string(100, '\2'),                                   // shorter than a control packet
    };
    tav::interprocess2::SharedMemoryConnector service;
    ASSERT_TRUE(service.create("quren_api_0", 1, [](char*, std::uint64_t) {}));
    for (const std::string& packet : control)
        EXPECT_TRUE(service.send(packet.data(), packet.size(), 30000));
    ASSERT_TRUE(sim.WaitEvents("dropped", control.size()));
    EXPECT_EQ(sim.Events("control").size(), 0u);

    ApiClientIPC client(tav::api::MakeApiVersion());
    ASSERT_EQ(client.Call(kEcho, 30000).first, 0);
    const std::vector<std::string> requests = {
        RequestMessage(1, 0, 263),         // shorter than the header
        RequestMessage(2, 0, 264),         // another kind
        RequestMessage(1, 1, 264),         // its length past its end
        RequestMessage(1, ~0ull, 300),
    };
    tav::interprocess2::SharedMemoryConnector data;
    // A second writer on the client's own channel, as a confused peer would be.
    ASSERT_TRUE(data.create(own, 1, [](char*, std::uint64_t) {}));
    for (const std::string& request : requests)
        EXPECT_TRUE(data.send(request.data(), request.size(), 30000));
    ASSERT_TRUE(sim.WaitEvents("dropped", control.size() + requests.size()));
    // The second connector also reads the client's answer channel: left open,
    // it could take the answer below before the client does.
    data.close();
    EXPECT_EQ(client.Call(kEcho, 30000).first, 0);
}

} // namespace
