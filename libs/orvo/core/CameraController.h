#pragma once

#include <orvo/orvo_export.h>

// MouseButton is an unscoped enumeration without a fixed underlying type, so
// it cannot be declared ahead; this header brings no more of the toolkit.
#include <CEGUI/InputEvent.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>

namespace orvo::draw {
class Scene;
}

namespace orvo {

class Camera;

// Turns mouse drags into camera motion for every view area: one entry (scene
// and camera) per area in registration order; a button press over an area
// picks the area and the navigation mode, later moves drive its camera until
// the drag ends. Cameras of the camera group always show the same view. One
// instance, owned by the view control; engine thread only.
class ORVO_EXPORT CameraController
{
public:
    CameraController();
    ~CameraController();
    CameraController(const CameraController&) = delete;
    CameraController& operator=(const CameraController&) = delete;

    // The entry's index is the number of entries before it.
    void AddScene(const std::shared_ptr<draw::Scene>& scene, std::shared_ptr<Camera> camera);
    // The last n entries, all of them when n exceeds the count; removing the
    // dragged entry ends the drag.
    void RemoveScenes(uint64_t n);

    // Indices without an entry are left out with a warning. A non-empty group
    // takes the view of its smallest member at once.
    void SetCameraGroup(const std::set<uint32_t>& group);
    const std::set<uint32_t>& GetCameraGroup() const;

    // A user value from 0 to 1 gives a rotation scale from 0.2 to 1.8.
    void SetMouseSensitivity(float sensitivity);
    float GetCameraSensitivity() const;

    // Window pixels; called for every mouse move before any view area sees it.
    void InjectMouseMove(double x, double y);
    // Starts a drag over the area under the mouse when the button and the
    // exact system-key mask match a binding and no drag is in progress.
    void ActivateSceneUnderMouse(CEGUI::MouseButton button, uint32_t systemKeys);
    // The dragged entry's index when a drag was in progress, which ends it.
    std::optional<uint32_t> DeactivateArea();
    // The zoomed entry's index; nothing during a drag or away from every area.
    std::optional<uint32_t> ZoomSceneUnderMouse(float wheelOffset);

private:
    struct State;

    // -1 when no entry's viewport holds the position before the latest move.
    int GetSceneUnderMousePos() const;
    void UpdateGroupedCameras(uint32_t index);
    void OnCameraChange(uint32_t index);

    std::unique_ptr<State> m_state;
};

} // namespace orvo
