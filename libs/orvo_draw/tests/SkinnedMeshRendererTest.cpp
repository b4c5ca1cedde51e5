// Skinned mesh renderer: its program per bone count, its silent passes and
// the bone buffer SetPose fills.

#include "Draw3D.h"

#include <orvo_draw/renderers/SkinnedMeshRenderer.h>

#include <kbr/ProgramList.h>
#include <kbr/Queries.h>
#include <tesk/core/Armature.h>
#include <tesk/core/Bone.h>
#include <tesk/core/Mesh.h>
#include <tesk/core/SkeletonPose.h>

#include <glm/gtc/quaternion.hpp>

#include <gtest/gtest.h>

#include <cstring>

using namespace orvo::draw;
using namespace orvo_draw_test;

namespace {

// Checks SkinnedMeshRenderer under the GL context SetUp makes current, with shader builds directed
// to the test shader directory and pending errors drained. OpenSkinned exposes the protected
// program loader and reads the bone transform buffer back as mat4 values. Chain builds an armature
// of a given bone count over a two-triangle quad with default skin data. One test shows that
// programs are registered per bone count and that repeated loads add nothing. The other shows the
// renderer leaves the frame at background colour and SetPose writes each bone's global head
// transform into the buffer.
class SkinnedMeshRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kbr_test::GetWindow();
        kbr::SetShaderBuildDirectory(ShaderDirectory());
        kbr::GetError();
    }
};

// Widens access to the protected loader and the bone buffer member so the tests can drive and
// inspect them.
class OpenSkinned : public SkinnedMeshRenderer
{
public:
    using SkinnedMeshRenderer::LoadRequiredShaderPrograms;
    using SkinnedMeshRenderer::SkinnedMeshRenderer;
    std::vector<glm::mat4> Bones() const
    {
        const std::vector<uint8_t> bytes = ReadBuffer(m_boneTransforms.GetID());
        // Only whole matrices are kept; any trailing bytes short of a full mat4 are dropped.
        std::vector<glm::mat4> matrices(bytes.size() / sizeof(glm::mat4));
        std::memcpy(matrices.data(), bytes.data(), matrices.size() * sizeof(glm::mat4));
        return matrices;
    }
};

// A chain of `bones` bones along +x with a quad mesh over it.
tesk::Armature Chain(uint32_t bones)
{
    tesk::Armature armature;
    for (uint32_t i = 0; i < bones; ++i)
    {
        // Tails step 0.2 along x, with y alternating between 0 and 0.05; bone 2, for example, ends
        // at (0.6, 0, 0).
        const glm::vec3 tail(0.2f * float(i + 1), 0.05f * float(i % 2), 0.0f);
        const std::string name = "b" + std::to_string(i);
        // Bone 0 hangs from the root, and each later bone from the one before it.
        if (i == 0)
            armature.AddBoneToRoot(name, tail);
        else
            armature.AddBone(name, "b" + std::to_string(i - 1), tail);
    }
    tesk::Mesh mesh;
    mesh.points = std::make_shared<tesk::PointCloud>();
    mesh.faces = std::make_shared<tesk::Triangulation>();
    mesh.points->Resize(4);
    const glm::vec3 corners[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    for (int i = 0; i < 4; ++i)
        mesh.points->View<glm::vec3>(tesk::PointCloud::POSITIONS)[i] = corners[i];
    mesh.faces->SetFaces({{0, 1, 2}, {0, 2, 3}});
    // One default skin record for each of the four quad corners.
    armature.SetMesh(mesh, std::vector<tesk::VertexSkinData>(4));
    return armature;
}

TEST_F(SkinnedMeshRendererTest, OneProgramPerBoneCount)
{
    struct Case
    {
        uint32_t bones;
        const char* name;
    };
    // Zero bones is included: its program must still build and register under its own name.
    for (const Case& c : {Case{12, "VIS_SKINNED_MESH_B12"}, Case{0, "VIS_SKINNED_MESH_B0"}})
    {
        kbr::ProgramList programs;
        OpenSkinned renderer(Chain(c.bones));
        // Three loads must leave a single name, so repeated loading adds nothing.
        for (int i = 0; i < 3; ++i)
            renderer.LoadRequiredShaderPrograms(&programs);
        // Registered means compiled and linked: a failed build registers nothing.
        EXPECT_EQ(programs.GetAllProgramNames(), std::vector<std::string>{c.name}) << c.bones;
    }
    kbr::ProgramList programs;
    // Two renderers with the same bone count share one program.
    OpenSkinned first(Chain(24)), second(Chain(24));
    first.LoadRequiredShaderPrograms(&programs);
    second.LoadRequiredShaderPrograms(&programs);
    EXPECT_EQ(programs.GetAllProgramNames(), std::vector<std::string>{"VIS_SKINNED_MESH_B24"});
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(SkinnedMeshRendererTest, ItsPassesDrawNothingAndSetPoseFillsTheBoneBuffer)
{
    tesk::Armature armature = Chain(3);
    Frame3D frame;
    auto renderer = std::make_shared<OpenSkinned>(armature);
    auto style = std::make_shared<GeometryStyle>();
    EXPECT_TRUE(renderer->IsCompatibileWithStyle(style.get()));
    frame.Add(renderer, style);
    // Another renderer brings the element programs into the frame.
    frame.Add(std::make_shared<GeometryRenderer>(), std::make_shared<GeometryStyle>());
    const kbr_test::Image image = frame.Render();
    EXPECT_TRUE(frame.programs->Exist("VIS_GEOM_FACES"));
    EXPECT_TRUE(frame.programs->Exist("VIS_SKINNED_MESH_B3"));
    // The whole image stays background, so nothing visible is drawn.
    EXPECT_EQ(image.Count(Background()), size_t(image.width * image.height));

    tesk::SkeletonPose pose = armature.GetCurrentPose();
    pose.rootTransform.SetPosition(glm::vec3(0.1f, 0.2f, 0.3f));
    pose.boneTransforms[1].Rotate(glm::angleAxis(0.5f, glm::vec3(0, 0, 1)));
    renderer->SetPose(pose);
    ASSERT_TRUE(armature.ApplyPose(pose, false));
    std::vector<glm::mat4> expected;
    // Built in GetAllBones order, because the buffer is compared element by element.
    for (const tesk::Bone* bone : armature.GetAllBones())
        expected.push_back(bone->GetGlobalTransformHead());
    EXPECT_EQ(renderer->Bones(), expected);
    EXPECT_EQ(kbr::GetError(), "");
}

} // namespace
