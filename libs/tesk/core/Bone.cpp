/*
 * Places one bone of a skeleton in world space and answers questions about its links to
 * neighbouring bones. Each bone keeps a local placement and a bind pose, both BoneTransform
 * values. It also caches world matrices, points and a basis built from its parent's global tail,
 * or from the skeleton's root transform for a root bone. Each turning operation ends in
 * SetRotationAndRefresh, which refreshes the bone and then its subtree parents first. That order
 * is required because every child reads its parent's cached tail matrix. Parent and child links
 * are read only through the raw pointers that Skeleton fills in.
 */
#include <tesk/core/Bone.h>

#include <tesk/core/Skeleton.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace tesk {

namespace {

// Copies at most four ids and leaves the rest as −1. With six neighbours the first four ids are
// written; with two the result is (id0, id1, −1, −1).
glm::ivec4 FirstFourIds(const std::vector<Bone*>& bones)
{
    // Only four slots: further neighbours are left out rather than written
    // past the vector.
    glm::ivec4 ids(-1);
    const size_t count = std::min<size_t>(bones.size(), 4);
    for (size_t i = 0; i < count; ++i)
        ids[static_cast<int>(i)] = static_cast<int>(bones[i]->GetId());
    return ids;
}

} // namespace

Bone::Bone(uint32_t id, const std::string& name) : m_id(id), m_name(name) {}

Bone::Bone(const Bone& other) = default;
Bone::Bone(Bone&& other) noexcept = default;
Bone& Bone::operator=(const Bone& other) = default;
Bone& Bone::operator=(Bone&& other) noexcept = default;
Bone::~Bone() = default;

uint32_t Bone::GetId() const
{
    return m_id;
}

std::string Bone::GetName() const
{
    return m_name;
}

glm::vec3 Bone::GetHead() const
{
    return m_head;
}

glm::vec3 Bone::GetTail() const
{
    return m_tail;
}

glm::mat4 Bone::GetGlobalTransformHead() const
{
    return m_globalHead;
}

glm::mat4 Bone::GetGlobalTransformTail() const
{
    return m_globalTail;
}

glm::mat3 Bone::GetBasisMat3() const
{
    return m_basis;
}

glm::mat4 Bone::GetBasisMat4() const
{
    return glm::mat4(m_basis);
}

glm::vec3 Bone::GetBasisVector(geom::Axis axis) const
{
    const int column = static_cast<int>(axis);
    if (column < 0 || column > 2)
        return glm::vec3(0.0f);
    // Normalises the column because the cached basis carries any scale of the parent and root
    // placement.
    return glm::normalize(m_basis[column]);
}

glm::vec3 Bone::GetDirection() const
{
    return glm::normalize(m_basis[0]);
}

const BoneTransform& Bone::GetTransform() const
{
    return m_transform;
}

float Bone::GetLength() const
{
    return m_transform.GetLength();
}

// The refresh covers the whole subtree, because children hang from this bone's tail and the tail
// moves with the length.
void Bone::SetLength(float length)
{
    m_transform.SetLength(length);
    UpdateTransformCacheRecursive();
}

void Bone::SetTail(glm::vec3 tail)
{
    // The head is read before any change. The rotation below changes only the orientation, so the
    // new length is measured from the head that stays. Example: head (0,0,0) and tail (0,2,0) turn
    // X onto +Y and give length 2. The final refresh rebuilds the tails with that length.
    const glm::vec3 head = m_head;
    RotateToDirection(tail - head);
    // Only the length changes here, which notifies nobody.
    m_transform.SetLength(glm::length(tail - head));
    UpdateTransformCacheRecursive();
}

void Bone::SetRotationAndRefresh(const glm::quat& rotation)
{
    m_transform.SetRotation(rotation);
    UpdateTransformCacheRecursive();
}

void Bone::Roll(const float& angle)
{
    // Turning by angle about current·X in the parent frame and premultiplying equals
    // postmultiplying by a turn about local X. This matches Pitch and Yaw, which postmultiply by
    // turns about local Z and Y.
    const glm::quat current = m_transform.GetRotation();
    const glm::vec3 axis = current * glm::vec3(1.0f, 0.0f, 0.0f);
    SetRotationAndRefresh(glm::rotate(glm::identity<glm::quat>(), angle, axis) * current);
}

void Bone::Pitch(const float& angle)
{
    const glm::quat current = m_transform.GetRotation();
    SetRotationAndRefresh(current * glm::rotate(glm::identity<glm::quat>(), angle, glm::vec3(0.0f, 0.0f, 1.0f)));
}

void Bone::Yaw(const float& angle)
{
    const glm::quat current = m_transform.GetRotation();
    SetRotationAndRefresh(current * glm::rotate(glm::identity<glm::quat>(), angle, glm::vec3(0.0f, 1.0f, 0.0f)));
}

void Bone::LocalRoll(const float& /*angle*/) {}

void Bone::Rotate(const glm::quat& rotation)
{
    // Only rotations enter the frame: the world rotation of the bone is
    // S·A·R, so turning it by q in world axes means R ← (S·A)⁻¹·q·(S·A)·R.
    glm::quat ancestors(1.0f, 0.0f, 0.0f, 0.0f);
    // Walks from the parent up to the root and prepends each rotation, so ancestors ends as
    // root-most first. Example: grandparent G and parent P give G·P.
    for (const Bone* bone = m_parent; bone; bone = bone->m_parent)
        ancestors = bone->m_transform.GetRotation() * ancestors;
    const glm::quat frame = (m_skeleton ? m_skeleton->rootTransform.GetRotation() : glm::identity<glm::quat>()) *
                            ancestors;
    SetRotationAndRefresh(glm::inverse(frame) * rotation * frame * m_transform.GetRotation());
}

void Bone::RotateToDirection(glm::vec3 direction)
{
    const glm::mat4 parent = GetParentTransform();
    // The direction is mapped with w = 0, so the parent's translation is ignored; normalising
    // removes any scale.
    const glm::vec3 target = glm::normalize(glm::vec3(glm::inverse(parent) * glm::vec4(direction, 0.0f)));
    const glm::vec3 current = glm::normalize(glm::vec3(m_transform.GetMat4() * glm::vec4(1.0f, 0.0f, 0.0f, 0.0f)));
    // Returns without a refresh when X already points at the target to within FLT_EPSILON.
    if (std::fabs(glm::dot(current, target) - 1.0f) < FLT_EPSILON)
        return;
    SetRotationAndRefresh(glm::rotation(current, target) * m_transform.GetRotation());
}

bool Bone::IsRoot() const
{
    return m_parent == nullptr;
}

bool Bone::IsLeaf() const
{
    return m_children.empty();
}

Bone* Bone::GetParent() const
{
    return m_parent;
}

uint32_t Bone::GetChildrenCount() const
{
    return static_cast<uint32_t>(m_children.size());
}

std::vector<Bone*> Bone::GetChildren() const
{
    return m_children;
}

std::vector<Bone*> Bone::GetTailNeigbours() const
{
    return m_children;
}

// A bone with neither parent nor skeleton gets an empty list. In both other cases the list
// contains this bone, so it is erased once.
std::vector<Bone*> Bone::GetHeadNeigbours() const
{
    std::vector<Bone*> neighbours;
    if (m_parent) {
        neighbours.push_back(m_parent);
        neighbours.insert(neighbours.end(), m_parent->m_children.begin(), m_parent->m_children.end());
    } else if (m_skeleton) {
        neighbours = m_skeleton->GetRootBones();
    }
    const auto self = std::find(neighbours.begin(), neighbours.end(), this);
    if (self != neighbours.end())
        neighbours.erase(self);
    return neighbours;
}

glm::ivec4 Bone::GetHeadNeigbourIds() const
{
    return FirstFourIds(GetHeadNeigbours());
}

glm::ivec4 Bone::GetTailNeigbourIds() const
{
    // Uses the children list directly, the same list that GetTailNeigbours returns.
    return FirstFourIds(m_children);
}

float Bone::GetProperty(PropertyType type) const
{
    return GetProperty(type, 0.0f);
}

float Bone::GetProperty(PropertyType type, float defaultValue) const
{
    const auto found = m_properties.find(type);
    return found == m_properties.end() ? defaultValue : found->second;
}

void Bone::SetProperty(PropertyType type, float value)
{
    m_properties[type] = value;
}

bool Bone::HasProperty(PropertyType type) const
{
    return m_properties.count(type) != 0;
}

glm::vec3 Bone::ToVector() const
{
    return m_tail - m_head;
}

geom::LineSegment3 Bone::ToLineSegment() const
{
    geom::LineSegment3 segment;
    segment.a = m_head;
    segment.b = m_tail;
    return segment;
}

geom::Line<3> Bone::ToLine() const
{
    return geom::Line<3>(m_head, GetDirection());
}

geom::ConicalCapsule Bone::ToConicalCapsule() const
{
    geom::ConicalCapsule capsule;
    capsule.a = m_head;
    capsule.b = m_tail;
    // A missing radius property reads as 0.
    capsule.radiusA = GetProperty(HeadRadius);
    capsule.radiusB = GetProperty(TailRadius);
    return capsule;
}

void Bone::SortChildrenByBone(const Bone& model)
{
    if (m_children.empty())
        return;
    std::vector<Bone*> sorted;
    sorted.reserve(m_children.size());
    std::vector<Bone*> remaining = m_children;
    // Each model child takes the first remaining child with the same name. Duplicate names are
    // therefore matched one to one. Example: children [c, a, b] and model [a, b] give [a, b, c].
    for (const Bone* modelChild : model.m_children) {
        const auto match = std::find_if(remaining.begin(), remaining.end(),
                                        [&](const Bone* child) { return child->m_name == modelChild->m_name; });
        if (match == remaining.end())
            continue;
        sorted.push_back(*match);
        remaining.erase(match);
    }
    sorted.insert(sorted.end(), remaining.begin(), remaining.end());
    m_children = std::move(sorted);
}

glm::mat4 Bone::GetParentTransform() const
{
    // This is correct only while the parent's cache is current, which is why refreshes go parents
    // first.
    if (m_parent)
        return m_parent->m_globalTail;
    return m_skeleton ? m_skeleton->rootTransform.GetMat4() : glm::mat4(1.0f);
}

void Bone::UpdateTransformCache()
{
    const glm::mat4 parent = GetParentTransform();
    m_globalHead = parent * m_transform.GetMat4();
    m_globalTail = parent * m_transform.GetTailMat4();
    // Head and tail are the translation columns of the two global matrices. The basis is the upper
    // 3×3 of the head matrix, scale included.
    m_head = glm::vec3(m_globalHead * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    m_tail = glm::vec3(m_globalTail * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    m_basis = glm::mat3(m_globalHead);
}

void Bone::UpdateTransformCacheRecursive()
{
    UpdateTransformCache();
    for (Bone* child : m_children)
        child->UpdateTransformCacheRecursive();
}

void Bone::ApplyBindpose()
{
    m_transform = m_bindPose;
    // Refreshes only this bone; bones below keep their old caches until something refreshes them.
    UpdateTransformCache();
}

void Bone::ApplyCurrentPoseAsBindpose()
{
    m_bindPose = m_transform;
}

void Bone::ResetBindposeTransform(const BoneTransform& transform)
{
    m_transform = transform;
    m_bindPose = transform;
    UpdateTransformCache();
}

void Bone::ResetBindposeTransformRecursive(const BoneTransform& transform)
{
    // Child tails are read before this bone is reset, because the reset moves the global tail they
    // depend on. Each child is then rebuilt with its old world tail, the new global tail as parent
    // matrix, and roll 0. Each child repeats this in turn for its own children.
    std::vector<glm::vec3> childTails;
    childTails.reserve(m_children.size());
    for (const Bone* child : m_children)
        childTails.push_back(child->m_tail);
    ResetBindposeTransform(transform);
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->ResetBindposeTransformRecursive(BoneTransform(childTails[i], m_globalTail, 0.0f));
}

} // namespace tesk
