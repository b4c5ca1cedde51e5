/*
 * Carries fixed-size blocks between the service and clients through a shared mapping guarded by
 * two semaphores: the writer waits on "_Empty", fills the block and posts "_Full", and the reader
 * waits on "_Full", uses the payload and posts "_Empty" through done(). A Link pairs an input
 * Channel on N with an output Channel on N + "R" and runs a reader thread that hands each block to
 * the packet handler. Writes go out in steps of at most 100 ms so that a cancel flag is noticed
 * quickly. sendMessage cuts a message into packets with sequenced headers.
 */
#include "SimChannel.h"

#include "SimWire.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace sim {
namespace {

// Block layout: the 4-byte tag at 0, the 4-byte version at 4, the 8-byte length at 8 and the
// payload from 64; 64 + 4096 gives the 4160-byte block.
constexpr std::uint32_t kTag = 0x5F746176;
constexpr std::uint32_t kVersion = 1;
constexpr std::uint64_t kBlockSize = 4160;
constexpr std::uint64_t kPayloadOffset = 64;
constexpr std::uint64_t kPayloadSize = 4096;
// Bounds each wait of the reader thread and each step of Link::write, so a stop or cancel is seen
// within about this time.
constexpr std::int32_t kReaderWaitMilliseconds = 100;

std::string Local(const std::string& name)
{
    return std::string(ipc::kLocalPrefix) + name;
}

} // namespace

// The same three names that create() and unlink() use, without the local prefix.
std::vector<std::string> Channel::ObjectNames(const std::string& name)
{
    return {name, name + "_Empty", name + "_Full"};
}

// Any handles held earlier are closed first. The size is rounded up to the mapping granularity,
// and only a mapping created here is zeroed, so content left by a peer that already holds it
// survives.
bool Channel::create(const std::string& name, std::string& problem)
{
    close();
    channelName = name;
    std::uint64_t rounded = 0;
    ipc::RoundToGranularity(kBlockSize, rounded);
    bool created = false;
    if (!ipc::CreateMapping(Local(name), rounded, mapping, &created))
    {
        problem = "cannot create the mapping " + name + ": " + ipc::ErrorText(errno);
        return false;
    }
    view = static_cast<char*>(ipc::MapView(mapping, rounded));
    if (!view)
    {
        problem = "cannot map " + name + ": " + ipc::ErrorText(errno);
        close();
        return false;
    }
    viewSize = rounded;
    if (created)
        std::memset(view, 0, rounded);
    if (!ipc::CreateSemaphore(Local(name + "_Empty"), 1, empty) ||
        !ipc::CreateSemaphore(Local(name + "_Full"), 0, full))
    {
        problem = "cannot create the semaphores of " + name + ": " + ipc::ErrorText(errno);
        close();
        return false;
    }
    return true;
}

// Releases this process's handles only; the named objects stay until unlink(). The destructor and
// every failure path of create() use it.
void Channel::close()
{
    if (view)
        ipc::UnmapView(view, viewSize);
    view = nullptr;
    viewSize = 0;
    ipc::CloseMapping(mapping);
    ipc::CloseSemaphore(empty);
    ipc::CloseSemaphore(full);
}

// An empty name means create() was never called, so there are no names to remove.
void Channel::unlink()
{
    if (channelName.empty())
        return;
    ipc::UnlinkMapping(Local(channelName));
    ipc::UnlinkSemaphore(Local(channelName + "_Empty"));
    ipc::UnlinkSemaphore(Local(channelName + "_Full"));
}

// The block becomes visible to the reader only when "_Full" is posted, after the header and
// payload are in place.
Channel::Write Channel::write(const char* payload, std::uint64_t length, std::int32_t milliseconds)
{
    if (!view || length > kPayloadSize)
        return Write::Failed;
    const ipc::WaitResult slot = ipc::WaitSemaphore(empty, milliseconds);
    if (slot == ipc::WaitResult::TimedOut)
        return Write::TimedOut;
    if (slot != ipc::WaitResult::Taken)
        return Write::Failed;
    std::memcpy(view, &kTag, 4);
    std::memcpy(view + 4, &kVersion, 4);
    // The length field holds the real byte count, but Link::run hands the handler all 4096 payload
    // bytes.
    std::memcpy(view + 8, &length, 8);
    std::memcpy(view + kPayloadOffset, payload, length);
    ipc::ReleaseSemaphore(full, 1);
    return Write::Written;
}

// A Foreign block has still consumed "_Full", so the caller must call done() for it as well, or
// the slot stays taken.
Channel::Take Channel::take(std::int32_t milliseconds, const char*& payload)
{
    if (!view || ipc::WaitSemaphore(full, milliseconds) != ipc::WaitResult::Taken)
        return Take::Nothing;
    std::uint32_t tag = 0;
    std::uint32_t version = 0;
    std::memcpy(&tag, view, 4);
    std::memcpy(&version, view + 4, 4);
    payload = view + kPayloadOffset;
    return tag == kTag && version == kVersion ? Take::Block : Take::Foreign;
}

void Channel::done()
{
    ipc::ReleaseSemaphore(empty, 1);
}

// The handler and flags are set before the thread starts, so run() sees them from its first pass.
bool Link::open(const std::string& name, PacketHandler handler, std::string& problem)
{
    close();
    linkName = name;
    if (!input.create(name, problem) || !output.create(name + "R", problem))
    {
        input.close();
        output.close();
        return false;
    }
    packetHandler = std::move(handler);
    stop = false;
    opened = true;
    reader = std::thread([this] { run(); });
    return true;
}

// A Foreign block is released without reaching the handler. A block taken after stop was set is
// also released unhandled.
void Link::run()
{
    while (!stop.load())
    {
        const char* payload = nullptr;
        const Channel::Take took = input.take(kReaderWaitMilliseconds, payload);
        if (took == Channel::Take::Nothing)
            continue;
        if (took == Channel::Take::Block && !stop.load() && !packetHandler(payload, kPayloadSize))
            continue;
        input.done();
    }
}

// Stop and join come before closing the channels, because the reader thread reads input's view.
void Link::close()
{
    stop = true;
    if (reader.joinable())
        reader.join();
    input.close();
    output.close();
    opened = false;
}

void Link::unlink()
{
    input.unlink();
    output.unlink();
}

bool Link::write(const char* payload, std::uint64_t length, std::int32_t milliseconds, const std::atomic<bool>& cancel)
{
    // In steps: a client that is closed meanwhile ends the wait at once, not
    // when the whole time has passed. Only a slot still full is worth another
    // step; any other failure would only repeat, without waiting, until then.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // Example: 250 ms gives tries of 100, 100 and about 50 ms. When left reaches 0, there is one
    // try with a zero wait, and a TimedOut result then returns false.
    for (;;)
    {
        if (cancel.load())
            return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        const auto step = static_cast<std::int32_t>(std::clamp<long long>(left, 0, kReaderWaitMilliseconds));
        const Channel::Write written = output.write(payload, length, step);
        if (written == Channel::Write::Written)
            return true;
        if (written == Channel::Write::Failed || left <= 0)
            return false;
    }
}

bool Link::send(const std::vector<std::vector<char>>& packets, std::int32_t packetMilliseconds,
                const std::atomic<bool>& cancel)
{
    for (const std::vector<char>& packet : packets)
        if (!write(packet.data(), packet.size(), packetMilliseconds, cancel))
            return false;
    return true;
}

bool Link::sendMessage(const std::string& message, std::int32_t& sequence, std::int32_t packetMilliseconds,
                       const std::atomic<bool>& cancel)
{
    // The packet count is the ceiling of size over kPacketPayload. An empty message sends no
    // packets, leaves sequence unchanged and returns true.
    const std::uint64_t size = message.size();
    const std::uint64_t count = (size + kPacketPayload - 1) / kPacketPayload;
    std::int32_t next = sequence;
    // Unsigned arithmetic wraps instead of overflowing a signed int. The numbers are consumed even
    // if a later write fails.
    sequence = static_cast<std::int32_t>(static_cast<std::uint32_t>(sequence) + static_cast<std::uint32_t>(count));
    packet.resize(kPacketSize);
    for (std::uint64_t i = 0; i < count; ++i)
    {
        const std::uint64_t offset = i * kPacketPayload;
        const std::uint64_t payload = std::min(size - offset, kPacketPayload);
        WritePacketHeader(packet.data(), next, i, size);
        next = static_cast<std::int32_t>(static_cast<std::uint32_t>(next) + 1);
        std::memcpy(packet.data() + kPacketHeaderSize, message.data() + offset, payload);
        // Zeroes the unused tail of the last, partial packet, so no bytes from the previous packet
        // are sent.
        std::memset(packet.data() + kPacketHeaderSize + payload, 0, kPacketPayload - payload);
        if (!write(packet.data(), packet.size(), packetMilliseconds, cancel))
            return false;
    }
    return true;
}

} // namespace sim
