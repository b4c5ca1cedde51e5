// The other process of the transport tests.
//   echo N COUNT      a mode-0 connector N that checks each message it gets
//                     (length and SHA-256) and sends it back; ends after COUNT
//   warnings N        the connector's logged cases, in order, on the console
#include <quren_api/TavInterprocess2/src/SharedMemoryConnector.h>
#include <quren_api/diagnostics/ConsoleOutputLogger.h>
#include <quren_api/diagnostics/FastDelayedConsole.h>

#include <ipc/ipc.h>

#include "Sha256.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

using tav::interprocess2::SharedMemoryConnector;

namespace {

int Echo(const std::string& name, int count)
{
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::string> received;
    SharedMemoryConnector connector;
    if (!connector.create(name, 0, [&](char* data, std::uint64_t size) {
            std::lock_guard<std::mutex> lock(mutex);
            received.emplace_back(data, size);
            arrived.notify_one();
        }))
        return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    for (int i = 0; i < count; ++i)
    {
        std::string message;
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (!arrived.wait_for(lock, std::chrono::seconds(30), [&] { return !received.empty(); }))
                return 3;
            message = std::move(received.front());
            received.pop_front();
        }
        const bool intact = quren_test::Sha256Hex(message.data(), message.size()) ==
                            quren_test::Sha256Hex(quren_test::TestMessage(message.size()).data(), message.size());
        std::printf("recv %zu %s\n", message.size(), intact ? "ok" : "bad");
        std::fflush(stdout);
        if (!connector.send(message.data(), message.size(), 30000))
            return 4;
    }
    // Let the last packets be read before the objects go.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return 0;
}

void Marker(const std::string& text)
{
    *tav::ConsoleOutputLogger::Instance() << "[log] marker " << text << std::endl;
}

struct Packet
{
    char bytes[4096] = {};
    Packet(std::uint64_t part, std::uint64_t total, char fill = 'p')
    {
        const std::int32_t kind = 1;
        const std::int32_t sequence = 0;
        std::memcpy(bytes, &kind, 4);
        std::memcpy(bytes + 4, &sequence, 4);
        std::memcpy(bytes + 8, &part, 8);
        std::memcpy(bytes + 16, &total, 8);
        std::memset(bytes + 24, fill, 4072);
    }
};

int Warnings(const std::string& name)
{
    tav::StartFastDelayedConsole();
    SharedMemoryConnector handler;
    int delivered = 0;
    std::uint64_t lastSize = 0;
    // The handler is driven directly: this side of the cases needs no channel.
    handler.setMessageCallback([&](char*, std::uint64_t size) {
        ++delivered;
        lastSize = size;
    });
    // create() names the connector even when it fails (mode 1, no peer).
    const bool created = handler.create(name, 1, [](char*, std::uint64_t) {});
    Marker(std::string("mode1 ") + (created ? "true" : "false"));
    handler.setMessageCallback([&](char*, std::uint64_t size) {
        ++delivered;
        lastSize = size;
    });

    auto feed = [&](std::uint64_t part, std::uint64_t total) {
        Packet packet(part, total);
        handler.handlePacket(packet.bytes, 4096);
    };
    feed(0, 10000);
    feed(0, 10);
    Marker("unfinished delivered=" + std::to_string(delivered) + " size=" + std::to_string(lastSize));
    feed(3, 10000);
    Marker("notstarted");
    feed(0, 3 * 4072);
    feed(2, 3 * 4072);
    feed(1, 3 * 4072);
    Marker("gap delivered=" + std::to_string(delivered));
    feed(0, 3 * 4072);
    feed(1, 3 * 4072 + 1);
    Marker("total delivered=" + std::to_string(delivered));
    feed(0, 1ull << 40);
    feed(1, 1ull << 40);
    feed(0, 4073);
    feed(1, 4073);
    Marker("cap delivered=" + std::to_string(delivered) + " size=" + std::to_string(lastSize));
    try
    {
        Packet packet(0, 1);
        handler.handlePacket(packet.bytes, 4095);
    }
    catch (const std::logic_error& error)
    {
        Marker(std::string("size ") + error.what());
    }

    // A throwing callback costs one line; the channel goes on reading.
    SharedMemoryConnector server;
    SharedMemoryConnector client;
    std::atomic<int> calls{0};
    server.create(name + "T", 0, [&](char*, std::uint64_t) {
        if (++calls == 1)
            throw std::runtime_error("callback failed");
    });
    client.create(name + "T", 1, [](char*, std::uint64_t) {});
    // Each send waits for the reader to free the slot, which a busy machine
    // may hold up for a while.
    client.send("a", 1, 30000);
    client.send("b", 1, 30000);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (calls < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Marker("throwing calls=" + std::to_string(calls.load()));
    Marker(std::string("second create ") +
           (server.create(name + "T", 0, [](char*, std::uint64_t) {}) ? "true" : "false"));
    client.close();
    server.close();
    for (const char* suffix : {"T", "TR"})
        for (const char* object : {"", "_Empty", "_Full"})
        {
            const std::string full = std::string(ipc::kLocalPrefix) + name + suffix + object;
            if (*object)
                ipc::UnlinkSemaphore(full);
            else
                ipc::UnlinkMapping(full);
        }

    // Mode 0 over an object that belongs to another user (as root only).
    if (geteuid() == 0)
    {
        ipc::Mapping foreign;
        const std::string full = std::string(ipc::kLocalPrefix) + name + "F";
        ipc::CreateMapping(full, 65536, foreign);
        ipc::CloseMapping(foreign);
        const std::string file = "/dev/shm" + ipc::PosixName(full);
        if (chown(file.c_str(), 65534, 65534) != 0)
            return 5;
        SharedMemoryConnector refused;
        Marker(std::string("foreign ") +
               (refused.create(name + "F", 0, [](char*, std::uint64_t) {}) ? "true" : "false"));
        ipc::UnlinkMapping(full);
    }
    Marker("end");
    // The console writer hands lines out every 40 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 1;
    const std::string role = argv[1];
    if (role == "echo" && argc == 4)
        return Echo(argv[2], std::stoi(argv[3]));
    if (role == "warnings")
        return Warnings(argv[2]);
    return 1;
}
