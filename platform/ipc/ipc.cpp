/*
 * Maps "Local\" names onto per-user POSIX shared-memory objects and named semaphores, and builds
 * process-shared, robust, recursive mutexes on small shared-memory objects. Every public entry
 * first passes the name through PosixName, which validates it and prefixes the effective uid and
 * optional scope. Every open then checks with fstat or lstat that the object is a regular file of
 * this user with no group or other bits. A mutex is made by CreateMapping plus pthread_mutex_init,
 * and the ready mark is stored last with release order, so openers poll for it before they may
 * lock. Failures return false or null with errno set, and cleanup helpers save errno so the first
 * error survives.
 */
#include <ipc/ipc.h>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace ipc {
namespace {

// Held as a std::string so PosixName and ListObjects can compare against it and take its size
// directly.
const std::string kPrefix = kLocalPrefix;
// PosixName leaves at most one of these suffixes out of the length limit, so a base of
// kMaxNameLength bytes plus "_Empty" is still accepted.
const char* const kSuffixes[] = {"_Empty", "_Full", "_mtx"};

// A scope of at most 16 letters, digits, '-' or '_'; anything else is ignored.
std::string Scope()
{
    const char* scope = std::getenv(kScopeVariable);
    // Returns the scope followed by a dot, or an empty string. For example, "run-7_b" gives
    // "run-7_b.", while "not/a scope" or a 17-character value gives no scope at all, so names
    // quietly fall back to the unscoped form.
    if (!scope || !*scope || std::strlen(scope) > 16)
        return std::string();
    for (const char* c = scope; *c; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '-' && *c != '_')
            return std::string();
    return std::string(scope) + ".";
}

// The user's part of every name.
std::string UserPrefix()
{
    // With euid 1000 and no scope this is "tav.1000."; PosixName puts "/" in front and ListObjects
    // puts "sem." in front for semaphores.
    return "tav." + std::to_string(static_cast<unsigned long>(geteuid())) + "." + Scope();
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // The size test comes first so the unsigned subtraction in compare cannot wrap.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Objects of another user, or open to group or others, could be read or
// replaced by them: the transport refuses to use them.
bool OwnedByUs(const struct stat& status)
{
    // Refuses anything that is not a regular file, that another user owns, or that has any group
    // or other permission bit. A file reached through lstat that is a symlink fails S_ISREG. Modes
    // 0644 and 0660 both fail with EACCES.
    if (!S_ISREG(status.st_mode) || status.st_uid != geteuid() || (status.st_mode & 077) != 0)
    {
        errno = EACCES;
        return false;
    }
    return true;
}

void CloseKeepingErrno(int fd)
{
    // errno is restored after close, so the caller reports the failure that led to the cleanup
    // rather than any close error.
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

// Adds a positive millisecond count to the current monotonic time. One carry is always enough:
// with tv_nsec 900000000 and 250 ms, tv_nsec becomes 1150000000, then tv_sec gains 1 and tv_nsec
// becomes 150000000.
timespec DeadlineAfter(std::int32_t milliseconds)
{
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

// Stored in SharedMutexBlock::ready only after pthread_mutex_init succeeded. Any other content,
// including the zeros of a freshly truncated object, means the mutex is not ready.
constexpr std::uint32_t kReadyMark = 0x52454459; // "REDY"

// Layout of the shared-memory object behind a mutex; every process maps exactly
// sizeof(SharedMutexBlock) bytes from offset 0.
struct SharedMutexBlock
{
    pthread_mutex_t mutex;
    std::atomic<std::uint32_t> ready;
};

} // namespace

// Per-process handle: the mapped block, the mapping that keeps it alive, and this process's record
// of which thread holds the mutex and how often. UnlockMutex and CloseMutex rely on that record.
struct MutexHandle
{
    Mapping mapping;
    SharedMutexBlock* block = nullptr;
    // gettid of the thread in this process holding the mutex through this handle, or 0 when none.
    // It is atomic because other threads read it in LockMutex, UnlockMutex and CloseMutex.
    std::atomic<pid_t> owner{0};
    int depth = 0; // touched by the owning thread only
};

bool RoundToGranularity(std::uint64_t size, std::uint64_t& rounded)
{
    // One granule is always added: 0 and 65535 both give 65536, and 65536 gives 131072. The
    // granule count is checked before multiplying, so UINT64_MAX - 65535, whose count is 2^48,
    // fails instead of wrapping.
    const std::uint64_t granules = size / kAllocationGranularity + 1;
    if (granules > UINT64_MAX / kAllocationGranularity)
    {
        errno = EOVERFLOW;
        return false;
    }
    rounded = granules * kAllocationGranularity;
    return true;
}

std::string PosixName(const std::string& name)
{
    // Checks run in order: the prefix, then the local part (non-empty, no '/' or NUL), then its
    // length.
    if (name.compare(0, kPrefix.size(), kPrefix) != 0)
    {
        errno = EINVAL;
        return {};
    }
    const std::string local = name.substr(kPrefix.size());
    // A std::string may hold an embedded NUL that c_str() would silently cut, so a NUL is refused
    // outright.
    if (local.empty() || local.find('/') != std::string::npos || local.find('\0') != std::string::npos)
    {
        errno = EINVAL;
        return {};
    }
    std::size_t baseLength = local.size();
    // Only the first matching suffix in kSuffixes order is discounted, and only if something comes
    // before it; a local name of just "_mtx" counts all four bytes.
    for (const char* suffix : kSuffixes)
        if (EndsWith(local, suffix) && local.size() > std::strlen(suffix))
        {
            baseLength = local.size() - std::strlen(suffix);
            break;
        }
    // With kMaxNameLength 230, 230 bytes plus "_Empty" give baseLength 230 and pass, while 231
    // bytes plus "_Full" give 231 and fail with ENAMETOOLONG.
    if (baseLength > kMaxNameLength)
    {
        errno = ENAMETOOLONG;
        return {};
    }
    // "Local\a" with euid 1000 and no scope becomes "/tav.1000.a".
    return "/" + UserPrefix() + local;
}

std::vector<ObjectEntry> ListObjects()
{
    std::vector<ObjectEntry> entries;
    // If /dev/shm cannot be opened, the result is an empty list rather than an error.
    DIR* folder = opendir("/dev/shm");
    if (!folder)
        return entries;
    const std::string memoryPrefix = UserPrefix();
    // Semaphore files are "sem." plus the memory-style name; one file cannot match both prefixes.
    const std::string semaphorePrefix = "sem." + memoryPrefix;
    while (const dirent* entry = readdir(folder))
    {
        const std::string file = entry->d_name;
        ObjectEntry found{ObjectKind::Memory, {}};
        if (file.compare(0, semaphorePrefix.size(), semaphorePrefix) == 0)
            found = {ObjectKind::Semaphore, kPrefix + file.substr(semaphorePrefix.size())};
        else if (file.compare(0, memoryPrefix.size(), memoryPrefix) == 0)
            found = {ObjectKind::Memory, kPrefix + file.substr(memoryPrefix.size())};
        else
            continue;
        struct stat status{};
        // Symlinks and other users' files are skipped, but group and other mode bits are not
        // checked here. An object that OwnedByUs would refuse is therefore still listed, so it can
        // be removed.
        if (fstatat(dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode) && status.st_uid == geteuid())
            entries.push_back(found);
    }
    closedir(folder);
    return entries;
}

// ---- Shared memory --------------------------------------------------------

namespace {

// Opens without O_CREAT. The recorded size is the object's current size, which can still be 0
// while a creator has not yet called ftruncate; OpenReadyMutex depends on this.
bool OpenExisting(const std::string& posixName, Mapping& mapping)
{
    const int fd = shm_open(posixName.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    struct stat status{};
    if (fstat(fd, &status) != 0 || !OwnedByUs(status))
    {
        CloseKeepingErrno(fd);
        return false;
    }
    mapping.fd = fd;
    mapping.size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

} // namespace

bool CreateMapping(const std::string& name, std::uint64_t size, Mapping& mapping, bool* created)
{
    const std::string posixName = PosixName(name);
    if (posixName.empty())
        return false;
    // The size must fit off_t for ftruncate, and zero is refused.
    if (size == 0 || size > static_cast<std::uint64_t>(INT64_MAX))
    {
        errno = EINVAL;
        return false;
    }
    // O_EXCL settles the created flag in one step: exactly one caller creates the object, and all
    // others fall through to OpenExisting, where the requested size is ignored.
    const int fd = shm_open(posixName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        if (errno != EEXIST)
            return false;
        if (created)
            *created = false;
        return OpenExisting(posixName, mapping);
    }
    // The umask may have taken bits away; the mode must be exactly 0600.
    if (fchmod(fd, 0600) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0)
    {
        // On a setup failure the name is unlinked, so no half-made object is left for other
        // openers; errno is saved across unlink and close.
        const int saved = errno;
        shm_unlink(posixName.c_str());
        ::close(fd);
        errno = saved;
        return false;
    }
    mapping.fd = fd;
    mapping.size = size;
    if (created)
        *created = true;
    return true;
}

bool OpenMapping(const std::string& name, Mapping& mapping)
{
    const std::string posixName = PosixName(name);
    if (posixName.empty())
        return false;
    return OpenExisting(posixName, mapping);
}

void* MapView(const Mapping& mapping, std::uint64_t size)
{
    // Size is checked against the object's current size from fstat, not the size recorded in
    // mapping.
    struct stat status{};
    if (mapping.fd < 0 || fstat(mapping.fd, &status) != 0)
    {
        if (mapping.fd < 0)
            errno = EBADF;
        return nullptr;
    }
    // For a 65536-byte object, a view of 65536 bytes maps and 65537 fails with EINVAL.
    if (size == 0 || size > static_cast<std::uint64_t>(status.st_size) || size > SIZE_MAX)
    {
        errno = EINVAL;
        return nullptr;
    }
    void* view = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED,
                      mapping.fd, 0);
    return view == MAP_FAILED ? nullptr : view;
}

void UnmapView(void* view, std::uint64_t size)
{
    // size must be the one given to MapView; a null view is ignored.
    if (view)
        munmap(view, static_cast<std::size_t>(size));
}

void CloseMapping(Mapping& mapping)
{
    if (mapping.fd >= 0)
        ::close(mapping.fd);
    // Resets fd to -1 and size to 0, so a second close does nothing.
    mapping = Mapping{};
}

bool UnlinkMapping(const std::string& name)
{
    const std::string posixName = PosixName(name);
    // Removes only the name; descriptors and views already open stay usable until closed.
    return !posixName.empty() && shm_unlink(posixName.c_str()) == 0;
}

// ---- Counting semaphores --------------------------------------------------

namespace {

bool SemaphoreOwnedByUs(const std::string& posixName)
{
    struct stat status{};
    // The semaphore file is "/dev/shm/sem." plus the POSIX name without its leading '/'. lstat
    // does not follow a symlink, so a symlink there fails the regular-file test.
    const std::string file = "/dev/shm/sem." + posixName.substr(1);
    return lstat(file.c_str(), &status) == 0 && OwnedByUs(status);
}

// Takes over a sem_open result. On refusal the semaphore is closed again, keeping errno from the
// ownership check (EACCES or lstat's own error).
bool AdoptSemaphore(sem_t* sem, const std::string& posixName, Semaphore& semaphore)
{
    if (sem == SEM_FAILED)
        return false;
    if (!SemaphoreOwnedByUs(posixName))
    {
        const int saved = errno;
        sem_close(sem);
        errno = saved;
        return false;
    }
    semaphore.sem = sem;
    return true;
}

} // namespace

bool CreateSemaphore(const std::string& name, std::uint32_t initialCount, Semaphore& semaphore)
{
    const std::string posixName = PosixName(name);
    if (posixName.empty())
        return false;
    if (initialCount > kSemaphoreMaximum)
    {
        errno = EINVAL;
        return false;
    }
    // The umask cannot add bits, so a new semaphore is at most 0600.
    return AdoptSemaphore(sem_open(posixName.c_str(), O_CREAT, 0600, initialCount), posixName, semaphore);
}

bool OpenSemaphore(const std::string& name, Semaphore& semaphore)
{
    const std::string posixName = PosixName(name);
    if (posixName.empty())
        return false;
    // Flags 0 open only an existing semaphore and fail with ENOENT otherwise.
    return AdoptSemaphore(sem_open(posixName.c_str(), 0), posixName, semaphore);
}

WaitResult WaitSemaphore(Semaphore& semaphore, std::int32_t milliseconds)
{
    if (!semaphore.sem)
    {
        errno = EBADF;
        return WaitResult::Failed;
    }
    int result = 0;
    // Zero polls once, repeating only if interrupted; EAGAIN means the count was 0.
    if (milliseconds == 0)
    {
        do
            result = sem_trywait(semaphore.sem);
        while (result != 0 && errno == EINTR);
        if (result != 0 && errno == EAGAIN)
            return WaitResult::TimedOut;
    }
    else if (milliseconds < 0)
    {
        // Without a limit, an interrupted wait simply starts again.
        do
            result = sem_wait(semaphore.sem);
        while (result != 0 && errno == EINTR);
    }
    else
    {
        // An absolute deadline: a wait interrupted by a signal resumes with
        // the time that is left.
        const timespec deadline = DeadlineAfter(milliseconds);
        do
            result = sem_clockwait(semaphore.sem, CLOCK_MONOTONIC, &deadline);
        while (result != 0 && errno == EINTR);
        // ETIMEDOUT becomes TimedOut; any other error falls through to Failed with errno left by
        // the wait.
        if (result != 0 && errno == ETIMEDOUT)
            return WaitResult::TimedOut;
    }
    return result == 0 ? WaitResult::Taken : WaitResult::Failed;
}

bool ReleaseSemaphore(Semaphore& semaphore, std::uint32_t count)
{
    if (!semaphore.sem || count == 0)
    {
        errno = semaphore.sem ? EINVAL : EBADF;
        return false;
    }
    int value = 0;
    if (sem_getvalue(semaphore.sem, &value) != 0)
        return false;
    // Checked before any post. At kSemaphoreMaximum - 1, a count of 2 fails with EOVERFLOW and a
    // count of 1 succeeds. The 64-bit sum cannot wrap.
    if (static_cast<std::uint64_t>(value < 0 ? 0 : value) + count > kSemaphoreMaximum)
    {
        errno = EOVERFLOW;
        return false;
    }
    // Posts one at a time; if a post fails partway, the earlier ones stay.
    for (std::uint32_t i = 0; i < count; ++i)
        if (sem_post(semaphore.sem) != 0)
            return false;
    return true;
}

long SemaphoreValue(Semaphore& semaphore)
{
    int value = 0;
    if (!semaphore.sem || sem_getvalue(semaphore.sem, &value) != 0)
        return -1;
    return value;
}

void CloseSemaphore(Semaphore& semaphore)
{
    if (semaphore.sem)
        sem_close(semaphore.sem);
    // Clears the pointer, so later calls on this Semaphore fail with EBADF.
    semaphore.sem = nullptr;
}

bool UnlinkSemaphore(const std::string& name)
{
    const std::string posixName = PosixName(name);
    return !posixName.empty() && sem_unlink(posixName.c_str()) == 0;
}

// ---- Mutexes --------------------------------------------------------------

namespace {

MutexHandle* MapMutex(Mapping& mapping)
{
    // If mapping fails, the mapping is closed here, so callers clean up only on success; the
    // returned handle takes over the descriptor.
    void* view = MapView(mapping, sizeof(SharedMutexBlock));
    if (!view)
    {
        const int saved = errno;
        CloseMapping(mapping);
        errno = saved;
        return nullptr;
    }
    auto* handle = new MutexHandle;
    handle->mapping = mapping;
    handle->block = static_cast<SharedMutexBlock*>(view);
    return handle;
}

void FreeHandle(MutexHandle* handle)
{
    // Unmaps, closes, then deletes, keeping errno from the failure that led here.
    const int saved = errno;
    UnmapView(handle->block, sizeof(SharedMutexBlock));
    CloseMapping(handle->mapping);
    delete handle;
    errno = saved;
}

// The creator sizes the object and writes the mark only after the mutex is
// initialised; an opener that sees neither within the bound gives up.
MutexHandle* OpenReadyMutex(const std::string& posixName)
{
    // Up to 1000 attempts with a 1 ms sleep after each, so ETIMEDOUT comes only after at least a
    // second. Each attempt reopens, so a name removed meanwhile fails at once with ENOENT.
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        Mapping mapping;
        if (!OpenExisting(posixName, mapping))
            return nullptr;
        // A creator that has not yet run ftruncate leaves a size below the block, which MapView
        // would refuse.
        if (mapping.size >= sizeof(SharedMutexBlock))
        {
            MutexHandle* handle = MapMutex(mapping);
            if (!handle)
                return nullptr;
            // Acquire pairs with the creator's release store, so seeing the mark also means seeing
            // the initialised mutex.
            if (handle->block->ready.load(std::memory_order_acquire) == kReadyMark)
                return handle;
            FreeHandle(handle);
        }
        else
            CloseMapping(mapping);
        usleep(1000);
    }
    errno = ETIMEDOUT;
    return nullptr;
}

} // namespace

MutexHandle* CreateMutex(const std::string& name)
{
    // Needed here for the unlink calls on failure; CreateMapping repeats the same check.
    const std::string posixName = PosixName(name);
    if (posixName.empty())
        return nullptr;
    Mapping mapping;
    bool created = false;
    if (!CreateMapping(name, sizeof(SharedMutexBlock), mapping, &created))
        return nullptr;
    // Another process made it. It is never initialised again, since others may hold it; the caller
    // waits for its mark instead.
    if (!created)
    {
        CloseMapping(mapping);
        return OpenReadyMutex(posixName);
    }
    // MapMutex has already closed the descriptor on failure, so only the name remains to remove.
    MutexHandle* handle = MapMutex(mapping);
    if (!handle)
    {
        const int saved = errno;
        shm_unlink(posixName.c_str());
        errno = saved;
        return nullptr;
    }
    // Process-shared so it works across processes' mappings, robust so a dead owner yields
    // EOWNERDEAD, and recursive so the owning thread may lock again.
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    const int result = pthread_mutex_init(&handle->block->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    if (result != 0)
    {
        shm_unlink(posixName.c_str());
        FreeHandle(handle);
        errno = result;
        return nullptr;
    }
    // Stored last, with release order, so every opener that reads the mark with acquire sees the
    // finished initialisation.
    handle->block->ready.store(kReadyMark, std::memory_order_release);
    return handle;
}

MutexHandle* OpenMutex(const std::string& name)
{
    const std::string posixName = PosixName(name);
    if (posixName.empty())
        return nullptr;
    return OpenReadyMutex(posixName);
}

WaitResult LockMutex(MutexHandle* mutex, std::int32_t milliseconds)
{
    if (!mutex)
    {
        errno = EBADF;
        return WaitResult::Failed;
    }
    pthread_mutex_t* native = &mutex->block->mutex;
    int result = 0;
    // 0 tries once, a negative time waits forever, and a positive time waits against an absolute
    // monotonic deadline.
    if (milliseconds == 0)
        result = pthread_mutex_trylock(native);
    else if (milliseconds < 0)
        result = pthread_mutex_lock(native);
    else
    {
        const timespec deadline = DeadlineAfter(milliseconds);
        result = pthread_mutex_clocklock(native, CLOCK_MONOTONIC, &deadline);
    }
    WaitResult outcome = WaitResult::Taken;
    // The lock is held in this case. Marking it consistent returns the mutex to normal use, so
    // only this caller sees Abandoned.
    if (result == EOWNERDEAD)
    {
        pthread_mutex_consistent(native);
        outcome = WaitResult::Abandoned;
    }
    else if (result == EBUSY || result == ETIMEDOUT)
        return WaitResult::TimedOut;
    else if (result != 0)
    {
        errno = result;
        return WaitResult::Failed;
    }
    // Bookkeeping changes only once the lock is held: a second lock by the same thread raises
    // depth from 1 to 2.
    const pid_t self = gettid();
    if (mutex->owner.load() == self)
        ++mutex->depth;
    else
    {
        mutex->owner.store(self);
        mutex->depth = 1;
    }
    return outcome;
}

bool UnlockMutex(MutexHandle* mutex)
{
    if (!mutex)
    {
        errno = EBADF;
        return false;
    }
    // The bookkeeping changes while this thread still holds the mutex: once
    // the native unlock is done another thread may take it and write both.
    const pid_t self = gettid();
    const bool owned = mutex->owner.load() == self;
    // Depth 2 drops to 1 and keeps the owner; depth 1 drops to 0 and clears it.
    if (owned && --mutex->depth == 0)
        mutex->owner.store(0);
    const int result = pthread_mutex_unlock(&mutex->block->mutex);
    if (result != 0)
    {
        // If the native unlock fails, depth and owner are put back exactly as they were.
        if (owned)
        {
            if (mutex->depth++ == 0)
                mutex->owner.store(self);
        }
        errno = result;
        return false;
    }
    return true;
}

void CloseMutex(MutexHandle* mutex)
{
    if (!mutex)
        return;
    // owner is nonzero only while a thread of this process holds the mutex through this handle.
    if (mutex->owner.load() != 0)
    {
        // Still owned: the mapping stays, so that the kernel can mark the
        // mutex abandoned when the owning thread ends.
        CloseMapping(mutex->mapping);
        delete mutex;
        return;
    }
    // Not held here, so the view is unmapped along with the descriptor.
    FreeHandle(mutex);
}

bool UnlinkMutex(const std::string& name)
{
    // A mutex is a shared-memory object, so removing its name means removing the mapping's name.
    return UnlinkMapping(name);
}

std::string ErrorText(int error)
{
    // Zero gives an empty string; any other code gives the text strerror_r supplies.
    if (error == 0)
        return {};
    char buffer[256];
    return strerror_r(error, buffer, sizeof(buffer));
}

} // namespace ipc
