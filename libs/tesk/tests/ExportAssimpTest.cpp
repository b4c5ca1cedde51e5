/*
 * Exports a tetrahedron through the assimp-based writer and checks each result with readers that
 * are independent of the writer: the assimp command-line tool (face count and obj conversion), a
 * Python script that reads binary FBX records, and the assimp library itself. A parameterized test
 * covers one case per file kind. Single tests cover the choice of format id by extension, the
 * refusal paths with their exact log messages, and the conversion of point properties and
 * materials into assimp structures. Further tests cover ExportMesh dispatching by extension and
 * reading back through tesk::Importer, and the published lists of exportable kinds. Tests that
 * inspect a written file remove it first, so a stale file from an earlier run cannot satisfy a
 * check.
 */
#include <tesk/io/AssimpImporter.h>
#include <tesk/io/Export.h>
#include <tesk/io/ExportAssimp.h>
#include <tesk/io/Importer.h>

#include <tesk/core/MaterialModel.h>
#include <tesk/core/Mesh.h>
#include <tesk/core/PointCloud.h>
#include <tesk/core/Triangulation.h>

#include "TestUtil.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <functional>
#include <set>
#include <sstream>
#include <tuple>

namespace {

using tesk_test::LogCapture;
using tesk_test::Run;
using tesk_test::ScratchPath;
using Type = utils::LogEntry::Type;

// A tetrahedron: shared vertices, four faces, normals and per-vertex colours.
tesk::Mesh MakeTetrahedron(bool withMaterial)
{
    tesk::Mesh mesh;
    mesh.points = std::make_shared<tesk::PointCloud>();
    mesh.points->Resize(4);
    glm::vec3* p = mesh.points->GetPositions();
    p[0] = {0.0f, 0.0f, 0.0f};
    p[1] = {2.0f, 0.0f, 0.0f};
    p[2] = {0.0f, 3.0f, 0.0f};
    p[3] = {0.0f, 0.0f, 4.0f};
    mesh.points->AddNormals();
    // (0.5, 0.75, 1.0) is the centroid of the four corners ((0+2+0+0)/4, 3/4, 4/4), so each normal
    // points from the centroid through its vertex; vertex 1 gives normalize(1.5, -0.75, -1.0).
    for (int i = 0; i < 4; ++i)
        mesh.points->GetNormals()[i] = glm::normalize(p[i] - glm::vec3(0.5f, 0.75f, 1.0f));
    mesh.faces = std::make_shared<tesk::Triangulation>();
    // Every face indexes the four shared corners, and each corner is used by three faces, which is
    // why checks compare sets of positions rather than counts.
    mesh.faces->GetFaces() = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    if (withMaterial)
    {
        mesh.material = std::make_shared<tesk::MaterialModel>();
        // As floats this specular is 1.0, 0.0, 0.2 (51/255 = 0.2), the values the parameterized
        // test reads back; shininess 40 is checked after the reader round trip.
        mesh.material->SetMaterialColor(tesk::MaterialColors::Specular, tesk::Color4b(255, 0, 51, 255));
        mesh.material->SetMaterialShininess(40);
        mesh.material->SetTextureFile(tesk::MaterialTextures::Diffuse, "tex/diffuse.png");
    }
    return mesh;
}

// Scales by 1000, rounds, and stores the results in a set, so vertex order and repeats are ignored
// and float noise below 0.0005 disappears; 1.9996 and 2.0004 both become 2000.
std::set<std::tuple<long, long, long>> Rounded(const std::vector<glm::vec3>& points)
{
    std::set<std::tuple<long, long, long>> result;
    for (const glm::vec3& v : points)
        result.emplace(std::lround(v.x * 1000), std::lround(v.y * 1000), std::lround(v.z * 1000));
    return result;
}

// The "Faces:" figure of the assimp command line tool's summary.
int FacesByTool(const std::string& path)
{
    // stderr is discarded so that only the tool's summary is searched.
    const std::string out = Run("assimp info '" + path + "' 2>/dev/null");
    const size_t at = out.find("\nFaces:");
    // The 7 skips "\nFaces:"; atoi skips the spaces after the colon, so "\nFaces:   4" yields 4. A
    // missing line gives -1, which fails the comparison with 4.
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 7);
}

// Face count and positions of a binary FBX file by a reader of the record
// layout (the library's own FBX reader refuses the 64-bit records it writes).
int FbxSummary(const std::string& path, std::vector<glm::vec3>& positions)
{
    const std::string out =
        Run("/usr/bin/python3 '" + std::string(ORVO_TEST_DATA_DIR) + "/fbx_mesh_summary.py' '" + path + "'");
    std::istringstream lines(out);
    std::string word;
    int faces = -1;
    // The script's output is read word by word: "faces" is followed by the count and each "v" by
    // three coordinates; all other words are skipped.
    while (lines >> word)
        if (word == "faces")
            lines >> faces;
        else if (word == "v")
        {
            glm::vec3 v;
            lines >> v.x >> v.y >> v.z;
            positions.push_back(v);
        }
    // Stays -1 when no "faces" word was printed, for example when the script did not run.
    return faces;
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Binary mode and istreambuf_iterator copy every byte, so the name search below works on the
    // raw FBX records.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Vertex positions as the assimp tool converts the file to obj text.
std::vector<glm::vec3> PositionsByTool(const std::string& path)
{
    const std::string obj = path + ".tool.obj";
    // The old conversion is removed so that a failed conversion yields an empty list rather than
    // stale positions.
    std::remove(obj.c_str());
    Run("assimp export '" + path + "' '" + obj + "' >/dev/null 2>&1");
    std::ifstream in(obj);
    std::vector<glm::vec3> result;
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("v ", 0) == 0)
        {
            std::istringstream fields(line.substr(2));
            glm::vec3 v;
            fields >> v.x >> v.y >> v.z;
            result.push_back(v);
        }
    return result;
}

// The file name's extension selects the writer; withMaterial decides whether the mesh carries a
// material.
struct FormatCase
{
    const char* file;
    bool withMaterial;
};

class ExportAssimpFormats : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(ExportAssimpFormats, ToolReadsBackFacesPositionsAndNames)
{
    const FormatCase& c = GetParam();
    const tesk::Mesh mesh = MakeTetrahedron(c.withMaterial);
    const std::string path = ScratchPath(c.file);
    std::remove(path.c_str());
    LogCapture log;
    ASSERT_TRUE(tesk::ExportAssimpMesh(mesh, path));
    // A successful export must not log anything, not even a warning.
    EXPECT_EQ(log.Count(), 0u);

    const std::vector<glm::vec3> original(mesh.points->GetPositions(), mesh.points->GetPositions() + 4);
    const std::string kind = fs::GetExtension(path);
    // FBX is checked by the script and by raw text, then the test returns; the remaining checks
    // use the tool and the library reader.
    if (kind == "fbx")
    {
        std::vector<glm::vec3> positions;
        EXPECT_EQ(FbxSummary(path, positions), 4);
        EXPECT_EQ(Rounded(positions), Rounded(original));
        const std::string text = FileText(path);
        // The FBX writer names the geometry after its node, so "mesh_0" is not kept.
        for (const char* name : {"node", "teskDefaultMaterial", "tex/diffuse.png"})
            EXPECT_NE(text.find(name), std::string::npos) << name;
        return;
    }
    EXPECT_EQ(FacesByTool(path), 4);
    // Formats that unroll triangles repeat vertices; the set of places is the same.
    EXPECT_EQ(Rounded(PositionsByTool(path)), Rounded(original));

    // Names survive a plain import by the library.
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    if (kind == "stl" || kind == "ply")
        return; // these formats keep no names or materials
    // Checked only for formats that keep names, since stl and ply returned above.
    ASSERT_EQ(scene->mNumMeshes, 1u);
    if (kind != "obj")
    {
        EXPECT_EQ(std::string(scene->mMeshes[0]->mName.C_Str()), "mesh_0");
    }
    // For obj the mesh's own node is named "mesh_0", and for the other formats it is "node". The
    // lambda searches the tree depth first, so the node is found at any depth below the root.
    std::function<bool(const aiNode*)> hasNode = [&](const aiNode* node) {
        if (std::string(node->mName.C_Str()) == (kind == "obj" ? "mesh_0" : "node"))
            return true;
        for (unsigned i = 0; i < node->mNumChildren; ++i)
            if (hasNode(node->mChildren[i]))
                return true;
        return false;
    };
    EXPECT_TRUE(hasNode(scene->mRootNode));
    // For plain.obj the writer uses "objnomtl", so there is no material name to read.
    if (!c.withMaterial && kind == "obj")
        return; // no material library is written
    // The material is looked up through the only mesh's material index rather than assuming index
    // 0.
    const aiMaterial& material = *scene->mMaterials[scene->mMeshes[0]->mMaterialIndex];
    aiString name;
    ASSERT_EQ(material.Get(AI_MATKEY_NAME, name), aiReturn_SUCCESS);
    EXPECT_EQ(std::string(name.C_Str()), "teskDefaultMaterial");
    if (c.withMaterial)
    {
        // Writers drop a diffuse colour in favour of its texture; the specular stays.
        aiColor4D specular;
        ASSERT_EQ(material.Get(AI_MATKEY_COLOR_SPECULAR, specular), aiReturn_SUCCESS);
        EXPECT_NEAR(specular.r, 1.0f, 1e-4);
        EXPECT_NEAR(specular.g, 0.0f, 1e-4);
        EXPECT_NEAR(specular.b, 0.2f, 1e-4);
        aiString texture;
        ASSERT_EQ(material.GetTexture(aiTextureType_DIFFUSE, 0, &texture), aiReturn_SUCCESS);
        EXPECT_EQ(std::string(texture.C_Str()), "tex/diffuse.png");
    }
}

// gtest accepts only letters, digits and underscores in parameter names, so the dots are replaced:
// "PART.FBX" becomes the suffix "PART_FBX".
INSTANTIATE_TEST_SUITE_P(Formats, ExportAssimpFormats,
                         ::testing::Values(FormatCase{"part.obj", true}, FormatCase{"plain.obj", false},
                                           FormatCase{"part.stl", false}, FormatCase{"part.dae", true},
                                           FormatCase{"PART.FBX", true}, FormatCase{"part.ply", false}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// Companion to the "obj"/"objnomtl" choice: an .mtl file appears beside the obj only when the mesh
// has a material.
TEST(ExportAssimp, ObjWithoutMaterialWritesNoMaterialLibrary)
{
    const std::string with = ScratchPath("with.obj");
    const std::string without = ScratchPath("without.obj");
    std::remove((ScratchPath("with.mtl")).c_str());
    std::remove((ScratchPath("without.mtl")).c_str());
    ASSERT_TRUE(tesk::ExportAssimpMesh(MakeTetrahedron(true), with));
    ASSERT_TRUE(tesk::ExportAssimpMesh(MakeTetrahedron(false), without));
    EXPECT_TRUE(std::ifstream(ScratchPath("with.mtl")).good());
    EXPECT_FALSE(std::ifstream(ScratchPath("without.mtl")).good());
}

TEST(ExportAssimp, FormatIds)
{
    LogCapture log;
    // The id depends on the extension in any letter case. Only obj uses the boolean, choosing
    // "objnomtl" without a material; ply maps to binary "plyb".
    EXPECT_EQ(tesk::GetAssimpFormatId("a/part.obj", true), "obj");
    EXPECT_EQ(tesk::GetAssimpFormatId("a/part.obj", false), "objnomtl");
    EXPECT_EQ(tesk::GetAssimpFormatId("PART.FBX", false), "fbx");
    EXPECT_EQ(tesk::GetAssimpFormatId("x.dae", false), "collada");
    EXPECT_EQ(tesk::GetAssimpFormatId("x.Ply", false), "plyb");
    EXPECT_EQ(tesk::GetAssimpFormatId("x.stl", true), "stl");
    EXPECT_EQ(log.Count(), 0u);
    // An unknown extension yields an empty id and exactly one error.
    EXPECT_EQ(tesk::GetAssimpFormatId("x.bvh", true), "");
    EXPECT_EQ(log.Count(Type::Error, "Unsupported file extension 'bvh'for assimp export interface.", ""), 1u);
}

TEST(ExportAssimp, DoubleExtensionIsRefusedWithBothMessages)
{
    // The extension is everything after the first dot, "final.obj", which has no id. Refusal logs
    // the id error and the export error, and no file is created.
    const std::string path = ScratchPath("mesh.final.obj");
    std::remove(path.c_str());
    LogCapture log;
    EXPECT_FALSE(tesk::ExportAssimpMesh(MakeTetrahedron(false), path));
    EXPECT_EQ(log.Count(Type::Error, "Unsupported file extension 'final.obj'for assimp export interface.", ""), 1u);
    EXPECT_EQ(log.Count(Type::Error, "Can not export mesh to format final.obj", "tesk::ExportAssimpMesh"), 1u);
    EXPECT_FALSE(std::ifstream(path).good());
}

TEST(ExportAssimp, MissingPartsWarnOnceAndStillExport)
{
    tesk::Mesh pointsOnly = MakeTetrahedron(false);
    pointsOnly.faces.reset();
    LogCapture log;
    // Points without faces still export to obj, with exactly one warning.
    EXPECT_TRUE(tesk::ExportAssimpMesh(pointsOnly, ScratchPath("points.obj")));
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Count(Type::Warning, "Exporting mesh but it has no faces.", "tesk::ExportAssimpMesh"), 1u);

    log.Clear();
    tesk::Mesh empty;
    empty.points.reset();
    empty.faces.reset();
    // The stl writer has nothing to write without faces and fails.
    EXPECT_FALSE(tesk::ExportAssimpMesh(empty, ScratchPath("empty.stl")));
    EXPECT_EQ(log.Count(Type::Warning, "Exporting mesh but it has no points.", "tesk::ExportAssimpMesh"), 1u);
    EXPECT_EQ(log.Count(Type::Warning, "Exporting mesh but it has no faces.", "tesk::ExportAssimpMesh"), 1u);
}

TEST(ExportAssimp, FaceBeyondVerticesIsRefusedBeforeWriting)
{
    tesk::Mesh mesh = MakeTetrahedron(false);
    // Vertex index 4 is one past the four vertices; the error names the face by its index, 4 (the
    // fifth face), and nothing is written.
    mesh.faces->GetFaces().push_back({0, 1, 4});
    const std::string path = ScratchPath("broken.stl");
    std::remove(path.c_str());
    LogCapture log;
    EXPECT_FALSE(tesk::ExportAssimpMesh(mesh, path));
    EXPECT_EQ(log.Count(Type::Error, "Face 4 refers to a vertex past the 4 vertices of the mesh.",
                        "tesk::ExportAssimpMesh"),
              1u);
    EXPECT_FALSE(std::ifstream(path).good());
}

TEST(ExportAssimp, LibraryFailureIsReported)
{
    LogCapture log;
    // The directory does not exist, so the library's own write fails; the single error comes from
    // SaveToFile with an "Export failed: " prefix.
    EXPECT_FALSE(tesk::ExportAssimpMesh(MakeTetrahedron(false), "/nonexistent-dir/x/part.stl"));
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Messages()[0].caller, "tesk::AssimpExporter::SaveToFile");
    EXPECT_EQ(log.Messages()[0].message.rfind("Export failed: ", 0), 0u);
}

TEST(ExportAssimp, PointsCarryUvsNormalsAndColoursWithAlpha)
{
    tesk::PointCloud cloud;
    cloud.Resize(2);
    cloud.GetPositions()[0] = {1, 2, 3};
    cloud.GetPositions()[1] = {4, 5, 6};
    // AddProperty returns a handle whose data points at the raw UV array for all points.
    auto* uvs = static_cast<glm::vec2*>(cloud.AddProperty(tesk::PointCloud::UVS, tesk::DataType::Vec2).data);
    uvs[0] = {0.25f, 0.5f};
    uvs[1] = {0.75f, 1.0f};
    cloud.AddColors();
    cloud.GetColors()[0] = tesk::Color3f(0.1f, 0.2f, 0.3f);
    cloud.GetColors()[1] = tesk::Color3f(1.0f, 0.0f, 0.5f);

    aiMesh three;
    // No normals were added, so mNormals stays null. UVs go into three-component aiVector3D with z
    // 0, and mNumUVComponents 2 says only two are used.
    tesk::ExportPoints(three, cloud);
    ASSERT_EQ(three.mNumVertices, 2u);
    EXPECT_EQ(three.mVertices[1], aiVector3D(4, 5, 6));
    EXPECT_EQ(three.mNumUVComponents[0], 2u);
    EXPECT_EQ(three.mTextureCoords[0][1], aiVector3D(0.75f, 1.0f, 0.0f));
    EXPECT_EQ(three.mNormals, nullptr);
    ASSERT_NE(three.mColors[0], nullptr);
    // Three-float colours gain an opaque alpha of 1.0.
    EXPECT_EQ(three.mColors[0][0], aiColor4D(0.1f, 0.2f, 0.3f, 1.0f));

    cloud.RemoveProperty(tesk::PointCloud::COLORS);
    // With four-float colours the alpha is carried through: 0.8 for the second point.
    auto* rgba = static_cast<glm::vec4*>(cloud.AddProperty(tesk::PointCloud::COLORS, tesk::DataType::Vec4).data);
    rgba[0] = {0.1f, 0.2f, 0.3f, 0.4f};
    rgba[1] = {0.5f, 0.6f, 0.7f, 0.8f};
    aiMesh four;
    tesk::ExportPoints(four, cloud);
    ASSERT_NE(four.mColors[0], nullptr);
    EXPECT_EQ(four.mColors[0][1], aiColor4D(0.5f, 0.6f, 0.7f, 0.8f));
}

TEST(ExportAssimp, MaterialPropertiesReadBackThroughTheLibrary)
{
    tesk::MaterialModel model;
    // Alpha 0 must come back as 0 rather than being forced opaque: r 255 maps to 1.0 and g 0 maps
    // to 0.0.
    model.SetMaterialColor(tesk::MaterialColors::Ambient, tesk::Color4b(255, 0, 255, 0));
    model.SetMaterialShininess(77);
    aiMaterial plain;
    ai_utils::ExportMaterial(model, plain);
    aiColor4D ambient;
    ASSERT_EQ(aiGetMaterialColor(&plain, "$clr.ambient", 0, 0, &ambient), aiReturn_SUCCESS);
    EXPECT_FLOAT_EQ(ambient.r, 1.0f);
    EXPECT_FLOAT_EQ(ambient.g, 0.0f);
    EXPECT_FLOAT_EQ(ambient.a, 0.0f);
    int shininess = 0;
    ASSERT_EQ(plain.Get("$mat.shininess", 0, 0, shininess), aiReturn_SUCCESS);
    EXPECT_EQ(shininess, 77);
    // With no texture set, the material must carry no "$tex.file" property at all.
    for (unsigned i = 0; i < plain.mNumProperties; ++i)
        EXPECT_NE(std::string(plain.mProperties[i]->mKey.C_Str()), "$tex.file");

    // Textures, and the import of the same material gives the model back.
    model.SetTextureFile(tesk::MaterialTextures::Normal, "/abs/n.png");
    // aiString holds at most 1023 characters plus its terminator, so the 2000-character path is
    // expected back cut to 1023.
    model.SetTextureFile(tesk::MaterialTextures::Displace, std::string(2000, 'd'));
    aiMaterial textured;
    ai_utils::ExportMaterial(model, textured);
    aiString path;
    ASSERT_EQ(aiGetMaterialTexture(&textured, aiTextureType_NORMALS, 0, &path), aiReturn_SUCCESS);
    EXPECT_EQ(std::string(path.C_Str()), "/abs/n.png");
    ASSERT_EQ(aiGetMaterialTexture(&textured, aiTextureType_DISPLACEMENT, 0, &path), aiReturn_SUCCESS);
    EXPECT_EQ(std::string(path.C_Str()), std::string(1023, 'd'));

    tesk::MaterialModel back;
    // The absolute normal-map path comes back unchanged despite the "dir" argument. The unset
    // diffuse texture stays empty, and shininess and ambient colour survive the round trip.
    ai_utils::ImportMaterial(textured, "dir", back);
    EXPECT_EQ(back.GetTextureFile(tesk::MaterialTextures::Normal), "/abs/n.png");
    EXPECT_EQ(back.GetTextureFile(tesk::MaterialTextures::Diffuse), "");
    EXPECT_EQ(back.GetMaterialShininess(), 77u);
    const tesk::Color4b a = back.GetMaterialColor(tesk::MaterialColors::Ambient);
    EXPECT_EQ(std::make_tuple(a.r, a.g, a.b, a.a), std::make_tuple(255, 0, 255, 0));
}

TEST(ExportAssimp, DispatchByKindAnyCaseAndBackThroughTheReader)
{
    const tesk::Mesh mesh = MakeTetrahedron(true);
    for (const char* file : {"UPPER.STL", "mixed.Obj", "scene.DAE", "part.fbx"})
    {
        SCOPED_TRACE(file);
        const std::string path = ScratchPath(file);
        std::remove(path.c_str());
        LogCapture log;
        // ExportMesh picks the writer from the extension in any letter case; each export must log
        // nothing.
        ASSERT_TRUE(tesk::ExportMesh(mesh, path));
        EXPECT_EQ(log.Count(), 0u);
        if (fs::GetExtension(path) == "fbx")
            continue; // the library cannot read its own binary FBX records back
        std::unique_ptr<tesk::Importer> reader = tesk::Importer::Create(path, true);
        ASSERT_TRUE(reader);
        ASSERT_EQ(reader->GetMeshCount(), 1u);
        tesk::Mesh back;
        ASSERT_TRUE(reader->ReadMesh(back, 0));
        EXPECT_EQ(back.faces->GetFaces().size(), 4u);
        const std::vector<glm::vec3> points(back.points->GetPositions(),
                                            back.points->GetPositions() + back.points->GetSize());
        // Compared as rounded sets, so the reader may reorder or repeat corners.
        EXPECT_EQ(Rounded(points), Rounded({{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0, 0, 4}}));
        // stl keeps no material; the others give back the shininess written.
        EXPECT_EQ(back.HasMaterial(), fs::GetExtension(path) != "stl");
        if (back.HasMaterial())
        {
            EXPECT_EQ(back.material->GetMaterialShininess(), 40u);
        }
    }
}

TEST(ExportAssimp, ExportKindLists)
{
    using fs::FileType;
    // The mesh list must contain these four kinds and equal the mesh-with-material list; EXR
    // appears among the scan kinds.
    const std::vector<FileType> mesh = tesk::GetExportSupportedTypesWithMesh();
    for (FileType kind : {FileType::DAE, FileType::OBJ, FileType::FBX, FileType::STL})
        EXPECT_NE(std::find(mesh.begin(), mesh.end(), kind), mesh.end()) << fs::ToString(kind);
    EXPECT_EQ(mesh, tesk::GetExportSupportedTypesWithMeshMaterial());
    const std::vector<FileType> scan = tesk::GetExportSupportedTypesWithScan();
    EXPECT_NE(std::find(scan.begin(), scan.end(), FileType::EXR), scan.end());
}

} // namespace
