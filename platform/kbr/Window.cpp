#include <kbr/Window.h>

#include <kbr/detail/Gl.h>
#include <kbr/detail/TestHooks.h>

#include <kitbase/Log.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace kbr {

namespace {

std::atomic<uint64_t> g_swapCount{0};
// GLFW is initialised for the first window and terminated with the last one.
std::mutex g_glfwMutex;
int g_windowCount = 0;

std::string LastGlfwError()
{
    const char* description = nullptr;
    const int code = glfwGetError(&description);
    if (code == GLFW_NO_ERROR)
        return "unknown window system error";
    return description ? std::string(description) : "window system error " + std::to_string(code);
}

void AcquireGlfw()
{
    std::lock_guard<std::mutex> lock(g_glfwMutex);
    if (g_windowCount == 0) {
        glfwGetError(nullptr);
        if (glfwInit() != GLFW_TRUE)
            throw std::runtime_error(LastGlfwError());
    }
    ++g_windowCount;
}

void ReleaseGlfw()
{
    std::lock_guard<std::mutex> lock(g_glfwMutex);
    if (--g_windowCount == 0)
        glfwTerminate();
}

struct ObserverEntry
{
    WindowEventObserver* observer;
    unsigned mask;
};

} // namespace

struct Window::Impl
{
    GLFWwindow* window = nullptr;
    std::vector<ObserverEntry> observers;
    // Depth of nested dispatches; removed observers are only nulled while it is
    // above 0 and compacted when the outermost dispatch ends.
    int dispatchDepth = 0;
    // Destroyed by an observer during a dispatch; closed when it ends.
    bool doomed = false;
    bool iconified = false;
    glm::vec2 contentScale{1.0f, 1.0f};
    // A test's stand-in for the window system's size (SetReportedSize).
    bool sizeReported = false;
    glm::ivec2 reportedSize{0, 0};
};

namespace detail {

// Calls the protected handlers of every registered observer whose mask has the
// event's bit, in registration order. Observers registered during a dispatch
// first hear of the next event; removed ones hear nothing more.
struct EventDispatch
{
    static void ReportSize(Window& window, bool set, const glm::ivec2& size)
    {
        window.m_impl->sizeReported = set;
        window.m_impl->reportedSize = size;
    }

    template <typename Call>
    static void Send(Window::Impl& impl, unsigned bit, Call&& call)
    {
        ++impl.dispatchDepth;
        const size_t count = impl.observers.size();
        for (size_t i = 0; i < count && i < impl.observers.size(); ++i) {
            const ObserverEntry entry = impl.observers[i];
            if (entry.observer && (entry.mask & bit))
                call(*entry.observer);
        }
        if (--impl.dispatchDepth == 0)
            impl.observers.erase(std::remove_if(impl.observers.begin(), impl.observers.end(),
                                                [](const ObserverEntry& e) { return e.observer == nullptr; }),
                                 impl.observers.end());
        // Delivered from outside a poll (not by the window system): the window
        // can go as soon as its dispatch is over. Last: it frees impl.
        if (impl.doomed && impl.dispatchDepth == 0 && pollDepth == 0)
            CloseDoomed();
    }

    // A window destroyed by one of its own observers while its events are
    // being delivered: the window system's dispatch still holds it, so it is
    // closed once the outermost PollEvents has returned.
    static inline int pollDepth = 0;
    static inline std::vector<std::unique_ptr<Window::Impl>> doomed;

    static void Close(Window::Impl& impl)
    {
        if (!impl.window)
            return;
        // The context's objects go with it. glbinding keeps the context's
        // function pointers: with no current context they reach the driver's
        // no-op entry points, so objects released after the window (a program
        // list, say) are safe.
        ForgetEmptyVertexArray(impl.window);
        glfwDestroyWindow(impl.window);
        impl.window = nullptr;
        ReleaseGlfw();
    }

    static void CloseDoomed()
    {
        std::vector<std::unique_ptr<Window::Impl>> closing;
        closing.swap(doomed);
        for (std::unique_ptr<Window::Impl>& impl : closing) {
            if (impl->dispatchDepth > 0)
                doomed.push_back(std::move(impl)); // still inside its own dispatch
            else
                Close(*impl);
        }
    }

    static void PollEnded()
    {
        if (--pollDepth == 0)
            CloseDoomed();
    }

    static Window::Impl* From(GLFWwindow* window)
    {
        return static_cast<Window::Impl*>(glfwGetWindowUserPointer(window));
    }

    static void InstallCallbacks(GLFWwindow* window)
    {
        glfwSetCursorPosCallback(window, [](GLFWwindow* w, double x, double y) {
            Send(*From(w), MOUSE_EVENTS, [&](WindowEventObserver& o) { o.OnMouseMove(x, y); });
        });
        glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int button, int action, int mods) {
            if (action == GLFW_PRESS)
                Send(*From(w), MOUSE_EVENTS, [&](WindowEventObserver& o) { o.OnMouseDown(button, mods); });
            else if (action == GLFW_RELEASE)
                Send(*From(w), MOUSE_EVENTS, [&](WindowEventObserver& o) { o.OnMouseUp(button, mods); });
        });
        glfwSetScrollCallback(window, [](GLFWwindow* w, double x, double y) {
            Send(*From(w), MOUSE_EVENTS, [&](WindowEventObserver& o) { o.OnMouseWheel(x, y); });
        });
        glfwSetCharCallback(window, [](GLFWwindow* w, unsigned int codepoint) {
            // The observers take one byte: code points up to 255 are that byte
            // (Latin-1); a character a byte cannot hold is not delivered.
            if (codepoint > 255)
                return;
            const char c = static_cast<char>(static_cast<unsigned char>(codepoint));
            Send(*From(w), KEYBOARD_EVENTS, [&](WindowEventObserver& o) { o.OnCharacter(c); });
        });
        glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int /*scancode*/, int action, int mods) {
            if (action == GLFW_RELEASE)
                Send(*From(w), KEYBOARD_EVENTS, [&](WindowEventObserver& o) { o.OnKeyUp(key, mods); });
            else {
                const bool repeat = action == GLFW_REPEAT;
                Send(*From(w), KEYBOARD_EVENTS, [&](WindowEventObserver& o) { o.OnKeyDown(key, mods, repeat); });
            }
        });
        glfwSetWindowPosCallback(window, [](GLFWwindow* w, int x, int y) {
            Send(*From(w), WINDOW_EVENTS, [&](WindowEventObserver& o) { o.OnWindowMove(x, y); });
        });
        glfwSetWindowRefreshCallback(window, [](GLFWwindow* w) {
            Send(*From(w), WINDOW_EVENTS, [&](WindowEventObserver& o) { o.OnWindowRefresh(); });
        });
        glfwSetWindowSizeCallback(window, [](GLFWwindow* w, int width, int height) {
            Send(*From(w), WINDOW_EVENTS, [&](WindowEventObserver& o) { o.OnWindowResize(width, height); });
        });
        glfwSetWindowContentScaleCallback(window, [](GLFWwindow* w, float x, float y) {
            Window::Impl& impl = *From(w);
            if (x > 0.0f && y > 0.0f)
                impl.contentScale = {x, y};
            Send(impl, WINDOW_EVENTS, [&](WindowEventObserver& o) { o.OnContentScale(x, y); });
        });
        glfwSetFramebufferSizeCallback(window, [](GLFWwindow* w, int width, int height) {
            Send(*From(w), WINDOW_EVENTS, [&](WindowEventObserver& o) { o.OnFramebufferResize(width, height); });
        });
        glfwSetWindowIconifyCallback(window, [](GLFWwindow* w, int iconified) {
            Window::Impl& impl = *From(w);
            impl.iconified = iconified != 0;
            Send(impl, WINDOW_EVENTS, [&](WindowEventObserver& o) { o.OnWindowIconify(iconified); });
        });
        glfwSetWindowFocusCallback(window, [](GLFWwindow* w, int focused) {
            Send(*From(w), WINDOW_EVENTS, [&](WindowEventObserver& o) { o.OnWindowFocus(focused); });
        });
        glfwSetWindowCloseCallback(window, [](GLFWwindow* w) {
            Send(*From(w), WINDOW_EVENTS, [&](WindowEventObserver& o) { o.OnWindowClose(); });
        });
        glfwSetDropCallback(window, [](GLFWwindow* w, int count, const char** paths) {
            std::vector<std::string> files;
            for (int i = 0; i < count; ++i)
                files.emplace_back(paths[i] ? paths[i] : "");
            Send(*From(w), DROP_EVENTS, [&](WindowEventObserver& o) { o.OnFilesDropped(files); });
        });
    }
};

uint64_t GetSwapBuffersCount()
{
    return g_swapCount.load();
}

void SetReportedSize(Window& window, bool set, int width, int height)
{
    EventDispatch::ReportSize(window, set, glm::ivec2(width, height));
}

} // namespace detail

namespace {

GLFWwindow* MakeWindow(const Window::InitParameters& p, int samples)
{
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
    // GLX: the GUI toolkit's GL loader finds its functions only through GLX.
    glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_NATIVE_CONTEXT_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    // Forward-compatible contexts refuse line widths above 1, which the
    // renderers use.
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_FALSE);
    glfwWindowHint(GLFW_SAMPLES, samples);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    glfwWindowHint(GLFW_MAXIMIZED, p.maximized ? GLFW_TRUE : GLFW_FALSE);
    // Shown only once it stands at its position.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);

    GLFWmonitor* monitor = p.fullscreen ? glfwGetPrimaryMonitor() : nullptr;
    if (p.fullscreen && !monitor)
        ulog::Warn("No monitor for full screen; the window opens windowed.", "kbr::Window::ctor");
    if (monitor) {
        const GLFWvidmode* mode = glfwGetVideoMode(monitor);
        glfwWindowHint(GLFW_REFRESH_RATE, mode ? mode->refreshRate : GLFW_DONT_CARE);
        return glfwCreateWindow(mode ? mode->width : std::max(1, p.width), mode ? mode->height : std::max(1, p.height),
                                p.caption.c_str(), monitor, nullptr);
    }
    return glfwCreateWindow(std::max(1, p.width), std::max(1, p.height), p.caption.c_str(), nullptr, nullptr);
}

} // namespace

Window::Window(const InitParameters& parameters) : m_impl(std::make_unique<Impl>())
{
    AcquireGlfw();
    GLFWwindow* window = MakeWindow(parameters, parameters.samples);
    if (!window && parameters.samples > 0) {
        ulog::Warn("No frame buffer with " + std::to_string(parameters.samples) + " samples (" + LastGlfwError() +
                       "); the window is made without multisampling.",
                   "kbr::Window::ctor");
        window = MakeWindow(parameters, 0);
    }
    if (!window) {
        const std::string error = LastGlfwError();
        ReleaseGlfw();
        throw std::runtime_error(error);
    }
    m_impl->window = window;
    glfwSetWindowUserPointer(window, m_impl.get());

    glfwMakeContextCurrent(window);
    detail::HaveContext();
    glfwSwapInterval(parameters.swapInterval);

    float xscale = 1.0f, yscale = 1.0f;
    glfwGetWindowContentScale(window, &xscale, &yscale);
    if (xscale > 0.0f && yscale > 0.0f)
        m_impl->contentScale = {xscale, yscale};

    if (parameters.minWidth > 0 || parameters.minHeight > 0) {
        // The minimum is given unscaled, like the size.
        const auto scaled = [](int value, float scale) {
            return value > 0 ? static_cast<int>(std::lround(value * scale)) : GLFW_DONT_CARE;
        };
        glfwSetWindowSizeLimits(window, scaled(parameters.minWidth, m_impl->contentScale.x),
                                scaled(parameters.minHeight, m_impl->contentScale.y), GLFW_DONT_CARE, GLFW_DONT_CARE);
    }
    if (!glfwGetWindowMonitor(window) && !parameters.maximized)
        glfwSetWindowPos(window, parameters.x, parameters.y);
    glfwShowWindow(window);

    detail::EventDispatch::InstallCallbacks(window);
    detail::BindEmptyVertexArray();
}

Window::~Window()
{
    using detail::EventDispatch;
    if ((EventDispatch::pollDepth > 0 || m_impl->dispatchDepth > 0) && m_impl->window) {
        // Nobody hears of the window's later events; it goes when the poll ends.
        for (ObserverEntry& entry : m_impl->observers)
            entry.observer = nullptr;
        glfwHideWindow(m_impl->window);
        m_impl->doomed = true;
        EventDispatch::doomed.push_back(std::move(m_impl));
        return;
    }
    EventDispatch::Close(*m_impl);
}

void Window::ObserverRegister(WindowEventObserver* observer, unsigned mask)
{
    if (!observer) {
        ulog::Fail("A null observer cannot be registered.", "kbr::Window::ObserverRegister");
        return;
    }
    for (ObserverEntry& entry : m_impl->observers)
        if (entry.observer == observer) {
            entry.mask = mask;
            return;
        }
    m_impl->observers.push_back({observer, mask});
}

void Window::ObserverRemove(WindowEventObserver* observer)
{
    auto& observers = m_impl->observers;
    for (auto it = observers.begin(); it != observers.end(); ++it)
        if (it->observer == observer) {
            if (m_impl->dispatchDepth > 0)
                it->observer = nullptr;
            else
                observers.erase(it);
            return;
        }
}

void Window::PollEvents()
{
    // An observer may destroy this window during the poll: nothing of this
    // object is touched after it.
    ++detail::EventDispatch::pollDepth;
    try {
        glfwPollEvents();
    } catch (...) {
        detail::EventDispatch::PollEnded();
        throw;
    }
    detail::EventDispatch::PollEnded();
}

void Window::WaitEvents(double timeoutSeconds)
{
    // As PollEvents: nothing of this object is touched after the wait.
    ++detail::EventDispatch::pollDepth;
    try {
        glfwWaitEventsTimeout(timeoutSeconds);
    } catch (...) {
        detail::EventDispatch::PollEnded();
        throw;
    }
    detail::EventDispatch::PollEnded();
}

void Window::SwapBuffers()
{
    ++g_swapCount;
    glfwSwapBuffers(m_impl->window);
}

bool Window::ShouldClose() const
{
    return glfwWindowShouldClose(m_impl->window) == GLFW_TRUE;
}

bool Window::IsIconified() const
{
    return m_impl->iconified;
}

bool Window::IsMaximized() const
{
    return glfwGetWindowAttrib(m_impl->window, GLFW_MAXIMIZED) == GLFW_TRUE;
}

bool Window::IsFullscreen() const
{
    return glfwGetWindowMonitor(m_impl->window) != nullptr;
}

void Window::SetFullscreenMode()
{
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode) {
        ulog::Fail("No monitor to go full screen on.", "kbr::Window::SetFullscreenMode");
        return;
    }
    glfwSetWindowMonitor(m_impl->window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
}

void Window::SetWindowedMode(int width, int height, int x, int y)
{
    if (width <= 0 || height <= 0) {
        ulog::Fail("Window size " + std::to_string(width) + " x " + std::to_string(height) + " is not valid.",
                   "kbr::Window::SetWindowedMode");
        return;
    }
    // A maximised window would keep the window manager's size.
    if (glfwGetWindowAttrib(m_impl->window, GLFW_MAXIMIZED) == GLFW_TRUE)
        glfwRestoreWindow(m_impl->window);
    glfwSetWindowMonitor(m_impl->window, nullptr, x, y, width, height, GLFW_DONT_CARE);
}

glm::ivec2 Window::GetPosition() const
{
    glm::ivec2 position{0, 0};
    glfwGetWindowPos(m_impl->window, &position.x, &position.y);
    return position;
}

int Window::GetWidth() const
{
    return GetResolution().x;
}

int Window::GetHeight() const
{
    return GetResolution().y;
}

glm::ivec2 Window::GetResolution() const
{
    if (m_impl->sizeReported)
        return m_impl->reportedSize;
    glm::ivec2 size{0, 0};
    glfwGetFramebufferSize(m_impl->window, &size.x, &size.y);
    return size;
}

glm::ivec2 Window::GetUnscaledResolution() const
{
    if (m_impl->sizeReported)
        return m_impl->reportedSize;
    glm::ivec2 size{0, 0};
    glfwGetWindowSize(m_impl->window, &size.x, &size.y);
    const glm::vec2 scale = m_impl->contentScale;
    return {static_cast<int>(std::lround(size.x / scale.x)), static_cast<int>(std::lround(size.y / scale.y))};
}

glm::vec2 Window::GetContentScaling() const
{
    return m_impl->contentScale;
}

GLFWwindow* Window::GetWindowPtr() const
{
    return m_impl->window;
}

} // namespace kbr
