#include <orvo_draw/VisualCamera.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include <cfloat>
#include <cmath>

namespace orvo::draw {

namespace {

// The part of v perpendicular to the unit vector axis, normalised; false when
// it vanishes (v parallel to the axis or zero), which would put NaN into the view.
bool PerpendicularPart(const glm::vec3& axis, const glm::vec3& v, glm::vec3* out)
{
    const glm::vec3 perp = glm::cross(axis, glm::cross(v, axis));
    const float length = glm::length(perp);
    if (!(length > 1e-6f * glm::length(v)) || !std::isfinite(length))
        return false;
    *out = glm::normalize(perp);
    return true;
}

// Each of x, y, z only when all four bytes arrived, so a short stream leaves
// the rest of the record as it was.
void ReadVec3(std::istream& stream, glm::vec3& v)
{
    for (int i = 0; i < 3; ++i)
    {
        float value;
        if (!stream.read(reinterpret_cast<char*>(&value), sizeof(value)))
            return;
        v[i] = value;
    }
}

void WriteVec3(std::ostream& stream, const glm::vec3& v)
{
    stream.write(reinterpret_cast<const char*>(&v.x), sizeof(float));
    stream.write(reinterpret_cast<const char*>(&v.y), sizeof(float));
    stream.write(reinterpret_cast<const char*>(&v.z), sizeof(float));
}

} // namespace

VisualCamera::VisualCamera()
{
    UpdateCameraSpace();
}

VisualCamera::VisualCamera(const VisualCamera& other) = default;
VisualCamera::VisualCamera(VisualCamera&& other) noexcept = default;
VisualCamera& VisualCamera::operator=(const VisualCamera& other) = default;
VisualCamera& VisualCamera::operator=(VisualCamera&& other) noexcept = default;
VisualCamera::~VisualCamera() = default;

glm::vec3 VisualCamera::GetPosition() const
{
    return m_position;
}

glm::vec3 VisualCamera::GetUp() const
{
    return m_up;
}

glm::vec3 VisualCamera::GetForward() const
{
    return -m_backward;
}

glm::vec3 VisualCamera::GetRight() const
{
    return glm::cross(m_up, m_backward);
}

const glm_ext::TransMat<4>& VisualCamera::GetViewMatrix() const
{
    return m_view;
}

void VisualCamera::Dolly(float d)
{
    m_position -= d * m_backward;
    UpdateCameraSpace();
}

void VisualCamera::Crab(float d)
{
    m_position += d * GetRight();
    UpdateCameraSpace();
}

void VisualCamera::Boom(float d)
{
    m_position += d * m_up;
    UpdateCameraSpace();
}

void VisualCamera::Move(const glm::vec3& v)
{
    m_position += v;
    UpdateCameraSpace();
}

void VisualCamera::SetPosition(const glm::vec3& p)
{
    m_position = p;
    UpdateCameraSpace();
}

void VisualCamera::Turn(const glm::vec3& axis, float angle)
{
    glm::vec3 a = axis;
    if (std::abs(glm::length(a) - 1.0f) > 0.001f)
        a = glm::normalize(a);
    const glm::quat q = glm::angleAxis(angle, a);
    m_backward = q * m_backward;
    m_up = q * m_up;
    UpdateCameraSpace();
}

void VisualCamera::Pan(float angle)
{
    Turn(m_up, angle);
}

void VisualCamera::Tilt(float angle)
{
    Turn(GetRight(), angle);
}

void VisualCamera::Roll(float angle)
{
    Turn(m_backward, angle);
}

void VisualCamera::Rotate(const glm::quat& q)
{
    m_backward = q * m_backward;
    m_up = q * m_up;
    UpdateCameraSpace();
}

void VisualCamera::LookAt(const glm::vec3& target, const glm::vec3& upHint)
{
    const glm::vec3 d = m_position - target;
    const float distance = glm::length(d);
    if (!(distance > FLT_EPSILON))
        return;
    const glm::vec3 backward = d / distance;
    glm::vec3 up;
    // A hint along the viewing axis says nothing about the roll: keep the
    // previous up. When that too lies along the new axis, carry it along the
    // shortest turn from the old to the new viewing axis, which always leaves
    // it perpendicular.
    if (!PerpendicularPart(backward, upHint, &up) && !PerpendicularPart(backward, m_up, &up) &&
        !PerpendicularPart(backward, glm::rotation(m_backward, backward) * m_up, &up))
        return;
    m_backward = backward;
    m_up = up;
    UpdateCameraSpace();
}

void VisualCamera::LookInDirection(const glm::vec3& direction)
{
    if (!(glm::length(direction) > FLT_EPSILON))
        return;
    Rotate(glm::rotation(GetForward(), direction));
}

void VisualCamera::SetPositionAndLookAt(const glm::vec3& p, const glm::vec3& target, const glm::vec3& upHint)
{
    m_position = p;
    // LookAt refuses a target at the eye; the view must still follow the new
    // position, so rebuild here in that case.
    if (glm::length(p - target) > FLT_EPSILON)
        LookAt(target, upHint);
    else
        UpdateCameraSpace();
}

void VisualCamera::AlignUpVector(const glm::vec3& upHint)
{
    if (!(glm::length(upHint) > FLT_EPSILON))
        return;
    // Written so that a NaN comparison also returns.
    if (!(std::abs(glm::dot(m_backward, upHint)) < 0.9999f))
        return;
    m_up = glm::normalize(glm::cross(glm::cross(m_backward, upHint), m_backward));
    UpdateCameraSpace();
}

void VisualCamera::Reset()
{
    m_position = glm::vec3(2.0f);
    UpdateCameraSpace();
    LookAt(glm::vec3(0.0f), m_up);
    UpdateCameraSpace();
}

void VisualCamera::ReadFromStream(std::istream& stream)
{
    ReadVec3(stream, m_position);
    ReadVec3(stream, m_backward);
    ReadVec3(stream, m_up);
    UpdateCameraSpace();
}

void VisualCamera::WriteToStream(std::ostream& stream) const
{
    WriteVec3(stream, m_position);
    WriteVec3(stream, m_backward);
    WriteVec3(stream, m_up);
}

void VisualCamera::CopyView(const VisualCamera& other)
{
    m_position = other.m_position;
    m_backward = other.m_backward;
    m_up = other.m_up;
    m_view = other.m_view;
}

void VisualCamera::SubscribeChange(const std::function<void()>& callback)
{
    m_subscribers.push_back(callback);
}

void VisualCamera::UpdateCameraSpace()
{
    const glm::mat4 view = glm::lookAt(m_position, m_position - m_backward, m_up);
    m_view = glm_ext::TransMat<4>(view, glm::inverse(view));
    for (const auto& subscriber : m_subscribers)
        if (subscriber)
            subscriber();
}

} // namespace orvo::draw
