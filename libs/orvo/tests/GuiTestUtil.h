#pragma once

// Shared by the side-panel tests on the toolkit's null renderer: one GUI
// system for the whole process (the side panel's template belongs to the
// first one, as in the framework, which starts its GUI once), a sidebar's
// scroll pane and layout container, and clicks through the toolkit's own
// input path.

#include <ZELM/tests/TestUtil.h>

#include <CEGUI/CEGUI.h>

namespace orvo_test {

// Never stopped before the process ends.
inline zelm_test::NullGui& ProcessGui()
{
    static zelm_test::NullGui gui;
    static const bool constrained = [] {
        // The null renderer leaves the cursor's area undefined, which puts
        // every injected position outside the display.
        const CEGUI::Rectf display(0, 0, 800, 600);
        gui.Context().getMouseCursor().setConstraintArea(&display);
        // Every injected press is a first press: two clicks on one window
        // in a test are two clicks, not a double click the box ignores.
        gui.Context().setMouseButtonMultiClickTolerance(CEGUI::Sizef(0, 0));
        return true;
    }();
    (void)constrained;
    return gui;
}

// A "DarkOrvo/ScrollablePane" of 400 by 600 px holding a
// "VerticalLayoutContainer", as the sidebar builds them; destroyed with
// everything in it.
struct SidebarPane
{
    SidebarPane()
    {
        CEGUI::WindowManager& manager = CEGUI::WindowManager::getSingleton();
        pane = static_cast<CEGUI::ScrollablePane*>(ProcessGui().Make("DarkOrvo/ScrollablePane"));
        pane->setArea(CEGUI::URect(CEGUI::UDim(0, 0), CEGUI::UDim(0, 0), CEGUI::UDim(0, 400), CEGUI::UDim(0, 600)));
        container = static_cast<CEGUI::LayoutContainer*>(manager.createWindow("VerticalLayoutContainer"));
        container->setMouseInputPropagationEnabled(true);
        pane->addChild(container);
    }
    ~SidebarPane() { CEGUI::WindowManager::getSingleton().destroyWindow(pane); }
    SidebarPane(const SidebarPane&) = delete;
    SidebarPane& operator=(const SidebarPane&) = delete;

    CEGUI::ScrollablePane* pane = nullptr;
    CEGUI::LayoutContainer* container = nullptr;
};

inline CEGUI::Rectf Rect(const CEGUI::Window* window)
{
    return window->getUnclippedOuterRect().get();
}

// The left button pressed and released at that pixel of the window (its
// centre by default), as the GUI system injects a user's click.
inline void Click(CEGUI::Window* window, float x = -1, float y = -1)
{
    const CEGUI::Rectf rect = Rect(window);
    CEGUI::GUIContext& context = ProcessGui().Context();
    context.injectMousePosition(x < 0 ? (rect.left() + rect.right()) / 2 : rect.left() + x,
                                y < 0 ? (rect.top() + rect.bottom()) / 2 : rect.top() + y);
    context.injectMouseButtonDown(CEGUI::LeftButton);
    context.injectMouseButtonUp(CEGUI::LeftButton);
}

} // namespace orvo_test
