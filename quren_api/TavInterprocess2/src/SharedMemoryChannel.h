#pragma once

// One-way channels: one shared block carrying one payload of at most 4096
// bytes at a time, guarded by the semaphores N + "_Empty" (free blocks) and
// N + "_Full" (filled blocks).

#include <quren_api/TavInterprocess2/src/SharedMemory.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace tav::interprocess2 {

inline constexpr std::uint32_t kChannelTag = 0x5F746176;
inline constexpr std::uint32_t kChannelVersion = 1;
inline constexpr std::uint64_t kChannelPayloadSize = 4096;

// Little-endian on every platform the service runs on.
struct ChannelBlock
{
    std::uint32_t tag;
    std::uint32_t version;
    std::uint64_t length;
    char reserved[48];
    char payload[kChannelPayloadSize];
};
static_assert(sizeof(ChannelBlock) == 4160, "channel block layout");

using PacketCallback = std::function<void(char* data, std::uint64_t size)>;

class SharedMemoryInputChannel;

} // namespace tav::interprocess2

class SharedMemoryOutputChannel
{
public:
    // Sets up (create flag) or opens the channel's objects; std::runtime_error
    // naming the object that failed.
    SharedMemoryOutputChannel(const std::string& name, bool create);
    ~SharedMemoryOutputChannel();
    SharedMemoryOutputChannel(const SharedMemoryOutputChannel&) = delete;
    SharedMemoryOutputChannel& operator=(const SharedMemoryOutputChannel&) = delete;

    bool write(const void* data, std::uint64_t length, std::int32_t milliseconds);
    // True once the reader has taken what was written last (the slot is free
    // again), false when the time passes first.
    bool waitTaken(std::int32_t milliseconds);
    // True when this end made the kernel objects (the creating side).
    bool createdObjects() const { return createFlag; }

private:
    std::string channelName;
    SharedMemoryMapping mapping;
    tav::interprocess2::ChannelBlock* block = nullptr;
    NamedSemaphore fullSemaphore;
    NamedSemaphore emptySemaphore;
    bool createFlag;
};

namespace tav::interprocess2 {

class SharedMemoryInputChannel
{
public:
    // Returns once the reader thread runs; throws as the output end does.
    SharedMemoryInputChannel(const std::string& name, bool create, PacketCallback callback,
                             std::int32_t waitMilliseconds);
    // Stops and joins the reader (std::system_error when called on it).
    ~SharedMemoryInputChannel() noexcept(false);
    SharedMemoryInputChannel(const SharedMemoryInputChannel&) = delete;
    SharedMemoryInputChannel& operator=(const SharedMemoryInputChannel&) = delete;

    bool createdObjects() const { return createFlag; }

private:
    void run(std::string name);

    std::string channelName;
    SharedMemoryMapping mapping;
    ChannelBlock* block = nullptr;
    NamedSemaphore fullSemaphore;
    NamedSemaphore emptySemaphore;
    PacketCallback packetCallback;
    std::int32_t waitTimeout;
    std::string threadName;
    std::thread reader;
    std::atomic<bool> stopFlag{false};
    bool createFlag;
};

} // namespace tav::interprocess2
