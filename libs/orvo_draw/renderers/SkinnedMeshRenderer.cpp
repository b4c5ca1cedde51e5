#include <orvo_draw/renderers/SkinnedMeshRenderer.h>

#include <orvo_draw/detail/ShaderPrograms.h>

#include <kitbase/Log.h>
#include <tesk/core/Bone.h>
#include <tesk/core/Mesh.h>
#include <tesk/core/SkeletonPose.h>

#include <vector>

namespace orvo::draw {

namespace {

tesk::Mesh MeshOf(const tesk::Armature& armature)
{
    const tesk::Mesh* mesh = armature.GetMesh();
    return mesh ? *mesh : tesk::Mesh();
}

} // namespace

SkinnedMeshRenderer::SkinnedMeshRenderer(const tesk::Armature& armature)
    : MeshRenderer(MeshOf(armature)),
      m_boneCount(armature.GetBoneCount()),
      m_pointsProgramName(programs::SkinnedMeshProgramName(m_boneCount)),
      m_facesProgramName(programs::SkinnedMeshProgramName(m_boneCount)),
      m_armature(armature)
{
}

SkinnedMeshRenderer::~SkinnedMeshRenderer() = default;

bool SkinnedMeshRenderer::IsCompatibileWithStyle(const Style* style)
{
    return GeometryRenderer::IsCompatibileWithStyle(style);
}

void SkinnedMeshRenderer::LoadRequiredShaderPrograms(kbr::ProgramList* list)
{
    // The points variant ("renderers/skinned_mesh_points.geom") would share
    // the faces program's name, which is always found first: it is never
    // offered, so that a faces program that failed to compile is not
    // silently replaced by it.
    programs::RegisterProgram(list, m_facesProgramName, programs::SKINNED_MESH_FILES,
                              programs::BoneCountReplacements(m_boneCount));
}

void SkinnedMeshRenderer::Render(const std::string&)
{
}

void SkinnedMeshRenderer::SetPose(const tesk::SkeletonPose& pose)
{
    std::vector<glm::mat4> matrices(m_boneCount, glm::mat4(1.0f));
    m_armature.ApplyPose(pose, false);
    for (const tesk::Bone* bone : m_armature.GetAllBones())
        if (bone->GetId() < m_boneCount)
            matrices[bone->GetId()] = bone->GetGlobalTransformHead();
    if (m_boneTransforms.GetID() != 0)
        m_boneTransforms.Reallocate(matrices);
}

} // namespace orvo::draw
