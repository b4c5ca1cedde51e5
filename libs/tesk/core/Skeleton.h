#pragma once

#include <tesk/tesk_export.h>
#include <tesk/core/Bone.h>
#include <tesk/core/BoneTransform.h>
#include <tesk/core/SkeletonPose.h>
#include <tesk/core/Transform.h>

#include <shapemath/GeometryTypes.h>

#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tesk {

// A named forest of bones placed in the world by its root transform. Owns its
// bones; each has a unique name and an id equal to its index, and parents
// always have smaller ids than their children. Keeps every bone's world cache
// current when the root transform, a pose, the bind pose or a length changes.
// A value (copying clones the bones; there is no move, moving copies); one
// thread at a time.
class TESK_EXPORT Skeleton
{
public:
    // A named record attached to a skeleton. Its first data member is its own
    // size in bytes; derived records implement Clone so that copying a
    // skeleton duplicates them as objects.
    struct TESK_EXPORT BaseProperty
    {
        explicit BaseProperty(uint32_t size);
        BaseProperty(const BaseProperty& other);
        BaseProperty& operator=(const BaseProperty& other);
        virtual ~BaseProperty();
        virtual std::unique_ptr<BaseProperty> Clone() const = 0;

        uint32_t size;
    };

    Skeleton();
    Skeleton(const Skeleton& other);
    Skeleton& operator=(const Skeleton& other);
    ~Skeleton();

    std::string GetName() const;
    void SetName(const std::string& name);

    // In id order; owned by the skeleton.
    std::vector<Bone*> GetAllBones() const;
    // Entry id is that bone's name.
    std::vector<std::string> GetAllBoneCaptions() const;
    // The bones, in id order, whose name occurs in names.
    std::vector<Bone*> GetBones(const std::vector<std::string>& names) const;
    Bone* GetBone(const std::string& name) const;
    Bone* GetBone(uint32_t id) const;
    std::vector<Bone*> GetRootBones() const;
    uint32_t GetBoneCount() const;

    // Removes every bone and property record; the name and the two root
    // transforms stay.
    void Clear();

    // Adders return null (and log) when the name exists or the parent does not.
    // The tail forms place the head at the attachment point with roll 0.
    Bone* AddBone(const std::string& name, const std::string& parentName, const glm::vec3& tail);
    Bone* AddBone(const std::string& name, const std::string& parentName, const BoneTransform& transform);
    Bone* AddBoneToRoot(const std::string& name, const glm::vec3& tail);
    Bone* AddBoneToRoot(const std::string& name, const BoneTransform& transform);

    // Rebuilds the named bone from its current head and tail with the roll, as
    // current and bind pose; bones below keep their tails and get roll 0.
    void RollBasis(const std::string& name, float roll);
    // Needs one length per bone, indexed by id; refuses (logs, changes
    // nothing) a shorter list.
    bool ApplyBoneLengths(const std::vector<float>& lengths);
    // Renumbers the bones to follow the model's order by name. The model must
    // hold exactly this skeleton's names; otherwise nothing changes and the
    // call logs and returns false.
    bool SortBySkeleton(const Skeleton& model);

    SkeletonPose GetCurrentPose() const;
    // The named bones' transforms in the order of the names; throws
    // std::out_of_range for a name no bone has.
    SkeletonPose GetCurrentPose(const std::vector<std::string>& names) const;
    // Takes the pose's bone transforms by id, and its root values unless
    // keepRoot. Needs one entry per bone; refuses (logs, changes nothing) a
    // shorter pose.
    bool ApplyPose(const SkeletonPose& pose, bool keepRoot);
    void ApplyBindpose();
    void ApplyCurrentPoseAsBindpose();

    // Throws std::out_of_range when there is no record of that name.
    BaseProperty* GetProperty(const std::string& name) const;
    bool HasProperty(const std::string& name) const;

    // Poses *out between this skeleton's and the other's current poses, bones
    // matched by this skeleton's names (std::out_of_range when the other lacks
    // one). out must number its bones as this skeleton does.
    void InterpolateTo(const Skeleton& other, float t, Skeleton* out) const;

    // Places the whole skeleton. Its change callback stays bound to this
    // skeleton: values taken from other transforms never bring their callbacks.
    Transform rootTransform;

protected:
    void MakeCloneOf(const Skeleton& source);
    void OnTransformChange();
    Bone* CreateNewBone(const std::string& name);
    Bone* CreateBoneClone(const Bone* source);

    std::unordered_map<std::string, std::unique_ptr<BaseProperty>> m_properties;

private:
    void TakeRootValues(const Transform& source);

    std::string m_name;
    Transform m_bindPoseRoot;
    std::map<std::string, Bone*> m_bonesByName;
    std::vector<std::unique_ptr<Bone>> m_bones;
    std::vector<Bone*> m_rootBones;
    uint32_t m_boneCount = 0;
};

// Entry id is the segment from that bone's head to its tail.
TESK_EXPORT std::vector<geom::LineSegment3> ToLineSegments(const Skeleton& skeleton);
// One root-placed single-bone skeleton per bone, in id order, with the bone's
// head, tail, name and radii and roll 0.
TESK_EXPORT std::vector<Skeleton> SplitIntoSingleBoneSkeletons(const Skeleton& skeleton);
// Around the root transform's position and every bone's tail (heads are left
// out: a root bone's head is the root position unless its transform moves it).
TESK_EXPORT geom::TAabb<3, float> GetAabb3(const Skeleton& skeleton);

} // namespace tesk
