// What the 3D renderers share: the element programs' material block as the
// driver lays it out, and a frame with every renderer in every mode.

#include "Draw3D.h"

#include <orvo_draw/Material.h>
#include <orvo_draw/renderers/BillboardRenderer.h>
#include <orvo_draw/renderers/FrustumRenderer.h>
#include <orvo_draw/renderers/GeometryRenderer.h>
#include <orvo_draw/renderers/MeshRenderer.h>
#include <orvo_draw/renderers/PointCloudRenderer.h>
#include <orvo_draw/renderers/SkeletonRenderer.h>
#include <orvo_draw/renderers/SkinnedMeshRenderer.h>

#include <kbr/Queries.h>
#include <kbr/Texture.h>
#include <tesk/core/Armature.h>
#include <tesk/core/Frustum.h>
#include <tesk/core/Mesh.h>

#include <glbinding/gl/gl.h>

#include <gtest/gtest.h>

#include <cstddef>

using namespace gl;
using namespace orvo::draw;
using namespace orvo_draw_test;

namespace {

// Fixture for the frame tests. Each test gets the window from kbr_test first. kbr::GetError is
// called once and its result is discarded, so an error reported before the test does not land in
// the test's own GetError checks.
class RendererFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kbr_test::GetWindow();
        kbr::GetError();
    }
};

// Gives the byte offset of a named uniform, as the driver reports it through the program interface
// query, or -1 when the program has no active uniform of that name. For a member of a uniform
// block this is its position inside the block, which is what gets compared with the C++ struct
// layout below.
GLint Offset(GLuint program, const char* name)
{
    const GLuint index = glGetProgramResourceIndex(program, GL_UNIFORM, name);
    if (index == GL_INVALID_INDEX)
        return -1;
    const GLenum property = GL_OFFSET;
    GLint offset = -1;
    glGetProgramResourceiv(program, GL_UNIFORM, index, 1, &property, 1, nullptr, &offset);
    return offset;
}

// Builds a square of side 2 in the z = 0 plane, made of two triangles (0,1,2) and (0,2,3) over the
// corners (-1,-1), (1,-1), (1,1), (-1,1). Every vertex carries normal +z and the same colour, and
// has UVs, so each optional attribute a renderer may read is present.
tesk::Mesh Quad()
{
    tesk::Mesh mesh;
    mesh.points = std::make_shared<tesk::PointCloud>();
    mesh.faces = std::make_shared<tesk::Triangulation>();
    mesh.points->Resize(4);
    mesh.points->AddNormals();
    mesh.points->AddColors();
    mesh.points->AddProperty(tesk::PointCloud::UVS, tesk::DataType::Vec2);
    const glm::vec3 corners[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    for (int i = 0; i < 4; ++i)
    {
        mesh.points->View<glm::vec3>(tesk::PointCloud::POSITIONS)[i] = corners[i];
        mesh.points->View<glm::vec3>(tesk::PointCloud::NORMALS)[i] = glm::vec3(0, 0, 1);
        mesh.points->View<tesk::Color3f>(tesk::PointCloud::COLORS)[i] = tesk::Color3f(0.2f, 0.4f, 0.6f);
        // Maps corners from [-1,1] to UVs in [0,1]; for example, corner (1,-1) gets UV (1,0).
        mesh.points->View<glm::vec2>(tesk::PointCloud::UVS)[i] = glm::vec2(corners[i]) * 0.5f + 0.5f;
    }
    mesh.faces->SetFaces({{0, 1, 2}, {0, 2, 3}});
    return mesh;
}

// If the driver's offset for a material member differs from the offset of the same field in
// orvo::shader::Material, then bytes uploaded straight from the struct would be read from the
// wrong place by the shader.
TEST_F(RendererFrameTest, ElementProgramsReadTheMaterialRecordAsItLies)
{
    Frame3D frame;
    frame.Add(std::make_shared<GeometryRenderer>(GeometryName::Cube), std::make_shared<GeometryStyle>());
    // Renders once before querying, and the assertion below then requires both element programs to
    // exist.
    frame.Render();
    using orvo::shader::Material;
    for (const char* name : {"VIS_GEOM_POINTS", "VIS_GEOM_FACES"})
    {
        ASSERT_TRUE(frame.programs->Exist(name));
        frame.programs->Use(name);
        // Use binds the named program, and CurrentProgram returns that binding so it can be
        // queried.
        const GLuint program = CurrentProgram();
        EXPECT_EQ(Offset(program, "Material.color"), GLint(offsetof(Material, color))) << name;
        EXPECT_EQ(Offset(program, "Material.specular"), GLint(offsetof(Material, specular))) << name;
        EXPECT_EQ(Offset(program, "Material.shininess"), GLint(offsetof(Material, shininess))) << name;
        EXPECT_EQ(Offset(program, "Material.useLighting"), GLint(offsetof(Material, useLighting))) << name;
    }
}

// Adds every renderer kind to one frame. It then renders 30 times, once for each of 6 render modes
// crossed with 5 colour sources, and requires GetError to stay empty after each frame.
TEST_F(RendererFrameTest, EveryRendererInEveryModeLeavesNoError)
{
    Frame3D frame(glm::vec3(2.0f, 3.0f, 4.0f));
    frame.scene->drawAxes = true;
    // A single 2x2 texture serves as colour, normal and matcap texture for every geometry style
    // and as the billboard image.
    auto texture = kbr::Texture2D::Create(2, 2, 0x8058 /* GL_RGBA8 */);
    const tesk::Mesh quad = Quad();

    // The geometry styles are kept here as shared pointers, so the loop below can change them in
    // place and the frame sees the change on its next Render.
    std::vector<std::shared_ptr<GeometryStyle>> geometryStyles;
    auto addGeometry = [&](const std::shared_ptr<Renderer>& renderer) {
        auto style = std::make_shared<GeometryStyle>();
        style->showNormals = true;
        style->colorTexture = texture;
        style->normalTexture = texture;
        style->matcapTexture = texture;
        geometryStyles.push_back(style);
        frame.Add(renderer, style);
    };
    addGeometry(std::make_shared<GeometryRenderer>(GeometryName::SphereSubdiv1));
    auto instanced = std::make_shared<GeometryRenderer>(GeometryName::Cube);
    instanced->SetInstancingEnabled(true);
    // Two instances: the identity, and a matrix with 2 on its whole diagonal, w included.
    instanced->SetInstancingTransforms({glm::mat4(1.0f), glm::mat4(2.0f)});
    addGeometry(instanced);
    addGeometry(std::make_shared<MeshRenderer>(quad));
    tesk::Armature armature;
    armature.AddBoneToRoot("a", glm::vec3(1, 0, 0));
    armature.AddBone("b", "a", glm::vec3(1, 1, 0));
    // One default skin entry per vertex of the 4-vertex quad.
    armature.SetMesh(quad, std::vector<tesk::VertexSkinData>(4));
    addGeometry(std::make_shared<SkinnedMeshRenderer>(armature));

    tesk::PointCloud cloud = *quad.points;
    auto points = std::make_shared<PointCloudStyle>();
    points->showNormals = true;
    points->matcapTexture = texture;
    frame.Add(std::make_shared<PointCloudRenderer>(cloud), points);
    auto skeleton = std::make_shared<SkeletonStyle>();
    skeleton->showBasis = true;
    frame.Add(std::make_shared<SkeletonRenderer>(armature), skeleton);
    tesk::Frustum frustum;
    frustum.forward = glm::vec3(0, 0, 1);
    frustum.up = glm::vec3(0, 1, 0);
    frustum.nearDistance = 0.5f;
    frustum.farDistance = 1.0f;
    frustum.horizontalAngle = frustum.verticalAngle = 1.0f;
    frame.Add(std::make_shared<FrustumRenderer>(frustum), std::make_shared<FrustumStyle>());
    frame.Add(std::make_shared<BillboardRenderer>(texture), std::make_shared<BillboardStyle>());

    // Each geometry style takes the mode as its render mode, while the skeleton takes mode % 3.
    // The normal source is source % 3, so sources 3 and 6 map to 0, source 4 maps to 1 with
    // back-face culling, and source 5 maps to 2 with matcap.
    for (uint32_t mode = 0; mode < 6; ++mode)
        for (uint32_t source : {0u, 3u, 4u, 5u, 6u})
        {
            for (auto& style : geometryStyles)
            {
                style->renderMode = static_cast<GeometryStyle::RenderMode>(mode);
                style->colorSource = source;
                style->normalSource = static_cast<FacesStyle::NormalSource>(source % 3);
                style->useMatcap = source == 5;
                style->cullBackFacing = source == 4;
            }
            points->colorSource = source;
            points->useMatcap = source == 5;
            skeleton->renderMode = static_cast<SkeletonStyle::RenderMode>(mode % 3);
            frame.Render();
            EXPECT_EQ(kbr::GetError(), "") << "mode " << mode << " source " << source;
        }
    // One last frame, with the styles left at mode 5 and source 6, is saved for viewing.
    kbr_test::SaveForViewing(frame.Render(), "all");
}

} // namespace
