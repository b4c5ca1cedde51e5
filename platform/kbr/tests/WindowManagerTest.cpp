// Maximising and iconifying need a window manager, which bare Xvfb lacks: these
// tests start openbox in an X server of their own and drive it with xdotool.

#include <kbr/Window.h>
#include <kbr/tests/support/EventRecorder.h>
#include <kbr/tests/support/GlTest.h>

#include <gtest/gtest.h>
#include <TestWaits.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace {

class WindowManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!kbr_test::HaveTool("xdotool") || !kbr_test::HaveTool("openbox") || !kbr_test::HaveTool("xprop"))
            GTEST_SKIP() << "xdotool, openbox or xprop is not installed";
        std::string error;
        ASSERT_TRUE(kbr_test::UsePrivateDisplay(&error)) << error;
        ASSERT_TRUE(kbr_test::StartWindowManager(&error)) << error;
    }

    void Open(const kbr::Window::InitParameters& parameters)
    {
        window = kbr_test::GetWindow(parameters);
        window->ObserverRegister(&recorder, 15);
        id = kbr_test::RunCommand("xdotool search --sync --onlyvisible --name '^" + parameters.caption +
                                  "$' | head -n 1");
        while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
            id.pop_back();
        ASSERT_FALSE(id.empty());
    }

    // The window manager answers when it gets to it, which a busy machine can
    // put off for seconds.
    [[nodiscard]] bool Poll(const std::function<bool()>& done, test_waits::Place where = {})
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do {
            window->PollEvents();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < end);
        test_waits::RanOut(where, 30000);
        return false;
    }

    bool Has(const std::string& line) const { return std::find(log.begin(), log.end(), "A: " + line) != log.end(); }

    std::shared_ptr<kbr::Window> window;
    std::string id;
    std::vector<std::string> log;
    kbr_test::EventRecorder recorder{"A", log};
};

TEST_F(WindowManagerTest, IconifyAndRestoreAreReportedAndIconifiedFollows)
{
    kbr::Window::InitParameters parameters;
    parameters.caption = "kbr iconify test";
    Open(parameters);
    ASSERT_TRUE(Poll([&] { return !window->IsIconified(); }));

    kbr_test::RunCommand("xdotool windowminimize " + id);
    EXPECT_TRUE(Poll([&] { return window->IsIconified(); }));
    EXPECT_TRUE(Has("iconify 1"));

    kbr_test::RunCommand("xdotool windowactivate " + id);
    EXPECT_TRUE(Poll([&] { return !window->IsIconified(); }));
    EXPECT_TRUE(Has("iconify 0"));
    window->ObserverRemove(&recorder);
}

TEST_F(WindowManagerTest, MaximisedWindowIsReportedMaximisedAndFillsTheScreen)
{
    kbr::Window::InitParameters parameters;
    parameters.caption = "kbr maximise test";
    parameters.maximized = true;
    Open(parameters);
    EXPECT_TRUE(Poll([&] { return window->IsMaximized(); }));
    // The work area less the decorations: far larger than the 640 x 480 asked for.
    EXPECT_TRUE(Poll([&] { return window->GetWidth() > 1800 && window->GetHeight() > 900; }));
    EXPECT_GT(window->GetWidth(), 1800);
    EXPECT_GT(window->GetHeight(), 900);
    EXPECT_FALSE(window->IsFullscreen());

    // Back to a window of its own size through the window's own call.
    window->SetWindowedMode(640, 480, 100, 100);
    EXPECT_TRUE(Poll([&] { return window->GetResolution() == glm::ivec2(640, 480); }));
    EXPECT_EQ(window->GetResolution(), glm::ivec2(640, 480));
    EXPECT_TRUE(Poll([&] { return !window->IsMaximized(); }));
    window->ObserverRemove(&recorder);
}

} // namespace
