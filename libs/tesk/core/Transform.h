#pragma once

#include <tesk/tesk_export.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <functional>
#include <istream>
#include <ostream>

namespace tesk {

// The placement of an object: translation, rotation and per-axis scale, with
// the matrix T * R * S cached and rebuilt only after a change. An owner that
// must react to changes installs a change callback, which runs after every
// change made through the setters, the relative changes and stream loading.
// Copies share the callback. One thread at a time: GetMat4 updates the cache
// even through a const reference.
class TESK_EXPORT Transform
{
public:
    using ChangeCallback = std::function<void()>;

    Transform();
    explicit Transform(const glm::mat4& matrix);
    explicit Transform(ChangeCallback callback);
    // Copies everything, the cached matrix, its stale flag and the callback included.
    Transform(const Transform& other);
    Transform& operator=(const Transform& other);
    virtual ~Transform();

    // The cached matrix, rebuilt first when a part changed since the last build.
    virtual const glm::mat4& GetMat4() const;
    // 40 bytes, little-endian float32: position x y z, rotation x y z w, scale x y z.
    virtual void SaveToStream(std::ostream& stream) const;
    // Reads the record in place, part by part; a part cut short by the end of
    // the stream is left as it was. Always notifies; the caller checks the stream.
    virtual void LoadFromStream(std::istream& stream);

    operator glm::mat4() const;

    void SetPosition(const glm::vec3& position);
    void Translate(const glm::vec3& delta);
    glm::vec3 GetPosition() const;
    void SetRotation(const glm::quat& rotation);
    // rotation = q * rotation: q acts after the current rotation. Not renormalised.
    void Rotate(const glm::quat& q);
    glm::quat GetRotation() const;
    void SetScaling(const glm::vec3& scale);
    // Component by component.
    void Scale(const glm::vec3& factors);
    glm::vec3 GetScaling() const;

    // Decomposes the matrix into the parts and caches the matrix itself. It
    // neither notifies nor touches the stale flag, so a pending rebuild still
    // happens (and then loses m's skew and perspective). A matrix that cannot
    // be decomposed keeps the previous parts.
    void Set(const glm::mat4& matrix);
    // other is applied after this transform, as a parent placement.
    void AddTransform(Transform other);
    // Places first by *this, then by other; the result copies this callback.
    Transform operator*(Transform other) const;
    // Writes only out's parts (directly, without notifying) and marks its
    // matrix stale; t is not clamped. Rotations take the shorter arc.
    void InterpolateWith(Transform other, float t, Transform* out) const;

    void SetChangeCallback(ChangeCallback callback);

protected:
    // Marks the matrix stale, then runs the callback. Derived classes mark
    // their own caches first and then call this.
    virtual void OnInvariantChange();

    glm::vec3 position = glm::vec3(0.0f);
    glm::quat rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    glm::vec3 scale = glm::vec3(1.0f);
    mutable bool matrixStale = false;
    mutable glm::mat4 matrix = glm::mat4(1.0f);
    ChangeCallback onChange;
};

} // namespace tesk
