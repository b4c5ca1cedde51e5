/*
 * Drives the cameras of the registered scenes from window input. OnMouseDown picks the scene under
 * the mouse and a drag kind from the button and modifiers. OnMouseMove applies that drag to the
 * scene's camera, then copies the view to its group. OnMouseUp tells the subscribers and ends the
 * drag. Update flies a Free camera with the held keys, but only while such a drag is active. When
 * no drag is held, the wheel zooms the scene under the mouse. All shared state lives in State:
 * per-scene records, the drag, the last two mouse positions and the pressed keys.
 */
#include <orvo_draw/VisualCameraController.h>

#include <orvo_draw/Scene.h>
#include <orvo_draw/VisualCamera.h>

#include <kitbase/Log.h>

#include <algorithm>
#include <cmath>

namespace orvo::draw {

namespace {

// The kind of drag in progress, stored in State::drag; DRAG_NONE means no bound button is held.
enum Drag : uint32_t
{
    DRAG_NONE = 0,
    DRAG_ROTATE = 1,
    DRAG_MOVE = 2,
    DRAG_ROLL = 3,
    DRAG_DOLLY = 4,
};

// A mouse button with the exact modifier bits that start a drag; a press with any other modifiers
// matches no binding.
struct Binding
{
    int button;
    int mods;
};

// GLFW key codes of the flight keys.
constexpr int KEY_SPACE = 32;
constexpr int KEY_A = 65;
constexpr int KEY_D = 68;
constexpr int KEY_E = 69;
constexpr int KEY_Q = 81;
constexpr int KEY_S = 83;
constexpr int KEY_W = 87;
constexpr int KEY_LEFT_ALT = 342;

// The closest a wheel zoom brings the eye to the point of interest.
constexpr float MIN_ZOOM_DISTANCE = 0.0002f;
// Bounds of State::rotationFactor in radians per dragged pixel; sensitivity 0 to 1 maps linearly
// between them.
constexpr float MIN_ROTATION_FACTOR = 0.001f;
constexpr float MAX_ROTATION_FACTOR = 0.009f;

// The axis the up vector is kept aligned to, or none for Free and Orbit.
bool ModeAxis(CameraMode mode, glm::vec3& axis)
{
    // Free, Orbit and any other value return false and leave axis untouched.
    switch (mode) {
    case CameraMode::OrbitPosX: axis = {1.0f, 0.0f, 0.0f}; return true;
    case CameraMode::OrbitNegX: axis = {-1.0f, 0.0f, 0.0f}; return true;
    case CameraMode::OrbitPosY: axis = {0.0f, 1.0f, 0.0f}; return true;
    case CameraMode::OrbitNegY: axis = {0.0f, -1.0f, 0.0f}; return true;
    case CameraMode::OrbitPosZ: axis = {0.0f, 0.0f, 1.0f}; return true;
    case CameraMode::OrbitNegZ: axis = {0.0f, 0.0f, -1.0f}; return true;
    default: return false;
    }
}

} // namespace

struct VisualCameraController::State
{
    struct SceneRecord
    {
        // Equals the record's position in scenes, since AddScene only appends.
        uint32_t index = 0;
        std::shared_ptr<Scene> scene;
        // Taken from the scene, which the record keeps alive through its shared pointer.
        VisualCamera* camera = nullptr;
        // The point orbited and zoomed towards; starts at the origin.
        glm::vec3 poi = glm::vec3(0.0f);
        CameraMode mode = CameraMode::Orbit;
    };

    std::vector<SceneRecord> scenes;
    // -1 outside a drag; set by OnMouseDown, cleared by OnMouseUp.
    int activeScene = -1;
    std::set<unsigned> cameraGroup;
    std::vector<std::function<void(unsigned)>> subscribers;
    uint32_t drag = DRAG_NONE;
    // Shifted into previousMouse on every move event, so both always hold the last two positions.
    glm::vec2 previousMouse = glm::vec2(0.0f);
    glm::vec2 currentMouse = glm::vec2(0.0f);
    // 0.005, the value SetCameraSensitivity(0.5) gives.
    float rotationFactor = 0.005f;
    Binding rotateBinding{0, 0};
    Binding moveBinding{2, 0};
    Binding dollyBinding{1, 0};
    Binding rollBinding{0, 2};
    // A set, so key repeats add nothing and Update walks keys in ascending code order.
    std::set<int> pressedKeys;

    static void AlignUp(SceneRecord& record)
    {
        glm::vec3 axis;
        if (ModeAxis(record.mode, axis))
            record.camera->AlignUpVector(axis);
    }

    // Puts the eye back on its viewing axis through the point of interest, at
    // the distance it had from it.
    static void LookAtPoi(SceneRecord& record)
    {
        VisualCamera& camera = *record.camera;
        const float distance = glm::length(record.poi - camera.GetPosition());
        // For example, with poi at the origin, the eye at (0, 0, 5) and forward turned to (1, 0,
        // 0), the distance is 5 and the eye goes to (-5, 0, 0).
        camera.SetPosition(record.poi - distance * camera.GetForward());
    }
};

VisualCameraController::VisualCameraController()
    : m_state(std::make_unique<State>())
{
}

VisualCameraController::~VisualCameraController() = default;

void VisualCameraController::AddScene(const std::shared_ptr<Scene>& scene)
{
    // A record without a camera could only crash later handlers.
    if (!scene) {
        ulog::Fail("Scene can not be nullptr.", "orvo::draw::VisualCameraController::AddScene");
        return;
    }
    State::SceneRecord record;
    // The index is the size before the push, so indices run 0, 1, 2 in order of addition.
    record.index = static_cast<uint32_t>(m_state->scenes.size());
    record.scene = scene;
    record.camera = scene->GetCamera();
    m_state->scenes.push_back(std::move(record));
}

void VisualCameraController::SetScenes(const std::vector<std::shared_ptr<Scene>>& scenes)
{
    for (const auto& scene : scenes)
        AddScene(scene);
}

void VisualCameraController::Update(double dt)
{
    State& s = *m_state;
    // activeScene is set only between mouse down and up, so flight needs a held drag.
    if (s.activeScene < 0)
        return;
    State::SceneRecord& record = s.scenes[static_cast<size_t>(s.activeScene)];
    if (record.mode != CameraMode::Free)
        return;
    VisualCamera& camera = *record.camera;
    // The axes are taken once: rolls during the walk do not turn the flight.
    const glm::vec3 forward = camera.GetForward();
    const glm::vec3 right = camera.GetRight();
    const glm::vec3 up = camera.GetUp();
    // h is 0.05 units and g 0.4 radians per second; with dt = 0.5, W moves the eye 0.025 forward,
    // and W with S held cancel out.
    const float h = 0.05f * static_cast<float>(dt);
    const float g = 0.4f * static_cast<float>(dt);
    glm::vec3 sum(0.0f);
    for (int key : s.pressedKeys) {
        switch (key) {
        case KEY_SPACE: sum += up * h; break;
        case KEY_A: sum -= right * h; break;
        case KEY_D: sum += right * h; break;
        case KEY_E: camera.Roll(-g); break;
        case KEY_Q: camera.Roll(g); break;
        case KEY_S: sum -= forward * h; break;
        case KEY_W: sum += forward * h; break;
        case KEY_LEFT_ALT: sum -= up * h; break;
        default: break;
        }
    }
    camera.Move(sum);
    // The point of interest travels with the eye so their offset is unchanged.
    record.poi += sum;
}

void VisualCameraController::SetCameraMode(unsigned index, CameraMode mode)
{
    State& s = *m_state;
    if (index >= s.scenes.size())
        return;
    State::SceneRecord& record = s.scenes[index];
    // Setting the current mode again skips the reset and alignment but still syncs the group.
    if (mode != record.mode) {
        // A free camera has no point of interest of its own: orbit just in front of the eye.
        if (record.mode == CameraMode::Free)
            record.poi = record.camera->GetPosition() + 0.1f * record.camera->GetForward();
        record.mode = mode;
        State::AlignUp(record);
    }
    // Called even when the mode did not change.
    UpdateGroupedCameras(index);
}

CameraMode VisualCameraController::GetCameraMode(unsigned index)
{
    if (index >= m_state->scenes.size())
        return CameraMode::Free;
    return m_state->scenes[index].mode;
}

void VisualCameraController::SetCameraPoi(unsigned index, const glm::vec3& poi)
{
    State& s = *m_state;
    if (index >= s.scenes.size())
        return;
    State::SceneRecord& record = s.scenes[index];
    record.poi = poi;
    // In Free mode the point is only stored; otherwise the eye keeps its direction and moves onto
    // the viewing axis through the new point.
    if (record.mode != CameraMode::Free) {
        State::LookAtPoi(record);
        State::AlignUp(record);
    }
    UpdateGroupedCameras(index);
}

glm::vec3 VisualCameraController::GetCameraPoi(unsigned index)
{
    if (index >= m_state->scenes.size())
        return glm::vec3(0.0f);
    return m_state->scenes[index].poi;
}

void VisualCameraController::SetCameraGroup(const std::set<unsigned>& group)
{
    m_state->cameraGroup = group;
}

const std::set<unsigned>& VisualCameraController::GetCameraGroup() const
{
    return m_state->cameraGroup;
}

void VisualCameraController::UpdateGroupedCameras(unsigned index) const
{
    const State& s = *m_state;
    // Nothing is copied unless index itself is in the group. For example, group {0, 2, 5} with
    // three scenes copies 0 to 2 and skips 5. Members' points of interest are not changed.
    if (index >= s.scenes.size() || s.cameraGroup.count(index) == 0)
        return;
    const VisualCamera& source = *s.scenes[index].camera;
    for (unsigned member : s.cameraGroup) {
        if (member == index || member >= s.scenes.size())
            continue;
        s.scenes[member].camera->CopyView(source);
    }
}

void VisualCameraController::SubscribeEventCameraChanged(const std::function<void(unsigned)>& callback)
{
    m_state->subscribers.push_back(callback);
}

void VisualCameraController::SetCameraSensitivity(float s)
{
    // The span is taken in single precision (0.0079999995), so 0.5 gives 0.005 back.
    const float span = MAX_ROTATION_FACTOR - MIN_ROTATION_FACTOR;
    // Out-of-range input is not clamped: s = 1 gives 0.009, s = 2 gives 0.017.
    m_state->rotationFactor = MIN_ROTATION_FACTOR + s * span;
}

float VisualCameraController::GetCameraSensitivity()
{
    const float span = MAX_ROTATION_FACTOR - MIN_ROTATION_FACTOR;
    return (m_state->rotationFactor - MIN_ROTATION_FACTOR) / span;
}

void VisualCameraController::OnMouseMove(double x, double y)
{
    State& s = *m_state;
    // Recorded even without a drag, so a later press is hit-tested at a current position.
    s.previousMouse = s.currentMouse;
    s.currentMouse = glm::vec2(static_cast<float>(x), static_cast<float>(y));
    if (s.activeScene < 0 || s.drag == DRAG_NONE)
        return;

    State::SceneRecord& record = s.scenes[static_cast<size_t>(s.activeScene)];
    VisualCamera& camera = *record.camera;
    const glm::vec2 p = s.previousMouse;
    const glm::vec2 c = s.currentMouse;
    const float f = s.rotationFactor;

    switch (s.drag) {
    case DRAG_ROTATE:
        // A drag 10 pixels to the right at factor 0.005 gives Pan(-0.05), turning the view right.
        camera.Pan((p.x - c.x) * f);
        camera.Tilt((p.y - c.y) * f);
        // Alignment comes before re-aiming so the eye is placed along the corrected forward
        // vector.
        State::AlignUp(record);
        // The turns keep the eye in place, so its distance to the point of
        // interest is still the one it had.
        if (record.mode != CameraMode::Free)
            State::LookAtPoi(record);
        break;
    case DRAG_MOVE: {
        // The scene's projection reads positions relative to its viewport's
        // corner; window pixels would scale the drag for the wrong pixel in a
        // scene away from the window's top left.
        const geom::TRect<int>& viewport = record.scene->GetViewport();
        const glm::vec2 corner(static_cast<float>(viewport.left), static_cast<float>(viewport.top));
        const glm::vec3 v = record.scene->MoveInProjectionSpace(record.poi, p - corner, c - corner);
        // Eye and point of interest shift by the same vector, keeping their offset.
        camera.Move(-v);
        record.poi -= v;
        break;
    }
    case DRAG_ROLL: {
        // The axis modes hold up fixed to their axis, so roll drags are ignored there.
        if (record.mode != CameraMode::Free && record.mode != CameraMode::Orbit)
            break;
        const geom::TRect<int>& viewport = record.scene->GetViewport();
        // Integer halves: a viewport from 0 to 801 has its centre at 400.
        const glm::vec2 centre(static_cast<float>((viewport.left + viewport.right) / 2),
                               static_cast<float>((viewport.top + viewport.bottom) / 2));
        const glm::vec2 a = p - centre;
        const glm::vec2 b = c - centre;
        // On the centre itself the angle is undefined.
        if (glm::length(a) == 0.0f || glm::length(b) == 0.0f)
            break;
        const glm::vec2 an = glm::normalize(a);
        const glm::vec2 bn = glm::normalize(b);
        // Rounding can push the dot product just past ±1, where acos would give NaN.
        float angle = std::acos(std::clamp(glm::dot(an, bn), -1.0f, 1.0f));
        // The 2D cross product's sign gives the turn: a = (1, 0), b = (0, 1) gives +π/2.
        if (an.x * bn.y - an.y * bn.x < 0.0f)
            angle = -angle;
        camera.Roll(angle);
        break;
    }
    case DRAG_DOLLY: {
        // 100 pixels of upward drag (p.y - c.y = 100) give Dolly(0.1).
        const float e = (p.y - c.y) * 0.001f;
        const glm::vec3 forward = camera.GetForward();
        camera.Dolly(e);
        // Forward is read before the dolly so the point of interest moves by exactly the same
        // step.
        record.poi += e * forward;
        break;
    }
    default: break;
    }
    UpdateGroupedCameras(record.index);
}

void VisualCameraController::OnMouseDown(int button, int mods)
{
    State& s = *m_state;
    // A second button during a drag is ignored.
    if (s.drag != DRAG_NONE)
        return;
    const int hit = GetSceneUnderMousePos();
    if (hit < 0)
        return;
    // Bindings are tried rotate, move, roll, dolly; with equal bindings the first one wins.
    const auto matches = [&](const Binding& b) { return b.button == button && b.mods == mods; };
    if (matches(s.rotateBinding))
        s.drag = DRAG_ROTATE;
    else if (matches(s.moveBinding))
        s.drag = DRAG_MOVE;
    else if (matches(s.rollBinding))
        s.drag = DRAG_ROLL;
    else if (matches(s.dollyBinding))
        s.drag = DRAG_DOLLY;
    else
        return;
    // Only a matched binding claims the scene; an unbound click leaves activeScene at -1.
    s.activeScene = hit;
}

void VisualCameraController::OnMouseUp(int /*button*/, int /*mods*/)
{
    State& s = *m_state;
    if (s.drag == DRAG_NONE)
        return;
    const int active = s.activeScene;
    // Subscribers run before the reset, so they still see the drag as active.
    if (active >= 0)
        NotifyOnCameraChange(static_cast<unsigned>(active));
    s.drag = DRAG_NONE;
    s.activeScene = -1;
}

void VisualCameraController::OnMouseWheel(double /*xOffset*/, double yOffset)
{
    State& s = *m_state;
    // The wheel is ignored while a drag is held.
    if (s.drag != DRAG_NONE || s.activeScene >= 0)
        return;
    const int hit = GetSceneUnderMousePos();
    if (hit < 0)
        return;
    State::SceneRecord& record = s.scenes[static_cast<size_t>(hit)];
    const float w = static_cast<float>(yOffset);
    if (record.mode != CameraMode::Free) {
        VisualCamera& camera = *record.camera;
        const float d = glm::length(record.poi - camera.GetPosition());
        // Zooming in steps 10% of the distance but stops at MIN_ZOOM_DISTANCE. For d = 1 it
        // dollies 0.1 to d = 0.9. Below about 0.000222, the step lands the eye exactly 0.0002
        // away. Zooming out adds 10%: 1 becomes 1.1.
        if (w > 0.0f) {
            const float step = 0.1f * d;
            if (d > step + MIN_ZOOM_DISTANCE)
                camera.Dolly(step);
            else
                camera.Dolly(d - MIN_ZOOM_DISTANCE);
        } else if (w < 0.0f) {
            camera.Dolly(-0.1f * d);
        }
    }
    // Free mode does not zoom, yet the group and subscribers are still updated.
    UpdateGroupedCameras(static_cast<unsigned>(hit));
    NotifyOnCameraChange(static_cast<unsigned>(hit));
}

void VisualCameraController::OnKeyDown(int key, int /*mods*/, bool /*repeat*/)
{
    // mods and repeat are ignored; a repeat finds the key already present.
    m_state->pressedKeys.insert(key);
}

void VisualCameraController::OnKeyUp(int key, int /*mods*/)
{
    m_state->pressedKeys.erase(key);
}

void VisualCameraController::NotifyOnCameraChange(unsigned index)
{
    // Subscribers run in subscription order.
    for (const auto& callback : m_state->subscribers)
        callback(index);
}

int VisualCameraController::GetSceneUnderMousePos()
{
    const State& s = *m_state;
    // Truncation to whole pixels: x = 399.7 counts as 399, inside a viewport whose right edge is
    // 400.
    const int x = static_cast<int>(s.previousMouse.x);
    const int y = static_cast<int>(s.previousMouse.y);
    for (const auto& record : s.scenes) {
        const geom::TRect<int>& v = record.scene->GetViewport();
        // Half-open bounds; overlapping viewports go to the scene added first.
        if (v.left <= x && x < v.right && v.top <= y && y < v.bottom)
            return static_cast<int>(record.index);
    }
    return -1;
}

} // namespace orvo::draw
