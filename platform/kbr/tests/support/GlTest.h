#pragma once

// Support for tests that need an OpenGL context: the program's one window, pixel
// read-back, PNG dumps, synthetic window events and a private X server. Not part
// of the layer the system calls. Names no GL, glbinding or GLFW header, so GUI
// tests can include it beside their toolkit's GL header.

#include <kbr/Window.h>

#include <glm/vec4.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kbr_test {

// Starts an X server of this test program's own (Xvfb on a free display,
// 1920 x 1080 x 24, stopped when the program ends) and points DISPLAY at it.
// For programs that move the pointer, type, go full screen or change
// server-wide state, which would disturb other GL tests sharing a display (and
// be disturbed by them). Call before the first window; later calls return the
// first call's result. False, with the reason in *error, when Xvfb cannot start.
bool UsePrivateDisplay(std::string* error = nullptr);

// Starts a window manager (openbox) on the private display, for tests of
// maximising and iconifying, which bare Xvfb cannot do; stopped when the
// program ends. Needs UsePrivateDisplay first and no window yet. False, with
// the reason in *error, when it cannot start.
bool StartWindowManager(std::string* error = nullptr);

// The test program's one window, made on first use from the parameters given
// then (default ones otherwise), its context current. Throws what the window's
// constructor throws.
std::shared_ptr<kbr::Window> GetWindow();
std::shared_ptr<kbr::Window> GetWindow(const kbr::Window::InitParameters& parameters);

// RGBA8 pixels, top row first: At(x, y) has x to the right and y downward.
struct Image
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    glm::u8vec4 At(int x, int y) const;
    // Pixels within tolerance (per channel) of the colour.
    size_t Count(const glm::u8vec4& colour, int tolerance = 0) const;
};

// The region of the frame buffer bound for reading, x and y measured from its
// bottom-left corner as GL does; the rows are flipped once here so the result
// is top row first. The pack state is left as it was.
Image ReadPixels(int x, int y, int width, int height);

// Writes the image as a PNG file; false (logged) when it cannot.
bool SavePng(const Image& image, const std::string& path);
// Saves the image as "<suite>_<test>_<name>.png" in the working directory (the
// test's build folder) and returns the path, so it can be looked at.
std::string SaveForViewing(const Image& image, const std::string& name);
// The same, but only when the running test has failed; empty otherwise.
std::string DumpIfFailed(const Image& image, const std::string& name);

// An RGBA8 colour target made with plain GL calls, independent of
// kbr::FrameBuffer, for tests that draw and read back.
class Target
{
public:
    Target(int width, int height);
    ~Target();
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    // Binds it for drawing and reading and sets the viewport to cover it.
    void Bind() const;
    // Clears it to the colour (0 to 1 per channel).
    void Clear(const glm::vec4& colour) const;
    // The whole target, top row first; binds it first.
    Image Read() const;
    uint32_t GetFramebuffer() const { return m_framebuffer; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

private:
    int m_width;
    int m_height;
    uint32_t m_framebuffer = 0;
    uint32_t m_texture = 0;
};

// Synthetic events for what the X server cannot produce, sent through the very
// callbacks the window gave GLFW, so they take the window's own dispatch: every
// observer, registration order, one call each.
// A window resize and a frame-buffer resize to that size (0 x 0 included);
// while they run, the window reports that size when asked.
void InjectResize(kbr::Window& window, int width, int height);
void InjectContentScale(kbr::Window& window, float xscale, float yscale);
// action: 0 release, 1 press, 2 auto-repeat (GLFW's numbers).
void InjectKey(kbr::Window& window, int key, int action, int mods);
// Iconify (true) or restore (false); IsIconified follows.
void InjectIconify(kbr::Window& window, bool iconified);
void InjectFileDrop(kbr::Window& window, const std::vector<std::string>& paths);

// Window::SwapBuffers calls made in this program so far.
uint64_t GetSwapCount();

// Runs a shell command and returns its standard output; status gets the exit code.
std::string RunCommand(const std::string& command, int* status = nullptr);
bool HaveTool(const std::string& tool);

} // namespace kbr_test
