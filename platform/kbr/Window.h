#pragma once

#include <kbr/WindowEventObserver.h>
#include <kbr/kbr_export.h>

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <string>

struct GLFWwindow;

namespace kbr {

// A top-level window with an OpenGL 4.3 core context (not forward-compatible,
// so that lines wider than one pixel can be drawn), created through GLX and
// made current on the constructing thread, with the GL functions bound.
// Held by std::shared_ptr by its users; one thread, the one that owns the
// context, calls every member. Observers registered with ObserverRegister are
// called inside PollEvents.
class KBR_EXPORT Window
{
public:
    // Members in this order; the framework fills them positionally.
    struct InitParameters
    {
        // Client-area size in unscaled pixels: on a monitor whose content scale
        // is s the window opens s times as large (see GetUnscaledResolution).
        int width = 640;
        int height = 480;
        // The smallest client-area size the user can give the window; 0 in
        // either member leaves that direction without a minimum.
        int minWidth = 0;
        int minHeight = 0;
        bool maximized = false;
        std::string caption = "kbr";
        // Samples per pixel of the window's own frame buffer (0 for none). When
        // the display offers no such configuration the window is made without
        // multisampling and a warning is logged.
        uint8_t samples = 8;
        // Screen refreshes per buffer swap: 1 synchronises SwapBuffers with the
        // display, 0 swaps at once.
        uint8_t swapInterval = 1;
        // Position of the client area's top-left corner on the screen.
        int x = 100;
        int y = 100;
        // Covers the primary monitor at its current video mode.
        bool fullscreen = false;
    };

    // Throws std::runtime_error with the window system's description when the
    // window or its context cannot be made (no display, no GL 4.3 core).
    explicit Window(const InitParameters& parameters);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // mask: WindowEventMask bits. Registering an observer again changes its mask
    // and keeps its place. Null observers are refused with a logged error.
    void ObserverRegister(WindowEventObserver* observer, unsigned mask);
    // Safe during dispatch: the observer gets no further call, also not for the
    // event being dispatched.
    void ObserverRemove(WindowEventObserver* observer);

    // Delivers the pending events to the observers, in arrival order, each to
    // every registered observer in registration order.
    void PollEvents();
    // Delivers events as PollEvents does, first waiting up to timeoutSeconds
    // for one to arrive; any event (or PostEmptyEvent) ends the wait at once.
    void WaitEvents(double timeoutSeconds);
    void SwapBuffers();
    bool ShouldClose() const;

    // As last reported by the window system's iconify and restore events.
    bool IsIconified() const;
    bool IsMaximized() const;
    bool IsFullscreen() const;
    // Covers the primary monitor at its current video mode.
    void SetFullscreenMode();
    // Leaves full screen or the maximised state (if needed) and gives the
    // client area this size and position.
    void SetWindowedMode(int width, int height, int x, int y);

    // Position of the client area's top-left corner on the screen.
    glm::ivec2 GetPosition() const;
    // Client-area size in pixels, which is also the size of its frame buffer.
    int GetWidth() const;
    int GetHeight() const;
    glm::ivec2 GetResolution() const;
    // The client-area size divided by the content scale, rounded to whole
    // pixels: the size InitParameters means, whatever the monitor's scale.
    glm::ivec2 GetUnscaledResolution() const;
    // The monitor's content scale per axis (both above 0), as last reported by
    // the window system; 1 x 1 on a display without a scale setting.
    glm::vec2 GetContentScaling() const;

    // The GLFW window, for the few calls users make on it directly.
    GLFWwindow* GetWindowPtr() const;

private:
    friend struct detail::EventDispatch;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kbr
