/*
 * Turns the window's mouse events into motion of one view area's camera, and keeps a group of
 * cameras showing the same view. Each entry pairs a scene, whose viewport decides which area lies
 * under the mouse, with that area's camera. A press picks an entry and a mode from the bindings,
 * and each later InjectMouseMove drives that camera until DeactivateArea. Every camera change
 * reaches OnCameraChange through a callback holding only a weak reference to the controller; it
 * requests a redraw and copies the view onto the other group members.
 */
#include <orvo/core/CameraController.h>

#include <orvo/core/Camera.h>
#include <orvo/core/Engine.h>

#include <orvo_draw/Scene.h>

#include <kitbase/Log.h>

#include <glm/vec2.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace orvo {

namespace {

// The values other than NONE are the bindings' positions plus one, so the order here and in
// State::bindings must agree.
enum Mode : int32_t
{
    NONE = 0,
    ROTATE = 1,
    MOVE = 2,
    ROLL = 3,
    DOLLY = 4,
};

// The user value's range 0..1 maps onto rotation scales 0.2..1.8; 1.5999999 is
// the float just below 1.6, so that 0.5 gives a scale of 1 within one ulp.
constexpr float kSensitivitySpan = 1.5999999f;
constexpr float kSensitivityBase = 0.2f;
// A wheel offset of 1 becomes Zoom(0.1), which closes a tenth of the camera's distance to its
// target.
constexpr float kWheelZoomFactor = 0.1f;

} // namespace

struct CameraController::State
{
    struct SceneEntry
    {
        std::shared_ptr<Camera> camera;
        uint32_t index = 0;
        std::shared_ptr<draw::Scene> scene;
    };

    std::vector<SceneEntry> entries;
    // An index, not a pointer: a layout chosen during a drag adds or removes
    // entries, which moves or frees them under a pointer.
    std::optional<uint32_t> activeEntry;
    std::set<uint32_t> cameraGroup;
    int32_t mode = NONE;
    glm::vec2 previousMouse = glm::vec2(0.0f);
    glm::vec2 currentMouse = glm::vec2(0.0f);
    // The scale a user value of 0.5 gives, so GetCameraSensitivity starts at about 0.5.
    float sensitivity = 0.99999994f;
    // rotate, move, roll, dolly: the button and the exact system keys
    std::array<std::pair<CEGUI::MouseButton, uint32_t>, 4> bindings = {{
        {CEGUI::LeftButton, CEGUI::LeftMouse},
        {CEGUI::MiddleButton, CEGUI::MiddleMouse},
        {CEGUI::LeftButton, CEGUI::LeftMouse | CEGUI::Control},
        {CEGUI::RightButton, CEGUI::RightMouse},
    }};
    // The cameras' change callbacks cannot be unsubscribed and may outlive the
    // controller; they reach it only while this lives.
    std::shared_ptr<CameraController*> self;
};

CameraController::CameraController() : m_state(std::make_unique<State>())
{
    // Freed together with the state when the controller ends; from then on every camera callback's
    // lock fails and the callback does nothing.
    m_state->self = std::make_shared<CameraController*>(this);
}

CameraController::~CameraController() = default;

void CameraController::AddScene(const std::shared_ptr<draw::Scene>& scene, std::shared_ptr<Camera> camera)
{
    // The entry's position at registration; RemoveScenes only cuts from the end, so entries that
    // stay keep their index.
    const auto index = static_cast<uint32_t>(m_state->entries.size());
    const Camera* source = camera.get();
    const std::weak_ptr<CameraController*> self = m_state->self;
    camera->SubscribeChange([self, index, source] {
        const std::shared_ptr<CameraController*> controller = self.lock();
        if (!controller)
            return;
        // A camera whose entry was removed no longer speaks for that index.
        const std::vector<State::SceneEntry>& entries = (*controller)->m_state->entries;
        if (index < entries.size() && entries[index].camera.get() == source)
            (*controller)->OnCameraChange(index);
    });
    m_state->entries.push_back(State::SceneEntry{std::move(camera), index, scene});
}

void CameraController::RemoveScenes(uint64_t n)
{
    std::vector<State::SceneEntry>& entries = m_state->entries;
    // Clamping n keeps the subtraction from wrapping: with 5 entries, n = 2 keeps 3 and ends a
    // drag on entry 3 or 4, while n = 9 keeps none.
    const size_t kept = entries.size() - static_cast<size_t>(std::min<uint64_t>(n, entries.size()));
    if (m_state->activeEntry && *m_state->activeEntry >= kept) {
        m_state->activeEntry.reset();
        m_state->mode = NONE;
    }
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end());
}

void CameraController::SetCameraGroup(const std::set<uint32_t>& group)
{
    m_state->cameraGroup.clear();
    for (const uint32_t index : group) {
        if (index < m_state->entries.size())
            m_state->cameraGroup.insert(index);
        else
            ulog::Warn("Camera group member " + std::to_string(index) + " has no view area and is left out.",
                       "orvo::CameraController::SetCameraGroup");
    }
    // The set is ordered, so begin() is the smallest member, whose view every other member copies.
    if (!m_state->cameraGroup.empty())
        UpdateGroupedCameras(*m_state->cameraGroup.begin());
}

const std::set<uint32_t>& CameraController::GetCameraGroup() const
{
    return m_state->cameraGroup;
}

void CameraController::SetMouseSensitivity(float sensitivity)
{
    m_state->sensitivity = sensitivity * kSensitivitySpan + kSensitivityBase;
}

float CameraController::GetCameraSensitivity() const
{
    return (m_state->sensitivity - kSensitivityBase) / kSensitivitySpan;
}

void CameraController::InjectMouseMove(double x, double y)
{
    State& state = *m_state;
    // The positions advance on every move, drag or not, so the first move of a drag measures from
    // the position at the press.
    state.previousMouse = state.currentMouse;
    state.currentMouse = glm::vec2(static_cast<float>(x), static_cast<float>(y));
    if (!state.activeEntry || state.mode == NONE)
        return;
    Camera& camera = *state.entries[*state.activeEntry].camera;
    switch (state.mode) {
    // At the top scale of 1.8, a 10-pixel drag turns 10 × 1.8 × 0.005 = 0.09 radians.
    case ROTATE:
        // Both positions scaled: the angle per pixel follows the sensitivity.
        camera.ScreenRotate(state.previousMouse * state.sensitivity, state.currentMouse * state.sensitivity);
        break;
    case MOVE:
        // Moving, rolling and dollying take raw pixels, so the sensitivity affects rotation only.
        camera.ScreenMove(state.previousMouse, state.currentMouse);
        break;
    case ROLL:
        camera.ScreenRoll(state.previousMouse, state.currentMouse);
        break;
    case DOLLY:
        camera.ScreenDolly(state.previousMouse, state.currentMouse);
        break;
    default:
        break;
    }
}

void CameraController::ActivateSceneUnderMouse(CEGUI::MouseButton button, uint32_t systemKeys)
{
    // A second button pressed during a drag changes neither the mode nor the area.
    if (m_state->mode != NONE)
        return;
    const int index = GetSceneUnderMousePos();
    if (index < 0)
        return;
    for (size_t i = 0; i < m_state->bindings.size(); ++i) {
        // The mask must match exactly, and the first match wins: a Ctrl+left press finds the roll
        // binding, because rotate wants the left-mouse bit alone.
        if (m_state->bindings[i].first == button && m_state->bindings[i].second == systemKeys) {
            m_state->mode = static_cast<int32_t>(i + 1);
            m_state->activeEntry = static_cast<uint32_t>(index);
            return;
        }
    }
}

std::optional<uint32_t> CameraController::DeactivateArea()
{
    const std::optional<uint32_t> active = m_state->activeEntry;
    m_state->mode = NONE;
    m_state->activeEntry.reset();
    return active;
}

std::optional<uint32_t> CameraController::ZoomSceneUnderMouse(float wheelOffset)
{
    // No zoom while an entry is held, including during a drag.
    if (m_state->mode != NONE || m_state->activeEntry)
        return {};
    const int index = GetSceneUnderMousePos();
    if (index < 0)
        return {};
    m_state->entries[static_cast<size_t>(index)].camera->Zoom(wheelOffset * kWheelZoomFactor);
    return static_cast<uint32_t>(index);
}

int CameraController::GetSceneUnderMousePos() const
{
    const glm::vec2 mouse = m_state->previousMouse;
    // Converting a float outside int's range is undefined; no viewport lies there.
    if (!(std::abs(mouse.x) < 2.0e9f && std::abs(mouse.y) < 2.0e9f))
        return -1;
    // Truncation toward zero: x = 99.7 gives 99, which lies inside a viewport whose right edge is
    // 100.
    const int x = static_cast<int>(mouse.x);
    const int y = static_cast<int>(mouse.y);
    // Areas are tried in registration order, so where viewports overlap the first one wins; the
    // right and bottom edges are exclusive.
    for (size_t i = 0; i < m_state->entries.size(); ++i) {
        const geom::TRect<int>& viewport = m_state->entries[i].scene->GetViewport();
        if (viewport.left <= x && x < viewport.right && viewport.top <= y && y < viewport.bottom)
            return static_cast<int>(i);
    }
    return -1;
}

void CameraController::UpdateGroupedCameras(uint32_t index)
{
    const std::set<uint32_t>& group = m_state->cameraGroup;
    const std::vector<State::SceneEntry>& entries = m_state->entries;
    // Only a group member's change is copied; cameras outside the group change nobody else.
    if (index >= entries.size() || group.find(index) == group.end())
        return;
    // CopyView tells no subscriber, so no member starts a round of its own.
    for (const uint32_t member : group)
        if (member != index && member < entries.size())
            entries[member].camera->CopyView(*entries[index].camera);
}

void CameraController::OnCameraChange(uint32_t index)
{
    // Every change requests a redraw, also for cameras outside the group.
    Engine::Instance().state.redraw = true;
    UpdateGroupedCameras(index);
}

} // namespace orvo
