// The frame loop draws only when asked, and what it draws, in order, read
// back from the X server. Each test has an X server of its own.
#include "TestUtil.h"

#include <orvo/core/Engine.h>
#include <orvo/core/GeneralOptions.h>
#include <orvo/core/ViewControl.h>

#include <orvo_draw/RenderSystem.h>
#include <orvo_draw/Scene.h>

#include <kbr/ArrayObject.h>
#include <kbr/Queries.h>
#include <kbr/tests/support/LogRecorder.h>

#include <CEGUI/CEGUI.h>

#include <gtest/gtest.h>

namespace {

class EngineFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(kbr_test::UsePrivateDisplay(&error)) << error;
        ASSERT_TRUE(orvo_test::StartEngine(::testing::UnitTest::GetInstance()->current_test_info()->name()))
            << log.Dump();
    }
    void TearDown() override
    {
        if (orvo::Engine::Instance().state.window)
            orvo::Terminate();
    }

    static orvo::EngineState& State() { return orvo::Engine::Instance().state; }

    // Swaps made by count idle frames.
    static uint64_t SwapsOver(int count)
    {
        const uint64_t before = kbr_test::GetSwapCount();
        for (int i = 0; i < count; ++i)
            orvo::Update();
        return kbr_test::GetSwapCount() - before;
    }

    // Until a frame draws nothing although every event the X server has sent
    // so far was handled before it (a round trip queues them all): the GUI
    // has settled, and no late Expose from a busy server is still on its way.
    [[nodiscard]] static bool Settled(test_waits::Place where = {})
    {
        return orvo_test::UpdateUntil(
            [] {
                orvo_test::RoundTrip();
                return SwapsOver(1) == 0;
            },
            30000, where);
    }

    // A scene over the whole window: without one the render system draws nothing
    // into the window.
    static void AddWindowScene()
    {
        State().viewControl->renderSystem->AddScene(std::make_shared<orvo::draw::Scene>(0, 0, 640, 480));
        State().redraw = true;
    }

    orvo_test::LogRecorder log;
};

TEST_F(EngineFrameTest, DrawsOnlyWhenSomethingAsks)
{
    EXPECT_EQ(SwapsOver(1), 1u) << "the first frame draws";
    // The GUI settles within a few frames; from then on idle frames draw nothing.
    ASSERT_TRUE(Settled());
    EXPECT_EQ(SwapsOver(100), 0u);

    State().redraw = true;
    EXPECT_EQ(SwapsOver(10), 1u);
    EXPECT_FALSE(State().redraw);

    State().generalOptions->optimizedRendering = false;
    EXPECT_EQ(SwapsOver(10), 10u);
    State().generalOptions->optimizedRendering = true;
    EXPECT_EQ(SwapsOver(10), 0u);
}

TEST_F(EngineFrameTest, ExposeDrawsWithTheRedrawFlagClear)
{
    ASSERT_TRUE(Settled());
    const std::string id = std::to_string(static_cast<std::uintptr_t>(orvo::GetWindowHandle()));
    const uint64_t before = kbr_test::GetSwapCount();
    kbr_test::RunCommand("xdotool windowunmap --sync " + id + " windowmap --sync " + id);
    EXPECT_TRUE(orvo_test::UpdateUntil([&] { return kbr_test::GetSwapCount() > before; }));
    EXPECT_FALSE(State().redraw);
}

TEST_F(EngineFrameTest, WaitCircleKeepsTheGuiDrawing)
{
    ASSERT_TRUE(Settled());
    CEGUI::Window* circle = CEGUI::WindowManager::getSingleton().createWindow("DarkOrvo/WaitCircleLarge");
    State().guiSystem.GetRoot()->addChild(circle);
    // Spinning, the GUI turns dirty again within a few milliseconds of frame time.
    EXPECT_EQ(SwapsOver(5), 5u);
    State().guiSystem.GetRoot()->removeChild(circle);
    CEGUI::WindowManager::getSingleton().destroyWindow(circle);
}

TEST_F(EngineFrameTest, ResourcesSeeZeroFirstThenTheFrameTime)
{
    // Fresh start: no frame has run yet.
    auto resource = std::make_shared<orvo_test::RecordingResource>("steps");
    orvo::AddResource(resource);
    orvo::Update();
    ASSERT_EQ(resource->steps.size(), 1u);
    EXPECT_EQ(resource->steps[0], 0.0f);

    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    orvo::Update();
    ASSERT_EQ(resource->steps.size(), 2u);
    EXPECT_GE(resource->steps[1], 0.019f);
    EXPECT_LT(resource->steps[1], 5.0f);

    // The time a frame's own updates take counts to the next frame's step.
    resource->pause = std::chrono::milliseconds(30);
    orvo::Update();
    orvo::Update();
    ASSERT_EQ(resource->steps.size(), 4u);
    EXPECT_GE(resource->steps[3], 0.029f);

    orvo::Engine::Instance().ReducedFrame();
    EXPECT_EQ(resource->steps.size(), 4u) << "the reduced frame updates the GUI only";
}

TEST_F(EngineFrameTest, RenderOrderBackgroundGuiThenBorders)
{
    AddWindowScene();
    CEGUI::Window* button = CEGUI::WindowManager::getSingleton().createWindow("DarkOrvo/PushButton");
    button->setArea(CEGUI::URect(CEGUI::UDim(0, 20), CEGUI::UDim(0, 20), CEGUI::UDim(0, 220), CEGUI::UDim(0, 120)));
    State().guiSystem.GetRoot()->addChild(button);

    orvo::ViewareaLook left;
    left.size = glm::vec4(0.5f, 0.0f, 1.0f, 0.0f);
    orvo::ViewareaLook right = left;
    right.position = glm::vec4(0.5f, 0.0f, 0.0f, 0.0f);
    State().borderLines = orvo::Engine::BuildBorderLines({left, right});
    State().redraw = true;
    orvo::Update();

    const std::string png = orvo_test::CaptureWindow("EngineFrameTest_render_order");
    EXPECT_EQ(orvo_test::PixelHex(png, 480, 300), "3D3D3D") << png;
    EXPECT_EQ(orvo_test::PixelHex(png, 120, 70), "5D5D5D") << png;
    // Edges on the window's own boundary may fall outside it; the shared inner
    // edge lands on one of the two columns beside x = 0.5.
    const std::string at319 = orvo_test::ColumnColours(png, 319, 480);
    const std::string at320 = orvo_test::ColumnColours(png, 320, 480);
    EXPECT_TRUE(at319 == "#1A1A1A" || at320 == "#1A1A1A") << at319 << " / " << at320 << " in " << png;
    EXPECT_EQ(kbr::GetError(), "");
    EXPECT_EQ(log.CountContaining(utils::LogEntry::Type::Error, {"OpenGL error"}), 0u) << log.Dump();
}

TEST_F(EngineFrameTest, BorderVertices)
{
    orvo::ViewareaLook whole;
    orvo::ViewareaLook left;
    left.size = glm::vec4(0.5f, 0.0f, 1.0f, 0.0f);
    orvo::ViewareaLook right = left;
    right.position = glm::vec4(0.5f, 40.0f, 0.0f, 40.0f);
    struct Case
    {
        std::vector<orvo::ViewareaLook> looks;
        std::vector<float> vertices;
    };
    const Case cases[] = {
        {{}, {}},
        {{whole}, {0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 0, 1, 1}},
        // Pixel parts are ignored; the shared edge at x = 0.5 comes twice.
        {{left, right},
         {0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 1, 0.5f, 1, 0.5f, 0, 0.5f, 1,
          0.5f, 0, 1, 0, 0.5f, 0, 0.5f, 1, 0.5f, 1, 1, 1, 1, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(orvo::Engine::BuildBorderVertices(c.looks), c.vertices);
        const std::shared_ptr<kbr::ArrayObject> lines = orvo::Engine::BuildBorderLines(c.looks);
        EXPECT_EQ(lines->GetVertexCount(), c.vertices.size() / 2);
    }

    // No view areas: the frame draws no borders and raises no GL error.
    State().borderLines = orvo::Engine::BuildBorderLines({});
    State().redraw = true;
    orvo::Update();
    EXPECT_EQ(log.CountContaining(utils::LogEntry::Type::Error, {"OpenGL error"}), 0u) << log.Dump();
}


TEST_F(EngineFrameTest, CloseRequestHidesTheWindowWithoutSavingThatFrame)
{
    if (kbr_test::RunCommand("/usr/bin/python3 -c 'import Xlib' 2>&1").find("Error") != std::string::npos)
        GTEST_SKIP() << "python3-xlib is needed";
    orvo::Update();
    const std::string options = State().generalOptions->GetPath();
    ASSERT_TRUE(std::filesystem::is_regular_file(options)) << "the first frame saves the options";
    const auto written = std::filesystem::last_write_time(options);

    const std::string id = std::to_string(static_cast<std::uintptr_t>(orvo::GetWindowHandle()));
    int status = -1;
    kbr_test::RunCommand("/usr/bin/python3 " ORVO_TEST_DATA_DIR "/wm_delete.py " + id, &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(orvo_test::UpdateUntil([] { return orvo::GetWindow().ShouldClose(); }));
    EXPECT_FALSE(orvo::IsOpen());

    State().generalOptions->dirty = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    orvo::Update();
    // The server has carried out the hiding before another client asks.
    orvo_test::RoundTrip();
    EXPECT_NE(kbr_test::RunCommand("xwininfo -id " + id).find("IsUnMapped"), std::string::npos);
    EXPECT_FALSE(orvo::IsOpen());
    EXPECT_EQ(std::filesystem::last_write_time(options), written);
}


TEST_F(EngineFrameTest, IconifiedWindowPollsButUpdatesSavesAndDrawsNothing)
{
    auto resource = std::make_shared<orvo_test::RecordingResource>("iconified");
    orvo::AddResource(resource);
    orvo::Update();
    ASSERT_EQ(resource->steps.size(), 1u);

    // Bare Xvfb has no window manager to iconify with; the event comes through
    // the window's own dispatch.
    kbr_test::InjectIconify(orvo::GetWindow(), true);
    State().redraw = true;
    State().generalOptions->dirty = true;
    bool dropped = false;
    orvo::SetFileDropCallback([&](const std::vector<std::string>&) { dropped = true; });
    kbr_test::InjectFileDrop(orvo::GetWindow(), {"/tmp/a"});
    EXPECT_EQ(SwapsOver(5), 0u);
    EXPECT_EQ(resource->steps.size(), 1u);
    EXPECT_TRUE(State().generalOptions->dirty);
    EXPECT_TRUE(dropped) << "events still reach the handlers";

    kbr_test::InjectIconify(orvo::GetWindow(), false);
    EXPECT_EQ(SwapsOver(1), 1u);
    EXPECT_FALSE(State().generalOptions->dirty);
    EXPECT_EQ(resource->steps.size(), 2u);
}


TEST_F(EngineFrameTest, ExportedResourceFunctionsNotify)
{
    std::vector<std::string> calls;
    for (int kind : {0, 1, 2})
        orvo::Engine::Instance().Subscribe(&calls, kind, [&calls, kind](const void* argument) {
            calls.push_back(std::to_string(kind) + " " + static_cast<const orvo::ResourceId*>(argument)->name);
        });
    orvo::AddResource(std::make_shared<orvo_test::RecordingResource>("scans/a"));
    orvo::AddResource(std::make_shared<orvo_test::RecordingResource>("scans/a"));
    orvo::AddResource(std::make_shared<orvo_test::RecordingResource>("scan"));
    orvo::RemoveResourcesWithPrefix("");
    EXPECT_EQ(calls, (std::vector<std::string>{"0 scans/a", "1 scans/a", "0 scan"}));
    calls.clear();
    orvo::RemoveAllResources();
    // The built-ins go too.
    EXPECT_EQ(calls, (std::vector<std::string>{"2 Camera Animator", "2 Debugger", "2 scans/a", "2 scan"}));
    orvo::Engine::Instance().Unsubscribe(&calls);
}

} // namespace
