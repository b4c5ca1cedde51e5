/*
 * Support for GL and window tests: a private Xvfb server started once per process, an optional
 * openbox on it, one shared window, offscreen render targets with pixel readback and PNG dumps,
 * event injection, and shell helpers. The server record and the window slot are process-wide
 * statics used by every helper. UsePrivateDisplay must run before the first window opens.
 * StartWindowManager needs a successful private display and must also run before the window is
 * created, which GetWindow does on first use. Events are injected by fetching the callbacks the
 * window installed in GLFW and calling them directly, with the reported size overridden during
 * resizes.
 */
#include <kbr/tests/support/GlTest.h>

#include <kbr/detail/TestHooks.h>

#include <kitbase/ImageWriter.h>
#include <kitbase/Log.h>

#include <glbinding/gl/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>

using namespace gl;

namespace kbr_test {

namespace {

// State of the private display for the whole process; pid and windowManager are -1 when no such
// process is running.
struct PrivateServer
{
    // Set by the first UsePrivateDisplay call so the server is started at most once; ok and error
    // hold the outcome for every later caller.
    bool tried = false;
    bool ok = false;
    std::string error;
    pid_t pid = -1;
    pid_t windowManager = -1;
};

PrivateServer& Server()
{
    // Function-local statics are built on first use, so initialisation order across files does not
    // matter.
    static PrivateServer server;
    return server;
}

std::shared_ptr<kbr::Window>& WindowSlot()
{
    static std::shared_ptr<kbr::Window> window;
    return window;
}

void StopServer()
{
    // The window must go before its display does.
    WindowSlot().reset();
    PrivateServer& server = Server();
    // The window manager, a client of the server, is stopped first. waitpid reaps each child so
    // none is left as a zombie.
    if (server.windowManager > 0) {
        kill(server.windowManager, SIGTERM);
        waitpid(server.windowManager, nullptr, 0);
        server.windowManager = -1;
    }
    if (server.pid > 0) {
        kill(server.pid, SIGTERM);
        waitpid(server.pid, nullptr, 0);
        server.pid = -1;
    }
}

bool StartServer(std::string& error)
{
    int fds[2];
    // The server writes its display number into this pipe.
    if (pipe(fds) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // The server must not outlive a test program that crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        // Server output goes to /dev/null so it does not mix with test output.
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        const std::string fd = std::to_string(fds[1]);
        // -displayfd lets the server pick a free display and tell us which,
        // instead of guessing one from lock files.
        // -noreset: without it the server resets whenever its last client
        // leaves, and X resources set before the window opens are lost.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        // Reached only if exec failed; _exit skips the atexit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    // Closing the parent's write end lets read see end of file if the server dies before naming a
    // display.
    close(fds[1]);
    std::string number;
    // A server starting beside dozens of busy tests has been seen to take
    // more than 20 s before it names its display.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        // The time left is recomputed each round, so the whole wait, not each byte, is bounded by
        // 60 s.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        char c = 0;
        // Bytes are read one at a time up to the newline; e.g. "99\n" gives number "99" and
        // DISPLAY ":99".
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        error = "Xvfb did not report a display";
        // A server that never reported, whether hung or exited, is stopped and reaped.
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return false;
    }
    Server().pid = pid;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    // No other client should look for an authority file of another display.
    unsetenv("XAUTHORITY");
    // Registered only after a successful start; tried keeps it from being registered twice.
    std::atexit(StopServer);
    return true;
}

template <typename Callback>
Callback Current(GLFWwindow* window, Callback (*set)(GLFWwindow*, Callback))
{
    // GLFW setters return the callback they replace, so setting null and putting it back reads the
    // current callback.
    const Callback callback = set(window, nullptr);
    set(window, callback);
    return callback;
}

std::string TestFileName(const std::string& name)
{
    std::string test = "image";
    // Outside a running test the prefix stays "image".
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        test = std::string(info->test_suite_name()) + "_" + info->name();
    // E.g. suite Foo, test Bar/1 and name "a b" give Foo_Bar_1_a_b.png after the replacement
    // below. The path is relative, so the file lands in the working directory.
    std::string file = test + "_" + name + ".png";
    // Parameterised names and case names carry characters that shells and
    // viewers stumble over.
    for (char& c : file)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.')
            c = '_';
    return file;
}

} // namespace

bool UsePrivateDisplay(std::string* error)
{
    PrivateServer& server = Server();
    if (!server.tried) {
        server.tried = true;
        if (WindowSlot())
            // Input sent to the new server would never reach that window.
            server.error = "the test program's window is already open on another display";
        else
            server.ok = StartServer(server.error);
    }
    // The stored outcome is returned on every call, not only the first.
    if (error)
        *error = server.error;
    return server.ok;
}

bool StartWindowManager(std::string* error)
{
    PrivateServer& server = Server();
    std::string reason;
    // Needs the private display and no open window; a manager that is already running is reused.
    if (!server.ok)
        reason = "no private display";
    else if (WindowSlot())
        reason = "the window is already open";
    else if (server.windowManager > 0)
        return true;
    else if (!HaveTool("openbox"))
        reason = "openbox is not installed";
    if (!reason.empty()) {
        if (error)
            *error = reason;
        return false;
    }
    const pid_t pid = fork();
    // The child gets the same death signal and /dev/null redirection as the server; --sm-disable
    // keeps openbox off session management.
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) {
        if (error)
            *error = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    // Recorded before the wait, so StopServer still stops it if it never becomes ready.
    server.windowManager = pid;
    // Ready once it announces itself on the root window; a busy machine can
    // hold its start up for many seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
        int status = -1;
        // xprop prints a window id once the manager has set this root property. Until then it
        // fails, and its error text goes to /dev/null.
        const std::string check = RunCommand("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null", &status);
        if (check.find("window id") != std::string::npos)
            return true;
        usleep(25000);
    } while (std::chrono::steady_clock::now() < deadline);
    if (error)
        *error = "openbox did not start";
    return false;
}

std::shared_ptr<kbr::Window> GetWindow()
{
    return GetWindow(kbr::Window::InitParameters{});
}

std::shared_ptr<kbr::Window> GetWindow(const kbr::Window::InitParameters& parameters)
{
    auto& window = WindowSlot();
    // Only the first call creates the window; the parameters of later calls are ignored.
    if (!window) {
        kbr::Window::InitParameters p = parameters;
        // Tests draw many frames; waiting for a display refresh would only slow them.
        p.swapInterval = 0;
        window = std::make_shared<kbr::Window>(p);
    }
    // Made current on every call, so a test that switched or cleared the context gets it back.
    glfwMakeContextCurrent(window->GetWindowPtr());
    return window;
}

glm::u8vec4 Image::At(int x, int y) const
{
    // Out-of-range coordinates give transparent black instead of reading outside the pixels.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return {0, 0, 0, 0};
    // Rows are top first at 4 bytes per pixel: in an 8-wide image, pixel (3, 2) starts at
    // (2*8+3)*4 = 76.
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

size_t Image::Count(const glm::u8vec4& colour, int tolerance) const
{
    size_t count = 0;
    // A trailing partial pixel is skipped, since i + 3 must lie inside the data.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        bool near = true;
        // A pixel counts when each of the four channels is within tolerance, e.g. with tolerance
        // 2, 129 matches 127 but 130 does not.
        for (int c = 0; c < 4; ++c)
            near = near && std::abs(static_cast<int>(rgba[i + static_cast<size_t>(c)]) - static_cast<int>(colour[c])) <= tolerance;
        count += near ? 1 : 0;
    }
    return count;
}

Image ReadPixels(int x, int y, int width, int height)
{
    Image image;
    // Non-positive sizes give an image with no pixels and make no GL call.
    if (width <= 0 || height <= 0)
        return image;
    image.width = width;
    image.height = height;
    std::vector<uint8_t> rows(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    GLint alignment = 4, rowLength = 0, buffer = 0;
    // Pack state and the pixel-pack buffer binding are saved so the caller's settings survive.
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &buffer);
    // Alignment 1, full row length and no pack buffer make glReadPixels write tightly packed rows
    // into client memory. With a pack buffer bound, the pointer would be taken as an offset.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // x and y are GL window coordinates, with the origin at the bottom left.
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(buffer));
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
    // GL returns the bottom row first; flipped here, once, for everyone.
    const size_t stride = static_cast<size_t>(width) * 4;
    image.rgba.resize(rows.size());
    // With height 4, image row 0 takes GL row 3, and row 3 takes GL row 0.
    for (int row = 0; row < height; ++row)
        std::memcpy(&image.rgba[static_cast<size_t>(row) * stride],
                    &rows[static_cast<size_t>(height - 1 - row) * stride], stride);
    return image;
}

bool SavePng(const Image& image, const std::string& path)
{
    // An empty image writes nothing and reports failure.
    if (image.width <= 0 || image.height <= 0)
        return false;
    // The writer takes the bottom row first.
    const size_t stride = static_cast<size_t>(image.width) * 4;
    std::vector<uint8_t> rows(image.rgba.size());
    for (int row = 0; row < image.height; ++row)
        std::memcpy(&rows[static_cast<size_t>(row) * stride],
                    &image.rgba[static_cast<size_t>(image.height - 1 - row) * stride], stride);
    return utils::WriteImage(path, rows.data(), static_cast<size_t>(image.width), static_cast<size_t>(image.height), 4);
}

std::string SaveForViewing(const Image& image, const std::string& name)
{
    const std::string path = TestFileName(name);
    // Returns an empty string when writing fails.
    return SavePng(image, path) ? path : std::string();
}

std::string DumpIfFailed(const Image& image, const std::string& name)
{
    // HasFailure covers failures so far in the current test, so call this after the checks on the
    // image.
    if (!::testing::Test::HasFailure())
        return {};
    const std::string path = SaveForViewing(image, name);
    if (!path.empty())
        std::fprintf(stderr, "image of the failed check: %s\n", path.c_str());
    return path;
}

Target::Target(int width, int height) : m_width(width), m_height(height)
{
    // Members of fixtures are made before SetUp: make sure there is a context.
    GetWindow();
    GLint previous = 0;
    // The caller's texture binding is restored. The framebuffer, however, stays bound with a
    // matching viewport, so drawing right after construction goes to this target.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    // Immutable storage with one level and 8 bits per channel, matching the RGBA bytes ReadPixels
    // asks for.
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    glGenFramebuffers(1, &m_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
    glViewport(0, 0, width, height);
}

Target::~Target()
{
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // If this target is still bound, the default framebuffer is bound instead of leaving a deleted
    // name bound.
    if (static_cast<GLuint>(bound) == m_framebuffer)
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &m_framebuffer);
    glDeleteTextures(1, &m_texture);
}

void Target::Bind() const
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    // The viewport is set on each bind, since another target or the window may have changed it.
    glViewport(0, 0, m_width, m_height);
}

void Target::Clear(const glm::vec4& colour) const
{
    // Binds first so the clear reaches this target whatever was bound before.
    Bind();
    glClearColor(colour.r, colour.g, colour.b, colour.a);
    glClear(GL_COLOR_BUFFER_BIT);
}

Image Target::Read() const
{
    Bind();
    return ReadPixels(0, 0, m_width, m_height);
}

void InjectResize(kbr::Window& window, int width, int height)
{
    GLFWwindow* w = window.GetWindowPtr();
    // Observers that ask the window for its size hear what the event says.
    kbr::detail::SetReportedSize(window, true, width, height);
    // Resize comes before framebuffer, both with the same size; no content scale is applied to the
    // framebuffer value.
    if (auto size = Current(w, glfwSetWindowSizeCallback))
        size(w, width, height);
    if (auto framebuffer = Current(w, glfwSetFramebufferSizeCallback))
        framebuffer(w, width, height);
    kbr::detail::SetReportedSize(window, false, 0, 0);
}

void InjectContentScale(kbr::Window& window, float xscale, float yscale)
{
    GLFWwindow* w = window.GetWindowPtr();
    if (auto scale = Current(w, glfwSetWindowContentScaleCallback))
        scale(w, xscale, yscale);
}

void InjectKey(kbr::Window& window, int key, int action, int mods)
{
    GLFWwindow* w = window.GetWindowPtr();
    if (auto callback = Current(w, glfwSetKeyCallback))
        callback(w, key, glfwGetKeyScancode(key), action, mods);
}

void InjectIconify(kbr::Window& window, bool iconified)
{
    GLFWwindow* w = window.GetWindowPtr();
    if (auto callback = Current(w, glfwSetWindowIconifyCallback))
        callback(w, iconified ? GLFW_TRUE : GLFW_FALSE);
}

void InjectFileDrop(kbr::Window& window, const std::vector<std::string>& paths)
{
    GLFWwindow* w = window.GetWindowPtr();
    // Pointers into paths stay valid for the callback, because paths outlives the call.
    std::vector<const char*> pointers;
    for (const std::string& path : paths)
        pointers.push_back(path.c_str());
    if (auto callback = Current(w, glfwSetDropCallback))
        callback(w, static_cast<int>(pointers.size()), pointers.data());
}

uint64_t GetSwapCount()
{
    return kbr::detail::GetSwapBuffersCount();
}

std::string RunCommand(const std::string& command, int* status)
{
    std::string output;
    // popen runs the command through the shell; only standard output is captured.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status)
            *status = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    // Reads until end of output, so the call waits for the command to close its output.
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, n);
    const int rc = pclose(pipe);
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return output;
}

bool HaveTool(const std::string& tool)
{
    int status = 0;
    // command -v succeeds only when the shell can find the tool.
    RunCommand("command -v " + tool + " >/dev/null 2>&1", &status);
    return status == 0;
}

} // namespace kbr_test
