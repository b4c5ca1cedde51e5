#pragma once

#include <orvo_draw/orvo_draw_export.h>

#include <kbr/WindowEventObserver.h>

#include <glm/glm.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace orvo::draw {

class Scene;

// How a scene's camera answers rotate drags, roll drags, the wheel and the keys.
enum class CameraMode : uint32_t
{
    // Turns in place; keys fly it while a drag is held; the wheel does not zoom.
    Free = 0,
    // Orbits the point of interest with a free up vector.
    Orbit = 1,
    // As Orbit with the up vector kept aligned to an axis; no roll drags.
    OrbitPosX = 2,
    OrbitNegX = 3,
    OrbitPosY = 4,
    OrbitNegY = 5,
    OrbitPosZ = 6,
    OrbitNegZ = 7,
};

// Turns window input into camera movement for a list of scenes: registered
// with a kbr::Window as its observer, it finds the scene under the mouse and
// orbits, turns, rolls, drags, zooms or flies that scene's camera. It keeps a
// point of interest per scene and can keep a group of scenes' cameras in step.
// Shares ownership of its scenes. Every call, the handlers included, belongs
// to the thread that polls the window.
//
// Left drag rotates, middle drag moves, right drag dollies, Control + left
// drag rolls; the wheel zooms towards the point of interest.
class ORVO_DRAW_EXPORT VisualCameraController : public kbr::WindowEventObserver
{
public:
    VisualCameraController();
    VisualCameraController(const VisualCameraController&) = delete;
    VisualCameraController& operator=(const VisualCameraController&) = delete;
    virtual ~VisualCameraController();

    // Scene indices count up in order of addition; scenes are never removed.
    // A null scene is refused with a logged error.
    void AddScene(const std::shared_ptr<Scene>& scene);
    // Appends; scenes added before stay.
    void SetScenes(const std::vector<std::shared_ptr<Scene>>& scenes);

    // Keyboard flight over dt seconds; only while a drag is held on a scene in
    // Free mode. Neither the group nor the subscribers hear of it.
    void Update(double dt);

    // Setters ignore an index out of range; getters then return Free and (0, 0, 0).
    void SetCameraMode(unsigned index, CameraMode mode);
    CameraMode GetCameraMode(unsigned index);
    void SetCameraPoi(unsigned index, const glm::vec3& poi);
    glm::vec3 GetCameraPoi(unsigned index);

    // Indices that name no scene are skipped when views are copied.
    void SetCameraGroup(const std::set<unsigned>& group);
    const std::set<unsigned>& GetCameraGroup() const;
    // Copies the view of scene index's camera to the other members of its group.
    void UpdateGroupedCameras(unsigned index) const;

    // Called with the scene index at the end of a drag and after each wheel
    // event. An empty callback throws std::bad_function_call when called.
    void SubscribeEventCameraChanged(const std::function<void(unsigned)>& callback);

    // 0 to 1 maps 0.001 to 0.009 radians per dragged pixel; not clamped.
    void SetCameraSensitivity(float s);
    float GetCameraSensitivity();

protected:
    void OnMouseMove(double x, double y) override;
    void OnMouseDown(int button, int mods) override;
    void OnMouseUp(int button, int mods) override;
    void OnMouseWheel(double xOffset, double yOffset) override;
    void OnKeyDown(int key, int mods, bool repeat) override;
    void OnKeyUp(int key, int mods) override;

    virtual void NotifyOnCameraChange(unsigned index);

private:
    struct State;

    // The first scene whose viewport holds the mouse position before the
    // latest move event, in window pixels; -1 when none does.
    int GetSceneUnderMousePos();

    std::unique_ptr<State> m_state;
};

} // namespace orvo::draw
