/*
 * Tests that DataBlockManager comes with factories for five block type names, and that each
 * factory creates a block carrying the requested identifier and a fixed version. Unknown names and
 * names in the wrong case are expected to give no block and log nothing. A second factory for a
 * name that is already registered must log exactly one error and leave the first factory in use.
 * The last test checks that EnumFlags keeps its flags in one byte and throws for any flag value
 * from 8 upward.
 */
#include <tesk/io/DataBlockManager.h>
#include <tesk/io/EnumFlags.h>
#include <tesk/io/MeshDataBlock.h>
#include <tesk/io/PointCloudDataBlock.h>
#include <tesk/io/ScanDataBlock.h>

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using tesk::io::DataBlockManager;
using tesk_test::LogCapture;
using Type = utils::LogEntry::Type;

TEST(DataBlockManager, RegistersTheFiveBlockTypesWithTheirVersions)
{
    // Pairs each registered type name with the version that a block created by its factory must
    // report.
    struct Case
    {
        std::string name;
        unsigned char version;
    };
    const Case cases[] = {
        {"PointCloudDataBlock", 1}, {"ScanDataBlock", 3},     {"MeshDataBlock", 0},
        {"TriangulationDataBlock", 0}, {"MaterialDataBlock", 0},
    };
    EXPECT_EQ(DataBlockManager::POINTCLOUD_DTB_TYPE, "PointCloudDataBlock");
    EXPECT_EQ(DataBlockManager::SCAN_DTB_TYPE, "ScanDataBlock");
    EXPECT_EQ(DataBlockManager::MESH_DTB_TYPE, "MeshDataBlock");
    EXPECT_EQ(DataBlockManager::TRIANGULATION_DTB_TYPE, "TriangulationDataBlock");
    EXPECT_EQ(DataBlockManager::MATERIAL_DTB_TYPE, "MaterialDataBlock");

    DataBlockManager manager;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(manager.HasFactoryFor(c.name));
        auto block = manager.Create(c.name, 7);
        ASSERT_TRUE(block);
        EXPECT_EQ(block->GetType(), c.name);
        EXPECT_EQ(block->GetIdentifier(), 7u);
        EXPECT_EQ(block->GetVersion(), c.version);
        // Every version from 0 up to the block's own must be supported, and anything above it must
        // not: ScanDataBlock accepts 0 to 3 and rejects 4 and 255.
        for (unsigned v = 0; v <= c.version; ++v)
            EXPECT_TRUE(block->IsVersionSupported(static_cast<unsigned char>(v)));
        EXPECT_FALSE(block->IsVersionSupported(static_cast<unsigned char>(c.version + 1)));
        EXPECT_FALSE(block->IsVersionSupported(255));
    }
}

TEST(DataBlockManager, NamesAreCaseSensitiveAndUnknownNamesGiveNoBlock)
{
    // Captures log entries so the test can show that failed lookups stay silent.
    LogCapture log;
    DataBlockManager manager;
    EXPECT_FALSE(manager.HasFactoryFor("pointclouddatablock"));
    EXPECT_FALSE(manager.Create("pointclouddatablock", 0));
    EXPECT_FALSE(manager.Create("", 0));
    EXPECT_EQ(log.Count(), 0u);
}

TEST(DataBlockManager, NewBlocksStartEmpty)
{
    DataBlockManager manager;
    auto block = manager.Create("MeshDataBlock", 0);
    auto* mesh = dynamic_cast<tesk::io::MeshDataBlock*>(block.get());
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->GetFlags().GetBits(), 0);
    // A new mesh uses ~0ull, all bits set, for each block reference, while a new scan's points
    // block id starts at 0.
    EXPECT_EQ(mesh->GetVertexBlockId(), ~0ull);
    EXPECT_EQ(mesh->GetTriangulationBlockId(), ~0ull);
    EXPECT_EQ(mesh->GetMaterialBlockId(), ~0ull);

    auto scanBlock = manager.Create("ScanDataBlock", 3);
    auto* scan = dynamic_cast<tesk::io::ScanDataBlock*>(scanBlock.get());
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->GetPointsBlockId(), 0u);
}

TEST(DataBlockManager, SecondFactoryForANameIsRefusedAndTheFirstStays)
{
    LogCapture log;
    DataBlockManager manager;
    // The constructor already registers ScanDataBlock, so registering it again must log one error
    // with this exact text and source.
    manager.AddFactoryFor<tesk::io::ScanDataBlockFactory>();
    EXPECT_EQ(log.Count(Type::Error,
                        "Cannot create DataBlockFactory for type 'ScanDataBlock'. Another factory for that type "
                        "already exists.",
                        "tesk::io::DataBlockManager::AddFactoryFor"),
              1u);
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(dynamic_cast<tesk::io::ScanDataBlock*>(manager.Create("ScanDataBlock", 0).get()));
}

TEST(EnumFlags, SetsAndChecksFlagsInOneByteAndRefusesFlagsBeyondIt)
{
    using Content = tesk::io::MeshDataBlock::Content;
    tesk::io::MeshDataBlock::ContentFlags flags;
    flags.set(Content::Vertices);
    flags.set(Content::Material);
    // 0x09 has bits 0 and 3 set, so Vertices maps to bit 0 and Material to bit 3.
    EXPECT_EQ(flags.GetBits(), 0x09);
    EXPECT_TRUE(flags.check(Content::Vertices));
    EXPECT_FALSE(flags.check(Content::VerticesScan));
    EXPECT_FALSE(flags.check(Content::Triangulation));
    EXPECT_TRUE(flags.check(Content::Material));

    // Value 8 is the first flag position past the eight bits of one byte, so both check and set
    // must throw logic_error.
    const auto beyond = static_cast<Content>(8);
    try {
        flags.check(beyond);
        FAIL() << "check(8) did not throw";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "EnumFlags Error: attempting to check a flag with value out of bounds.");
    }
    try {
        flags.set(beyond);
        FAIL() << "set(8) did not throw";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "EnumFlags Error: attempting to set a flag with value out of bounds.");
    }
    // The failed set must leave the stored bits as they were.
    EXPECT_EQ(flags.GetBits(), 0x09);
}

} // namespace
