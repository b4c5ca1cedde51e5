/*
 * Orbits a draw::VisualCamera taken from a draw::Scene around a target point kept here, with an
 * optional fixed rotation axis that the up vector is held to. Mouse handlers turn pixel deltas
 * into pans, tilts, rolls, moves and dollies of the visual camera while keeping position and
 * target consistent; after each change CorrectUpVectorIfRequired realigns the up vector when the
 * axis is on. All state sits in a State struct whose scene and camera pointers are copied, not
 * owned, so copies of a Camera drive the same visual camera. The stream methods append target,
 * flag and axis in little endian after the visual camera's own data. Interpolate and
 * InterpolateCubic blend poses for animation.
 */
#include <orvo/core/Camera.h>

#include <orvo_draw/Scene.h>
#include <orvo_draw/VisualCamera.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace orvo {

namespace {

// 100 pixels of drag turn the view by 0.5 radians.
constexpr float kRadiansPerPixel = 0.005f;
// Closest the fixed-axis orbit lets the view come to the axis: pi/2 - 0.01.
constexpr double kMaxElevation = 1.5607963705062866;
// Zoom never brings the camera closer than this, so it cannot reach or pass the target.
constexpr float kMinZoomDistance = 0.0002f;

// (cos(angle/2), sin(angle/2) axis), the axis normalised only when it is
// clearly not of unit length already.
glm::quat AxisRotation(glm::vec3 axis, float angle)
{
    if (std::abs(glm::length(axis) - 1.0f) > 0.001f)
        axis = glm::normalize(axis);
    return glm::angleAxis(angle, axis);
}

// Signed angle from a to b about axis, from the clamped dot product.
float SignedAngle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& axis)
{
    // Rounding can push the dot product of two unit vectors just past ±1, where acos gives NaN.
    // With a along x and b along y, the angle is +pi/2 about z and -pi/2 about -z.
    float angle = std::acos(std::clamp(glm::dot(a, b), -1.0f, 1.0f));
    if (glm::dot(glm::cross(a, b), axis) < 0.0f)
        angle = -angle;
    return angle;
}

// The stored files are little endian whatever the host.
void WriteFloatLE(std::ostream& stream, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    // Lowest byte first, built by shifting, so the byte order holds on any host.
    const char bytes[4] = {static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF),
                           static_cast<char>((bits >> 16) & 0xFF), static_cast<char>((bits >> 24) & 0xFF)};
    stream.write(bytes, sizeof(bytes));
}

bool ReadFloatLE(std::istream& stream, float& value)
{
    unsigned char bytes[4];
    // On a short read value is left untouched.
    if (!stream.read(reinterpret_cast<char*>(bytes), sizeof(bytes)))
        return false;
    const uint32_t bits = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                          (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    std::memcpy(&value, &bits, sizeof(value));
    return true;
}

void WriteVec3LE(std::ostream& stream, const glm::vec3& v)
{
    for (int i = 0; i < 3; ++i)
        WriteFloatLE(stream, v[i]);
}

// All three or nothing, so a short stream leaves the vector as it was.
bool ReadVec3LE(std::istream& stream, glm::vec3& v)
{
    glm::vec3 read;
    for (int i = 0; i < 3; ++i)
        if (!ReadFloatLE(stream, read[i]))
            return false;
    v = read;
    return true;
}

// Any unit vector perpendicular to the unit vector v.
glm::vec3 AnyPerpendicular(const glm::vec3& v)
{
    // A reference axis far from parallel to v keeps the cross product well away from zero: x
    // unless |v.x| is at least 0.9, then y.
    const glm::vec3 other = std::abs(v.x) < 0.9f ? glm::vec3(1.0f, 0.0f, 0.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
    return glm::normalize(glm::cross(v, other));
}

} // namespace

// The pointers are not owned; a copied State points at the same scene and visual camera.
struct Camera::State
{
    draw::Scene* scene = nullptr;
    draw::VisualCamera* visualCamera = nullptr;
    glm::vec3 target = glm::vec3(0.0f);
    bool fixedRotationEnabled = false;
    glm::vec3 fixedRotationAxis = glm::vec3(0.0f, 1.0f, 0.0f);
};

glm::mat4 Camera::Pose::GetViewMatrix() const
{
    // A right-handed look-at from position towards target.
    return glm::lookAtRH(position, target, up);
}

// scene must not be null; Reset then puts the camera at (2, 2, 2), looking at the origin with y
// up.
Camera::Camera(draw::Scene* scene) : m_state(std::make_unique<State>())
{
    m_state->scene = scene;
    m_state->visualCamera = scene->GetCamera();
    Reset();
}

// The copy shares the visual camera, so moving either copy moves the same view; only target and
// the fixed-axis settings are kept apart.
Camera::Camera(const Camera& other) : m_state(std::make_unique<State>(*other.m_state)) {}

Camera& Camera::operator=(const Camera& other)
{
    *m_state = *other.m_state;
    return *this;
}

Camera::~Camera() = default;

// Also turns fixed rotation off and sets its axis back to y.
void Camera::Reset()
{
    draw::VisualCamera& camera = *m_state->visualCamera;
    camera.Reset();
    camera.SetPosition(glm::vec3(2.0f));
    m_state->target = glm::vec3(0.0f);
    camera.LookAt(m_state->target, glm::vec3(0.0f, 1.0f, 0.0f));
    m_state->fixedRotationAxis = glm::vec3(0.0f, 1.0f, 0.0f);
    m_state->fixedRotationEnabled = false;
}

glm::vec3 Camera::GetTarget() const
{
    return m_state->target;
}

glm::vec3 Camera::GetPosition() const
{
    return m_state->visualCamera->GetPosition();
}

glm::vec3 Camera::GetForward() const
{
    return m_state->visualCamera->GetForward();
}

glm::vec3 Camera::GetRight() const
{
    return m_state->visualCamera->GetRight();
}

glm::vec3 Camera::GetUp() const
{
    return m_state->visualCamera->GetUp();
}

const glm_ext::TransMat<4>& Camera::GetViewMatrix() const
{
    return m_state->visualCamera->GetViewMatrix();
}

// LookAt keeps the current up vector; the correction afterwards pulls it back onto the axis when
// the axis is on.
void Camera::SetTarget(const glm::vec3& target)
{
    m_state->target = target;
    m_state->visualCamera->LookAt(target, m_state->visualCamera->GetUp());
    CorrectUpVectorIfRequired();
}

void Camera::SetPosition(const glm::vec3& position)
{
    draw::VisualCamera& camera = *m_state->visualCamera;
    camera.SetPosition(position);
    camera.LookAt(m_state->target, camera.GetUp());
    CorrectUpVectorIfRequired();
}

void Camera::AlignUp(const glm::vec3& up)
{
    m_state->visualCamera->AlignUpVector(up);
}

void Camera::SetFixedRotationAxis(const glm::vec3& axis)
{
    // !(x > FLT_EPSILON) also rejects NaN; a zero, tiny or non-finite axis is ignored and the old
    // one is kept.
    if (!(glm::dot(axis, axis) > FLT_EPSILON) || !std::isfinite(glm::length(axis)))
        return;
    m_state->fixedRotationAxis = axis / glm::length(axis);
    CorrectUpVectorIfRequired();
}

glm::vec3 Camera::GetFixedRotationAxis() const
{
    return m_state->fixedRotationAxis;
}

bool Camera::IsFixedRotationEnabled() const
{
    return m_state->fixedRotationEnabled;
}

void Camera::SetFixedRotationEnabled(bool enabled)
{
    if (enabled == m_state->fixedRotationEnabled)
        return;
    m_state->fixedRotationEnabled = enabled;
    // Enabling aligns the up vector at once; disabling leaves it where it is.
    if (enabled)
        m_state->visualCamera->AlignUpVector(m_state->fixedRotationAxis);
}

// Unlike assignment, the view data is copied into this camera's own visual camera rather than the
// pointer being shared.
void Camera::CopyView(const Camera& other)
{
    m_state->visualCamera->CopyView(*other.m_state->visualCamera);
    m_state->target = other.m_state->target;
    m_state->fixedRotationEnabled = other.m_state->fixedRotationEnabled;
    m_state->fixedRotationAxis = other.m_state->fixedRotationAxis;
}

void Camera::SubscribeChange(const std::function<void()>& callback)
{
    m_state->visualCamera->SubscribeChange(callback);
}

Camera::Pose Camera::GetPose() const
{
    Pose pose;
    pose.target = m_state->target;
    pose.position = m_state->visualCamera->GetPosition();
    pose.up = m_state->visualCamera->GetUp();
    return pose;
}

void Camera::SetPose(const Pose& pose)
{
    m_state->target = pose.target;
    // A given pose's up vector need not match the axis, so fixed rotation is turned off rather
    // than bending that up vector.
    m_state->fixedRotationEnabled = false;
    m_state->visualCamera->SetPosition(pose.position);
    m_state->visualCamera->LookAt(pose.target, pose.up);
}

tesk::Frustum Camera::ComputeViewFrustum() const
{
    const draw::Scene& scene = *m_state->scene;
    tesk::Frustum frustum;
    frustum.position = GetPosition();
    // Forward is taken towards the target, not from the visual camera's forward vector.
    frustum.forward = glm::normalize(m_state->target - frustum.position);
    frustum.up = GetUp();
    frustum.nearDistance = scene.GetNearDistance();
    frustum.farDistance = scene.GetFarDistance();
    frustum.horizontalAngle = scene.GetFovX();
    frustum.verticalAngle = scene.GetFovY();
    return frustum;
}

// After the visual camera's bytes come 12 bytes of target, 1 byte of flag and 12 bytes of axis.
void Camera::WriteToStream(std::ostream& stream) const
{
    m_state->visualCamera->WriteToStream(stream);
    WriteVec3LE(stream, m_state->target);
    const char flag = m_state->fixedRotationEnabled ? 1 : 0;
    stream.write(&flag, 1);
    WriteVec3LE(stream, m_state->fixedRotationAxis);
}

// Reads in the same order and stops at the first short piece, so a stream ending after the visual
// camera's part leaves target, flag and axis as they were.
void Camera::ReadFromStream(std::istream& stream)
{
    m_state->visualCamera->ReadFromStream(stream);
    if (!ReadVec3LE(stream, m_state->target))
        return;
    char flag = 0;
    if (!stream.read(&flag, 1))
        return;
    m_state->fixedRotationEnabled = flag != 0;
    ReadVec3LE(stream, m_state->fixedRotationAxis);
}

void Camera::ScreenRotate(const glm::vec2& previous, const glm::vec2& current)
{
    draw::VisualCamera& camera = *m_state->visualCamera;
    // previous minus current: dragging right makes dx negative.
    const float dx = (previous.x - current.x) * kRadiansPerPixel;
    float dy = (previous.y - current.y) * kRadiansPerPixel;
    // Free mode pans and tilts about the camera's own axes; fixed mode turns about the fixed axis
    // and then tilts unless the tilt would pass the elevation limit.
    if (!m_state->fixedRotationEnabled) {
        camera.Pan(dx);
    } else {
        const glm::vec3 axis = m_state->fixedRotationAxis;
        const glm::vec3 right = camera.GetRight();
        // The forward vector the tilt would produce, as an elevation above
        // the plane perpendicular to the axis.
        const glm::vec3 tilted = AxisRotation(right, dy) * camera.GetForward();
        const glm::vec3 level = glm::normalize(glm::cross(axis, right));
        const float elevation = SignedAngle(level, tilted, right);
        camera.Rotate(AxisRotation(axis, dx));
        // Past the axis the horizon would turn upside down.
        if (std::abs(static_cast<double>(elevation)) >= kMaxElevation)
            dy = 0.0f;
    }
    camera.Tilt(dy);
    CorrectUpVectorIfRequired();
    // The visual camera's turns let its forward vector drift off unit length;
    // taken as it is, the orbit would creep towards or away from the target.
    const float distance = glm::length(m_state->target - camera.GetPosition());
    camera.SetPosition(m_state->target - distance * glm::normalize(camera.GetForward()));
}

void Camera::ScreenRoll(const glm::vec2& previous, const glm::vec2& current)
{
    // A roll would turn the up vector off the fixed axis, so it is ignored in that mode.
    if (m_state->fixedRotationEnabled)
        return;
    const geom::TRect<int>& viewport = m_state->scene->GetViewport();
    // Integer halving: a viewport from 0 to 801 has its centre at 400.
    const glm::vec2 centre(static_cast<float>((viewport.left + viewport.right) / 2),
                           static_cast<float>((viewport.top + viewport.bottom) / 2));
    const glm::vec3 a = glm::normalize(glm::vec3(current - centre, 0.0f));
    const glm::vec3 b = glm::normalize(glm::vec3(previous - centre, 0.0f));
    // A cursor exactly at the centre has no direction: NaN, no roll.
    const float angle = SignedAngle(a, b, glm::vec3(0.0f, 0.0f, -1.0f));
    if (!std::isnan(angle))
        m_state->visualCamera->Roll(angle);
}

glm::vec3 Camera::MoveInProjectionSpace(const glm::vec3& target, const glm::vec2& previous, const glm::vec2& current)
{
    // The scene takes positions relative to its viewport's corner; the
    // unprojected points must lie in this area's own frustum, or the scale to
    // the target's depth is wrong in any area not at the window's corner.
    const geom::TRect<int>& viewport = m_state->scene->GetViewport();
    const glm::vec2 corner(static_cast<float>(viewport.left), static_cast<float>(viewport.top));
    return m_state->scene->MoveInProjectionSpace(target, previous - corner, current - corner);
}

void Camera::ScreenMove(const glm::vec2& previous, const glm::vec2& current)
{
    // d is the world shift matching the drag at the target's depth; moving camera and target by
    // the same vector keeps their offset and so the viewing direction.
    const glm::vec3 d = MoveInProjectionSpace(m_state->target, previous, current);
    m_state->visualCamera->Move(-d);
    m_state->target -= d;
}

void Camera::ScreenDolly(const glm::vec2& previous, const glm::vec2& current)
{
    draw::VisualCamera& camera = *m_state->visualCamera;
    // The step is 0.1% of the current distance per pixel: at distance 10, a 20-pixel upward drag
    // gives a = 0.2; the target moves by a along forward and Dolly gets the same amount.
    const float a = glm::length(camera.GetPosition() - m_state->target) * 0.001f * (previous.y - current.y);
    m_state->target += a * camera.GetForward();
    camera.Dolly(a);
}

void Camera::Zoom(float x)
{
    if (!std::isfinite(x))
        return;
    draw::VisualCamera& camera = *m_state->visualCamera;
    const float d = glm::length(m_state->target - camera.GetPosition());
    // x is the share of the distance to remove: x = 0.1 at distance 10 leaves 9, x of 1 or more
    // stops at kMinZoomDistance, and a negative x moves away.
    const float distance = std::max(d - d * x, kMinZoomDistance);
    camera.SetPosition(m_state->target - distance * glm::normalize(camera.GetForward()));
}

void Camera::CorrectUpVectorIfRequired()
{
    if (m_state->fixedRotationEnabled)
        m_state->visualCamera->AlignUpVector(m_state->fixedRotationAxis);
}

// Position and target are blended linearly, the up vector by spherical interpolation.
Camera::Pose Interpolate(const Camera::Pose& a, const Camera::Pose& b, float t)
{
    Camera::Pose result;
    result.position = a.position + (b.position - a.position) * t;
    result.target = a.target + (b.target - a.target) * t;
    const glm::vec3 difference = glm::abs(a.up - b.up);
    // Equal up vectors give an angle of zero, where the sine division below would be 0/0.
    if (difference.x < FLT_EPSILON && difference.y < FLT_EPSILON && difference.z < FLT_EPSILON) {
        result.up = a.up;
        return result;
    }
    // acos of an unclamped dot product and a division by a vanishing sine
    // would give a NaN or zero up vector, and every later look-at with it
    // breaks the view.
    const float cosine = std::clamp(glm::dot(a.up, b.up), -1.0f, 1.0f);
    const float angle = std::acos(cosine);
    const float sine = std::sin(angle);
    if (std::abs(sine) >= 1e-4f) {
        result.up = a.up * (std::sin((1.0f - t) * angle) / sine) + b.up * (std::sin(t * angle) / sine);
    } else if (cosine > 0.0f) {
        result.up = a.up + (b.up - a.up) * t;
    } else {
        // Opposite ups: no plane of turning is defined, so turn about a's
        // viewing direction (any perpendicular when that runs along up).
        const float length = glm::length(a.up);
        const glm::vec3 up = a.up / length;
        glm::vec3 axis = a.target - a.position;
        // Removing the component along up leaves the part of the viewing direction perpendicular
        // to it.
        axis -= glm::dot(axis, up) * up;
        if (glm::length(axis) > 1e-6f * glm::length(a.target - a.position) && glm::length(axis) > 0.0f)
            axis = glm::normalize(axis);
        else
            axis = AnyPerpendicular(up);
        // A half turn scaled by t: at t = 1, a.up has turned to point opposite itself.
        result.up = glm::angleAxis(t * glm::pi<float>(), axis) * a.up;
    }
    return result;
}

// Catmull-Rom weights: at t = 0 only wb = 2 is non-zero, giving p1, and at t = 1 only wc = 2,
// giving p2. The up vector is blended like any other vector and is not renormalised.
Camera::Pose InterpolateCubic(const Camera::Pose& p0, const Camera::Pose& p1, const Camera::Pose& p2,
                              const Camera::Pose& p3, float t)
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    const float wa = 2.0f * t2 - t3 - t;
    const float wb = 3.0f * t3 - 5.0f * t2 + 2.0f;
    const float wc = 4.0f * t2 - 3.0f * t3 + t;
    const float wd = t3 - t2;
    const auto spline = [&](const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d) {
        return 0.5f * (wa * a + wb * b + wc * c + wd * d);
    };
    Camera::Pose result;
    result.target = spline(p0.target, p1.target, p2.target, p3.target);
    result.position = spline(p0.position, p1.position, p2.position, p3.position);
    result.up = spline(p0.up, p1.up, p2.up, p3.up);
    return result;
}

} // namespace orvo
