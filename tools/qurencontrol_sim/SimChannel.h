#pragma once

// The service's side of the channels: it creates every object, reads what
// clients write into N and writes into N + "R".

#include <ipc/ipc.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace sim {

// One channel: a 4160-byte block and its "_Empty"/"_Full" semaphores.
class Channel
{
public:
    Channel() = default;
    ~Channel() { close(); }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Mapping first, then "_Empty" with 1, then "_Full" with 0. Objects that
    // exist are opened and keep their counts and content: a client that
    // reconnects may already hold them.
    bool create(const std::string& name, std::string& problem);
    void close();
    void unlink();

    // TimedOut: the slot stayed full, its reader has not taken the last
    // block yet. Failed: no view, a payload longer than the block's, or a
    // semaphore that does not work, which no wait mends.
    enum class Write { Written, TimedOut, Failed };
    Write write(const char* payload, std::uint64_t length, std::int32_t milliseconds);
    // Waits for a block; true with the 4096 payload bytes when one came with
    // the right tag and version. The caller releases with done().
    enum class Take { Block, Foreign, Nothing };
    Take take(std::int32_t milliseconds, const char*& payload);
    void done();

    const std::string& name() const { return channelName; }
    static std::vector<std::string> ObjectNames(const std::string& name);

private:
    std::string channelName;
    ipc::Mapping mapping;
    char* view = nullptr;
    std::uint64_t viewSize = 0;
    ipc::Semaphore empty;
    ipc::Semaphore full;
};

// A client's (or the service's own) channel pair in mode 0: reads N, writes
// N + "R". Each received packet goes to the handler on the reader thread;
// a handler that returns false leaves the block taken, as a process that
// died in the middle would.
class Link
{
public:
    using PacketHandler = std::function<bool(const char* packet, std::uint64_t size)>;

    Link() = default;
    ~Link() { close(); }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    bool open(const std::string& name, PacketHandler handler, std::string& problem);
    void close();
    void unlink();
    // Stops once cancel is set, also while waiting for the slot.
    bool send(const std::vector<std::vector<char>>& packets, std::int32_t packetMilliseconds,
              const std::atomic<bool>& cancel);
    // The packets CutPackets would make of a well-formed message, cut one at
    // a time into one reused buffer as the channel takes them. The message's
    // sequence numbers are all taken before the first write.
    bool sendMessage(const std::string& message, std::int32_t& sequence, std::int32_t packetMilliseconds,
                     const std::atomic<bool>& cancel);
    const std::string& name() const { return linkName; }

private:
    void run();
    // One packet into N + "R", waiting up to the given time for the slot.
    bool write(const char* payload, std::uint64_t length, std::int32_t milliseconds, const std::atomic<bool>& cancel);

    std::string linkName;
    Channel input;
    Channel output;
    PacketHandler packetHandler;
    std::thread reader;
    std::vector<char> packet; // sendMessage's buffer
    std::atomic<bool> stop{false};
    bool opened = false;
};

} // namespace sim
