#pragma once

#include <tesk/tesk_export.h>
#include <tesk/core/Mesh.h>
#include <tesk/core/Skeleton.h>

#include <glm/vec4.hpp>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tesk {

// Up to four bone influences of one mesh vertex; slot i of the weights
// belongs to slot i of the ids, and id −1 means no influence.
struct TESK_EXPORT VertexSkinData
{
    glm::ivec4 boneIds{-1};
    glm::vec4 weights{0.0f};
};

// A skeleton with the mesh it deforms and one skin entry per mesh vertex: the
// form in which a skinned mesh is handed to the renderer. A value; copies
// share the mesh's parts as mesh copies do. One thread at a time.
class TESK_EXPORT Armature : public Skeleton
{
public:
    Armature();
    Armature(const Armature& other);
    // The skeleton part is cloned (the source keeps its bones); the mesh and
    // the skin data are moved.
    Armature(Armature&& other);
    Armature& operator=(const Armature& other);
    Armature& operator=(Armature&& other);
    ~Armature();

    void SetMesh(const Mesh& mesh, const std::vector<VertexSkinData>& skinningData);
    const Mesh* GetMesh() const;
    const std::vector<VertexSkinData>* GetSkinningData() const;

    // Rewrites the skin ids from the importer's node ids to bone ids. Slots
    // without weight, with an id outside the skeleton or the map, or mapped to
    // no bone become (−1, 0). Weights are not renormalised.
    void ConvertSkinDataFromNodeToBoneIds(std::unordered_map<int, Bone*> nodeToBone);

private:
    // Carried along with the armature; nothing in this system sets or reads it.
    uint64_t m_reserved = 0;
    Mesh m_mesh;
    std::vector<VertexSkinData> m_skinningData;
};

} // namespace tesk
