/*
 * Builds the sidebar's contents inside an existing window: a vertical layout holding the resource
 * inspector, an optional global options panel and one styling panel per gadget. The gadget manager
 * drives it: its created and removed listeners make and drop panels, reaching this object through
 * a shared pointer that the destructor resets, so listeners that outlive the sidebar do nothing.
 * The inspector's selection goes through SelectResource, which swaps the selected gadget, while
 * toolbar buttons toggle the options panel and the camera animator's gadget. Event connections are
 * kept so the destructor can cut them while the windows still exist.
 */
#include <orvo/core/Sidebar.h>

#include <orvo/core/Engine.h>
#include <orvo/core/Gadget.h>
#include <orvo/core/GadgetManager.h>
#include <orvo/core/ResourceRegistry.h>
#include <orvo/gui/GuiGenerator.h>
#include <orvo/gui/GuiGlobalOptions.h>
#include <orvo/gui/GuiPanel.h>
#include <orvo/gui/GuiResourceBrowser.h>
#include <orvo/gui/GuiStylingPanel.h>

#include <ZELM/src/ArrayPanel.h>
#include <ZELM/src/WindowHelpers.h>

#include <CEGUI/CEGUI.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace orvo {

namespace {

// The camera animator's id, from the registry's built-in looks.
ResourceId CameraAnimatorId()
{
    // Key 0 is the camera animator only after RegisterBuiltins has run; before that the lookup
    // throws.
    return Engine::Instance().state.resourceRegistry->GetBuiltinId(0);
}

} // namespace

struct Sidebar::Layout
{
    // The scroll panel's area as built, which it gets back with the toolbar.
    CEGUI::URect scrollArea;
    // The gadget manager may outlive the sidebar (both are shared): its
    // listeners reach the sidebar only while this is set.
    std::shared_ptr<Sidebar*> self;
    std::vector<CEGUI::Event::Connection> connections;
};

Sidebar::Sidebar(CEGUI::Window* sidebarWindow, std::shared_ptr<GadgetManager> gadgetManager_)
    : gadgetManager(std::move(gadgetManager_)), window(sidebarWindow), m_layout(std::make_unique<Layout>())
{
    // The manager's listeners get a weak copy of this; resetting it in the destructor makes them
    // lapse.
    m_layout->self = std::make_shared<Sidebar*>(this);
    toolbar = window->getChild("toolbar");
    scrollPanel = window->getChild("scroll_panel");
    // Saved before any change so SetToolbarButtonsVisible can always rebuild from the full area.
    m_layout->scrollArea = scrollPanel->getArea();

    layoutContainer = CEGUI::WindowManager::getSingleton().createWindow("VerticalLayoutContainer", "layout_container");
    scrollPanel->addChild(layoutContainer);
    layoutContainer->setMouseInputPropagationEnabled(true);

    inspector = std::make_unique<GuiResourceInspector>();
    inspector->Attach(layoutContainer);

    globalOptions = std::make_unique<GuiGlobalOptions>();
    globalOptions->SetShown(false);
    // The options window leaves any parent it had so that Attach gives it the layout container as
    // its only parent.
    if (CEGUI::Window* parent = globalOptions->GetWindow()->getParent())
        parent->removeChild(globalOptions->GetWindow());
    globalOptions->Attach(layoutContainer);

    // scroll_panel must be a ScrollablePane, as the static cast assumes.
    CEGUI::Window* scrollbar = static_cast<CEGUI::ScrollablePane*>(scrollPanel)->getVertScrollbar();
    m_layout->connections.push_back(
        scrollbar->subscribeEvent(CEGUI::Scrollbar::EventScrollPositionChanged, [](const CEGUI::EventArgs&) {
            // With optimized rendering only a dirty GUI gets drawn.
            CEGUI::System::getSingleton().getDefaultGUIContext().markAsDirty();
            return true;
        }));
    m_layout->connections.push_back(
        scrollbar->subscribeEvent(CEGUI::Element::EventSized, [this](const CEGUI::EventArgs&) {
            // A resize of the scrollbar makes the sidebar window and its children recompute their
            // screen areas.
            window->notifyScreenAreaChanged(true);
            return true;
        }));

    inspector->selectionCallback = [this](const ResourceId& id) { SelectResource(id); };

    const std::weak_ptr<Sidebar*> self = m_layout->self;
    gadgetManager->createdListeners.push_back([self](const ResourceId& id) {
        if (const std::shared_ptr<Sidebar*> sidebar = self.lock())
            (*sidebar)->OnGadgetCreated(id);
    });
    gadgetManager->removedListeners.push_back([self](const ResourceId& id) {
        if (const std::shared_ptr<Sidebar*> sidebar = self.lock())
            (*sidebar)->OnGadgetRemoved(id);
    });

    // Found recursively, so the buttons may sit anywhere under the sidebar window.
    toggleOptions = window->getChildRecursive("toggle_options");
    toggleVideo = window->getChildRecursive("toggle_video");
    globalOptions->SetRemoveCallback([this] { ToggleGlobalOptions(); });
    m_layout->connections.push_back(
        toggleOptions->subscribeEvent(CEGUI::PushButton::EventClicked, [this](const CEGUI::EventArgs&) {
            ToggleGlobalOptions();
            return true;
        }));
    m_layout->connections.push_back(
        toggleVideo->subscribeEvent(CEGUI::PushButton::EventClicked, [this](const CEGUI::EventArgs&) {
            ToggleCameraAnimator();
            return true;
        }));
}

Sidebar::~Sidebar()
{
    // Reset first, so no listener reaches the sidebar while it is being torn down.
    m_layout->self.reset();
    // The sidebar's windows may outlive it (its view area only detaches them),
    // or be gone with the GUI already.
    CEGUI::WindowManager* windows = CEGUI::WindowManager::getSingletonPtr();
    // Connections are cut only while the window manager exists and the sidebar window is alive;
    // otherwise none is touched.
    if (windows != nullptr && windows->isAlive(window))
        for (CEGUI::Event::Connection& connection : m_layout->connections)
            connection->disconnect();
    panels.clear();
    notSelectableIds.clear();
    noPanelIds.clear();
    selectedId = ResourceId();
    globalOptions.reset();
    inspector.reset();
}

bool Sidebar::SelectResource(const ResourceId& id_)
{
    // A copy: the caller may pass the selected id itself, which changes below.
    const ResourceId id = id_;
    if (id == selectedId)
        return true;
    // Counted before the old gadget goes: with gadgets A and B where B is in notSelectableIds the
    // count is 1 and the camera stays put; only a count of 0 focuses it on the new one.
    size_t selectable = 0;
    for (const auto& entry : gadgetManager->gadgets)
        if (notSelectableIds.find(entry.first) == notSelectableIds.end())
            ++selectable;
    if (gadgetManager->Contains(selectedId))
        gadgetManager->Remove(selectedId);
    selectedId = id;
    inspector->SetSelected(id);
    inspector->SetGeometry(7, 0);
    // A failed Create still leaves the new id selected and shown in the inspector; only the return
    // value reports it.
    if (!gadgetManager->Create(id))
        return false;
    if (selectable == 0)
        gadgetManager->FocusCamera(id);
    return true;
}

void Sidebar::SetVisible(bool visible)
{
    // The callback fires only on a real change of visibility.
    if (window->isVisible() == visible)
        return;
    window->setVisible(visible);
    if (visibilityCallback)
        visibilityCallback(visible);
}

bool Sidebar::IsVisible() const
{
    return window->isVisible();
}

void Sidebar::SetToolbarButtonsVisible(bool cameraAnimator, bool settings)
{
    toggleVideo->setVisible(cameraAnimator);
    toggleOptions->setVisible(settings);
    // Built from the saved area on each call, so repeated hiding and showing never shifts it; with
    // neither button the panel's top moves up to the toolbar's top.
    CEGUI::URect area = m_layout->scrollArea;
    if (cameraAnimator || settings) {
        toolbar->setVisible(true);
    } else {
        toolbar->setVisible(false);
        area.d_min.d_y = toolbar->getArea().d_min.d_y;
    }
    scrollPanel->setArea(area);
}

void Sidebar::ToggleGlobalOptions()
{
    auto* container = static_cast<CEGUI::SequentialLayoutContainer*>(layoutContainer);
    CEGUI::Window* panel = globalOptions->GetWindow();
    // Showing inserts the options panel at position 0, above the inspector, and turns the button
    // green; hiding removes it and turns the button grey.
    if (globalOptions->IsShown()) {
        globalOptions->SetShown(false);
        container->removeChild(panel);
        zelm::SetTheme(zelm::Grey, toggleOptions);
    } else {
        globalOptions->SetShown(true);
        container->addChildToPosition(panel, 0);
        zelm::SetTheme(zelm::Green, toggleOptions);
    }
}

void Sidebar::ToggleCameraAnimator()
{
    const ResourceId id = CameraAnimatorId();
    // The camera animator's gadget is toggled directly in the manager, without touching the
    // selection.
    if (gadgetManager->Contains(id))
        gadgetManager->Remove(id);
    else
        gadgetManager->Create(id);
}

void Sidebar::OnGadgetCreated(const ResourceId& id_)
{
    // Copied so the id stays fixed whatever the calls below do to the caller's object.
    const ResourceId id = id_;
    // Ids in noPanelIds get no styling panel at all.
    if (noPanelIds.find(id) != noPanelIds.end())
        return;
    // operator[] makes the slot if needed, and the assignment drops any earlier panel under the
    // same id.
    std::unique_ptr<GuiStylingPanel>& slot = panels[id];
    slot = std::make_unique<GuiStylingPanel>(id);
    GuiStylingPanel* panel = slot.get();
    panel->Attach(layoutContainer);

    // The rows come in one by one: lay them out once, at the end.
    GuiGenerator& generator = panel->GetGenerator();
    generator.SetAutoTestConditionsEnabled(false);
    const auto found = gadgetManager->gadgets.find(id);
    // A gadget missing from the manager throws, with the just-attached panel left in panels.
    if (found == gadgetManager->gadgets.end())
        throw std::runtime_error("Gadget with id '" + id.ToString() + "' do not exist.");
    found->second.gadget->GenerateGui(generator);
    generator.SetAutoTestConditionsEnabled(true);
    generator.TestElementConditions();

    // The selected resource's panel is moved to sit directly below the inspector.
    const bool selected = id == selectedId;
    panel->SetActive(selected);
    if (selected) {
        auto* container = static_cast<CEGUI::SequentialLayoutContainer*>(layoutContainer);
        container->moveChildToPosition(panel->GetWindow(), container->getPositionOfChild(inspector->GetWindow()) + 1);
    }
    // The camera animator's panel is inactive and has no focus button even when it is selected;
    // the video button turns green while it exists.
    if (id == CameraAnimatorId()) {
        zelm::SetTheme(zelm::Green, toggleVideo);
        panel->SetActive(false);
        panel->SetFocusButtonVisible(false);
    }

    // The remove button's click may end in this panel's deletion: the
    // callbacks hold copies of what they need and touch no panel afterwards.
    GadgetManager* manager = gadgetManager.get();
    panel->SetRemoveCallback([manager, id] { manager->Remove(id); });
    // Pinning clears the selection, so choosing the same id again counts as a change and
    // SelectResource does not return early.
    panel->SetPinCallback([this, panel, id] {
        inspector->SyncSelection(id);
        panel->SetPinButtonVisible(false);
        panel->GetHeaderWindow()->setProperty("Color", "FF5D5D5D");
        selectedId = ResourceId();
        if (pinCallback)
            pinCallback(id);
    });
    // The focus button reaches the manager through the captured pointer rather than through the
    // panel.
    panel->GetHeaderWindow()->getChild("btn_focus")->subscribeEvent(
        CEGUI::PushButton::EventClicked, [manager, id](const CEGUI::EventArgs&) {
            manager->FocusCamera(id);
            return true;
        });
}

void Sidebar::OnGadgetRemoved(const ResourceId& id_)
{
    const ResourceId id = id_;
    // A removed selected resource is synced to the inspector before its panel goes.
    if (id == selectedId)
        inspector->SyncSelection(id);
    // The scroll position returns to the top and the panel's area is recomputed before the panel
    // is erased.
    static_cast<CEGUI::ScrollablePane*>(scrollPanel)->setVerticalScrollPosition(0);
    scrollPanel->notifyScreenAreaChanged(true);
    panels.erase(id);
    // Removing the camera animator keeps the current selection; any other removal clears
    // selectedId, even when a different resource was the one selected.
    if (id == CameraAnimatorId()) {
        zelm::SetTheme(zelm::Grey, toggleVideo);
        return;
    }
    selectedId = ResourceId();
}

GuiStylingPanel* Sidebar::GetPanel(const ResourceId& id) const
{
    const auto found = panels.find(id);
    // Gives nullptr for an id without a panel, such as one listed in noPanelIds.
    return found == panels.end() ? nullptr : found->second.get();
}

} // namespace orvo
