#pragma once

#include <kbr/kbr_export.h>

#include <string>
#include <vector>

namespace kbr {

namespace detail {
struct EventDispatch;
}

// Receives the events of a kbr::Window it is registered with. Every handler is
// called on the thread that polls the window, inside Window::PollEvents, once
// per event and in the order the events arrived. Key, button and modifier values
// are GLFW's (modifiers: 1 shift, 2 control, 4 alt, 8 super; buttons: 0 left,
// 1 right, 2 middle); positions and sizes are window pixels with y downward.
// The observer is not owned by the window: remove it before it is destroyed.
// The destructor is deliberately not virtual: observers are never deleted
// through this base.
class KBR_EXPORT WindowEventObserver
{
protected:
    virtual void OnMouseMove(double /*x*/, double /*y*/) {}
    virtual void OnMouseDown(int /*button*/, int /*mods*/) {}
    virtual void OnMouseUp(int /*button*/, int /*mods*/) {}
    virtual void OnMouseWheel(double /*xoffset*/, double /*yoffset*/) {}
    // Code points 0 to 255 arrive as their byte; others are not delivered.
    virtual void OnCharacter(char /*character*/) {}
    // repeat is true for the keyboard's auto-repeat of a held key.
    virtual void OnKeyDown(int /*key*/, int /*mods*/, bool /*repeat*/) {}
    virtual void OnKeyUp(int /*key*/, int /*mods*/) {}
    virtual void OnWindowMove(int /*x*/, int /*y*/) {}
    virtual void OnWindowRefresh() {}
    virtual void OnWindowResize(int /*width*/, int /*height*/) {}
    virtual void OnContentScale(float /*xscale*/, float /*yscale*/) {}
    virtual void OnFramebufferResize(int /*width*/, int /*height*/) {}
    // 1 when the window was iconified, 0 when it was restored.
    virtual void OnWindowIconify(int /*iconified*/) {}
    // 1 when the window gained the input focus, 0 when it lost it.
    virtual void OnWindowFocus(int /*focused*/) {}
    virtual void OnWindowClose() {}
    // The dropped paths in the order the window system gave them.
    virtual void OnFilesDropped(const std::vector<std::string>& /*paths*/) {}

private:
    friend struct detail::EventDispatch;
};

// Bits of the event mask given to Window::ObserverRegister. 15 delivers all
// sixteen kinds of event.
enum WindowEventMask : unsigned
{
    // OnMouseMove, OnMouseDown, OnMouseUp, OnMouseWheel
    MOUSE_EVENTS = 1,
    // OnCharacter, OnKeyDown, OnKeyUp
    KEYBOARD_EVENTS = 2,
    // OnWindowMove, OnWindowRefresh, OnWindowResize, OnContentScale,
    // OnFramebufferResize, OnWindowIconify, OnWindowFocus, OnWindowClose
    WINDOW_EVENTS = 4,
    // OnFilesDropped
    DROP_EVENTS = 8,
    ALL_EVENTS = 15,
};

} // namespace kbr
