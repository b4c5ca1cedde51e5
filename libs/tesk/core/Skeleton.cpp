/*
 * Implements the bone container. Bones are heap objects owned through m_bones in id order, found
 * by name through m_bonesByName, and reached as a forest from m_rootBones through each bone's
 * parent and children links. Every adder goes through CreateNewBone, which assigns the next id;
 * the adder then links the bone and sets its current and bind transforms before refreshing its
 * cache. The root transform's callback is bound in the constructor and bound again by
 * TakeRootValues, so every root change reaches the whole forest through OnTransformChange. Copying
 * clears the bones and rebuilds them in the source's id order, so each parent is cloned before its
 * children.
 */
#include <tesk/core/Skeleton.h>

#include <kitbase/Log.h>

#include <cfloat>
#include <stdexcept>
#include <unordered_set>

namespace tesk {

namespace {

// Poses and the bind pose carry values only; a callback copied along would
// still point at the skeleton it came from.
Transform ValuesOf(const Transform& source)
{
    Transform values(source);
    values.SetChangeCallback(nullptr);
    return values;
}

} // namespace

Skeleton::BaseProperty::BaseProperty(uint32_t size) : size(size) {}
Skeleton::BaseProperty::BaseProperty(const BaseProperty& other) = default;
Skeleton::BaseProperty& Skeleton::BaseProperty::operator=(const BaseProperty& other) = default;
Skeleton::BaseProperty::~BaseProperty() = default;

// The root transform is built with a callback into this object, so any change to it refreshes the
// bone caches from the root bones down.
Skeleton::Skeleton() : rootTransform([this] { OnTransformChange(); }) {}

void Skeleton::TakeRootValues(const Transform& source)
{
    // Copying brings the source's callback along; ours is bound again right
    // away, and nothing is notified.
    rootTransform = source;
    rootTransform.SetChangeCallback([this] { OnTransformChange(); });
}

// Delegating to the default constructor binds the root callback to this new object before any
// values are copied in.
Skeleton::Skeleton(const Skeleton& other) : Skeleton()
{
    MakeCloneOf(other);
}

Skeleton& Skeleton::operator=(const Skeleton& other)
{
    MakeCloneOf(other);
    return *this;
}

Skeleton::~Skeleton()
{
    Clear();
}

std::string Skeleton::GetName() const
{
    return m_name;
}

void Skeleton::SetName(const std::string& name)
{
    m_name = name;
}

std::vector<Bone*> Skeleton::GetAllBones() const
{
    std::vector<Bone*> bones;
    bones.reserve(m_bones.size());
    for (const auto& bone : m_bones)
        bones.push_back(bone.get());
    return bones;
}

std::vector<std::string> Skeleton::GetAllBoneCaptions() const
{
    std::vector<std::string> captions;
    captions.reserve(m_bones.size());
    for (const auto& bone : m_bones)
        captions.push_back(bone->m_name);
    return captions;
}

std::vector<Bone*> Skeleton::GetBones(const std::vector<std::string>& names) const
{
    const std::unordered_set<std::string> wanted(names.begin(), names.end());
    std::vector<Bone*> bones;
    for (const auto& bone : m_bones)
        if (wanted.count(bone->m_name))
            bones.push_back(bone.get());
    return bones;
}

Bone* Skeleton::GetBone(const std::string& name) const
{
    const auto found = m_bonesByName.find(name);
    return found == m_bonesByName.end() ? nullptr : found->second;
}

Bone* Skeleton::GetBone(uint32_t id) const
{
    // Ids are indices into m_bones, so an id at or past the bone count gives null instead of
    // reading out of range.
    return id < m_bones.size() ? m_bones[id].get() : nullptr;
}

std::vector<Bone*> Skeleton::GetRootBones() const
{
    return m_rootBones;
}

uint32_t Skeleton::GetBoneCount() const
{
    return m_boneCount;
}

void Skeleton::Clear()
{
    m_rootBones.clear();
    m_bonesByName.clear();
    m_bones.clear();
    m_boneCount = 0;
    m_properties.clear();
}

Bone* Skeleton::CreateNewBone(const std::string& name)
{
    // The first bone reserves room for 4 and a full vector doubles, so capacity runs 4, 8, 16.
    // Only the owning pointers move on growth; the Bone objects stay put, so Bone pointers held
    // elsewhere remain valid.
    if (m_bones.empty() && m_bones.capacity() < 4)
        m_bones.reserve(4);
    else if (m_bones.size() == m_bones.capacity())
        m_bones.reserve(m_bones.capacity() * 2);

    // The constructor is reserved to skeletons, so make_unique cannot reach it.
    std::unique_ptr<Bone> bone(new Bone(m_boneCount, name));
    // The id is m_boneCount, which grows together with m_bones, so it equals the new index. Parent
    // and root links are left to the caller, and the name entry overwrites any existing one, so
    // every caller checks for duplicates first.
    bone->m_skeleton = this;
    Bone* created = bone.get();
    m_bonesByName[name] = created;
    m_bones.push_back(std::move(bone));
    ++m_boneCount;
    return created;
}

Bone* Skeleton::AddBone(const std::string& name, const std::string& parentName, const BoneTransform& transform)
{
    static const std::string SOURCE = "tesk::Skeleton::AddBone";
    if (m_bonesByName.count(name)) {
        ulog::Fail("Bone with name '" + name + "' already exists in skeleton", SOURCE);
        return nullptr;
    }
    Bone* parent = GetBone(parentName);
    if (!parent) {
        ulog::Fail("Parent bone with specified name '" + parentName + "' do not exist in skeleton", SOURCE);
        return nullptr;
    }
    // The parent already exists, so it has a smaller id than the new bone. The cache refresh comes
    // last, once the parent link and both transforms are in place.
    Bone* bone = CreateNewBone(name);
    bone->m_parent = parent;
    parent->m_children.push_back(bone);
    bone->m_transform = transform;
    bone->m_bindPose = transform;
    bone->UpdateTransformCache();
    return bone;
}

Bone* Skeleton::AddBone(const std::string& name, const std::string& parentName, const glm::vec3& tail)
{
    const Bone* parent = GetBone(parentName);
    // A missing parent falls back to the identity frame only to build the transform; the overload
    // above then logs and returns null.
    const glm::mat4 parentMatrix = parent ? parent->m_globalTail : glm::mat4(1.0f);
    return AddBone(name, parentName, BoneTransform(tail, parentMatrix, 0.0f));
}

Bone* Skeleton::AddBoneToRoot(const std::string& name, const BoneTransform& transform)
{
    if (m_bonesByName.count(name)) {
        ulog::Fail("Bone with name '" + name + "' already exists in skeleton", "tesk::Skeleton::AddBoneToRoot");
        return nullptr;
    }
    Bone* bone = CreateNewBone(name);
    bone->m_transform = transform;
    bone->m_bindPose = transform;
    bone->UpdateTransformCache();
    m_rootBones.push_back(bone);
    return bone;
}

Bone* Skeleton::AddBoneToRoot(const std::string& name, const glm::vec3& tail)
{
    // The tail is placed relative to the root transform's current matrix, so the head sits at the
    // root position.
    return AddBoneToRoot(name, BoneTransform(tail, rootTransform.GetMat4(), 0.0f));
}

Bone* Skeleton::CreateBoneClone(const Bone* source)
{
    static const std::string SOURCE = "tesk::Skeleton::CreateBoneClone";
    if (m_bonesByName.count(source->m_name)) {
        ulog::Fail("Bone with name '" + source->m_name + "' already exists in skeleton", SOURCE);
        return nullptr;
    }
    Bone* parent = nullptr;
    // Source bones arrive in id order and parents have smaller ids, so the parent was cloned
    // already and is found here by name.
    if (source->m_parent) {
        parent = GetBone(source->m_parent->m_name);
        if (!parent) {
            ulog::Fail("Parent bone with specified name '" + source->m_parent->m_name + "' do not exist in skeleton",
                       SOURCE);
            return nullptr;
        }
    }
    Bone* bone = CreateNewBone(source->m_name);
    bone->m_parent = parent;
    if (parent)
        parent->m_children.push_back(bone);
    else
        m_rootBones.push_back(bone);
    bone->m_transform = source->m_transform;
    bone->m_bindPose = source->m_bindPose;
    // Records are copied along with the transforms, so a clone keeps the radii and other per-bone
    // values.
    bone->m_properties = source->m_properties;
    bone->UpdateTransformCache();
    return bone;
}

void Skeleton::MakeCloneOf(const Skeleton& source)
{
    // Clearing first would destroy the very bones about to be copied.
    if (&source == this)
        return;
    // The root values and name are taken before Clear, which leaves both root transforms alone;
    // property records are cloned as objects, so no record is shared with the source.
    m_name = source.m_name;
    TakeRootValues(source.rootTransform);
    m_bindPoseRoot = ValuesOf(source.m_bindPoseRoot);
    Clear();
    for (const auto& bone : source.m_bones)
        CreateBoneClone(bone.get());
    for (const auto& [name, property] : source.m_properties)
        m_properties[name] = property->Clone();
}

void Skeleton::OnTransformChange()
{
    // Only the root bones are visited; each recursive update reaches the remaining bones through
    // the children links.
    for (Bone* bone : m_rootBones)
        bone->UpdateTransformCacheRecursive();
}

void Skeleton::RollBasis(const std::string& name, float roll)
{
    Bone* bone = GetBone(name);
    if (!bone) {
        ulog::Fail("Bone with name '" + name + "' does not exist in skeleton", "tesk::Skeleton::RollBasis");
        return;
    }
    // The new transform keeps the bone's current tail in its parent's frame, and the reset carries
    // on into the bones below.
    bone->ResetBindposeTransformRecursive(BoneTransform(bone->m_tail, bone->GetParentTransform(), roll));
}

bool Skeleton::ApplyBoneLengths(const std::vector<float>& lengths)
{
    if (lengths.size() < m_bones.size()) {
        ulog::Fail("Expected " + std::to_string(m_bones.size()) + " bone lengths, received " +
                       std::to_string(lengths.size()) + ".",
                   "tesk::Skeleton::ApplyBoneLengths");
        return false;
    }
    // Lengths are read by id, so extra entries are ignored. Visiting in id order refreshes every
    // parent's cache before its children's.
    for (const auto& bone : m_bones) {
        bone->m_transform.SetLength(lengths[bone->m_id]);
        bone->UpdateTransformCache();
    }
    return true;
}

bool Skeleton::SortBySkeleton(const Skeleton& model)
{
    // Names are unique, so with equal counts and every model name found here
    // the new order is a permutation of our bones and none is lost.
    std::vector<Bone*> order;
    std::vector<Bone*> roots;
    // For example, with our bones [a, b] and model order [b, a], the order becomes [b, a]: b gets
    // id 0 and a gets id 1.
    bool matches = model.m_bones.size() == m_bones.size();
    for (size_t i = 0; matches && i < model.m_bones.size(); ++i) {
        const auto found = m_bonesByName.find(model.m_bones[i]->m_name);
        matches = found != m_bonesByName.end();
        if (!matches)
            break;
        order.push_back(found->second);
        if (!model.m_bones[i]->m_parent)
            roots.push_back(found->second);
    }
    if (!matches) {
        ulog::Fail("Model skeleton does not hold the same bone names.", "tesk::Skeleton::SortBySkeleton");
        return false;
    }
    // Releasing instead of clearing leaves the Bone objects alive: the parent, children and name
    // links keep pointing at them, and the same objects are owned again below under their new ids.
    for (auto& bone : m_bones)
        bone.release();
    m_bones.clear();
    for (uint32_t i = 0; i < order.size(); ++i) {
        order[i]->m_id = i;
        m_bones.emplace_back(order[i]);
    }
    m_rootBones = std::move(roots);
    return true;
}

SkeletonPose Skeleton::GetCurrentPose() const
{
    SkeletonPose pose;
    // The root is copied as values only, so the pose holds no callback into this skeleton.
    pose.rootTransform = ValuesOf(rootTransform);
    pose.boneTransforms.reserve(m_bones.size());
    for (const auto& bone : m_bones)
        pose.boneTransforms.push_back(bone->m_transform);
    return pose;
}

SkeletonPose Skeleton::GetCurrentPose(const std::vector<std::string>& names) const
{
    SkeletonPose pose;
    pose.rootTransform = ValuesOf(rootTransform);
    pose.boneTransforms.reserve(names.size());
    for (const std::string& name : names) {
        const auto found = m_bonesByName.find(name);
        if (found == m_bonesByName.end())
            throw std::out_of_range("invalid map<K, T> key");
        pose.boneTransforms.push_back(found->second->m_transform);
    }
    return pose;
}

bool Skeleton::ApplyPose(const SkeletonPose& pose, bool keepRoot)
{
    if (pose.boneTransforms.size() < m_bones.size()) {
        ulog::Fail("Pose holds " + std::to_string(pose.boneTransforms.size()) + " bone transforms, skeleton has " +
                       std::to_string(m_bones.size()) + " bones.",
                   "tesk::Skeleton::ApplyPose");
        return false;
    }
    // TakeRootValues does not notify, but every bone's cache is refreshed right after, in id order
    // with parents first.
    if (!keepRoot)
        TakeRootValues(pose.rootTransform);
    for (const auto& bone : m_bones) {
        bone->m_transform = pose.boneTransforms[bone->m_id];
        bone->UpdateTransformCache();
    }
    return true;
}

void Skeleton::ApplyBindpose()
{
    // The root goes back first; each bone then restores its own bind transform.
    TakeRootValues(m_bindPoseRoot);
    for (const auto& bone : m_bones)
        bone->ApplyBindpose();
}

void Skeleton::ApplyCurrentPoseAsBindpose()
{
    // The stored bind root is a value copy, so later changes to the root transform do not alter
    // it.
    m_bindPoseRoot = ValuesOf(rootTransform);
    for (const auto& bone : m_bones)
        bone->ApplyCurrentPoseAsBindpose();
}

Skeleton::BaseProperty* Skeleton::GetProperty(const std::string& name) const
{
    const auto found = m_properties.find(name);
    if (found == m_properties.end())
        throw std::out_of_range("invalid unordered_map<K, T> key");
    // The pointer stays owned by the skeleton and lasts until Clear or a copy replaces the
    // records.
    return found->second.get();
}

bool Skeleton::HasProperty(const std::string& name) const
{
    return m_properties.count(name) != 0;
}

void Skeleton::InterpolateTo(const Skeleton& other, float t, Skeleton* out) const
{
    const SkeletonPose from = GetCurrentPose();
    // Both poses are listed in this skeleton's id order, so entry i of each belongs to bone id i
    // of this skeleton.
    const SkeletonPose to = other.GetCurrentPose(GetAllBoneCaptions());
    SkeletonPose blended;
    from.InterpolateWith(to, t, &blended);
    // The blended root is applied as well, and ApplyPose refuses the pose when out has more bones
    // than this skeleton.
    out->ApplyPose(blended, false);
}

std::vector<geom::LineSegment3> ToLineSegments(const Skeleton& skeleton)
{
    std::vector<geom::LineSegment3> segments;
    const std::vector<Bone*> bones = skeleton.GetAllBones();
    segments.reserve(bones.size());
    for (const Bone* bone : bones)
        segments.push_back(bone->ToLineSegment());
    return segments;
}

std::vector<Skeleton> SplitIntoSingleBoneSkeletons(const Skeleton& skeleton)
{
    std::vector<Skeleton> result;
    const std::vector<Bone*> bones = skeleton.GetAllBones();
    result.reserve(bones.size());
    for (const Bone* bone : bones) {
        Skeleton single;
        // Moving the root to the head makes AddBoneToRoot build the bone from head to tail with
        // roll 0.
        single.rootTransform.SetPosition(bone->GetHead());
        Bone* copy = single.AddBoneToRoot(bone->GetName(),
                                          BoneTransform(bone->GetTail(), single.rootTransform.GetMat4(), 0.0f));
        copy->SetProperty(Bone::HeadRadius, bone->GetProperty(Bone::HeadRadius));
        copy->SetProperty(Bone::TailRadius, bone->GetProperty(Bone::TailRadius));
        // The vector stores a copy; the copy constructor clones the bones and binds the copy's
        // root callback to the copy itself.
        result.push_back(single);
    }
    return result;
}

geom::TAabb<3, float> GetAabb3(const Skeleton& skeleton)
{
    glm::vec3 low(FLT_MAX);
    glm::vec3 high(-FLT_MAX);
    // The root position always enters the box, so it is never inverted: with no bones and the root
    // at (1, 2, 3), min and max are both (1, 2, 3).
    const glm::vec3 position = skeleton.rootTransform.GetPosition();
    low = glm::min(low, position);
    high = glm::max(high, position);
    for (const Bone* bone : skeleton.GetAllBones()) {
        low = glm::min(low, bone->GetTail());
        high = glm::max(high, bone->GetTail());
    }
    geom::TAabb<3, float> box;
    box.min = low;
    box.max = high;
    return box;
}

} // namespace tesk
