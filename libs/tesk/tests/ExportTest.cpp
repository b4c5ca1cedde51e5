// Export by file kind: the exporter picked by extension, the failures of the
// dispatch with their exact messages, and the lists of exportable kinds.

#include "PlyTestUtil.h"

#include <tesk/io/Export.h>

#include <gtest/gtest.h>

using namespace tesk_test;

namespace {

// Shorthand for the severity under which every dispatch failure below is counted.
const utils::LogEntry::Type ERROR = utils::LogEntry::Type::Error;

// A three-point cloud with one triangle over indices 0, 1 and 2, held through shared pointers, so
// the PLY writer has a face to write and its header reads "element face 1".
tesk::Mesh MakeMesh()
{
    tesk::Mesh mesh;
    mesh.points = std::make_shared<tesk::PointCloud>(MakeCloud(3, false, false));
    mesh.faces = std::make_shared<tesk::Triangulation>();
    mesh.faces->GetFaces().push_back({0, 1, 2});
    return mesh;
}

// A 2 by 1 scan with a single point at column 1 of row 0; its position is written straight into
// the raw position buffer at the index AddPointAt returned, so the scan is not empty and can be
// exported.
tesk::Scan MakeScan()
{
    tesk::Scan scan;
    scan.SetResolution({2, 1});
    const uint32_t index = scan.AddPointAt(1, 0);
    static_cast<glm::vec3*>(scan.GetVoidData(tesk::PointCloud::POSITIONS))[index] = {1, 2, 3};
    return scan;
}

// Mixed-case and upper-case extensions must reach the same PLY writer as lower case; each file is
// recognised by a marker of its writer, and all three exports together must leave the log empty.
TEST(Export, ExtensionPicksTheExporterCaseInsensitively)
{
    LogCapture log;
    const tesk::PointCloud cloud = MakeCloud(4, true, false);
    const std::string cloudPath = ScratchPath("cloud.PLY");
    ASSERT_TRUE(tesk::ExportPointCloud(cloud, cloudPath));
    // compare(0, 4, ...) returns 0 only when the file starts with the PLY magic line.
    EXPECT_EQ(ReadText(cloudPath).compare(0, 4, "ply\n"), 0);

    const std::string scanPath = ScratchPath("scan.Ply");
    ASSERT_TRUE(tesk::ExportScan(MakeScan(), scanPath));
    EXPECT_NE(ReadText(scanPath).find("Tarvesko PLY PointCloud"), std::string::npos);

    const std::string meshPath = ScratchPath("mesh.ply");
    ASSERT_TRUE(tesk::ExportMesh(MakeMesh(), meshPath));
    EXPECT_NE(ReadText(meshPath).find("element face 1"), std::string::npos);
    EXPECT_EQ(log.Count(), 0u);
}

TEST(Export, RefusedPathsAreLoggedAndFalse)
{
    LogCapture log;
    const tesk::PointCloud cloud = MakeCloud(4, false, false);
    const tesk::Scan scan = MakeScan();
    const tesk::Mesh mesh = MakeMesh();

    // No kind: the quoted part is fs::GetExtension of the path.
    EXPECT_FALSE(tesk::ExportPointCloud(cloud, ScratchPath("x.Tar.GZ")));
    // The quoted kind is lower-cased and keeps every dot-separated part after the name: "x.Tar.GZ"
    // gives "tar.gz", while a path with no dot at all gives the whole name, "NoDot" becoming
    // "nodot".
    EXPECT_EQ(log.Count(ERROR, "Point cloud export failed: Unknown file type \"tar.gz\" for export.",
                        "tesk::ExportPointCloud"),
              1u);
    EXPECT_FALSE(tesk::ExportScan(scan, "NoDot"));
    EXPECT_EQ(log.Count(ERROR, "Scan export failed: Unknown file type \"nodot\" for export.", "tesk::ExportScan"), 1u);

    // Known kinds without an exporter for the object.
    for (const char* kind : {"kdat", "bvh", "jpg", "png", "gif", "bmp"})
    {
        const std::string path = ScratchPath(std::string("x.") + kind);
        // Every kind in this list is a known file type that has no mesh writer, so the message
        // differs from the unknown-kind message above.
        EXPECT_FALSE(tesk::ExportMesh(mesh, path));
        EXPECT_EQ(log.Count(ERROR, std::string("Mesh export failed: There is no exporter for file type \"") + kind + "\".",
                            "tesk::ExportMesh"),
                  1u)
            << kind;
    }
    EXPECT_FALSE(tesk::ExportPointCloud(cloud, ScratchPath("x.exr")));
    EXPECT_EQ(log.Count(ERROR, "Point cloud export failed: There is no exporter for file type \"exr\".",
                        "tesk::ExportPointCloud"),
              1u);
    EXPECT_FALSE(tesk::ExportScan(scan, ScratchPath("x.obj")));
    EXPECT_EQ(log.Count(ERROR, "Scan export failed: There is no exporter for file type \"obj\".", "tesk::ExportScan"),
              1u);

    // An exporter's own failure is logged by the exporter only.
    log.Clear();
    // An empty cloud passes dispatch and is refused by the PLY writer itself; a single entry under
    // that writer's caller name shows that the dispatcher adds nothing of its own.
    EXPECT_FALSE(tesk::ExportPointCloud(tesk::PointCloud(), ScratchPath("empty.ply")));
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Messages()[0].caller, "tesk::ExportPlyPointCloud");
}

// Whether a kind has an exporter for T, found by trying it on an object the
// exporters refuse anyway (an empty one), so no file is needed.
template <typename T, typename F>
bool HasExporter(F exportFunction, const T& object, fs::FileType kind)
{
    LogCapture log;
    // The object is empty and the folder does not exist, so any real writer fails for its own
    // reason; only the dispatch message marks a missing writer, and any other message or none
    // counts as present.
    exportFunction(object, "/nonexistent/dir/x." + fs::ToString(kind));
    for (const LogMessage& m : log.Messages())
        if (m.message.find("There is no exporter for file type") != std::string::npos)
            return false;
    return true;
}

// Each expected list is the candidate kinds, in table order, filtered by probing, so EXPECT_EQ
// checks both which kinds are listed and their order.
TEST(Export, KindListsFollowTheTablesInTheirOrder)
{
    using fs::FileType;
    // filter takes the vector by value and uses erase-remove, which drops the kinds that fail the
    // probe and keeps the rest in their relative order.
    const auto filter = [](std::vector<FileType> kinds, auto has) {
        kinds.erase(std::remove_if(kinds.begin(), kinds.end(), [&](FileType k) { return !has(k); }), kinds.end());
        return kinds;
    };
    const tesk::PointCloud cloud;
    const tesk::Scan scan;
    const tesk::Mesh mesh;
    EXPECT_EQ(tesk::GetExportSupportedTypesWithPointCloud(),
              filter({FileType::TESK, FileType::PLY},
                     [&](FileType k) { return HasExporter(&tesk::ExportPointCloud, cloud, k); }));
    EXPECT_EQ(tesk::GetExportSupportedTypesWithScan(),
              filter({FileType::TESK, FileType::EXR, FileType::PLY},
                     [&](FileType k) { return HasExporter(&tesk::ExportScan, scan, k); }));
    const std::vector<FileType> meshKinds = filter(
        {FileType::TESK, FileType::PLY, FileType::DAE, FileType::OBJ, FileType::FBX, FileType::STL},
        [&](FileType k) { return HasExporter(&tesk::ExportMesh, mesh, k); });
    EXPECT_EQ(tesk::GetExportSupportedTypesWithMesh(), meshKinds);
    // The mesh list and the mesh-with-material list must be identical.
    EXPECT_EQ(tesk::GetExportSupportedTypesWithMeshMaterial(), meshKinds);
    // PLY must appear in each of the three object lists.
    for (const auto& list : {tesk::GetExportSupportedTypesWithPointCloud(), tesk::GetExportSupportedTypesWithScan(),
                             tesk::GetExportSupportedTypesWithMesh()})
        EXPECT_NE(std::find(list.begin(), list.end(), FileType::PLY), list.end());
}

} // namespace
