/*
 * Gives Armature value semantics over its skeleton part, its mesh and its per-vertex skin data. It
 * also rewrites the skin entries from importer node ids to bone ids. The copy and move
 * constructors build the skeleton part with Skeleton's copy constructor. Both assignment operators
 * use MakeCloneOf instead.
 */
#include <tesk/core/Armature.h>

#include <cfloat>

namespace tesk {

Armature::Armature() = default;

Armature::Armature(const Armature& other)
    : Skeleton(other), m_reserved(other.m_reserved), m_mesh(other.m_mesh), m_skinningData(other.m_skinningData)
{
}

// other is a named reference here, so Skeleton(other) picks the copy constructor and the skeleton
// part is copied, not moved.
Armature::Armature(Armature&& other)
    : Skeleton(other), m_reserved(other.m_reserved), m_mesh(std::move(other.m_mesh)),
      m_skinningData(std::move(other.m_skinningData))
{
}

Armature& Armature::operator=(const Armature& other)
{
    if (this == &other)
        return *this;
    MakeCloneOf(other);
    m_reserved = other.m_reserved;
    m_mesh = other.m_mesh;
    m_skinningData = other.m_skinningData;
    return *this;
}

Armature& Armature::operator=(Armature&& other)
{
    if (this == &other)
        return *this;
    MakeCloneOf(other);
    m_reserved = other.m_reserved;
    m_mesh = std::move(other.m_mesh);
    m_skinningData = std::move(other.m_skinningData);
    return *this;
}

Armature::~Armature() = default;

void Armature::SetMesh(const Mesh& mesh, const std::vector<VertexSkinData>& skinningData)
{
    // This skips the copy when the caller passes the armature's own skin vector back in, as in
    // SetMesh(*GetMesh(), *GetSkinningData()).
    if (&skinningData != &m_skinningData)
        m_skinningData = skinningData;
    m_mesh = mesh;
}

const Mesh* Armature::GetMesh() const
{
    return &m_mesh;
}

const std::vector<VertexSkinData>* Armature::GetSkinningData() const
{
    return &m_skinningData;
}

void Armature::ConvertSkinDataFromNodeToBoneIds(std::unordered_map<int, Bone*> nodeToBone)
{
    const int64_t boneCount = GetBoneCount();
    for (VertexSkinData& skin : m_skinningData) {
        for (int slot = 0; slot < 4; ++slot) {
            int& id = skin.boneIds[slot];
            float& weight = skin.weights[slot];
            // Weights below FLT_EPSILON, including negative ones, clear the slot before any lookup
            // is made.
            if (weight < FLT_EPSILON) {
                id = -1;
                weight = 0.0f;
                continue;
            }
            // Ids at or above the bone count never reach the map. With 3 bones, id 5 becomes (−1,
            // 0) even if the map holds 5. Negative ids are still looked up.
            const auto found = id >= boneCount ? nodeToBone.end() : nodeToBone.find(id);
            if (found == nodeToBone.end() || !found->second) {
                id = -1;
                weight = 0.0f;
                continue;
            }
            id = static_cast<int>(found->second->GetId());
        }
    }
}

} // namespace tesk
