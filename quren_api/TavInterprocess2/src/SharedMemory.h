#pragma once

// Named kernel objects of the transport to the control service, on the
// platform layer ipc. Every name given here is N; the objects are called
// "Local\" + N (mutexes "Local\" + N + "_mtx").

#include <cstdint>
#include <memory>
#include <string>

namespace ipc {
struct MutexHandle;
struct Semaphore;
} // namespace ipc

// The text of the calling thread's last system error (errno); empty for 0.
std::string GetLastErrorText();

// The protocol's size rounding g * (n / g + 1) with g = 65536; false when it
// would pass 2^64 - 1 (a size handed over by the peer may be anything).
bool RoundToAllocationGranularity(std::uint64_t size, std::uint64_t& rounded);

class SharedMemoryMapping
{
public:
    SharedMemoryMapping() = default;
    ~SharedMemoryMapping();
    SharedMemoryMapping(const SharedMemoryMapping&) = delete;
    SharedMemoryMapping& operator=(const SharedMemoryMapping&) = delete;

    // Create-or-open; the view is zero-filled every time.
    bool create(const std::string& name, std::uint64_t viewSize, std::uint64_t maximumSize);
    // True once the object is open, even when no view could be mapped (the
    // view pointer is then null).
    bool open(const std::string& name, std::uint64_t size);
    void close();

    void* view() const { return viewPointer; }
    bool isOpen() const { return handle >= 0; }
    std::uint64_t getViewSize() const { return viewSize; }
    std::uint64_t getMaximumSize() const { return maximumSize; }
    const std::string& getName() const { return objectName; }

private:
    int handle = -1;
    std::string objectName;
    std::uint64_t viewSize = 0;
    std::uint64_t maximumSize = 0;
    void* viewPointer = nullptr;
};

class NamedSemaphore
{
public:
    NamedSemaphore();
    ~NamedSemaphore();
    NamedSemaphore(const NamedSemaphore&) = delete;
    NamedSemaphore& operator=(const NamedSemaphore&) = delete;

    // Create-or-open: an existing semaphore keeps its count.
    bool create(const std::string& name, std::uint32_t initialCount);
    bool open(const std::string& name);
    // 0 taken, 1 timed out, 2 failed or not open.
    int wait(std::int32_t milliseconds);
    void release(std::uint32_t count);
    void close();
    bool isOpen() const;
    const std::string& getName() const { return objectName; }

private:
    std::unique_ptr<ipc::Semaphore> handle;
    std::string objectName;
};

class NamedMutex
{
public:
    enum WaitResult { Taken = 0, TimedOut = 1, Failed = 2, Abandoned = 3 };

    NamedMutex() = default;
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Opens "Local\" + name + "_mtx", which the other side created.
    bool open(const std::string& name);
    // A negative time waits without limit. Abandoned hands the caller the
    // mutex, as Taken does.
    WaitResult wait(std::int32_t milliseconds);
    bool release();
    void close();
    bool isOpen() const { return handle != nullptr; }

private:
    ipc::MutexHandle* handle = nullptr;
    std::string objectName;
};

// A block opened together with the mutex that guards it.
class LockedSharedMemory
{
public:
    LockedSharedMemory() = default;
    ~LockedSharedMemory();
    LockedSharedMemory(const LockedSharedMemory&) = delete;
    LockedSharedMemory& operator=(const LockedSharedMemory&) = delete;

    bool open(const std::string& name, std::uint64_t size);
    void lock();
    // True when the mutex is now the caller's, also when its last owner died
    // holding it: the caller owns it then and must unlock it.
    bool tryLock();
    void unlock();
    // A mutex still held by the caller is not released first.
    void close();

    void* view() const { return mapping.view(); }
    std::uint64_t getRequestedSize() const { return requestedSize; }
    // Bytes mapped at view(): the requested size rounded up to whole granules.
    std::uint64_t getViewSize() const { return mapping.getViewSize(); }
    bool isOpen() const { return mapping.isOpen(); }

private:
    SharedMemoryMapping mapping;
    std::unique_ptr<NamedMutex> mutex;
    std::uint64_t requestedSize = 0;
};
