// The view area on a started engine: event routing with the status, its own
// keys, the viewport test, near and far, looks applied and read back, and
// gadgets that change the gadget list while it is being walked. Each test has
// an X server of its own.
#include "TestUtil.h"

#include <orvo/core/Camera.h>
#include <orvo/core/Engine.h>
#include <orvo/core/GadgetManager.h>
#include <orvo/core/GeneralOptions.h>
#include <orvo/core/Sidebar.h>

#include <orvo_draw/Scene.h>

#include <kbr/tests/support/LogRecorder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using orvo_test::GadgetResource;
using orvo_test::RecordingGadget;

// glm matrices index the column first, so m[c][r] visits all 16 entries. Returns false at the
// first NaN or infinity.
bool Finite(const glm::mat4& m)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r]))
                return false;
    return true;
}

class ViewareaTest : public ::testing::Test
{
protected:
    // Each test gets a private display and an engine named after the test. log is a member, so it
    // is already recording during StartEngine, and its Dump explains a start that failed.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(kbr_test::UsePrivateDisplay(&error)) << error;
        ASSERT_TRUE(orvo_test::StartEngine(::testing::UnitTest::GetInstance()->current_test_info()->name()))
            << log.Dump();
    }
    // Terminates only when a window exists, so a test whose SetUp stopped before the engine
    // started does not tear down an engine that never ran.
    void TearDown() override
    {
        if (orvo::Engine::Instance().state.window)
            orvo::Terminate();
    }

    static orvo::EngineState& State() { return orvo::Engine::Instance().state; }

    // Gadgets of this resource write their events into journal, which the tests compare.
    // Registration alone also gives a gadget to areas whose look lists the id, as the look tests
    // below rely on.
    std::shared_ptr<GadgetResource> Register(const std::string& name, const std::string& type)
    {
        auto resource = std::make_shared<GadgetResource>(name, type, &journal);
        orvo::AddResource(resource);
        return resource;
    }

    // Returns null when the area has no gadget for id or the gadget is not a RecordingGadget.
    // Callers set fields on the result without checking, so they rely on the gadget existing.
    static std::shared_ptr<RecordingGadget> Held(const orvo::Viewarea& area, const orvo::ResourceId& id)
    {
        const auto found = area.gadgetManager->gadgets.find(id);
        if (found == area.gadgetManager->gadgets.end())
            return nullptr;
        return std::dynamic_pointer_cast<RecordingGadget>(found->second.gadget);
    }

    orvo_test::LogRecorder log;
    std::vector<std::string> journal;
};

TEST_F(ViewareaTest, StatusOfOneGadgetReachesTheLaterOnesAndTheArea)
{
    const auto area = orvo_test::AddViewarea();
    const auto first = Register("first", "A");
    const auto second = Register("second", "B");
    area->gadgetManager->Create(first->id);
    area->gadgetManager->Create(second->id);
    struct Case
    {
        orvo::EventStatus first, second, area;
        const char* secondSees;
    };
    // Each case gives first's result, second's result, the area's return value, and the status the
    // second gadget is pressed with. For Case{1,0,1,"1"}, second is still pressed but sees 1. For
    // Case{0,1,1,"0"}, second sees 0, and its own 1 makes the area return 1. Both gadgets are
    // pressed in every case, first before second.
    for (const Case c : {Case{1, 0, 1, "1"}, Case{0, 1, 1, "0"}, Case{0, 0, 0, "0"}, Case{1, 1, 1, "1"}}) {
        Held(*area, first->id)->result = c.first;
        Held(*area, second->id)->result = c.second;
        journal.clear();
        EXPECT_EQ(area->MouseButtonPressed(orvo::MouseButton::LEFT, orvo::ModKeys()), c.area);
        EXPECT_EQ(journal, (std::vector<std::string>{"A:first press 0", std::string("B:second press ") + c.secondSees}))
            << int(c.first) << int(c.second);
    }
}

TEST_F(ViewareaTest, SidebarAndHomeKeysActOnlyWhenUnhandledAndEnabled)
{
    const auto area = orvo_test::AddViewarea();
    const auto target = Register("target", "T");
    // This runs on the gadget when it is built. It makes the gadget focusable, with the camera
    // placed at (0,0,4) and looking at (0,0,-1).
    target->setup = [](RecordingGadget& g) {
        g.focusable = true;
        g.focusTarget = glm::vec3(0.0f, 0.0f, -1.0f);
        g.focusPosition = glm::vec3(0.0f, 0.0f, 4.0f);
    };
    // Selecting the resource creates its gadget. As the area's first selection, it also moves the
    // camera to the gadget's focus position.
    ASSERT_TRUE(area->sidebar->SelectResource(target->id));
    orvo::Camera& camera = *area->gadgetManager->camera;
    EXPECT_EQ(camera.GetPosition(), glm::vec3(0.0f, 0.0f, 4.0f)) << "the first selection focuses";

    struct Case
    {
        orvo::Key key;
        orvo::EventStatus handled;
        bool shortcuts;
        bool acts;
    };
    // S toggles the sidebar and HOME focuses the camera on the selected gadget. Each acts only
    // when the gadget left the key unhandled (status 0) and key shortcuts are enabled. Turning
    // either condition off must stop the action, but never stop delivery to the gadget.
    for (const Case c : {Case{orvo::Key::S, 0, true, true}, Case{orvo::Key::S, 1, true, false},
                         Case{orvo::Key::S, 0, false, false}, Case{orvo::Key::HOME, 0, true, true},
                         Case{orvo::Key::HOME, 1, true, false}, Case{orvo::Key::HOME, 0, false, false}}) {
        Held(*area, target->id)->result = c.handled;
        State().generalOptions->keyShortcutsEnabled = c.shortcuts;
        // The camera is moved away each round, so "focused" can only mean that HOME moved it back
        // to (0,0,4).
        camera.SetPosition(glm::vec3(5.0f, 5.0f, 5.0f));
        const bool visible = area->sidebar->IsVisible();
        journal.clear();
        area->KeyPressed(c.key, orvo::ModKeys());
        EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
                                [](const std::string& line) { return line.find(" key ") != std::string::npos; }),
                  1)
            << "the gadget always gets the key";
        const bool toggled = area->sidebar->IsVisible() != visible;
        const bool focused = camera.GetPosition() == glm::vec3(0.0f, 0.0f, 4.0f);
        EXPECT_EQ(toggled, c.key == orvo::Key::S && c.acts) << static_cast<int>(c.key) << " " << int(c.handled);
        EXPECT_EQ(focused, c.key == orvo::Key::HOME && c.acts) << static_cast<int>(c.key) << " " << int(c.handled);
    }
}

TEST_F(ViewareaTest, ViewportHoldsItsLeftAndTopEdgesOnly)
{
    const auto area = orvo_test::AddViewarea();
    // Left 10, top 20, width 100, height 50 gives x in [10,110) and y in [20,70). So (10,20) and
    // (109.9,69.9) are inside, while (110,40) and (50,70) fall just outside. NaN and 1e20 must
    // also test as outside.
    area->gadgetManager->scene->SetViewport(10, 20, 100, 50);
    struct Case
    {
        glm::vec2 point;
        bool inside;
    };
    for (const Case c : {Case{{10, 20}, true}, Case{{109.9f, 69.9f}, true}, Case{{110, 40}, false},
                         Case{{50, 70}, false}, Case{{9.9f, 40}, false}, Case{{50, 19.5f}, false},
                         Case{{NAN, 40}, false}, Case{{1e20f, 40}, false}})
        EXPECT_EQ(area->ContainsPoint(c.point), c.inside) << c.point.x << ", " << c.point.y;
}

// Near equal to far once divided by zero in the projection; a pan then made
// the pose NaN, and the NaN was stored.
TEST_F(ViewareaTest, NearAndFarAreClampedAndTheProjectionStaysFinite)
{
    const auto area = orvo_test::AddViewarea();
    const orvo::draw::Scene& scene = *area->gadgetManager->scene;
    struct Case
    {
        float near, far;
        float expectedNear, expectedFar;
    };
    // A near plane below 0.0001, as with zero or a negative value, is raised to 0.0001. A far
    // plane below near is raised to near, so 0.00005 becomes 0.0001. The case 0.5 to 10 stays as
    // given.
    for (const Case c : {Case{0.0f, 0.00005f, 0.0001f, 0.0001f}, Case{0.0001f, 0.0001f, 0.0001f, 0.0001f},
                         Case{0.5f, 10.0f, 0.5f, 10.0f}, Case{-3.0f, -1.0f, 0.0001f, 0.0001f}}) {
        area->SetNearPlane(c.near);
        area->SetFarPlane(c.far);
        EXPECT_EQ(area->nearPlane, c.expectedNear);
        EXPECT_EQ(area->farPlane, c.expectedFar);
        // Even when the area's near equals its far, the scene's far distance must be strictly
        // greater. That keeps the projection and its inverse finite.
        EXPECT_GT(scene.GetFarDistance(), scene.GetNearDistance());
        EXPECT_TRUE(Finite(scene.GetProjectionMat().matrix) && Finite(scene.GetProjectionMat().inverse))
            << c.near << " " << c.far;
    }
    // A one-point focus: near and far at the same tiny distance, then a pan.
    area->SetFarPlane(0.0001f);
    area->SetNearPlane(0.0001f);
    orvo::Camera& camera = *area->gadgetManager->camera;
    const auto& viewport = scene.GetViewport();
    // Drags from the viewport's centre by (30, 20) pixels. The resulting pose must stay finite.
    const glm::vec2 middle((viewport.left + viewport.right) / 2, (viewport.top + viewport.bottom) / 2);
    camera.ScreenMove(middle, middle + glm::vec2(30.0f, 20.0f));
    const orvo::Camera::Pose pose = camera.GetPose();
    EXPECT_TRUE(std::isfinite(pose.position.x) && std::isfinite(pose.target.y) && std::isfinite(pose.up.z));

    // Non-finite values leave the previous 0.0001 in place for both planes.
    area->SetNearPlane(NAN);
    area->SetFarPlane(INFINITY);
    EXPECT_EQ(area->nearPlane, 0.0001f);
    EXPECT_EQ(area->farPlane, 0.0001f);
}

TEST_F(ViewareaTest, LookAppliedComesBackAndPicksTheGadgets)
{
    // Registered before the area exists, so ApplyLook itself must create the gadget for a resource
    // that is already registered.
    const auto early = Register("early", "T"); // registered before the area
    const auto area = orvo_test::AddViewarea();
    orvo::ViewareaLook look;
    look.position = glm::vec4(0.5f, 3.0f, 0.0f, 7.0f);
    look.size = glm::vec4(0.5f, -3.0f, 1.0f, -7.0f);
    look.axes = false;
    look.gridMode = 2;
    look.gridUnits = 0.25f;
    look.sidebarEnabled = true;
    look.sidebarVisible = false;
    look.nearPlane = 0.05f;
    look.farPlane = 300.0f;
    look.camera.target = glm::vec3(1.0f, 0.0f, 0.0f);
    look.camera.position = glm::vec3(1.0f, 0.0f, 6.0f);
    look.camera.up = glm::vec3(0.0f, 1.0f, 0.0f);
    look.camera.fixedRotationEnabled = true;
    look.camera.fixedRotationAxis = glm::vec3(0.0f, 1.0f, 0.0f);
    look.enableCameraAnimator = false;
    look.enableSettings = true;
    orvo::ResourceLook permanent;
    permanent.id = early->id;
    permanent.selectMode = orvo::SelectMode::Permanent;
    permanent.guiEnabled = false;
    orvo::ResourceLook automatic;
    automatic.id = orvo::ResourceId("auto", "T");
    automatic.selectMode = orvo::SelectMode::AutoSelect;
    look.units = {permanent, automatic};

    // After the look is applied, early has a gadget and a Debugger gadget is present although the
    // look does not list it. No camera animator gadget is present with enableCameraAnimator false.
    // The sidebar is hidden, the video toggle is hidden and the options toggle is shown.
    area->ApplyLook(look);
    EXPECT_TRUE(area->gadgetManager->Contains(early->id));
    EXPECT_TRUE(area->gadgetManager->Contains(orvo::ResourceId("Debugger", "Debugger")));
    EXPECT_FALSE(area->gadgetManager->Contains(orvo::ResourceId("Camera Animator", "CameraAnimResource")));
    EXPECT_FALSE(area->sidebar->IsVisible());
    EXPECT_FALSE(area->sidebar->toggleVideo->isVisible());
    EXPECT_TRUE(area->sidebar->toggleOptions->isVisible());

    // Registering "auto" after the look both creates its gadget and selects it in the sidebar.
    const auto later = Register("auto", "T");
    EXPECT_EQ(area->sidebar->selectedId, later->id);
    EXPECT_TRUE(area->gadgetManager->Contains(later->id));

    const orvo::ViewareaLook back = area->GetLook();
    EXPECT_EQ(back.position, look.position);
    EXPECT_EQ(back.size, look.size);
    EXPECT_EQ(back.axes, look.axes);
    EXPECT_EQ(back.gridMode, look.gridMode);
    EXPECT_EQ(back.gridUnits, look.gridUnits);
    EXPECT_EQ(back.sidebarEnabled, true);
    EXPECT_EQ(back.sidebarVisible, false);
    EXPECT_EQ(back.nearPlane, look.nearPlane);
    EXPECT_EQ(back.farPlane, look.farPlane);
    EXPECT_EQ(back.camera.target, look.camera.target);
    EXPECT_EQ(back.camera.position, look.camera.position);
    // up is compared within 1e-6 rather than exactly, unlike the other camera vectors.
    EXPECT_NEAR(glm::distance(back.camera.up, look.camera.up), 0.0f, 1e-6f);
    EXPECT_EQ(back.camera.fixedRotationEnabled, true);
    EXPECT_EQ(back.camera.fixedRotationAxis, look.camera.fixedRotationAxis);
    EXPECT_EQ(back.enableCameraAnimator, false);
    EXPECT_EQ(back.enableSettings, true);

    struct Unit
    {
        std::string id;
        orvo::SelectMode mode;
        bool gui, select;
    };
    // Here the units come back ordered by their ToString text ("Debugger:Debugger", "T:auto",
    // "T:early") and include the Debugger with gui and select off. early keeps the guiEnabled
    // false from the look.
    const std::vector<Unit> expected = {
        {"Debugger:Debugger", orvo::SelectMode::Permanent, false, false},
        {"T:auto", orvo::SelectMode::AutoSelect, true, true},
        {"T:early", orvo::SelectMode::Permanent, false, true},
    };
    ASSERT_EQ(back.units.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(back.units[i].id.ToString(), expected[i].id);
        EXPECT_EQ(back.units[i].selectMode, expected[i].mode) << expected[i].id;
        EXPECT_EQ(back.units[i].guiEnabled, expected[i].gui) << expected[i].id;
        EXPECT_EQ(back.units[i].selectEnabled, expected[i].select) << expected[i].id;
    }
}

TEST_F(ViewareaTest, ReplacedAndRemovedResourcesRebuildAndDropTheirGadgets)
{
    const auto area = orvo_test::AddViewarea();
    auto shown = Register("shown", "T");
    // ResetGadgets must put a new gadget under the same id in place of the one Create returned.
    const auto gadget = area->gadgetManager->Create(shown->id);
    shown->ResetGadgets();
    EXPECT_NE(area->gadgetManager->gadgets.at(shown->id).gadget, gadget);

    // A replacement releases the registry's reference before the gadgets go;
    // the gadget manager's entry keeps the old resource alive until its gadget
    // has ended.
    // (No weak reference here: it would keep the freed memory from the
    // sanitizer's eyes.)
    const orvo::ResourceId id = shown->id;
    // Drops the test's own reference, so only the registry and the gadget manager's entry hold the
    // old resource.
    shown.reset();
    journal.clear();
    // A resource with the same name and type replaces the old one. The first journal line must be
    // the old gadget's terminate, with no scene instances left, and the id must still have a
    // gadget afterwards.
    orvo::AddResource(std::make_shared<GadgetResource>(id.name, id.type, &journal));
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.front(), "T:shown terminate, scene instances 0");
    EXPECT_TRUE(area->gadgetManager->Contains(id));

    // The prefix "sh" matches the name "shown", so its gadget goes with the resource.
    orvo::RemoveResourcesWithPrefix("sh");
    EXPECT_FALSE(area->gadgetManager->Contains(id));
}

// A gadget's press may remove its own resource (and so its gadget), an update
// may add a resource (and so a gadget): the walk once ran on under them.
TEST_F(ViewareaTest, GadgetsChangingTheListDuringAWalkDoNotStopIt)
{
    const auto area = orvo_test::AddViewarea();
    orvo::ViewareaLook look;
    orvo::ResourceLook unit;
    unit.selectMode = orvo::SelectMode::Permanent;
    // The look lists all six ids as Permanent before any of them exist. So each Register below
    // creates a gadget, including "added" when it is registered in the middle of an update.
    for (const char* name : {"a", "b", "c", "d", "e", "added"}) {
        unit.id = orvo::ResourceId(name, "T");
        look.units.push_back(unit);
    }
    area->ApplyLook(look);
    std::vector<std::shared_ptr<GadgetResource>> resources;
    for (const char* name : {"a", "b", "c", "d", "e"})
        resources.push_back(Register(name, "T"));
    // b's press removes b's own resource. c's press removes d, which has not been pressed yet.
    Held(*area, resources[1]->id)->onPress = [] { orvo::RemoveResourcesWithPrefix("b"); };
    Held(*area, resources[2]->id)->onPress = [] { orvo::RemoveResourcesWithPrefix("d"); };
    journal.clear();
    area->MouseButtonPressed(orvo::MouseButton::LEFT, orvo::ModKeys());
    std::vector<std::string> presses;
    for (const std::string& line : journal)
        if (line.find(" press ") != std::string::npos)
            presses.push_back(line);
    // The walk goes on after each removal: a, b and c are pressed, d is skipped because it was
    // removed before its turn, and e is still pressed.
    EXPECT_EQ(presses, (std::vector<std::string>{"T:a press 0", "T:b press 0", "T:c press 0", "T:e press 0"}));
    EXPECT_FALSE(area->gadgetManager->Contains(resources[1]->id));

    std::vector<std::string> updated;
    std::shared_ptr<GadgetResource> added;
    // a registers "added" while the update walk is running. The !added guard keeps this to one
    // registration even if the update runs again.
    Held(*area, resources[0]->id)->onUpdate = [&] {
        updated.push_back("a");
        if (!added)
            added = Register("added", "T");
    };
    Held(*area, resources[2]->id)->onUpdate = [&] { updated.push_back("c"); };
    Held(*area, resources[4]->id)->onUpdate = [&] { updated.push_back("e"); };
    orvo::Update();
    // Only gadgets with an onUpdate record anything. b and d are gone and "added" has no callback,
    // so the record is a, c, e, and the new gadget exists after the update.
    EXPECT_EQ(updated, (std::vector<std::string>{"a", "c", "e"}));
    EXPECT_TRUE(area->gadgetManager->Contains(orvo::ResourceId("added", "T")));
}

// The sidebar's visibility moves the canvas edge only while the sidebar is
// enabled; the gadgets hear of the new canvas size either way.
TEST_F(ViewareaTest, SidebarVisibilityResizesTheCanvasAndTellsTheGadgets)
{
    const auto area = orvo_test::AddViewarea();
    const auto shown = Register("shown", "T");
    area->gadgetManager->Create(shown->id);
    CEGUI::Window* canvas = area->GetRenderCanvas();
    const CEGUI::UDim withSidebar = canvas->getWidth();
    // Cleared so the check below sees the flag set by the visibility change itself.
    State().viewControl->settingsChanged = false;

    journal.clear();
    orvo::SetSidebarVisible(0, false);
    EXPECT_FALSE(area->sidebar->IsVisible());
    EXPECT_EQ(canvas->getWidth(), CEGUI::UDim(1.0f, 0.0f));
    // The gadget is told the canvas's new pixel width as a whole number.
    const std::string fullWidth = std::to_string(static_cast<unsigned>(canvas->getPixelSize().d_width));
    EXPECT_EQ(journal, std::vector<std::string>{"T:shown resized " + fullWidth});
    EXPECT_EQ(area->toggleSidebarButton->getProperty("Glyph"), "Icons16px/left");
    EXPECT_TRUE(State().viewControl->settingsChanged);
    orvo::SetSidebarVisible(0, true);
    EXPECT_EQ(canvas->getWidth(), withSidebar);
    EXPECT_EQ(area->toggleSidebarButton->getProperty("Glyph"), "Icons16px/right");

    // A click on the toggle button toggles as well.
    CEGUI::WindowEventArgs click(area->toggleSidebarButton);
    // The sidebar was made visible just before, so the click's toggle must hide it.
    area->toggleSidebarButton->fireEvent(CEGUI::PushButton::EventClicked, click);
    EXPECT_FALSE(area->sidebar->IsVisible());

    // With the sidebar disabled, showing it leaves the canvas width as it was, but the gadget
    // still gets its one resize entry.
    area->sidebarEnabled = false;
    const CEGUI::UDim before = canvas->getWidth();
    journal.clear();
    orvo::SetSidebarVisible(0, true);
    EXPECT_EQ(canvas->getWidth(), before);
    EXPECT_EQ(journal.size(), 1u) << "still resized";

    // Both toolbar toggles hidden: the toolbar goes and the panels take its place.
    CEGUI::Window* scroll = area->sidebar->scrollPanel;
    const CEGUI::URect built = scroll->getArea();
    // Hiding one toolbar toggle keeps the toolbar. Hiding both removes it, and the scroll panel's
    // top moves up to the toolbar's top. Showing one again restores the panel's exact built area.
    orvo::SetCameraAnimatorVisible(0, false);
    EXPECT_TRUE(area->sidebar->toolbar->isVisible());
    orvo::SetSettingsVisible(0, false);
    EXPECT_FALSE(area->sidebar->toolbar->isVisible());
    EXPECT_EQ(scroll->getArea().d_min.d_y, area->sidebar->toolbar->getArea().d_min.d_y);
    orvo::SetSettingsVisible(0, true);
    EXPECT_TRUE(area->sidebar->toolbar->isVisible());
    EXPECT_EQ(scroll->getArea(), built);
}

// Showing or hiding the axes changes what is drawn: the next frame draws.
TEST_F(ViewareaTest, AxesChangeDrawsOneFrame)
{
    const auto area = orvo_test::AddViewarea();
    // Updates until a frame without a buffer swap, up to 200 times, so redraws already pending do
    // not count against the check below.
    for (int i = 0; i < 200; ++i) {
        const uint64_t before = kbr_test::GetSwapCount();
        orvo::Update();
        if (kbr_test::GetSwapCount() == before)
            break;
    }
    const uint64_t before = kbr_test::GetSwapCount();
    // One change followed by five updates must swap exactly once: the change draws one frame and
    // the later idle updates draw none.
    orvo::SetAxesVisible(0, false);
    for (int i = 0; i < 5; ++i)
        orvo::Update();
    EXPECT_EQ(kbr_test::GetSwapCount() - before, 1u);
    EXPECT_FALSE(orvo::IsAxesVisible(0));
    // Index 5 has no area, so the read gives false and the set below changes nothing.
    EXPECT_FALSE(orvo::IsAxesVisible(5));
    orvo::SetAxesVisible(5, true); // no area there: nothing
}

} // namespace
