// The side panel window on the toolkit's null renderer: names, heights while
// collapsed and expanded, the header's buttons and colours, a panel that is
// not shown, and buttons whose callbacks delete their own panel.
#include "GuiTestUtil.h"

#include <orvo/gui/GuiPanel.h>

#include <ZELM/src/WindowHelpers.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using orvo_test::Click;
using orvo_test::ProcessGui;
using orvo_test::Rect;

// Runs on the toolkit's null renderer, so geometry and state are checked without drawing;
// ProcessGui on construction sets up the process-wide GUI before any panel is made.
class GuiPanelTest : public ::testing::Test
{
protected:
    GuiPanelTest() { ProcessGui(); }

    static CEGUI::Window* Header(orvo::GuiPanel& panel, const char* child)
    {
        return panel.GetHeaderWindow()->getChild(child);
    }
    // A point of the header that no button or title covers.
    static void ClickHeader(orvo::GuiPanel& panel) { Click(panel.GetHeaderWindow(), 300, 12); }
};

// Expects the first two panels of the process; any GuiPanel created earlier in the same process
// would shift both numbers.
TEST_F(GuiPanelTest, NamesCountFromZeroInTheProcess)
{
    orvo::GuiPanel first;
    orvo::GuiPanel second;
    EXPECT_EQ(first.GetWindow()->getName(), "sidebar_panel_win_0");
    EXPECT_EQ(second.GetWindow()->getName(), "sidebar_panel_win_1");
}

TEST_F(GuiPanelTest, HeightsButtonsAndColours)
{
    // height is the panel window's pixel height, fullHeight what GetFullHeight reports; header is
    // the header's "Color" property as ARGB hex.
    struct Case
    {
        const char* name;
        std::function<void(orvo::GuiPanel&)> steps;
        float height, fullHeight;
        bool collapsed;
        float titleX;
        bool focusVisible, pinVisible;
        float pinX; // offset from the right edge
        bool removeVisible;
        const char* header;
    };
    // The steps join their calls with the comma operator, which runs them left to right.
    auto client = [](orvo::GuiPanel& p, float h) { p.GetClientWindow()->setHeight(CEGUI::UDim(0, h)); };
    // A panel is its 24 px header plus the client: 24 + 200 = 224. Collapsed, the window is 24
    // while the full height stays 224; resized to 120 while collapsed, the full height follows at
    // 144 but the window only grows on expanding. The focus button moves the title from 8 to 28
    // px, hiding the remove button moves the pin from -48 to -24, and the active state shows the
    // pin and turns the header blue-grey.
    const std::vector<Case> cases = {
        {"fresh", [](orvo::GuiPanel&) {}, 24, 24, false, 8, false, false, -48, true, "FF5D5D5D"},
        {"client of 200 px", [&](orvo::GuiPanel& p) { client(p, 200); }, 224, 224, false, 8, false, false, -48,
         true, "FF5D5D5D"},
        {"collapsed", [&](orvo::GuiPanel& p) { client(p, 200), ClickHeader(p); }, 24, 224, true, 8, false, false,
         -48, true, "FF5D5D5D"},
        {"expanded again", [&](orvo::GuiPanel& p) { client(p, 200), ClickHeader(p), ClickHeader(p); }, 224, 224,
         false, 8, false, false, -48, true, "FF5D5D5D"},
        {"resized while collapsed", [&](orvo::GuiPanel& p) { client(p, 200), ClickHeader(p), client(p, 120); },
         24, 144, true, 8, false, false, -48, true, "FF5D5D5D"},
        {"resize applied on expanding",
         [&](orvo::GuiPanel& p) { client(p, 200), ClickHeader(p), client(p, 120), ClickHeader(p); }, 144, 144,
         false, 8, false, false, -48, true, "FF5D5D5D"},
        {"focus button shown", [](orvo::GuiPanel& p) { p.SetFocusButtonVisible(true); }, 24, 24, false, 28, true,
         false, -48, true, "FF5D5D5D"},
        {"focus button hidden again",
         [](orvo::GuiPanel& p) { p.SetFocusButtonVisible(true), p.SetFocusButtonVisible(false); }, 24, 24, false,
         8, false, false, -48, true, "FF5D5D5D"},
        {"remove hidden", [](orvo::GuiPanel& p) { p.HideRemoveButton(); }, 24, 24, false, 8, false, false, -24,
         false, "FF5D5D5D"},
        {"remove hidden twice", [](orvo::GuiPanel& p) { p.HideRemoveButton(), p.HideRemoveButton(); }, 24, 24,
         false, 8, false, false, -24, false, "FF5D5D5D"},
        {"active", [](orvo::GuiPanel& p) { p.SetActive(true); }, 24, 24, false, 8, false, true, -48, true,
         "FF435B72"},
        {"inactive again", [](orvo::GuiPanel& p) { p.SetActive(true), p.SetActive(false); }, 24, 24, false, 8,
         false, false, -48, true, "FF5D5D5D"},
    };
    // Each case gets a fresh sidebar and panel, so no state carries over between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orvo_test::SidebarPane sidebar;
        orvo::GuiPanel panel;
        panel.Attach(sidebar.container);
        c.steps(panel);
        EXPECT_FLOAT_EQ(panel.GetWindow()->getPixelSize().d_height, c.height);
        EXPECT_FLOAT_EQ(panel.GetFullHeight(), c.fullHeight);
        EXPECT_EQ(panel.IsCollapsed(), c.collapsed);
        EXPECT_EQ(panel.GetClientWindow()->isVisible(), !c.collapsed);
        EXPECT_EQ(Header(panel, "lab_title")->getXPosition(), CEGUI::UDim(0, c.titleX));
        EXPECT_EQ(Header(panel, "btn_focus")->isVisible(), c.focusVisible);
        EXPECT_EQ(Header(panel, "btn_pin")->isVisible(), c.pinVisible);
        EXPECT_EQ(Header(panel, "btn_pin")->getXPosition(), CEGUI::UDim(1, c.pinX));
        EXPECT_EQ(Header(panel, "btn_remove")->isVisible(), c.removeVisible);
        EXPECT_EQ(zelm_test::ColourOf(panel.GetHeaderWindow(), "Color"), c.header);
    }
}

// The title keeps the layout's 220 px where the header has room, and ends
// where the first shown button begins where it has not, as in the view
// area's sidebar of 260 px.
TEST_F(GuiPanelTest, TitleEndsWhereTheButtonsBegin)
{
    struct Case
    {
        const char* name;
        float sidebarWidth;
        std::function<void(orvo::GuiPanel&)> steps;
    };
    const auto focusAndPin = [](orvo::GuiPanel& p) { p.SetFocusButtonVisible(true), p.SetActive(true); };
    const std::vector<Case> cases = {
        {"wide, active", 400, [](orvo::GuiPanel& p) { p.SetActive(true); }},
        {"wide, focus and pin", 400, focusAndPin},
        {"narrow, fresh", 260, [](orvo::GuiPanel&) {}},
        {"narrow, active", 260, [](orvo::GuiPanel& p) { p.SetActive(true); }},
        {"narrow, focus and pin", 260, focusAndPin},
        {"narrow, pinned", 260, [](orvo::GuiPanel& p) { p.SetActive(true), p.SetPinButtonVisible(false); }},
        {"narrow, pin at the edge", 260, [](orvo::GuiPanel& p) { p.HideRemoveButton(), p.SetActive(true); }},
        {"narrow, no buttons", 260, [](orvo::GuiPanel& p) { p.HideRemoveButton(); }},
        {"narrower, no buttons", 200, [](orvo::GuiPanel& p) { p.HideRemoveButton(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orvo_test::SidebarPane sidebar;
        sidebar.pane->setWidth(CEGUI::UDim(0, c.sidebarWidth));
        orvo::GuiPanel panel;
        panel.SetTitle("torus_10M.ply POINTCLOUD");
        panel.Attach(sidebar.container);
        c.steps(panel);
        const CEGUI::Rectf header = Rect(panel.GetHeaderWindow());
        // The left edge of the leftmost shown pin or remove button, or the header's right edge
        // when neither is shown.
        float buttons = header.right();
        for (const char* name : {"btn_pin", "btn_remove"})
            if (Header(panel, name)->isVisible())
                buttons = std::min(buttons, Rect(Header(panel, name)).left());
        const CEGUI::Rectf title = Rect(Header(panel, "lab_title"));
        const float left = Header(panel, "btn_focus")->isVisible() ? 28 : 8;
        EXPECT_FLOAT_EQ(title.left() - header.left(), left);
        // With the title starting at 8 and the buttons at 236 it ends at 228, the full 220 px;
        // with the buttons at 200 it ends at 200.
        EXPECT_FLOAT_EQ(title.right(), std::min(title.left() + 220, buttons));
        EXPECT_FLOAT_EQ(title.getHeight(), 20);
    }
}

TEST_F(GuiPanelTest, CollapsingMovesThePanelsBelowByTheClientHeight)
{
    orvo_test::SidebarPane sidebar;
    std::vector<std::unique_ptr<orvo::GuiPanel>> panels;
    for (float client : {260.0f, 200.0f, 300.0f}) {
        panels.push_back(std::make_unique<orvo::GuiPanel>());
        panels.back()->Attach(sidebar.container);
        panels.back()->GetClientWindow()->setHeight(CEGUI::UDim(0, client));
    }
    auto tops = [&] {
        std::vector<float> y;
        for (const auto& p : panels)
            y.push_back(Rect(p->GetWindow()).top());
        return y;
    };
    const std::vector<float> expanded = tops();
    // Panels stacked with the bottom margin of 7 px between them.
    ASSERT_FLOAT_EQ(expanded[1] - expanded[0], 284 + 7);
    // Scrolled down a little, the middle panel's header still in view.
    sidebar.pane->setVerticalScrollPosition(0.1f);
    // Checks that the scroll really moved the middle panel up by more than 20 px, still below its
    // header height of 24.
    ASSERT_GT(expanded[1] - Rect(panels[1]->GetWindow()).top(), 20);

    ClickHeader(*panels[1]);
    // Collapsing shrinks the content, and the pane is expected back at the top, so the collapsed
    // tops are unscrolled like the expanded ones.
    EXPECT_FLOAT_EQ(sidebar.pane->getVerticalScrollPosition(), 0);
    const std::vector<float> collapsed = tops();
    EXPECT_FLOAT_EQ(collapsed[0], expanded[0]);
    EXPECT_FLOAT_EQ(collapsed[1], expanded[1]);
    // Only the panel below the collapsed one moves, up by its client height of 200.
    EXPECT_FLOAT_EQ(expanded[2] - collapsed[2], 200);

    ClickHeader(*panels[1]);
    EXPECT_EQ(tops(), expanded);
}

TEST_F(GuiPanelTest, CollapsesOutsideAScrollPane)
{
    // A parent that is neither a layout container nor inside a scroll pane.
    orvo::GuiPanel panel;
    // The parent is made by hand and destroyed by hand at the end.
    CEGUI::Window* parent = ProcessGui().Make("DefaultWindow");
    zelm::SetDestRect(parent, 0, 0, 400, 600);
    panel.Attach(parent);
    panel.GetClientWindow()->setHeight(CEGUI::UDim(0, 100));
    ClickHeader(panel);
    EXPECT_TRUE(panel.IsCollapsed());
    // Without a layout container the panel still sets its own height: 24 collapsed, 24 + 100 = 124
    // expanded.
    EXPECT_FLOAT_EQ(panel.GetWindow()->getPixelSize().d_height, 24);
    ClickHeader(panel);
    EXPECT_FLOAT_EQ(panel.GetWindow()->getPixelSize().d_height, 124);
    CEGUI::WindowManager::getSingleton().destroyWindow(parent);
}

TEST_F(GuiPanelTest, PanelNotShownIsStoredButNotAddedAndStillDestroyed)
{
    orvo_test::SidebarPane sidebar;
    auto panel = std::make_unique<orvo::GuiPanel>();
    // Hidden before Attach: the parent is remembered but the window is never added to it.
    panel->SetShown(false);
    panel->Attach(sidebar.container);
    EXPECT_EQ(panel->GetParentWindow(), sidebar.container);
    EXPECT_EQ(sidebar.container->getChildCount(), 0u);
    EXPECT_EQ(panel->GetWindow()->getParent(), nullptr);
    ASSERT_NE(panel->GetClientWindow(), nullptr);

    // Its window tree must not outlive it.
    CEGUI::Window* window = panel->GetWindow();
    // Destroying the panel removes its window tree even though that tree has no parent to take it
    // along.
    panel.reset();
    EXPECT_FALSE(CEGUI::WindowManager::getSingleton().isAlive(window));
}

TEST_F(GuiPanelTest, ButtonCallbacksMayDeleteTheirPanel)
{
    for (const char* button : {"btn_remove", "btn_pin"}) {
        SCOPED_TRACE(button);
        orvo_test::SidebarPane sidebar;
        auto panel = std::make_unique<orvo::GuiPanel>();
        panel->Attach(sidebar.container);
        // Active, so the pin button is shown and can be clicked.
        panel->SetActive(true);
        int calls = 0;
        // What the sidebar's callbacks come to: the panel deleted in its own handler.
        const std::function<void()> deleting = [&] {
            ++calls;
            panel.reset();
        };
        // Both callbacks get the same deleting function, so whichever button the loop clicks, the
        // panel is destroyed inside its own handler.
        panel->SetRemoveCallback(deleting);
        panel->SetPinCallback(deleting);
        Click(Header(*panel, button));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(panel, nullptr);
        // Destroying the panel also took its window out of the container.
        EXPECT_EQ(sidebar.container->getChildCount(), 0u);
        // Later input finds nothing of it.
        CEGUI::System::getSingleton().getDefaultGUIContext().injectMousePosition(10, 10);
    }
    // Empty callbacks do nothing.
    orvo_test::SidebarPane sidebar;
    orvo::GuiPanel panel;
    panel.Attach(sidebar.container);
    panel.SetActive(true);
    Click(Header(panel, "btn_remove"));
    Click(Header(panel, "btn_pin"));
    // With no callbacks set, the clicks leave the panel attached.
    EXPECT_EQ(sidebar.container->getChildCount(), 1u);
}

} // namespace
