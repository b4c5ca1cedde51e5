#pragma once

// The shared-memory connector: messages cut into 4096-byte packets, written
// through one channel and put together again from the other.

#include <quren_api/TavInterprocess2/src/NetworkConnector.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SharedMemoryOutputChannel;

namespace tav::interprocess2 {

class SharedMemoryInputChannel;

inline constexpr std::uint64_t kPacketSize = 4096;
inline constexpr std::uint64_t kPacketHeaderSize = 24;
inline constexpr std::uint64_t kPacketPayloadSize = kPacketSize - kPacketHeaderSize; // 4072
// The largest message the receiver puts together. The total size is the
// peer's word; without a limit one packet could make us allocate anything.
// The largest answer, a reprojection map of W x H x 12 bytes, stays far below.
inline constexpr std::uint64_t kMaxMessageSize = 256ull << 20;
// The most the receiver reserves at a message's start on the peer's word.
inline constexpr std::uint64_t kReassemblyReserve = 64ull << 20;

class SharedMemoryConnector : public INetworkConnector
{
public:
    SharedMemoryConnector();
    ~SharedMemoryConnector() override;
    SharedMemoryConnector(const SharedMemoryConnector&) = delete;
    SharedMemoryConnector& operator=(const SharedMemoryConnector&) = delete;

    bool create(const std::string& name, std::int32_t mode, MessageCallback callback) override;
    bool createSplit(const std::string& name, std::int32_t mode, std::uint64_t headSize,
                     SplitMessageCallback callback) override;
    void close() override;
    bool send(const char* data, std::uint64_t size, std::int64_t timeoutMilliseconds) override;
    bool sendWhile(const char* data, std::uint64_t size, std::int64_t timeoutMilliseconds,
                   const std::function<bool()>& peerAlive) override;
    bool waitTaken(std::int64_t timeoutMilliseconds) override;

    // Runs on the input channel's reader thread for every 4096-byte block;
    // reachable without channels so that the reassembly can be fuzzed.
    void handlePacket(char* data, std::uint64_t size);
    void setMessageCallback(MessageCallback callback) { messageCallback = std::move(callback); }
    void setSplitMessageCallback(std::uint64_t headSize, SplitMessageCallback callback);

    // Packets of the message being sent that the slot has not taken yet; 0
    // between sends, also after one that timed out.
    std::size_t sendQueueSize() const { return static_cast<std::size_t>(pendingPackets); }

private:
    struct alignas(32) PacketBuffer
    {
        char bytes[kPacketSize];
    };

    std::string connectorName;
    std::int32_t connectorMode = 0;
    PacketBuffer sendPacket;
    std::uint64_t pendingPackets = 0;
    std::unique_ptr<SharedMemoryInputChannel> inputChannel;
    std::unique_ptr<SharedMemoryOutputChannel> outputChannel;
    std::int32_t packetCounter = 0;
    bool openChannels(const std::string& name, std::int32_t mode);

    MessageCallback messageCallback;
    SplitMessageCallback splitCallback;
    // A message's first messageHeadSize bytes go to headBuffer, the rest to
    // reassemblyBuffer (all of it with a plain callback, the head size then 0).
    std::uint64_t messageHeadSize = 0;
    std::vector<char> headBuffer;
    std::string reassemblyBuffer;
    std::uint64_t messageTotal = 0; // total size carried by the starting packet
    std::uint64_t lastPart = 0;
    bool messageOpen = false;
    // The rest of a message refused at its start is ignored without a word.
    bool skippingMessage = false;
};

class SharedMemoryConnectorCreator : public INetworkConnectorCreator
{
public:
    std::unique_ptr<INetworkConnector> Create() override;
};

} // namespace tav::interprocess2
