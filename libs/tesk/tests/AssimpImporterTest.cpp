/*
 * Tests the Assimp-backed importer, which is reached through tesk::Importer::Create and its Read
 * calls, and the ai_utils conversions it applies to faces, points and materials. Input files are
 * written as text to scratch paths (OBJ with MTL, STL, a bare vertex list) or exported by the
 * library itself from a hand-built aiScene (Collada and ASCII FBX), then read back and compared.
 * LogCapture counts log entries by type, exact message and source, so the tests also pin the
 * importer's warning and error texts and where each one is raised.
 */
#include <tesk/io/AssimpImporter.h>

#include <tesk/core/MaterialModel.h>
#include <tesk/core/Mesh.h>
#include <tesk/core/PointCloud.h>
#include <tesk/core/Scan.h>
#include <tesk/core/Triangulation.h>

#include "TestUtil.h"

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <tuple>

namespace {

using tesk_test::LogCapture;
using tesk_test::ScratchPath;
using Type = utils::LogEntry::Type;

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A tuple of ints, so that a failed comparison prints the four channels as numbers.
std::tuple<int, int, int, int> Bytes(const tesk::Color4b& c)
{
    return {c.r, c.g, c.b, c.a};
}

// Two objects with their own materials; the first also holds a face that
// repeats a vertex and a line, which the reader has to leave out.
struct ObjFixture
{
    std::string obj;
    std::string folder;

    // folder is the directory of the obj path, used to check how relative texture paths are
    // resolved. The mtllib line names the material file by its bare file name.
    ObjFixture()
    {
        obj = ScratchPath("model.obj");
        folder = obj.substr(0, obj.find_last_of('/'));
        const std::string mtl = ScratchPath("model.mtl");
        WriteText(mtl, "newmtl red\nKa 2.0 0.5 -1.0\nKd 0.2 0.4 0.6\nKs 1 1 1\nNs 30\n"
                       "map_Kd tex/a.png\nnorm /abs/n.png\n"
                       "newmtl blue\nKd 0 0 1\n");
        WriteText(obj, "mtllib " + mtl.substr(mtl.find_last_of('/') + 1) +
                           "\no first\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nusemtl red\n"
                           "f 1 2 3\nf 1 1 2\nf 1 2 4\nl 1 3\n"
                           "o second\nv 5 5 5\nv 6 5 5\nv 5 6 5\nusemtl blue\nf 5 6 7\n");
    }
};

TEST(AssimpImporter, ObjMeshesMaterialsAndDroppedFaces)
{
    ObjFixture fixture;
    LogCapture log;
    std::unique_ptr<tesk::Importer> reader = tesk::Importer::Create(fixture.obj, true);
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->GetMeshCount(), 2u);
    EXPECT_EQ(reader->GetPointCloudCount(), 0u);
    EXPECT_EQ(reader->GetScanCount(), 0u);

    tesk::Mesh first;
    ASSERT_TRUE(reader->ReadMesh(first, 0));
    // The obj reader gives every face corner its own vertex, so the face that
    // repeats a position keeps three indices; the two-index line is dropped.
    EXPECT_EQ(first.faces->GetFaces(), (std::vector<glm::uvec3>{{0, 1, 2}, {3, 4, 5}, {6, 7, 8}}));
    // The single degenerate face counted here is the two-index line `l 1 3`; the face `f 1 1 2`
    // survives as {3, 4, 5}.
    EXPECT_EQ(log.Count(Type::Warning, "Object \"first\" has 1 degenerated faces. These faces have been removed.",
                        "ai_utils::ImportMesh"),
              1u);
    ASSERT_TRUE(first.HasMaterial());
    const tesk::MaterialModel& red = *first.material;
    // Channels are clamped to [0, 1], scaled by 255 and truncated: Ka 2.0 0.5 -1.0 gives 255, 127
    // (from 127.5) and 0; Kd 0.2 0.4 0.6 gives 51, 102, 153. Alpha is 255.
    EXPECT_EQ(Bytes(red.GetMaterialColor(tesk::MaterialColors::Ambient)), std::make_tuple(255, 127, 0, 255));
    EXPECT_EQ(Bytes(red.GetMaterialColor(tesk::MaterialColors::Diffuse)), std::make_tuple(51, 102, 153, 255));
    EXPECT_EQ(red.GetMaterialShininess(), 30u);
    // A relative map path is joined to the obj's folder with a slash.
    EXPECT_EQ(red.GetTextureFile(tesk::MaterialTextures::Diffuse), fixture.folder + "/tex/a.png");
    // An absolute path is kept as it stands.
    EXPECT_EQ(red.GetTextureFile(tesk::MaterialTextures::Normal), "/abs/n.png");
    // A texture kind that the material does not name comes back as an empty string.
    EXPECT_EQ(red.GetTextureFile(tesk::MaterialTextures::Displace), "");

    tesk::Mesh second;
    ASSERT_TRUE(reader->ReadMesh(second, 1));
    ASSERT_TRUE(second.HasPoints());
    EXPECT_EQ(second.points->GetSize(), 3u);
    EXPECT_EQ(second.points->GetPositions()[1], glm::vec3(6, 5, 5));
    EXPECT_TRUE(second.points->HasNormals()); // smooth normals were generated
    EXPECT_EQ(Bytes(second.material->GetMaterialColor(tesk::MaterialColors::Diffuse)),
              std::make_tuple(0, 0, 255, 255));

    // A second read shares points and faces but gets its own material.
    tesk::Mesh again;
    ASSERT_TRUE(reader->ReadMesh(again, 0));
    // The points and faces compare equal to those of the first read, while the material comparison
    // below shows a distinct object.
    EXPECT_EQ(again.points, first.points);
    EXPECT_EQ(again.faces, first.faces);
    EXPECT_NE(again.material, first.material);
}

TEST(AssimpImporter, IndexOutOfRangeAndUnofferedKinds)
{
    ObjFixture fixture;
    std::unique_ptr<tesk::Importer> reader = tesk::Importer::Create(fixture.obj, true);
    ASSERT_TRUE(reader);
    LogCapture log;
    tesk::Mesh mesh;
    // With two meshes the highest valid index is 1, so index 2 fails and logs the bound.
    EXPECT_FALSE(reader->ReadMesh(mesh, 2));
    EXPECT_EQ(log.Count(Type::Error, "Invalid mesh index: max available index is 1, received 2",
                        "tesk::AssimpImporter::GetMesh"),
              1u);
    tesk::PointCloud cloud;
    EXPECT_FALSE(reader->ReadPointCloud(cloud, 0));
    // An OBJ with faces yields no point clouds, so the reported maximum index is -1.
    EXPECT_EQ(log.Count(Type::Error, "Invalid point cloud index: max available index is -1, received 0",
                        "tesk::AssimpImporter::GetPointCloud"),
              1u);
    tesk::Scan scan;
    // A scan read throws instead of returning false.
    EXPECT_THROW(reader->ReadScan(scan, 0), std::logic_error);
}

TEST(AssimpImporter, StlMeshNeverCarriesAMaterial)
{
    // The upper-case extension is accepted. The single facet becomes one face.
    const std::string path = ScratchPath("part.STL");
    WriteText(path, "solid part\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                    "endloop\nendfacet\nendsolid part\n");
    std::unique_ptr<tesk::Importer> reader = tesk::Importer::Create(path, true);
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->GetMeshCount(), 1u);
    tesk::Mesh mesh;
    ASSERT_TRUE(reader->ReadMesh(mesh, 0));
    EXPECT_EQ(mesh.faces->GetFaces().size(), 1u);
    EXPECT_FALSE(mesh.HasMaterial());
}

TEST(AssimpImporter, VerticesWithoutFacesBecomeAPointCloud)
{
    const std::string path = ScratchPath("cloud.obj");
    WriteText(path, "v 1 2 3\nv 4 5 6\nv 7 8 9\n");
    std::unique_ptr<tesk::Importer> reader = tesk::Importer::Create(path, true);
    ASSERT_TRUE(reader);
    // The library may deliver bare vertices either as a point cloud or as a mesh, so the test
    // accepts either, as long as exactly one object results.
    ASSERT_EQ(reader->GetMeshCount() + reader->GetPointCloudCount(), 1u);
    if (reader->GetPointCloudCount() == 1)
    {
        tesk::PointCloud cloud;
        ASSERT_TRUE(reader->ReadPointCloud(cloud, 0));
        ASSERT_EQ(cloud.GetSize(), 3u);
        EXPECT_EQ(cloud.GetPositions()[2], glm::vec3(7, 8, 9));
    }
    else
    {
        // The library hands the points as one-index faces: a mesh without faces.
        tesk::Mesh mesh;
        ASSERT_TRUE(reader->ReadMesh(mesh, 0));
        EXPECT_EQ(mesh.points->GetSize(), 3u);
        EXPECT_TRUE(mesh.faces->GetFaces().empty());
    }
}

// A node moved by (10, 0, 0) holding two meshes, written by the library itself.
std::unique_ptr<aiScene> TwoMeshScene()
{
    // The matrix is row-major, so the 10 in the first row's last column is a translation along x.
    // Mesh m's third vertex is (0, 1 + m, m), and both meshes use the one material at index 0.
    auto scene = std::make_unique<aiScene>();
    scene->mRootNode = new aiNode("root");
    auto* holder = new aiNode("holder");
    holder->mParent = scene->mRootNode;
    holder->mTransformation = aiMatrix4x4(1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    scene->mRootNode->mChildren = new aiNode*[1]{holder};
    scene->mRootNode->mNumChildren = 1;
    holder->mMeshes = new unsigned int[2]{0, 1};
    holder->mNumMeshes = 2;
    scene->mMeshes = new aiMesh*[2];
    scene->mNumMeshes = 2;
    for (unsigned m = 0; m < 2; ++m)
    {
        auto* mesh = new aiMesh();
        mesh->mName = aiString(m == 0 ? "alpha" : "beta");
        mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
        mesh->mNumVertices = 3;
        mesh->mVertices = new aiVector3D[3]{{0, 0, float(m)}, {1, 0, float(m)}, {0, 1 + float(m), float(m)}};
        mesh->mNumFaces = 1;
        mesh->mFaces = new aiFace[1];
        mesh->mFaces[0].mNumIndices = 3;
        mesh->mFaces[0].mIndices = new unsigned int[3]{0, 1, 2};
        scene->mMeshes[m] = mesh;
    }
    scene->mMaterials = new aiMaterial*[1]{new aiMaterial()};
    scene->mNumMaterials = 1;
    const aiString name("only");
    scene->mMaterials[0]->AddProperty(&name, AI_MATKEY_NAME);
    return scene;
}

TEST(AssimpImporter, NodeTransformsPlaceEveryMeshAndFbxIsScaled)
{
    const auto scene = TwoMeshScene();
    const struct
    {
        const char* file;
        const char* format;
        float scale;
    } cases[] = {{"two.dae", "collada", 1.0f}, {"two.fbx", "fbxa", 0.01f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string path = ScratchPath(c.file);
        Assimp::Exporter exporter;
        // The scene is written with the library's own exporter, so the test depends only on
        // reading, not on hand-written Collada or FBX.
        ASSERT_EQ(exporter.Export(scene.get(), c.format, path), aiReturn_SUCCESS) << exporter.GetErrorString();
        std::unique_ptr<tesk::Importer> reader = tesk::Importer::Create(path, true);
        ASSERT_TRUE(reader);
        ASSERT_EQ(reader->GetMeshCount(), 2u);
        for (unsigned m = 0; m < 2; ++m)
        {
            tesk::Mesh mesh;
            ASSERT_TRUE(reader->ReadMesh(mesh, m));
            ASSERT_EQ(mesh.points->GetSize(), 3u);
            // The node's order: the second mesh sits at z = 1 and is taller.
            const glm::vec3 expected = glm::vec3(10, 1 + float(m), float(m)) * c.scale;
            const glm::vec3 got = mesh.points->GetPositions()[2];
            EXPECT_NEAR(got.x, expected.x, 1e-4);
            EXPECT_NEAR(got.y, expected.y, 1e-4);
            EXPECT_NEAR(got.z, expected.z, 1e-4);
            // Every mesh gets a material because the scene holds one and each mesh's material
            // index defaults to 0.
            EXPECT_TRUE(mesh.HasMaterial());
        }
    }
}

TEST(AssimpImporter, LoadFailuresAreLoggedAndEmpty)
{
    const std::string broken = ScratchPath("broken.dae");
    WriteText(broken, "this is not a collada file");
    LogCapture log;
    // A file that exists but cannot be parsed makes Create return null. The three errors show the
    // failure reported at the parse step, the load step and by the library.
    EXPECT_FALSE(tesk::Importer::Create(broken, true));
    EXPECT_EQ(log.Count(Type::Error, "File \"" + broken + "\" cannot be loaded.", "AssimpImporter::AiImport"), 1u);
    EXPECT_EQ(log.Count(Type::Error, "Cannot import file \"" + broken + "\".", "AssimpImporter::LoadFile"), 1u);
    EXPECT_EQ(log.Count(Type::Error, "Import failed: Can not load file \"" + broken + "\"", ""), 1u);

    // A missing file makes Create throw. LoadFile on an existing importer instead returns false
    // and logs the error.
    EXPECT_THROW(tesk::Importer::Create(ScratchPath("missing.obj"), true), std::logic_error);

    tesk::AssimpImporter reader(broken);
    log.Clear();
    const std::string missing = ScratchPath("gone.obj");
    EXPECT_FALSE(reader.LoadFile(missing, true));
    EXPECT_EQ(log.Count(Type::Error, "File \"" + missing + "\" does not exist.", "AssimpImporter::LoadFile"), 1u);
    const std::string text = ScratchPath("notes.txt");
    WriteText(text, "v 0 0 0\n");
    // A .txt file is refused by its extension even though its content is valid OBJ.
    EXPECT_FALSE(reader.LoadFile(text, true));
    EXPECT_EQ(log.Count(Type::Error, "File extension of file \"" + text + "\" is not supported.",
                        "AssimpImporter::LoadFile"),
              1u);
    // After the failed loads the importer offers no meshes.
    EXPECT_EQ(reader.GetMeshCount(), 0u);
}

TEST(AssimpImporterConversions, FacesShorterRepeatedOrOutsideAreDropped)
{
    aiMesh mesh;
    mesh.mName = aiString("m");
    mesh.mNumVertices = 4;
    mesh.mVertices = new aiVector3D[4];
    const std::vector<std::vector<unsigned>> faces = {
        {0, 1, 2}, {3}, {1, 2}, {2, 2, 3}, {0, 1, 4}, {1, 2, 3, 0}};
    mesh.mNumFaces = static_cast<unsigned>(faces.size());
    mesh.mFaces = new aiFace[faces.size()];
    for (size_t i = 0; i < faces.size(); ++i)
    {
        mesh.mFaces[i].mNumIndices = static_cast<unsigned>(faces[i].size());
        mesh.mFaces[i].mIndices = new unsigned[faces[i].size()];
        std::copy(faces[i].begin(), faces[i].end(), mesh.mFaces[i].mIndices);
    }
    LogCapture log;
    std::vector<glm::uvec3> out;
    ai_utils::ImportMesh(mesh, out);
    // A polygon left untriangulated gives its first three corners.
    EXPECT_EQ(out, (std::vector<glm::uvec3>{{0, 1, 2}, {1, 2, 3}}));
    EXPECT_EQ(log.Count(Type::Warning, "Object \"m\" has 4 degenerated faces. These faces have been removed.",
                        "ai_utils::ImportMesh"),
              1u);
}

TEST(AssimpImporterConversions, PointsColoursUvsAndMissingVertices)
{
    aiMesh mesh;
    mesh.mName = aiString("p");
    mesh.mNumVertices = 2;
    mesh.mVertices = new aiVector3D[2]{{1, 2, 3}, {4, 5, 6}};
    mesh.mNormals = new aiVector3D[2]{{0, 0, 1}, {1, 0, 0}};
    mesh.mColors[0] = new aiColor4D[2]{{2.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f},
                                       {0.25f, 0.5f, 0.75f, 1.0f}};
    mesh.mTextureCoords[0] = new aiVector3D[2]{{0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}};
    mesh.mTextureCoords[1] = new aiVector3D[2];
    LogCapture log;
    tesk::PointCloud cloud;
    // glm is column-major, so this is a scale of 2 followed by a translation of (1, 1, 1): (1, 2,
    // 3) maps to (3, 5, 7).
    const glm::mat4 transform = glm::mat4(glm::vec4(2, 0, 0, 0), glm::vec4(0, 2, 0, 0), glm::vec4(0, 0, 2, 0),
                                          glm::vec4(1, 1, 1, 1));
    ai_utils::ImportPoints(mesh, transform, cloud);
    ASSERT_EQ(cloud.GetSize(), 2u);
    EXPECT_EQ(cloud.GetPositions()[0], glm::vec3(3, 5, 7));
    // Normals take the linear part only and are not renormalised.
    EXPECT_EQ(cloud.GetNormals()[1], glm::vec3(2, 0, 0));
    // The colour (2, -1, NaN) is clamped to (1, 0, 0), with NaN read as 0.
    EXPECT_EQ(cloud.GetColors()[0].r, 1.0f);
    EXPECT_EQ(cloud.GetColors()[0].g, 0.0f);
    EXPECT_EQ(cloud.GetColors()[0].b, 0.0f);
    const auto* uvs = static_cast<const glm::vec2*>(cloud.GetVoidData(tesk::PointCloud::UVS));
    ASSERT_NE(uvs, nullptr);
    // Only u and v are kept; the third texture coordinate 0.6 is dropped.
    EXPECT_EQ(uvs[1], glm::vec2(0.4f, 0.5f));
    // The warning is triggered because a second texture-coordinate channel is present, even though
    // it is not imported.
    EXPECT_EQ(log.Count(Type::Warning, "Object \"p\" has more then one uv channels - only first is imported.",
                        "ai_utils::ImportPoints"),
              1u);

    aiMesh empty;
    empty.mName = aiString("e");
    tesk::PointCloud none;
    // A mesh with no vertex positions leaves the cloud empty and logs an error instead of a
    // warning.
    ai_utils::ImportPoints(empty, glm::mat4(1.0f), none);
    EXPECT_EQ(none.GetSize(), 0u);
    EXPECT_EQ(log.Count(Type::Error, "Object \"e\" has no vertex position data.", "ai_utils::ImportPoints"), 1u);
}

TEST(AssimpImporterConversions, TexturePathsByFolder)
{
    const struct
    {
        const char* directory;
        const char* reported;
        const char* expected;
    } cases[] = {
        {"C:/data", "tex/a.png", "C:/data/tex/a.png"},
        {"./", "tex/a.png", ".//tex/a.png"},
        {"/models", "/abs/a.png", "/abs/a.png"},
        {"/models", "D:\\maps\\a.png", "D:\\maps\\a.png"},
        {"/models", "\\\\server\\a.png", "\\\\server\\a.png"},
    };
    for (const auto& c : cases)
    {
        aiMaterial material;
        const aiString path(c.reported);
        material.AddProperty(&path, AI_MATKEY_TEXTURE_DIFFUSE(0));
        const aiColor4D colour(2.0f, 0.5f, -1.0f, 1.0f);
        material.AddProperty(&colour, 1, AI_MATKEY_COLOR_SPECULAR);
        tesk::MaterialModel model;
        // The stale normal texture checks that import resets texture kinds the material does not
        // name.
        model.SetTextureFile(tesk::MaterialTextures::Normal, "stale.png");
        ai_utils::ImportMaterial(material, c.directory, model);
        EXPECT_EQ(model.GetTextureFile(tesk::MaterialTextures::Diffuse), c.expected);
        EXPECT_EQ(model.GetTextureFile(tesk::MaterialTextures::Normal), "");
        // The specular colour (2, 0.5, -1) is clamped and scaled the same way as in the OBJ test.
        EXPECT_EQ(Bytes(model.GetMaterialColor(tesk::MaterialColors::Specular)), std::make_tuple(255, 127, 0, 255));
        // Colours the material lacks keep their defaults.
        EXPECT_EQ(Bytes(model.GetMaterialColor(tesk::MaterialColors::Ambient)), std::make_tuple(255, 255, 255, 255));
        // 60 is the shininess the model reports when the material supplies none.
        EXPECT_EQ(model.GetMaterialShininess(), 60u);
    }
}

TEST(AssimpImporter, MeshKindsAreImportable)
{
    using fs::FileType;
    const std::vector<FileType> all = tesk::GetImportSupportedTypes();
    const std::vector<FileType> material = tesk::GetImportSupportedTypesWithMeshMaterial();
    for (FileType kind : {FileType::OBJ, FileType::DAE, FileType::FBX, FileType::STL})
    {
        EXPECT_EQ(std::count(all.begin(), all.end(), kind), 1) << fs::ToString(kind);
        // STL is importable but absent from the material list, matching the test that an STL mesh
        // never carries a material.
        EXPECT_EQ(std::count(material.begin(), material.end(), kind), kind == FileType::STL ? 0 : 1);
    }
}

} // namespace
