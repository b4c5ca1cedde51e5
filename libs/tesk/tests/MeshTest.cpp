/*
 * Checks tesk's material, triangulation and mesh types and the mesh operations on them. A Mesh
 * holds shared pointers to a point cloud, a triangulation and a material model. Copies therefore
 * share parts, while a failed import swaps in new ones. Tests cover material defaults and enum
 * texts, face and index counts, part presence, joining meshes, removing unreferenced vertices, and
 * tangents checked against an affine texture mapping solved in double.
 */
#include <tesk/core/Mesh.h>
#include <tesk/core/Scan.h>

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

using tesk::Color4b;
using tesk::Material;
using tesk::MaterialColors;
using tesk::MaterialModel;
using tesk::MaterialTextures;
using tesk::Mesh;
using tesk::MeshOperations;
using tesk::PointCloud;
using tesk::Triangulation;
using tesk_test::LogCapture;

// Compares all four channels one by one.
bool SameColor(const Color4b& a, const Color4b& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// A mesh whose vertex i sits at (i, 0, 0), so moved vertices can be recognised.
Mesh MakeMesh(uint32_t vertices, std::vector<glm::uvec3> faces)
{
    // Each call allocates its own cloud and triangulation and no material, so separately built
    // meshes share nothing.
    Mesh mesh;
    mesh.points = std::make_shared<PointCloud>();
    mesh.points->Resize(vertices);
    for (uint32_t i = 0; i < vertices; ++i)
        mesh.points->GetPositions()[i] = glm::vec3(float(i), 0.0f, 0.0f);
    mesh.faces = std::make_shared<Triangulation>();
    mesh.faces->SetFaces(faces);
    return mesh;
}

// A default material is white in ambient, diffuse and specular (enum values 0 to 2) with shininess
// 60. The single-colour constructor puts one colour in all three.
TEST(Material, DefaultsAndSingleColourConstructor)
{
    const Material material;
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(SameColor(material.GetColor(MaterialColors(k)), Color4b(255, 255, 255, 255)));
    EXPECT_EQ(material.shininess, 60u);
    const Material custom(Color4b(10, 20, 30, 40), 5);
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(SameColor(custom.GetColor(MaterialColors(k)), Color4b(10, 20, 30, 40)));
    EXPECT_EQ(custom.shininess, 5u);
}

// Values beyond the named entries, here 7, print as a tilde.
TEST(Material, EnumerationTexts)
{
    const std::vector<std::pair<int, std::string>> colors = {{0, "ambient"}, {1, "diffuse"}, {2, "specular"}, {7, "~"}};
    for (const auto& [value, text] : colors)
    {
        std::ostringstream stream;
        stream << MaterialColors(value);
        EXPECT_EQ(stream.str(), text);
    }
    const std::vector<std::pair<int, std::string>> textures = {{0, "diffuse"}, {1, "normal"}, {2, "displace"}, {7, "~"}};
    for (const auto& [value, text] : textures)
    {
        std::ostringstream stream;
        stream << MaterialTextures(value);
        EXPECT_EQ(stream.str(), text);
    }
}

// Setting one colour leaves the others white, and an unset texture file reads as an empty string.
// The copy keeps its own values after the source changes, and self-assignment keeps the texture.
TEST(MaterialModel, ColoursShininessAndTextures)
{
    MaterialModel model;
    model.SetMaterialColor(MaterialColors::Diffuse, Color4b(1, 2, 3, 4));
    model.SetMaterialShininess(7);
    model.SetTextureFile(MaterialTextures::Normal, "normal.png");
    EXPECT_TRUE(SameColor(model.GetMaterialColor(MaterialColors::Diffuse), Color4b(1, 2, 3, 4)));
    EXPECT_TRUE(SameColor(model.GetMaterialColor(MaterialColors::Ambient), Color4b(255, 255, 255, 255)));
    EXPECT_EQ(model.GetMaterialShininess(), 7u);
    EXPECT_EQ(model.GetTextureFile(MaterialTextures::Normal), "normal.png");
    EXPECT_EQ(model.GetTextureFile(MaterialTextures::Diffuse), "");

    MaterialModel copy(model);
    model.SetMaterialColors(Color4b(9, 9, 9, 9));
    EXPECT_TRUE(SameColor(copy.GetMaterialColor(MaterialColors::Diffuse), Color4b(1, 2, 3, 4)));
    EXPECT_TRUE(SameColor(model.GetMaterialColor(MaterialColors::Specular), Color4b(9, 9, 9, 9)));
    copy = copy;
    EXPECT_EQ(copy.GetTextureFile(MaterialTextures::Normal), "normal.png");
}

// SetIndexCount(7) rounds down to whole faces, giving 2 faces and 6 indices. Growing to 4 faces
// zero-fills the new ones. Writing flat index 11 shows up as the z of face 3, so faces and indices
// view the same data.
TEST(Triangulation, CountsAndFlatIndices)
{
    Triangulation triangulation;
    triangulation.SetFaces({{0, 1, 2}, {2, 3, 4}, {4, 5, 6}});
    EXPECT_EQ(triangulation.GetIndexCount(), 9u);
    EXPECT_EQ(triangulation.GetIndices()[4], 3u);
    triangulation.SetIndexCount(7);
    EXPECT_EQ(triangulation.GetFaceCount(), 2u);
    EXPECT_EQ(triangulation.GetIndexCount(), 6u);
    triangulation.SetFaceCount(4);
    EXPECT_EQ(triangulation.GetFaces()[3], glm::uvec3(0));
    triangulation.GetIndices()[11] = 9;
    EXPECT_EQ(triangulation.GetFaces()[3].z, 9u);

    // A moved-from triangulation has no faces, and copy-assigning into it restores all 4.
    Triangulation moved(std::move(triangulation));
    EXPECT_EQ(moved.GetFaceCount(), 4u);
    EXPECT_EQ(triangulation.GetFaceCount(), 0u);
    triangulation = moved;
    EXPECT_EQ(triangulation.GetFaceCount(), 4u);
}

// Copying a Mesh copies the pointers, so resizing through the copy resizes the original's cloud.
// Moving leaves the source's point pointer null.
TEST(Mesh, CopiesShareTheirParts)
{
    Mesh first = MakeMesh(3, {{0, 1, 2}});
    Mesh copy = first;
    copy.points->Resize(4);
    EXPECT_EQ(first.points->GetSize(), 4u);
    EXPECT_EQ(first.faces.get(), copy.faces.get());
    Mesh moved(std::move(copy));
    EXPECT_EQ(moved.points.get(), first.points.get());
    EXPECT_FALSE(copy.points);
}

// HasPoints and HasFaces need non-empty parts, not just allocated ones, while HasMaterial only
// needs the pointer. A Scan can stand in as the point cloud.
TEST(Mesh, PartsPresence)
{
    struct Case
    {
        const char* name;
        Mesh mesh;
        bool points, faces, material;
    };
    Mesh emptyParts;
    emptyParts.points = std::make_shared<PointCloud>();
    emptyParts.faces = std::make_shared<Triangulation>();
    emptyParts.material = std::make_shared<MaterialModel>();
    // The face refers to vertex 0, which the one-point 1 × 1 scan supplies once it replaces the
    // empty cloud.
    Mesh scanVertices = MakeMesh(0, {{0, 0, 0}});
    auto scan = std::make_shared<tesk::Scan>();
    scan->SetResolution({1, 1});
    scan->AddPointAt(0, 0);
    scanVertices.points = scan;
    const std::vector<Case> cases = {
        {"Default", Mesh(), false, false, false},
        {"EmptyPartsDefaultMaterial", emptyParts, false, false, true},
        {"Filled", MakeMesh(3, {{0, 1, 2}}), true, true, false},
        {"ScanAsVertices", scanVertices, true, true, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.mesh.HasPoints(), c.points) << c.name;
        EXPECT_EQ(c.mesh.HasFaces(), c.faces) << c.name;
        EXPECT_EQ(c.mesh.HasMaterial(), c.material) << c.name;
    }
}

// Importing an unknown extension fails, yet it leaves the mesh with newly allocated parts: empty
// cloud and faces, and a material at the default shininess. The copy made beforehand still sees 3
// points, so the old parts were replaced, not emptied in place.
TEST(Mesh, FailedImportLeavesFreshParts)
{
    LogCapture log;
    Mesh mesh = MakeMesh(3, {{0, 1, 2}});
    const Mesh other = mesh;
    EXPECT_FALSE(mesh.Import(tesk_test::ScratchPath("mesh.unknown")));
    ASSERT_TRUE(mesh.points && mesh.faces && mesh.material);
    EXPECT_EQ(mesh.points->GetSize(), 0u);
    EXPECT_EQ(mesh.faces->GetFaceCount(), 0u);
    EXPECT_EQ(mesh.material->GetMaterialShininess(), 60u);
    EXPECT_EQ(other.points->GetSize(), 3u) << "meshes that shared the old parts keep them";
    EXPECT_FALSE(mesh.Export(tesk_test::ScratchPath("mesh.unknown")));
}

// Vertices are appended in order. b's face (0, 1, 3) is therefore offset by a's 3 vertices to (3,
// 4, 6), and position 6 is b's vertex 3 at x = 3. Intensities present only on b exist on the join,
// and b's vertex 2 at 0.5 becomes index 5. The join has no material although a had one, and it
// takes b's marker space.
TEST(Mesh, JoinRenumbersFacesAndUnitesProperties)
{
    Mesh a = MakeMesh(3, {{0, 1, 2}});
    a.material = std::make_shared<MaterialModel>();
    Mesh b = MakeMesh(4, {{0, 1, 3}});
    b.points->AddIntensities();
    for (uint32_t i = 0; i < 4; ++i)
        b.points->GetIntensities()[i] = float(i) / 4.0f;
    b.points->SetSpace(utils::TESK_MARKER_SPACE);

    const Mesh joined = tesk::JoinMeshes({a, b});
    ASSERT_TRUE(joined.points && joined.faces);
    EXPECT_FALSE(joined.material);
    EXPECT_EQ(joined.points->GetSize(), 7u);
    EXPECT_EQ(joined.faces->GetFaces(), (std::vector<glm::uvec3>{{0, 1, 2}, {3, 4, 6}}));
    EXPECT_EQ(joined.points->GetPositions()[6], glm::vec3(3, 0, 0));
    ASSERT_TRUE(joined.points->HasIntensities());
    EXPECT_EQ(joined.points->GetIntensities()[5], 0.5f);
    EXPECT_EQ(joined.points->GetSpaceId(), "TESK Marker");

    // Joining no meshes still yields allocated, empty points and faces.
    const Mesh none = tesk::JoinMeshes({});
    ASSERT_TRUE(none.points && none.faces);
    EXPECT_EQ(none.points->GetSize(), 0u);
    EXPECT_EQ(none.faces->GetFaceCount(), 0u);
    EXPECT_FALSE(none.material);
}

// RemoveDisconnectedPoints returns true for every non-empty case here, including AllUsed where
// nothing moves, and false for an empty mesh.
TEST(MeshOperations, RemoveDisconnectedPoints)
{
    struct Case
    {
        const char* name;
        uint32_t vertices;
        std::vector<glm::uvec3> faces;
        bool disconnected;
        std::vector<float> positionsAfter; // x of the vertices left
        std::vector<glm::uvec3> facesAfter;
    };
    // Gaps are filled from the end, not by shifting. In UnusedMiddleTwo slot 1 takes vertex 5 and
    // slot 2 takes vertex 3, giving x = 0, 5, 3, and face (0, 3, 5) becomes (0, 2, 1). In
    // UnusedFirst vertex 3 moves to slot 0. An index past the vertex count marks nothing, so
    // vertex 2 goes while the 9 stays.
    const std::vector<Case> cases = {
        {"UnusedLast", 4, {{0, 1, 2}}, true, {0, 1, 2}, {{0, 1, 2}}},
        {"UnusedFirst", 4, {{1, 2, 3}}, true, {3, 1, 2}, {{1, 2, 0}}},
        {"AllUsed", 3, {{0, 1, 2}}, false, {0, 1, 2}, {{0, 1, 2}}},
        {"UnusedMiddleTwo", 6, {{0, 3, 5}}, true, {0, 5, 3}, {{0, 2, 1}}},
        // An index beyond the vertices marks nothing and is left as it is.
        {"IndexOutside", 3, {{0, 1, 9}}, true, {0, 1}, {{0, 1, 9}}},
    };
    for (const Case& c : cases)
    {
        Mesh mesh = MakeMesh(c.vertices, c.faces);
        const Triangulation* faces = mesh.faces.get();
        EXPECT_EQ(MeshOperations::HasDisconnectedPoints(mesh), c.disconnected) << c.name;
        EXPECT_TRUE(MeshOperations::RemoveDisconnectedPoints(mesh)) << c.name;
        std::vector<float> xs;
        for (uint32_t i = 0; i < mesh.points->GetSize(); ++i)
            xs.push_back(mesh.points->GetPositions()[i].x);
        EXPECT_EQ(xs, c.positionsAfter) << c.name;
        EXPECT_EQ(mesh.faces->GetFaces(), c.facesAfter) << c.name;
        EXPECT_EQ(mesh.faces.get(), faces) << "the mesh keeps its triangulation object";
    }
    Mesh empty = MakeMesh(0, {});
    EXPECT_FALSE(MeshOperations::HasDisconnectedPoints(empty));
    EXPECT_FALSE(MeshOperations::RemoveDisconnectedPoints(empty));
}

// Adds normals and a Vec2 UV property, writing UVs through the untyped pointer from GetVoidData.
// The given positions overwrite MakeMesh's x-axis layout.
Mesh MakeTexturedMesh(const std::vector<glm::vec3>& positions, const std::vector<glm::vec2>& uvs,
                      const std::vector<glm::vec3>& normals, const std::vector<glm::uvec3>& faces)
{
    Mesh mesh = MakeMesh(uint32_t(positions.size()), faces);
    mesh.points->AddNormals();
    mesh.points->AddProperty(PointCloud::UVS, tesk::DataType::Vec2);
    auto* uv = static_cast<glm::vec2*>(mesh.points->GetVoidData(PointCloud::UVS));
    for (size_t i = 0; i < positions.size(); ++i)
    {
        mesh.points->GetPositions()[i] = positions[i];
        mesh.points->GetNormals()[i] = normals[i];
        uv[i] = uvs[i];
    }
    return mesh;
}

// UVs equal x and y, so the face tangent is (1, 0, 0). Its dot with the normal (0, 0, 1) is 0,
// giving sign 1 and xyz = t - n = (1, 0, -1), and w = 1 because cross(n, t) = (0, 1, 0) points
// along B.
TEST(Mesh, TangentsOfTheDocumentedTriangle)
{
    const Mesh mesh = MakeTexturedMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0}, {1, 0}, {0, 1}},
                                       std::vector<glm::vec3>(3, {0, 0, 1}), {{0, 1, 2}});
    const std::vector<glm::vec4> tangents = tesk::CalculateTangentArray(mesh);
    EXPECT_EQ(tangents, std::vector<glm::vec4>(3, glm::vec4(1, 0, -1, 1)));
}

// For positions that are an affine function of the texture coordinates,
// p = p0 + T (u - u0) + B (v - v0), every face contributes exactly T and B:
// solved here in double from the parallelogram's own corners.
TEST(Mesh, TangentsFollowTheTextureMapping)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    for (int round = 0; round < 30; ++round)
    {
        const glm::dvec3 p0(value(random), value(random), value(random));
        const glm::dvec3 T(value(random), value(random), value(random));
        const glm::dvec3 B(value(random), value(random), value(random));
        const glm::dvec2 uv0(value(random), value(random));
        const std::vector<glm::dvec2> uvs = {uv0, uv0 + glm::dvec2(1, 0), uv0 + glm::dvec2(0, 1), uv0 + glm::dvec2(1, 1)};
        std::vector<glm::vec3> positions;
        std::vector<glm::vec2> floatUvs;
        for (const glm::dvec2& uv : uvs)
        {
            positions.push_back(glm::vec3(p0 + T * (uv.x - uv0.x) + B * (uv.y - uv0.y)));
            floatUvs.push_back(glm::vec2(uv));
        }
        // Leaning towards or away from T, so that the sign of dot(normal, t)
        // is clear in float as in double; both branches are taken.
        const double lean = round % 2 == 0 ? 0.5 : -0.5;
        const glm::vec3 normal =
            glm::vec3(glm::normalize(glm::normalize(glm::cross(T, B)) + lean * glm::normalize(T)));
        // Vertices 1 and 2 are shared by both faces; 3 is also free-standing.
        const Mesh mesh = MakeTexturedMesh(positions, floatUvs, std::vector<glm::vec3>(4, normal),
                                           {{0, 1, 2}, {1, 3, 2}});
        const std::vector<glm::vec4> tangents = tesk::CalculateTangentArray(mesh);
        ASSERT_EQ(tangents.size(), 4u);
        // Vertices 1 and 2 belong to both faces, so their tangent sums T twice.
        const int faceCount[4] = {1, 2, 2, 1};
        for (int i = 0; i < 4; ++i)
        {
            const glm::dvec3 t = T * double(faceCount[i]);
            const double s = glm::dot(glm::dvec3(normal), t) < 0 ? -1.0 : 1.0;
            // Expected xyz is the unnormalised face sum minus the normal, with the normal negated
            // when it points against t.
            const glm::dvec3 expected = t - s * glm::dvec3(normal);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(tangents[size_t(i)][k], expected[k], 1e-3 * (1.0 + std::fabs(expected[k])))
                    << "round " << round;
            // w is the handedness: +1 when cross(n, t) points along B, otherwise -1. It is
            // compared exactly since it is only a sign.
            const double w = glm::dot(glm::cross(glm::dvec3(normal), t), B) < 0 ? -1.0 : 1.0;
            EXPECT_EQ(tangents[size_t(i)].w, float(w));
        }
    }
}

// Face (2, 2, 3) has zero texture area and adds nothing. Vertex 3, used only there, gets (0, 0,
// -1, 1), with w = 1 because cross(n, 0) is zero. Vertex 2 keeps the first face's value.
TEST(Mesh, TangentsSkipFacesWithoutTextureArea)
{
    LogCapture log;
    // The second face's texture coordinates all coincide.
    const Mesh mesh = MakeTexturedMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 0}, {1, 0}, {0, 1}, {0, 1}},
                                       std::vector<glm::vec3>(4, {0, 0, 1}), {{0, 1, 2}, {2, 2, 3}});
    const std::vector<glm::vec4> tangents = tesk::CalculateTangentArray(mesh);
    ASSERT_EQ(tangents.size(), 4u);
    EXPECT_EQ(tangents[2], glm::vec4(1, 0, -1, 1));
    EXPECT_EQ(tangents[3], glm::vec4(0, 0, -1, 1)) << "no finite contribution, only the normal is subtracted";

    // Without UVs and normals, or without any parts, the result is empty. The capture holds two
    // entries after all three calls.
    Mesh bare = MakeMesh(3, {{0, 1, 2}});
    EXPECT_TRUE(tesk::CalculateTangentArray(bare).empty());
    EXPECT_TRUE(tesk::CalculateTangentArray(Mesh()).empty());
    EXPECT_EQ(log.Count(), 2u);
}

} // namespace
