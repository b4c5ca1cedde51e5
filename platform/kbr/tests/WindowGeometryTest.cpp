// Window geometry against the X server's own account of it (xwininfo, a
// separate process), in an X server of this test program's own: full screen
// and X resources would disturb other tests on a shared display.

#include <kbr/Window.h>
#include <kbr/tests/support/GlTest.h>

#include <gtest/gtest.h>
#include <TestWaits.h>

#include <chrono>
#include <regex>
#include <thread>

namespace {

// Values parsed from xwininfo; -1 means the label was not found in its output.
struct Geometry
{
    int x = -1, y = -1, width = -1, height = -1;
};

class WindowGeometryTest : public ::testing::Test
{
protected:
    // Runs once for the suite, before any test opens the shared window, which UsePrivateDisplay
    // requires.
    static void SetUpTestSuite()
    {
        std::string error;
        ASSERT_TRUE(kbr_test::UsePrivateDisplay(&error)) << error;
    }

    void SetUp() override
    {
        // Both tools run as separate processes; without them there is no server view to compare
        // against.
        if (!kbr_test::HaveTool("xwininfo") || !kbr_test::HaveTool("xdotool"))
            GTEST_SKIP() << "xwininfo (x11-utils) or xdotool is not installed";
    }

    void Open(const kbr::Window::InitParameters& parameters)
    {
        // The shared window is created on the first call only; later calls just make its context
        // current.
        window = kbr_test::GetWindow(parameters);
        // --sync waits until a visible window with exactly this caption exists, and the first
        // matching id is kept for xwininfo.
        id = kbr_test::RunCommand("xdotool search --sync --onlyvisible --name '^" + parameters.caption +
                                  "$' | head -n 1");
        // The trailing newline of the shell output is stripped so the id can be appended to a
        // command.
        while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
            id.pop_back();
        ASSERT_FALSE(id.empty());
    }

    Geometry Server() const
    {
        // This is the server's view, not GLFW's: xwininfo reports the window's absolute origin and
        // size.
        const std::string info = kbr_test::RunCommand("xwininfo -id " + id);
        Geometry g;
        const auto value = [&info](const char* label) {
            std::smatch match;
            // Each label is followed by a colon, spaces and a possibly negative integer, e.g.
            // "Width: 640" gives 640.
            return std::regex_search(info, match, std::regex(std::string(label) + ":\\s+(-?\\d+)"))
                       ? std::stoi(match[1].str())
                       : -1;
        };
        g.x = value("Absolute upper-left X");
        g.y = value("Absolute upper-left Y");
        g.width = value("Width");
        g.height = value("Height");
        return g;
    }

    // Polls events until the server reports the geometry (or time is up: a
    // busy machine can keep the server from it for seconds).
    Geometry Settle(const Geometry& expected, test_waits::Place where = {})
    {
        Geometry g;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool reached = false;
        do {
            // Events are polled each round so the window's own state follows what the server did.
            window->PollEvents();
            g = Server();
            reached = g.x == expected.x && g.y == expected.y && g.width == expected.width &&
                      g.height == expected.height;
            if (reached)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < end);
        // On timeout the last geometry read is returned anyway, and the caller's checks report the
        // difference.
        if (!reached)
            test_waits::RanOut(where, 30000);
        // One last poll lets the window's getters catch up with events the server sent before it
        // reported the geometry.
        window->PollEvents();
        return g;
    }

    void ExpectAgreement(const Geometry& expected)
    {
        const Geometry g = Settle(expected);
        EXPECT_EQ(g.x, expected.x);
        EXPECT_EQ(g.y, expected.y);
        EXPECT_EQ(g.width, expected.width);
        EXPECT_EQ(g.height, expected.height);
        // The window's own getters must agree with the server, not only with the expected values.
        EXPECT_EQ(window->GetPosition(), glm::ivec2(g.x, g.y));
        EXPECT_EQ(window->GetWidth(), g.width);
        EXPECT_EQ(window->GetHeight(), g.height);
        EXPECT_EQ(window->GetResolution(), glm::ivec2(g.width, g.height));
    }

    std::shared_ptr<kbr::Window> window;
    std::string id;
};

TEST_F(WindowGeometryTest, WindowedFullScreenAndBackAgreeWithTheServer)
{
    kbr::Window::InitParameters parameters;
    parameters.caption = "kbr geometry test";
    Open(parameters);
    // Default parameters open the window at 100, 100 with a size of 640 x 480.
    ExpectAgreement({100, 100, 640, 480});

    window->SetWindowedMode(800, 600, 50, 60);
    ExpectAgreement({50, 60, 800, 600});
    EXPECT_FALSE(window->IsFullscreen());

    window->SetFullscreenMode();
    // The private Xvfb screen is 1920 x 1080, so full screen covers all of it.
    ExpectAgreement({0, 0, 1920, 1080});
    EXPECT_TRUE(window->IsFullscreen());

    window->SetWindowedMode(700, 500, 30, 40);
    ExpectAgreement({30, 40, 700, 500});
    EXPECT_FALSE(window->IsFullscreen());
    // The content scale is 1 here, so the unscaled size equals the size asked for.
    EXPECT_EQ(window->GetUnscaledResolution(), glm::ivec2(700, 500));
}

TEST_F(WindowGeometryTest, FullScreenFromTheStart)
{
    kbr::Window::InitParameters parameters;
    parameters.caption = "kbr full screen test";
    parameters.fullscreen = true;
    Open(parameters);
    ExpectAgreement({0, 0, 1920, 1080});
    EXPECT_TRUE(window->IsFullscreen());
}

TEST_F(WindowGeometryTest, ContentScaleEnlargesTheWindowButNotItsUnscaledSize)
{
    if (!kbr_test::HaveTool("xrdb"))
        GTEST_SKIP() << "xrdb (x11-xserver-utils) is not installed";
    // GLFW reads the scale from Xft.dpi when it starts: 144 dpi is 1.5.
    int status = -1;
    // Merged into the private server's resources; status 0 means xrdb succeeded.
    kbr_test::RunCommand("echo 'Xft.dpi: 144' | xrdb -nocpp -merge", &status);
    ASSERT_EQ(status, 0);
    kbr::Window::InitParameters parameters;
    parameters.caption = "kbr scale test";
    Open(parameters);
    EXPECT_EQ(window->GetContentScaling(), glm::vec2(1.5f, 1.5f));
    // 640 x 480 times 1.5 is 960 x 720.
    ExpectAgreement({100, 100, 960, 720});
    // What a settings file stores and gives back at the next start.
    EXPECT_EQ(window->GetUnscaledResolution(), glm::ivec2(640, 480));
}

} // namespace
