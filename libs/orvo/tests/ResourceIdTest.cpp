// Resource identifiers and the registry's file helpers: the text form, the
// order every gadget map follows, name paths and file stems.
#include <orvo/core/ResourceId.h>
#include <orvo/core/ResourceRegistry.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace {

// The text form splits at its first colon. Text without a colon becomes both type and name, and
// the id is valid only when both are non-empty.
TEST(ResourceIdTest, TextFormSplitsAtTheFirstColonAndComesBack)
{
    struct Case
    {
        std::string text, type, name;
        bool valid;
    };
    const Case cases[] = {
        {"PointCloudResource:scans/a", "PointCloudResource", "scans/a", true},
        {"a:b:c", "a", "b:c", true},
        {"abc", "abc", "abc", true},
        {"", "", "", false},
        {":x", "", "x", false},
        {"x:", "x", "", false},
    };
    for (const Case& c : cases) {
        const orvo::ResourceId id(c.text);
        EXPECT_EQ(id.type, c.type) << c.text;
        EXPECT_EQ(id.name, c.name) << c.text;
        EXPECT_EQ(id.IsValid(), c.valid) << c.text;
        // Round trips are checked only with a colon, since "abc" would print back as "abc:abc".
        if (c.text.find(':') != std::string::npos) {
            EXPECT_EQ(id.ToString(), c.text);
        }
    }
    EXPECT_EQ(orvo::ResourceId("Debugger", "Debugger").ToString(), "Debugger:Debugger");
    EXPECT_FALSE(orvo::ResourceId::INVALID.IsValid());
    EXPECT_EQ(orvo::ResourceId::INVALID, orvo::ResourceId());
}

TEST(ResourceIdTest, OrderIsTypeThenNameBytewise)
{
    // Type is compared before name: az comes before ba although its name "z" sorts after "a". A
    // shorter type that is a prefix, "A" before "AB", sorts first.
    const orvo::ResourceId az("z", "A"), ba("a", "B"), a("n", "A"), ab("n", "AB"), upper("b", "A"), lower("B", "A");
    EXPECT_TRUE(az < ba);
    EXPECT_FALSE(ba < az);
    EXPECT_TRUE(a < ab);
    EXPECT_TRUE(lower < upper); // 'B' before 'b'
    EXPECT_FALSE(a < a);
    EXPECT_TRUE(a == orvo::ResourceId("n", "A"));
    EXPECT_TRUE(a != ab);
}

TEST(ResourceIdTest, MovingEmptiesAndInvalidateClears)
{
    orvo::ResourceId id("a", "T");
    // Moving out leaves both strings empty, so the source reads as invalid.
    orvo::ResourceId moved(std::move(id));
    EXPECT_FALSE(id.IsValid()); // NOLINT(bugprone-use-after-move): the emptying is the point
    EXPECT_TRUE(id.name.empty() && id.type.empty());
    orvo::ResourceId assigned;
    assigned = std::move(moved);
    EXPECT_TRUE(moved.name.empty() && moved.type.empty()); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(assigned.ToString(), "T:a");
    assigned.Invalidate();
    EXPECT_EQ(assigned, orvo::ResourceId::INVALID);
}

TEST(ResourceIdTest, NamePathsAndFileStems)
{
    struct PathCase
    {
        std::string name, path, leaf;
    };
    // The path is everything before the last '/', so "c" has an empty path and "a/" has an empty
    // leaf.
    for (const PathCase& c : {PathCase{"a/b/c", "a/b", "c"}, PathCase{"c", "", "c"}, PathCase{"a/", "a", ""}}) {
        const orvo::ResourceId id(c.name, "T");
        EXPECT_EQ(id.GetNamePath(), c.path) << c.name;
        EXPECT_EQ(id.GetNameWithoutPath(), c.leaf) << c.name;
    }
    struct StemCase
    {
        std::string path, stem;
    };
    // Backslashes separate folders too, the stem ends at the first dot of the last component, and
    // a dot in a folder name does not count.
    for (const StemCase& c : {StemCase{"matcaps/gold.png", "gold"}, StemCase{"C:\\a\\b.c.d", "b"},
                              StemCase{"plain", "plain"}, StemCase{"dir.x/file", "file"}, StemCase{"", ""}})
        EXPECT_EQ(orvo::GetFileStem(c.path), c.stem) << c.path;
}

TEST(ResourceIdTest, TextFilesEndAtTheirFirstZeroByte)
{
    const std::filesystem::path folder = std::filesystem::path(ORVO_TEST_BINARY_DIR) / "orvo_test_data" / "text_files";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "layout.txt").string();
    // The length argument keeps the embedded zero byte and the tail, which a plain literal would
    // drop.
    std::ofstream(path, std::ios::binary) << std::string("<a>\0tail", 8);
    EXPECT_EQ(orvo::ReadTextFile(path), "<a>");
    // A missing file reads as an empty string.
    EXPECT_EQ(orvo::ReadTextFile((folder / "missing").string()), "");
    EXPECT_TRUE(orvo::FileExists(path));
    // FileExists is false for a directory even though it exists.
    EXPECT_FALSE(orvo::FileExists(folder.string()));
    EXPECT_FALSE(orvo::FileExists((folder / "missing").string()));
}

} // namespace
