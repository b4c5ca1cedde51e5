// PLY files written by our exporters read back through Importer::Create as the
// format promises, Open3D reads the same values, and files written by other
// tools (Open3D, assimp, hand-written ascii) read as documented.

#include "PlyTestUtil.h"

#include <tesk/core/SpaceDefinition.h>
#include <tesk/io/Export.h>
#include <tesk/io/Importer.h>
#include <tesk/io/PlyImporter.h>

#include <ply/Ply.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>

using namespace tesk_test;

namespace {

// Header lines a scan file needs besides its vertices: one camera position, four camera matrix
// entries, one distortion entry and the resolution.
const std::string SCAN_HEADER_ELEMENTS =
    "element camera 1\nproperty float view_px\nproperty float view_py\nproperty float view_pz\n"
    "element camera_matrix 1\nproperty float cm0\nproperty float cm2\nproperty float cm4\nproperty float cm6\n"
    "element distortion_matrix 1\nproperty float dm0\n"
    "element camera_resolution 1\nproperty float width\nproperty float height\n";

// An ascii scan file of the given grid with `vertices` vertices (x = index + 1).
std::string AsciiScan(const std::string& marker, uint32_t vertices, const std::string& cameraBody = "0 0 0\n")
{
    // The obj_info line carries the marker text from which the importer parses the grid size.
    std::string text = "ply\nformat ascii 1.0\nobj_info " + marker + "\nelement vertex " + std::to_string(vertices) +
                       "\nproperty float x\nproperty float y\nproperty float z\n" + SCAN_HEADER_ELEMENTS +
                       "end_header\n";
    for (uint32_t i = 0; i < vertices; ++i)
        text += std::to_string(i + 1) + " 0 0\n";
    // The body after the vertices fills, in header order, the camera row, cm0 cm2 cm4 cm6 = 500
    // 320 510 240, dm0 = 0.25 and the resolution 3 2. ScanMarkerParsing reads these back as fx
    // 500, cx 320, fy 510, cy 240 and k1 0.25.
    return text + cameraBody + "500 320 510 240\n0.25\n3 2\n";
}

uint8_t ToByte(float channel)
{
    // Scales a channel to 0–255 and truncates toward zero, giving the byte the file is expected to
    // hold. For example, 0.999 gives 254.745 and so 254, not 255.
    return static_cast<uint8_t>(static_cast<int32_t>(channel * 255.0f));
}

void ExpectSameVertex(const std::vector<double>& oracle, const glm::vec3& p, const glm::vec3* n, const float* c)
{
    // An Open3D row holds the position, then the normal if there is one, then the colour if there
    // is one, so it has 3, 6 or 9 values. The colour starts at 6 when normals come before it.
    ASSERT_EQ(oracle.size(), 3u + (n ? 3 : 0) + (c ? 3 : 0));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(static_cast<float>(oracle[k]), p[k]);
    if (n)
    {
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(static_cast<float>(oracle[3 + k]), (*n)[k]);
    }
    if (c)
    {
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(oracle[(n ? 6 : 3) + k], ToByte(c[k]));
    }
}

// An export/import round trip keeps the point count and the exact positions and normals. It drops
// intensities and the space, and colours come back quantised: byte × 0.003921569.
void ExpectCloudRoundTrip(const tesk::PointCloud& in, const tesk::PointCloud& out)
{
    ASSERT_EQ(out.GetSize(), in.GetSize());
    EXPECT_FALSE(out.HasSpace());
    EXPECT_FALSE(out.HasProperty(tesk::PointCloud::INTENSITIES));
    EXPECT_EQ(out.HasProperty(tesk::PointCloud::NORMALS), in.HasProperty(tesk::PointCloud::NORMALS));
    EXPECT_EQ(out.HasProperty(tesk::PointCloud::COLORS), in.HasProperty(tesk::PointCloud::COLORS));
    const auto* pi = static_cast<const glm::vec3*>(in.GetVoidData(tesk::PointCloud::POSITIONS));
    const auto* po = static_cast<const glm::vec3*>(out.GetVoidData(tesk::PointCloud::POSITIONS));
    const auto* ni = static_cast<const glm::vec3*>(in.GetVoidData(tesk::PointCloud::NORMALS));
    const auto* no = static_cast<const glm::vec3*>(out.GetVoidData(tesk::PointCloud::NORMALS));
    const auto* ci = static_cast<const float*>(in.GetVoidData(tesk::PointCloud::COLORS));
    const auto* co = static_cast<const float*>(out.GetVoidData(tesk::PointCloud::COLORS));
    for (uint32_t i = 0; i < in.GetSize(); ++i)
    {
        EXPECT_EQ(po[i], pi[i]);
        if (ni)
        {
            EXPECT_EQ(no[i], ni[i]);
        }
        if (ci)
        {
            for (int k = 0; k < 3; ++k)
                EXPECT_FLOAT_EQ(co[3 * i + k], static_cast<float>(ToByte(ci[3 * i + k])) * 0.003921569f);
        }
    }
}

// Builds a 4 × 3 scan of five points with an optional normal and colour column, camera pose,
// basis, intrinsics, distortion and timestamp. Lcg starts from seed 9, so every call gives the
// same values.
tesk::Scan MakeScan(bool normals, bool colors, const glm::vec3& camera)
{
    tesk::Scan scan;
    if (normals)
        scan.AddProperty(tesk::PointCloud::NORMALS, tesk::DataType::Vec3);
    if (colors)
        scan.AddProperty(tesk::PointCloud::COLORS, tesk::DataType::Color3f);
    scan.SetResolution({4, 3});
    uint32_t seed = 9;
    // Added out of row order, with free cells, so renumbering shows.
    const glm::uvec2 cells[] = {{3, 2}, {0, 0}, {2, 1}, {1, 0}, {0, 2}};
    for (const glm::uvec2& cell : cells)
    {
        const uint32_t index = scan.AddPointAt(cell);
        auto* p = static_cast<glm::vec3*>(scan.GetVoidData(tesk::PointCloud::POSITIONS));
        // z between 1 and 5 keeps every point away from the origin, where the importer would leave
        // the cell empty (see ScanCellsAtOriginStayEmpty).
        p[index] = {Lcg(seed, -1, 1), Lcg(seed, -1, 1), Lcg(seed, 1, 5)};
        if (normals)
            static_cast<glm::vec3*>(scan.GetVoidData(tesk::PointCloud::NORMALS))[index] = {0, Lcg(seed, -1, 1), 1};
        if (colors)
            for (int k = 0; k < 3; ++k)
                static_cast<float*>(scan.GetVoidData(tesk::PointCloud::COLORS))[3 * index + k] = Lcg(seed, 0, 1);
    }
    scan.SetCameraPosition(camera);
    // glm takes the columns in order, so this is a quarter turn about z. That lets the basis check
    // after reading see more than the identity.
    const glm::mat3 basis(glm::vec3(0, 1, 0), glm::vec3(-1, 0, 0), glm::vec3(0, 0, 1));
    scan.SetCameraBasis(basis, utils::QUREN_CAMERA_SPACE);
    tesk::ScanCameraParams params;
    params.fx = 500.5f;
    params.fy = 510.25f;
    params.cx = 320.125f;
    params.cy = 240.75f;
    params.k1 = 0.1f;
    params.k2 = -0.02f;
    params.k3 = 0.003f;
    params.p1 = 0.0004f;
    params.p2 = -0.0005f;
    scan.SetCameraParams(params);
    // The timestamp is set, but the scan read back reports none.
    scan.SetTimestamp(12.5);
    return scan;
}

struct RoundTripCase
{
    const char* name;
    // Chooses which branch of ReadBackAsWrittenAndOpen3dAgrees runs.
    char kind; // 'c' cloud, 'm' mesh, 's' scan
    bool normals;
    bool colors;
};

class PlyRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

TEST_P(PlyRoundTrip, ReadBackAsWrittenAndOpen3dAgrees)
{
    const RoundTripCase& c = GetParam();
    const std::string path = ScratchPath(std::string(c.name) + ".ply");
    if (c.kind == 'c')
    {
        tesk::PointCloud cloud = MakeCloud(57, c.normals, c.colors);
        // Intensities and a space are put on the cloud so that ExpectCloudRoundTrip can check that
        // neither survives the file.
        cloud.AddProperty(tesk::PointCloud::INTENSITIES, tesk::DataType::Float);
        cloud.SetSpace(utils::QUREN_MARKER_SPACE);
        ASSERT_TRUE(tesk::ExportPointCloud(cloud, path));
        auto importer = tesk::Importer::Create(path, true);
        ASSERT_TRUE(importer);
        EXPECT_EQ(importer->GetPointCloudCount(), 1u);
        EXPECT_EQ(importer->GetScanCount() + importer->GetMeshCount(), 0u);
        tesk::PointCloud back;
        ASSERT_TRUE(importer->ReadPointCloud(back, 0));
        ExpectCloudRoundTrip(cloud, back);
        EXPECT_FALSE(importer->ReadPointCloud(back, 0)) << "the body is read once";

        // Open3D reads the same file as an independent check, and every vertex must match the
        // source cloud.
        const OracleData oracle = Open3d("read", path, "cloud");
        ASSERT_TRUE(oracle.ok);
        ASSERT_EQ(oracle.vertices.size(), cloud.GetSize());
        for (uint32_t i = 0; i < cloud.GetSize(); ++i)
            ExpectSameVertex(oracle.vertices[i], cloud.GetPositions()[i],
                             c.normals ? &cloud.GetNormals()[i] : nullptr,
                             c.colors ? static_cast<const float*>(cloud.GetVoidData("colors")) + 3 * i : nullptr);
    }
    else if (c.kind == 'm')
    {
        tesk::Mesh mesh;
        mesh.points = std::make_shared<tesk::PointCloud>(MakeCloud(30, c.normals, c.colors));
        mesh.faces = std::make_shared<tesk::Triangulation>();
        // Triangles (i, i + 2, i + 1) for i = 0, 2, …, 26: fourteen faces, the last being (26, 28,
        // 27).
        for (uint32_t i = 0; i + 2 < 30; i += 2)
            mesh.faces->GetFaces().push_back({i, i + 2, i + 1});
        mesh.material = std::make_shared<tesk::MaterialModel>();
        ASSERT_TRUE(tesk::ExportMesh(mesh, path));
        tesk::Mesh back;
        ASSERT_TRUE(back.Import(path));
        ASSERT_TRUE(back.points && back.faces);
        EXPECT_FALSE(back.material) << "PLY carries no material";
        ExpectCloudRoundTrip(*mesh.points, *back.points);
        EXPECT_EQ(back.faces->GetFaces(), mesh.faces->GetFaces());

        const OracleData oracle = Open3d("read", path, "mesh");
        ASSERT_TRUE(oracle.ok);
        ASSERT_EQ(oracle.vertices.size(), 30u);
        EXPECT_EQ(oracle.faces, mesh.faces->GetFaces());
        for (uint32_t i = 0; i < 30; ++i)
            EXPECT_EQ(static_cast<float>(oracle.vertices[i][0]), mesh.points->GetPositions()[i].x);
    }
    else
    {
        // With the camera at the origin the scan reads back in the camera space. A 1e-3 offset in
        // z is enough for it to read back in the marker space, as the space id check below
        // expects.
        for (const glm::vec3 camera : {glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 1e-3f)})
        {
            const tesk::Scan scan = MakeScan(c.normals, c.colors, camera);
            ASSERT_TRUE(tesk::ExportScan(scan, path));
            auto importer = tesk::Importer::Create(path, true);
            ASSERT_TRUE(importer);
            EXPECT_EQ(importer->GetScanCount(), 1u);
            EXPECT_EQ(importer->GetPointCloudCount() + importer->GetMeshCount(), 0u);
            tesk::Scan back;
            ASSERT_TRUE(importer->ReadScan(back, 0));
            EXPECT_EQ(back.GetWidth(), 4u);
            EXPECT_EQ(back.GetHeight(), 3u);
            ASSERT_EQ(back.GetSize(), scan.GetSize());
            // MakeScan added (3, 2) first, so that cell has scan index 0. In row-major order the
            // valid cells are (0, 0), (1, 0), (2, 1), (0, 2), (3, 2), so the cells read back get
            // indices 0 to 4 in that order.
            uint32_t expectedIndex = 0;
            for (uint32_t y = 0; y < 3; ++y)
                for (uint32_t x = 0; x < 4; ++x)
                {
                    const uint32_t i = scan.GetPointAt(x, y);
                    const uint32_t j = back.GetPointAt(x, y);
                    if (i == tesk::Scan::INVALID_INDEX)
                    {
                        EXPECT_EQ(j, tesk::Scan::INVALID_INDEX);
                        continue;
                    }
                    EXPECT_EQ(j, expectedIndex++) << "points renumbered row by row";
                    EXPECT_EQ(back.GetPositions()[j], scan.GetPositions()[i]);
                    if (c.normals)
                    {
                        EXPECT_EQ(back.GetNormals()[j], scan.GetNormals()[i]);
                    }
                    if (c.colors)
                    {
                        for (int k = 0; k < 3; ++k)
                            EXPECT_FLOAT_EQ(static_cast<const float*>(back.GetVoidData("colors"))[3 * j + k],
                                            ToByte(static_cast<const float*>(scan.GetVoidData("colors"))[3 * i + k]) *
                                                0.003921569f);
                    }
                }
            EXPECT_EQ(back.HasProperty(tesk::PointCloud::NORMALS), c.normals);
            EXPECT_EQ(back.HasProperty(tesk::PointCloud::COLORS), c.colors);
            EXPECT_EQ(back.GetCameraPosition(), camera);
            EXPECT_EQ(back.GetCameraBasis(utils::QUREN_CAMERA_SPACE), scan.GetCameraBasis(utils::QUREN_CAMERA_SPACE));
            const tesk::ScanCameraParams& a = scan.GetCameraParams();
            const tesk::ScanCameraParams& b = back.GetCameraParams();
            EXPECT_EQ(glm::vec4(b.fx, b.fy, b.cx, b.cy), glm::vec4(a.fx, a.fy, a.cx, a.cy));
            EXPECT_EQ(std::vector<float>({b.k1, b.k2, b.k3, b.p1, b.p2}),
                      std::vector<float>({a.k1, a.k2, a.k3, a.p1, a.p2}));
            // The written timestamp does not come back from the file.
            EXPECT_FALSE(back.GetTimestamp());
            ASSERT_TRUE(back.HasSpace());
            EXPECT_EQ(back.GetSpace()->id, camera == glm::vec3(0.0f) ? "Quren Camera" : "Quren Marker");

            const OracleData oracle = Open3d("read", path, "cloud");
            ASSERT_TRUE(oracle.ok);
            // The file has a vertex for every cell, so Open3D sees twelve, with free cells written
            // as (0, 0, 0).
            ASSERT_EQ(oracle.vertices.size(), 12u) << "one vertex per grid cell";
            for (uint32_t cell = 0; cell < 12; ++cell)
            {
                const uint32_t j = back.GetPointAt(cell % 4, cell / 4);
                const glm::vec3 p = j == tesk::Scan::INVALID_INDEX ? glm::vec3(0.0f) : back.GetPositions()[j];
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(static_cast<float>(oracle.vertices[cell][k]), p[k]);
            }
        }
    }
}

// Eight cases; each case's name is both the test suffix and the scratch file name.
INSTANTIATE_TEST_SUITE_P(Cases, PlyRoundTrip,
                         ::testing::Values(RoundTripCase{"cloud", 'c', false, false},
                                           RoundTripCase{"cloud_normals", 'c', true, false},
                                           RoundTripCase{"cloud_colors", 'c', false, true},
                                           RoundTripCase{"cloud_all", 'c', true, true},
                                           RoundTripCase{"mesh", 'm', false, false},
                                           RoundTripCase{"mesh_all", 'm', true, true},
                                           RoundTripCase{"scan", 's', false, false},
                                           RoundTripCase{"scan_all", 's', true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlyImporter, ReadsOpen3dFilesAsOpen3dDoes)
{
    const std::string cloudPath = ScratchPath("o3d_cloud.ply");
    // Open3D writes a cloud with normals and byte colours. The importer must return the same
    // positions and normals, with colours scaled by 0.003921569.
    const OracleData cloud = Open3d("write", cloudPath, "cloud");
    ASSERT_TRUE(cloud.ok);
    tesk::PointCloud back;
    ASSERT_TRUE(back.Import(cloudPath));
    ASSERT_EQ(back.GetSize(), cloud.vertices.size());
    for (uint32_t i = 0; i < back.GetSize(); ++i)
    {
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ(back.GetPositions()[i][k], static_cast<float>(cloud.vertices[i][k]));
            EXPECT_EQ(back.GetNormals()[i][k], static_cast<float>(cloud.vertices[i][3 + k]));
            EXPECT_FLOAT_EQ(static_cast<const float*>(back.GetVoidData("colors"))[3 * i + k],
                            static_cast<float>(cloud.vertices[i][6 + k]) * 0.003921569f);
        }
    }

    const std::string meshPath = ScratchPath("o3d_mesh.ply");
    const OracleData mesh = Open3d("write", meshPath, "mesh");
    ASSERT_TRUE(mesh.ok);
    tesk::Mesh backMesh;
    ASSERT_TRUE(backMesh.Import(meshPath)) << "uint indices under vertex_indices";
    EXPECT_EQ(backMesh.faces->GetFaces(), mesh.faces);
    ASSERT_EQ(backMesh.points->GetSize(), mesh.vertices.size());
    for (uint32_t i = 0; i < backMesh.points->GetSize(); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(backMesh.points->GetPositions()[i][k], static_cast<float>(mesh.vertices[i][k]));
}

TEST(PlyImporter, ReadsAssimpAsciiMeshAsOpen3dDoes)
{
    const std::string source = ScratchPath("box.ply");
    ASSERT_TRUE(Open3d("write", source, "mesh").ok);
    const std::string converted = ScratchPath("box_assimp.ply");
    int status = 0;
    // assimp rewrites Open3D's mesh as its own PLY through the shell; any non-zero exit status
    // fails the test.
    tesk_test::Run("assimp export '" + source + "' '" + converted + "' -fply >/dev/null 2>&1", &status);
    ASSERT_EQ(status, 0);
    // The rewritten file must name its face list vertex_index, which is the spelling this test is
    // meant to cover.
    ASSERT_NE(ReadText(converted).find("vertex_index"), std::string::npos);
    const OracleData oracle = Open3d("read", converted, "mesh");
    ASSERT_TRUE(oracle.ok);
    tesk::Mesh mesh;
    ASSERT_TRUE(mesh.Import(converted));
    EXPECT_EQ(mesh.faces->GetFaces(), oracle.faces);
    ASSERT_EQ(mesh.points->GetSize(), oracle.vertices.size());
    for (uint32_t i = 0; i < mesh.points->GetSize(); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(mesh.points->GetPositions()[i][k], static_cast<float>(oracle.vertices[i][k]));
}

TEST(PlyImporter, AsciiWithExtraPropertiesKeepsOnlyKnownOnes)
{
    // Properties in an unusual order, doubles and ints, extras we do not read,
    // float colours taken as bytes (so 0.9 becomes 0).
    const std::string path = WriteText(
        ScratchPath("extra.ply"),
        "ply\nformat ascii 1.0\ncomment made by hand\nobj_info something else\nelement vertex 2\n"
        "property float intensity\nproperty double z\nproperty int red\nproperty float y\nproperty uchar green\n"
        "property float x\nproperty float blue\nproperty float s\nelement edge 1\nproperty int a\nend_header\n"
        "0.5 3.25 300 2.5 7 1.5 0.9 0.1\n0.25 -3 -1 -2 255 -1.5 254.7 0.2\n4\n");
    // Properties are matched by name, so x, y and z come out in place although they are declared
    // as z, y, x.
    tesk::PointCloud cloud;
    ASSERT_TRUE(cloud.Import(path));
    ASSERT_EQ(cloud.GetSize(), 2u);
    EXPECT_EQ(cloud.GetPositions()[0], glm::vec3(1.5f, 2.5f, 3.25f));
    EXPECT_EQ(cloud.GetPositions()[1], glm::vec3(-1.5f, -2.0f, -3.0f));
    EXPECT_FALSE(cloud.HasProperty(tesk::PointCloud::NORMALS));
    // The file has an intensity column, but it is not kept.
    EXPECT_FALSE(cloud.HasProperty(tesk::PointCloud::INTENSITIES));
    const float* colors = static_cast<const float*>(cloud.GetVoidData(tesk::PointCloud::COLORS));
    ASSERT_NE(colors, nullptr);
    const float step = 0.003921569f;
    // Worked through: red 300 wraps to 44, blue 0.9 truncates to 0, red −1 wraps to 255 and blue
    // 254.7 truncates to 254. Each byte is then scaled by the step.
    const float expected[6] = {44 * step, 7 * step, 0, 255 * step, 255 * step, 254 * step};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(colors[i], expected[i]) << i;
}

struct HeaderCase
{
    const char* name;
    std::string text;
    // The numbers of clouds, scans and meshes the importer should offer after reading only the
    // header.
    unsigned clouds, scans, meshes;
};

TEST(PlyImporter, HeaderDecidesWhatIsOffered)
{
    const std::string xyz = "property float x\nproperty float y\nproperty float z\n";
    const std::string face = "element face 1\nproperty list uchar int vertex_indices\n";
    // A vertex element without z, or with zero vertices, offers nothing, even with a scan marker.
    // A face element with rows offers a mesh, while one with zero faces falls back to a cloud. A
    // scan marker with a face element offers nothing at all.
    const HeaderCase cases[] = {
        {"no_z", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nend_header\n1 2\n", 0, 0,
         0},
        {"zero_vertices", "ply\nformat ascii 1.0\nelement vertex 0\n" + xyz + "end_header\n", 0, 0, 0},
        {"zero_vertices_scan", AsciiScan("Tarvesko PLY PointCloud (Width = 1; Height = 1Ordered)", 0), 0, 0, 0},
        {"cloud", "ply\nformat ascii 1.0\nelement vertex 1\n" + xyz + "end_header\n1 2 3\n", 1, 0, 0},
        {"mesh", "ply\nformat ascii 1.0\nelement vertex 3\n" + xyz + face + "end_header\n", 0, 0, 1},
        {"empty_faces", "ply\nformat ascii 1.0\nelement vertex 3\n" + xyz + "element face 0\n"
                        "property list uchar int vertex_indices\nend_header\n", 1, 0, 0},
        {"scan", AsciiScan("Tarvesko PLY PointCloud (Width = 3; Height = 2Ordered)", 6), 0, 1, 0},
        {"scan_and_faces",
         "ply\nformat ascii 1.0\nobj_info Tarvesko PLY PointCloud (Width = 1; Height = 1Ordered)\nelement vertex 1\n" +
             xyz + face + SCAN_HEADER_ELEMENTS + "end_header\n",
         0, 0, 0},
    };
    for (const HeaderCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Only the header decides the counts: the mesh case has no body rows, yet it offers a
        // mesh.
        tesk::PlyImporter importer(WriteText(ScratchPath(std::string(c.name) + ".ply"), c.text));
        EXPECT_EQ(importer.GetPointCloudCount(), c.clouds);
        EXPECT_EQ(importer.GetScanCount(), c.scans);
        EXPECT_EQ(importer.GetMeshCount(), c.meshes);
    }
}

TEST(PlyImporter, ScanMarkerParsing)
{
    struct Case
    {
        const char* name;
        std::string marker;
        glm::uvec2 grid; // {0, 0}: the constructor throws `error`
        const char* error;
    };
    // Key order, spacing around '=' and the trailing "Ordered" are not needed for a valid marker.
    // Only the two error cases make the constructor throw.
    const Case cases[] = {
        {"written", "Tarvesko PLY PointCloud (Width = 3; Height = 2Ordered)", {3, 2}, nullptr},
        {"swapped", "Tarvesko PLY PointCloud (Height = 2 ; Width=3)", {3, 2}, nullptr},
        {"plus_width", "Tarvesko PLY PointCloud (Width = +3; Height = 2Ordered)", {3, 2}, nullptr},
        {"plus_height", "Tarvesko PLY PointCloud (Width = 3; Height = +2Ordered)", {0, 0}, "invalid stoul argument"},
        {"huge_width", "Tarvesko PLY PointCloud (Width = 4294967296; Height = 2)", {0, 0},
         "stoul argument out of range"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = WriteText(ScratchPath(std::string(c.name) + ".ply"), AsciiScan(c.marker, 6));
        if (!c.error)
        {
            tesk::Scan scan;
            ASSERT_TRUE(scan.Import(path));
            EXPECT_EQ(scan.GetResolution(), c.grid);
            // Cell (2, 1) of a 3-wide grid is index 1 × 3 + 2 = 5, and AsciiScan gave vertex 5 the
            // value x = 6.
            EXPECT_EQ(scan.GetPointAt(2, 1), 5u);
            EXPECT_EQ(scan.GetPositions()[5], glm::vec3(6, 0, 0));
            const tesk::ScanCameraParams& params = scan.GetCameraParams();
            EXPECT_EQ(glm::vec4(params.fx, params.fy, params.cx, params.cy), glm::vec4(500, 510, 320, 240))
                << "cy comes from cm6";
            EXPECT_EQ(params.k1, 0.25f);
        }
        else
        {
            try
            {
                // Create lets the exception out instead of logging it. Catching std::logic_error
                // covers both std::invalid_argument and std::out_of_range.
                tesk::Importer::Create(path, true);
                ADD_FAILURE() << "no exception";
            }
            catch (const std::logic_error& error)
            {
                EXPECT_STREQ(error.what(), c.error);
            }
        }
    }
}

TEST(PlyImporter, IncompleteScanData)
{
    LogCapture log;
    // Marker without the camera elements: the file claims a scan it cannot be.
    const std::string noCamera =
        WriteText(ScratchPath("no_camera.ply"), "ply\nformat ascii 1.0\nobj_info Tarvesko PLY PointCloud (Width = 1; "
                                                "Height = 1Ordered)\nelement vertex 1\nproperty float x\nproperty "
                                                "float y\nproperty float z\nend_header\n1 2 3\n");
    // A marker without the camera elements makes Create return nothing and log one error.
    EXPECT_FALSE(tesk::Importer::Create(noCamera, true));
    EXPECT_EQ(log.Count(utils::LogEntry::Type::Error,
                        "Import failed: The file should contain scan but some of the scan data is invalid", ""),
              1u);

    // Two camera instances: offered, but not read.
    std::string twoCameras = AsciiScan("Tarvesko PLY PointCloud (Width = 3; Height = 2)", 6, "0 0 0\n0 0 0\n");
    // The header now declares two camera rows, and the body carries two, so the file stays
    // readable while ReadScan still fails.
    twoCameras.replace(twoCameras.find("element camera 1"), 16, "element camera 2");
    tesk::PlyImporter importer(WriteText(ScratchPath("two_cameras.ply"), twoCameras));
    EXPECT_EQ(importer.GetScanCount(), 1u);
    tesk::Scan scan;
    scan.SetResolution({2, 2});
    EXPECT_FALSE(importer.ReadScan(scan, 0));
    EXPECT_EQ(scan.GetWidth(), 2u) << "a failed read leaves the scan alone";

    // Fewer vertices than grid cells: refused instead of reading past the buffers.
    log.Clear();
    const std::string shortGrid =
        WriteText(ScratchPath("short_grid.ply"), AsciiScan("Tarvesko PLY PointCloud (Width = 65536; Height = 65536)", 6));
    tesk::Scan shortScan;
    EXPECT_FALSE(shortScan.Import(shortGrid));
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_NE(log.Messages()[0].message.find("65536 x 65536 cells but only 6 vertices"), std::string::npos);
}

TEST(PlyImporter, ScanCellsAtOriginStayEmpty)
{
    std::string text = AsciiScan("Tarvesko PLY PointCloud (Width = 3; Height = 2)", 6);
    // Replaces the third vertex, cell (2, 0), with a point 1e-8 from the origin. That cell reads
    // as empty, and cell (0, 1) moves down from index 3 to 2.
    text.replace(text.find("\n3 0 0\n"), 7, "\n0 0 1e-8\n");
    tesk::Scan scan;
    ASSERT_TRUE(scan.Import(WriteText(ScratchPath("origin.ply"), text)));
    EXPECT_EQ(scan.GetSize(), 5u);
    EXPECT_EQ(scan.GetPointAt(2, 0), tesk::Scan::INVALID_INDEX);
    EXPECT_EQ(scan.GetPointAt(0, 1), 2u);
}

TEST(PlyImporter, BadMeshFaces)
{
    LogCapture log;
    const std::string head = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                             "property float z\nelement face 3\nproperty list uchar int vertex_index\nend_header\n"
                             "0 0 0\n1 0 0\n0 1 0\n";
    // Indices at or beyond the vertex count (or negative) would send every
    // user of the mesh out of bounds: those faces are dropped with a warning.
    tesk::Mesh mesh;
    // The second face uses index 3, equal to the vertex count, and the third uses −1. Both are
    // dropped under a single warning, and the valid face is kept.
    ASSERT_TRUE(mesh.Import(WriteText(ScratchPath("far.ply"), head + "3 0 1 2\n3 0 1 3\n3 -1 1 2\n")));
    EXPECT_EQ(mesh.faces->GetFaces(), std::vector<glm::uvec3>({{0, 1, 2}}));
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Messages()[0].type, utils::LogEntry::Type::Warning);
    EXPECT_NE(log.Messages()[0].message.find("Dropped 2 faces"), std::string::npos);

    log.Clear();
    // A single four-sided face fails the whole import with a critical log entry, even though the
    // faces around it are triangles.
    EXPECT_FALSE(mesh.Import(WriteText(ScratchPath("quad.ply"), head + "3 0 1 2\n4 0 1 2 0\n3 0 1 2\n")));
    EXPECT_EQ(log.Count(utils::LogEntry::Type::Critical,
                        "Import of mesh polygons from PLY have failed: Non-triangular meshes are not supported.",
                        "tesk::PolygonCallback"),
              1u);
}

TEST(PlyImporter, BrokenFiles)
{
    LogCapture log;
    const std::string good = "ply\nformat binary_little_endian 1.0\nelement vertex 2\nproperty float x\n"
                             "property float y\nproperty float z\nend_header\n";
    // Body shorter than the header promises.
    tesk::PointCloud cloud = MakeCloud(3, false, false);
    // Two vertices of three floats need 24 bytes, but only 20 follow the header.
    tesk::PlyImporter truncated(WriteText(ScratchPath("truncated.ply"), good + std::string(20, '\0')));
    EXPECT_FALSE(truncated.ReadPointCloud(cloud, 0));
    EXPECT_EQ(cloud.GetSize(), 3u) << "a failed read leaves the cloud alone";

    // A header promising a billion vertices in a few bytes must not size
    // buffers from that count.
    std::string lying = good;
    lying.replace(lying.find("vertex 2"), 8, "vertex 1000000000");
    // Offered because the header says so; the failure comes on reading, with one log message.
    tesk::PlyImporter liar(WriteText(ScratchPath("lying.ply"), lying + std::string(24, '\0')));
    EXPECT_EQ(liar.GetPointCloudCount(), 1u);
    log.Clear();
    EXPECT_FALSE(liar.ReadPointCloud(cloud, 0));
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_NE(log.Messages()[0].message.find("declares more vertices or faces than"), std::string::npos);

    // One vertex of three floats takes 12 bytes, and nothing is left for the two billion faces
    // declared.
    std::string lyingFaces = "ply\nformat binary_little_endian 1.0\nelement vertex 1\nproperty float x\n"
                             "property float y\nproperty float z\nelement face 2000000000\n"
                             "property list uchar int vertex_indices\nend_header\n";
    tesk::Mesh mesh;
    EXPECT_FALSE(tesk::PlyImporter(WriteText(ScratchPath("lying_faces.ply"), lyingFaces + std::string(12, '\0')))
                     .ReadMesh(mesh, 0));

    // Not PLY at all, and a broken header: logged by Create, empty result.
    log.Clear();
    const std::string notPly = WriteText(ScratchPath("not.ply"), "solid cube\n");
    EXPECT_FALSE(tesk::Importer::Create(notPly, true));
    const std::string badHeader = WriteText(ScratchPath("bad_header.ply"), "ply\nformat ascii 1.0\nelement\n");
    EXPECT_FALSE(tesk::Importer::Create(badHeader, true));
    const auto messages = log.Messages();
    ASSERT_GE(messages.size(), 2u);
    // Exactly one of the two messages is expected for the non-PLY file, since either the open or
    // the header read may be where it fails.
    EXPECT_EQ(log.Count(utils::LogEntry::Type::Error, "Import failed: Can not open PLY file " + notPly, "") +
                  log.Count(utils::LogEntry::Type::Error, "Import failed: Can not read header data of PLY file " + notPly,
                            ""),
              1u);
    EXPECT_EQ(log.Count(utils::LogEntry::Type::Error, "Import failed: Can not read header data of PLY file " + badHeader,
                        ""),
              1u);

    // Two elements of one name: the counts of one would size the buffers the
    // other's values are written into (six values into room for two).
    log.Clear();
    const std::string twice = WriteText(ScratchPath("two_vertex_elements.ply"),
                                        "ply\nformat ascii 1.0\nelement vertex 6\nproperty float x\nelement vertex 2\n"
                                        "property float x\nproperty float y\nproperty float z\nend_header\n"
                                        "0\n0\n0\n0\n0\n0\n1 2 3\n4 5 6\n");
    // Create refuses the file and logs its own message naming the repeated element.
    EXPECT_FALSE(tesk::Importer::Create(twice, true));
    EXPECT_EQ(log.Count(utils::LogEntry::Type::Error,
                        "Import failed: PLY file " + twice + " declares the element \"vertex\" more than once", ""),
              1u);
}

// Every storage mode and value type reads to the same cloud: binary
// little-endian files with fixed-size records are decoded directly, the rest
// through the library's callbacks, and both must agree value for value.
TEST(PlyImporter, StorageModesAndTypesReadAlike)
{
    struct Layout
    {
        const char* name;
        e_ply_type coordinate, normal, color;
        bool listBefore; // an element with a list property ahead of the vertices
    };
    // Every layout puts a prelude element ahead of the vertices, and one also adds a list property
    // there. This way the vertex rows never start right after the header.
    const Layout layouts[] = {
        {"float_uchar", PLY_FLOAT, PLY_FLOAT, PLY_UCHAR, false},
        {"double_int", PLY_DOUBLE, PLY_FLOAT64, PLY_INT, false},
        {"short_ushort", PLY_SHORT, PLY_INT8, PLY_USHORT, false},
        {"float_float", PLY_FLOAT32, PLY_FLOAT, PLY_FLOAT, false},
        {"list_before", PLY_FLOAT, PLY_FLOAT, PLY_UCHAR, true},
    };
    // For PLY_SHORT, coordinates are truncated before writing: −2.25 becomes −2, 99.5 becomes 99
    // and −0.5 becomes −0.
    const double coordinates[] = {1.5, -2.25, 300.0, -7.0, 0.0, 12.0, 99.5, -0.5, 3.0};
    const double colors[] = {0.0, 17.0, 255.0, 200.0, 128.0, 1.0, 254.0, 3.0, 9.0};
    for (const Layout& layout : layouts)
    {
        std::vector<tesk::PointCloud> results;
        for (e_ply_storage_mode mode : {PLY_LITTLE_ENDIAN, PLY_BIG_ENDIAN, PLY_ASCII})
        {
            SCOPED_TRACE(std::string(layout.name) + " mode " + std::to_string(int(mode)));
            const std::string path = ScratchPath(std::string(layout.name) + std::to_string(int(mode)) + ".ply");
            p_ply ply = ply_create(path.c_str(), mode, nullptr, 0, nullptr);
            ASSERT_TRUE(ply);
            ASSERT_TRUE(ply_add_element(ply, "prelude", 2));
            ASSERT_TRUE(ply_add_property(ply, "a", PLY_INT16, PLY_UCHAR, PLY_UCHAR));
            if (layout.listBefore)
            {
                ASSERT_TRUE(ply_add_list_property(ply, "l", PLY_UCHAR, PLY_INT));
            }
            ASSERT_TRUE(ply_add_element(ply, "vertex", 3));
            ASSERT_TRUE(ply_add_property(ply, "red", layout.color, PLY_UCHAR, PLY_UCHAR));
            // Declared as red, z, y, x, extra, nx, ny, nz, green, blue, so the reader has to find
            // every property by name, with an unread column between them.
            for (const char* name : {"z", "y", "x"})
                ASSERT_TRUE(ply_add_property(ply, name, layout.coordinate, PLY_UCHAR, PLY_UCHAR));
            ASSERT_TRUE(ply_add_property(ply, "extra", PLY_DOUBLE, PLY_UCHAR, PLY_UCHAR));
            for (const char* name : {"nx", "ny", "nz"})
                ASSERT_TRUE(ply_add_property(ply, name, layout.normal, PLY_UCHAR, PLY_UCHAR));
            ASSERT_TRUE(ply_add_property(ply, "green", layout.color, PLY_UCHAR, PLY_UCHAR));
            ASSERT_TRUE(ply_add_property(ply, "blue", layout.color, PLY_UCHAR, PLY_UCHAR));
            ASSERT_TRUE(ply_write_header(ply));
            for (int i = 0; i < 2; ++i)
            {
                ASSERT_TRUE(ply_write(ply, i));
                if (layout.listBefore)
                {
                    // A list row is written as its length 2 followed by the items 5 and 6.
                    for (double v : {2.0, 5.0, 6.0})
                        ASSERT_TRUE(ply_write(ply, v));
                }
            }
            for (int i = 0; i < 3; ++i)
            {
                ASSERT_TRUE(ply_write(ply, colors[3 * i]));
                for (int k = 2; k >= 0; --k)
                    ASSERT_TRUE(ply_write(ply, layout.coordinate == PLY_SHORT ? std::trunc(coordinates[3 * i + k])
                                                                              : coordinates[3 * i + k]));
                // A double far outside the float range sits in the unread extra column; the
                // positions and normals around it must still read correctly.
                ASSERT_TRUE(ply_write(ply, 1e300));
                for (int k = 0; k < 3; ++k)
                    ASSERT_TRUE(ply_write(ply, (layout.normal == PLY_INT8 ? 10 : 0.125) * (k - i)));
                ASSERT_TRUE(ply_write(ply, colors[3 * i + 1]));
                ASSERT_TRUE(ply_write(ply, colors[3 * i + 2]));
            }
            ASSERT_TRUE(ply_close(ply));
            tesk::PointCloud cloud;
            ASSERT_TRUE(cloud.Import(path));
            ASSERT_EQ(cloud.GetSize(), 3u);
            for (int i = 0; i < 3; ++i)
            {
                const glm::vec3 expected(coordinates[3 * i], coordinates[3 * i + 1], coordinates[3 * i + 2]);
                if (layout.coordinate == PLY_SHORT)
                    EXPECT_EQ(cloud.GetPositions()[i], glm::trunc(expected));
                else
                    EXPECT_EQ(cloud.GetPositions()[i], expected);
            }
            results.push_back(std::move(cloud));
        }
        SCOPED_TRACE(layout.name);
        // The three modes must agree byte for byte. Each property holds three vertices of three
        // floats, 3 × sizeof(glm::vec3) bytes, including the colours.
        for (size_t r = 1; r < results.size(); ++r)
            for (const char* property : {"positions", "normals", "colors"})
                EXPECT_EQ(0, std::memcmp(results[0].GetVoidData(property), results[r].GetVoidData(property),
                                         3 * sizeof(glm::vec3)))
                    << property << " of mode " << r;
    }
}

TEST(PlyImporter, TwoImportsOnTwoThreads)
{
    const tesk::PointCloud a = MakeCloud(20000, true, true, 3);
    const tesk::PointCloud b = MakeCloud(30000, false, true, 4);
    const std::string pathA = ScratchPath("a.ply");
    const std::string pathB = ScratchPath("b.ply");
    ASSERT_TRUE(a.Export(pathA));
    ASSERT_TRUE(b.Export(pathB));
    // Each round imports two different files on two threads at once. Both results must match their
    // sources, five times over.
    for (int round = 0; round < 5; ++round)
    {
        tesk::PointCloud backA, backB;
        bool okA = false, okB = false;
        std::thread first([&] { okA = backA.Import(pathA); });
        std::thread second([&] { okB = backB.Import(pathB); });
        first.join();
        second.join();
        ASSERT_TRUE(okA && okB);
        ExpectCloudRoundTrip(a, backA);
        ExpectCloudRoundTrip(b, backB);
    }
}

} // namespace
