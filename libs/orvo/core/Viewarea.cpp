/*
 * One view area: a cloned window holding a render canvas and a sidebar, a GadgetManager owning its
 * scene, camera and gadgets, and the Sidebar built on both. Input forwarded by ViewControl reaches
 * every gadget through RouteEvent. Changes to planes, axes, sidebar visibility and the gadget set
 * call MarkSettingsChanged, so ViewControl saves the looks later. ApplyLook and GetLook turn the
 * area's state into a ViewareaLook and back. AddResourceLook fills the permanent, auto-select,
 * not-selectable and no-panel sets that OnResourceAdded and the sidebar read when the registry
 * reports resources. The destructor leaves the engine's event table, drops the GUI connections and
 * detaches the window.
 */
#include <orvo/core/Viewarea.h>

#include <orvo/core/Camera.h>
#include <orvo/core/Engine.h>
#include <orvo/core/Gadget.h>
#include <orvo/core/GadgetManager.h>
#include <orvo/core/GeneralOptions.h>
#include <orvo/core/ResourceRegistry.h>
#include <orvo/core/Sidebar.h>
#include <orvo/core/ViewControl.h>
#include <orvo/gui/GuiResourceBrowser.h>

#include <orvo_draw/Scene.h>
#include <orvo_draw/VisualCamera.h>

#include <CEGUI/CEGUI.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvo {

namespace {

constexpr float kFovY = 0.7853982f;
constexpr float kMinNearPlane = 0.0001f;

void MarkSettingsChanged()
{
    // Does nothing when there is no engine or no ViewControl yet or any more, so it can run while
    // the program starts or ends.
    if (Engine* engine = Engine::Existing())
        if (engine->state.viewControl)
            engine->state.viewControl->settingsChanged = true;
}

const ResourceId& IdOf(const void* argument)
{
    // The engine's resource events pass a ResourceId by address. The cast is not checked.
    return *static_cast<const ResourceId*>(argument);
}

} // namespace

// Holds the CEGUI connections whose handlers capture this, so the destructor can cut them.
struct Viewarea::Connections
{
    std::vector<CEGUI::Event::Connection> list;
};

Viewarea::Viewarea(uint32_t id_, CEGUI::Window* window_)
    : id(id_), window(window_), m_connections(std::make_unique<Connections>())
{
    gadgetManager = std::make_shared<GadgetManager>(this);
    // Any gadget added or removed changes the look's units list, so both events mark the settings.
    gadgetManager->createdListeners.push_back([](const ResourceId&) { MarkSettingsChanged(); });
    gadgetManager->removedListeners.push_back([](const ResourceId&) { MarkSettingsChanged(); });

    // The toggle button lives on the render canvas, not directly on the area's window.
    toggleSidebarButton = GetRenderCanvas()->getChild("btn_toggle_sidebar");
    m_connections->list.push_back(
        toggleSidebarButton->subscribeEvent(CEGUI::PushButton::EventClicked, [this](const CEGUI::EventArgs&) {
            sidebar->SetVisible(!sidebar->IsVisible());
            return true;
        }));

    // Built after gadgetManager, which it takes. The callbacks are set only after construction.
    sidebar = std::make_unique<Sidebar>(window->getChild("sidebar"), gadgetManager);
    sidebar->visibilityCallback = [this](bool visible) { OnSidebarVisibility(visible); };
    sidebar->pinCallback = [](const ResourceId&) { MarkSettingsChanged(); };
}

// The engine's table may already be gone while the engine ends; then there is
// nothing to leave.
Viewarea::~Viewarea()
{
    if (Engine* engine = Engine::Existing())
        engine->Unsubscribe(this);
    for (CEGUI::Event::Connection& connection : m_connections->list)
        connection->disconnect();
    // Someone may hold the area past the GUI's end (the engine terminated):
    // the window is gone then.
    CEGUI::WindowManager* windows = CEGUI::WindowManager::getSingletonPtr();
    // Each check guards a case where the window or the GUI no longer exists, or the window is not
    // attached to a parent.
    if (window != nullptr && windows != nullptr && windows->isAlive(window) && window->getParent() != nullptr)
        window->getParent()->removeChild(window);
}

CEGUI::Window* Viewarea::GetRenderCanvas() const
{
    return window->getChild("render_canvas");
}

bool Viewarea::ContainsPoint(const glm::vec2& point) const
{
    const draw::ProjectionParams params = gadgetManager->scene->GetProjectionParams();
    // Converting a float outside int's range is undefined; no viewport lies there.
    if (!(std::abs(point.x) < 2.0e9f && std::abs(point.y) < 2.0e9f))
        return false;
    const int x = static_cast<int>(point.x);
    const int y = static_cast<int>(point.y);
    // Half-open on the right and bottom: with left 0 and right 800, x 799.9 truncates to 799 and
    // is inside, while 800 is outside.
    return params.left <= x && x < params.right && params.top <= y && y < params.bottom;
}

EventStatus Viewarea::RouteEvent(const std::function<EventStatus(const EventStatus&, Gadget&)>& call)
{
    EventStatus status = 0;
    // Every gadget is called; none stops the loop. Each gadget sees the running status. With
    // gadgets returning 0, 1, 0, the third sees 1 and the result is 1.
    gadgetManager->ForEach([&status, &call](Gadget& gadget) {
        if (call(status, gadget) == 1)
            status = 1;
    });
    return status;
}

void Viewarea::KeyPressed(Key key, const ModKeys& mods)
{
    const EventStatus status = RouteEvent(
        [key, &mods](const EventStatus& s, Gadget& gadget) { return gadget.KeyPressed(key, mods, s); });
    Engine& engine = Engine::Instance();
    // A gadget that handled the key, or shortcuts turned off, keeps S and HOME from acting.
    // Missing general options count as shortcuts on.
    if (status == 1 || (engine.state.generalOptions && !engine.state.generalOptions->keyShortcutsEnabled))
        return;
    if (key == Key::S)
        sidebar->SetVisible(!sidebar->IsVisible());
    else if (key == Key::HOME)
        gadgetManager->FocusCamera(sidebar->selectedId);
}

EventStatus Viewarea::KeyReleased(Key key, const ModKeys& mods)
{
    return RouteEvent([key, &mods](const EventStatus& s, Gadget& gadget) { return gadget.KeyReleased(key, mods, s); });
}

EventStatus Viewarea::MouseButtonPressed(MouseButton button, const ModKeys& mods)
{
    return RouteEvent(
        [button, &mods](const EventStatus& s, Gadget& gadget) { return gadget.MouseButtonPressed(button, mods, s); });
}

EventStatus Viewarea::MouseButtonReleased(MouseButton button, const ModKeys& mods)
{
    return RouteEvent(
        [button, &mods](const EventStatus& s, Gadget& gadget) { return gadget.MouseButtonReleased(button, mods, s); });
}

EventStatus Viewarea::MouseWheel(float offset)
{
    return RouteEvent([offset](const EventStatus& s, Gadget& gadget) { return gadget.MouseWheel(offset, s); });
}

EventStatus Viewarea::MouseMoved(float x, float y)
{
    return RouteEvent([x, y](const EventStatus& s, Gadget& gadget) { return gadget.MouseMoved(x, y, s); });
}

EventStatus Viewarea::ViewResized()
{
    const CEGUI::Sizef size = GetRenderCanvas()->getPixelSize();
    // Negative pixel sizes are clamped to 0 before the unsigned conversion.
    const auto width = static_cast<unsigned int>(std::max(size.d_width, 0.0f));
    const auto height = static_cast<unsigned int>(std::max(size.d_height, 0.0f));
    return RouteEvent(
        [width, height](const EventStatus& s, Gadget& gadget) { return gadget.ViewResized(width, height, s); });
}

void Viewarea::OnSidebarVisibility(bool visible)
{
    toggleSidebarButton->setProperty("Glyph", visible ? "Icons16px/right" : "Icons16px/left");
    if (sidebarEnabled) {
        CEGUI::Window* canvas = GetRenderCanvas();
        const float sidebarWidth = window->getChild("sidebar")->getPixelSize().d_width;
        // Only an area with the sidebar enabled narrows its canvas. A 250 px sidebar gives a
        // canvas of 100 % minus 250 px.
        canvas->setWidth(visible ? CEGUI::UDim(1.0f, -sidebarWidth) : CEGUI::UDim(1.0f, 0.0f));
    }
    ViewResized();
    MarkSettingsChanged();
}

// A far plane equal to the near plane divides by zero in the projection, and
// the NaN reaches the stored camera pose at the next pan: the projection's far
// plane stays at least one float above the near plane.
void Viewarea::UpdateProjection()
{
    const float far = std::max(farPlane, std::nextafter(nearPlane, INFINITY));
    gadgetManager->scene->SetProjectionPersp(kFovY, nearPlane, far);
}

// What is drawn changes, so the next frame draws as well.
void Viewarea::SetNearPlane(float x)
{
    if (!std::isfinite(x))
        return;
    // A zero or negative near plane becomes 0.0001. farPlane is left as it is; UpdateProjection
    // keeps the far plane above the near one.
    nearPlane = std::max(x, kMinNearPlane);
    UpdateProjection();
    MarkSettingsChanged();
    Engine::Instance().state.redraw = true;
}

void Viewarea::SetFarPlane(float x)
{
    if (!std::isfinite(x))
        return;
    // The far plane is clamped to the near plane, so ApplyLook must set the near plane first.
    farPlane = std::max(x, nearPlane);
    UpdateProjection();
    MarkSettingsChanged();
    Engine::Instance().state.redraw = true;
}

void Viewarea::SetAxesVisible(bool visible)
{
    gadgetManager->scene->drawAxes = visible;
    MarkSettingsChanged();
    Engine::Instance().state.redraw = true;
}

bool Viewarea::IsAxesVisible() const
{
    return gadgetManager->scene->drawAxes;
}

void Viewarea::TerminateGadgets()
{
    // Only Terminate is called on each gadget; the manager still holds them afterwards.
    gadgetManager->ForEach([](Gadget& gadget) { gadget.Terminate(); });
}

void Viewarea::ApplyLook(const ViewareaLook& look)
{
    window->setPosition(CEGUI::UVector2(CEGUI::UDim(look.position.x, look.position.y),
                                        CEGUI::UDim(look.position.z, look.position.w)));
    window->setSize(CEGUI::USize(CEGUI::UDim(look.size.x, look.size.y), CEGUI::UDim(look.size.z, look.size.w)));

    if (look.sidebarEnabled) {
        sidebar->SetVisible(look.sidebarVisible);
        toggleSidebarButton->setVisible(true);
        sidebarEnabled = true;
    } else {
        sidebar->SetVisible(false);
        toggleSidebarButton->setVisible(false);
        sidebarEnabled = false;
    }

    // The near plane goes first, because SetFarPlane clamps to the current near plane.
    SetNearPlane(look.nearPlane);
    SetFarPlane(look.farPlane);

    draw::Scene& scene = *gadgetManager->scene;
    scene.drawAxes = look.axes;
    scene.groundGrid = static_cast<draw::GroundGrid>(look.gridMode);
    scene.gridUnits = look.gridUnits;

    Camera& camera = *gadgetManager->camera;
    Camera::Pose pose;
    pose.target = look.camera.target;
    pose.position = look.camera.position;
    pose.up = look.camera.up;
    camera.SetPose(pose);
    camera.SetFixedRotationAxis(look.camera.fixedRotationAxis);
    camera.SetFixedRotationEnabled(look.camera.fixedRotationEnabled);

    // The built-in looks are added after the units, so an AutoSelect among them replaces a unit's
    // autoSelectId.
    for (const ResourceLook& unit : look.units)
        AddResourceLook(unit);
    ResourceRegistry& registry = *Engine::Instance().state.resourceRegistry;
    AddResourceLook(registry.GetBuiltinLook(0));
    AddResourceLook(registry.GetBuiltinLook(1));

    // Replays every resource already registered, so resources that existed before this area get
    // their gadgets or selection now.
    for (const ResourceId& resource : registry.GetIds())
        OnResourceAdded(&resource);

    cameraAnimatorVisible = look.enableCameraAnimator;
    settingsVisible = look.enableSettings;
    sidebar->SetToolbarButtonsVisible(cameraAnimatorVisible, settingsVisible);
}

ViewareaLook Viewarea::GetLook() const
{
    ViewareaLook look;
    const CEGUI::UVector2 position = window->getPosition();
    const CEGUI::USize size = window->getSize();
    look.position = glm::vec4(position.d_x.d_scale, position.d_x.d_offset, position.d_y.d_scale, position.d_y.d_offset);
    look.size = glm::vec4(size.d_width.d_scale, size.d_width.d_offset, size.d_height.d_scale, size.d_height.d_offset);
    look.sidebarEnabled = sidebarEnabled;
    look.sidebarVisible = sidebar->IsVisible();

    const Camera& camera = *gadgetManager->camera;
    look.camera.fixedRotationEnabled = camera.IsFixedRotationEnabled();
    look.camera.fixedRotationAxis = camera.GetFixedRotationAxis();
    look.camera.target = camera.GetTarget();
    look.camera.position = camera.GetPosition();
    look.camera.up = camera.GetUp();

    const draw::Scene& scene = *gadgetManager->scene;
    look.axes = scene.drawAxes;
    look.gridMode = static_cast<uint32_t>(scene.groundGrid);
    look.gridUnits = scene.gridUnits;
    // Read back from the scene, so the far value is the one used in the projection, which can be
    // one float above the near plane.
    look.nearPlane = scene.GetNearDistance();
    look.farPlane = scene.GetFarDistance();
    look.enableCameraAnimator = cameraAnimatorVisible;
    look.enableSettings = settingsVisible;

    look.units.reserve(gadgetManager->gadgets.size());
    for (const auto& entry : gadgetManager->gadgets) {
        ResourceLook unit;
        unit.id = entry.first;
        // The selected gadget is saved as AutoSelect and every other gadget as Permanent, so
        // ApplyLook recreates them all and selects the same one again.
        unit.selectMode = entry.first == sidebar->selectedId ? SelectMode::AutoSelect : SelectMode::Permanent;
        unit.guiEnabled = sidebar->noPanelIds.find(entry.first) == sidebar->noPanelIds.end();
        unit.selectEnabled = sidebar->notSelectableIds.find(entry.first) == sidebar->notSelectableIds.end();
        look.units.push_back(unit);
    }
    return look;
}

void Viewarea::AddResourceLook(const ResourceLook& look)
{
    // A select mode other than these two leaves both permanentIds and autoSelectId unchanged.
    if (look.selectMode == SelectMode::Permanent)
        permanentIds.insert(look.id);
    else if (look.selectMode == SelectMode::AutoSelect)
        autoSelectId = look.id;
    if (!look.selectEnabled) {
        // A resource that may not be selected is also removed from the inspector's list.
        sidebar->inspector->ExcludeResourceId(look.id);
        sidebar->notSelectableIds.insert(look.id);
    }
    if (!look.guiEnabled)
        sidebar->noPanelIds.insert(look.id);
}

void Viewarea::OnResourceAdded(const void* argument)
{
    const ResourceId& id = IdOf(argument);
    // The auto-select id comes before the permanent set. Selecting goes through the sidebar, which
    // creates the gadget. An id in neither set is ignored.
    if (id == autoSelectId)
        sidebar->SelectResource(id);
    else if (permanentIds.find(id) != permanentIds.end())
        gadgetManager->Create(id);
}

void Viewarea::OnResourceReplaced(const void* argument)
{
    // A copy: the argument may belong to what the removal frees.
    const ResourceId id = IdOf(argument);
    // Only a resource shown in this area is rebuilt, removed first and then created from the new
    // resource. A redraw is requested either way.
    if (gadgetManager->Contains(id)) {
        gadgetManager->Remove(id);
        gadgetManager->Create(id);
    }
    Engine::Instance().state.redraw = true;
}

void Viewarea::OnResourceRemoved(const void* argument)
{
    const ResourceId id = IdOf(argument);
    // Removes the gadget only if this area shows the resource; a redraw is requested either way.
    if (gadgetManager->Contains(id))
        gadgetManager->Remove(id);
    Engine::Instance().state.redraw = true;
}

} // namespace orvo
