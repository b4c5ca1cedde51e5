/*
 * Exercises kbr::Window's event dispatch on the shared test window by calling its GLFW callbacks
 * directly through the injection helpers, so no window-server events are needed. Two
 * EventRecorders, A and B, share one log. The order of lines in it shows which observers heard an
 * event and in what order. SetUp registers A before B for every event kind, and TearDown removes
 * both. One test builds a window of its own to check that an observer may destroy it in the middle
 * of a dispatch.
 */
#include <kbr/Queries.h>
#include <kbr/Window.h>
#include <kbr/tests/support/EventRecorder.h>
#include <kbr/tests/support/GlTest.h>
#include <kbr/tests/support/LogRecorder.h>

#include <glm/common.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

using kbr_test::EventRecorder;
using Lines = std::vector<std::string>;

namespace {

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Polling before registering drains pending events, so they do not land in this test's
        // log.
        window = kbr_test::GetWindow();
        window->PollEvents();
        // Mask 15 sets all four bits the mask test checks, so both recorders hear every kind of
        // event.
        window->ObserverRegister(&first, 15);
        window->ObserverRegister(&second, 15);
    }
    void TearDown() override
    {
        // The window outlives each test, so recorders that are fixture members must be removed
        // before they are destroyed.
        window->ObserverRemove(&first);
        window->ObserverRemove(&second);
    }

    std::shared_ptr<kbr::Window> window;
    Lines log;
    EventRecorder first{"A", log};
    EventRecorder second{"B", log};
};

TEST_F(WindowTest, InjectedEventsReachEveryObserverInRegistrationOrder)
{
    struct Case
    {
        const char* name;
        std::function<void(kbr::Window&)> inject;
        Lines lines;
    };
    // Each case lists the lines one injection produces. A zero-size resize is still delivered, as
    // both a resize and a framebuffer event. Key actions follow GLFW: 2 is a repeat, 1 a press, 0
    // a release.
    const std::vector<Case> cases = {
        {"zero resize", [](kbr::Window& w) { kbr_test::InjectResize(w, 0, 0); }, {"resize 0 0", "framebuffer 0 0"}},
        {"content scale", [](kbr::Window& w) { kbr_test::InjectContentScale(w, 1.5f, 2.0f); }, {"scale 1.5 2"}},
        {"auto-repeat", [](kbr::Window& w) { kbr_test::InjectKey(w, 65, 2, 1); }, {"keydown 65 1 repeat"}},
        {"press and release",
         [](kbr::Window& w) {
             kbr_test::InjectKey(w, 300, 1, 0);
             kbr_test::InjectKey(w, 300, 0, 0);
         },
         {"keydown 300 0", "keyup 300 0"}},
        {"drop", [](kbr::Window& w) { kbr_test::InjectFileDrop(w, {"/tmp/b.ply", "/tmp/a b.obj"}); }, {"drop /tmp/b.ply /tmp/a b.obj"}},
        {"iconify", [](kbr::Window& w) { kbr_test::InjectIconify(w, true); }, {"iconify 1"}},
        {"restore", [](kbr::Window& w) { kbr_test::InjectIconify(w, false); }, {"iconify 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        c.inject(*window);
        Lines expected;
        // Each line is heard by A and then B before the next event's lines start, e.g. press and
        // release gives A keydown, B keydown, A keyup, B keyup.
        for (const std::string& line : c.lines) {
            expected.push_back("A: " + line);
            expected.push_back("B: " + line);
        }
        EXPECT_EQ(log, expected);
    }
}

TEST_F(WindowTest, CharactersArriveAsTheirByteWhenOneByteHoldsThem)
{
    // The character callback the window gave GLFW, called with code points.
    GLFWwindow* native = window->GetWindowPtr();
    // Setting null returns the callback in place, and setting it back leaves the window as it was.
    GLFWcharfun character = glfwSetCharCallback(native, nullptr);
    glfwSetCharCallback(native, character);
    ASSERT_NE(character, nullptr);
    // Code points 0 to 255 arrive as that byte; 256, 0x20AC and 0x1F600 do not fit in one byte and
    // produce no event.
    for (unsigned codepoint : {65u, 0u, 233u, 255u, 256u, 0x20ACu, 0x1F600u})
        character(native, codepoint);
    EXPECT_EQ(log, (Lines{"A: char 65", "B: char 65", "A: char 0", "B: char 0", "A: char 233", "B: char 233",
                          "A: char 255", "B: char 255"}));
}

TEST_F(WindowTest, IconifiedAndContentScaleFollowTheEvents)
{
    EXPECT_FALSE(window->IsIconified());
    kbr_test::InjectIconify(*window, true);
    EXPECT_TRUE(window->IsIconified());
    // A real poll must not undo the injected state: the iconified flag follows events only.
    window->PollEvents();
    EXPECT_TRUE(window->IsIconified());
    kbr_test::InjectIconify(*window, false);
    EXPECT_FALSE(window->IsIconified());

    const glm::vec2 before = window->GetContentScaling();
    EXPECT_GT(before.x, 0.0f);
    EXPECT_GT(before.y, 0.0f);
    kbr_test::InjectContentScale(*window, 2.0f, 1.25f);
    EXPECT_EQ(window->GetContentScaling(), glm::vec2(2.0f, 1.25f));
    // The original scale is restored, because the shared window goes on to later tests.
    kbr_test::InjectContentScale(*window, before.x, before.y);
    EXPECT_EQ(window->GetContentScaling(), before);
}

TEST_F(WindowTest, RemovedObserversHearNothingMoreEvenFromInsideADispatch)
{
    // A removes B while handling an event: B does not get that event either.
    first.after = [this](const std::string& line) {
        // B is removed while A handles keydown 65, when B is next in line for that same event; B
        // still must not hear it.
        if (line == "keydown 65 0")
            window->ObserverRemove(&second);
    };
    kbr_test::InjectKey(*window, 66, 1, 0);
    kbr_test::InjectKey(*window, 65, 1, 0);
    kbr_test::InjectKey(*window, 67, 1, 0);
    EXPECT_EQ(log, (Lines{"A: keydown 66 0", "B: keydown 66 0", "A: keydown 65 0", "A: keydown 67 0"}));

    // An observer that removes itself, and one registered again keeps its place.
    log.clear();
    // A now removes itself after recording its line; B, removed above, is registered again.
    first.after = [this](const std::string&) { window->ObserverRemove(&first); };
    window->ObserverRegister(&second, 15);
    kbr_test::InjectKey(*window, 68, 1, 0);
    kbr_test::InjectKey(*window, 69, 1, 0);
    // A hears 68 and is then gone, so 69 reaches only B. While both were registered, B still came
    // after A.
    EXPECT_EQ(log, (Lines{"A: keydown 68 0", "B: keydown 68 0", "B: keydown 69 0"}));
}

TEST_F(WindowTest, MaskBitsChooseTheKindsOfEvent)
{
    // Only A is left, so every line in the log is A's.
    window->ObserverRemove(&second);
    struct Case
    {
        unsigned mask;
        Lines lines;
    };
    // The bits, as this test shows them: 1 passes none of these three events, 2 passes keys, 4
    // passes resize with framebuffer, 8 passes drops, and 15 passes all.
    const std::vector<Case> cases = {
        {1, {}}, {2, {"keydown 70 0"}}, {4, {"resize 5 6", "framebuffer 5 6"}}, {8, {"drop x"}},
        {15, {"keydown 70 0", "resize 5 6", "framebuffer 5 6", "drop x"}},
    };
    for (const Case& c : cases) {
        log.clear();
        // Registering an observer that is already registered replaces its mask rather than adding
        // to it or duplicating it: going from 2 to 4, the key line disappears, and 15 gives each
        // line once.
        window->ObserverRegister(&first, c.mask);
        kbr_test::InjectKey(*window, 70, 1, 0);
        kbr_test::InjectResize(*window, 5, 6);
        kbr_test::InjectFileDrop(*window, {"x"});
        Lines expected;
        for (const std::string& line : c.lines)
            expected.push_back("A: " + line);
        EXPECT_EQ(log, expected) << c.mask;
    }
}

// An observer that asks the window for its size hears the injected one, 0 x 0
// as a minimised window reports it included; afterwards the real size again.
TEST_F(WindowTest, InjectedResizeIsTheSizeTheWindowReportsDuringItsCallbacks)
{
    // The size the window reports outside any injected event.
    const glm::ivec2 real = window->GetUnscaledResolution();
    std::vector<glm::ivec2> seen;
    first.after = [&](const std::string& line) {
        if (line.rfind("resize", 0) == 0 || line.rfind("framebuffer", 0) == 0) {
            seen.push_back(window->GetUnscaledResolution());
            seen.push_back(window->GetResolution());
        }
    };
    kbr_test::InjectResize(*window, 0, 0);
    kbr_test::InjectResize(*window, 5, 6);
    first.after = nullptr;
    // Each injection runs the resize and framebuffer callbacks, and each callback records two
    // sizes, giving four entries per injection. The scaled resolution reports the injected size
    // too, not that size times the content scale.
    const std::vector<glm::ivec2> expected = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {5, 6}, {5, 6}, {5, 6}, {5, 6}};
    EXPECT_EQ(seen, expected);
    // Once the injection returns, the window reports its real size again.
    EXPECT_EQ(window->GetUnscaledResolution(), real);
}

TEST_F(WindowTest, SwapCountGrowsByOnePerSwap)
{
    // The counter takes no window, so only the difference across the three swaps is checked.
    const uint64_t before = kbr_test::GetSwapCount();
    for (int i = 0; i < 3; ++i)
        window->SwapBuffers();
    EXPECT_EQ(kbr_test::GetSwapCount(), before + 3);
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(WindowTest, DefaultParametersGiveTheirSizeAndANullObserverIsRefused)
{
    EXPECT_EQ(window->GetUnscaledResolution(), glm::ivec2(640, 480));
    const glm::vec2 scale = window->GetContentScaling();
    // The framebuffer size is the unscaled 640 x 480 times the content scale, rounded: a scale of
    // 1.5 gives 960 x 720.
    EXPECT_EQ(window->GetResolution(), glm::ivec2(glm::round(glm::vec2(640, 480) * scale)));
    EXPECT_EQ(window->GetWidth(), window->GetResolution().x);
    EXPECT_EQ(window->GetHeight(), window->GetResolution().y);
    EXPECT_FALSE(window->IsFullscreen());
    EXPECT_FALSE(window->IsMaximized());
    EXPECT_FALSE(window->ShouldClose());

    orvo_test::LogRecorder recorder;
    // The call is refused with exactly one logged error.
    window->ObserverRegister(nullptr, 15);
    EXPECT_EQ(recorder.Count(utils::LogEntry::Error, "A null observer cannot be registered.",
                             "kbr::Window::ObserverRegister"),
              1u);
}

// An observer that destroys the window it listens to, from inside that
// window's dispatch: the rest of the dispatch must not touch it.
TEST_F(WindowTest, AnObserverMayDestroyItsWindowDuringADispatch)
{
    struct Case
    {
        const char* name;
        bool inPoll; // an event of the window system, else delivered straight
    };
    for (const Case& c : {Case{"from PollEvents", true}, Case{"delivered straight", false}}) {
        SCOPED_TRACE(c.name);
        Lines heard;
        // A window of its own, since destroying the shared one would leave later tests without it.
        auto own = std::make_unique<kbr::Window>(kbr::Window::InitParameters{});
        EventRecorder a{"X", heard};
        EventRecorder b{"Y", heard};
        own->ObserverRegister(&a, 15);
        own->ObserverRegister(&b, 15);
        kbr::Window* raw = own.get();
        // X destroys the window from inside its first event; Y, registered after X, must hear
        // nothing of it.
        a.after = [&own](const std::string&) { own.reset(); };
        if (c.inPoll) {
            // A real resize request, whose answer from the server arrives through PollEvents.
            glfwSetWindowSize(raw->GetWindowPtr(), 321, 123);
            // The server's answer comes when it gets to it: seconds on a busy machine.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            // own becomes null inside the dispatch and ends the loop; raw is used for the calls
            // because own may already have been reset.
            while (own && std::chrono::steady_clock::now() < end) {
                raw->PollEvents();
                if (own)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        } else {
            // Delivered straight to the key callback, outside any poll.
            kbr_test::InjectKey(*raw, 65, 1, 0);
        }
        EXPECT_FALSE(own);
        ASSERT_EQ(heard.size(), 1u) << "Y heard nothing of the gone window";
        // The single line recorded must be X's.
        EXPECT_EQ(heard[0].rfind("X: ", 0), 0u) << heard[0];
    }
    // The other window goes on.
    glfwMakeContextCurrent(window->GetWindowPtr());
    // The shared window must still poll after the other window is gone.
    window->PollEvents();
}

} // namespace

