/*
 * Checks DataBlockExporter and ExportTesk by comparing written bytes directly. A file is a 13-byte
 * header, then an 8-byte little-endian offset of the navigation table, then the blocks from byte
 * 21 on. The table ends the file: a 2-byte entry count, then per entry a length-prefixed type
 * name, a version byte and the block's 8-byte offset. The tests also cover per-type block
 * identifiers, opening rules, directory creation, logged state errors, completion by the
 * destructor, the 65535-block limit and a device that fails on flush.
 */
#include <tesk/io/DataBlockExporter.h>
#include <tesk/io/DataBlockImporter.h>
#include <tesk/io/ExportTesk.h>

#include "BlockContainerTestUtil.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using tesk::io::DataBlockExporter;
using tesk_test::Bytes;
using tesk_test::LogCapture;
using tesk_test::ReadBytes;
using tesk_test::ScratchPath;
using Type = utils::LogEntry::Type;

// Ten magic bytes ending in a zero, then the bytes 8, 0 and 1 that carry the architecture and
// format version.
const Bytes HEADER = {'T', 'E', 'S', 'K', ' ', 'F', 'I', 'L', 'E', 0, 8, 0, 1};

// Writes the low size bytes of value, least significant first: 21 with size 8 gives 21 followed by
// seven zeros.
Bytes LittleEndian(uint64_t value, size_t size)
{
    Bytes bytes;
    for (size_t i = 0; i < size; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
    return bytes;
}

// Concatenates the parts in the given order.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A string as the format stores it: a 4-byte little-endian length, then the characters with no
// terminator.
Bytes Text(const std::string& text)
{
    return Cat({LittleEndian(text.size(), 4), Bytes(text.begin(), text.end())});
}

TEST(DataBlockExporter, EmptyFileIsHeaderOffsetAndZeroEntries)
{
    const std::string path = ScratchPath("empty.tesk");
    DataBlockExporter exporter;
    ASSERT_TRUE(exporter.OpenFile(path, true));
    exporter.CloseFile();
    // An empty file is 13 + 8 + 2 = 23 bytes: the table offset points at byte 21, right after
    // itself, where an entry count of 0 is the whole table.
    EXPECT_EQ(ReadBytes(path), Cat({HEADER, LittleEndian(21, 8), LittleEndian(0, 2)}));
}

TEST(DataBlockExporter, EmptyCloudIsOneEntryAtOffset21WithExactBody)
{
    const std::string path = ScratchPath("cloud.tesk");
    DataBlockExporter exporter;
    ASSERT_TRUE(exporter.OpenFile(path, true));
    EXPECT_EQ(exporter.WritePointCloud(tesk::PointCloud()), 0u);
    exporter.CloseFile();

    // Body of an empty cloud: point count 0, property count 1, the positions record (name, data
    // type 2, element size 12 in 8 bytes) and one final zero byte, 38 bytes in all.
    const Bytes body = Cat({LittleEndian(0, 4), LittleEndian(1, 8), Text("positions"), LittleEndian(2, 4),
                            LittleEndian(12, 8), {0}});
    // One table entry: the type name, version 1 and offset 21.
    const Bytes navigation =
        Cat({LittleEndian(1, 2), Text("PointCloudDataBlock"), {1}, LittleEndian(21, 8)});
    // The header's table offset is 21 plus the 38-byte body, that is 59.
    EXPECT_EQ(ReadBytes(path), Cat({HEADER, LittleEndian(21 + body.size(), 8), body, navigation}));
}

TEST(DataBlockExporter, IdentifiersCountPerTypeAndRestartWithEachFile)
{
    const std::string path = ScratchPath("ids.tesk");
    DataBlockExporter exporter;
    tesk::Scan scan = tesk_test::MakeScan(4, 3, 5, std::nullopt);
    // Both rounds rewrite the same file with overwrite set. Equal identifiers in the second round
    // show the counters restart on OpenFile, and the file then holds only that round's six blocks.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(exporter.OpenFile(path, true));
        EXPECT_EQ(exporter.WritePointCloud(tesk::PointCloud()), 0u);
        EXPECT_EQ(exporter.WriteScan(scan), 0u); // its points are point cloud 1
        EXPECT_EQ(exporter.WritePointCloud(tesk::PointCloud()), 2u);
        EXPECT_EQ(exporter.WriteScan(scan), 1u);
        exporter.CloseFile();
    }
    // Entries are in write order: cloud 0, cloud 1, scan 0, cloud 2, cloud 3, scan 1, so each scan
    // names the cloud written just before it.
    const nlohmann::json file = tesk_test::DecodeWithPython(path);
    ASSERT_EQ(file["entries"].size(), 6u);
    EXPECT_EQ(file["entries"][2]["body"]["points_block"], 1);
    EXPECT_EQ(file["entries"][5]["body"]["points_block"], 3);
    EXPECT_EQ(file["entries"][5]["id"], 1);
}

TEST(DataBlockExporter, ExistingFileIsKeptUnlessOverwriteIsSet)
{
    LogCapture log;
    const std::string path = ScratchPath("existing.tesk");
    tesk_test::WriteBytes(path, Bytes{1, 2, 3});
    DataBlockExporter exporter;
    // Without overwrite an existing file is refused with one error and left byte for byte as it
    // was.
    EXPECT_FALSE(exporter.OpenFile(path, false));
    EXPECT_EQ(log.Count(Type::Error, "Can not overwrite existing file. Set 'overwrite' flag to true.",
                        "tesk::io::DataBlockExporter::OpenFile"),
              1u);
    EXPECT_EQ(ReadBytes(path), (Bytes{1, 2, 3}));

    ASSERT_TRUE(exporter.OpenFile(path, true));
    exporter.CloseFile();
    // With overwrite, the three old bytes are replaced by an empty 23-byte file.
    EXPECT_EQ(ReadBytes(path).size(), 23u);
}

TEST(DataBlockExporter, MissingDirectoriesAreCreatedAndAnImpossibleOneThrows)
{
    const std::string root = ScratchPath("dirs");
    std::filesystem::remove_all(root);
    DataBlockExporter exporter;
    // Both missing directory levels are created even without the overwrite flag, which only
    // concerns existing files.
    ASSERT_TRUE(exporter.OpenFile(root + "/a/b/c.tesk", false));
    exporter.CloseFile();
    EXPECT_EQ(ReadBytes(root + "/a/b/c.tesk").size(), 23u);

    // A directory below a regular file can not be made.
    tesk_test::WriteBytes(root + "/plain", Bytes{0});
    // Directory creation failing escapes OpenFile as a filesystem_error instead of a false return.
    EXPECT_THROW(exporter.OpenFile(root + "/plain/sub/x.tesk", true), std::filesystem::filesystem_error);

    LogCapture log;
    EXPECT_FALSE(exporter.OpenFile(root + "/a", true)); // a directory is no file
    EXPECT_EQ(log.Count(Type::Error, "Can not open file '" + root + "/a' for writing.",
                        "tesk::io::DataBlockExporter::OpenFile"),
              1u);
}

TEST(DataBlockExporter, StateErrorsAreReportedAndChangeNothing)
{
    LogCapture log;
    DataBlockExporter exporter;
    const tesk::Scan scan;
    // ~0ull is the failure identifier; one WriteScan call on an unopened exporter logs the error
    // twice.
    EXPECT_EQ(exporter.WriteScan(scan), ~0ull);
    EXPECT_EQ(log.Count(Type::Error, "DataBlockExporter can not write data blocks. File was not opened.",
                        "tesk::io::DataBlockExporter::WriteCustom"),
              2u);
    exporter.CloseFile();
    EXPECT_EQ(log.Count(Type::Warning, "Trying to close the file, but no file was opened.",
                        "tesk::io::DataBlockExporter::CloseFile"),
              1u);

    const std::string path = ScratchPath("twice.tesk");
    ASSERT_TRUE(exporter.OpenFile(path, true));
    // A second OpenFile while a file is open fails and does not create the other file.
    EXPECT_FALSE(exporter.OpenFile(ScratchPath("other.tesk"), true));
    EXPECT_EQ(log.Count(Type::Error, "Can not open file while another file is already opened.",
                        "tesk::io::DataBlockExporter::OpenFile"),
              1u);
    EXPECT_FALSE(std::filesystem::exists(ScratchPath("other.tesk")));
}

TEST(DataBlockExporter, DestroyingAnOpenWriterCompletesTheFile)
{
    const std::string closed = ScratchPath("closed.tesk");
    const std::string destroyed = ScratchPath("destroyed.tesk");
    const tesk::PointCloud cloud = tesk_test::MakeCloud(10);
    {
        DataBlockExporter exporter;
        ASSERT_TRUE(exporter.OpenFile(closed, true));
        exporter.WritePointCloud(cloud);
        exporter.CloseFile();
    }
    {
        // This exporter is destroyed while still open; its file must equal the explicitly closed
        // one, so the destructor completes the file as CloseFile does.
        DataBlockExporter exporter;
        ASSERT_TRUE(exporter.OpenFile(destroyed, true));
        exporter.WritePointCloud(cloud);
    }
    EXPECT_EQ(ReadBytes(closed), ReadBytes(destroyed));
}

TEST(DataBlockExporter, The65535thBlockIsAcceptedAndThe65536thRefused)
{
    LogCapture log;
    const std::string path = ScratchPath("many.tesk");
    DataBlockExporter exporter;
    ASSERT_TRUE(exporter.OpenFile(path, true));
    const tesk::PointCloud empty;
    // The loop takes identifiers 0 to 65533; the next call gets 65534, the 65535th block, the most
    // the 2-byte table count can hold.
    for (unsigned i = 0; i < 65534; ++i)
        ASSERT_NE(exporter.WritePointCloud(empty), ~0ull);
    EXPECT_EQ(exporter.WritePointCloud(empty), 65534u);
    EXPECT_EQ(log.Count(), 0u);
    // The 65536th call is refused with exactly one error, and the blocks already written stay
    // valid.
    EXPECT_EQ(exporter.WritePointCloud(empty), ~0ull);
    EXPECT_EQ(log.Count(Type::Error,
                        "Maximal number of allowed data blocks exceeded. Current version of supports maximum of "
                        "65535 data blocks.",
                        "tesk::io::DataBlockExporter::ExportDatablock"),
              1u);
    exporter.CloseFile();

    // The file reads back with all 65535 clouds, the last at index 65534.
    tesk::io::DataBlockImporter importer;
    ASSERT_TRUE(importer.OpenFile(path));
    EXPECT_EQ(importer.GetPointCloudCount(), 65535u);
    tesk::PointCloud last;
    EXPECT_TRUE(importer.ReadPointCloud(last, 65534));
}

// A full disk shows only when the buffered tail is flushed on closing; the
// exporter must not report such a file as written.
TEST(ExportTesk, FileThatCanNotBeCompletedIsAFailure)
{
    // /dev/full opens but fails writes for lack of space; the test is skipped where that device
    // does not exist.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    LogCapture log;
    // ExportTesk must return false, and CloseFile must log the incomplete file once.
    EXPECT_FALSE(tesk::ExportTesk(tesk_test::MakeCloud(3), "/dev/full"));
    EXPECT_EQ(log.Count(Type::Error, "Can not complete file '/dev/full'. Its contents are incomplete.",
                        "tesk::io::DataBlockExporter::CloseFile"),
              1u);
}

TEST(ExportTesk, ReplacesAnExistingFileAndCreatesDirectories)
{
    const std::string path = ScratchPath("export") + "/deeper/cloud.tesk";
    // Starting without the directory shows that ExportTesk creates it.
    std::filesystem::remove_all(ScratchPath("export"));
    const tesk::PointCloud big = tesk_test::MakeCloud(100);
    ASSERT_TRUE(tesk::ExportTesk(big, path));
    const size_t bigSize = ReadBytes(path).size();
    // An empty cloud written over the 100-point file must replace it completely: the file shrinks
    // and decodes to a single entry.
    ASSERT_TRUE(tesk::ExportTesk(tesk::PointCloud(), path));
    EXPECT_LT(ReadBytes(path).size(), bigSize);
    EXPECT_EQ(tesk_test::DecodeWithPython(path)["entries"].size(), 1u);
}

} // namespace
