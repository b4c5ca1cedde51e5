#pragma once

#include <orvo/core/Orvo.h>
#include <orvo/core/ResourceId.h>
#include <orvo/core/ViewareaLook.h>
#include <orvo/orvo_export.h>

#include <glm/vec2.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>

namespace CEGUI {
class Window;
}

namespace orvo {

class Gadget;
class GadgetManager;
class Sidebar;

// One rectangular 3D view inside the window: a GUI window from the
// "ViewArea" layout with its render canvas and sidebar, and a gadget manager
// with the scene, the camera and the gadgets. Hands the input the engine aimed
// at it to its gadgets in identifier order with an event status. Held by the
// view control; engine thread only.
class ORVO_EXPORT Viewarea
{
public:
    // window holds "render_canvas" (with "btn_toggle_sidebar") and "sidebar".
    Viewarea(uint32_t id, CEGUI::Window* window);
    ~Viewarea();
    Viewarea(const Viewarea&) = delete;
    Viewarea& operator=(const Viewarea&) = delete;

    CEGUI::Window* GetRenderCanvas() const;
    // Whether the window point (pixels, top-left origin) lies in the area's viewport.
    bool ContainsPoint(const glm::vec2& point) const;
    // Every gadget in identifier order; 1 once a gadget returned 1.
    EventStatus RouteEvent(const std::function<EventStatus(const EventStatus&, Gadget&)>& call);

    // After the gadgets: 'S' toggles the sidebar, Home focuses the selection.
    virtual void KeyPressed(Key key, const ModKeys& mods);
    virtual EventStatus KeyReleased(Key key, const ModKeys& mods);
    virtual EventStatus MouseButtonPressed(MouseButton button, const ModKeys& mods);
    virtual EventStatus MouseButtonReleased(MouseButton button, const ModKeys& mods);
    virtual EventStatus MouseWheel(float offset);
    virtual EventStatus MouseMoved(float x, float y);
    virtual EventStatus ViewResized();

    void ApplyLook(const ViewareaLook& look);
    ViewareaLook GetLook() const;
    void AddResourceLook(const ResourceLook& look);

    // At least 0.0001. The far plane at least the near plane; the projection's
    // far plane at least one float above the near plane. NaN and infinities
    // are ignored.
    void SetNearPlane(float x);
    void SetFarPlane(float x);
    void SetAxesVisible(bool visible);
    bool IsAxesVisible() const;
    void TerminateGadgets();

    // Engine notifications 0, 1 and 2; the argument is the const ResourceId*.
    void OnResourceAdded(const void* argument);
    void OnResourceReplaced(const void* argument);
    void OnResourceRemoved(const void* argument);

    uint32_t id;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    ResourceId autoSelectId;
    std::shared_ptr<GadgetManager> gadgetManager;
    std::unique_ptr<Sidebar> sidebar;
    CEGUI::Window* window = nullptr;
    CEGUI::Window* toggleSidebarButton = nullptr;
    bool sidebarEnabled = true;
    bool cameraAnimatorVisible = true;
    bool settingsVisible = true;
    std::set<ResourceId> permanentIds;

private:
    void OnSidebarVisibility(bool visible);
    void UpdateProjection();

    struct Connections;
    std::unique_ptr<Connections> m_connections;
};

} // namespace orvo
