#pragma once

// Counters for the test-support library; not part of the layer the system calls.

#include <kbr/kbr_export.h>

#include <cstdint>

namespace kbr::detail {

// Window::SwapBuffers calls made in this process so far.
KBR_EXPORT uint64_t GetSwapBuffersCount();

} // namespace kbr::detail
