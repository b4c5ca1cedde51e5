#include <quren_api/TavInterprocess2/src/SharedMemoryChannel.h>

#include <quren_api/diagnostics/ProcessHelpers.h>

#include <cstring>
#include <future>
#include <stdexcept>
#include <system_error>

namespace {

[[noreturn]] void Fail(const char* prefix, const std::string& object)
{
    // The system text first: building the message could change errno.
    const std::string reason = GetLastErrorText();
    throw std::runtime_error(std::string(prefix) + "\"" + object + "\": " + reason);
}

// Both channel ends set up the same objects in the same order.
tav::interprocess2::ChannelBlock* SetUp(const std::string& name, bool create, SharedMemoryMapping& mapping,
                                        NamedSemaphore& emptySemaphore, NamedSemaphore& fullSemaphore)
{
    const std::uint64_t size = sizeof(tav::interprocess2::ChannelBlock);
    if (create)
    {
        if (!mapping.create(name, size, size))
            Fail("can not create shared memory mapping ", name);
        if (!emptySemaphore.create(name + "_Empty", 1))
            Fail("can not create semaphore ", name + "_Empty");
        if (!fullSemaphore.create(name + "_Full", 0))
            Fail("can not create semaphore ", name + "_Full");
    }
    else
    {
        if (!mapping.open(name, size))
            Fail("can not open shared memory mapping ", name);
        if (!emptySemaphore.open(name + "_Empty"))
            Fail("can not open semaphore ", name + "_Empty");
        if (!fullSemaphore.open(name + "_Full"))
            Fail("can not open semaphore ", name + "_Full");
    }
    if (!mapping.view())
        Fail("can not add segment for shared memory mapping ", name);
    return static_cast<tav::interprocess2::ChannelBlock*>(mapping.view());
}

} // namespace

SharedMemoryOutputChannel::SharedMemoryOutputChannel(const std::string& name, bool create)
    : channelName(name), createFlag(create)
{
    // Members already made are closed by their own destructors when this throws.
    block = SetUp(name, create, mapping, emptySemaphore, fullSemaphore);
}

SharedMemoryOutputChannel::~SharedMemoryOutputChannel()
{
    emptySemaphore.close();
    fullSemaphore.close();
    mapping.close();
}

bool SharedMemoryOutputChannel::write(const void* data, std::uint64_t length, std::int32_t milliseconds)
{
    if (length > tav::interprocess2::kChannelPayloadSize)
        return false;
    if (emptySemaphore.wait(milliseconds) != 0)
        return false;
    block->tag = tav::interprocess2::kChannelTag;
    block->version = tav::interprocess2::kChannelVersion;
    block->length = length;
    if (length > 0)
        std::memcpy(block->payload, data, length);
    fullSemaphore.release(1);
    return true;
}

bool SharedMemoryOutputChannel::waitTaken(std::int32_t milliseconds)
{
    // The free slot is taken only to see it, and given back at once: a writer
    // waiting for it meanwhile gets it next.
    if (emptySemaphore.wait(milliseconds) != 0)
        return false;
    emptySemaphore.release(1);
    return true;
}

namespace tav::interprocess2 {

SharedMemoryInputChannel::SharedMemoryInputChannel(const std::string& name, bool create,
                                                   PacketCallback callback, std::int32_t waitMilliseconds)
    : channelName(name), packetCallback(std::move(callback)), waitTimeout(waitMilliseconds),
      threadName(name), createFlag(create)
{
    block = SetUp(name, create, mapping, emptySemaphore, fullSemaphore);
    std::promise<void> started;
    std::future<void> running = started.get_future();
    // The thread is named before the constructor returns, so that tools
    // (and the tests) see the name as soon as the channel exists.
    reader = std::thread([this, &started, copy = threadName]() mutable {
        tav::SetThreadName(std::this_thread::get_id(), "SHM-Input-" + copy);
        started.set_value();
        run(std::move(copy));
    });
    running.wait();
}

SharedMemoryInputChannel::~SharedMemoryInputChannel() noexcept(false)
{
    stopFlag.store(true);
    if (reader.joinable())
    {
        if (reader.get_id() == std::this_thread::get_id())
            throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
        reader.join();
    }
    packetCallback = nullptr;
    emptySemaphore.close();
    fullSemaphore.close();
    mapping.close();
}

void SharedMemoryInputChannel::run(std::string)
{
    while (!stopFlag.load())
    {
        if (fullSemaphore.wait(waitTimeout) != 0)
            continue;
        // A block with another tag or version is not ours to read; the slot
        // is freed all the same, so the writer is never stuck.
        if (!stopFlag.load() && block->tag == kChannelTag && block->version == kChannelVersion)
            packetCallback(block->payload, kChannelPayloadSize);
        emptySemaphore.release(1);
    }
}

} // namespace tav::interprocess2
