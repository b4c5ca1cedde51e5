#include <orvo/core/Sidebar.h>

#include <orvo/core/Gadget.h>
#include <orvo/core/GadgetManager.h>

#include <CEGUI/CEGUI.h>

#include <utility>

namespace orvo {

struct Sidebar::Layout
{
    // The scroll panel's area as built, which it gets back with the toolbar.
    CEGUI::URect scrollArea;
};

Sidebar::Sidebar(CEGUI::Window* sidebarWindow, std::shared_ptr<GadgetManager> gadgetManager_)
    : gadgetManager(std::move(gadgetManager_)), window(sidebarWindow), m_layout(std::make_unique<Layout>())
{
    toolbar = window->getChild("toolbar");
    scrollPanel = window->getChild("scroll_panel");
    m_layout->scrollArea = scrollPanel->getArea();
    toggleOptions = window->getChildRecursive("toggle_options");
    toggleVideo = window->getChildRecursive("toggle_video");
}

Sidebar::~Sidebar() = default;

bool Sidebar::SelectResource(const ResourceId& id_)
{
    // A copy: the caller may pass the selected id itself, which changes below.
    const ResourceId id = id_;
    if (id == selectedId)
        return true;
    size_t selectable = 0;
    for (const auto& entry : gadgetManager->gadgets)
        if (notSelectableIds.find(entry.first) == notSelectableIds.end())
            ++selectable;
    if (gadgetManager->Contains(selectedId))
        gadgetManager->Remove(selectedId);
    selectedId = id;
    if (!gadgetManager->Create(id))
        return false;
    if (selectable == 0)
        gadgetManager->FocusCamera(id);
    return true;
}

void Sidebar::SetVisible(bool visible)
{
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
    CEGUI::URect area = m_layout->scrollArea;
    if (cameraAnimator || settings) {
        toolbar->setVisible(true);
    } else {
        toolbar->setVisible(false);
        area.d_min.d_y = toolbar->getArea().d_min.d_y;
    }
    scrollPanel->setArea(area);
}

} // namespace orvo
