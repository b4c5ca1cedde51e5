/*
 * Wraps the ipc library's shared memory, semaphores and mutexes in classes that prefix every
 * object name with kPrefix. LockedSharedMemory pairs a mapping with a mutex named after it: the
 * mutex is opened first, and the mapping only when the mutex exists. Each close keeps errno
 * unchanged, so cleanup on a failure path leaves the cause of the failure for the caller.
 */
#include <quren_api/TavInterprocess2/src/SharedMemory.h>

#include <ipc/ipc.h>

#include <cerrno>
#include <cstring>

namespace {
const std::string kPrefix = ipc::kLocalPrefix;
}

std::string GetLastErrorText()
{
    return ipc::ErrorText(errno);
}

bool RoundToAllocationGranularity(std::uint64_t size, std::uint64_t& rounded)
{
    return ipc::RoundToGranularity(size, rounded);
}

// ---- SharedMemoryMapping --------------------------------------------------

SharedMemoryMapping::~SharedMemoryMapping()
{
    close();
}

bool SharedMemoryMapping::create(const std::string& name, std::uint64_t view, std::uint64_t maximum)
{
    if (isOpen())
        return false;
    std::uint64_t roundedView = 0;
    std::uint64_t roundedMaximum = 0;
    // Both sizes are rounded before they are compared, and a rounding failure fails the create.
    if (!ipc::RoundToGranularity(view, roundedView) || !ipc::RoundToGranularity(maximum, roundedMaximum))
        return false;
    // A maximum that rounds below the view is refused with EINVAL.
    if (roundedMaximum < roundedView)
    {
        errno = EINVAL;
        return false;
    }
    objectName = kPrefix + name;
    viewSize = roundedView;
    maximumSize = roundedMaximum;
    ipc::Mapping object;
    if (!ipc::CreateMapping(objectName, roundedMaximum, object))
        return false;
    void* mapped = ipc::MapView(object, roundedView);
    if (!mapped)
    {
        // errno is saved across CloseMapping so the caller sees the mapping error.
        const int saved = errno;
        ipc::CloseMapping(object);
        errno = saved;
        return false;
    }
    // The new view is zeroed over its rounded size.
    std::memset(mapped, 0, roundedView);
    handle = object.fd;
    viewPointer = mapped;
    return true;
}

bool SharedMemoryMapping::open(const std::string& name, std::uint64_t size)
{
    if (isOpen())
        return false;
    std::uint64_t rounded = 0;
    if (!ipc::RoundToGranularity(size, rounded))
        return false;
    objectName = kPrefix + name;
    ipc::Mapping object;
    if (!ipc::OpenMapping(objectName, object))
        return false;
    handle = object.fd;
    // viewSize is the rounded size, so a view can extend past the requested size.
    // LockedSharedMemory::open checks view() for a mapping that did not succeed.
    viewSize = rounded;
    viewPointer = ipc::MapView(object, rounded);
    return true;
}

void SharedMemoryMapping::close()
{
    // errno is kept, so close can run inside the error cleanup of open.
    const int saved = errno;
    ipc::UnmapView(viewPointer, viewSize);
    viewPointer = nullptr;
    ipc::Mapping object;
    object.fd = handle;
    ipc::CloseMapping(object);
    handle = -1;
    objectName.clear();
    errno = saved;
}

// ---- NamedSemaphore -------------------------------------------------------

NamedSemaphore::NamedSemaphore() : handle(std::make_unique<ipc::Semaphore>()) {}

NamedSemaphore::~NamedSemaphore()
{
    close();
}

bool NamedSemaphore::isOpen() const
{
    return handle->sem != nullptr;
}

bool NamedSemaphore::create(const std::string& name, std::uint32_t initialCount)
{
    if (isOpen())
        return false;
    objectName = kPrefix + name;
    return ipc::CreateSemaphore(objectName, initialCount, *handle);
}

bool NamedSemaphore::open(const std::string& name)
{
    if (isOpen())
        return false;
    objectName = kPrefix + name;
    return ipc::OpenSemaphore(objectName, *handle);
}

int NamedSemaphore::wait(std::int32_t milliseconds)
{
    // Results map to 0 taken, 1 timed out and 2 for anything else.
    switch (ipc::WaitSemaphore(*handle, milliseconds))
    {
    case ipc::WaitResult::Taken:
        return 0;
    case ipc::WaitResult::TimedOut:
        return 1;
    default:
        return 2;
    }
}

void NamedSemaphore::release(std::uint32_t count)
{
    if (isOpen())
        ipc::ReleaseSemaphore(*handle, count);
}

void NamedSemaphore::close()
{
    const int saved = errno;
    ipc::CloseSemaphore(*handle);
    objectName.clear();
    errno = saved;
}

// ---- NamedMutex -----------------------------------------------------------

NamedMutex::~NamedMutex()
{
    close();
}

bool NamedMutex::open(const std::string& name)
{
    if (isOpen())
        return false;
    // A LockedSharedMemory named X uses the mapping kPrefix + X and the mutex kPrefix + X +
    // "_mtx".
    objectName = kPrefix + name + "_mtx";
    handle = ipc::OpenMutex(objectName);
    return handle != nullptr;
}

NamedMutex::WaitResult NamedMutex::wait(std::int32_t milliseconds)
{
    if (!handle)
        return Failed;
    // Abandoned is reported apart from Taken, and unknown results become Failed.
    switch (ipc::LockMutex(handle, milliseconds))
    {
    case ipc::WaitResult::Taken:
        return Taken;
    case ipc::WaitResult::Abandoned:
        return Abandoned;
    case ipc::WaitResult::TimedOut:
        return TimedOut;
    default:
        return Failed;
    }
}

bool NamedMutex::release()
{
    return handle && ipc::UnlockMutex(handle);
}

void NamedMutex::close()
{
    const int saved = errno;
    ipc::CloseMutex(handle);
    handle = nullptr;
    objectName.clear();
    errno = saved;
}

// ---- LockedSharedMemory ---------------------------------------------------

LockedSharedMemory::~LockedSharedMemory()
{
    close();
}

bool LockedSharedMemory::open(const std::string& name, std::uint64_t size)
{
    if (mapping.isOpen())
        return false;
    // The mutex is opened first, so a block without its mutex is never mapped.
    mutex = std::make_unique<NamedMutex>();
    if (!mutex->open(name))
    {
        mutex.reset();
        return false;
    }
    // requestedSize is kept as asked, not rounded; Consumer compares it with an entry's size to
    // decide on a reopen.
    requestedSize = size;
    if (!mapping.open(name, size) || !mapping.view())
    {
        // errno from the failed mapping survives the cleanup.
        const int saved = errno;
        mapping.close();
        mutex.reset();
        errno = saved;
        return false;
    }
    return true;
}

void LockedSharedMemory::lock()
{
    // Without an open mutex, lock does nothing.
    if (mutex)
        mutex->wait(-1);
}

bool LockedSharedMemory::tryLock()
{
    if (!mutex)
        return false;
    const NamedMutex::WaitResult result = mutex->wait(0);
    // An abandoned mutex still belongs to the caller, so it counts as taken.
    return result == NamedMutex::Taken || result == NamedMutex::Abandoned;
}

void LockedSharedMemory::unlock()
{
    if (mutex)
        mutex->release();
}

void LockedSharedMemory::close()
{
    // An unmapped object returns at once; otherwise the mutex is dropped together with the
    // mapping.
    if (!mapping.isOpen())
        return;
    mapping.close();
    mutex.reset();
}
