/*
 * Keeps position, rotation and scale as the source of truth. Setters and relative changes go
 * through OnInvariantChange, which marks the matrix stale and runs the callback, and GetMat4
 * rebuilds the matrix lazily. Set, AddTransform and the product operator go the other way,
 * decomposing a matrix into parts. The stream helpers copy raw float bytes, so a record is 40
 * bytes. GLM requires the experimental define before a gtx header is included.
 */
#define GLM_ENABLE_EXPERIMENTAL
#include <tesk/core/Transform.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include <cstring>
#include <utility>

// The record is raw little-endian floats; this code writes the host's bytes.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "Transform records are little-endian");

namespace tesk {
namespace {

void WriteFloats(std::ostream& stream, const float* values, size_t count)
{
    // 16 bytes hold the largest part, the four rotation floats, so count must not exceed 4.
    char bytes[16];
    std::memcpy(bytes, values, count * sizeof(float));
    stream.write(bytes, static_cast<std::streamsize>(count * sizeof(float)));
}

// All or nothing, so a part is never half replaced.
bool ReadFloats(std::istream& stream, float* values, size_t count)
{
    char bytes[16];
    if (!stream.read(bytes, static_cast<std::streamsize>(count * sizeof(float))))
        return false;
    std::memcpy(values, bytes, count * sizeof(float));
    return true;
}

} // namespace

Transform::Transform() = default;

Transform::Transform(const glm::mat4& m)
{
    Set(m);
}

Transform::Transform(ChangeCallback callback)
    : onChange(std::move(callback))
{
}

Transform::Transform(const Transform& other) = default;
Transform& Transform::operator=(const Transform& other) = default;
Transform::~Transform() = default;

const glm::mat4& Transform::GetMat4() const
{
    if (matrixStale)
    {
        matrixStale = false;
        const glm::mat4 s = glm::scale(glm::mat4(1.0f), scale);
        const glm::mat4 r = glm::mat4_cast(rotation);
        const glm::mat4 t = glm::translate(glm::mat4(1.0f), position);
        // Scale acts first, then rotation, then translation: with scale 2, identity rotation and
        // position (1, 0, 0), the point (1, 0, 0) goes to (3, 0, 0).
        matrix = (t * r) * s;
    }
    return matrix;
}

void Transform::SaveToStream(std::ostream& stream) const
{
    const float p[3] = {position.x, position.y, position.z};
    // Written x, y, z, w as the record lays it out, not in glm's constructor order.
    const float q[4] = {rotation.x, rotation.y, rotation.z, rotation.w};
    const float s[3] = {scale.x, scale.y, scale.z};
    WriteFloats(stream, p, 3);
    WriteFloats(stream, q, 4);
    WriteFloats(stream, s, 3);
}

void Transform::LoadFromStream(std::istream& stream)
{
    float p[3];
    float q[4];
    float s[3];
    // The nesting stops at the first short part, so later parts are never read from a failed
    // stream and keep their values.
    if (ReadFloats(stream, p, 3))
    {
        position = glm::vec3(p[0], p[1], p[2]);
        if (ReadFloats(stream, q, 4))
        {
            // glm::quat takes w first, so the record's last float, q[3], is passed first.
            rotation = glm::quat(q[3], q[0], q[1], q[2]);
            if (ReadFloats(stream, s, 3))
                scale = glm::vec3(s[0], s[1], s[2]);
        }
    }
    // Runs even when nothing was read, so the matrix is rebuilt from whatever parts now stand.
    OnInvariantChange();
}

Transform::operator glm::mat4() const
{
    return GetMat4();
}

void Transform::SetPosition(const glm::vec3& p)
{
    position = p;
    OnInvariantChange();
}

void Transform::Translate(const glm::vec3& delta)
{
    position += delta;
    OnInvariantChange();
}

glm::vec3 Transform::GetPosition() const
{
    return position;
}

void Transform::SetRotation(const glm::quat& q)
{
    rotation = q;
    OnInvariantChange();
}

void Transform::Rotate(const glm::quat& q)
{
    // With current rotation R, Rotate(Q) stores Q * R, so a vector is turned by R first and then
    // by Q.
    rotation = q * rotation;
    OnInvariantChange();
}

glm::quat Transform::GetRotation() const
{
    return rotation;
}

void Transform::SetScaling(const glm::vec3& s)
{
    scale = s;
    OnInvariantChange();
}

void Transform::Scale(const glm::vec3& factors)
{
    scale *= factors;
    OnInvariantChange();
}

glm::vec3 Transform::GetScaling() const
{
    return scale;
}

void Transform::Set(const glm::mat4& m)
{
    glm::vec3 newScale;
    glm::quat newRotation;
    glm::vec3 newPosition;
    glm::vec3 skew;
    glm::vec4 perspective;
    // Skew and perspective are discarded; only scale, rotation and translation reach the parts.
    if (glm::decompose(m, newScale, newRotation, newPosition, skew, perspective))
    {
        scale = newScale;
        rotation = newRotation;
        position = newPosition;
    }
    // The matrix is cached exactly as given, so while the flag stays clear, GetMat4 returns m
    // itself, skew included.
    matrix = m;
}

void Transform::AddTransform(Transform other)
{
    // other's matrix on the left makes it act second. Since only Set is used, no callback runs and
    // the stale flag is not changed.
    Set(other.GetMat4() * GetMat4());
}

Transform Transform::operator*(Transform other) const
{
    // Building our matrix first clears our stale flag, so the copy holds the
    // exact product instead of a later rebuild from decomposed parts.
    const glm::mat4 product = other.GetMat4() * GetMat4();
    // The copy keeps this object's callback; Set then overwrites its parts and matrix from the
    // product.
    Transform result(*this);
    result.Set(product);
    return result;
}

void Transform::InterpolateWith(Transform other, float t, Transform* out) const
{
    // Nothing is written for a null out.
    if (out == nullptr)
        return;
    // Linear in t: from (0, 0, 0) to (2, 0, 0), t = 0.25 gives (0.5, 0, 0), and t outside [0, 1]
    // extrapolates.
    out->position = position + (other.position - position) * t;
    out->scale = scale + (other.scale - scale) * t;
    out->rotation = glm::slerp(rotation, other.rotation, t);
    // out's callback is not run; its matrix is rebuilt at its next GetMat4.
    out->matrixStale = true;
}

void Transform::SetChangeCallback(ChangeCallback callback)
{
    onChange = std::move(callback);
}

void Transform::OnInvariantChange()
{
    matrixStale = true;
    // An empty std::function is skipped, because calling it would throw std::bad_function_call.
    if (onChange)
        onChange();
}

} // namespace tesk
