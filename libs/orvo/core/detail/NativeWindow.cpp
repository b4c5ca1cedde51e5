#include <orvo/core/detail/Native.h>

#include <kbr/Window.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

// GLFW's native header pulls in Xlib and XRandR headers for this one call; its
// declaration is enough (an X11 Window is an XID, unsigned long).
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);

namespace orvo::detail {

void MakeContextCurrent(kbr::Window& window)
{
    glfwMakeContextCurrent(window.GetWindowPtr());
}

void HideWindow(kbr::Window& window)
{
    glfwHideWindow(window.GetWindowPtr());
}

bool IsWindowVisible(kbr::Window& window)
{
    return glfwGetWindowAttrib(window.GetWindowPtr(), GLFW_VISIBLE) != 0;
}

WindowHandle GetNativeHandle(kbr::Window& window)
{
    return static_cast<WindowHandle>(glfwGetX11Window(window.GetWindowPtr()));
}

} // namespace orvo::detail
