#pragma once

// Named kernel objects of the scanner transport on POSIX: shared memory,
// counting semaphores and mutexes that report a dead owner.
//
// Names are given as on the target, "Local\" + N. The target keeps such names
// per logon; here each becomes one POSIX name per effective user:
//
//   "Local\" + N  ->  "/tav." + <effective user id, decimal> + "." + N
//
// Shared memory and mutexes live under /dev/shm/tav.<uid>.N, semaphores
// (glibc) under /dev/shm/sem.tav.<uid>.N. A mutex is a small shared-memory
// object of its own. Every peer (the simulator, test scripts) follows this
// mapping.
//
// N must be non-empty, hold no '/' or NUL, and be at most kMaxNameLength
// bytes, not counting one of the suffixes "_Empty", "_Full" or "_mtx" that the
// transport appends: then every derived name, glibc's "sem." file included,
// fits NAME_MAX for any user id. Other names fail with EINVAL or ENAMETOOLONG.
//
// Tests of several build trees on one machine would share the fixed names of
// the control service. A process whose environment names a scope (kScopeVariable,
// up to 16 letters, digits, '-' or '_') keeps its names apart under
// "/tav." + <uid> + "." + <scope> + "." + N; peers must run with the same
// scope. The target has no such thing; products never set it.
//
// Every function reports failure by its result and leaves the reason in
// errno, which ErrorText() turns into the system's text.

#include <semaphore.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ipc {

inline constexpr std::uint64_t kAllocationGranularity = 65536;
inline constexpr const char* kLocalPrefix = "Local\\";
inline constexpr const char* kScopeVariable = "TAV_IPC_SCOPE";
// 255 (NAME_MAX) - "sem." - "tav." - 10 uid digits - "." - "_Empty".
inline constexpr std::size_t kMaxNameLength = 230;

// g * (n / g + 1): a multiple of g always gains one whole granule, as the
// protocol's sizes assume. False (EOVERFLOW) when that passes 2^64 - 1.
bool RoundToGranularity(std::uint64_t size, std::uint64_t& rounded);

// The POSIX name ("/tav.<uid>.N") of "Local\" + N; empty with errno set when
// the name is refused.
std::string PosixName(const std::string& name);

enum class ObjectKind { Memory, Semaphore };
struct ObjectEntry
{
    ObjectKind kind;
    std::string name; // "Local\" + N (a mutex shows as the memory N + "_mtx")
};
// This user's transport objects, so that the creating side can remove names
// left by an earlier run that died.
std::vector<ObjectEntry> ListObjects();

// ---- Shared memory --------------------------------------------------------

struct Mapping
{
    int fd = -1;
    std::uint64_t size = 0; // size of the object when it was opened
};

// Create-or-open. A new object gets `size` bytes and mode 0600; an existing
// one keeps its size. `created` tells which happened.
bool CreateMapping(const std::string& name, std::uint64_t size, Mapping& mapping,
                   bool* created = nullptr);
bool OpenMapping(const std::string& name, Mapping& mapping);
// A shared read-write view of `size` bytes at offset 0; null when the view
// would pass the end of the object (EINVAL): on Linux such a view would raise
// SIGBUS at the first touch, the target refuses it.
void* MapView(const Mapping& mapping, std::uint64_t size);
void UnmapView(void* view, std::uint64_t size);
void CloseMapping(Mapping& mapping);
bool UnlinkMapping(const std::string& name);

// ---- Counting semaphores --------------------------------------------------

inline constexpr std::uint32_t kSemaphoreMaximum = 2147483647;

enum class WaitResult { Taken, TimedOut, Abandoned, Failed };

struct Semaphore
{
    sem_t* sem = nullptr;
};

// Create-or-open; an existing semaphore keeps its count.
bool CreateSemaphore(const std::string& name, std::uint32_t initialCount, Semaphore& semaphore);
bool OpenSemaphore(const std::string& name, Semaphore& semaphore);
// Milliseconds on the monotonic clock; 0 tries, a negative time waits without
// limit. Never Abandoned.
WaitResult WaitSemaphore(Semaphore& semaphore, std::int32_t milliseconds);
// Fails (EOVERFLOW) and changes nothing when the count would pass the maximum.
bool ReleaseSemaphore(Semaphore& semaphore, std::uint32_t count);
// The current count, -1 on failure.
long SemaphoreValue(Semaphore& semaphore);
void CloseSemaphore(Semaphore& semaphore);
bool UnlinkSemaphore(const std::string& name);

// ---- Recursive mutexes that report a dead owner ----------------------------

struct MutexHandle;

// For the creating side and tests: initialises only an object it made itself,
// otherwise opens the existing one as OpenMutex does.
MutexHandle* CreateMutex(const std::string& name);
// Fails unless the creator's ready mark appears within a short bound.
MutexHandle* OpenMutex(const std::string& name);
// Abandoned: the previous owner died holding it; the caller now owns it and
// the mutex is consistent again. A negative time waits without limit.
WaitResult LockMutex(MutexHandle* mutex, std::int32_t milliseconds);
// Only by the owning thread.
bool UnlockMutex(MutexHandle* mutex);
// A mutex that a thread of this process still owns stays mapped: the kernel
// must still find it to mark it abandoned when that thread ends.
void CloseMutex(MutexHandle* mutex);
bool UnlinkMutex(const std::string& name);

// strerror text of the error code; empty for 0.
std::string ErrorText(int error);

} // namespace ipc
