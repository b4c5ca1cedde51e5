#include <tesk/core/BoneTransform.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

#include <cfloat>
#include <cmath>
#include <istream>
#include <ostream>

namespace tesk {

namespace {

bool HasNan(const glm::vec3& v)
{
    return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z);
}

// Within this of a half turn, but not so close that the exact half-turn rule
// applies.
bool IsNearlyOpposite(float cosine)
{
    return cosine >= -1.0f + FLT_EPSILON && cosine < -1.0f + 1e-2f;
}

} // namespace

BoneTransform::BoneTransform() = default;

BoneTransform::BoneTransform(const glm::vec3& tail, const glm::mat4& parentMatrix, float roll)
{
    const glm::vec3 head = glm::vec3(parentMatrix * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    m_length = glm::length(tail - head);
    m_tailStale = true;
    const glm::vec3 direction = (tail - head) / m_length;

    // The reference that local +Z turns towards: horizontal and at right angles
    // to the bone; a bone along Z (or of length 0) falls back to one built
    // with −Y.
    glm::vec3 reference = glm::normalize(glm::cross(direction, glm::vec3(0.0f, 0.0f, 1.0f)));
    if (HasNan(reference))
        reference = glm::normalize(glm::cross(direction, glm::vec3(0.0f, -1.0f, 0.0f)));
    if (std::fabs(roll) >= FLT_EPSILON)
        reference = glm::vec3(glm::rotate(glm::mat4(1.0f), roll, direction) * glm::vec4(reference, 0.0f));

    const glm::mat4 toParent = glm::inverse(parentMatrix);
    const glm::vec3 localDirection = glm::normalize(glm::vec3(toParent * glm::vec4(direction, 0.0f)));
    const glm::vec3 localReference = glm::normalize(glm::vec3(toParent * glm::vec4(reference, 0.0f)));

    const glm::vec3 xAxis(1.0f, 0.0f, 0.0f);
    const glm::quat alignX = glm::rotation(xAxis, localDirection);
    const glm::vec3 z = glm::normalize(alignX * glm::vec3(0.0f, 0.0f, 1.0f));
    const float cosX = glm::dot(xAxis, localDirection);
    const float cosZ = glm::dot(z, localReference);
    // Shortest arcs between nearly opposite vectors lose all precision in
    // float (a bone a tenth of a degree off the reference axis missed its
    // tail by a quarter of its length). There the frame is built directly:
    // X on the bone, Z towards the reference, which is the same rotation.
    if (IsNearlyOpposite(cosX) || IsNearlyOpposite(cosZ)) {
        const glm::vec3 zAxis = localReference - glm::dot(localReference, localDirection) * localDirection;
        if (glm::length(zAxis) > 1e-3f) {
            const glm::vec3 z = glm::normalize(zAxis);
            SetRotation(glm::quat_cast(glm::mat3(localDirection, glm::cross(z, localDirection), z)));
            return;
        }
    }
    // glm::rotation picks an arbitrary axis for opposite vectors; turning about
    // the bone itself keeps +X on the bone.
    const glm::quat alignZ = cosZ < -1.0f + FLT_EPSILON ? glm::angleAxis(glm::pi<float>(), localDirection)
                                                         : glm::rotation(z, localReference);
    SetRotation(alignZ * alignX);
}

BoneTransform::BoneTransform(const BoneTransform& other) = default;

BoneTransform& BoneTransform::operator=(const BoneTransform& other) = default;

BoneTransform::~BoneTransform() = default;

void BoneTransform::StretchLength(const float& factor)
{
    m_length *= factor;
    m_tailStale = true;
}

void BoneTransform::SetLength(const float& length)
{
    m_length = length;
    m_tailStale = true;
}

const float& BoneTransform::GetLength() const
{
    return m_length;
}

const glm::mat4& BoneTransform::GetHeadMat4() const
{
    return GetMat4();
}

const glm::mat4& BoneTransform::GetTailMat4() const
{
    if (m_tailStale) {
        m_tailStale = false;
        m_tailMatrix = GetMat4() * glm::translate(glm::mat4(1.0f), glm::vec3(m_length, 0.0f, 0.0f));
    }
    return m_tailMatrix;
}

void BoneTransform::InterpolateTo(const BoneTransform& other, float t, BoneTransform* out) const
{
    InterpolateWith(other, t, out);
    out->m_length = m_length + (other.m_length - m_length) * t;
    out->m_tailStale = true;
}

void BoneTransform::SaveToStream(std::ostream& stream) const
{
    Transform::SaveToStream(stream);
    stream.write(reinterpret_cast<const char*>(&m_length), sizeof(m_length));
}

void BoneTransform::LoadFromStream(std::istream& stream)
{
    Transform::LoadFromStream(stream);
    stream.read(reinterpret_cast<char*>(&m_length), sizeof(m_length));
    m_tailStale = true;
}

void BoneTransform::OnInvariantChange()
{
    m_tailStale = true;
    Transform::OnInvariantChange();
}

} // namespace tesk
