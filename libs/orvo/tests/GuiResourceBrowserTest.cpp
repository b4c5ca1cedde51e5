// The resource inspector on a started engine: browsing, searching and picking
// by real X input, notifications that only mark it dirty, exclusion, and the
// blinks' lifetime. The tests call Rebuild where the frame loop will.
#include "TestUtil.h"

#include <orvo/core/Engine.h>
#include <orvo/core/ResourceRegistry.h>
#include <orvo/gui/GuiResourceBrowser.h>

#include <ZELM/src/Text.h>

#include <CEGUI/CEGUI.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using orvo::ResourceId;

// Each test gets its own X display and an engine named after the test. SetUp puts a 300 px wide
// scroll pane on the GUI root, with a vertical layout container in it. The inspectors built by
// Make are attached to that container, and TearDown destroys them before stopping the engine.
class GuiResourceBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        // The reason for the failure comes back in error and is printed with the failed assertion.
        ASSERT_TRUE(kbr_test::UsePrivateDisplay(&error)) << error;
        // The skip comes before the engine starts, so a skipped test leaves no window, and
        // TearDown's check on the window then skips Terminate.
        if (!kbr_test::HaveTool("xdotool"))
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_TRUE(orvo_test::StartEngine(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        CEGUI::WindowManager& manager = CEGUI::WindowManager::getSingleton();
        pane = manager.createWindow("DarkOrvo/ScrollablePane");
        // The pane runs from x 0 to 300 px and fills its parent's whole height (scale 1, offset
        // 0).
        pane->setArea(CEGUI::URect(CEGUI::UDim(0, 0), CEGUI::UDim(0, 0), CEGUI::UDim(0, 300), CEGUI::UDim(1, 0)));
        orvo::Engine::Instance().state.guiSystem.GetRoot()->addChild(pane);
        container = static_cast<CEGUI::LayoutContainer*>(manager.createWindow("VerticalLayoutContainer"));
        // Mouse input that the container does not handle is passed on to its parent pane.
        container->setMouseInputPropagationEnabled(true);
        pane->addChild(container);
    }
    void TearDown() override
    {
        // The inspectors go first, while the GUI system their windows live in still exists.
        inspectors.clear();
        if (orvo::Engine::Instance().state.window)
            orvo::Terminate();
    }

    // As the sidebar makes it: attached, the built-ins excluded as their
    // looks make every view area do.
    orvo::GuiResourceInspector& Make()
    {
        // Each inspector is held through a unique_ptr, so the reference returned below stays valid
        // when later calls grow the vector.
        inspectors.push_back(std::make_unique<orvo::GuiResourceInspector>());
        orvo::GuiResourceInspector& inspector = *inspectors.back();
        inspector.Attach(container);
        const orvo::ResourceRegistry& registry = *orvo::Engine::Instance().state.resourceRegistry;
        inspector.ExcludeResourceId(registry.GetBuiltinId(0));
        inspector.ExcludeResourceId(registry.GetBuiltinId(1));
        // Each pick is recorded as id.ToString(), which the tests expect as type, colon, name, for
        // example "test:mesh".
        inspector.selectionCallback = [this](const ResourceId& id) { picked.push_back(id.ToString()); };
        return inspector;
    }

    // The frame loop's step for this inspector.
    static void Refresh(orvo::GuiResourceInspector& inspector)
    {
        // Nothing is rebuilt unless a notification or navigation has marked the inspector dirty,
        // so a test can see that an event only marked it.
        if (inspector.IsDirty()) {
            inspector.Rebuild();
            inspector.ClearDirty();
        }
    }

    // Engine updates run until the condition holds or ms milliseconds (30 s by default) pass. Each
    // pass refreshes first, so the condition reads the rebuilt list. The result must be checked,
    // which the tests do with ASSERT_TRUE.
    [[nodiscard]] bool Frames(orvo::GuiResourceInspector& inspector, const std::function<bool()>& condition,
                              int ms = 30000, test_waits::Place where = {})
    {
        return orvo_test::UpdateUntil(
            [&] {
                Refresh(inspector);
                return condition();
            },
            ms, where);
    }

    static CEGUI::ItemListbox* List(orvo::GuiResourceInspector& inspector)
    {
        // The list is found by name anywhere under the client window, and the cast assumes the
        // "ListUnits" window is an ItemListbox.
        return static_cast<CEGUI::ItemListbox*>(inspector.GetClientWindow()->getChildRecursive("ListUnits"));
    }
    static CEGUI::Window* Child(orvo::GuiResourceInspector& inspector, const char* name)
    {
        return inspector.GetClientWindow()->getChildRecursive(name);
    }
    static std::string Label(orvo::GuiResourceInspector& inspector)
    {
        return zelm::ToStdString(Child(inspector, "LabLocation")->getText());
    }
    static std::vector<std::string> Items(orvo::GuiResourceInspector& inspector)
    {
        std::vector<std::string> texts;
        CEGUI::ItemListbox* list = List(inspector);
        for (size_t i = 0; i < list->getItemCount(); ++i)
            texts.push_back(zelm::ToStdString(list->getItemFromIndex(i)->getText()));
        return texts;
    }
    static CEGUI::ItemEntry* Item(orvo::GuiResourceInspector& inspector, const std::string& text)
    {
        CEGUI::ItemListbox* list = List(inspector);
        for (size_t i = 0; i < list->getItemCount(); ++i)
            if (list->getItemFromIndex(i)->getText() == zelm::ToCeguiString(text))
                return list->getItemFromIndex(i);
        return nullptr;
    }
    static std::vector<std::string> Selected(orvo::GuiResourceInspector& inspector)
    {
        std::vector<std::string> texts;
        CEGUI::ItemListbox* list = List(inspector);
        // This walks only the selected entries, in list order.
        for (CEGUI::ItemEntry* item = list->getFirstSelectedItem(); item; item = list->getNextSelectedItem())
            texts.push_back(zelm::ToStdString(item->getText()));
        return texts;
    }

    static void Xdotool(const std::string& arguments)
    {
        int status = -1;
        // Standard error is merged into the output, so a failed call shows xdotool's own message
        // next to its arguments.
        const std::string output = kbr_test::RunCommand("xdotool " + arguments + " 2>&1", &status);
        ASSERT_EQ(status, 0) << arguments << ": " << output;
    }

    // A real click at the window's centre.
    void ClickOn(const CEGUI::Window* target)
    {
        ASSERT_NE(target, nullptr);
        // The frame window is found and focused once per test and then cached, so later clicks
        // skip the search.
        if (window.empty()) {
            window = orvo_test::FindFrameworkWindows();
            ASSERT_FALSE(window.empty());
            Xdotool("windowfocus --sync " + window);
        }
        const CEGUI::Rectf rect = target->getUnclippedOuterRect().get();
        // For the centre, a rect from x 10 to 291 gives (10 + 291) / 2 = 150.5, which lround makes
        // 151.
        Xdotool("mousemove --sync --window " + window + " " +
                std::to_string(std::lround((rect.left() + rect.right()) / 2)) + " " +
                std::to_string(std::lround((rect.top() + rect.bottom()) / 2)));
        // The pause between the move and the press lets the GUI see the pointer over the target
        // first.
        orvo_test::Settle(100);
        Xdotool("click --window " + window + " 1");
    }

    void AddResources(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            orvo::AddResource(std::make_shared<orvo_test::RecordingResource>(name));
    }

    CEGUI::Window* pane = nullptr;
    CEGUI::LayoutContainer* container = nullptr;
    std::vector<std::unique_ptr<orvo::GuiResourceInspector>> inspectors;
    std::vector<std::string> picked;
    std::string window;
};

using Strings = std::vector<std::string>;

TEST_F(GuiResourceBrowserTest, BrowsesSearchesAndPicksByRealInput)
{
    AddResources({"scans/a", "scans/b", "mesh"});
    orvo::GuiResourceInspector& inspector = Make();
    // Three resources give two root rows, because "scans/a" and "scans/b" fold into the one folder
    // row "scans/".
    ASSERT_TRUE(Frames(inspector, [&] { return Items(inspector).size() == 2; }));
    EXPECT_EQ(Items(inspector), (Strings{"mesh", "scans/"}));
    // At the root the location label is empty.
    EXPECT_EQ(Label(inspector), "");
    // A folder is told apart by its colour.
    const CEGUI::String grey = "tl:FF797979 tr:FF797979 bl:FF797979 br:FF797979";
    EXPECT_EQ(Item(inspector, "scans/")->getProperty("TextColour"), grey);
    EXPECT_EQ(Item(inspector, "mesh")->getProperty("TextColour"), "tl:FFBEBEBE tr:FFBEBEBE bl:FFBEBEBE br:FFBEBEBE");

    // Home and Up at the root change nothing.
    for (const char* button : {"BtnHome", "BtnUp"}) {
        ClickOn(Child(inspector, button));
        orvo_test::Settle(200);
        // Neither button marks the inspector dirty, so no rebuild follows.
        EXPECT_FALSE(inspector.IsDirty()) << button;
    }

    // Clicking a folder row opens it, and its rows show the resources' full names.
    ClickOn(Item(inspector, "scans/"));
    ASSERT_TRUE(Frames(inspector, [&] { return Items(inspector) == Strings{"scans/a", "scans/b"}; }));
    EXPECT_EQ(Label(inspector), "");
    // Opening a folder is not a pick, so the callback stays silent.
    EXPECT_TRUE(picked.empty());

    ClickOn(Child(inspector, "BtnUp"));
    ASSERT_TRUE(Frames(inspector, [&] { return Items(inspector) == Strings{"mesh", "scans/"}; }));
    ClickOn(Item(inspector, "scans/"));
    ASSERT_TRUE(Frames(inspector, [&] { return Items(inspector) == Strings{"scans/a", "scans/b"}; }));
    ClickOn(Child(inspector, "BtnHome"));
    ASSERT_TRUE(Frames(inspector, [&] { return Items(inspector) == Strings{"mesh", "scans/"}; }));

    // A pick reports the resource's name and type.
    ClickOn(Item(inspector, "mesh"));
    ASSERT_TRUE(Frames(inspector, [&] { return !picked.empty(); }));
    EXPECT_EQ(picked, Strings{"test:mesh"});

    // A search begun inside 'scans/' returns there when cleared, and Up
    // leaves it the same way.
    for (const char* leave : {"BtnSearchClear", "BtnUp"}) {
        SCOPED_TRACE(leave);
        ClickOn(Item(inspector, "scans/"));
        ASSERT_TRUE(Frames(inspector, [&] { return Items(inspector) == Strings{"scans/a", "scans/b"}; }));
        ClickOn(Child(inspector, "EditSearch"));
        // The uppercase "SCAN" still finds "scans/", so the search matches without regard to case.
        Xdotool("type --window " + window + " --delay 30 SCAN");
        // The label switches on the first keystroke, and the box's text is only whole after the
        // last one, hence two separate waits.
        ASSERT_TRUE(Frames(inspector, [&] { return Label(inspector) == "Search Results"; }));
        ASSERT_TRUE(Frames(inspector, [&] {
            return zelm::ToStdString(Child(inspector, "EditSearch")->getText()) == "SCAN";
        }));
        // "mesh" drops out, and the folder is the only result.
        EXPECT_EQ(Items(inspector), Strings{"scans/"});
        ClickOn(Child(inspector, leave));
        ASSERT_TRUE(Frames(inspector, [&] { return Label(inspector) != "Search Results"; }));
        EXPECT_EQ(Items(inspector), (Strings{"scans/a", "scans/b"}));
        if (std::string(leave) == "BtnUp") {
            // The box keeps its text; the next change searches again.
            Child(inspector, "EditSearch")->setText("");
        }
        // Going home ends each pass at the root, which is where the next pass expects to start.
        ClickOn(Child(inspector, "BtnHome"));
        ASSERT_TRUE(Frames(inspector, [&] { return Items(inspector) == Strings{"mesh", "scans/"}; }));
    }
    // Neither the searches nor the ways out of them added a pick.
    EXPECT_EQ(picked, Strings{"test:mesh"});

    // The pause and the single letter "s" put a search result list on screen for the screenshot;
    // only the file's existence is checked.
    orvo_test::Settle(300);
    ClickOn(Child(inspector, "EditSearch"));
    Xdotool("type --window " + window + " --delay 30 s");
    ASSERT_TRUE(Frames(inspector, [&] { return Label(inspector) == "Search Results"; }));
    orvo_test::Settle(300);
    const std::string png = orvo_test::CaptureWindow("GuiResourceBrowserTest_search");
    EXPECT_TRUE(std::filesystem::exists(png)) << png;
}

TEST_F(GuiResourceBrowserTest, SelectionFromTheSidebarDoesNotCallBack)
{
    AddResources({"a", "b"});
    orvo::GuiResourceInspector& inspector = Make();
    Refresh(inspector);
    // Selecting from code highlights the entry but neither calls back nor marks the list dirty.
    inspector.SetSelected(ResourceId("b", "test"));
    EXPECT_EQ(Selected(inspector), Strings{"b"});
    EXPECT_TRUE(picked.empty());
    EXPECT_FALSE(inspector.IsDirty());
    // The selected id survives a rebuild.
    inspector.Rebuild();
    EXPECT_EQ(Selected(inspector), Strings{"b"});

    const struct
    {
        std::string what;
        ResourceId id;
        Strings selected;
    } rows[] = {
        {"another resource's id leaves it", ResourceId("a", "test"), {"b"}},
        {"same name, other type leaves it", ResourceId("b", "other"), {"b"}},
        {"the selected one's id clears it", ResourceId("b", "test"), {}},
        {"an invalid id clears it", ResourceId("", "test"), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        inspector.SetSelected(ResourceId("b", "test"));
        // 7 is the bottom inset the window returns to once nothing is selected; while an entry
        // stays selected, the bottom margin is 0.
        inspector.SetGeometry(7, 0);
        // The selection clears only when the id matches the selected one in both name and type, or
        // when the id has an empty name.
        inspector.SyncSelection(row.id);
        EXPECT_EQ(Selected(inspector), row.selected);
        // Cleared: back to the default inset.
        const float bottom = inspector.GetWindow()->getMargin().d_bottom.d_offset;
        EXPECT_EQ(bottom, row.selected.empty() ? 7.f : 0.f);
    }
    EXPECT_TRUE(picked.empty());
}

TEST_F(GuiResourceBrowserTest, NotificationsOnlyMarkTheListDirty)
{
    orvo::GuiResourceInspector& inspector = Make();
    // With only the excluded built-ins registered, this first build lists nothing.
    inspector.Rebuild();
    inspector.ClearDirty();
    // The numbers 1000 to 1499 all have four digits, so the prefix "many/r1000" later matches only
    // the first resource.
    for (int i = 0; i < 500; ++i)
        orvo::AddResource(std::make_shared<orvo_test::RecordingResource>("many/r" + std::to_string(1000 + i)));
    EXPECT_TRUE(inspector.IsDirty());
    // Five hundred notifications only marked the inspector dirty, and the list is still the empty
    // one from before.
    EXPECT_EQ(List(inspector)->getItemCount(), 0u);
    inspector.Rebuild();
    inspector.ClearDirty();
    // All 500 resources fold into a single folder row.
    EXPECT_EQ(Items(inspector), Strings{"many/"});

    // A removal elsewhere sends a deep folder back to the root.
    AddResources({"x/y/z"});
    Refresh(inspector);
    // Entry 1 is "x/", after "many/". Selecting it opens that folder, which holds only the folder
    // "x/y/".
    List(inspector)->getItemFromIndex(1)->select();
    Refresh(inspector);
    EXPECT_EQ(Items(inspector), Strings{"x/y/"});
    Item(inspector, "x/y/")->select();
    Refresh(inspector);
    EXPECT_EQ(Label(inspector), "x/");
    // A removal under another prefix still marks the inspector dirty, and the next refresh lists
    // from the root again.
    orvo::RemoveResourcesWithPrefix("many/r1000");
    EXPECT_TRUE(inspector.IsDirty());
    Refresh(inspector);
    EXPECT_EQ(Items(inspector), (Strings{"many/", "x/"}));
    EXPECT_EQ(Label(inspector), "");
}

TEST_F(GuiResourceBrowserTest, ExcludedIdIsNeverListedThere)
{
    AddResources({"kept", "hidden"});
    orvo::GuiResourceInspector& excluding = Make();
    orvo::GuiResourceInspector& other = Make();
    // Only the first inspector excludes the id, and it does so after both were made.
    excluding.ExcludeResourceId(ResourceId("hidden", "test"));
    // Replaced (kind 1) and added again under the same id.
    orvo::AddResource(std::make_shared<orvo_test::RecordingResource>("hidden"));
    for (orvo::GuiResourceInspector* inspector : {&excluding, &other})
        Refresh(*inspector);
    // The re-added resource stays hidden in the excluding inspector, while the other one lists it.
    EXPECT_EQ(Items(excluding), Strings{"kept"});
    EXPECT_EQ(Items(other), (Strings{"hidden", "kept"}));
}

// Blinks live 1.2 s: rebuilds inside that time, and an inspector destroyed
// in it, must leave no instance stepping into a destroyed item.
TEST_F(GuiResourceBrowserTest, BlinksEndWithTheirItems)
{
    CEGUI::AnimationManager& animations = CEGUI::AnimationManager::getSingleton();
    // Other windows may already hold animation instances, so every count is taken relative to this
    // baseline.
    const size_t before = animations.getNumAnimationInstances();
    AddResources({"scans/a", "scans/b", "mesh"});
    {
        orvo::GuiResourceInspector& inspector = Make();
        Refresh(inspector);
        // The first build makes two rows, "mesh" and "scans/", and each row starts one blink.
        EXPECT_EQ(animations.getNumAnimationInstances(), before + 2);
        // Every item of the first rebuild blinks, none in the second.
        orvo_test::Settle(100);
        AddResources({"scans/c"});
        Refresh(inspector);
        EXPECT_EQ(animations.getNumAnimationInstances(), before + 1); // 'scans/' only
        orvo_test::Settle(100);
        Item(inspector, "scans/")->select();
        // Opening a folder starts no blink, and its rebuild ends the blink left on "scans/".
        Refresh(inspector);
        EXPECT_EQ(Items(inspector), (Strings{"scans/a", "scans/b", "scans/c"}));
        EXPECT_EQ(animations.getNumAnimationInstances(), before);

        // The first pass adds "scans/d" and the other 99 replace it. Each pass steps all
        // animations by 0.01 s, which is 1 s in all, under the 1.2 s lifetime, so one blink is
        // still running afterwards.
        for (int i = 0; i < 100; ++i) {
            AddResources({"scans/d"});
            inspector.Rebuild();
            animations.autoStepInstances(0.01f);
        }
        EXPECT_EQ(animations.getNumAnimationInstances(), before + 1);
        // Destroyed mid-blink: the next frames step nothing freed.
        inspectors.clear();
        // Destroying the inspector removes its running blink instance.
        EXPECT_EQ(animations.getNumAnimationInstances(), before);
    }
    orvo_test::Settle(200);

    orvo::GuiResourceInspector& inspector = Make();
    Refresh(inspector);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    AddResources({"scans/e"});
    Refresh(inspector);
    // 1500 ms is longer than the 1.2 s a blink lives.
    orvo_test::Settle(1500);
    // The last blink has run out; the next rebuild ends it.
    inspector.Rebuild();
    EXPECT_EQ(animations.getNumAnimationInstances(), before);
}

} // namespace
