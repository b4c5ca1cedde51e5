// The sidebar of the framework's own view areas on a started engine, driven by
// real X input on a private server: selection from the inspector, the panels'
// pin, remove and focus buttons, the toolbar, the inspectors rebuilt by the
// frame loop, and a generated panel whose change saves the gadget's state.
#include "TestUtil.h"

#include <orvo/core/Camera.h>
#include <orvo/core/Engine.h>
#include <orvo/core/Gadget.h>
#include <orvo/core/GadgetManager.h>
#include <orvo/core/GeneralOptions.h>
#include <orvo/core/ResourceRegistry.h>
#include <orvo/core/Sidebar.h>
#include <orvo/core/ViewControl.h>
#include <orvo/core/Viewarea.h>
#include <orvo/core/ViewareaLook.h>
#include <orvo/gui/GuiGenerator.h>
#include <orvo/gui/GuiResourceBrowser.h>
#include <orvo/gui/GuiStylingPanel.h>

#include <ZELM/src/ArrayPanel.h>
#include <ZELM/src/Text.h>

#include <CEGUI/CEGUI.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using orvo::ResourceId;
using Strings = std::vector<std::string>;

const std::string kOneArea = R"({"orvo": {"version": "1.0", "width": 1000, "height": 700}})";
const std::string kTwoAreas = R"({"orvo": {"version": "1.0", "width": 1200, "height": 700, "views": [
    {"position": "0,0;0,0", "size": "0.5,0;1,0"},
    {"position": "0.5,0;0,0", "size": "0.5,0;1,0"}]}})";

std::string FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

orvo::ViewControl& Control()
{
    return *orvo::Engine::Instance().state.viewControl;
}

orvo::Viewarea& Area(size_t index)
{
    return *Control().viewareas.at(index);
}

class SidebarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(kbr_test::UsePrivateDisplay(&error)) << error;
        if (!kbr_test::HaveTool("xdotool"))
            GTEST_SKIP() << "xdotool is not installed";
    }
    void TearDown() override
    {
        if (orvo::Engine::Existing() && orvo::Engine::Instance().state.window)
            orvo::Terminate();
    }

    void Start(const std::string& look)
    {
        ASSERT_TRUE(orvo_test::StartEngine(::testing::UnitTest::GetInstance()->current_test_info()->name(), look));
        window = orvo_test::FindFrameworkWindows();
        ASSERT_FALSE(window.empty());
        Xdotool("windowfocus --sync " + window);
        orvo_test::Settle(200);
    }

    // A resource of type "T" whose gadgets focus the camera on (x, 0, 0)
    // from (x, 0, 10).
    std::shared_ptr<orvo_test::GadgetResource> Add(const std::string& name, float x)
    {
        auto resource = std::make_shared<orvo_test::GadgetResource>(name, "T", &journal);
        resource->setup = [x](orvo_test::RecordingGadget& gadget) {
            gadget.focusable = true;
            gadget.focusTarget = glm::vec3(x, 0.0f, 0.0f);
            gadget.focusPosition = glm::vec3(x, 0.0f, 10.0f);
        };
        orvo::AddResource(resource);
        return resource;
    }

    static void Xdotool(const std::string& arguments)
    {
        int status = -1;
        const std::string output = kbr_test::RunCommand("xdotool " + arguments + " 2>&1", &status);
        ASSERT_EQ(status, 0) << arguments << ": " << output;
    }

    // A real click at the window's centre.
    void ClickOn(const CEGUI::Window* target)
    {
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->isEffectiveVisible()) << target->getNamePath();
        const CEGUI::Rectf rect = target->getUnclippedOuterRect().get();
        const long x = std::lround((rect.left() + rect.right()) / 2);
        const std::string y = std::to_string(std::lround((rect.top() + rect.bottom()) / 2));
        // A synchronous move to where the pointer already is waits for a
        // motion that never comes: step aside first. And a second press
        // there within the toolkit's multi-click time would be a double
        // click, which a push button does not take for a click.
        const std::string point = std::to_string(x) + " " + y;
        if (point == pointer) {
            const double seconds = CEGUI::System::getSingleton().getDefaultGUIContext().getMouseButtonMultiClickTimeout();
            orvo_test::Settle(static_cast<int>(seconds * 1000) + 300);
            Xdotool("mousemove --sync --window " + window + " " + std::to_string(x + 1) + " " + y);
        }
        Xdotool("mousemove --sync --window " + window + " " + point);
        pointer = point;
        orvo_test::Settle(100);
        Xdotool("click --window " + window + " 1");
    }

    static CEGUI::ItemListbox* List(const orvo::Sidebar& sidebar)
    {
        return static_cast<CEGUI::ItemListbox*>(sidebar.inspector->GetClientWindow()->getChildRecursive("ListUnits"));
    }
    static Strings Items(const orvo::Sidebar& sidebar)
    {
        Strings texts;
        CEGUI::ItemListbox* list = List(sidebar);
        for (size_t i = 0; i < list->getItemCount(); ++i)
            texts.push_back(zelm::ToStdString(list->getItemFromIndex(i)->getText()));
        return texts;
    }
    static CEGUI::ItemEntry* Item(const orvo::Sidebar& sidebar, const std::string& text)
    {
        CEGUI::ItemListbox* list = List(sidebar);
        for (size_t i = 0; i < list->getItemCount(); ++i)
            if (list->getItemFromIndex(i)->getText() == zelm::ToCeguiString(text))
                return list->getItemFromIndex(i);
        return nullptr;
    }
    // The stack's panel windows from the top, by title.
    static Strings Stack(const orvo::Sidebar& sidebar)
    {
        Strings titles;
        for (size_t i = 0; i < sidebar.layoutContainer->getChildCount(); ++i)
            titles.push_back(zelm::ToStdString(
                sidebar.layoutContainer->getChildAtIdx(i)->getChildRecursive("lab_title")->getText()));
        return titles;
    }
    static Strings Gadgets(const orvo::Viewarea& area)
    {
        Strings ids;
        for (const auto& entry : area.gadgetManager->gadgets)
            ids.push_back(entry.first.ToString());
        return ids;
    }
    static Strings Panels(const orvo::Sidebar& sidebar)
    {
        Strings ids;
        for (const auto& entry : sidebar.panels)
            ids.push_back(entry.first.ToString());
        return ids;
    }
    static CEGUI::Window* Button(const orvo::GuiPanel& panel, const char* name)
    {
        return panel.GetHeaderWindow()->getChild(name);
    }

    std::string window;
    std::string pointer;
    std::vector<std::string> journal;
};

// One step of a selection story and the state it leaves.
struct SelectionStep
{
    const char* what;
    std::function<void()> act;
    std::string selected;
    Strings gadgets;
    Strings panels;
    // Titles from the top of the stack.
    Strings stack;
    // Header colour of each panel, in map order.
    Strings headers;
    // Where the camera is afterwards (x of its position).
    float cameraX;
};

TEST_F(SidebarTest, SelectionFromTheInspectorReplacesPinsAndFocuses)
{
    Start(kOneArea);
    orvo::Viewarea& area = Area(0);
    orvo::Sidebar& sidebar = *area.sidebar;
    // Away from every focus, so that a focus shows.
    area.gadgetManager->camera->SetPose({glm::vec3(0, 0, 0), glm::vec3(-5, 0, 20), glm::vec3(0, 1, 0)});
    Add("a", 1);
    Add("b", 2);
    Add("c", 3);
    Add("g", 4);
    orvo::ResourceLook noGui;
    noGui.id = ResourceId("g", "T");
    noGui.guiEnabled = false;
    area.AddResourceLook(noGui);
    ASSERT_TRUE(orvo_test::UpdateUntil([&] { return Items(sidebar) == Strings{"a", "b", "c", "g"}; }));

    const std::string active = "FF435B72";
    const std::string grey = "FF5D5D5D";
    // The area holds only the debugger's gadget, which may not be selected.
    ASSERT_EQ(Gadgets(area), Strings{"Debugger:Debugger"});
    const std::vector<SelectionStep> steps = {
        {"a picked first: the camera comes to it", [&] { ClickOn(Item(sidebar, "a")); }, "T:a",
         {"Debugger:Debugger", "T:a"}, {"T:a"}, {"Resource Inspector", "a"}, {active}, 1},
        {"a again: nothing changes", [&] { EXPECT_TRUE(orvo::SelectResource(ResourceId("a", "T"), 0)); }, "T:a",
         {"Debugger:Debugger", "T:a"}, {"T:a"}, {"Resource Inspector", "a"}, {active}, 1},
        {"b replaces a, the camera stays", [&] { ClickOn(Item(sidebar, "b")); }, "T:b",
         {"Debugger:Debugger", "T:b"}, {"T:b"}, {"Resource Inspector", "b"}, {active}, 1},
        {"b pinned", [&] { ClickOn(Button(*sidebar.GetPanel(ResourceId("b", "T")), "btn_pin")); }, "",
         {"Debugger:Debugger", "T:b"}, {"T:b"}, {"Resource Inspector", "b"}, {grey}, 1},
        {"c keeps the pinned b", [&] { ClickOn(Item(sidebar, "c")); }, "T:c",
         {"Debugger:Debugger", "T:b", "T:c"}, {"T:b", "T:c"}, {"Resource Inspector", "c", "b"}, {grey, active}, 1},
        {"g gets a gadget and no panel", [&] { ClickOn(Item(sidebar, "g")); }, "T:g",
         {"Debugger:Debugger", "T:b", "T:g"}, {"T:b"}, {"Resource Inspector", "b"}, {grey}, 1},
        {"removing the unselected b clears the selection",
         [&] { ClickOn(Button(*sidebar.GetPanel(ResourceId("b", "T")), "btn_remove")); }, "",
         {"Debugger:Debugger", "T:g"}, {}, {"Resource Inspector"}, {}, 1},
        {"g again runs the selection again", [&] { EXPECT_TRUE(orvo::SelectResource(ResourceId("g", "T"), 0)); },
         "T:g", {"Debugger:Debugger", "T:g"}, {}, {"Resource Inspector"}, {}, 1},
    };
    // No selection reads as "": an empty id prints as ":".
    const auto selected = [&] {
        return sidebar.selectedId == ResourceId() ? "" : sidebar.selectedId.ToString();
    };
    for (const SelectionStep& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_TRUE(orvo_test::UpdateUntil(
            [&] { return selected() == step.selected && Gadgets(area) == step.gadgets; }));
        EXPECT_EQ(selected(), step.selected);
        EXPECT_EQ(Gadgets(area), step.gadgets);
        EXPECT_EQ(Panels(sidebar), step.panels);
        EXPECT_EQ(Stack(sidebar), step.stack);
        Strings headers;
        for (const auto& entry : sidebar.panels)
            headers.push_back(
                zelm::ToStdString(entry.second->GetHeaderWindow()->getProperty("Color")).substr(3, 8));
        EXPECT_EQ(headers, step.headers);
        for (const auto& entry : sidebar.panels)
            EXPECT_EQ(Button(*entry.second, "btn_pin")->isVisible(), entry.first == sidebar.selectedId)
                << entry.first.ToString();
        EXPECT_NEAR(area.gadgetManager->camera->GetPosition().x, step.cameraX, 1e-5f);
        if (&step == &steps[4]) {
            // What the user sees: the active header and the pinned one.
            orvo_test::Settle(300);
            const std::string png = orvo_test::CaptureWindow("SidebarTest_selection");
            for (const char* name : {"c", "b"}) {
                const CEGUI::Rectf header = sidebar.GetPanel(ResourceId(name, "T"))->GetHeaderWindow()->getUnclippedOuterRect().get();
                EXPECT_EQ(orvo_test::PixelHex(png, static_cast<int>(header.left()) + 150, static_cast<int>(header.top()) + 3),
                          std::string(name) == "c" ? "435B72" : "5D5D5D")
                    << name;
            }
        }
    }
}

// The units of each stored look, decoded by python3's struct: "id:mode:gui:select".
std::string StoredUnits()
{
    int status = -1;
    const std::string decoded = orvo_test::Trimmed(
        kbr_test::RunCommand("/usr/bin/python3 " ORVO_TEST_DATA_DIR "/look_records.py units " +
                                 orvo::Engine::Instance().state.intermediateDirectory + "viewareas.bin 2>&1",
                             &status));
    return status == 0 ? decoded : "failed: " + decoded;
}

TEST_F(SidebarTest, PanelButtonsPinFocusAndRemoveTheirGadget)
{
    Start(kOneArea);
    orvo::Viewarea& area = Area(0);
    orvo::Sidebar& sidebar = *area.sidebar;
    Add("a", 1);
    Add("b", 2);
    ASSERT_TRUE(orvo_test::UpdateUntil([&] { return Items(sidebar) == Strings{"a", "b"}; }));
    ClickOn(Item(sidebar, "a"));
    ASSERT_TRUE(orvo_test::UpdateUntil([&] { return sidebar.GetPanel(ResourceId("a", "T")) != nullptr; }));
    ASSERT_TRUE(orvo_test::UpdateUntil([] { return StoredUnits() == "Debugger:Debugger:2:0:0 T:a:1:1:1"; }))
        << StoredUnits();

    // The area's own pin callback marks its settings changed; the next frame stores them.
    bool changedAtPin = false;
    const std::function<void(const ResourceId&)> areaCallback = sidebar.pinCallback;
    sidebar.pinCallback = [&](const ResourceId& id) {
        areaCallback(id);
        changedAtPin = Control().settingsChanged;
    };
    ClickOn(Button(*sidebar.GetPanel(ResourceId("a", "T")), "btn_pin"));
    ASSERT_TRUE(orvo_test::UpdateUntil([] { return StoredUnits() == "Debugger:Debugger:2:0:0 T:a:2:1:1"; }))
        << StoredUnits();
    EXPECT_TRUE(changedAtPin);

    // The pinned gadget stays over the next selection; the camera stays too.
    ClickOn(Item(sidebar, "b"));
    ASSERT_TRUE(orvo_test::UpdateUntil([&] { return sidebar.selectedId == ResourceId("b", "T"); }));
    EXPECT_EQ(Gadgets(area), (Strings{"Debugger:Debugger", "T:a", "T:b"}));
    EXPECT_NEAR(area.gadgetManager->camera->GetPosition().x, 1.0f, 1e-5f);
    ClickOn(Button(*sidebar.GetPanel(ResourceId("b", "T")), "btn_focus"));
    ASSERT_TRUE(orvo_test::UpdateUntil([&] { return area.gadgetManager->camera->GetPosition().x == 2.0f; }));
    ClickOn(Button(*sidebar.GetPanel(ResourceId("a", "T")), "btn_focus"));
    ASSERT_TRUE(orvo_test::UpdateUntil([&] { return area.gadgetManager->camera->GetPosition().x == 1.0f; }));

    // Each remove button ends its own panel from inside its click.
    for (const char* name : {"b", "a"}) {
        SCOPED_TRACE(name);
        const ResourceId id(name, "T");
        CEGUI::Window* panelWindow = sidebar.GetPanel(id)->GetWindow();
        ClickOn(Button(*sidebar.GetPanel(id), "btn_remove"));
        ASSERT_TRUE(orvo_test::UpdateUntil([&] { return !area.gadgetManager->Contains(id); }));
        EXPECT_EQ(sidebar.GetPanel(id), nullptr);
        EXPECT_FALSE(CEGUI::WindowManager::getSingleton().isAlive(panelWindow));
        EXPECT_EQ(sidebar.selectedId, ResourceId());
    }
    EXPECT_EQ(Stack(sidebar), Strings{"Resource Inspector"});
    ASSERT_TRUE(orvo_test::UpdateUntil([] { return StoredUnits() == "Debugger:Debugger:2:0:0"; })) << StoredUnits();
}

TEST_F(SidebarTest, ToolbarTogglesTheCameraAnimatorAndTheGlobalOptions)
{
    Start(kOneArea);
    orvo::Viewarea& area = Area(0);
    orvo::Sidebar& sidebar = *area.sidebar;
    const ResourceId animator = orvo::Engine::Instance().state.resourceRegistry->GetBuiltinId(0);
    const auto back = [](CEGUI::Window* button) {
        return zelm::ToStdString(button->getProperty("BackColorNormal")).substr(3, 8);
    };

    // The camera animator: a gadget and an inactive panel without a focus
    // button while the button is green.
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists);
        ClickOn(sidebar.toggleVideo);
        ASSERT_TRUE(orvo_test::UpdateUntil([&] { return area.gadgetManager->Contains(animator) == exists; }));
        EXPECT_EQ(back(sidebar.toggleVideo), exists ? "FF11B252" : "FF5D5D5D");
        EXPECT_EQ(sidebar.GetPanel(animator) != nullptr, exists);
        if (exists) {
            const orvo::GuiPanel& panel = *sidebar.GetPanel(animator);
            EXPECT_FALSE(Button(panel, "btn_focus")->isVisible());
            EXPECT_FALSE(Button(panel, "btn_pin")->isVisible());
            EXPECT_EQ(Stack(sidebar), (Strings{"Resource Inspector", "Camera Animator"}));
        }
    }

    // The global options: at the top while shown; its own remove button
    // hides it as the toggle does.
    const std::vector<std::pair<CEGUI::Window*, bool>> clicks = {{sidebar.toggleOptions, true},
                                                                 {sidebar.toggleOptions, false},
                                                                 {sidebar.toggleOptions, true},
                                                                 {Button(*sidebar.globalOptions, "btn_remove"), false}};
    for (const auto& [button, shown] : clicks) {
        SCOPED_TRACE(zelm::ToStdString(button->getName()) + (shown ? " shows" : " hides"));
        ClickOn(button);
        ASSERT_TRUE(orvo_test::UpdateUntil([&] { return sidebar.globalOptions->IsShown() == shown; }));
        EXPECT_EQ(Stack(sidebar), shown ? (Strings{"Global Options", "Resource Inspector"})
                                        : Strings{"Resource Inspector"});
        EXPECT_EQ(back(sidebar.toggleOptions), shown ? "FF11B252" : "FF5D5D5D");
    }

    // Without buttons the panels take the toolbar's place; one button brings
    // back the area the scroll panel was built with.
    const CEGUI::URect built = sidebar.scrollPanel->getArea();
    CEGUI::URect raised = built;
    raised.d_min.d_y = sidebar.toolbar->getArea().d_min.d_y;
    struct Row
    {
        bool video, options;
        CEGUI::URect area;
    };
    for (const Row& row : {Row{false, false, raised}, Row{false, true, built}, Row{false, false, raised},
                           Row{true, false, built}, Row{true, true, built}}) {
        SCOPED_TRACE(std::to_string(row.video) + " " + std::to_string(row.options));
        sidebar.SetToolbarButtonsVisible(row.video, row.options);
        EXPECT_EQ(sidebar.toolbar->isVisible(), row.video || row.options);
        EXPECT_EQ(sidebar.toggleVideo->isVisible(), row.video);
        EXPECT_EQ(sidebar.toggleOptions->isVisible(), row.options);
        EXPECT_TRUE(sidebar.scrollPanel->getArea() == row.area);
    }
    EXPECT_FALSE(built == raised);
}

TEST_F(SidebarTest, ScrollingDrawsOneFrame)
{
    Start(kOneArea);
    orvo::Viewarea& area = Area(0);
    orvo::Sidebar& sidebar = *area.sidebar;
    CEGUI::Scrollbar* scrollbar = static_cast<CEGUI::ScrollablePane*>(sidebar.scrollPanel)->getVertScrollbar();
    // Panels until the stack is taller than the pane.
    for (int i = 0; i < 40 && scrollbar->getDocumentSize() <= scrollbar->getPageSize() + 100; ++i) {
        Add("r" + std::to_string(i), 0);
        area.gadgetManager->Create(ResourceId("r" + std::to_string(i), "T"));
        orvo::Update();
    }
    ASSERT_GT(scrollbar->getDocumentSize(), scrollbar->getPageSize() + 100);
    // Until three frames in a row draw nothing (the items' blinks end).
    int quiet = 0;
    for (int i = 0; i < 2000 && quiet < 3; ++i) {
        const uint64_t before = kbr_test::GetSwapCount();
        orvo::Update();
        quiet = kbr_test::GetSwapCount() == before ? quiet + 1 : 0;
    }
    ASSERT_EQ(quiet, 3);
    const uint64_t before = kbr_test::GetSwapCount();
    scrollbar->setScrollPosition(50);
    for (int i = 0; i < 5; ++i)
        orvo::Update();
    EXPECT_EQ(kbr_test::GetSwapCount() - before, 1u);
}

// Notifications only mark each area's inspector; the frame loop rebuilds it.
// A look that forbids selecting a resource keeps it out of that area's list.
TEST_F(SidebarTest, FrameLoopRebuildsEachInspectorOnceAndKeepsExcludedOnesOut)
{
    Start(kTwoAreas);
    ASSERT_EQ(Control().viewareas.size(), 2u);
    orvo::ResourceLook hidden;
    hidden.id = ResourceId("hidden", "test");
    hidden.selectEnabled = false;
    Area(0).AddResourceLook(hidden);
    orvo::Update();
    for (size_t i = 0; i < 2; ++i)
        ASSERT_FALSE(Area(i).sidebar->inspector->IsDirty()) << i;

    for (int i = 0; i < 500; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "r%03d", i);
        orvo::AddResource(std::make_shared<orvo_test::RecordingResource>(name));
    }
    orvo::AddResource(std::make_shared<orvo_test::RecordingResource>("hidden"));
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(Area(i).sidebar->inspector->IsDirty()) << i;
        EXPECT_TRUE(Items(*Area(i).sidebar).empty()) << i;
    }
    orvo::Update();
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const orvo::Sidebar& sidebar = *Area(i).sidebar;
        EXPECT_FALSE(sidebar.inspector->IsDirty());
        const Strings items = Items(sidebar);
        EXPECT_EQ(items.size(), i == 0 ? 500u : 501u);
        EXPECT_EQ(items.front(), i == 0 ? "r000" : "hidden");
        EXPECT_EQ(items.back(), "r499");
    }
}

// A gadget with one generated row.
class OneRowGadget : public orvo::Gadget
{
public:
    using orvo::Gadget::Gadget;

    void Initialize() override
    {
        orvo::Gadget::Initialize();
        // Without it nothing is ever saved.
        LoadState();
    }
    void GenerateGui(orvo::GuiGenerator& generator) override
    {
        orvo::Gadget::GenerateGui(generator);
        // The sidebar builds with the automatic tests and layout off.
        auto* panel = static_cast<zelm::ArrayPanel*>(generator.GetPanelWindow());
        suspended = !generator.IsAutoTestConditionsEnabled() && !panel->IsAutoUpdateLayoutEnabled();
        generator.AddCheckbox("Visible")->SetLink(&visible);
    }
    void WriteToStream(std::ostream& stream) const override
    {
        orvo::Gadget::WriteToStream(stream);
        stream.put(visible ? 'V' : 'h');
    }

    bool visible = false;
    bool suspended = false;
};

class OneRowResource : public orvo::Resource
{
public:
    using orvo::Resource::Resource;
    std::shared_ptr<orvo::Gadget> CreateGadget() override
    {
        auto gadget = std::make_shared<OneRowGadget>(this);
        made.push_back(gadget);
        return gadget;
    }
    // Weak: the gadgets end with their view areas.
    std::vector<std::weak_ptr<OneRowGadget>> made;
};

TEST_F(SidebarTest, GeneratedPanelChangeSavesTheStateInEveryArea)
{
    Start(kTwoAreas);
    const auto resource = std::make_shared<OneRowResource>("styled", "OneRowResource");
    orvo::AddResource(resource);
    int sized = 0;
    for (size_t i = 0; i < 2; ++i) {
        // Count the client's size changes while the panel is built.
        CEGUI::Window* container = Area(i).sidebar->layoutContainer;
        CEGUI::Event::Connection watch =
            container->subscribeEvent(CEGUI::Window::EventChildAdded, [&sized](const CEGUI::EventArgs& args) {
                auto* panel = static_cast<CEGUI::Window*>(static_cast<const CEGUI::ElementEventArgs&>(args).element);
                panel->getChild("client_window")->subscribeEvent(CEGUI::Element::EventSized,
                                                                 [&sized](const CEGUI::EventArgs&) {
                                                                     ++sized;
                                                                     return true;
                                                                 });
                return true;
            });
        ASSERT_TRUE(Area(i).gadgetManager->Create(resource->id));
        watch->disconnect();
    }
    ASSERT_EQ(resource->made.size(), 2u);
    for (const auto& gadget : resource->made)
        EXPECT_TRUE(gadget.lock()->suspended);
    ASSERT_NE(Area(0).sidebar->GetPanel(resource->id), nullptr);
    const orvo::GuiStylingPanel& panel = *Area(0).sidebar->GetPanel(resource->id);
    EXPECT_TRUE(panel.GetGenerator().IsAutoTestConditionsEnabled());
    EXPECT_TRUE(static_cast<zelm::ArrayPanel*>(panel.GetGenerator().GetPanelWindow())->IsAutoUpdateLayoutEnabled());
    // One size for the whole panel, not one per step of the build.
    EXPECT_EQ(sized, 2);

    const std::string folder = orvo::Engine::Instance().state.intermediateDirectory;
    const Strings files = {folder + "OneRowResourceState0.bin", folder + "OneRowResourceState1.bin"};
    for (const std::string& file : files)
        ASSERT_FALSE(std::filesystem::exists(file)) << file;
    CEGUI::Window* row = panel.GetClientWindow()->getChildRecursive("generated_element_0");
    ASSERT_NE(row, nullptr);
    CEGUI::Window* box = row->getChild("dynamic_control");
    ClickOn(box);
    ASSERT_TRUE(orvo_test::UpdateUntil(
        [&] { return std::filesystem::exists(files[0]) && std::filesystem::exists(files[1]); }));
    // Each gadget saves its own state; only the first one's box was ticked.
    EXPECT_EQ(FileBytes(files[0]), std::string(4, '\0') + "V");
    EXPECT_EQ(FileBytes(files[1]), std::string(4, '\0') + "h");
}

// A gadget whose panel has a button that removes the gadget's own resource.
class SelfRemovingGadget : public orvo::Gadget
{
public:
    using orvo::Gadget::Gadget;

    void GenerateGui(orvo::GuiGenerator& generator) override
    {
        orvo::Gadget::GenerateGui(generator);
        generator.AddButton("Remove")->Subscribe(
            [name = id.name](const orvo::gui::Button*) { orvo::RemoveResourcesWithPrefix(name); });
    }
};

class SelfRemovingResource : public orvo::Resource
{
public:
    using orvo::Resource::Resource;
    std::shared_ptr<orvo::Gadget> CreateGadget() override
    {
        return std::make_shared<SelfRemovingGadget>(this);
    }
};

// The sidebar deletes the panel and its generator inside the button's click.
TEST_F(SidebarTest, PanelButtonRemovesItsOwnResource)
{
    Start(kOneArea);
    orvo::Viewarea& area = Area(0);
    orvo::Sidebar& sidebar = *area.sidebar;
    const auto resource = std::make_shared<SelfRemovingResource>("doomed", "SelfRemovingResource");
    const ResourceId id = resource->id;
    orvo::AddResource(resource);
    ASSERT_TRUE(area.gadgetManager->Create(id));
    ASSERT_NE(sidebar.GetPanel(id), nullptr);
    CEGUI::Window* row = sidebar.GetPanel(id)->GetClientWindow()->getChildRecursive("generated_element_0");
    ASSERT_NE(row, nullptr);
    ClickOn(row->getChild("dynamic_control"));
    ASSERT_TRUE(orvo_test::UpdateUntil([&] { return !area.gadgetManager->Contains(id); }));
    EXPECT_EQ(sidebar.GetPanel(id), nullptr);
    // The frames after the click run on and list the resource no more.
    EXPECT_TRUE(orvo_test::UpdateUntil([&] { return Items(sidebar).empty(); }));
}

// Runs body in a child process (the framework starts once per process) and
// gives its exit code; 100 + signal when it died of one.
int InChild(const std::function<int()>& body)
{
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
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// A real click at that point of the window, for a child process: false when xdotool failed.
bool ChildClick(const std::string& window, const CEGUI::Window* target, float x, float y)
{
    const CEGUI::Rectf rect = target->getUnclippedOuterRect().get();
    int status = -1;
    kbr_test::RunCommand("xdotool mousemove --sync --window " + window + " " +
                             std::to_string(std::lround(rect.left() + x)) + " " +
                             std::to_string(std::lround(rect.top() + y)) + " 2>&1",
                         &status);
    if (status != 0)
        return false;
    orvo_test::Settle(150);
    kbr_test::RunCommand("xdotool click --window " + window + " 1 2>&1", &status);
    return status == 0;
}

// "White background" ticked with a click in the sidebar's own options panel
// is stored, and the next run starts with a white view.
TEST_F(SidebarTest, WhiteBackgroundTickedInTheSidebarSurvivesARestart)
{
    const std::string folder = orvo_test::FreshFolder("white_restart");
    const auto start = [&folder]() {
        orvo::SetAssetDirectory(ORVO_ASSETS_DIR);
        orvo::SetIntermediateDirectory(folder);
        return orvo::Initialize(kOneArea);
    };
    const int first = InChild([&] {
        if (!start())
            return 3;
        const std::string window = orvo_test::FindFrameworkWindows();
        int status = -1;
        kbr_test::RunCommand("xdotool windowfocus --sync " + window + " 2>&1", &status);
        if (window.empty() || status != 0)
            return 4;
        orvo::Sidebar& sidebar = *Area(0).sidebar;
        CEGUI::Window* toggle = sidebar.toggleOptions;
        if (!ChildClick(window, toggle, toggle->getPixelSize().d_width / 2, toggle->getPixelSize().d_height / 2) ||
            !orvo_test::UpdateUntil([&] { return sidebar.globalOptions->IsShown(); }))
            return 5;
        orvo_test::Settle(200);
        CEGUI::Window* box = sidebar.globalOptions->GetClientWindow()
                                 ->getChildRecursive("generated_element_0")
                                 ->getChild("dynamic_control");
        if (!ChildClick(window, box, 8, 13) ||
            !orvo_test::UpdateUntil([] { return orvo::Engine::Instance().state.generalOptions->whiteBackground; }))
            return 6;
        // The next frame stores it.
        if (!orvo_test::UpdateUntil([] { return !orvo::Engine::Instance().state.generalOptions->dirty; }))
            return 7;
        orvo::Terminate();
        return 0;
    });
    ASSERT_EQ(first, 0);
    ASSERT_TRUE(std::filesystem::exists(folder + "options.bin"));

    const int second = InChild([&] {
        if (!start())
            return 3;
        orvo::Engine::Instance().state.redraw = true;
        orvo::Update();
        // Inside the view, away from the axes.
        const std::string pixel = orvo_test::PixelHex(orvo_test::CaptureWindow("SidebarTest_white_restart"), 100, 600);
        orvo::Terminate();
        return pixel == "FFFFFF" ? 0 : 8;
    });
    EXPECT_EQ(second, 0);
}

} // namespace
