/*
 * Checks DataBlockImporter mostly by round trip: objects are written with ExportTesk or
 * DataBlockExporter, read back, compared with the originals and written again to prove the rewrite
 * is byte-identical. Files are also checked against an independent Python reader
 * (DecodeWithPython). Older-version and malformed files come from its writer (BuildWithPython).
 * The second half damages good files. Targeted pokes at counts, lengths and offsets must be
 * refused with a specific logged error before any large allocation. Every single-byte change or
 * truncation must end in a read or a refusal. Assertions depend on the exact log texts and
 * sources.
 */
#include <tesk/io/DataBlockExporter.h>
#include <tesk/io/DataBlockImporter.h>
#include <tesk/io/ExportTesk.h>

#include "BlockContainerTestUtil.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using tesk::io::DataBlockExporter;
using tesk::io::DataBlockImporter;
using tesk_test::Bytes;
using tesk_test::LogCapture;
using tesk_test::ReadBytes;
using tesk_test::ScratchPath;
using Type = utils::LogEntry::Type;

// True when a message of that type from that source contains the text.
bool Logged(const LogCapture& log, Type type, const std::string& text, const std::string& source)
{
    // Matching a substring lets tests check only the fixed start of messages that end in variable
    // detail.
    for (const tesk_test::LogMessage& m : log.Messages())
        if (m.type == type && m.caller == source && m.message.find(text) != std::string::npos)
            return true;
    return false;
}

// Joins all captured messages, one per line, to print as context when an assertion fails.
std::string Dump(const LogCapture& log)
{
    std::string all;
    for (const tesk_test::LogMessage& m : log.Messages())
        all += m.caller + ": " + m.message + "\n";
    return all;
}

// Writing what was read gives the same file again.
template <typename T>
void ExpectRewriteIdentical(const T& object, const std::string& original)
{
    // The rewrite goes next to the original under a suffixed name, so the two files can be
    // compared byte for byte.
    const std::string again = original + ".again.tesk";
    ASSERT_TRUE(tesk::ExportTesk(object, again));
    EXPECT_EQ(ReadBytes(original), ReadBytes(again)) << "rewrite of " << original << " differs";
}

// The independent reader yields numbers as doubles; narrowing back to float lets stored float
// fields be compared with exact equality.
float F(const nlohmann::json& value)
{
    return static_cast<float>(value.get<double>());
}

// ------------------------------------------------------------- round trips

TEST(DataBlockImporter, PointCloudsReadBackEqualAndRewriteByteForByte)
{
    struct Case
    {
        const char* name;
        tesk::PointCloud cloud;
    };
    // A cloud with its space removed takes the import path that warns about a missing space.
    tesk::PointCloud noSpace = tesk_test::MakeCloud(7, 5);
    noSpace.SetSpace(std::nullopt);
    Case cases[] = {
        {"empty", tesk::PointCloud()},
        {"one", tesk_test::MakeCloud(1, 3)},
        {"many", tesk_test::MakeCloud(1000, 4)},
        {"nospace", noSpace},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = ScratchPath(std::string(c.name) + ".tesk");
        // Each case gets its own file, so the rewrite check compares against this case's bytes.
        ASSERT_TRUE(tesk::ExportTesk(c.cloud, path));

        LogCapture log;
        DataBlockImporter importer;
        ASSERT_TRUE(importer.OpenFile(path));
        EXPECT_EQ(importer.GetPointCloudCount(), 1u);
        EXPECT_EQ(importer.GetScanCount(), 0u);
        EXPECT_EQ(importer.GetMeshCount(), 0u);
        tesk::PointCloud read = tesk_test::MakeCloud(3, 9); // stale content must go
        ASSERT_TRUE(importer.ReadPointCloud(read, 0)) << Dump(log);
        tesk_test::ExpectSameCloud(c.cloud, read);
        // The no-space warning must appear exactly for a cloud without a space and never for the
        // others.
        EXPECT_EQ(Logged(log, Type::Warning, "Imported point cloud has no space defined.",
                         "tesk::io::PointCloudDataBlock::ImportInternal"),
                  !c.cloud.HasSpace());
        // Writing the read cloud must reproduce the file, which shows nothing was lost or
        // reordered.
        ExpectRewriteIdentical(read, path);
    }
}

TEST(DataBlockImporter, ScansReadBackEqualWithTheirTimestamps)
{
    struct Case
    {
        const char* name;
        tesk::Scan scan;
    };
    // Timestamps cover a fractional value, none, NaN, zero and -1; the empty case has a 3 x 2 grid
    // with no points.
    Case cases[] = {
        {"timestamp", tesk_test::MakeScan(40, 30, 500, 1234567.875)},
        {"notimestamp", tesk_test::MakeScan(40, 30, 500, std::nullopt)},
        {"nan", tesk_test::MakeScan(5, 4, 20, std::numeric_limits<double>::quiet_NaN())},
        {"zero", tesk_test::MakeScan(5, 4, 20, 0.0)},
        {"empty", tesk_test::MakeScan(3, 2, 0, std::nullopt)},
        {"full", tesk_test::MakeScan(6, 5, 30, -1.0)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = ScratchPath(std::string(c.name) + ".tesk");
        ASSERT_TRUE(tesk::ExportTesk(c.scan, path));

        LogCapture log;
        DataBlockImporter importer;
        ASSERT_TRUE(importer.OpenFile(path));
        // A scan is stored as two blocks, its points as point cloud 0 and the scan block itself.
        EXPECT_EQ(importer.GetPointCloudCount(), 1u);
        EXPECT_EQ(importer.GetScanCount(), 1u);
        tesk::Scan read;
        ASSERT_TRUE(importer.ReadScan(read, 0)) << Dump(log);
        tesk_test::ExpectSameScan(c.scan, read);
        ExpectRewriteIdentical(read, path);

        // The points block alone reads as a plain cloud.
        tesk::PointCloud points;
        ASSERT_TRUE(importer.ReadPointCloud(points, 0));
        tesk_test::ExpectSameCloud(c.scan, points);
    }
}

TEST(DataBlockImporter, MeshesReadBackWithTheirPartsAndFlags)
{
    // Builds a triangulation from a face list; an empty list still yields an object, which the
    // exporter leaves out (see emptycloud).
    auto faces = [](std::vector<glm::uvec3> list) {
        auto t = std::make_shared<tesk::Triangulation>();
        t->SetFaces(list);
        return t;
    };
    // All three colours, a shininess and two of the three texture slots are set; the Normal slot
    // stays unset and is written as an empty name.
    auto material = std::make_shared<tesk::MaterialModel>();
    material->SetMaterialColor(tesk::MaterialColors::Ambient, tesk::Color4b(1, 2, 3, 4));
    material->SetMaterialColor(tesk::MaterialColors::Diffuse, tesk::Color4b(250, 128, 0, 255));
    material->SetMaterialColor(tesk::MaterialColors::Specular, tesk::Color4b(9, 8, 7, 0));
    material->SetMaterialShininess(77);
    material->SetTextureFile(tesk::MaterialTextures::Diffuse, "tex/diffuse.png");
    material->SetTextureFile(tesk::MaterialTextures::Displace, "d\xc3\xa9place.exr");

    struct Case
    {
        const char* name;
        tesk::Mesh mesh;
        uint8_t flags;
        std::vector<std::string> blocks; // in file order
    };
    auto mesh = [](std::shared_ptr<tesk::PointCloud> p, std::shared_ptr<tesk::Triangulation> f,
                   std::shared_ptr<tesk::MaterialModel> m) {
        tesk::Mesh result;
        result.points = std::move(p);
        result.faces = std::move(f);
        result.material = std::move(m);
        return result;
    };
    const auto cloud = std::make_shared<tesk::PointCloud>(tesk_test::MakeCloud(4, 11));
    const auto scan = std::make_shared<tesk::Scan>(tesk_test::MakeScan(3, 3, 4, 5.5));
    // Mesh flags: 0x01 vertices present, 0x02 vertices are a scan, 0x04 faces present, 0x08
    // material present. Empty parts are not written: an empty cloud and empty faces give 0x00 and
    // only the mesh block, and an empty scan keeps only the 0x02 bit.
    Case cases[] = {
        {"full", mesh(cloud, faces({{0, 1, 2}, {1, 2, 3}}), material), 0x0D,
         {"PointCloudDataBlock", "TriangulationDataBlock", "MaterialDataBlock", "MeshDataBlock"}},
        {"scanvertices", mesh(scan, faces({{0, 1, 2}}), material), 0x0F,
         {"PointCloudDataBlock", "ScanDataBlock", "TriangulationDataBlock", "MaterialDataBlock", "MeshDataBlock"}},
        {"emptyscan", mesh(std::make_shared<tesk::Scan>(), nullptr, nullptr), 0x02, {"MeshDataBlock"}},
        {"emptycloud", mesh(std::make_shared<tesk::PointCloud>(), faces({}), nullptr), 0x00, {"MeshDataBlock"}},
        {"pointsonly", mesh(cloud, nullptr, nullptr), 0x01, {"PointCloudDataBlock", "MeshDataBlock"}},
        {"nothing", tesk::Mesh(), 0x00, {"MeshDataBlock"}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = ScratchPath(std::string(c.name) + ".tesk");
        ASSERT_TRUE(tesk::ExportTesk(c.mesh, path));

        const nlohmann::json file = tesk_test::DecodeWithPython(path);
        // Only the blocks a mesh needs are written, its parts first, in the order the case lists.
        ASSERT_EQ(file["entries"].size(), c.blocks.size());
        for (size_t i = 0; i < c.blocks.size(); ++i)
            EXPECT_EQ(file["entries"][i]["type"], c.blocks[i]);
        // The mesh block is the last entry, after the blocks it refers to.
        const nlohmann::json& body = file["entries"].back()["body"];
        EXPECT_EQ(body["flags"], c.flags);
        for (const nlohmann::json& entry : file["entries"]) {
            if (entry["type"] == "TriangulationDataBlock") {
                const auto& faces = c.mesh.faces->GetFaces();
                ASSERT_EQ(entry["body"]["index_count"], 3 * faces.size());
                // Indices are stored flat, three per face: index i is corner i % 3 of face i / 3.
                for (size_t i = 0; i < 3 * faces.size(); ++i)
                    EXPECT_EQ(entry["body"]["indices"][i], faces[i / 3][int(i % 3)]);
            }
            if (entry["type"] == "MaterialDataBlock") {
                EXPECT_EQ(entry["body"]["ambient"], (std::vector<int>{1, 2, 3, 4}));
                EXPECT_EQ(entry["body"]["diffuse"], (std::vector<int>{250, 128, 0, 255}));
                EXPECT_EQ(entry["body"]["specular"], (std::vector<int>{9, 8, 7, 0}));
                EXPECT_EQ(entry["body"]["shininess"], 77);
                // Texture names are listed as Diffuse, Normal, Displace, with the unset Normal as
                // an empty string.
                EXPECT_EQ(entry["body"]["textures"],
                          (std::vector<std::string>{"tex/diffuse.png", "", "d\xc3\xa9place.exr"}));
            }
        }

        LogCapture log;
        DataBlockImporter importer;
        ASSERT_TRUE(importer.OpenFile(path));
        EXPECT_EQ(importer.GetMeshCount(), 1u);
        tesk::Mesh read;
        ASSERT_TRUE(importer.ReadMesh(read, 0)) << Dump(log);

        // Each part of the read mesh exists exactly when its flag bit is set.
        EXPECT_EQ(bool(read.points), bool(c.flags & 0x01));
        if (c.flags & 0x01) {
            // A scan must come back as a Scan and a plain cloud as a plain cloud, told apart by
            // dynamic_cast.
            const auto* expectedScan = dynamic_cast<const tesk::Scan*>(c.mesh.points.get());
            const auto* readScan = dynamic_cast<const tesk::Scan*>(read.points.get());
            ASSERT_EQ(bool(expectedScan), bool(readScan));
            if (readScan)
                tesk_test::ExpectSameScan(*expectedScan, *readScan);
            else
                tesk_test::ExpectSameCloud(*c.mesh.points, *read.points);
        }
        EXPECT_EQ(bool(read.faces), bool(c.flags & 0x04));
        if (read.faces) {
            EXPECT_EQ(read.faces->GetFaces(), c.mesh.faces->GetFaces());
        }
        EXPECT_EQ(bool(read.material), bool(c.flags & 0x08));
        if (read.material) {
            // Colours are compared as integer arrays so failures print numbers, not characters.
            for (auto which : {tesk::MaterialColors::Ambient, tesk::MaterialColors::Diffuse,
                               tesk::MaterialColors::Specular}) {
                const tesk::Color4b a = c.mesh.material->GetMaterialColor(which);
                const tesk::Color4b b = read.material->GetMaterialColor(which);
                EXPECT_EQ((std::array<int, 4>{a.r, a.g, a.b, a.a}), (std::array<int, 4>{b.r, b.g, b.b, b.a}));
            }
            EXPECT_EQ(read.material->GetMaterialShininess(), 77u);
            for (auto which : {tesk::MaterialTextures::Diffuse, tesk::MaterialTextures::Normal,
                               tesk::MaterialTextures::Displace})
                EXPECT_EQ(read.material->GetTextureFile(which), c.mesh.material->GetTextureFile(which));
        }
        // An empty scan leaves only its flag behind, so its mesh reads back
        // without vertices and is written without the flag.
        if (c.flags != 0x02)
            ExpectRewriteIdentical(read, path);
    }
}

TEST(DataBlockImporter, MeshPartsAreFoundByTheirPerTypeIdentifiers)
{
    const std::string path = ScratchPath("two.tesk");
    // Two meshes in one file: the first owns cloud 0, the second cloud 1 and material 0. The
    // second mesh block must name these per-type identifiers, not file positions.
    tesk::Mesh first;
    first.points = std::make_shared<tesk::PointCloud>(tesk_test::MakeCloud(3, 1));
    tesk::Mesh second;
    second.points = std::make_shared<tesk::PointCloud>(tesk_test::MakeCloud(5, 2));
    second.material = std::make_shared<tesk::MaterialModel>();
    second.material->SetMaterialShininess(5);
    {
        DataBlockExporter exporter;
        ASSERT_TRUE(exporter.OpenFile(path, true));
        EXPECT_EQ(exporter.WriteMesh(first), 0u);
        EXPECT_EQ(exporter.WriteMesh(second), 1u);
    }
    const nlohmann::json file = tesk_test::DecodeWithPython(path);
    const nlohmann::json& body = file["entries"].back()["body"];
    // 0x09 is vertices plus material.
    EXPECT_EQ(body["flags"], 0x09);
    EXPECT_EQ(body["vertex_block"], 1);
    // The material is the first of its type even though it is not the file's first block.
    EXPECT_EQ(body["material_block"], 0);

    DataBlockImporter importer;
    ASSERT_TRUE(importer.OpenFile(path));
    tesk::Mesh read;
    ASSERT_TRUE(importer.ReadMesh(read, 1));
    EXPECT_EQ(read.points->GetSize(), 5u);
    EXPECT_EQ(read.material->GetMaterialShininess(), 5u);
    // Reading mesh 0 into the same target after mesh 1 must drop the material the target still
    // holds.
    ASSERT_TRUE(importer.ReadMesh(read, 0));
    EXPECT_EQ(read.points->GetSize(), 3u);
    EXPECT_FALSE(read.material);
}

// ------------------------------------------- against the independent reader

TEST(DataBlockImporter, IndependentReaderDecodesOurScanFile)
{
    const tesk::Scan scan = tesk_test::MakeScan(7, 5, 12, 42.25);
    const std::string path = ScratchPath("scan.tesk");
    ASSERT_TRUE(tesk::ExportTesk(scan, path));
    const nlohmann::json file = tesk_test::DecodeWithPython(path);

    EXPECT_EQ(file["header"]["architecture"], 8);
    EXPECT_EQ(file["header"]["version"], 1);
    ASSERT_EQ(file["entries"].size(), 2u);
    const nlohmann::json& points = file["entries"][0];
    const nlohmann::json& scanBlock = file["entries"][1];
    EXPECT_EQ(points["type"], "PointCloudDataBlock");
    EXPECT_EQ(points["version"], 1);
    // The first block starts right after the 13-byte header and the 8-byte table offset.
    EXPECT_EQ(points["offset"], 21);
    EXPECT_EQ(scanBlock["type"], "ScanDataBlock");
    // Scan blocks are written at version 3.
    EXPECT_EQ(scanBlock["version"], 3);

    // Every property value as the independent reader sees it.
    const nlohmann::json& properties = points["body"]["properties"];
    ASSERT_EQ(properties.size(), scan.GetProperties().size());
    for (size_t p = 0; p < properties.size(); ++p) {
        const tesk::PointCloudProperty& property = scan.GetProperties()[p];
        EXPECT_EQ(properties[p]["name"], property.name);
        EXPECT_EQ(properties[p]["data_type"], static_cast<uint32_t>(property.dataType));
        // Each property is decoded as 4-byte floats, so there are size × elementSize / 4 values,
        // compared exactly one by one.
        const auto* values = static_cast<const float*>(scan.GetVoidData(property.name));
        const nlohmann::json& decoded = properties[p]["values"];
        ASSERT_EQ(decoded.size(), scan.GetSize() * property.elementSize / 4);
        for (size_t i = 0; i < decoded.size(); ++i)
            ASSERT_EQ(F(decoded[i]), values[i]) << property.name << " " << i;
    }
    const nlohmann::json& space = points["body"]["space"];
    EXPECT_EQ(space["id"], "Quren Camera");
    EXPECT_EQ(space["up"], 4);
    EXPECT_EQ(space["units"], 4);
    EXPECT_EQ(space["category"], 1);

    const nlohmann::json& body = scanBlock["body"];
    EXPECT_EQ(body["points_block"], 0);
    EXPECT_EQ(body["point_count"], 12);
    EXPECT_EQ(body["width"], 7);
    EXPECT_EQ(body["height"], 5);
    EXPECT_EQ(body["timestamp"], 42.25);
    EXPECT_EQ(body["camera_basis_definition"]["id"], "Quren Camera");
    const glm::mat3 basis = scan.GetCameraBasis(scan.GetCameraBasisDefinition());
    // glm matrices are column-major: stored entry i of the basis is column i / 3, row i % 3.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(F(body["camera_basis"][i]), basis[i / 3][i % 3]);
    EXPECT_EQ(F(body["camera_position"][2]), 30.25f);
    EXPECT_EQ(F(body["intrinsics"][0]), 1200.5f);
    EXPECT_EQ(F(body["intrinsics"][3]), 480.5f);
    const float expected[5] = {0.1f, -0.2f, 0.3f, -0.004f, 0.005f};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(F(body["distortion"][i]), expected[i]);
    // Each point's grid coordinates are stored as an x, y pair.
    for (uint32_t i = 0; i < scan.GetSize(); ++i) {
        EXPECT_EQ(body["coords"][i][0], scan.GetCoords()[i].x);
        EXPECT_EQ(body["coords"][i][1], scan.GetCoords()[i].y);
    }
}

TEST(DataBlockImporter, AbsentAndNanTimestampsAsTheIndependentReaderSeesThem)
{
    const std::string none = ScratchPath("none.tesk");
    const std::string nan = ScratchPath("nan.tesk");
    ASSERT_TRUE(tesk::ExportTesk(tesk_test::MakeScan(2, 2, 1, std::nullopt), none));
    ASSERT_TRUE(tesk::ExportTesk(tesk_test::MakeScan(2, 2, 1, std::nan("")), nan));
    // A missing timestamp decodes as null and NaN as the string nan, so the two stay distinct on
    // disk.
    EXPECT_TRUE(tesk_test::DecodeWithPython(none)["entries"][1]["body"]["timestamp"].is_null());
    EXPECT_EQ(tesk_test::DecodeWithPython(nan)["entries"][1]["body"]["timestamp"], "nan");
    // The lowest finite double is the marker itself.
    const Bytes bytes = ReadBytes(none);
    // The timestamp lies at byte 20 of the scan block, after the point count, width and height at
    // 8, 12 and 16.
    const uint64_t scanOffset = tesk_test::DecodeWithPython(none)["entries"][1]["offset"];
    EXPECT_EQ(tesk_test::Peek<uint64_t>(bytes, scanOffset + 20), 0xFFEFFFFFFFFFFFFFull);
}

TEST(DataBlockImporter, OlderScanBlocksBuiltIndependentlyAreReadAsTheirVersionsSay)
{
    struct Case
    {
        const char* kind;
        std::array<float, 5> k1k2k3p1p2;
        const char* basisId;
    };
    // The stand-alone writer stores the coefficient bytes 1, 2, 3, 4, 5.
    const Case cases[] = {
        {"scan-v0", {1, 2, 5, 3, 4}, "TESK Camera"},
        {"scan-v1", {1, 2, 3, 4, 5}, "TESK Camera"},
        {"scan-v2", {1, 2, 3, 4, 5}, "TESK Camera"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string path = tesk_test::BuildWithPython(c.kind);
        LogCapture log;
        DataBlockImporter importer;
        ASSERT_TRUE(importer.OpenFile(path));
        tesk::Scan scan;
        ASSERT_TRUE(importer.ReadScan(scan, 0)) << Dump(log);
        const tesk::ScanCameraParams& p = scan.GetCameraParams();
        // For version 0 the stored 1 to 5 are read as k1, k2, p1, p2, k3, so k3 becomes 5.
        // Versions 1 and 2 store k1, k2, k3, p1, p2 in order.
        EXPECT_EQ((std::array<float, 5>{p.k1, p.k2, p.k3, p.p1, p.p2}), c.k1k2k3p1p2);
        EXPECT_EQ((std::array<float, 4>{p.fx, p.fy, p.cx, p.cy}), (std::array<float, 4>{100, 101, 50, 40}));
        // None of these older versions holds a timestamp.
        EXPECT_FALSE(scan.GetTimestamp());
        const utils::BasisDefinition def = scan.GetCameraBasisDefinition();
        EXPECT_EQ(def.id, c.basisId);
        EXPECT_EQ(def.up, utils::Axis::PositiveY);
        EXPECT_EQ(def.forward, utils::Axis::NegativeZ);
        EXPECT_EQ(scan.GetCameraPosition(), glm::vec3(10, 20, 30));
        EXPECT_EQ(scan.GetCameraBasis(def), glm::mat3(0, 1, 0, -1, 0, 0, 0, 0, 1));
        EXPECT_EQ(scan.GetResolution(), glm::uvec2(3, 2));
        ASSERT_EQ(scan.GetSize(), 3u);
        // Column 2, row 1, the only order that fits the 3 x 2 grid, holds point 1.
        EXPECT_EQ(scan.GetPointAt(2, 1), 1u);
        EXPECT_EQ(scan.GetPositions()[1], glm::vec3(-1, 0, 1));
    }
}

TEST(DataBlockImporter, FormatVersion0HasItsTableRightAfterTheHeader)
{
    // The independent writer builds this file in format version 0; the same importer must read it.
    const std::string path = tesk_test::BuildWithPython("cloud-v0-format-v0");
    LogCapture log;
    DataBlockImporter importer;
    ASSERT_TRUE(importer.OpenFile(path));
    tesk::PointCloud cloud;
    ASSERT_TRUE(importer.ReadPointCloud(cloud, 0)) << Dump(log);
    ASSERT_EQ(cloud.GetSize(), 2u);
    EXPECT_EQ(cloud.GetPositions()[1], glm::vec3(4, 5, 6));
    ASSERT_TRUE(cloud.HasIntensities());
    EXPECT_EQ(cloud.GetIntensities()[1], 0.75f);
    // A version 0 point cloud block has no space.
    EXPECT_TRUE(Logged(log, Type::Warning, "Imported point cloud has no space defined.",
                       "tesk::io::PointCloudDataBlock::ImportInternal"));
}

TEST(DataBlockImporter, RefusedHeadersAreLoggedAndLeaveTheReaderClosed)
{
    struct Case
    {
        const char* kind;
        std::string message;
        std::string source;
    };
    // One case per refusal stage: the magic text, the architecture, a format version above the
    // supported 1, and a file never closed and so without a table.
    const Case cases[] = {
        {"bad-magic-tenth-byte", "File is not recognized as a valid TESK file.",
         "tesk::io::DataBlockImporter::ImportHeader"},
        {"bad-architecture", "File was exported on a different processor architecture.",
         "tesk::io::DataBlockImporter::ImportHeader"},
        {"bad-version", "Invalid TESK file version. \nFile version '2'\nMaximal supported version '1'",
         "tesk::io::DataBlockImporter::ImportHeader"},
        {"never-closed", "File is incomplete. It was not closed after writing and has no navigation table.",
         "tesk::io::DataBlockImporter::ImportNavigation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string path = tesk_test::BuildWithPython(c.kind);
        LogCapture log;
        DataBlockImporter importer;
        EXPECT_FALSE(importer.OpenFile(path));
        EXPECT_EQ(log.Count(Type::Error, c.message, c.source), 1u) << Dump(log);
        // After a refused file the importer stays closed, so every later read fails with the
        // not-opened error.
        EXPECT_FALSE(importer.IsFileOpen());
        tesk::PointCloud cloud;
        EXPECT_FALSE(importer.ReadPointCloud(cloud, 0));
        EXPECT_TRUE(Logged(log, Type::Error, "File was not opened.", "tesk::io::DataBlockImporter::GoToDatablock"));
    }

    LogCapture log;
    DataBlockImporter importer;
    EXPECT_FALSE(importer.OpenFile(ScratchPath("missing.tesk")));
    EXPECT_EQ(log.Count(), 0u) << "a file that can not be opened fails without a message of its own";
}

TEST(DataBlockImporter, UnknownAndNewerBlocksAreListedButNotRead)
{
    {
        const std::string path = tesk_test::BuildWithPython("unknown-block");
        LogCapture log;
        DataBlockImporter importer;
        // A block with an unknown type name is listed without any message, and the known blocks
        // around it still read.
        ASSERT_TRUE(importer.OpenFile(path));
        EXPECT_EQ(log.Count(), 0u);
        tesk::PointCloud cloud;
        EXPECT_TRUE(importer.ReadPointCloud(cloud, 0));
        EXPECT_EQ(cloud.GetSize(), 2u);
    }
    const std::string path = tesk_test::BuildWithPython("scan-version-4");
    LogCapture log;
    DataBlockImporter importer;
    ASSERT_TRUE(importer.OpenFile(path));
    // A ScanDataBlock of version 4 is counted, with a warning, when the table is read, and refused
    // only when actually read.
    EXPECT_EQ(log.Count(Type::Warning, "Imported version of 'ScanDataBlock' is not supported.",
                        "tesk::io::DataBlockImporter::ImportNavigation"),
              1u);
    EXPECT_EQ(importer.GetScanCount(), 1u);
    tesk::Scan scan;
    // The refusal is reported once more by ReadScan itself.
    EXPECT_FALSE(importer.ReadScan(scan, 0));
    EXPECT_EQ(log.Count(Type::Error, "Import of scan has failed.", "tesk::io::DataBlockImporter::ReadScan"), 1u);
}

TEST(DataBlockImporter, RepeatedGridCellIsCorruptData)
{
    const std::string path = tesk_test::BuildWithPython("scan-repeated-cell");
    LogCapture log;
    DataBlockImporter importer;
    ASSERT_TRUE(importer.OpenFile(path));
    tesk::Scan scan;
    // Two points claiming the same grid cell fail the read with a corrupt-data error from the
    // coordinate import.
    EXPECT_FALSE(importer.ReadScan(scan, 0));
    EXPECT_EQ(log.Count(Type::Error, "Corrupted data. Point coordinates contain invalid values.",
                        "tesk::io::ScanDataBlock::ImportPointCoordinates"),
              1u);
    EXPECT_EQ(scan.GetSize(), 1u) << "the points added before the bad one stay";
}

TEST(DataBlockImporter, IndexPastTheCountIsReportedAndLeavesTheTargetAlone)
{
    const std::string path = ScratchPath("one.tesk");
    ASSERT_TRUE(tesk::ExportTesk(tesk_test::MakeCloud(2), path));
    LogCapture log;
    DataBlockImporter importer;
    ASSERT_TRUE(importer.OpenFile(path));
    // A second open fails, but the first file stays open, so the reads below fail only on their
    // index.
    EXPECT_FALSE(importer.OpenFile(path));
    EXPECT_EQ(log.Count(Type::Error, "Can not open file while another file is already opened.",
                        "tesk::io::DataBlockImporter::OpenFile"),
              1u);
    tesk::PointCloud cloud = tesk_test::MakeCloud(4, 8);
    const tesk::PointCloud before = cloud;
    // Index 5 is past the single cloud; the target keeps its four points untouched.
    EXPECT_FALSE(importer.ReadPointCloud(cloud, 5));
    EXPECT_EQ(log.Count(Type::Error, "Read file does not contain data block of type PointCloudDataBlock and index 5",
                        "tesk::io::DataBlockImporter::GoToDatablock"),
              1u);
    tesk_test::ExpectSameCloud(before, cloud);
    tesk::Mesh mesh;
    // The file holds no mesh, so mesh index 0 fails as well.
    EXPECT_FALSE(importer.ReadMesh(mesh, 0));

    importer.CloseFile();
    // Only the second close warns, once.
    importer.CloseFile();
    EXPECT_EQ(log.Count(Type::Warning, "Trying to close the file, but no file was opened.",
                        "tesk::io::DataBlockImporter::CloseFile"),
              1u);
}

TEST(DataBlockImporter, StandardSpaceIdWithAnotherDefinitionIsKeptWithAWarning)
{
    tesk::PointCloud cloud = tesk_test::MakeCloud(2);
    // The marker space with millimetres in place of metres keeps a standard id but a different
    // definition.
    utils::SpaceDefinition space = utils::TESK_MARKER_SPACE;
    space.units = utils::LengthUnit::Millimeter;
    cloud.SetSpace(space);
    const std::string path = ScratchPath("space.tesk");
    ASSERT_TRUE(tesk::ExportTesk(cloud, path));
    LogCapture log;
    DataBlockImporter importer;
    ASSERT_TRUE(importer.OpenFile(path));
    tesk::PointCloud read;
    ASSERT_TRUE(importer.ReadPointCloud(read, 0));
    // The file's millimetres are kept; the importer only warns and does not substitute the
    // standard definition.
    EXPECT_EQ(read.GetSpace()->units, utils::LengthUnit::Millimeter);
    EXPECT_EQ(log.Count(Type::Warning,
                        "Imported space id is equivalent to one of the standard spaces, however it is not the same "
                        "space definition. Imported space: "
                        "{\"category\":\"marker\",\"forward\":\"0.000000, 0.000000, 1.000000\",\"handedness\":"
                        "\"right\",\"id\":\"TESK Marker\",\"units\":\"mm\",\"up\":\"0.000000, 1.000000, "
                        "0.000000\"}. Standard space: {\"category\":\"marker\",\"forward\":\"0.000000, 0.000000, "
                        "1.000000\",\"handedness\":\"right\",\"id\":\"TESK Marker\",\"units\":\"m\",\"up\":"
                        "\"0.000000, 1.000000, 0.000000\"}",
                        "tesk::io::PointCloudDataBlock::ImportSpace"),
              1u)
        << Dump(log);
}

// ------------------------------------------------------------ damaged files

struct Layout
{
    // The file exactly as written.
    Bytes bytes;
    // The same file as decoded by the independent reader.
    nlohmann::json file;
    // Start offset of one block as the decoded table lists it.
    size_t Offset(size_t entry) const { return file["entries"][entry]["offset"].get<size_t>(); }
};

// The exporter closes by going out of scope before the file is read, so the bytes include the
// navigation table.
Layout WriteAndDecode(const std::string& path, const std::function<void(DataBlockExporter&)>& write)
{
    {
        DataBlockExporter exporter;
        EXPECT_TRUE(exporter.OpenFile(path, true));
        write(exporter);
    }
    return {ReadBytes(path), tesk_test::DecodeWithPython(path)};
}

// Reads every element the file lists; false when any read fails.
bool ReadEverything(const std::string& path)
{
    DataBlockImporter importer;
    if (!importer.OpenFile(path))
        return false;
    bool all = true;
    // Every read runs even after a failure: the read sits left of && so it is never skipped.
    for (unsigned long long i = 0; i < importer.GetPointCloudCount(); ++i) {
        tesk::PointCloud cloud;
        all = importer.ReadPointCloud(cloud, i) && all;
    }
    for (unsigned long long i = 0; i < importer.GetScanCount(); ++i) {
        tesk::Scan scan;
        all = importer.ReadScan(scan, i) && all;
    }
    for (unsigned long long i = 0; i < importer.GetMeshCount(); ++i) {
        tesk::Mesh mesh;
        all = importer.ReadMesh(mesh, i) && all;
    }
    return all;
}

TEST(DataBlockImporter, LyingLengthsAndCountsAreRefusedBeforeAllocating)
{
    const std::string path = ScratchPath("good.tesk");
    // Entries: 0 points of the scan, 1 scan, 2 triangulation, 3 material, 4 mesh.
    tesk::Mesh mesh;
    mesh.points = std::make_shared<tesk::Scan>(tesk_test::MakeScan(8, 8, 10, 1.0));
    mesh.faces = std::make_shared<tesk::Triangulation>();
    mesh.faces->SetFaces({{0, 1, 2}, {2, 3, 4}});
    mesh.material = std::make_shared<tesk::MaterialModel>();
    mesh.material->SetTextureFile(tesk::MaterialTextures::Normal, "n.png");
    // Vertices are a scan of 10 points in an 8 x 8 grid, with two faces and a material holding one
    // texture name. That gives five blocks, all readable before any damage.
    const Layout good = WriteAndDecode(path, [&](DataBlockExporter& e) { e.WriteMesh(mesh); });
    ASSERT_EQ(good.file["entries"].size(), 5u);
    ASSERT_TRUE(ReadEverything(path));

    // Block offsets and the table offset let each case poke a single field.
    const size_t points = good.Offset(0);
    const size_t scan = good.Offset(1);
    const size_t faces = good.Offset(2);
    const size_t material = good.Offset(3);
    // The header field at byte 13 holds this offset.
    const size_t navigation = good.file["header"]["navigation_offset"];
    const std::string pcSource = "tesk::io::PointCloudDataBlock::ImportInternal";
    const std::string scanSource = "tesk::io::ScanDataBlock::Import";

    struct Case
    {
        const char* name;
        std::function<void(Bytes&)> damage;
        std::string message;
        std::string source;
    };
    // Each case damages one field of a copy and names the expected error and source. Fields used:
    // points+0 point count, +4 property count, +12 first name length, +29 element size (after the
    // 9-byte name and 4-byte data type). Scan fields: scan+8 point count, +12 width, +16 height.
    // Also faces+0 index count, navigation+0 entry count, +2 first name length.
    const Case cases[] = {
        {"point count", [&](Bytes& b) { tesk_test::Poke<uint32_t>(b, points, 0xFFFFFFFF); },
         "Point data of 4294967295 points exceeds what the block holds.", pcSource},
        // The target's positions are allocated even when the block stores none.
        {"point count without properties", [&](Bytes& b) {
             tesk_test::Poke<uint32_t>(b, points, 0x40000000);
             tesk_test::Poke<uint64_t>(b, points + 4, 0);
         },
         "Point data of 1073741824 points exceeds what the block holds.", pcSource},
        {"property count", [&](Bytes& b) { tesk_test::Poke<uint64_t>(b, points + 4, 1ull << 40); },
         "Property count 1099511627776 exceeds what the block can hold.", pcSource},
        {"property count wraps", [&](Bytes& b) { tesk_test::Poke<uint64_t>(b, points + 4, ~0ull); },
         "Property count 18446744073709551615 exceeds", pcSource},
        {"property name length", [&](Bytes& b) { tesk_test::Poke<uint32_t>(b, points + 12, 0x7FFFFFFF); },
         "Property records are truncated.", pcSource},
        {"element size", [&](Bytes& b) { tesk_test::Poke<uint64_t>(b, points + 12 + 4 + 9 + 4, 1ull << 62); },
         "Property 'positions' of data type 2 has element size 4611686018427387904.", pcSource},
        {"scan grid beyond 2^32 cells", [&](Bytes& b) {
             // Both dimensions at the 32-bit maximum, whose product passes 2^32 cells.
             tesk_test::Poke<uint32_t>(b, scan + 12, 0xFFFFFFFF);
             tesk_test::Poke<uint32_t>(b, scan + 16, 0xFFFFFFFF);
         },
         "Scan grid of 4294967295 x 4294967295 cells exceeds the supported grid size of 1024 MiB or 1048576 "
         "columns.",
         scanSource},
        {"scan grid wider than supported", [&](Bytes& b) {
             // One column over the 2^20 limit with a single row, so only the column count is at
             // fault.
             tesk_test::Poke<uint32_t>(b, scan + 12, (1u << 20) + 1);
             tesk_test::Poke<uint32_t>(b, scan + 16, 1);
         },
         "Scan grid of 1048577 x 1 cells exceeds", scanSource},
        {"scan grid beyond the memory cap", [&](Bytes& b) {
             // 16384 x 16384 is 268,435,456 cells: under 2^32 and within the column limit, so only
             // the memory cap refuses it.
             tesk_test::Poke<uint32_t>(b, scan + 12, 16384);
             tesk_test::Poke<uint32_t>(b, scan + 16, 16384);
         },
         "Scan grid of 16384 x 16384 cells exceeds", scanSource},
        // Columns cost memory even without cells.
        {"scan of many empty columns", [&](Bytes& b) {
             // Zero points and zero rows leave only the column count to trip the check.
             tesk_test::Poke<uint32_t>(b, scan + 8, 0);
             tesk_test::Poke<uint32_t>(b, scan + 12, 0xFFFFFFFF);
             tesk_test::Poke<uint32_t>(b, scan + 16, 0);
         },
         "Scan grid of 4294967295 x 0 cells exceeds", scanSource},
        {"scan points beyond its grid", [&](Bytes& b) { tesk_test::Poke<uint32_t>(b, scan + 8, 65); },
         "Scan of 65 points does not fit its grid of 8 x 8 cells.", scanSource},
        {"scan points beyond the bytes", [&](Bytes& b) {
             // 2^24 points fit the 8192 x 8192 grid of 67,108,864 cells, so only the block's real
             // length can refuse them.
             tesk_test::Poke<uint32_t>(b, scan + 8, 0x01000000);
             tesk_test::Poke<uint32_t>(b, scan + 12, 8192);
             tesk_test::Poke<uint32_t>(b, scan + 16, 8192);
         },
         "Scan block is too short for 16777216 points.", scanSource},
        {"points block count differs from the scan's", [&](Bytes& b) { tesk_test::Poke<uint32_t>(b, points, 9); },
         "Points block holds 9 points, but the scan has 10.", pcSource},
        {"index count", [&](Bytes& b) { tesk_test::Poke<uint32_t>(b, faces, 0x40000000); },
         "Triangulation block is truncated.", "tesk::io::TriangulationDataBlock::Import"},
        {"texture name length", [&](Bytes& b) { tesk_test::Poke<uint32_t>(b, material + 16, 0xFFFFFFF0); },
         "Material texture names are truncated.", "tesk::io::MaterialDataBlock::Import"},
        {"navigation count", [&](Bytes& b) { tesk_test::Poke<uint16_t>(b, navigation, 0xFFFF); },
         "Navigation table of 65535 entries is longer than the file.",
         "tesk::io::DataBlockImporter::ImportNavigation"},
        {"navigation name length", [&](Bytes& b) { tesk_test::Poke<uint32_t>(b, navigation + 2, 0xFFFFFFFF); },
         "Navigation table is truncated.", "tesk::io::DataBlockImporter::ImportNavigation"},
        {"navigation offset", [&](Bytes& b) { tesk_test::Poke<uint64_t>(b, 13, b.size() + 1); },
         "lies outside the file.", "tesk::io::DataBlockImporter::ImportNavigation"},
        {"truncated table", [&](Bytes& b) { b.resize(b.size() - 1); }, "Navigation table is truncated.",
         "tesk::io::DataBlockImporter::ImportNavigation"},
        {"truncated file", [&](Bytes& b) { b.resize(scan + 10); }, "lies outside the file.",
         "tesk::io::DataBlockImporter::ImportNavigation"},
    };
    tesk_test::MemoryFile file;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, so damage never accumulates across cases.
        Bytes bytes = good.bytes;
        c.damage(bytes);
        const std::string damaged = file.Write(bytes);
        LogCapture log;
        EXPECT_FALSE(ReadEverything(damaged));
        EXPECT_TRUE(Logged(log, Type::Error, c.message, c.source)) << Dump(log);
    }
}

TEST(DataBlockImporter, PropertyDataIsNeverReadIntoASmallerProperty)
{
    // Two properties of caller-defined layout whose names differ in one byte;
    // renaming the second to the first makes a record that repeats a name with
    // a larger element size.
    tesk_test::SizedCloud cloud;
    cloud.Resize(3);
    cloud.AddSized("xa", 4);
    cloud.AddSized("xb", 8);
    const std::string path = ScratchPath("dup.tesk");
    ASSERT_TRUE(tesk::ExportTesk(tesk::PointCloud(cloud), path));
    Bytes bytes = ReadBytes(path);
    // Header 21, n 4, k 8, "positions" record 25, "xa" record 18, then "xb"'s name.
    const size_t second = 21 + 4 + 8 + 25 + 18 + 4 + 1;
    // Byte 81 must be the 'b' of xb, which checks the offset sum before the byte is changed.
    ASSERT_EQ(bytes[second], 'b');
    bytes[second] = 'a';
    tesk_test::WriteBytes(path, bytes);

    LogCapture log;
    DataBlockImporter importer;
    ASSERT_TRUE(importer.OpenFile(path));
    tesk::PointCloud read;
    // The read fails twice over: adding the second xa is refused as a duplicate, and its 8-byte
    // data is not written into the existing 4-byte xa.
    EXPECT_FALSE(importer.ReadPointCloud(read, 0));
    EXPECT_EQ(log.Count(Type::Error, "Can not add duplicate PointCloud property with key 'xa'.",
                        "tesk::PointCloud::AddProperty"),
              1u);
    EXPECT_TRUE(Logged(log, Type::Error, "Property 'xa' with element size 8 does not fit",
                       "tesk::io::PointCloudDataBlock::ReadPropertyData"))
        << Dump(log);

    // Positions stored with a wider caller-defined layout are refused the same way.
    tesk_test::SizedCloud wide;
    wide.Resize(2);
    wide.AddSized("abcdefghi", 16);
    ASSERT_TRUE(tesk::ExportTesk(tesk::PointCloud(wide), path));
    bytes = ReadBytes(path);
    // Start of the first added property's name, right after the 25-byte positions record and the
    // 4-byte length. abcdefghi has nine characters like positions, so overwriting it moves no
    // offset.
    const size_t name = 21 + 4 + 8 + 25 + 4;
    std::memcpy(bytes.data() + name, "positions", 9);
    tesk_test::WriteBytes(path, bytes);
    DataBlockImporter again;
    ASSERT_TRUE(again.OpenFile(path));
    // The 16-byte elements must not be read into the existing positions property.
    EXPECT_FALSE(again.ReadPointCloud(read, 0));
    EXPECT_TRUE(Logged(log, Type::Error, "Property 'positions' with element size 16 does not fit",
                       "tesk::io::PointCloudDataBlock::ReadPropertyData"));
}

TEST(DataBlockImporter, TriangulationKeepsOnlyWholeFaces)
{
    tesk::Mesh mesh;
    mesh.faces = std::make_shared<tesk::Triangulation>();
    mesh.faces->SetFaces({{1, 2, 3}, {4, 5, 6}});
    const std::string path = ScratchPath("faces.tesk");
    const Layout good = WriteAndDecode(path, [&](DataBlockExporter& e) { e.WriteMesh(mesh); });
    EXPECT_EQ(good.file["entries"][0]["body"]["index_count"], 6);
    // The block is a 4-byte index count followed by six 4-byte indices.
    EXPECT_EQ(good.file["entries"][0]["end"].get<size_t>() - good.Offset(0), 4u + 24u);

    Bytes bytes = good.bytes;
    // A count of 5 leaves one whole face and 2 spare indices, which are dropped with a warning
    // while the read still succeeds.
    tesk_test::Poke<uint32_t>(bytes, good.Offset(0), 5);
    tesk_test::WriteBytes(path, bytes);
    LogCapture log;
    DataBlockImporter importer;
    ASSERT_TRUE(importer.OpenFile(path));
    tesk::Mesh read;
    ASSERT_TRUE(importer.ReadMesh(read, 0));
    EXPECT_EQ(read.faces->GetFaces(), (std::vector<glm::uvec3>{{1, 2, 3}}));
    EXPECT_EQ(log.Count(Type::Warning, "Index count 5 is not a multiple of 3; the last 2 indices are ignored.",
                        "tesk::io::TriangulationDataBlock::Import"),
              1u);
}

// Every single-byte change and every truncation of a small file that holds
// every block type is either read or refused; never a crash or a hang (the
// sanitizer build also catches any oversized allocation).
TEST(DataBlockImporter, EveryByteDamageIsReadOrRefused)
{
    const std::string path = ScratchPath("all.tesk");
    tesk::Mesh mesh;
    mesh.points = std::make_shared<tesk::Scan>(tesk_test::MakeScan(3, 2, 4, 1.0));
    mesh.faces = std::make_shared<tesk::Triangulation>();
    mesh.faces->SetFaces({{0, 1, 2}});
    mesh.material = std::make_shared<tesk::MaterialModel>();
    // A plain cloud plus a mesh with scan vertices, faces and a material puts every block type in
    // one small file.
    const Layout good = WriteAndDecode(path, [&](DataBlockExporter& e) {
        e.WritePointCloud(tesk_test::MakeCloud(2));
        e.WriteMesh(mesh);
    });
    tesk_test::MemoryFile file;
    LogCapture log; // keeps the console quiet
    size_t refused = 0;
    for (size_t i = 0; i < good.bytes.size(); ++i) {
        // Three replacements per byte: zero, all ones, and the byte with its top bit flipped.
        for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(good.bytes[i] ^ 0x80)}) {
            Bytes bytes = good.bytes;
            bytes[i] = value;
            // Any outcome of a changed byte passes as long as the read returns; only the refusals
            // are counted.
            refused += ReadEverything(file.Write(bytes)) ? 0 : 1;
        }
        // Every proper prefix, from empty to one byte short, must be refused, since each loses at
        // least the table's last byte.
        const Bytes cut(good.bytes.begin(), good.bytes.begin() + i);
        EXPECT_FALSE(ReadEverything(file.Write(cut))) << "truncated at " << i;
        // Messages are dropped after each position, so the capture never holds more than one
        // position's output.
        log.Clear();
    }
    // At least one change must be refused, which shows damage is noticed at all.
    EXPECT_GT(refused, 0u);
}

} // namespace
