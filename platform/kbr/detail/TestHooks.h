#pragma once

// Counters for the test-support library; not part of the layer the system calls.

#include <kbr/kbr_export.h>

#include <cstdint>

namespace kbr {
class Window;
}

namespace kbr::detail {

// Window::SwapBuffers calls made in this process so far.
KBR_EXPORT uint64_t GetSwapBuffersCount();

// While set, the window reports this client-area size (GetResolution,
// GetUnscaledResolution) instead of the window system's, as a minimised
// window reports 0 x 0 on some platforms. Cleared by set false.
KBR_EXPORT void SetReportedSize(Window& window, bool set, int width, int height);

} // namespace kbr::detail
