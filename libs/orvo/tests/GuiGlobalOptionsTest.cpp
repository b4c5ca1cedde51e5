// The global options panel on a started engine under real X input (xdotool,
// an X server of the test's own): every row changes the setting it names,
// and the next frame's "options.bin" is decoded by Python's struct.
#include "TestUtil.h"

#include <orvo/core/CameraController.h>
#include <orvo/core/Engine.h>
#include <orvo/core/GeneralOptions.h>
#include <orvo/core/ViewControl.h>
#include <orvo/core/Viewarea.h>
#include <orvo/gui/GuiGlobalOptions.h>

#include <orvo_draw/RenderSystem.h>

#include <kbr/tests/support/LogRecorder.h>

#include <CEGUI/CEGUI.h>

#include <glbinding/gl/gl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

orvo::EngineState& State()
{
    return orvo::Engine::Instance().state;
}

orvo::GeneralOptions& Options()
{
    return *State().generalOptions;
}

std::string OptionsPath()
{
    return State().intermediateDirectory + "options.bin";
}

std::string Python(const std::string& arguments)
{
    int status = -1;
    const std::string output =
        kbr_test::RunCommand("/usr/bin/python3 " ORVO_TEST_DATA_DIR "/settings_file.py " + arguments, &status);
    EXPECT_EQ(status, 0) << arguments << ": " << output;
    return orvo_test::Trimmed(output);
}

// The fields of "options.bin" as Python's struct reads them: version,
// anti-aliasing, white background, sensitivity, optimized, shortcuts, preset.
std::string StoredFields()
{
    return Python("unpack " + OptionsPath() + " '<IBBfBBB'");
}

uint32_t Bits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// GL program names that exist now.
std::set<gl::GLuint> Programs()
{
    std::set<gl::GLuint> names;
    for (gl::GLuint name = 1; name < 4096; ++name)
        if (gl::glIsProgram(name) == gl::GL_TRUE)
            names.insert(name);
    return names;
}

// A sidebar's scroll pane and layout container at that left edge of the
// window, as the sidebar holds its panels.
struct TestSidebar
{
    explicit TestSidebar(float left)
    {
        CEGUI::WindowManager& manager = CEGUI::WindowManager::getSingleton();
        pane = manager.createWindow("DarkOrvo/ScrollablePane");
        pane->setArea(
            CEGUI::URect(CEGUI::UDim(0, left), CEGUI::UDim(0, 0), CEGUI::UDim(0, left + 280), CEGUI::UDim(1, 0)));
        State().guiSystem.GetRoot()->addChild(pane);
        container = static_cast<CEGUI::LayoutContainer*>(manager.createWindow("VerticalLayoutContainer"));
        container->setMouseInputPropagationEnabled(true);
        pane->addChild(container);
    }
    ~TestSidebar() { CEGUI::WindowManager::getSingleton().destroyWindow(pane); }
    TestSidebar(const TestSidebar&) = delete;
    TestSidebar& operator=(const TestSidebar&) = delete;

    CEGUI::Window* pane = nullptr;
    CEGUI::LayoutContainer* container = nullptr;
};

// The rows in the panel's order.
enum Row : unsigned
{
    WHITE,
    SENSITIVITY,
    OPTIMIZED,
    SHORTCUTS,
    ANTI_ALIASING,
    SELECT_LAYOUT,
    RELOAD_SHADERS,
};

class GuiGlobalOptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(kbr_test::UsePrivateDisplay(&error)) << error;
        if (!kbr_test::HaveTool("xdotool"))
            GTEST_SKIP() << "xdotool is needed";
        // The framework's own start area stays: its empty view shows the background.
        orvo::SetAssetDirectory(ORVO_ASSETS_DIR);
        orvo::SetIntermediateDirectory(
            orvo_test::FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        ASSERT_TRUE(orvo::Initialize()) << log.Dump();
        // Every press is a first press: two clicks on one box in a row are two
        // changes, not a double click. (A timeout of 0 would mean none at all,
        // and a zero tolerance would raise no click events.)
        CEGUI::System::getSingleton().getDefaultGUIContext().setMouseButtonMultiClickTimeout(1e-6);
        id = std::to_string(static_cast<std::uintptr_t>(orvo::GetWindowHandle()));
        kbr_test::RunCommand("xdotool windowfocus --sync " + id);
        // The first frame writes the options of the start.
        ASSERT_TRUE(orvo_test::UpdateUntil([] { return std::filesystem::exists(OptionsPath()); }));
    }
    void TearDown() override
    {
        panels.clear();
        sidebars.clear();
        if (orvo::Engine::Instance().state.window)
            orvo::Terminate();
    }

    orvo::GuiGlobalOptions& Build(float left)
    {
        sidebars.push_back(std::make_unique<TestSidebar>(left));
        panels.push_back(std::make_unique<orvo::GuiGlobalOptions>());
        panels.back()->Attach(sidebars.back()->container);
        return *panels.back();
    }

    static CEGUI::Window* Control(orvo::GuiGlobalOptions& panel, Row row)
    {
        return panel.GetClientWindow()
            ->getChildRecursive("generated_element_" + std::to_string(row))
            ->getChild("dynamic_control");
    }

    static CEGUI::Combobox* Combo(orvo::GuiGlobalOptions& panel)
    {
        return static_cast<CEGUI::Combobox*>(Control(panel, ANTI_ALIASING)->getChild("combo_element"));
    }

    static bool Selected(orvo::GuiGlobalOptions& panel, Row row)
    {
        return static_cast<CEGUI::ToggleButton*>(Control(panel, row))->isSelected();
    }

    static float SliderValue(orvo::GuiGlobalOptions& panel)
    {
        return static_cast<CEGUI::Slider*>(Control(panel, SENSITIVITY))->getCurrentValue();
    }

    void ClickAt(float x, float y)
    {
        kbr_test::RunCommand("xdotool mousemove --window " + id + " " + std::to_string(std::lround(x)) + " " +
                             std::to_string(std::lround(y)) + " click 1");
    }

    void Click(const CEGUI::Window* window)
    {
        const CEGUI::Rectf rect = window->getUnclippedOuterRect().get();
        ClickAt(rect.left() + rect.getWidth() / 2, rect.top() + rect.getHeight() / 2);
    }

    // The slider's thumb taken by the mouse and dropped past one end.
    void DragThumb(orvo::GuiGlobalOptions& panel, bool toEnd)
    {
        CEGUI::Window* slider = Control(panel, SENSITIVITY);
        const CEGUI::Rectf thumb = slider->getChild("__auto_thumb__")->getUnclippedOuterRect().get();
        const CEGUI::Rectf track = slider->getUnclippedOuterRect().get();
        const long y = std::lround(thumb.top() + thumb.getHeight() / 2);
        const long target = std::lround(toEnd ? track.right() + 30 : track.left() - 30);
        kbr_test::RunCommand("xdotool mousemove --window " + id + " " +
                             std::to_string(std::lround(thumb.left() + thumb.getWidth() / 2)) + " " +
                             std::to_string(y) + " mousedown 1 mousemove --window " + id + " " +
                             std::to_string(target) + " " + std::to_string(y) + " mouseup 1");
    }

    // Opens the drop list with its arrow and clicks the item at that index.
    void Pick(orvo::GuiGlobalOptions& panel, size_t index)
    {
        CEGUI::Combobox* combo = Combo(panel);
        CEGUI::ComboDropList* list = combo->getDropList();
        Click(combo->getChild("__auto_button__"));
        ASSERT_TRUE(orvo_test::UpdateUntil([&] { return list->isEffectiveVisible(); }));
        const CEGUI::Rectf outer = list->getUnclippedOuterRect().get();
        const CEGUI::Rectf area = list->getListRenderArea();
        const float height = combo->getListboxItemFromIndex(0)->getPixelSize().d_height;
        ClickAt(outer.left() + area.left() + area.getWidth() / 2,
                outer.top() + area.top() + (static_cast<float>(index) + 0.5f) * height);
        ASSERT_TRUE(orvo_test::UpdateUntil([&] { return !list->isEffectiveVisible(); }));
    }

    // Frames until the condition holds, then one more that saves what the
    // handlers marked; the fields Python reads.
    std::string FieldsAfter(const std::function<bool()>& condition)
    {
        EXPECT_TRUE(orvo_test::UpdateUntil(condition));
        orvo::Update();
        EXPECT_FALSE(Options().dirty);
        return StoredFields();
    }

    std::string BackgroundPixel(const std::string& name)
    {
        State().redraw = true;
        orvo::Update();
        // Below the panel, inside the start area's empty view.
        return orvo_test::PixelHex(orvo_test::CaptureWindow(name), 200, 420);
    }

    orvo_test::LogRecorder log;
    std::string id;
    std::vector<std::unique_ptr<TestSidebar>> sidebars;
    std::vector<std::unique_ptr<orvo::GuiGlobalOptions>> panels;
    // Written by the test gadgets until they end with the engine.
    std::vector<std::string> journal;
};

TEST_F(GuiGlobalOptionsTest, BuildingShowsTheSettingsAndChangesNothing)
{
    struct Case
    {
        bool white;
        float slider;
        bool optimized;
        bool shortcuts;
        orvo::draw::AntiAliasing method;
        const char* methodText;
    };
    // Defaults first: the controller's sensitivity of about 1 opens at 0.5.
    const std::vector<Case> cases = {
        {false, 0.5f, true, true, orvo::draw::AntiAliasing::None, "Off"},
        {true, 0.25f, false, false, orvo::draw::AntiAliasing::FXAA, "FXAA"},
        {false, 0.0f, true, false, orvo::draw::AntiAliasing::MSAA16, "MSAA 16x"},
    };
    for (const Case& c : cases) {
        orvo::GeneralOptions& options = Options();
        options.whiteBackground = c.white;
        options.optimizedRendering = c.optimized;
        options.keyShortcutsEnabled = c.shortcuts;
        // The first keeps the controller's start value.
        if (&c != &cases.front())
            options.cameraController->SetMouseSensitivity(c.slider);
        options.renderSystem->SetAntiAliasingMethod(c.method);
        options.dirty = false;
        const float sensitivity = options.cameraController->GetCameraSensitivity();

        orvo::GuiGlobalOptions& panel = Build(0);
        EXPECT_FALSE(options.dirty) << c.methodText;
        EXPECT_EQ(options.whiteBackground, c.white);
        EXPECT_EQ(options.optimizedRendering, c.optimized);
        EXPECT_EQ(options.keyShortcutsEnabled, c.shortcuts);
        EXPECT_EQ(Bits(options.cameraController->GetCameraSensitivity()), Bits(sensitivity));
        EXPECT_EQ(options.renderSystem->GetAntiAliasingMethod(), c.method);

        EXPECT_EQ(panel.GetHeaderWindow()->getChild("lab_title")->getText(), "Global Options");
        EXPECT_EQ(Selected(panel, WHITE), c.white);
        EXPECT_EQ(SliderValue(panel), sensitivity);
        EXPECT_EQ(SliderValue(panel), c.slider);
        EXPECT_EQ(Selected(panel, OPTIMIZED), c.optimized);
        EXPECT_EQ(Selected(panel, SHORTCUTS), c.shortcuts);
        EXPECT_EQ(Combo(panel)->getText(), c.methodText);
        panels.clear();
        sidebars.clear();
    }
    EXPECT_EQ(SliderValue(Build(0)), 0.0f);

    // The texts, in order; the anti-aliasing items as offered.
    orvo::GuiGlobalOptions& panel = *panels.back();
    const std::vector<std::string> captions = {"White background", "Mouse sensitivity", "Optimized rendering",
                                               "Enable Shortcuts", "Anti-aliasing", "Select layout \\[Tab]",
                                               "Reload shaders \\[R]"};
    for (unsigned row = 0; row < captions.size(); ++row) {
        CEGUI::Window* element = panel.GetClientWindow()->getChildRecursive("generated_element_" + std::to_string(row));
        const CEGUI::Window* caption = element->isChild("dynamic_label") ? element->getChild("dynamic_label")
                                                                          : element->getChild("dynamic_control");
        EXPECT_EQ(caption->getText(), captions[row]) << row;
    }
    const std::vector<std::string> items = {"Off", "MSAA 2x", "MSAA 4x", "MSAA 8x", "MSAA 16x", "FXAA"};
    ASSERT_EQ(Combo(panel)->getItemCount(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(Combo(panel)->getListboxItemFromIndex(i)->getText(), items[i]);
        EXPECT_EQ(Combo(panel)->getListboxItemFromIndex(i)->getID(), i);
    }

    // A sidebar usually holds the panel hidden; its windows go with it all the same.
    auto hidden = std::make_unique<orvo::GuiGlobalOptions>();
    hidden->SetShown(false);
    hidden->Attach(sidebars.back()->container);
    const CEGUI::Window* window = hidden->GetWindow();
    EXPECT_EQ(window->getParent(), nullptr);
    hidden.reset();
    EXPECT_FALSE(CEGUI::WindowManager::getSingleton().isAlive(window));
}

TEST_F(GuiGlobalOptionsTest, RealClicksChangeTheSettingsAndTheStoredFile)
{
    orvo::GuiGlobalOptions& panel = Build(0);
    orvo::GeneralOptions& options = Options();
    orvo_test::Settle(200);
    ASSERT_EQ(StoredFields(), "2 0 0 0.5 1 1 0");
    // The controller holds the float nearest 1.8 and writes back what Python computes.
    const std::string one = Python("sensitivity 1").substr(Python("sensitivity 1").find(' ') + 1);

    struct Step
    {
        const char* what;
        std::function<void()> act;
        std::function<bool()> done;
        std::string fields;
        // The empty view below the panel, when checked, and the capture's name.
        std::string background;
        const char* picture;
    };
    const std::vector<Step> steps = {
        {"white on", [&] { Click(Control(panel, WHITE)); }, [&] { return options.whiteBackground; },
         "2 0 1 0.5 1 1 0", "FFFFFF", "white"},
        {"white off", [&] { Click(Control(panel, WHITE)); }, [&] { return !options.whiteBackground; },
         "2 0 0 0.5 1 1 0", "3D3D3D", "look_colour"},
        {"slider to 0", [&] { DragThumb(panel, false); }, [&] { return SliderValue(panel) == 0.0f; },
         "2 0 0 0.0 1 1 0", "", ""},
        {"slider to 1", [&] { DragThumb(panel, true); }, [&] { return SliderValue(panel) == 1.0f; },
         "2 0 0 " + one + " 1 1 0", "", ""},
        {"optimized off", [&] { Click(Control(panel, OPTIMIZED)); }, [&] { return !options.optimizedRendering; },
         "2 0 0 " + one + " 0 1 0", "", ""},
        {"shortcuts off", [&] { Click(Control(panel, SHORTCUTS)); }, [&] { return !options.keyShortcutsEnabled; },
         "2 0 0 " + one + " 0 0 0", "", ""},
        {"optimized on", [&] { Click(Control(panel, OPTIMIZED)); }, [&] { return options.optimizedRendering; },
         "2 0 0 " + one + " 1 0 0", "", ""},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(FieldsAfter(step.done), step.fields) << step.what;
        if (!step.background.empty()) {
            EXPECT_EQ(BackgroundPixel(std::string("GuiGlobalOptionsTest_") + step.picture), step.background) << step.what;
        }
    }
    EXPECT_EQ(std::stof(Python("sensitivity 0")), 0.2f) << "slider 0 is the controller's 0.2";

    // The key shortcuts are off: Tab reaches the application, not the layout selection.
    std::vector<orvo::Key> keys;
    orvo::Engine::Instance().keyDownCallback = [&keys](orvo::Key key, const orvo::ModKeys&) { keys.push_back(key); };
    kbr_test::RunCommand("xdotool mousemove --window " + id + " 500 300 key Tab");
    ASSERT_TRUE(orvo_test::UpdateUntil([&] { return !keys.empty(); }));
    EXPECT_EQ(keys, std::vector<orvo::Key>{orvo::Key::TAB});
    EXPECT_FALSE(State().autoBlocker.IsShown());
    orvo::Engine::Instance().keyDownCallback = nullptr;

    // Anti-aliasing: each item passes its number, in an order that changes
    // the method at every pick.
    for (const size_t item : {5u, 1u, 2u, 3u, 4u, 0u}) {
        Pick(panel, item);
        EXPECT_EQ(FieldsAfter([&] { return static_cast<size_t>(options.renderSystem->GetAntiAliasingMethod()) == item; }),
                  "2 " + std::to_string(item) + " 0 " + one + " 1 0 0")
            << item;
    }
    // The active one chosen again still marks the file.
    std::filesystem::remove(OptionsPath());
    Pick(panel, 0);
    EXPECT_TRUE(orvo_test::UpdateUntil([] { return std::filesystem::exists(OptionsPath()); }));
    EXPECT_EQ(StoredFields(), "2 0 0 " + one + " 1 0 0");
}

// Each panel writes through and keeps showing what it was built with: a box
// that shows a stale value and is set to the stored one changes nothing.
TEST_F(GuiGlobalOptionsTest, SeveralPanelsWriteTheSameSettingsAndSaveOnlyChanges)
{
    orvo::GuiGlobalOptions& first = Build(0);
    orvo::GuiGlobalOptions& second = Build(300);
    Click(Control(first, WHITE));
    ASSERT_TRUE(orvo_test::UpdateUntil([] { return Options().whiteBackground; }));
    EXPECT_FALSE(Selected(second, WHITE)) << "not rebuilt, not refreshed";

    // Saved: from here on a new file means a new change.
    orvo::Update();
    std::filesystem::remove(OptionsPath());
    Click(Control(second, WHITE));
    ASSERT_TRUE(orvo_test::UpdateUntil([&] { return Selected(second, WHITE); }));
    EXPECT_TRUE(Options().whiteBackground);
    EXPECT_FALSE(Options().dirty);
    // The toolkit's own programmatic selection raises the same event.
    static_cast<CEGUI::ToggleButton*>(Control(first, OPTIMIZED))->setSelected(true);
    static_cast<CEGUI::ToggleButton*>(Control(second, SHORTCUTS))->setSelected(true);
    EXPECT_FALSE(Options().dirty);
    orvo::Update();
    EXPECT_FALSE(std::filesystem::exists(OptionsPath()));
    EXPECT_EQ(BackgroundPixel("GuiGlobalOptionsTest_two_panels"), "FFFFFF");
}

TEST_F(GuiGlobalOptionsTest, ButtonsShowTheLayoutSelectionAndAskForTheMissingPrograms)
{
    orvo::GuiGlobalOptions& panel = Build(0);
    orvo_test::Settle(200);
    orvo_test::CaptureWindow("GuiGlobalOptionsTest_panel");

    // The bracketed key shows literally: the drawn text is as wide as the
    // plain text with its brackets.
    for (const auto& [row, shown] : {std::pair<Row, const char*>{SELECT_LAYOUT, "Select layout [Tab]"},
                                      std::pair<Row, const char*>{RELOAD_SHADERS, "Reload shaders [R]"}}) {
        CEGUI::Window* button = Control(panel, row);
        EXPECT_EQ(button->getRenderedString().getHorizontalExtent(button), button->getFont()->getTextExtent(shown))
            << shown;
    }

    Click(Control(panel, SELECT_LAYOUT));
    ASSERT_TRUE(orvo_test::UpdateUntil([] { return State().autoBlocker.IsShown(); }));
    EXPECT_EQ(State().layoutSelection->getParent(), State().autoBlocker.panel);
    EXPECT_FALSE(Options().dirty);
    State().redraw = true;
    orvo::Update();
    orvo_test::CaptureWindow("GuiGlobalOptionsTest_layout_selection");
    ClickAt(20, 20);
    ASSERT_TRUE(orvo_test::UpdateUntil([] { return !State().autoBlocker.IsShown(); }));

    // A renderer whose program the render system does not hold yet, and no request.
    auto resource = std::make_shared<orvo_test::GadgetResource>("a", "T", &journal);
    resource->setup = [](orvo_test::RecordingGadget& gadget) { gadget.renderers = 1; };
    orvo::AddResource(resource);
    State().viewControl->viewareas.at(0)->gadgetManager->Create(resource->id);
    State().viewControl->shadersPending = false;
    const std::set<gl::GLuint> before = Programs();

    // Seen right after the panel's own handler, still inside the click.
    bool clicked = false;
    bool pendingInClick = false;
    std::set<gl::GLuint> programsInClick;
    CEGUI::Event::Connection seen = Control(panel, RELOAD_SHADERS)
        ->subscribeEvent(CEGUI::PushButton::EventClicked, [&](const CEGUI::EventArgs&) {
            clicked = true;
            pendingInClick = State().viewControl->shadersPending;
            programsInClick = Programs();
            return false;
        });
    Click(Control(panel, RELOAD_SHADERS));
    ASSERT_TRUE(orvo_test::UpdateUntil([&] { return clicked && !State().viewControl->shadersPending; }));
    seen->disconnect();
    EXPECT_TRUE(pendingInClick);
    EXPECT_EQ(programsInClick, before) << "nothing is loaded during the click";
    const std::set<gl::GLuint> after = Programs();
    EXPECT_GT(after.size(), before.size()) << "the missing program is loaded";
    for (const gl::GLuint name : before)
        EXPECT_EQ(after.count(name), 1u) << "program " << name << " was kept";
}

} // namespace
