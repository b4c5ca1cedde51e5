// The view-area options window on a started engine with two view areas: what
// Refresh shows, what each handler writes into the target, and, under real X
// input (xdotool, an X server of the test's own), the right click that opens
// it, the drop list below its edge, typing, leaving, and a restart.
#include "TestUtil.h"

#include <orvo/core/Camera.h>
#include <orvo/core/Engine.h>
#include <orvo/core/GadgetManager.h>
#include <orvo/core/ViewControl.h>
#include <orvo/core/Viewarea.h>
#include <orvo/gui/GuiViewareaOptions.h>

#include <orvo_draw/Scene.h>

#include <kbr/tests/support/LogRecorder.h>

#include <CEGUI/CEGUI.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The window is 800 by 600 px. Area 0 covers the left half (x 0 to 400) and area 1 the right half
// (x 400 to 800), each at full height, with their sidebars hidden.
const std::string kTwoAreas = R"({"orvo": {"version": "1.0", "width": 800, "height": 600, "views": [
    {"position": "0,0;0,0", "size": "0.5,0;1,0", "sidebar-visible": false},
    {"position": "0.5,0;0,0", "size": "0.5,0;1,0", "sidebar-visible": false}]}})";

orvo::EngineState& State()
{
    return orvo::Engine::Instance().state;
}

orvo::ViewControl& Control()
{
    return *State().viewControl;
}

orvo::GuiViewareaOptions& Options()
{
    return *Control().viewareaOptions;
}

orvo::Viewarea& Area(size_t index)
{
    // at() throws on an index past the current areas instead of reading beyond the vector.
    return *Control().viewareas.at(index);
}

orvo::draw::Scene& SceneOf(size_t index)
{
    return *Area(index).gadgetManager->scene;
}

orvo::Camera& CameraOf(size_t index)
{
    return *Area(index).gadgetManager->camera;
}

CEGUI::Window* Child(const char* name)
{
    // Only direct children of the options window are searched.
    return Options().window->getChild(name);
}

CEGUI::Combobox* Combo(const char* name)
{
    return static_cast<CEGUI::Combobox*>(Child(name));
}

CEGUI::Spinner* Spin(const char* name)
{
    return static_cast<CEGUI::Spinner*>(Child(name));
}

CEGUI::ToggleButton* Axes()
{
    return static_cast<CEGUI::ToggleButton*>(Child("check_drawaxes"));
}

// The shown item's text; "" with none selected.
std::string Shown(const char* combo)
{
    const CEGUI::ListboxItem* item = Combo(combo)->getSelectedItem();
    return item == nullptr ? std::string() : std::string(item->getText().c_str());
}

std::string SpinText(const char* name)
{
    // The spinner's value is read as text from its inner edit box.
    return Spin(name)->getChild("__auto_editbox__")->getText().c_str();
}

// The user's pick of that item, as the toolkit reports it.
void Accept(const char* combo, size_t index)
{
    CEGUI::Combobox* box = Combo(combo);
    // Selecting an item does not fire the accept event, so the event is fired here by hand with
    // the combo box as its window.
    box->setItemSelectState(box->getListboxItemFromIndex(index), true);
    CEGUI::WindowEventArgs args(box);
    box->fireEvent(CEGUI::Combobox::EventListSelectionAccepted, args, CEGUI::Combobox::EventNamespace);
}

void ClickReset()
{
    // The click is fired as an event, with no pointer or X input involved.
    CEGUI::WindowEventArgs args(Child("btn_cam_reset"));
    Child("btn_cam_reset")->fireEvent(CEGUI::PushButton::EventClicked, args, CEGUI::PushButton::EventNamespace);
}

// The view options of each stored look, as Python's struct reads "viewareas.bin":
// axes, grid mode, grid units, near, far.
std::string StoredViewOptions(const std::string& folder)
{
    int status = -1;
    // ORVO_TEST_DATA_DIR is a string literal joined to the script path at compile time.
    const std::string text = kbr_test::RunCommand(
        "/usr/bin/python3 " ORVO_TEST_DATA_DIR "/look_records.py options " + folder + "viewareas.bin", &status);
    EXPECT_EQ(status, 0) << text;
    // Each output line describes one view area, in area order.
    return orvo_test::Trimmed(text);
}

// A look's view values before each row.
void Defaults(size_t area)
{
    // Each case and each test starts from these values, so nothing carries over from an earlier
    // row.
    orvo::draw::Scene& scene = SceneOf(area);
    scene.groundGrid = orvo::draw::GroundGrid::None;
    scene.gridUnits = 1.0f;
    Area(area).SetAxesVisible(true);
    Area(area).SetNearPlane(0.01f);
    Area(area).SetFarPlane(1000.0f);
    CameraOf(area).SetFixedRotationEnabled(false);
    CameraOf(area).SetFixedRotationAxis(glm::vec3(0, 1, 0));
}

class GuiViewareaOptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(kbr_test::UsePrivateDisplay(&error)) << error;
        // A failed start prints the log recorded during it.
        ASSERT_TRUE(orvo_test::StartEngine(::testing::UnitTest::GetInstance()->current_test_info()->name(),
                                           kTwoAreas))
            << log.Dump();
        ASSERT_EQ(Control().viewareas.size(), 2u);
    }
    void TearDown() override
    {
        if (orvo::Engine::Instance().state.window)
            orvo::Terminate();
    }

    orvo_test::LogRecorder log;
};

TEST_F(GuiViewareaOptionsTest, BuiltHiddenOnTheRootWithItsItems)
{
    orvo::GuiViewareaOptions& options = Options();
    EXPECT_EQ(options.window->getParent(), Control().rootWindow);
    EXPECT_FALSE(options.window->isVisible());
    EXPECT_FALSE(options.armed);
    EXPECT_EQ(options.target, nullptr);
    // The window is 400 by 175 px.
    EXPECT_EQ(options.window->getPixelSize(), CEGUI::Sizef(400, 175));
    const std::vector<std::vector<std::string>> items = {
        {"None", "Plane XY", "Plane YZ", "Plane ZX"},
        {"Orbit", "Orbit Pos X", "Orbit Neg X", "Orbit Pos Y", "Orbit Neg Y", "Orbit Pos Z", "Orbit Neg Z"}};
    const char* combos[] = {"combo_ground", "combo_cameramode"};
    for (size_t c = 0; c < 2; ++c) {
        ASSERT_EQ(Combo(combos[c])->getItemCount(), items[c].size());
        for (size_t i = 0; i < items[c].size(); ++i) {
            EXPECT_EQ(Combo(combos[c])->getListboxItemFromIndex(i)->getText(), items[c][i]);
            // Each item's ID is its index, so "None" and "Orbit" are both 0.
            EXPECT_EQ(Combo(combos[c])->getListboxItemFromIndex(i)->getID(), i);
        }
        EXPECT_TRUE(Combo(combos[c])->isReadOnly());
    }
    // Without a validator in the edit box the layout could not have set this.
    EXPECT_EQ(Spin("spin_projnear")->getChild("__auto_editbox__")->getProperty("ValidationString"), "-?\\d*\\.?\\d*");

    // Nothing can change before a target is set and the window refreshed.
    Spin("spin_projnear")->setCurrentValue(5);
    Accept("combo_ground", 2);
    EXPECT_EQ(SceneOf(0).groundGrid, orvo::draw::GroundGrid::None);
    EXPECT_EQ(SceneOf(1).groundGrid, orvo::draw::GroundGrid::None);
}

TEST_F(GuiViewareaOptionsTest, RefreshShowsTheTargetsValues)
{
    using orvo::draw::GroundGrid;
    struct Case
    {
        const char* what;
        std::function<void(orvo::Viewarea&)> setup;
        std::string ground;
        std::string mode;
        bool axes;
        float units;
        float nearPlane;
        float farPlane;
    };
    // The raw number is cast, so a case can use a mode that no combo item shows, such as 7.
    const auto grid = [](uint32_t mode) {
        return [mode](orvo::Viewarea& a) { a.gadgetManager->scene->groundGrid = static_cast<GroundGrid>(mode); };
    };
    // The axis is set first and then fixed rotation is turned on.
    const auto fixed = [](glm::vec3 axis) {
        return [axis](orvo::Viewarea& a) {
            a.gadgetManager->camera->SetFixedRotationAxis(axis);
            a.gadgetManager->camera->SetFixedRotationEnabled(true);
        };
    };
    // A worked number: 2^-23 is about 1.19e-7, so a component of 1e-7 still counts as the +Y axis
    // while 1.2e-7 does not. In "fixed off" the axis is -Z but fixed rotation stays disabled, so
    // "Orbit" is shown.
    const std::vector<Case> cases = {
        {"defaults", [](orvo::Viewarea&) {}, "None", "Orbit", true, 1.0f, 0.01f, 1000.0f},
        {"grid XY", grid(1), "Plane XY", "Orbit", true, 1.0f, 0.01f, 1000.0f},
        {"grid YZ", grid(2), "Plane YZ", "Orbit", true, 1.0f, 0.01f, 1000.0f},
        {"grid ZX", grid(3), "Plane ZX", "Orbit", true, 1.0f, 0.01f, 1000.0f},
        // No item: nothing selected, and the scene keeps its value.
        {"grid 7", grid(7), "", "Orbit", true, 1.0f, 0.01f, 1000.0f},
        {"+X", fixed({1, 0, 0}), "None", "Orbit Pos X", true, 1.0f, 0.01f, 1000.0f},
        {"-X", fixed({-1, 0, 0}), "None", "Orbit Neg X", true, 1.0f, 0.01f, 1000.0f},
        {"+Y", fixed({0, 1, 0}), "None", "Orbit Pos Y", true, 1.0f, 0.01f, 1000.0f},
        {"-Y", fixed({0, -1, 0}), "None", "Orbit Neg Y", true, 1.0f, 0.01f, 1000.0f},
        {"+Z", fixed({0, 0, 1}), "None", "Orbit Pos Z", true, 1.0f, 0.01f, 1000.0f},
        {"-Z", fixed({0, 0, -1}), "None", "Orbit Neg Z", true, 1.0f, 0.01f, 1000.0f},
        // Each component within 2^-23 of the axis, or not.
        {"+Y within", fixed({1e-7f, 1, 0}), "None", "Orbit Pos Y", true, 1.0f, 0.01f, 1000.0f},
        {"+Y beyond", fixed({1.2e-7f, 1, 0}), "None", "Orbit", true, 1.0f, 0.01f, 1000.0f},
        {"diagonal", fixed({1, 1, 0}), "None", "Orbit", true, 1.0f, 0.01f, 1000.0f},
        {"fixed off",
         [](orvo::Viewarea& a) { a.gadgetManager->camera->SetFixedRotationAxis(glm::vec3(0, 0, -1)); }, "None",
         "Orbit", true, 1.0f, 0.01f, 1000.0f},
        {"no axes", [](orvo::Viewarea& a) { a.SetAxesVisible(false); }, "None", "Orbit", false, 1.0f, 0.01f,
         1000.0f},
        {"units", [](orvo::Viewarea& a) { a.gadgetManager->scene->gridUnits = 2.5f; }, "None", "Orbit", true, 2.5f,
         0.01f, 1000.0f},
        {"near far",
         [](orvo::Viewarea& a) {
             a.SetNearPlane(0.5f);
             a.SetFarPlane(200.0f);
         },
         "None", "Orbit", true, 1.0f, 0.5f, 200.0f},
    };
    orvo::GuiViewareaOptions& options = Options();
    for (const Case& c : cases) {
        Defaults(1);
        c.setup(Area(1));
        // Snapshots taken before the refresh show that filling the controls changed nothing in the
        // area.
        const GroundGrid gridBefore = SceneOf(1).groundGrid;
        const glm::vec3 axisBefore = CameraOf(1).GetFixedRotationAxis();
        // The flag is cleared so that any write-back during Refresh would show up.
        Control().settingsChanged = false;

        options.target = &Area(1);
        // Refresh reads from the target and arms the window.
        options.Refresh();
        EXPECT_TRUE(options.armed) << c.what;
        EXPECT_EQ(Shown("combo_ground"), c.ground) << c.what;
        EXPECT_EQ(Shown("combo_cameramode"), c.mode) << c.what;
        EXPECT_EQ(Axes()->isSelected(), c.axes) << c.what;
        EXPECT_EQ(Spin("spin_gridunits")->getCurrentValue(), c.units) << c.what;
        EXPECT_EQ(Spin("spin_projnear")->getCurrentValue(), c.nearPlane) << c.what;
        EXPECT_EQ(Spin("spin_projfar")->getCurrentValue(), c.farPlane) << c.what;
        // Filling the controls wrote nothing back.
        EXPECT_FALSE(Control().settingsChanged) << c.what;
        EXPECT_EQ(SceneOf(1).groundGrid, gridBefore) << c.what;
        EXPECT_EQ(CameraOf(1).GetFixedRotationAxis(), axisBefore) << c.what;
        EXPECT_EQ(Area(1).nearPlane, c.nearPlane) << c.what;
    }
    // The last case left the grid at None.
    EXPECT_EQ(Combo("combo_ground")->getText(), "None");
    // The grid mode of 7 again, with the window on screen for a frame.
    SceneOf(1).groundGrid = static_cast<GroundGrid>(7);
    options.window->show();
    options.Refresh();
    // A mode with no item clears both the shown text and the selection.
    EXPECT_EQ(Combo("combo_ground")->getText(), "");
    EXPECT_EQ(Combo("combo_ground")->getSelectedItem(), nullptr);
    // After one frame with the window shown, the area still holds 7, so the empty combo box wrote
    // nothing back.
    orvo::Update();
    EXPECT_EQ(static_cast<uint32_t>(SceneOf(1).groundGrid), 7u);
}

TEST_F(GuiViewareaOptionsTest, HandlersWriteIntoTheTargetAndShowWhatWasStored)
{
    orvo::GuiViewareaOptions& options = Options();
    Defaults(0);
    Defaults(1);
    options.target = &Area(1);
    options.Refresh();
    // One update first, so the flag cleared next starts clean, and each case's flag comes only
    // from what that case did.
    orvo::Update();
    Control().settingsChanged = false;

    struct Case
    {
        const char* what;
        std::function<void()> act;
        std::function<void()> check;
        // -1: not the window's to say (camera moves mark on their own).
        int marked;
    };
    // In "near 0" the value 0 is raised to 0.0001. In "far below near" a far plane of 1 is raised
    // to the near value 5, and the drawn distance is the next float above 5.
    const std::vector<Case> cases = {
        {"Plane YZ", [] { Accept("combo_ground", 2); },
         [] {
             EXPECT_EQ(SceneOf(1).groundGrid, orvo::draw::GroundGrid::YZ);
             EXPECT_EQ(Shown("combo_ground"), "Plane YZ");
         },
         1},
        {"grid units", [] { Spin("spin_gridunits")->setCurrentValue(2.5); },
         [] {
             EXPECT_EQ(SceneOf(1).gridUnits, 2.5f);
             EXPECT_EQ(SpinText("spin_gridunits"), "2.5");
         },
         1},
        {"no axes", [] { Axes()->setSelected(false); },
         [] {
             EXPECT_FALSE(Area(1).IsAxesVisible());
             EXPECT_FALSE(Axes()->isSelected());
         },
         1},
        {"near 0", [] { Spin("spin_projnear")->setCurrentValue(0); },
         [] {
             // Floats are compared exactly, because the clamp stores the literal 0.0001f.
             EXPECT_EQ(Area(1).nearPlane, 0.0001f);
             EXPECT_EQ(Spin("spin_projnear")->getCurrentValue(), 0.0001f);
             EXPECT_EQ(SpinText("spin_projnear"), "0.0001");
         },
         1},
        // The far plane is kept at the near one and drawn one float beyond it.
        {"far below near",
         [] {
             Spin("spin_projnear")->setCurrentValue(5);
             Spin("spin_projfar")->setCurrentValue(1);
         },
         [] {
             EXPECT_EQ(Area(1).farPlane, 5.0f);
             EXPECT_EQ(Spin("spin_projfar")->getCurrentValue(), 5.0);
             EXPECT_EQ(SceneOf(1).GetFarDistance(), std::nextafter(5.0f, INFINITY));
         },
         1},
        {"Orbit Neg Y", [] { Accept("combo_cameramode", 4); },
         [] {
             EXPECT_TRUE(CameraOf(1).IsFixedRotationEnabled());
             EXPECT_EQ(CameraOf(1).GetFixedRotationAxis(), glm::vec3(0, -1, 0));
             EXPECT_EQ(Shown("combo_cameramode"), "Orbit Neg Y");
         },
         -1},
        {"Orbit", [] { Accept("combo_cameramode", 0); },
         [] {
             EXPECT_FALSE(CameraOf(1).IsFixedRotationEnabled());
             EXPECT_EQ(CameraOf(1).GetFixedRotationAxis(), glm::vec3(0, -1, 0));
             EXPECT_EQ(Shown("combo_cameramode"), "Orbit");
         },
         -1},
        {"reset",
         [] {
             // "Orbit Pos Z" is accepted first, so the unchanged combo box text after the reset
             // shows the box was not read again.
             Accept("combo_cameramode", 5);
             CameraOf(1).SetPosition(glm::vec3(7, 8, 9));
             ClickReset();
         },
         [] {
             EXPECT_EQ(CameraOf(1).GetPosition(), glm::vec3(2, 2, 2));
             EXPECT_FALSE(CameraOf(1).IsFixedRotationEnabled());
             EXPECT_EQ(Shown("combo_cameramode"), "Orbit Pos Z") << "not read again";
         },
         -1},
        {"disarmed",
         [] {
             // While the window is disarmed, both handlers change nothing, so the earlier 2.5 and
             // YZ stay.
             Options().armed = false;
             Spin("spin_gridunits")->setCurrentValue(4);
             Accept("combo_ground", 3);
             Options().armed = true;
         },
         [] {
             EXPECT_EQ(SceneOf(1).gridUnits, 2.5f);
             EXPECT_EQ(SceneOf(1).groundGrid, orvo::draw::GroundGrid::YZ);
         },
         0},
    };
    for (const Case& c : cases) {
        // The flag is cleared before every case, so each check sees only what that case set.
        Control().settingsChanged = false;
        c.act();
        SCOPED_TRACE(c.what);
        c.check();
        // A value of -1 skips the flag check.
        if (c.marked >= 0) {
            EXPECT_EQ(Control().settingsChanged, c.marked == 1);
        }
        // The other area is never touched.
        EXPECT_EQ(SceneOf(0).groundGrid, orvo::draw::GroundGrid::None);
        // A near plane of 0.01 in area 0 means no handler wrote into it.
        EXPECT_EQ(Area(0).nearPlane, 0.01f);
    }

    // The next update of the view control stores the grid; reopening shows it.
    Control().settingsChanged = true;
    // The update clears the flag, which shows the settings were stored.
    orvo::Update();
    EXPECT_FALSE(Control().settingsChanged);
    EXPECT_EQ(StoredViewOptions(State().intermediateDirectory),
              "1 0 1.0 0.009999999776482582 1000.0\n0 2 2.5 5.0 5.000000476837158");
    options.target = &Area(0);
    options.Refresh();
    EXPECT_EQ(Shown("combo_ground"), "None");
    options.target = &Area(1);
    options.Refresh();
    EXPECT_EQ(Shown("combo_ground"), "Plane YZ");
}

// The window never writes into a view area that is gone: a smaller list of
// looks takes its target and hides it.
TEST_F(GuiViewareaOptionsTest, AnAreaThatGoesTakesTheWindowWithIt)
{
    orvo::GuiViewareaOptions& options = Options();
    options.target = &Area(1);
    options.window->show();
    options.Refresh();
    // Keeping only the first look leaves one area, so the target that pointed at area 1 is dropped
    // and the window is hidden.
    Control().SetLooks({Control().GetLooks().front()});
    ASSERT_EQ(Control().viewareas.size(), 1u);
    EXPECT_EQ(options.target, nullptr);
    EXPECT_FALSE(options.window->isVisible());
    Spin("spin_projnear")->setCurrentValue(3);
    Accept("combo_ground", 1);
    // 0.001 is area 0's near plane as started, because this test never calls Defaults. It is
    // unchanged after the handlers ran.
    EXPECT_EQ(Area(0).nearPlane, 0.001f);
    EXPECT_EQ(SceneOf(0).groundGrid, orvo::draw::GroundGrid::None);

    // An area that stays keeps it.
    options.target = &Area(0);
    options.window->show();
    // Area 0 survives the new list, so the target and the window's visibility stay as they were.
    Control().SetLooks({Control().GetLooks().front(), Control().GetLooks().front()});
    EXPECT_EQ(options.target, &Area(0));
    EXPECT_TRUE(options.window->isVisible());
}

// Real input: xdotool in this test's own X server.
class GuiViewareaOptionsInputTest : public GuiViewareaOptionsTest
{
protected:
    void SetUp() override
    {
        // The skip comes before the base SetUp, so a skipped test starts no engine.
        if (!kbr_test::HaveTool("xdotool"))
            GTEST_SKIP() << "xdotool is needed";
        GuiViewareaOptionsTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so this check stops
        // here too.
        if (HasFatalFailure())
            return;
        // xdotool takes the window by this numeric handle.
        id = std::to_string(static_cast<std::uintptr_t>(orvo::GetWindowHandle()));
        // Every press is a first press, never part of a double click.
        CEGUI::System::getSingleton().getDefaultGUIContext().setMouseButtonMultiClickTimeout(1e-6);
        kbr_test::RunCommand("xdotool windowfocus --sync " + id);
        orvo_test::Settle(200);
    }

    void Xdotool(const std::string& arguments)
    {
        int status = -1;
        const std::string output = kbr_test::RunCommand("xdotool " + arguments + " 2>&1", &status);
        // EXPECT instead of ASSERT records a failed call and carries on. The restart test's
        // children read any such failure through HasFailure.
        EXPECT_EQ(status, 0) << arguments << ": " << output;
    }

    void MoveTo(float x, float y)
    {
        // There is no --sync here. Instead the updates below run until the GUI cursor is within 1
        // px of the rounded target, so the GUI has seen the move before the next action.
        Xdotool("mousemove --window " + id + " " + std::to_string(std::lround(x)) + " " +
                std::to_string(std::lround(y)));
        const CEGUI::Vector2f at(std::round(x), std::round(y));
        ASSERT_TRUE(orvo_test::UpdateUntil(
            [&] {
                const CEGUI::Vector2f now =
                    CEGUI::System::getSingleton().getDefaultGUIContext().getMouseCursor().getPosition();
                return std::fabs(now.d_x - at.d_x) < 1 && std::fabs(now.d_y - at.d_y) < 1;
            }));
    }

    // A right click that does not move: the window opens for that area.
    void RightClick(float x, float y)
    {
        MoveTo(x, y);
        Xdotool("click --window " + id + " 3");
        ASSERT_TRUE(orvo_test::UpdateUntil([] { return Options().window->isVisible(); }));
    }

    void ClickOn(const CEGUI::Window* window, float dy = -1)
    {
        const CEGUI::Rectf rect = window->getUnclippedOuterRect().get();
        // When dy is negative the click goes to the centre, otherwise dy pixels below the top
        // edge.
        MoveTo(rect.left() + rect.getWidth() / 2, dy < 0 ? rect.top() + rect.getHeight() / 2 : rect.top() + dy);
        Xdotool("click --window " + id + " 1");
    }

    // Opens the combo box's list and clicks its last item.
    void PickLast(const char* combo)
    {
        CEGUI::Combobox* box = Combo(combo);
        CEGUI::ComboDropList* list = box->getDropList();
        ClickOn(box->getChild("__auto_button__"));
        ASSERT_TRUE(orvo_test::UpdateUntil([&] { return list->isEffectiveVisible(); }));
        const CEGUI::Rectf outer = list->getUnclippedOuterRect().get();
        const CEGUI::Rectf area = list->getListRenderArea();
        const float height = box->getListboxItemFromIndex(0)->getPixelSize().d_height;
        const size_t last = box->getItemCount() - 1;
        // A worked example: combo_ground has 4 items, so last is 3 and y is the list's top plus
        // its render area's top plus 3.5 item heights, the middle of the last row.
        const float y = outer.top() + area.top() + (static_cast<float>(last) + 0.5f) * height;
        // This is read before the pointer moves, and compares the item's centre with the options
        // window's bottom edge.
        lowestItemBelowWindow = y > Options().window->getUnclippedOuterRect().get().bottom();
        MoveTo(outer.left() + area.left() + area.getWidth() / 2, y);
        // Visibility is sampled once the pointer sits over the item and before the click.
        visibleOverLowestItem = Options().window->isVisible();
        Xdotool("click --window " + id + " 1");
        // The wait ends only when the list has closed after the pick.
        ASSERT_TRUE(orvo_test::UpdateUntil([&] { return !list->isEffectiveVisible(); }));
    }

    // Selects the spinner's text and types; Return takes the value.
    void Type(const char* spinner, const std::string& text)
    {
        ClickOn(Spin(spinner)->getChild("__auto_editbox__"));
        // The edit box must be active before ctrl+a, or the keys would go elsewhere.
        ASSERT_TRUE(
            orvo_test::UpdateUntil([&] { return Spin(spinner)->getChild("__auto_editbox__")->isActive(); }));
        Xdotool("key --window " + id + " ctrl+a");
        // The single quotes keep the shell from splitting or changing the text.
        Xdotool("type --window " + id + " '" + text + "'");
    }

    std::string id;
    bool lowestItemBelowWindow = false;
    bool visibleOverLowestItem = false;
};

TEST_F(GuiViewareaOptionsInputTest, ARightClickOpensTheWindowForItsAreaAndLeavingHidesIt)
{
    Defaults(0);
    Defaults(1);
    SceneOf(0).groundGrid = orvo::draw::GroundGrid::XY;
    int closed = 0;
    // The counter shows how many times the window closed.
    Options().closingCallback = [&closed] { ++closed; };

    // Area 1 is the right half of the 800 x 600 window.
    RightClick(600, 300);
    orvo::GuiViewareaOptions& options = Options();
    EXPECT_EQ(options.target, &Area(1));
    EXPECT_TRUE(options.armed);
    const CEGUI::Rectf rect = options.window->getUnclippedOuterRect().get();
    EXPECT_NEAR(rect.left(), 400.0f, 1.0f);
    EXPECT_NEAR(rect.top(), 212.5f, 1.0f);
    EXPECT_EQ(Shown("combo_ground"), "None");

    // The last grid item lies below the window's edge: the window stays while
    // the pointer is over it and the click takes; then the pointer is out.
    PickLast("combo_ground");
    EXPECT_TRUE(lowestItemBelowWindow);
    EXPECT_TRUE(visibleOverLowestItem);
    EXPECT_EQ(SceneOf(1).groundGrid, orvo::draw::GroundGrid::ZX);
    // After the pick the pointer is outside the window, which hides it and calls the callback
    // once.
    EXPECT_FALSE(options.window->isVisible());
    EXPECT_EQ(closed, 1);
    RightClick(600, 300);
    EXPECT_EQ(Shown("combo_ground"), "Plane ZX");

    // Two points cannot be typed; Return takes what was.
    Type("spin_gridunits", "1..2");
    // The validator drops the second point, so "1..2" becomes "1.2".
    ASSERT_TRUE(orvo_test::UpdateUntil([] { return SpinText("spin_gridunits") == "1.2"; }))
        << SpinText("spin_gridunits");
    Xdotool("key --window " + id + " Return");
    ASSERT_TRUE(orvo_test::UpdateUntil([] { return SceneOf(1).gridUnits == 1.2f; }));

    Type("spin_projnear", "0");
    Xdotool("key --window " + id + " Return");
    // A near plane of 0 is raised to 0.0001, as in the handler test.
    ASSERT_TRUE(orvo_test::UpdateUntil([] { return Area(1).nearPlane == 0.0001f; }));
    EXPECT_EQ(SpinText("spin_projnear"), "0.0001");
    EXPECT_TRUE(options.window->isVisible());
    EXPECT_EQ(closed, 1);

    // Out of the window, over area 1: hidden at once.
    MoveTo(700, 50);
    EXPECT_FALSE(options.window->isVisible());
    EXPECT_EQ(closed, 2);

    // The next right click, in area 0, shows area 0's values; near the bottom
    // the window stays inside the root.
    RightClick(200, 590);
    EXPECT_EQ(options.target, &Area(0));
    EXPECT_EQ(Shown("combo_ground"), "Plane XY");
    EXPECT_EQ(Spin("spin_projnear")->getCurrentValue(), 0.01f);
    // A worked example: with the click at y 590, the 175 px window is placed with its top at 600 -
    // 175 + 1 = 426.
    EXPECT_EQ(options.window->getUnclippedOuterRect().get().top(), 600.0f - 175.0f + 1.0f);
    MoveTo(200, 50);
    EXPECT_FALSE(options.window->isVisible());
    EXPECT_EQ(closed, 3);
}

// Runs body in a child process (the framework starts once per process) and
// gives its exit code; 100 + signal when it died of one.
int InChild(const std::function<int()>& body)
{
    // The parent's own state never changes, so each child starts the framework fresh.
    const pid_t child = ::fork();
    if (child == 0) {
        int code = 99;
        try {
            code = body();
        } catch (...) {
            code = 98;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A death by signal maps past 100, so a SIGSEGV (11) gives 111.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// As a new user: start, right-click a view area, choose a grid, type a near
// plane, leave the window, quit; start again: both come back.
class GuiViewareaOptionsRestartTest : public GuiViewareaOptionsInputTest
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(kbr_test::UsePrivateDisplay(&error)) << error;
        if (!kbr_test::HaveTool("xdotool"))
            GTEST_SKIP() << "xdotool is needed";
    }
    // Each child stops its own engine, so the parent has nothing to tear down.
    void TearDown() override {}

    // The framework in this child on that folder; the window focused.
    int Start(const std::string& folder)
    {
        orvo::SetAssetDirectory(ORVO_ASSETS_DIR);
        orvo::SetIntermediateDirectory(folder);
        // The code 3 is also what the children return when Start fails.
        if (!orvo::Initialize(kTwoAreas))
            return 3;
        id = std::to_string(static_cast<std::uintptr_t>(orvo::GetWindowHandle()));
        CEGUI::System::getSingleton().getDefaultGUIContext().setMouseButtonMultiClickTimeout(1e-6);
        kbr_test::RunCommand("xdotool windowfocus --sync " + id);
        orvo_test::Settle(200);
        return 0;
    }
};

TEST_F(GuiViewareaOptionsRestartTest, GridAndNearPlaneComeBackAfterARestart)
{
    // Both children share this folder, so the second one reads what the first one stored.
    const std::string folder = orvo_test::FreshFolder("options_restart");
    const int first = InChild([&] {
        if (Start(folder) != 0)
            return 3;
        RightClick(200, 300);
        // HasFailure sees the expectations that failed within this child.
        if (Options().target != &Area(0) || HasFailure())
            return 4;
        ClickOn(Combo("combo_ground")->getChild("__auto_button__"));
        CEGUI::ComboDropList* list = Combo("combo_ground")->getDropList();
        if (!orvo_test::UpdateUntil([&] { return list->isEffectiveVisible(); }))
            return 5;
        // "Plane XY", the second item.
        const CEGUI::Rectf outer = list->getUnclippedOuterRect().get();
        const CEGUI::Rectf area = list->getListRenderArea();
        const float height = Combo("combo_ground")->getListboxItemFromIndex(0)->getPixelSize().d_height;
        // 1.5 item heights is the middle of the item at index 1.
        MoveTo(outer.left() + area.left() + area.getWidth() / 2, outer.top() + area.top() + 1.5f * height);
        Xdotool("click --window " + id + " 1");
        if (!orvo_test::UpdateUntil([] { return SceneOf(0).groundGrid == orvo::draw::GroundGrid::XY; }))
            return 6;
        Type("spin_projnear", "2.5");
        Xdotool("key --window " + id + " Return");
        if (!orvo_test::UpdateUntil([] { return Area(0).nearPlane == 2.5f; }))
            return 7;
        MoveTo(700, 50);
        if (Options().window->isVisible())
            return 8;
        // The flag clears once the update has stored the settings, so Terminate comes after the
        // store.
        if (!orvo_test::UpdateUntil([] { return !Control().settingsChanged; }))
            return 9;
        orvo::Terminate();
        return HasFailure() ? 10 : 0;
    });
    ASSERT_EQ(first, 0);
    const std::string stored = StoredViewOptions(folder);
    // The first line is area 0: axes on, grid 1 (XY), units 1.0, near 2.5 and far 20.0.
    EXPECT_EQ(stored.substr(0, stored.find('\n')), "1 1 1.0 2.5 20.0") << stored;

    const int second = InChild([&] {
        if (Start(folder) != 0)
            return 3;
        // The values are checked straight after the start, before any input.
        if (SceneOf(0).groundGrid != orvo::draw::GroundGrid::XY || Area(0).nearPlane != 2.5f)
            return 4;
        RightClick(200, 300);
        // The combo box and the spinner text both show the restored values.
        if (Shown("combo_ground") != "Plane XY" || SpinText("spin_projnear") != "2.5")
            return 5;
        orvo::Terminate();
        return HasFailure() ? 6 : 0;
    });
    EXPECT_EQ(second, 0);
}

} // namespace
