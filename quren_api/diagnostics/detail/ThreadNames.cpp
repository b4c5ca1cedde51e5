#include <quren_api/diagnostics/detail/ThreadNames.h>

#include <atomic>

namespace tav::detail {

namespace {

constexpr std::size_t SLOTS = 256;
constexpr std::size_t NAME_BYTES = 128;

// A fixed table: the crash handler may neither allocate nor lock. A slot is
// claimed once per handle; handles are reused by the thread library, and a
// reused handle simply gets its slot's name overwritten. When every slot is
// taken the name lands in the slot the handle hashes to.
struct Slot
{
    std::atomic<unsigned long> handle{0};
    char name[NAME_BYTES] = {};
};

Slot g_slots[SLOTS];

std::size_t Home(unsigned long handle)
{
    return (handle >> 4) % SLOTS;
}

Slot* Find(unsigned long handle)
{
    for (std::size_t i = 0, at = Home(handle); i < SLOTS; ++i, at = (at + 1) % SLOTS)
    {
        const unsigned long h = g_slots[at].handle.load(std::memory_order_acquire);
        if (h == handle)
            return &g_slots[at];
        if (h == 0)
            return nullptr;
    }
    return nullptr;
}

} // namespace

void RememberThreadName(unsigned long handle, const std::string& name)
{
    if (handle == 0)
        return;
    Slot* slot = Find(handle);
    for (std::size_t i = 0, at = Home(handle); !slot && i < SLOTS; ++i, at = (at + 1) % SLOTS)
    {
        unsigned long expected = 0;
        if (g_slots[at].handle.compare_exchange_strong(expected, handle, std::memory_order_acq_rel) ||
            expected == handle)
            slot = &g_slots[at];
    }
    if (!slot)
    {
        slot = &g_slots[Home(handle)];
        slot->handle.store(handle, std::memory_order_release);
    }
    std::size_t n = name.size() < NAME_BYTES - 1 ? name.size() : NAME_BYTES - 1;
    for (std::size_t i = 0; i < n; ++i)
        slot->name[i] = name[i];
    slot->name[n] = '\0';
    std::atomic_thread_fence(std::memory_order_release);
}

void CopyThreadName(unsigned long handle, char* out, std::size_t size)
{
    if (size == 0)
        return;
    out[0] = '\0';
    const Slot* slot = Find(handle);
    if (!slot)
        return;
    std::atomic_thread_fence(std::memory_order_acquire);
    std::size_t i = 0;
    for (; i + 1 < size && i < NAME_BYTES && slot->name[i] != '\0'; ++i)
        out[i] = slot->name[i];
    out[i] = '\0';
}

} // namespace tav::detail
