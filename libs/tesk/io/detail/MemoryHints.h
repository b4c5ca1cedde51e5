#pragma once

// Hints to the platform about buffers that are about to be filled from a file.

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tesk::io::detail {

// A freshly allocated buffer of hundreds of megabytes costs one page fault per
// 4 KiB page when it is first written, which makes filling it from the page
// cache several times slower than the copy itself. Asking for transparent huge
// pages on the whole 2 MiB pages inside it removes most of those faults. Only a
// hint: the buffer stays the owner's and nothing changes where it is not
// supported.
inline void AdviseLargeFill(void* data, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t HUGE_PAGE = uintptr_t(2) << 20;
    if (!data || bytes < 4 * HUGE_PAGE)
        return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(HUGE_PAGE - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace tesk::io::detail
