#pragma once

// The few calls the engine makes on the window system, the GL state and the
// GUI toolkit directly, each kept in a source file of its own so that GLFW's
// native header, glbinding and the toolkit's headers never meet.

#include <orvo/core/Orvo.h>

namespace CEGUI {
class Window;
}

namespace kbr {
class Window;
}

namespace orvo::detail {

void MakeContextCurrent(kbr::Window& window);
void HideWindow(kbr::Window& window);
bool IsWindowVisible(kbr::Window& window);
WindowHandle GetNativeHandle(kbr::Window& window);
void SetViewport(int width, int height);
bool IsAttached(const CEGUI::Window* panel);

} // namespace orvo::detail
