#pragma once

#include <tesk/tesk_export.h>
#include <tesk/core/BoneTransform.h>

#include <shapemath/GeometryTypes.h>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tesk {

class Skeleton;

// One bone of a skeleton: starts at its head, points along its local +X axis
// and ends at its tail. Created, owned and destroyed only by its skeleton; the
// links to skeleton, parent and children are not owned. Every change refreshes
// the cached world placement of the bone and of all bones below it. "World"
// is the space in which the skeleton's root transform places the skeleton.
// One thread at a time.
class TESK_EXPORT Bone
{
public:
    enum PropertyType : int
    {
        HeadRadius = 0,
        TailRadius = 1,
    };

    // A copy refers to the same skeleton, parent and children as its source.
    Bone(const Bone& other);
    Bone(Bone&& other) noexcept;
    Bone& operator=(const Bone& other);
    Bone& operator=(Bone&& other) noexcept;
    ~Bone();

    uint32_t GetId() const;
    std::string GetName() const;

    glm::vec3 GetHead() const;
    glm::vec3 GetTail() const;
    glm::mat4 GetGlobalTransformHead() const;
    glm::mat4 GetGlobalTransformTail() const;
    // Not normalised: scales of the placement show in it.
    glm::mat3 GetBasisMat3() const;
    glm::mat4 GetBasisMat4() const;
    // The normalised basis column of the axis; a zero vector for an axis that
    // is none of X, Y, Z.
    glm::vec3 GetBasisVector(geom::Axis axis) const;
    // The bone's X axis in world space, normalised.
    glm::vec3 GetDirection() const;

    const BoneTransform& GetTransform() const;
    float GetLength() const;
    void SetLength(float length);
    // Turns and stretches the bone so that its tail lies on the world point;
    // the head stays.
    void SetTail(glm::vec3 tail);

    // Turns about the bone's own X, Z and Y axes (radians).
    void Roll(const float& angle);
    void Pitch(const float& angle);
    void Yaw(const float& angle);
    // Kept for interface compatibility; has no effect.
    void LocalRoll(const float& angle);
    // Turns about the head by a rotation given in world axes.
    void Rotate(const glm::quat& rotation);
    // Turns about the head so that the X axis points along the world direction.
    void RotateToDirection(glm::vec3 direction);

    bool IsRoot() const;
    bool IsLeaf() const;
    Bone* GetParent() const;
    uint32_t GetChildrenCount() const;
    std::vector<Bone*> GetChildren() const;
    std::vector<Bone*> GetTailNeigbours() const;
    // The bones sharing this bone's head: the parent and the siblings, or for a
    // root bone the other root bones.
    std::vector<Bone*> GetHeadNeigbours() const;
    // Ids of the first four neighbours in list order, −1 in unused slots.
    glm::ivec4 GetHeadNeigbourIds() const;
    glm::ivec4 GetTailNeigbourIds() const;

    float GetProperty(PropertyType type) const;
    float GetProperty(PropertyType type, float defaultValue) const;
    void SetProperty(PropertyType type, float value);
    bool HasProperty(PropertyType type) const;

    glm::vec3 ToVector() const;
    geom::LineSegment3 ToLineSegment() const;
    geom::Line<3> ToLine() const;
    geom::ConicalCapsule ToConicalCapsule() const;

    // Reorders the children to follow the model bone's children by name.
    // Children without a namesake in the model keep their relative order after
    // the matched ones, so no child is ever dropped.
    void SortChildrenByBone(const Bone& model);

protected:
    friend class Skeleton;

    Bone(uint32_t id, const std::string& name);

    // The parent's global tail matrix, or the skeleton's root matrix.
    glm::mat4 GetParentTransform() const;
    void UpdateTransformCache();
    // This bone, then its children depth first, parents before children.
    void UpdateTransformCacheRecursive();
    void ApplyBindpose();
    void ApplyCurrentPoseAsBindpose();
    void ResetBindposeTransform(const BoneTransform& transform);
    // Takes the placement while every bone below keeps its tail point in world
    // space and gets roll 0.
    void ResetBindposeTransformRecursive(const BoneTransform& transform);

private:
    // Ends every turning operation: notify the transform, refresh downwards.
    void SetRotationAndRefresh(const glm::quat& rotation);

    uint32_t m_id;
    std::string m_name;
    Skeleton* m_skeleton = nullptr;
    Bone* m_parent = nullptr;
    std::vector<Bone*> m_children;
    std::unordered_map<PropertyType, float> m_properties;
    BoneTransform m_transform;
    BoneTransform m_bindPose;
    glm::mat4 m_globalHead{1.0f};
    glm::mat4 m_globalTail{1.0f};
    glm::vec3 m_head{0.0f};
    glm::vec3 m_tail{0.0f};
    glm::mat3 m_basis{1.0f};
};

} // namespace tesk
