// The reader chosen by file kind, the exceptions and messages of Create, the
// default reads of the base class and the lists of readable kinds.

#include "PlyTestUtil.h"

#include <tesk/io/Importer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using namespace tesk_test;

namespace {

template <typename Exception>
std::string ThrownBy(const std::string& path)
{
    try
    {
        tesk::Importer::Create(path, true);
    }
    catch (const Exception& error)
    {
        return error.what();
    }
    return "nothing thrown";
}

TEST(Importer, PathWithoutKindGivesNothingAndSaysNothing)
{
    LogCapture log;
    const std::string present = WriteText(ScratchPath("present.txt"), "ply\n");
    for (const std::string& path : {std::string("archive.tar"), std::string("noextension"), std::string(), present})
    {
        EXPECT_FALSE(tesk::Importer::Create(path, true)) << path;
    }
    EXPECT_EQ(log.Count(), 0u);
}

TEST(Importer, MissingFilesAndKindsWithoutReader)
{
    LogCapture log;
    const std::string missing = ScratchPath("missing.ply");
    EXPECT_EQ(ThrownBy<std::logic_error>(missing), "Can not open file. File " + missing + " does not exist.");
    const std::string folder = ScratchPath("folder.ply");
    ::mkdir(folder.c_str(), 0755);
    EXPECT_EQ(ThrownBy<std::logic_error>(folder), "Can not open file. File " + folder + " does not exist.");

    // A kind nobody reads is refused even when the file exists.
    const std::string kdat = WriteText(ScratchPath("data.KDAT"), "anything");
    EXPECT_EQ(ThrownBy<std::invalid_argument>(kdat), "There is no importer for file type \"kdat\".");
    for (const char* kind : {"bvh", "jpg", "png", "gif", "bmp", "exr"})
        EXPECT_EQ(ThrownBy<std::invalid_argument>(ScratchPath(std::string("x.") + kind)),
                  std::string("There is no importer for file type \"") + kind + "\".");
    EXPECT_EQ(log.Count(), 0u);
}

// Opening a FIFO waits for a writer, and a device may never end: the reader
// would hang its thread. No writer is ever attached here, so a hang fails the
// test by its time limit.
TEST(Importer, PathThatIsNotARegularFileIsRefusedWithOneMessage)
{
    const std::string fifo = ScratchPath("pipe.ply");
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string device = ScratchPath("device.tesk");
    ::unlink(device.c_str());
    ASSERT_EQ(::symlink("/dev/zero", device.c_str()), 0);
    for (const std::string& path : {fifo, device})
    {
        SCOPED_TRACE(path);
        LogCapture log;
        EXPECT_FALSE(tesk::Importer::Create(path, true));
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Messages()[0].type, utils::LogEntry::Type::Error);
        EXPECT_EQ(log.Messages()[0].message,
                  "Import failed: Can not open file " + path + ". It is not a regular file.");
    }
    ::unlink(fifo.c_str());
    ::unlink(device.c_str());
}

TEST(Importer, KindIsFoundCaseInsensitivelyAndWithoutDot)
{
    const std::string text = "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
                             "property float z\nend_header\n1 2 3\n";
    const std::string folder = ScratchPath("dir");
    ::mkdir(folder.c_str(), 0755);
    // The kind is the text after the last '.' of the whole path, so the bare
    // name "ply" is tried relative to its folder.
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    for (const std::string name : {"Cloud.PLY", "ply", "b.c.ply"})
    {
        auto importer = tesk::Importer::Create(WriteText(name, text), true);
        ASSERT_TRUE(importer) << name;
        EXPECT_EQ(importer->GetPointCloudCount(), 1u);
    }
}

// A reader that overrides nothing, to reach the default operations.
class BareImporter : public tesk::Importer
{
public:
    explicit BareImporter(const std::string& path) : Importer(path) {}
};

TEST(Importer, DefaultReadsNameTheFileTypeText)
{
    const std::string folder = ScratchPath("a");
    ::mkdir(folder.c_str(), 0755);
    BareImporter importer(WriteText(folder + "/b.c.ply", ""));
    EXPECT_EQ(importer.GetPointCloudCount() + importer.GetScanCount() + importer.GetMeshCount(), 0u);
    tesk::PointCloud cloud;
    tesk::Scan scan;
    tesk::Mesh mesh;
    const auto message = [](auto&& read) -> std::string {
        try
        {
            read();
        }
        catch (const std::logic_error& error)
        {
            return error.what();
        }
        return "nothing thrown";
    };
    EXPECT_EQ(message([&] { importer.ReadPointCloud(cloud, 0); }),
              "Importer for file type c.ply does not support point clouds.");
    EXPECT_EQ(message([&] { importer.ReadScan(scan, 0); }), "Importer for file type c.ply does not support scans.");
    EXPECT_EQ(message([&] { importer.ReadMesh(mesh, 0); }), "Importer for file type c.ply does not support 3d meshes.");
}

// Whether Create has a reader for a kind, found without the lists: a missing
// file of a readable kind fails the existence check, any other kind is refused.
bool HasReader(fs::FileType kind)
{
    try
    {
        tesk::Importer::Create("/nonexistent/x." + fs::ToString(kind), true);
    }
    catch (const std::invalid_argument&)
    {
        return false;
    }
    catch (const std::logic_error&)
    {
        return true;
    }
    return false;
}

TEST(Importer, KindListsKeepTheirOrderAndFollowTheReaders)
{
    using fs::FileType;
    const auto readable = [](std::vector<FileType> kinds) {
        kinds.erase(std::remove_if(kinds.begin(), kinds.end(), [](FileType k) { return !HasReader(k); }), kinds.end());
        return kinds;
    };
    EXPECT_TRUE(HasReader(FileType::PLY));
    EXPECT_EQ(tesk::GetImportSupportedTypesWithMesh(),
              readable({FileType::TESK, FileType::DAE, FileType::OBJ, FileType::FBX, FileType::PLY, FileType::STL}));
    EXPECT_EQ(tesk::GetImportSupportedTypesWithMeshMaterial(),
              readable({FileType::TESK, FileType::DAE, FileType::OBJ, FileType::FBX}));
    EXPECT_EQ(tesk::GetImportSupportedTypesWithScan(), readable({FileType::TESK, FileType::PLY}));
    EXPECT_EQ(tesk::GetImportSupportedTypesWithPointCloud(), readable({FileType::TESK, FileType::PLY, FileType::OBJ}));
    // The union keeps each kind once, obj included, in first-seen order.
    EXPECT_EQ(tesk::GetImportSupportedTypes(),
              readable({FileType::TESK, FileType::DAE, FileType::OBJ, FileType::FBX, FileType::PLY, FileType::STL}));
}

} // namespace
