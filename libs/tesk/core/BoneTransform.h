#pragma once

#include <tesk/tesk_export.h>
#include <tesk/core/Transform.h>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <iosfwd>

namespace tesk {

// Placement of a bone relative to its attachment point (its parent's tail, or
// the skeleton's root transform): the head matrix of the transform plus the
// bone length along local +X and a lazily rebuilt tail matrix. A value; one
// thread at a time (const getters rebuild the cached matrices).
class TESK_EXPORT BoneTransform : public Transform
{
public:
    BoneTransform();
    // The placement of a bone whose head is the origin of parentMatrix and
    // whose tail is the given world point; local +X points from head to tail
    // and local +Z towards a reference direction turned by roll (radians)
    // about the bone. A tail equal to the head gives length 0 and NaN rotation.
    BoneTransform(const glm::vec3& tail, const glm::mat4& parentMatrix, float roll);
    BoneTransform(const BoneTransform& other);
    BoneTransform& operator=(const BoneTransform& other);
    ~BoneTransform() override;

    // Changing only the length notifies nobody: the change callback is not run.
    void StretchLength(const float& factor);
    void SetLength(const float& length);
    const float& GetLength() const;

    const glm::mat4& GetHeadMat4() const;
    // Head matrix × translation (length, 0, 0), rebuilt first when stale.
    const glm::mat4& GetTailMat4() const;

    // Writes the blend by t (not clamped) into *out; this stays unchanged.
    void InterpolateTo(const BoneTransform& other, float t, BoneTransform* out) const;

    // The 40-byte transform record followed by the length as float32 (44 bytes).
    void SaveToStream(std::ostream& stream) const override;
    void LoadFromStream(std::istream& stream) override;

protected:
    void OnInvariantChange() override;

private:
    float m_length = 1.0f;
    mutable bool m_tailStale = true;
    mutable glm::mat4 m_tailMatrix{1.0f};
};

} // namespace tesk
