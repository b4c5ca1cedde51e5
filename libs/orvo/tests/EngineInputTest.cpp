// Input from another X client (xdotool, python3-xlib) through the window into
// the engine's handlers, in an X server of the test's own so that the pointer
// and the focus are ours alone.
#include "TestUtil.h"

#include <orvo/core/Camera.h>
#include <orvo/core/CameraController.h>
#include <orvo/core/Engine.h>
#include <orvo/core/GeneralOptions.h>
#include <orvo/core/ViewControl.h>

#include <orvo_draw/RenderSystem.h>
#include <orvo_draw/Scene.h>

#include <kbr/tests/support/LogRecorder.h>

#include <CEGUI/CEGUI.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

struct KeyEvent
{
    int key;
    int mods;
    bool operator==(const KeyEvent& other) const { return key == other.key && mods == other.mods; }
};

std::ostream& operator<<(std::ostream& stream, const KeyEvent& event)
{
    return stream << "(" << event.key << ", " << event.mods << ")";
}

class EngineInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(kbr_test::UsePrivateDisplay(&error)) << error;
        if (!kbr_test::HaveTool("xdotool"))
            GTEST_SKIP() << "xdotool is needed";
        ASSERT_TRUE(orvo_test::StartEngine(::testing::UnitTest::GetInstance()->current_test_info()->name()))
            << log.Dump();
        id = std::to_string(static_cast<std::uintptr_t>(orvo::GetWindowHandle()));
        orvo::SetKeyDownCallback([this](const orvo::Key& key, const orvo::ModKeys& mods) {
            downs.push_back({static_cast<int>(key), mods.bits});
        });
        orvo::SetKeyUpCallback([this](const orvo::Key& key, const orvo::ModKeys& mods) {
            ups.push_back({static_cast<int>(key), mods.bits});
        });
        orvo::SetFileDropCallback([this](const std::vector<std::string>& paths) { drops.push_back(paths); });
        Xdotool("windowfocus --sync " + id + " mousemove --sync --window " + id + " 10 10");
        Settle();
    }
    void TearDown() override
    {
        if (!terminated && orvo::Engine::Instance().state.window)
            orvo::Terminate();
    }

    bool terminated = false;

    static orvo::EngineState& State() { return orvo::Engine::Instance().state; }

    void Xdotool(const std::string& arguments)
    {
        int status = -1;
        kbr_test::RunCommand("xdotool " + arguments, &status);
        EXPECT_EQ(status, 0) << arguments;
    }

    // Frames for a while, so that what X has sent has arrived.
    static void Settle(int milliseconds = 300) { orvo_test::Settle(milliseconds); }

    orvo_test::LogRecorder log;
    std::string id;
    std::vector<KeyEvent> downs;
    std::vector<KeyEvent> ups;
    std::vector<std::vector<std::string>> drops;
};

TEST_F(EngineInputTest, MouseMoveIsStored)
{
    Xdotool("mousemove --sync --window " + id + " 100 50");
    EXPECT_TRUE(orvo_test::UpdateUntil([] { return State().viewControl->mousePosition == glm::vec2(100, 50); }))
        << State().viewControl->mousePosition.x << ", " << State().viewControl->mousePosition.y;
}

TEST_F(EngineInputTest, KeysReachTheCallbacksOnceWithTheirModifiers)
{
    // Held past the server's auto-repeat delay: repeats, if the server sends
    // any, are dropped.
    Xdotool("keydown a");
    Settle(1200);
    Xdotool("keyup a");
    // The release comes after every press and repeat the server sent.
    ASSERT_TRUE(orvo_test::UpdateUntil([this] { return !ups.empty(); }));
    Settle();
    EXPECT_EQ(downs, (std::vector<KeyEvent>{{65, 0}}));
    EXPECT_EQ(ups, (std::vector<KeyEvent>{{65, 0}}));

    // A repeat through the window's own dispatch, in case the server sent none.
    downs.clear();
    kbr_test::InjectKey(orvo::GetWindow(), 66, 1, 0);
    kbr_test::InjectKey(orvo::GetWindow(), 66, 2, 0);
    kbr_test::InjectKey(orvo::GetWindow(), 66, 2, 0);
    EXPECT_EQ(downs, (std::vector<KeyEvent>{{66, 0}}));

    downs.clear();
    ups.clear();
    Xdotool("key ctrl+shift+a");
    // The release of a follows its press; the modifiers' own keys may come too.
    ASSERT_TRUE(orvo_test::UpdateUntil([this] {
        return std::any_of(ups.begin(), ups.end(), [](const KeyEvent& up) { return up.key == 65; });
    }));
    Settle();
    ASSERT_FALSE(downs.empty());
    EXPECT_EQ(downs.back(), (KeyEvent{65, 3}));
}

TEST_F(EngineInputTest, TabWithShortcutsAsksForADrawAndReachesTheCallback)
{
    ASSERT_TRUE(State().generalOptions->keyShortcutsEnabled);
    ASSERT_TRUE(orvo_test::UpdateUntil([] { return !State().redraw; }));
    // Read inside the callback: the frame that delivers the key clears the flag by drawing.
    bool redrawSeen = false;
    orvo::SetKeyDownCallback([&](const orvo::Key& key, const orvo::ModKeys&) {
        if (key == orvo::Key::TAB)
            redrawSeen = State().redraw;
        downs.push_back({static_cast<int>(key), 0});
    });
    Xdotool("key Tab");
    ASSERT_TRUE(orvo_test::UpdateUntil([this] { return !downs.empty(); }));
    Settle();
    EXPECT_EQ(downs, (std::vector<KeyEvent>{{258, 0}}));
    EXPECT_TRUE(redrawSeen);
}

TEST_F(EngineInputTest, DroppedFilesArriveOnceInOrder)
{
    if (!kbr_test::HaveTool("/usr/bin/python3") ||
        kbr_test::RunCommand("/usr/bin/python3 -c 'import Xlib' 2>&1").find("Error") != std::string::npos)
        GTEST_SKIP() << "python3-xlib is needed";
    const std::vector<std::string> paths = {"/tmp/first.ply", "/tmp/with blank.obj", "/tmp/third"};
    std::string command = "/usr/bin/python3 " ORVO_TEST_DATA_DIR "/xdnd_drop.py " + id;
    for (const std::string& path : paths)
        command += " '" + path + "'";
    std::thread source([&] {
        int status = -1;
        const std::string output = kbr_test::RunCommand(command + " 2>&1", &status);
        EXPECT_EQ(status, 0) << output;
    });
    const bool arrived = orvo_test::UpdateUntil([this] { return !drops.empty(); });
    source.join();
    ASSERT_TRUE(arrived);
    Settle();
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0], paths);
}

TEST_F(EngineInputTest, ShownBlockerDropsKeysAndFilesButNotMouseMoves)
{
    CEGUI::Window* panel = CEGUI::WindowManager::getSingleton().createWindow("DefaultWindow", "test_blocker");
    State().guiSystem.GetRoot()->addChild(panel);
    CEGUI::Window* ownPanel = State().autoBlocker.panel;
    State().autoBlocker.panel = panel;
    ASSERT_TRUE(orvo::Engine::Instance().IsBlockerShown());

    Xdotool("key a");
    kbr_test::InjectFileDrop(orvo::GetWindow(), {"/tmp/x"});
    Xdotool("mousemove --sync --window " + id + " 120 60");
    // The move comes after the key: once it is seen, so is the key.
    EXPECT_TRUE(
        orvo_test::UpdateUntil([] { return State().viewControl->mousePosition == glm::vec2(120, 60); }));
    Settle();
    EXPECT_TRUE(downs.empty());
    EXPECT_TRUE(ups.empty());
    EXPECT_TRUE(drops.empty());
    EXPECT_EQ(State().viewControl->mousePosition, glm::vec2(120, 60));

    State().guiSystem.GetRoot()->removeChild(panel);
    State().autoBlocker.panel = ownPanel;
    kbr_test::InjectFileDrop(orvo::GetWindow(), {"/tmp/x"});
    EXPECT_EQ(drops.size(), 1u);
    CEGUI::WindowManager::getSingleton().destroyWindow(panel);
}

TEST_F(EngineInputTest, ResizeReachesTheRenderSystemAndTheWindowScene)
{
    Xdotool("windowsize --sync " + id + " 800 600");
    EXPECT_TRUE(orvo_test::UpdateUntil(
        [] { return State().viewControl->renderSystem->GetFrameBufferSize() == glm::uvec2(800, 600); }));
    const auto& viewport = State().viewControl->windowScene->GetViewport();
    EXPECT_EQ(viewport.left, 0);
    EXPECT_EQ(viewport.top, 0);
    EXPECT_EQ(viewport.right, 800);
    EXPECT_EQ(viewport.bottom, 600);
}

TEST_F(EngineInputTest, ReleaseAfterACameraDragEndsItAndMarksTheLooksChanged)
{
    orvo::CameraController& controller = *State().viewControl->cameraController;
    auto scene = std::make_shared<orvo::draw::Scene>(0, 0, 100000, 100000);
    controller.AddScene(scene, std::make_shared<orvo::Camera>(scene.get()));
    controller.InjectMouseMove(5.0, 5.0);
    controller.InjectMouseMove(6.0, 6.0);
    controller.ActivateSceneUnderMouse(CEGUI::MiddleButton, CEGUI::MiddleMouse);
    ASSERT_FALSE(State().viewControl->settingsChanged);
    // The frame that sees the release stores the looks at once.
    const std::string stored = State().intermediateDirectory + "viewareas.bin";
    std::filesystem::remove(stored);
    Xdotool("click 1");
    EXPECT_TRUE(orvo_test::UpdateUntil([&] { return std::filesystem::exists(stored); }));
    // Already ended by the release: nothing left to end.
    EXPECT_FALSE(controller.DeactivateArea());
    controller.RemoveScenes(1);
}

// A key handler that ends the framework: the engine and its window are still
// in use by the dispatch that called it, and by the Update around it.
// Terminate is final within a process, so each way is a test of its own.
class EngineTerminateTest : public EngineInputTest
{
protected:
    enum class Way { Update, ReducedFrame, WindowCallback };

    void TerminateFromKey(Way way)
    {
        int calls = 0;
        orvo::SetKeyDownCallback([&](const orvo::Key&, const orvo::ModKeys&) {
            ++calls;
            orvo::Terminate();
            terminated = true;
        });
        if (way != Way::WindowCallback) {
            Xdotool("key a");
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!terminated && std::chrono::steady_clock::now() < end) {
                if (way == Way::Update)
                    orvo::Update();
                else
                    orvo::Engine::Instance().ReducedFrame();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        } else {
            kbr_test::InjectKey(orvo::GetWindow(), 65, 1, 0);
        }
        EXPECT_TRUE(terminated);
        EXPECT_EQ(calls, 1);
        EXPECT_THROW(orvo::Update(), std::logic_error) << "the framework has ended";
    }
};

TEST_F(EngineTerminateTest, FromAKeyCallbackDuringUpdate)
{
    TerminateFromKey(Way::Update);
}

TEST_F(EngineTerminateTest, FromAKeyCallbackDuringAReducedFrame)
{
    TerminateFromKey(Way::ReducedFrame);
}

TEST_F(EngineTerminateTest, FromAKeyCallbackOfTheWindowOutsideUpdate)
{
    TerminateFromKey(Way::WindowCallback);
}

} // namespace
