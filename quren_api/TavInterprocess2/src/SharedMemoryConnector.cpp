/*
 * Joins two one-way shared-memory channels into a two-way message link. The creating side (mode 0)
 * reads channel N and writes N + "R"; the opening side does the reverse. Sending cuts a message
 * into 4096-byte packets, each a 24-byte header and 4072 payload bytes, and waits for the slot one
 * packet at a time. The input channel's reader thread hands every block to handlePacket, which
 * checks part order, rebuilds the message into headBuffer and reassemblyBuffer, and calls the
 * plain or split callback when the last part arrives.
 */
#include <quren_api/TavInterprocess2/src/SharedMemoryConnector.h>

#include <quren_api/TavInterprocess2/src/SharedMemoryChannel.h>
#include <quren_api/diagnostics/ConsoleOutputLogger.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <limits>
#include <stdexcept>

namespace tav::interprocess2 {
namespace {

// Written into every packet header's kind field; handlePacket never looks at it.
constexpr std::int32_t kPacketKind = 1;
// Serves as the reader thread's poll period and as the wait of each write attempt, so sendWhile
// rechecks its deadline and peerAlive about every 100 ms.
constexpr std::int32_t kChannelWaitMilliseconds = 100;

// 4 + 4 + 8 + 8 bytes with no padding, copied to the start of each packet, so the payload begins
// at byte 24.
struct PacketHeader
{
    std::int32_t kind;
    std::int32_t sequence;
    std::uint64_t part;
    std::uint64_t total;
};
static_assert(sizeof(PacketHeader) == kPacketHeaderSize, "packet header layout");

} // namespace

SharedMemoryConnector::SharedMemoryConnector() = default;

SharedMemoryConnector::~SharedMemoryConnector()
{
    close();
}

// Returns false when the callback is empty or channels are already open. A failed openChannels
// leaves the callback stored but no channels, so create may be tried again.
bool SharedMemoryConnector::create(const std::string& name, std::int32_t mode, MessageCallback callback)
{
    if (!callback || inputChannel || outputChannel)
        return false; // the callback given is released with the argument
    messageCallback = std::move(callback);
    splitCallback = nullptr;
    messageHeadSize = 0;
    return openChannels(name, mode);
}

bool SharedMemoryConnector::createSplit(const std::string& name, std::int32_t mode, std::uint64_t headSize,
                                        SplitMessageCallback callback)
{
    if (!callback || inputChannel || outputChannel)
        return false;
    setSplitMessageCallback(headSize, std::move(callback));
    return openChannels(name, mode);
}

// Replaces any plain callback. headBuffer is sized once here and reused; each message overwrites
// only its own head bytes.
void SharedMemoryConnector::setSplitMessageCallback(std::uint64_t headSize, SplitMessageCallback callback)
{
    messageCallback = nullptr;
    splitCallback = std::move(callback);
    messageHeadSize = headSize;
    headBuffer.assign(static_cast<std::size_t>(headSize), 0);
}

// Both ends use the same two names, crossed. With N = "cam", mode 0 creates the objects, reads
// "cam" and writes "camR"; any other mode opens them, reads "camR" and writes "cam".
bool SharedMemoryConnector::openChannels(const std::string& name, std::int32_t mode)
{
    connectorName = name;
    connectorMode = mode;
    const bool createObjects = mode == 0;
    const std::string inputName = createObjects ? name : name + "R";
    const std::string outputName = createObjects ? name + "R" : name;
    try
    {
        // The input end comes first and its reader already runs when this returns, so packets can
        // reach handlePacket before the output end exists.
        inputChannel = std::make_unique<SharedMemoryInputChannel>(
            inputName, createObjects,
            [this](char* data, std::uint64_t size) {
                // Nothing may leave the reader thread: a throwing handler or
                // callback costs one line, and the channel keeps reading.
                try
                {
                    handlePacket(data, size);
                }
                catch (const std::exception& error)
                {
                    *ConsoleOutputLogger::Instance() << "[log] SharedMemoryConnector packet handling exception:"
                                                     << error.what() << ", connector name : " << connectorName
                                                     << std::endl;
                }
                catch (...)
                {
                    *ConsoleOutputLogger::Instance()
                        << "[log] SharedMemoryConnector packet handling exception, connector name : "
                        << connectorName << std::endl;
                }
            },
            kChannelWaitMilliseconds);
        outputChannel = std::make_unique<SharedMemoryOutputChannel>(outputName, createObjects);
    }
    catch (const std::exception& error)
    {
        // Resetting the input end stops and joins its reader, so a half-opened connector leaves no
        // thread behind.
        inputChannel.reset();
        outputChannel.reset();
        // Only the creating side logs; an opening side's failure just returns false.
        if (mode == 0)
            *ConsoleOutputLogger::Instance() << "[log] Warning: SharedMemoryConnector::create(" << name
                                             << ") exception:" << error.what() << std::endl;
        return false;
    }
    return true;
}

// The input end goes first, so its reader is joined before the callbacks are cleared. Must not run
// inside a callback: the input channel's destructor throws std::system_error on its own reader
// thread.
void SharedMemoryConnector::close()
{
    inputChannel.reset();
    outputChannel.reset();
    messageCallback = nullptr;
    splitCallback = nullptr;
}

bool SharedMemoryConnector::send(const char* data, std::uint64_t size, std::int64_t timeoutMilliseconds)
{
    return sendWhile(data, size, timeoutMilliseconds, nullptr);
}

// Calls must not overlap, since sendPacket, packetCounter and pendingPackets persist across calls.
// peerAlive is asked only after a failed write; a null one never ends the send early.
bool SharedMemoryConnector::sendWhile(const char* data, std::uint64_t size, std::int64_t timeoutMilliseconds,
                                      const std::function<bool()>& peerAlive)
{
    if (!outputChannel)
        return false;
    // A zero or negative time-out still allows one attempt: a one-packet message whose slot is
    // already free is sent and returns true.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);

    // Packets are cut one at a time into one reused buffer as the slot takes
    // them: a message costs no copy of itself and no fresh pages. The
    // message's sequence numbers are all taken now, so a send that stops on
    // its time-out uses up the same numbers as one that had queued every part.
    const std::uint64_t parts = (size + kPacketPayloadSize - 1) / kPacketPayloadSize;
    // The sums are taken in uint32_t, so the counter wraps instead of overflowing a signed value.
    const std::uint32_t firstSequence = static_cast<std::uint32_t>(packetCounter);
    packetCounter = static_cast<std::int32_t>(firstSequence + static_cast<std::uint32_t>(parts));
    pendingPackets = parts;
    // Size 0 gives no parts: nothing is written, no sequence number is used and true is returned.
    for (std::uint64_t part = 0; part < parts; ++part)
    {
        const std::uint64_t offset = part * kPacketPayloadSize;
        const std::uint64_t count = std::min(size - offset, kPacketPayloadSize);
        const PacketHeader header{kPacketKind, static_cast<std::int32_t>(firstSequence + static_cast<std::uint32_t>(part)),
                                  part, size};
        std::memcpy(sendPacket.bytes, &header, sizeof(header));
        std::memcpy(sendPacket.bytes + kPacketHeaderSize, data + offset, count);
        // Only the last part can be short. For 10000 bytes the parts carry 4072, 4072 and 1856
        // bytes, the last padded with 2216 zeros so no bytes of the previous packet go out.
        if (count < kPacketPayloadSize)
            std::memset(sendPacket.bytes + kPacketHeaderSize + count, 0, kPacketPayloadSize - count);
        for (;;)
        {
            const bool written = outputChannel->write(sendPacket.bytes, kPacketSize, kChannelWaitMilliseconds);
            if (written)
                --pendingPackets;
            if (written && part + 1 == parts)
                return true;
            // A deadline that passes after a successful non-final write also returns false. The
            // reader is then left with an unfinished message, which its next starting packet
            // discards with a log line.
            if (std::chrono::steady_clock::now() > deadline || (!written && peerAlive && !peerAlive()))
            {
                pendingPackets = 0;
                return false;
            }
            if (written)
                break;
        }
    }
    return true;
}

bool SharedMemoryConnector::waitTaken(std::int64_t timeoutMilliseconds)
{
    if (!outputChannel)
        return false;
    // Negative values become 0, so this never waits without limit; larger values are cut to fit
    // the channel's int32 argument.
    const std::int64_t wait =
        std::clamp<std::int64_t>(timeoutMilliseconds, 0, std::numeric_limits<std::int32_t>::max());
    return outputChannel->waitTaken(static_cast<std::int32_t>(wait));
}

void SharedMemoryConnector::handlePacket(char* data, std::uint64_t size)
{
    // The channel always passes its full 4096-byte payload. The reader's lambda turns this throw
    // into a log line.
    if (size != kPacketSize)
        throw std::logic_error("SharedMemoryConnector receives packet with incorrect size, connector name: " +
                               connectorName);
    PacketHeader header{};
    // Copied rather than cast, because data need not be aligned for the uint64_t fields.
    std::memcpy(&header, data, sizeof(header));
    const char* payload = data + kPacketHeaderSize;

    // A starting packet always resets the state, dropping any unfinished message and ending any
    // skip.
    if (header.part == 0)
    {
        if (messageOpen)
            *ConsoleOutputLogger::Instance()
                << "[log] SharedMemoryConnector receives starting packet but previous message has not been "
                   "finished, connector name : "
                << connectorName << std::endl;
        messageOpen = false;
        skippingMessage = false;
        // Totals above 256 MiB are refused before anything is reserved; skippingMessage then keeps
        // the later parts from logging.
        if (header.total > kMaxMessageSize)
        {
            *ConsoleOutputLogger::Instance() << "[log] SharedMemoryConnector receives starting packet with total="
                                             << header.total << "above the limit of " << kMaxMessageSize
                                             << " bytes, message dropped, connector name : " << connectorName
                                             << std::endl;
            skippingMessage = true;
            return;
        }
        // The buffer is kept between messages and reserved for the announced
        // total up to kReassemblyReserve; beyond that it grows with the parts
        // that arrive, so a lying total costs at most untouched address space.
        messageTotal = header.total;
        reassemblyBuffer.clear();
        // Reserves only the bytes past the head. A total of 100 MiB with head size 0 reserves 64
        // MiB; a total of 10 with head size 16 reserves nothing.
        reassemblyBuffer.reserve(static_cast<std::size_t>(
            std::min(header.total - std::min(header.total, messageHeadSize), kReassemblyReserve)));
        messageOpen = true;
    }
    else if (!messageOpen)
    {
        if (!skippingMessage)
            *ConsoleOutputLogger::Instance() << "[log] SharedMemoryConnector receives packet with part="
                                             << header.part << "but message were not started,  connector name : "
                                             << connectorName << std::endl;
        return;
    }
    else if (header.part != lastPart + 1 || header.total != messageTotal)
    {
        // A gap, a repeat or a foreign total would leave stale bytes in a
        // message handed up as complete.
        *ConsoleOutputLogger::Instance() << "[log] SharedMemoryConnector receives packet with part=" << header.part
                                         << "but expected part " << lastPart + 1 << " of a message of "
                                         << messageTotal << " bytes, message dropped, connector name : "
                                         << connectorName << std::endl;
        // The rest of the dropped message then falls into the !messageOpen branch silently, until
        // a part 0 starts afresh.
        messageOpen = false;
        skippingMessage = true;
        return;
    }

    const std::uint64_t total = messageTotal;
    // part is lastPart + 1 and total is at most 256 MiB, so the product cannot overflow. Only a
    // zero total reaches here with offset >= total, and it copies nothing.
    const std::uint64_t offset = header.part * kPacketPayloadSize;
    lastPart = header.part;
    if (offset < total)
    {
        const std::uint64_t end = offset + std::min(total - offset, kPacketPayloadSize);
        const std::uint64_t head = messageHeadSize;
        // With head 100 and total 5000, part 0 (end 4072) puts 100 bytes into headBuffer and 3972
        // into reassemblyBuffer. Part 1 (offset 4072, end 5000) adds 928 bytes at index 3972.
        if (offset < head)
            std::memcpy(headBuffer.data() + offset, payload, static_cast<std::size_t>(std::min(end, head) - offset));
        if (end > head)
        {
            const std::uint64_t from = std::max(offset, head);
            // Parts arrive in order, so each resize only grows the buffer, to exactly the bytes
            // past the head received so far.
            reassemblyBuffer.resize(static_cast<std::size_t>(end - head));
            std::memcpy(reassemblyBuffer.data() + (from - head), payload + (from - offset),
                        static_cast<std::size_t>(end - from));
        }
    }
    // The last part is the one that leaves at most 4072 bytes: 5000 - 4072 = 928 ends at part 1. A
    // zero total ends at part 0 with an empty message.
    if (total - std::min(total, offset) <= kPacketPayloadSize)
    {
        messageOpen = false;
        // The callbacks get the connector's own buffers, which the next starting packet clears.
        // The split callback is told min(total, head size), since a short message fills only part
        // of headBuffer.
        if (splitCallback)
            splitCallback(headBuffer.data(), std::min(total, messageHeadSize), reassemblyBuffer);
        else if (messageCallback)
            messageCallback(reassemblyBuffer.data(), total);
    }
}

// The connector comes back without channels; create or createSplit opens them.
std::unique_ptr<INetworkConnector> SharedMemoryConnectorCreator::Create()
{
    return std::make_unique<SharedMemoryConnector>();
}

} // namespace tav::interprocess2
