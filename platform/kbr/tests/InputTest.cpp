// Real X input from a second process (xdotool), in an X server of this test
// program's own, so the pointer and the keyboard focus are ours alone.

#include <kbr/Window.h>
#include <kbr/tests/support/EventRecorder.h>
#include <kbr/tests/support/GlTest.h>

#include <gtest/gtest.h>
#include <TestWaits.h>

#include <algorithm>
#include <chrono>
#include <thread>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

using kbr_test::EventRecorder;
using Lines = std::vector<std::string>;

namespace {

class InputTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        ASSERT_TRUE(kbr_test::UsePrivateDisplay(&error)) << error;
    }

    void SetUp() override
    {
        if (!kbr_test::HaveTool("xdotool"))
            GTEST_SKIP() << "xdotool is not installed";
        kbr::Window::InitParameters parameters;
        parameters.caption = "kbr input test";
        window = kbr_test::GetWindow(parameters);
        // The server is ours: the caption finds our window and no other.
        int status = -1;
        id = kbr_test::RunCommand("xdotool search --sync --onlyvisible --name '^kbr input test$' | head -n 1", &status);
        while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
            id.pop_back();
        ASSERT_FALSE(id.empty());
        // Let the window be mapped and settle before input starts.
        Xdotool("windowfocus --sync " + id + " mousemove --sync --window " + id + " 5 5");
        Pump(300);
        window->ObserverRegister(&first, 15);
        window->ObserverRegister(&second, 15);
    }
    void TearDown() override
    {
        if (window) {
            window->ObserverRemove(&first);
            window->ObserverRemove(&second);
        }
    }

    static void Xdotool(const std::string& arguments)
    {
        int status = -1;
        const std::string output = kbr_test::RunCommand("xdotool " + arguments + " 2>&1", &status);
        ASSERT_EQ(status, 0) << arguments << ": " << output;
    }

    // Polls until done() or the time is up. The server hands input on when it
    // gets to it, which a busy machine can put off for seconds.
    [[nodiscard]] bool Poll(const std::function<bool()>& done, int milliseconds = 30000,
                            test_waits::Place where = {})
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        do {
            window->PollEvents();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < end);
        test_waits::RanOut(where, milliseconds);
        return false;
    }
    // Polls for that long: for the window to settle, where there is nothing to wait for.
    void Pump(int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        do {
            window->PollEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < end);
    }

    // The lines of observer A (without its prefix) that start with one of the kinds.
    Lines Of(const std::string& observer, std::initializer_list<const char*> kinds) const
    {
        Lines lines;
        for (const std::string& line : log)
            for (const char* kind : kinds)
                if (line.rfind(observer + ": " + kind + " ", 0) == 0)
                    lines.push_back(line.substr(observer.size() + 2));
        return lines;
    }

    bool Has(const std::string& line) const
    {
        return std::find(log.begin(), log.end(), "A: " + line) != log.end();
    }

    // Every event reached A and then B, one call each.
    void ExpectPairs() const
    {
        ASSERT_EQ(log.size() % 2, 0u);
        for (size_t i = 0; i < log.size(); i += 2) {
            EXPECT_EQ(log[i].substr(0, 3), "A: ") << i;
            EXPECT_EQ(log[i + 1], "B: " + log[i].substr(3)) << i;
        }
    }

    std::shared_ptr<kbr::Window> window;
    std::string id;
    Lines log;
    EventRecorder first{"A", log};
    EventRecorder second{"B", log};
};

TEST_F(InputTest, PointerMovesClicksAndScrollsArriveWithGlfwValues)
{
    Xdotool("mousemove --sync --window " + id + " 30 40");
    EXPECT_TRUE(Poll([&] { return Has("move 30 40"); }));

    struct Case
    {
        const char* command;
        Lines expected;
    };
    // X buttons 1 left, 2 middle, 3 right, 4 and 5 the wheel; modifiers 1 shift,
    // 2 control, 4 alt.
    const std::vector<Case> cases = {
        {"click 1", {"down 0 0", "up 0 0"}},
        {"click 3", {"down 1 0", "up 1 0"}},
        {"click 2", {"down 2 0", "up 2 0"}},
        {"keydown shift click 1 keyup shift", {"down 0 1", "up 0 1"}},
        {"keydown ctrl click 3 keyup ctrl", {"down 1 2", "up 1 2"}},
        {"keydown alt click 2 keyup alt", {"down 2 4", "up 2 4"}},
        {"click 4", {"wheel 0 1"}},
        {"click 5", {"wheel 0 -1"}},
    };
    for (const Case& c : cases) {
        log.clear();
        Xdotool(c.command);
        EXPECT_TRUE(Poll([&] { return Of("A", {"down", "up", "wheel"}).size() >= c.expected.size(); }))
            << c.command;
        EXPECT_EQ(Of("A", {"down", "up", "wheel"}), c.expected) << c.command;
        EXPECT_EQ(Of("B", {"down", "up", "wheel"}), c.expected) << c.command;
        ExpectPairs();
    }
}

TEST_F(InputTest, TypedKeysAndCharactersArriveWithGlfwCodes)
{
    log.clear();
    Xdotool("type --delay 20 Ab");
    Xdotool("key Tab F11");
    // xdotool releases shift before the letter; the modifier bits say what
    // was held at each event.
    const Lines keys = {"keydown 340 0", "keydown 65 1", "keyup 340 1", "keyup 65 0", "keydown 66 0", "keyup 66 0",
                        "keydown 258 0", "keyup 258 0", "keydown 300 0", "keyup 300 0"};
    EXPECT_TRUE(Poll([&] { return Of("A", {"keydown", "keyup"}).size() >= keys.size(); }));
    EXPECT_EQ(Of("A", {"keydown", "keyup"}), keys);
    EXPECT_EQ(Of("A", {"char"}), (Lines{"char 65", "char 98"}));
    EXPECT_EQ(Of("B", {"keydown", "keyup", "char"}), Of("A", {"keydown", "keyup", "char"}));
    ExpectPairs();
}

TEST_F(InputTest, WindowSizeAndMoveFromTheServerArrive)
{
    log.clear();
    Xdotool("windowsize --sync " + id + " 300 200");
    EXPECT_TRUE(Poll([&] { return Has("resize 300 200") && Has("framebuffer 300 200"); }));
    EXPECT_TRUE(Has("resize 300 200"));
    EXPECT_TRUE(Has("framebuffer 300 200"));
    EXPECT_EQ(window->GetResolution(), glm::ivec2(300, 200));

    Xdotool("windowmove --sync " + id + " 70 80");
    EXPECT_TRUE(Poll([&] { return Has("windowmove 70 80"); }));
    EXPECT_EQ(window->GetPosition(), glm::ivec2(70, 80));
    ExpectPairs();
}

TEST_F(InputTest, RemovedObserverReceivesNoMoreRealEvents)
{
    // B is removed by A while A handles the first click.
    first.after = [this](const std::string& line) {
        if (line.rfind("down", 0) == 0)
            window->ObserverRemove(&second);
    };
    log.clear();
    Xdotool("click 1 click 3");
    EXPECT_TRUE(Poll([&] { return Of("A", {"down", "up"}).size() >= 4; }));
    EXPECT_EQ(Of("A", {"down", "up"}), (Lines{"down 0 0", "up 0 0", "down 1 0", "up 1 0"}));
    EXPECT_TRUE(Of("B", {"down", "up"}).empty());
}

TEST_F(InputTest, DroppedPathsArriveInOrderThroughTheDropCallback)
{
    // XDND cannot be scripted here: call the callback the window gave GLFW.
    log.clear();
    GLFWwindow* native = window->GetWindowPtr();
    GLFWdropfun drop = glfwSetDropCallback(native, nullptr);
    glfwSetDropCallback(native, drop);
    ASSERT_NE(drop, nullptr);
    const char* paths[] = {"/data/z.ply", "/data/a.png", "/data/m.obj"};
    drop(native, 3, paths);
    EXPECT_EQ(log, (Lines{"A: drop /data/z.ply /data/a.png /data/m.obj", "B: drop /data/z.ply /data/a.png /data/m.obj"}));
}

} // namespace
