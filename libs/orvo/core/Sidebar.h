#pragma once

#include <orvo/core/ResourceId.h>
#include <orvo/orvo_export.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace CEGUI {
class Window;
}

namespace orvo {

class GadgetManager;
class GuiPanel;
class GuiResourceInspector;
class GuiStylingPanel;

// A view area's column of panels beside its render canvas: a toolbar with two
// toggles over a scrollable stack holding the resource inspector, the global
// options when toggled on, and one generated panel per gadget. Keeps the
// area's selected resource and the ids that may not be selected or get no
// panel. Owned by its view area; engine thread only.
class ORVO_EXPORT Sidebar
{
public:
    // sidebarWindow must hold "toolbar" (with "toggle_options" and
    // "toggle_video" below it) and "scroll_panel".
    Sidebar(CEGUI::Window* sidebarWindow, std::shared_ptr<GadgetManager> gadgetManager);
    ~Sidebar();
    Sidebar(const Sidebar&) = delete;
    Sidebar& operator=(const Sidebar&) = delete;

    // Replaces the previous selection's gadget with this one's; the first
    // selectable resource selected in an area brings the camera to it.
    // False when no gadget could be made; the selection has changed and the
    // previous gadget is gone by then.
    bool SelectResource(const ResourceId& id);
    // Calls the visibility callback when the visibility changes.
    void SetVisible(bool visible);
    bool IsVisible() const;
    // With both hidden the toolbar goes and the panels take its place.
    void SetToolbarButtonsVisible(bool cameraAnimator, bool settings);
    // Shows the global options at the top of the stack, or hides them.
    void ToggleGlobalOptions();
    // Creates the camera animator's gadget, or removes it.
    void ToggleCameraAnimator();

    // The gadget manager's listeners. Throws std::runtime_error when the
    // manager holds no gadget for a panel's id.
    void OnGadgetCreated(const ResourceId& id);
    void OnGadgetRemoved(const ResourceId& id);

    // The gadget's panel, null when it has none.
    GuiStylingPanel* GetPanel(const ResourceId& id) const;

    std::function<void(bool)> visibilityCallback;
    std::function<void(const ResourceId&)> pinCallback;
    std::shared_ptr<GadgetManager> gadgetManager;
    CEGUI::Window* window = nullptr;
    CEGUI::Window* toolbar = nullptr;
    CEGUI::Window* toggleOptions = nullptr;
    CEGUI::Window* toggleVideo = nullptr;
    CEGUI::Window* scrollPanel = nullptr;
    // A "VerticalLayoutContainer" inside the scroll panel.
    CEGUI::Window* layoutContainer = nullptr;
    std::unique_ptr<GuiResourceInspector> inspector;
    std::unique_ptr<GuiPanel> globalOptions;
    std::map<ResourceId, std::unique_ptr<GuiStylingPanel>> panels;
    ResourceId selectedId;
    std::set<ResourceId> notSelectableIds;
    std::set<ResourceId> noPanelIds;

private:
    struct Layout;
    std::unique_ptr<Layout> m_layout;
};

} // namespace orvo
