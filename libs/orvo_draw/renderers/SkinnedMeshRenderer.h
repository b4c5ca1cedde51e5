#pragma once

#include <orvo_draw/renderers/MeshRenderer.h>
#include <orvo_draw/orvo_draw_export.h>

#include <kbr/UniformBuffer.h>
#include <tesk/core/Armature.h>

#include <glm/glm.hpp>

#include <cstdint>
#include <string>

namespace tesk {
struct SkeletonPose;
}

namespace orvo::draw {

// The mesh of a tesk::Armature with a program sized for its bone count
// ("VIS_SKINNED_MESH_B" and the count; renderers of equal counts share it)
// and the posed bones' transforms in a uniform buffer. Its program passes
// draw nothing; the wireframe of the simple pass shows the unposed mesh.
// Render thread only.
class ORVO_DRAW_EXPORT SkinnedMeshRenderer : public MeshRenderer
{
public:
    explicit SkinnedMeshRenderer(const tesk::Armature& armature);
    virtual ~SkinnedMeshRenderer();

    bool IsCompatibileWithStyle(const Style* style) override;

    // One matrix per bone of construction: the posed bone's global head
    // transform at its id; a bone whose id is not below the count is left out.
    void SetPose(const tesk::SkeletonPose& pose);

protected:
    void LoadRequiredShaderPrograms(kbr::ProgramList* programs) override;
    void Render(const std::string& program) override;

    uint32_t m_boneCount = 0;
    // Both the same name, so only the faces program is ever registered.
    std::string m_pointsProgramName;
    std::string m_facesProgramName;
    tesk::Armature m_armature;
    kbr::UniformBuffer<glm::mat4> m_boneTransforms;
};

} // namespace orvo::draw
