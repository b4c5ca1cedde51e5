/*
 * Checks the context that the shared test window creates: a core profile of at least 4.3 that is
 * not forward-compatible and accepts wide lines. It also checks that the driver strings match
 * glxinfo on the same display, that GetError names pending errors and clears them, and that
 * constructing a window throws when DISPLAY names no server. The last test changes the process
 * environment and restores or unsets DISPLAY afterwards.
 */
#include <kbr/Queries.h>
#include <kbr/Window.h>
#include <kbr/tests/support/GlTest.h>

#include <glbinding/gl/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

using namespace gl;

namespace {

// glxinfo's line "<label>: <value>" in the same X server.
std::string GlxInfoValue(const std::string& label)
{
    // Error output is discarded. An empty string comes back when the label is missing or glxinfo
    // prints nothing.
    const std::string output = kbr_test::RunCommand("glxinfo 2>/dev/null");
    // The leading newline anchors the label at the start of a line.
    const std::regex line("\n" + label + ": ([^\n]*)");
    std::smatch match;
    return std::regex_search(output, match, line) ? match[1].str() : std::string();
}

TEST(Context, DefaultWindowHasCurrentCoreContextThatDrawsWideLines)
{
    auto window = kbr_test::GetWindow();
    ASSERT_EQ(glfwGetCurrentContext(), window->GetWindowPtr());
    const utils::Version version = kbr::GetCurrentOpenGlVersion();
    EXPECT_GE(version, utils::Version(4, 3, 0));
    EXPECT_EQ(version.patch, 0u);

    GLint profile = 0, flags = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    EXPECT_NE(profile & static_cast<GLint>(GL_CONTEXT_CORE_PROFILE_BIT), 0);
    // The flag is expected clear because of the glLineWidth(4.0f) check below.
    EXPECT_EQ(flags & static_cast<GLint>(GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT), 0);

    // Forward-compatible contexts refuse widths above 1 with GL_INVALID_VALUE.
    EXPECT_EQ(kbr::GetError(), "");
    glLineWidth(4.0f);
    EXPECT_EQ(kbr::GetError(), "");
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    // The width is read back to show the 4.0 was stored and not clamped.
    EXPECT_EQ(width, 4.0f);
    glLineWidth(1.0f);
}

TEST(Context, DriverTextsEqualGlxinfoInTheSameServer)
{
    if (!kbr_test::HaveTool("glxinfo"))
        GTEST_SKIP() << "glxinfo (mesa-utils) is not installed";
    kbr_test::GetWindow();
    EXPECT_EQ(kbr::GetOpenGlVendor(), GlxInfoValue("OpenGL vendor string"));
    EXPECT_EQ(kbr::GetOpenGlRenderer(), GlxInfoValue("OpenGL renderer string"));
    EXPECT_EQ(kbr::GetOpenGlVersion(), GlxInfoValue("OpenGL core profile version string"));
    EXPECT_FALSE(kbr::GetOpenGlVendor().empty());

    // The version number in the driver's text is the one the context reports.
    const utils::Version version = kbr::GetCurrentOpenGlVersion();
    const std::string prefix = std::to_string(version.major) + "." + std::to_string(version.minor);
    // rfind starting at position 0 matches only at the start, so a result of 0 means the text
    // begins with major.minor, for example 4.6 for a 4.6 context.
    EXPECT_EQ(kbr::GetOpenGlVersion().rfind(prefix, 0), 0u) << kbr::GetOpenGlVersion();
}

TEST(Context, GetErrorNamesPendingErrorsAndClearsThem)
{
    kbr_test::GetWindow();
    EXPECT_EQ(kbr::GetError(), "");
    glEnable(static_cast<GLenum>(0xFFFF)); // no such capability
    // The error is named once; the next call finds nothing pending.
    EXPECT_EQ(kbr::GetError(), "GL_INVALID_ENUM");
    EXPECT_EQ(kbr::GetError(), "");
    // A negative width is GL_INVALID_VALUE.
    glLineWidth(-1.0f);
    EXPECT_EQ(kbr::GetError(), "GL_INVALID_VALUE");
    EXPECT_EQ(kbr::GetError(), "");
}

TEST(Context, WithoutDisplayTheConstructorThrows)
{
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    // A display number no server listens on.
    setenv("DISPLAY", ":65000", 1);
    try {
        kbr::Window window(kbr::Window::InitParameters{});
        ADD_FAILURE() << "a window without a display";
    } catch (const std::runtime_error& error) {
        // The window system's own description.
        EXPECT_NE(std::string(error.what()).find(":65000"), std::string::npos) << error.what();
    }
    // If DISPLAY was unset before, it is unset again rather than set to an empty string.
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

} // namespace
