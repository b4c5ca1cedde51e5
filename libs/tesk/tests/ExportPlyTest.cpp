// The PLY writers byte by byte: header lines, record layout, colour bytes, the
// scan's grid and camera elements, and the failures with their exact messages.

#include "PlyTestUtil.h"

#include <tesk/core/SpaceDefinition.h>
#include <tesk/io/ExportPly.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace tesk_test;

namespace {

// Short alias for the log type used in the Count checks below.
const utils::LogEntry::Type ERROR = utils::LogEntry::Type::Error;

struct PlyFile
{
    std::string header;
    std::string body;
};

PlyFile Split(const std::string& bytes)
{
    // "end_header\n" is 11 bytes, so the header keeps it and the body starts right after. With no
    // marker both parts are empty and the size checks fail.
    const size_t end = bytes.find("end_header\n");
    if (end == std::string::npos)
        return {};
    return {bytes.substr(0, end + 11), bytes.substr(end + 11)};
}

// Reads a T at any byte offset through memcpy, so alignment does not matter. An offset running
// past the end gives a value-initialized T instead of reading past the string.
template <typename T>
T At(const std::string& body, size_t offset)
{
    T value{};
    if (offset + sizeof(T) <= body.size())
        std::memcpy(&value, body.data() + offset, sizeof(T));
    return value;
}

TEST(ExportPly, PointCloudLayoutAndColourBytes)
{
    tesk::PointCloud cloud = MakeCloud(3, true, true);
    float* colors = static_cast<float*>(cloud.GetVoidData(tesk::PointCloud::COLORS));
    const float channels[9] = {1.0f, 0.5f, 0.0f, 1.2f, -0.2f, 0.999f, 0.25f, 0.75f, 0.1f};
    // Nine floats overwrite the colours, three per point, matching the red, green and blue bytes
    // in the header.
    std::memcpy(colors, channels, sizeof(channels));
    const std::string path = ScratchPath("cloud.ply");
    ASSERT_TRUE(tesk::ExportPlyPointCloud(cloud, path));
    const PlyFile file = Split(ReadText(path));
    EXPECT_EQ(file.header, "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\n"
                           "property float y\nproperty float z\nproperty float nx\nproperty float ny\n"
                           "property float nz\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n"
                           "end_header\n");
    // Each vertex takes 27 bytes: 12 for the position, 12 for the normal and 3 for the colour.
    ASSERT_EQ(file.body.size(), 3u * 27);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(At<glm::vec3>(file.body, 27 * i), cloud.GetPositions()[i]);
        EXPECT_EQ(At<glm::vec3>(file.body, 27 * i + 12), cloud.GetNormals()[i]);
    }
    // c × 255 truncated, low byte kept: 1.2 wraps to 50, -0.2 to 205 (-51).
    const uint8_t expected[9] = {255, 127, 0, 50, 205, 254, 63, 191, 25};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(At<uint8_t>(file.body, 27 * (i / 3) + 24 + i % 3), expected[i]) << i;
}

TEST(ExportPly, FourFloatColoursKeepTheirChannels)
{
    // Colours held as r, g, b, a per point must not be read three floats at a
    // time, which would shift every point after the first.
    tesk::PointCloud cloud = MakeCloud(3, false, false);
    cloud.AddProperty(tesk::PointCloud::COLORS, tesk::DataType::Vec4);
    float* colors = static_cast<float*>(cloud.GetVoidData(tesk::PointCloud::COLORS));
    const float rgba[12] = {1, 0, 0, 1, 0, 1, 0, 0.5f, 0, 0, 1, 0};
    std::memcpy(colors, rgba, sizeof(rgba));
    const std::string path = ScratchPath("rgba.ply");
    ASSERT_TRUE(tesk::ExportPlyPointCloud(cloud, path));
    const PlyFile file = Split(ReadText(path));
    // Each vertex takes 15 bytes, 12 for the position and 3 for the colour. Alpha is not written,
    // so (0, 1, 0, 0.5) gives 0, 255, 0.
    ASSERT_EQ(file.body.size(), 3u * 15);
    const uint8_t expected[9] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(At<uint8_t>(file.body, 15 * (i / 3) + 12 + i % 3), expected[i]) << i;
}

TEST(ExportPly, ScanGridAndCamera)
{
    tesk::Scan scan;
    scan.AddProperty(tesk::PointCloud::NORMALS, tesk::DataType::Vec3);
    scan.SetResolution({2, 1});
    // Only cell (1, 0) gets a point, yet the grid's free cell (0, 0) still gets a zero record.
    const uint32_t index = scan.AddPointAt(1, 0);
    static_cast<glm::vec3*>(scan.GetVoidData(tesk::PointCloud::POSITIONS))[index] = {1, 2, 3};
    static_cast<glm::vec3*>(scan.GetVoidData(tesk::PointCloud::NORMALS))[index] = {0, 0, 1};
    scan.SetCameraPosition({4, 5, 6});
    // glm::mat3 is built from columns, so its stored order 0,1,0, -1,0,0, 0,0,1 is what the file's
    // axes hold.
    const glm::mat3 basis(glm::vec3(0, 1, 0), glm::vec3(-1, 0, 0), glm::vec3(0, 0, 1));
    scan.SetCameraBasis(basis, utils::QUREN_CAMERA_SPACE);
    tesk::ScanCameraParams params;
    params.fx = 500;
    params.fy = 510;
    params.cx = 320;
    params.cy = 240;
    params.k1 = 1;
    params.k2 = 2;
    params.k3 = 3;
    params.p1 = 4;
    params.p2 = 5;
    scan.SetCameraParams(params);

    const std::string path = ScratchPath("scan.ply");
    ASSERT_TRUE(tesk::ExportPlyScan(scan, path));
    const PlyFile file = Split(ReadText(path));
    // Everything before "element vertex" is compared exactly; the space id reads N/A here.
    EXPECT_EQ(file.header.substr(0, file.header.find("element vertex")),
              "ply\nformat binary_little_endian 1.0\nobj_info Tarvesko PLY PointCloud (Width = 2; Height = 1Ordered)\n"
              "obj_info Point space id: N/A\nobj_info Exported by TESK PLY exporter.\n");
    EXPECT_NE(file.header.find("element vertex 2\n"), std::string::npos);
    EXPECT_NE(file.header.find("element camera 1\nproperty float view_px\n"), std::string::npos);
    EXPECT_NE(file.header.find("property float cm8\nelement distortion_matrix 1\n"), std::string::npos);
    EXPECT_NE(file.header.find("property float dm14\nelement camera_resolution 1\nproperty float width\n"
                               "property float height\nend_header\n"),
              std::string::npos);
    // 2 vertices × 24 bytes (position and normal) plus 3 position, 9 axis, 9 camera, 15 distortion
    // and 2 resolution floats at 4 bytes each: 48 + 152 = 200.
    ASSERT_EQ(file.body.size(), 2u * 24 + (3 + 9 + 9 + 15 + 2) * 4);
    std::vector<float> values(file.body.size() / 4);
    std::memcpy(values.data(), file.body.data(), file.body.size());
    const std::vector<float> expected = {
        0, 0, 0, 0, 0, 0,                               // free cell (0, 0)
        1, 2, 3, 0, 0, 1,                               // cell (1, 0)
        4, 5, 6,                                        // camera position
        0, 1, 0, -1, 0, 0, 0, 0, 1,                     // axes: columns of the basis
        500, 0, 320, 0, 510, 0, 240, 0, 0,              // cy in cm6
        1, 2, 4, 5, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    // k1 k2 p1 p2 k3
        2, 1};
    // Two vertex records, the camera position, the axes, the camera matrix, 15 distortion values
    // and finally width 2 and height 1.
    EXPECT_EQ(values, expected);
}

TEST(ExportPly, ScanSpaces)
{
    tesk::Scan scan;
    scan.SetResolution({1, 1});
    const uint32_t index = scan.AddPointAt(0, 0);
    static_cast<glm::vec3*>(scan.GetVoidData(tesk::PointCloud::POSITIONS))[index] = {1, 2, 3};
    struct Case
    {
        utils::SpaceDefinition space;
        std::string id;
    };
    utils::SpaceDefinition custom;
    custom.id = "my space";
    const Case cases[] = {{utils::TESK_MARKER_SPACE, "Quren Marker"},
                          {utils::TESK_CAMERA_SPACE, "Quren Camera"},
                          {custom, "my space"}};
    for (const Case& c : cases)
    {
        // The same scan is written once per space, overwriting the same file.
        scan.SetSpace(c.space);
        const std::string path = ScratchPath("space.ply");
        ASSERT_TRUE(tesk::ExportPlyScan(scan, path));
        const PlyFile file = Split(ReadText(path));
        EXPECT_NE(file.header.find("obj_info Point space id: " + c.id + "\n"), std::string::npos) << c.id;
        // The point is converted into the standard space, the custom one kept.
        tesk::Scan expected(scan);
        if (c.space.category != utils::SpaceCategory::Custom)
        {
            ASSERT_TRUE(expected.TransformToSpace(c.id == "Quren Marker" ? utils::QUREN_MARKER_SPACE
                                                                         : utils::QUREN_CAMERA_SPACE));
        }
        EXPECT_EQ(At<glm::vec3>(file.body, 0), expected.GetPositions()[0]) << c.id;
    }
}

TEST(ExportPly, MeshFaces)
{
    tesk::Mesh mesh;
    mesh.points = std::make_shared<tesk::PointCloud>(MakeCloud(4, false, false));
    mesh.faces = std::make_shared<tesk::Triangulation>();
    mesh.faces->GetFaces() = {{0, 1, 2}, {2, 1, 3}};
    const std::string path = ScratchPath("mesh.ply");
    ASSERT_TRUE(tesk::ExportPlyMesh(mesh, path));
    PlyFile file = Split(ReadText(path));
    EXPECT_NE(file.header.find("element face 2\nproperty list uchar int vertex_indices\nend_header\n"),
              std::string::npos);
    // Each vertex takes 12 bytes (position only). Each face takes 13: a uchar count of 3 plus
    // three 4-byte ints. So face 0 starts at 48 and face 1 at 61.
    ASSERT_EQ(file.body.size(), 4u * 12 + 2 * 13);
    EXPECT_EQ(At<uint8_t>(file.body, 48), 3);
    EXPECT_EQ(At<glm::ivec3>(file.body, 49), glm::ivec3(0, 1, 2));
    EXPECT_EQ(At<uint8_t>(file.body, 61), 3);
    EXPECT_EQ(At<glm::ivec3>(file.body, 62), glm::ivec3(2, 1, 3));

    // A mesh with zero faces still exports, with a face count of 0 and only vertex records.
    mesh.faces->GetFaces().clear();
    ASSERT_TRUE(tesk::ExportPlyMesh(mesh, path));
    file = Split(ReadText(path));
    EXPECT_NE(file.header.find("element face 0\n"), std::string::npos);
    EXPECT_EQ(file.body.size(), 4u * 12);
}

TEST(ExportPly, FailuresAreLoggedOnceAndFalse)
{
    LogCapture log;
    const std::string emptyPath = ScratchPath("empty.ply");
    EXPECT_FALSE(tesk::ExportPlyPointCloud(tesk::PointCloud(), emptyPath));
    EXPECT_EQ(log.Count(ERROR, "PLY header building failed: Can not export mesh without points.",
                        "tesk::ExportPlyPointCloud"),
              1u);
    // Nothing is written when the header cannot be built, so the file reads back empty.
    EXPECT_EQ(ReadText(emptyPath), "");

    tesk::Mesh mesh;
    EXPECT_FALSE(tesk::ExportPlyMesh(mesh, emptyPath));
    // The mesh without points reports through the point cloud's message and caller, so that
    // entry's count reaches 2.
    EXPECT_EQ(log.Count(ERROR, "PLY header building failed: Can not export mesh without points.",
                        "tesk::ExportPlyPointCloud"),
              2u);
    mesh.points = std::make_shared<tesk::PointCloud>(MakeCloud(3, false, false));
    EXPECT_FALSE(tesk::ExportPlyMesh(mesh, emptyPath));
    EXPECT_EQ(log.Count(ERROR,
                        "PLY header building failed: Can not export mesh without faces. Did you mean export point "
                        "cloud?",
                        "tesk::ExportPlyPointCloud"),
              1u);

    // An index beyond the signed 32-bit range is refused by the library.
    mesh.faces = std::make_shared<tesk::Triangulation>();
    // 4294967295 = 2^32 − 1 does not fit the signed int used for face indices, whose largest value
    // is 2147483647.
    mesh.faces->GetFaces() = {{0, 1, 4294967295u}};
    EXPECT_FALSE(tesk::ExportPlyMesh(mesh, ScratchPath("far.ply")));
    EXPECT_EQ(log.Count(ERROR,
                        "PLY header building failed: PLY body writing failed: Unable to write value \"4294967295\"",
                        "tesk::ExportPlyPointCloud"),
              1u);

    // A face past the vertices would point nowhere in the written file.
    mesh.faces->GetFaces() = {{0, 1, 2}, {0, 1, 3}};
    // With 3 vertices only indices 0 to 2 exist, so face 1's index 3 points past them.
    EXPECT_FALSE(tesk::ExportPlyMesh(mesh, ScratchPath("past.ply")));
    EXPECT_EQ(log.Count(ERROR,
                        "PLY header building failed: PLY body writing failed: Face 1 refers to vertex 3 past the 3 "
                        "vertices.",
                        "tesk::ExportPlyPointCloud"),
              1u);

    const std::string unwritable = ScratchPath("missing_dir") + "/x.ply";
    // The folder does not exist, so the file cannot be opened.
    EXPECT_FALSE(tesk::ExportPlyScan(tesk::Scan(), unwritable));
    EXPECT_EQ(log.Count(ERROR, "PLY header building failed: Unable to open file \"" + unwritable + "\" for writing.",
                        "tesk::ExportPlyScan"),
              1u);
    // Six entries: empty cloud, mesh without points, without faces, oversized index, index past
    // vertices, and the unwritable path.
    EXPECT_EQ(log.Count(), 6u) << "each failure is logged once";
}

} // namespace
