// tesk files through the library's front doors: the reader factory, the
// export dispatch and the data model's own Import and Export.

#include <tesk/io/DataBlockExporter.h>
#include <tesk/io/Export.h>
#include <tesk/io/Importer.h>
#include <tesk/io/TeskImporter.h>

#include "BlockContainerTestUtil.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace {

using tesk_test::LogCapture;
using tesk_test::ReadBytes;
using tesk_test::ScratchPath;
using Type = utils::LogEntry::Type;

// Holds the three entry counts an importer reports, compared as a whole so that one EXPECT_EQ
// checks all of them.
struct Counts
{
    unsigned clouds, scans, meshes;
    bool operator==(const Counts& o) const { return clouds == o.clouds && scans == o.scans && meshes == o.meshes; }
};

// Lets gtest print a Counts value in failure messages.
std::ostream& operator<<(std::ostream& out, const Counts& c)
{
    return out << c.clouds << " clouds, " << c.scans << " scans, " << c.meshes << " meshes";
}

Counts CountsOf(tesk::Importer& importer)
{
    return {importer.GetPointCloudCount(), importer.GetScanCount(), importer.GetMeshCount()};
}

TEST(TeskImporter, PointCloudWrittenAndReadThroughTheFrontDoorsIsEqual)
{
    const tesk::PointCloud cloud = tesk_test::MakeCloud(257, 21);
    const std::string path = ScratchPath("cloud.tesk");
    ASSERT_TRUE(tesk::ExportPointCloud(cloud, path));

    auto importer = tesk::Importer::Create(path, true);
    ASSERT_TRUE(importer);
    // Create chooses the reader from the path; the cast checks that a .tesk file gets the
    // TeskImporter.
    EXPECT_TRUE(dynamic_cast<tesk::TeskImporter*>(importer.get()));
    EXPECT_EQ(CountsOf(*importer), (Counts{1, 0, 0}));
    tesk::PointCloud read;
    ASSERT_TRUE(importer->ReadPointCloud(read, 0));
    tesk_test::ExpectSameCloud(cloud, read);

    tesk::PointCloud imported;
    ASSERT_TRUE(imported.Import(path));
    tesk_test::ExpectSameCloud(cloud, imported);
    const std::string again = ScratchPath("again.tesk");
    ASSERT_TRUE(imported.Export(again));
    // Re-exporting the imported cloud gives identical bytes, so the writer's output depends only
    // on the data.
    EXPECT_EQ(ReadBytes(path), ReadBytes(again));
}

TEST(TeskImporter, ScansWithAndWithoutTimestampReadBackEqual)
{
    // The stamps cover an absent value, an ordinary value, NaN and a large negative value.
    const std::optional<double> stamps[] = {std::nullopt, 17.5, std::numeric_limits<double>::quiet_NaN(),
                                            -std::numeric_limits<double>::max() / 2};
    for (const std::optional<double>& stamp : stamps) {
        SCOPED_TRACE(stamp ? std::to_string(*stamp) : "none");
        const tesk::Scan scan = tesk_test::MakeScan(16, 9, 60, stamp);
        const std::string path = ScratchPath("scan.TESK"); // kinds are found in any case
        ASSERT_TRUE(tesk::ExportScan(scan, path));

        auto importer = tesk::Importer::Create(path, true);
        ASSERT_TRUE(importer);
        // Its points block is the scan's own, not a free-standing cloud.
        EXPECT_EQ(CountsOf(*importer), (Counts{0, 1, 0}));
        tesk::Scan read;
        ASSERT_TRUE(importer->ReadScan(read, 0));
        tesk_test::ExpectSameScan(scan, read);

        tesk::Scan imported;
        ASSERT_TRUE(imported.Import(path));
        tesk_test::ExpectSameScan(scan, imported);
        const std::string again = ScratchPath("again.tesk");
        ASSERT_TRUE(imported.Export(again));
        EXPECT_EQ(ReadBytes(path), ReadBytes(again));
    }
}

TEST(TeskImporter, MeshesReadBackEqualAndEmptyVerticesLeaveNoVertexBlock)
{
    tesk::Mesh mesh;
    // Six vertices, three triangles indexing them and one diffuse texture name.
    mesh.points = std::make_shared<tesk::PointCloud>(tesk_test::MakeCloud(6, 4));
    mesh.faces = std::make_shared<tesk::Triangulation>();
    mesh.faces->SetFaces({{0, 1, 2}, {3, 4, 5}, {5, 4, 0}});
    mesh.material = std::make_shared<tesk::MaterialModel>();
    mesh.material->SetTextureFile(tesk::MaterialTextures::Diffuse, "wood.png");
    const std::string path = ScratchPath("mesh.tesk");
    ASSERT_TRUE(tesk::ExportMesh(mesh, path));

    tesk::Mesh imported;
    ASSERT_TRUE(imported.Import(path));
    tesk_test::ExpectSameCloud(*mesh.points, *imported.points);
    EXPECT_EQ(imported.faces->GetFaces(), mesh.faces->GetFaces());
    EXPECT_EQ(imported.material->GetTextureFile(tesk::MaterialTextures::Diffuse), "wood.png");
    const std::string again = ScratchPath("again.tesk");
    ASSERT_TRUE(imported.Export(again));
    EXPECT_EQ(ReadBytes(path), ReadBytes(again));

    // Empty vertex clouds (a cloud or a scan) are stored without a block.
    for (bool scan : {false, true}) {
        tesk::Mesh empty;
        empty.points = scan ? std::make_shared<tesk::Scan>() : std::make_shared<tesk::PointCloud>();
        ASSERT_TRUE(tesk::ExportMesh(empty, path));
        // A Python helper decodes the file, so the stored entries and flags are checked apart from
        // the library's own reader; only the mesh entry is present.
        const nlohmann::json file = tesk_test::DecodeWithPython(path);
        ASSERT_EQ(file["entries"].size(), 1u);
        // The flags still record whether the empty vertices were a scan (0x02) or a plain cloud
        // (0x00).
        EXPECT_EQ(file["entries"][0]["body"]["flags"], scan ? 0x02 : 0x00);
        auto importer = tesk::Importer::Create(path, true);
        ASSERT_TRUE(importer);
        EXPECT_EQ(CountsOf(*importer), (Counts{0, 0, 1}));
        tesk::Mesh read;
        ASSERT_TRUE(importer->ReadMesh(read, 0));
        // With no vertex block stored, the read mesh has no points object at all.
        EXPECT_FALSE(read.points);
    }
}

TEST(TeskImporter, FreeStandingCloudsAreCountedBesideScans)
{
    const std::string path = ScratchPath("mixed.tesk");
    const tesk::Scan scan = tesk_test::MakeScan(4, 4, 7, std::nullopt);
    {
        // Scoped so that the exporter is gone before the file is opened for reading.
        tesk::io::DataBlockExporter exporter;
        ASSERT_TRUE(exporter.OpenFile(path, true));
        exporter.WritePointCloud(tesk_test::MakeCloud(3));
        exporter.WriteScan(scan);
    }
    auto importer = tesk::Importer::Create(path, true);
    ASSERT_TRUE(importer);
    // Beside the free-standing cloud, the scan's points are counted as a second cloud here, and
    // cloud 1 reads back equal to the scan.
    EXPECT_EQ(CountsOf(*importer), (Counts{2, 1, 0}));
    tesk::PointCloud points;
    ASSERT_TRUE(importer->ReadPointCloud(points, 1));
    tesk_test::ExpectSameCloud(scan, points);
}

TEST(TeskImporter, UnreadableFileIsLoggedAndMissingFileThrows)
{
    // The Python helper builds a file from its "never-closed" case, which the importer then cannot
    // open.
    const std::string path = tesk_test::BuildWithPython("never-closed");
    LogCapture log;
    EXPECT_FALSE(tesk::Importer::Create(path, true));
    // Create returns null and logs exactly one error naming the path.
    EXPECT_EQ(log.Count(Type::Error, "Import failed: Can not open file \"" + path + "\"", ""), 1u);

    tesk::PointCloud cloud;
    EXPECT_FALSE(cloud.Import(path));

    const std::string missing = ScratchPath("missing.tesk");
    // A path that does not exist is not logged; Create throws std::logic_error instead.
    EXPECT_THROW(tesk::Importer::Create(missing, true), std::logic_error);
}

} // namespace
