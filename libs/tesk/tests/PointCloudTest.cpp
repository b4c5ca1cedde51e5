/*
 * Tests the point cloud container: an ordered list of named, typed properties, each with its own
 * buffer sized to a shared capacity, of which the first size entries hold points. The tests cover
 * the property list, sizing and capacity, erasing by index list or by predicate with the remap
 * that reports moves, appending, copy and move, clearing, chunk cloning, transforms between
 * spaces, and refusals that log instead of changing the cloud. MakeNumbered tags each point with
 * its number in both position x and intensity. Ids reads the numbers back and checks that the two
 * still agree, so a reorder that moves one buffer without the others is caught.
 */
#include <tesk/core/PointCloud.h>

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <vector>

namespace {

using tesk::DataType;
using tesk::PointCloud;
using tesk_test::LogCapture;
using Type = utils::LogEntry::Type;

// Reaches the element-size form of AddProperty, which only readers of stored
// clouds may use.
class SizedProperty : public PointCloud
{
public:
    // Exposes the protected AddProperty that takes only an element size, with no data type.
    void AddSized(const std::string& name, size_t size) { AddProperty(name, size); }
};

// A cloud whose point i has the position (i, 0, 0), the normal (0, 0, 1) and
// the intensity i, so every point can be recognised after it moved.
PointCloud MakeNumbered(uint32_t n, bool withNormals = true)
{
    PointCloud cloud;
    // Sizing first means each property added afterwards gets a buffer at once; a count of 0 leaves
    // every buffer absent.
    EXPECT_TRUE(cloud.Resize(n));
    if (withNormals)
        cloud.AddNormals();
    cloud.AddIntensities();
    for (uint32_t i = 0; i < n; ++i)
    {
        cloud.GetPositions()[i] = glm::vec3(float(i), 0.0f, 0.0f);
        if (withNormals)
            cloud.GetNormals()[i] = glm::vec3(0.0f, 0.0f, 1.0f);
        cloud.GetIntensities()[i] = float(i);
    }
    return cloud;
}

// The original number of every point, in point order.
std::vector<int> Ids(const PointCloud& cloud)
{
    std::vector<int> ids;
    for (uint32_t i = 0; i < cloud.GetSize(); ++i)
    {
        // A point's number is its x, which float holds exactly for the small counts used here.
        ids.push_back(int(cloud.GetPositions()[i].x));
        EXPECT_EQ(cloud.GetIntensities()[i], cloud.GetPositions()[i].x) << "properties moved apart at " << i;
    }
    return ids;
}

TEST(PointCloud, NewCloudHasEmptyPositionsAndNoSpace)
{
    const PointCloud cloud;
    // Even a new cloud has a positions property, but it has no buffer while the capacity is 0.
    EXPECT_TRUE(cloud.HasProperty("positions"));
    EXPECT_EQ(cloud.GetPositions(), nullptr);
    EXPECT_EQ(cloud.GetSize(), 0u);
    EXPECT_EQ(cloud.GetCapacity(), 0u);
    // A cloud with no space set reports the id "N/A".
    EXPECT_EQ(cloud.GetSpaceId(), "N/A");
    ASSERT_EQ(cloud.GetProperties().size(), 1u);
    // Positions are Vec3 with 12 bytes per element.
    EXPECT_EQ(cloud.GetProperties()[0].dataType, DataType::Vec3);
    EXPECT_EQ(cloud.GetProperties()[0].elementSize, 12u);
}

TEST(PointCloud, DataTypeSizes)
{
    // Maps each DataType code 0..6 to its element size in bytes; codes 0 and 6 have size 0.
    const std::vector<std::pair<uint32_t, size_t>> table = {{0, 0}, {1, 4}, {2, 12}, {3, 8}, {4, 12}, {5, 16}, {6, 0}};
    for (const auto& [code, bytes] : table)
        EXPECT_EQ(tesk::GetDataTypeSize(DataType(code)), bytes) << "code " << code;
}

TEST(PointCloud, ResizeReserveAndShrinkSetCapacity)
{
    struct Step
    {
        const char* operation;
        uint32_t argument;
        uint32_t size;
        uint32_t capacity;
    };
    // Growing past the capacity raises it to exactly the new size, 20 to 21, with no extra
    // headroom. Shrinking the size keeps the capacity, Reserve never lowers it, and ShrinkToFit
    // sets it to the size, dropping every buffer at 0.
    const std::vector<Step> steps = {
        {"Resize", 10, 10, 10}, {"Resize", 5, 5, 10},  {"ShrinkToFit", 0, 5, 5}, {"Reserve", 3, 5, 5},
        {"Reserve", 20, 5, 20}, {"Resize", 12, 12, 20}, {"Resize", 21, 21, 21}, {"Reserve", 0, 21, 21},
        {"Resize", 0, 0, 21},   {"ShrinkToFit", 0, 0, 0},
    };
    PointCloud cloud = MakeNumbered(0);
    for (const Step& step : steps)
    {
        const std::string operation = step.operation;
        if (operation == "Resize")
            EXPECT_TRUE(cloud.Resize(step.argument));
        else if (operation == "Reserve")
            cloud.Reserve(step.argument);
        else
            cloud.ShrinkToFit();
        SCOPED_TRACE(operation + "(" + std::to_string(step.argument) + ")");
        EXPECT_EQ(cloud.GetSize(), step.size);
        EXPECT_EQ(cloud.GetCapacity(), step.capacity);
        // Every buffer follows the capacity: present exactly when it is not 0.
        for (const auto& property : cloud.GetProperties())
            EXPECT_EQ(property.data != nullptr, step.capacity != 0) << property.name;
    }
}

TEST(PointCloud, ReserveKeepsTheFirstSizeElements)
{
    PointCloud cloud = MakeNumbered(100);
    // Growing to 1000 and shrinking back to 100 reallocates twice, and the first 100 points must
    // survive both.
    cloud.Reserve(1000);
    cloud.ShrinkToFit();
    std::vector<int> expected(100);
    for (int i = 0; i < 100; ++i)
        expected[size_t(i)] = i;
    EXPECT_EQ(Ids(cloud), expected);
}

TEST(PointCloud, AddPropertyReturnsExistingOrReportsDuplicate)
{
    LogCapture log;
    PointCloud cloud;
    cloud.Resize(4);
    const tesk::PointCloudProperty& first = cloud.AddColors();
    EXPECT_NE(first.data, nullptr);
    const tesk::PointCloudProperty& second = cloud.AddColors();
    // Adding an existing property with the same type returns the same record and logs nothing.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(log.Count(), 0u);

    // Same name, other type: refused, the colour record comes back unchanged.
    const tesk::PointCloudProperty& other = cloud.AddProperty("colors", DataType::Vec4);
    EXPECT_EQ(other.dataType, DataType::Color3f);
    EXPECT_EQ(other.elementSize, 12u);
    EXPECT_EQ(log.Count(Type::Error, "Can not add duplicate PointCloud property with key 'colors'.",
                        "tesk::PointCloud::AddProperty"),
              1u);
}

TEST(PointCloud, RemovePropertyKeepsOrderAndLookups)
{
    PointCloud cloud = MakeNumbered(3);
    cloud.AddColors();
    // The remaining properties keep their order, and removing a name that is absent has no effect.
    cloud.RemoveProperty("normals");
    cloud.RemoveProperty("absent");
    std::vector<std::string> names;
    for (const auto& property : cloud.GetProperties())
        names.push_back(property.name);
    EXPECT_EQ(names, (std::vector<std::string>{"positions", "intensities", "colors"}));
    // The index of the later properties moved down with them.
    EXPECT_EQ(cloud.GetProperty("colors")->dataType, DataType::Color3f);
    EXPECT_EQ(cloud.GetIntensities()[2], 2.0f);
    EXPECT_FALSE(cloud.HasNormals());
    EXPECT_EQ(cloud.GetNormals(), nullptr);
    EXPECT_FALSE(cloud.GetProperty("normals").has_value());
}

// One erase scenario. moved holds (from, to) pairs, the only remap entries other than -1.
struct EraseCase
{
    const char* name;
    uint32_t size;
    std::vector<uint32_t> indices;
    std::vector<int> expectedIds; // original numbers of the points left, in order
    std::vector<std::pair<int, int>> moved; // remap entries that are not -1
};

class PointCloudErase : public ::testing::TestWithParam<EraseCase>
{
};

// Erase fills holes with points taken from the end of the cloud, then shrinks the capacity to the
// new size.
TEST_P(PointCloudErase, FillsHolesFromTheEndAndReportsMoves)
{
    const EraseCase& c = GetParam();
    PointCloud cloud = MakeNumbered(c.size);
    std::vector<int> remap;
    ASSERT_TRUE(cloud.Erase(c.indices, &remap));
    EXPECT_EQ(Ids(cloud), c.expectedIds);
    EXPECT_EQ(cloud.GetCapacity(), cloud.GetSize());
    // The remap has one entry per original point: the new index of a moved point, -1 otherwise.
    ASSERT_EQ(remap.size(), c.size);
    std::vector<int> expectedRemap(c.size, -1);
    for (const auto& [from, to] : c.moved)
        expectedRemap[size_t(from)] = to;
    EXPECT_EQ(remap, expectedRemap);
}

// Worked case HolesFilledFromTail: erasing 2, 3 and 7 of 10 leaves 7 points. Point 7 already lies
// past the new end, so only holes 2 and 3 need filling, and they take the run 8, 9, giving 8→2 and
// 9→3. In RunSplitOverHoles the separate holes 1 and 3 take 8 and then 7. Duplicates in the list
// count once.
INSTANTIATE_TEST_SUITE_P(
    Cases, PointCloudErase,
    ::testing::Values(EraseCase{"HolesFilledFromTail", 10, {2, 3, 7}, {0, 1, 8, 9, 4, 5, 6}, {{8, 2}, {9, 3}}},
                      EraseCase{"TailOnlyMovesNothing", 10, {7, 8, 9}, {0, 1, 2, 3, 4, 5, 6}, {}},
                      EraseCase{"RepeatsAndOrderIgnored", 10, {5, 5, 2}, {0, 1, 9, 3, 4, 8, 6, 7}, {{9, 2}, {8, 5}}},
                      EraseCase{"FirstAndLast", 10, {0, 9}, {8, 1, 2, 3, 4, 5, 6, 7}, {{8, 0}}},
                      EraseCase{"Everything", 4, {3, 1, 0, 2}, {}, {}},
                      EraseCase{"SinglePoint", 1, {0}, {}, {}},
                      EraseCase{"HoleLargerThanTail", 8, {1, 2, 3, 4, 5}, {0, 6, 7}, {{6, 1}, {7, 2}}},
                      EraseCase{"RunSplitOverHoles", 9, {1, 3}, {0, 8, 2, 7, 4, 5, 6}, {{8, 1}, {7, 3}}}),
    [](const ::testing::TestParamInfo<EraseCase>& info) { return std::string(info.param.name); });

TEST(PointCloud, EraseRefusesEmptyAndOutOfRangeLists)
{
    LogCapture log;
    PointCloud cloud = MakeNumbered(10);
    std::vector<int> remap;
    // An empty list is a warning, not an error, and returns false.
    EXPECT_FALSE(cloud.Erase(std::vector<uint32_t>{}, &remap));
    EXPECT_EQ(log.Count(Type::Warning, "No indices for erase were specified.", "tesk::PointCloud::Erase"), 1u);
    // One index at or past the size rejects the whole list, so nothing is erased and the remap
    // stays empty.
    EXPECT_FALSE(cloud.Erase(std::vector<uint32_t>{3, 10}, &remap));
    EXPECT_EQ(log.Count(Type::Error, "Some of the point indices are out of range.", "tesk::PointCloud::Erase"), 1u);
    EXPECT_EQ(cloud.GetSize(), 10u);
    EXPECT_EQ(Ids(cloud), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(remap.empty());
}

// Brute force against a model of the erase: the survivors are exactly the
// points not listed, a point either keeps its index or moves to the index
// the remap names, and no more points move than are erased.
TEST(PointCloud, RandomErasesAgreeWithModel)
{
    // Fixed seed: 300 rounds with clouds of 1..60 points and index lists that may repeat.
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round)
    {
        const uint32_t n = 1 + random() % 60;
        PointCloud cloud = MakeNumbered(n);
        std::vector<uint32_t> indices;
        // The list holds at least one index and never more than n, so Erase always has work and n
        // stays at least 1 for the modulo.
        const uint32_t count = 1 + random() % n;
        for (uint32_t k = 0; k < count; ++k)
            indices.push_back(random() % n);
        const std::set<uint32_t> erased(indices.begin(), indices.end());

        std::vector<int> remap;
        ASSERT_TRUE(cloud.Erase(indices, &remap));
        ASSERT_EQ(cloud.GetSize(), n - erased.size());
        const std::vector<int> ids = Ids(cloud);
        size_t movedCount = 0;
        std::set<int> survivors;
        for (uint32_t id = 0; id < n; ++id)
        {
            if (erased.count(id))
            {
                EXPECT_EQ(remap[id], -1);
                continue;
            }
            survivors.insert(int(id));
            // A remap of -1 on a survivor means it kept its index.
            const int where = remap[id] >= 0 ? remap[id] : int(id);
            movedCount += remap[id] >= 0 ? 1 : 0;
            ASSERT_LT(size_t(where), ids.size()) << "round " << round;
            EXPECT_EQ(ids[size_t(where)], int(id)) << "round " << round;
        }
        EXPECT_EQ(std::set<int>(ids.begin(), ids.end()), survivors);
        // Every moved point fills a hole left by an erased point, so at most as many move as are
        // erased.
        EXPECT_LE(movedCount, erased.size());
    }
}

TEST(PointCloud, EraseByPredicateSeesPositionsAndNormals)
{
    PointCloud cloud = MakeNumbered(6);
    cloud.GetNormals()[4] = glm::vec3(1.0f, 0.0f, 0.0f);
    // Points 0 and 1 go by position and point 4 by its normal. Of the points past the new end, 5
    // and 3 survive and fill holes 0 and 1 from the back, so the order is 5, 3, 2.
    ASSERT_TRUE(cloud.Erase([](const glm::vec3& p, const glm::vec3& n) { return p.x < 2.0f || n.x > 0.5f; }));
    EXPECT_EQ(Ids(cloud), (std::vector<int>{5, 3, 2}));
}

TEST(PointCloud, EraseByPredicateWithoutNormalsPassesZeroNormal)
{
    PointCloud cloud = MakeNumbered(5, false);
    std::vector<glm::vec3> seen;
    // The predicate runs once per point, seeing a zero normal each time because the cloud has no
    // normals.
    ASSERT_TRUE(cloud.Erase([&seen](const glm::vec3& p, const glm::vec3& n) {
        seen.push_back(n);
        return p.x == 1.0f;
    }));
    EXPECT_EQ(seen, std::vector<glm::vec3>(5, glm::vec3(0.0f)));
    // Erasing point 1 of 5 moves the last point, 4, into the hole.
    EXPECT_EQ(Ids(cloud), (std::vector<int>{0, 4, 2, 3}));
}

TEST(PointCloud, EraseByPredicateMatchingNothingWarns)
{
    LogCapture log;
    PointCloud cloud = MakeNumbered(3);
    // A predicate that matches nothing behaves like an empty index list.
    EXPECT_FALSE(cloud.Erase([](const glm::vec3&, const glm::vec3&) { return false; }));
    EXPECT_EQ(log.Count(Type::Warning, "No indices for erase were specified.", "tesk::PointCloud::Erase"), 1u);

    PointCloud::ErasePredicate empty;
    // An empty predicate throws bad_function_call once there are points to test, and leaves the
    // cloud intact.
    EXPECT_THROW(cloud.Erase(empty), std::bad_function_call);
    EXPECT_EQ(cloud.GetSize(), 3u);
    PointCloud none;
    EXPECT_FALSE(none.Erase(empty)); // never called on a cloud without points
}

// One append scenario: how to prepare the target and the source, and whether colours should
// arrive.
struct AppendCase
{
    const char* name;
    std::function<void(PointCloud&)> prepareTarget;
    std::function<void(PointCloud&)> prepareSource;
    bool colorsCopied;
};

class PointCloudAppend : public ::testing::TestWithParam<AppendCase>
{
};

// The colours are copied only when name, element size and data type agree
// (a caller-sized property matches any type of the same size); positions
// always are.
TEST_P(PointCloudAppend, CopiesOnlyMatchingProperties)
{
    const AppendCase& c = GetParam();
    // The target is a SizedProperty so that two cases can give it a colours property sized by the
    // caller.
    SizedProperty target;
    c.prepareTarget(target);
    target.Resize(2);
    PointCloud source;
    c.prepareSource(source);
    source.Resize(3);
    for (uint32_t i = 0; i < 3; ++i)
        source.GetPositions()[i] = glm::vec3(float(10 + i));
    // Source colours are filled only when a colours property exists, and are written as vec3
    // because both source colour types here are 12 bytes per element.
    if (void* colors = source.GetVoidData("colors"))
    {
        for (uint32_t i = 0; i < 3; ++i)
            static_cast<glm::vec3*>(colors)[i] = glm::vec3(0.25f * float(i + 1));
    }
    if (void* colors = target.GetVoidData("colors"))
        std::memset(colors, 0, 2 * 12);

    // Source points land after the target's 2, at indices 2..4.
    ASSERT_TRUE(target.Append(source));
    ASSERT_EQ(target.GetSize(), 5u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(target.GetPositions()[2 + i], glm::vec3(float(10 + i)));
    EXPECT_FALSE(target.HasProperty("extra")) << "the other's extra properties are ignored";
    if (c.colorsCopied)
    {
        const auto* colors = static_cast<const glm::vec3*>(target.GetVoidData("colors"));
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(colors[2 + i], glm::vec3(0.25f * float(i + 1)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PointCloudAppend,
    ::testing::Values(
        AppendCase{"SameType", [](PointCloud& p) { p.AddColors(); },
                   [](PointCloud& p) {
                       p.AddColors();
                       p.AddProperty("extra", DataType::Float);
                   },
                   true},
        AppendCase{"Vec3AgainstColor3f", [](PointCloud& p) { p.AddColors(); },
                   [](PointCloud& p) { p.AddProperty("colors", DataType::Vec3); }, false},
        AppendCase{"SourceLacksColors", [](PointCloud& p) { p.AddColors(); }, [](PointCloud&) {}, false},
        AppendCase{"CustomSameSize", [](PointCloud& p) { static_cast<SizedProperty&>(p).AddSized("colors", 12); },
                   [](PointCloud& p) { p.AddColors(); }, true},
        AppendCase{"CustomOtherSize", [](PointCloud& p) { static_cast<SizedProperty&>(p).AddSized("colors", 16); },
                   [](PointCloud& p) { p.AddColors(); }, false}),
    [](const ::testing::TestParamInfo<AppendCase>& info) { return std::string(info.param.name); });

TEST(PointCloud, CopyIsDeepAndMoveEmptiesTheSource)
{
    PointCloud original = MakeNumbered(4);
    original.Reserve(9);
    original.SetSpace(utils::TESK_MARKER_SPACE);
    // The copy keeps the capacity of 9, not just the size of 4, and owns its own buffers.
    PointCloud copy(original);
    EXPECT_EQ(copy.GetSize(), 4u);
    EXPECT_EQ(copy.GetCapacity(), 9u);
    EXPECT_EQ(copy.GetSpaceId(), "TESK Marker");
    EXPECT_EQ(Ids(copy), Ids(original));
    EXPECT_NE(copy.GetPositions(), original.GetPositions());
    copy.GetPositions()[0].x = 42.0f;
    EXPECT_EQ(original.GetPositions()[0].x, 0.0f);

    copy = copy; // self-assignment leaves it unchanged
    EXPECT_EQ(copy.GetPositions()[0].x, 42.0f);

    PointCloud moved(std::move(original));
    EXPECT_EQ(moved.GetSize(), 4u);
    // The moved-from cloud is left with no properties at all, not even positions.
    EXPECT_TRUE(original.GetProperties().empty());
    PointCloud assigned;
    assigned = std::move(moved);
    EXPECT_EQ(Ids(assigned), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(moved.GetProperties().empty());
}

TEST(PointCloud, CopyReproducesAPropertyListWithoutPositions)
{
    PointCloud cloud = MakeNumbered(3);
    cloud.RemoveProperty("positions");
    // Positions replaced by a Vec4 property: the copy follows the property list and does not
    // assume Vec3 positions.
    cloud.AddProperty("positions", DataType::Vec4);
    for (uint32_t i = 0; i < 3; ++i)
        static_cast<glm::vec4*>(cloud.GetVoidData("positions"))[i] = glm::vec4(float(i));
    const PointCloud copy(cloud);
    ASSERT_EQ(copy.GetProperty("positions")->dataType, DataType::Vec4);
    EXPECT_EQ(static_cast<const glm::vec4*>(copy.GetVoidData("positions"))[2], glm::vec4(2.0f));
    EXPECT_EQ(copy.GetProperties().size(), cloud.GetProperties().size());
}

TEST(PointCloud, ClearKeepsSpaceAndOnlyPositions)
{
    PointCloud cloud = MakeNumbered(3);
    cloud.SetSpace(utils::TESK_CAMERA_SPACE);
    // Clear drops every property but positions, frees all buffers and keeps the space.
    cloud.Clear();
    EXPECT_EQ(cloud.GetSize(), 0u);
    EXPECT_EQ(cloud.GetCapacity(), 0u);
    ASSERT_EQ(cloud.GetProperties().size(), 1u);
    EXPECT_EQ(cloud.GetProperties()[0].name, "positions");
    EXPECT_EQ(cloud.GetSpaceId(), "TESK Camera");
}

TEST(PointCloud, ClonePointDataChecksDestinationCapacity)
{
    LogCapture log;
    const PointCloud source = MakeNumbered(5);
    PointCloud destination;
    destination.AddIntensities();
    // The destination holds positions and intensities with capacity 3 and size 0.
    destination.Reserve(3);
    // Writing 3 points from destination index 1 would reach index 3, past the capacity of 3.
    EXPECT_FALSE(source.ClonePointData(0, destination, 1, 3));
    EXPECT_EQ(log.Count(Type::Error, "Can not clone point chunk, because dest scan has insufficient capacity.", ""),
              1u);
    // Source points 2..4 are copied to destination 0..2 inside its capacity, and the destination
    // size stays 0.
    EXPECT_TRUE(source.ClonePointData(2, destination, 0, 3));
    EXPECT_EQ(destination.GetSize(), 0u);
    EXPECT_EQ(destination.GetIntensities()[0], 2.0f);
    EXPECT_EQ(destination.GetPositions()[2].x, 4.0f);
}

TEST(PointCloud, TransformMovesPositionsTurnsNormalsAndSetsSpace)
{
    PointCloud cloud = MakeNumbered(2);
    cloud.GetNormals()[1] = glm::vec3(0.0f);
    cloud.SetSpace(utils::TESK_MARKER_SPACE);
    glm::mat4 m(1.0f);
    // glm matrices are column-major: columns map x to (0, 2, 0), y to (-2, 0, 0) and z to (0, 0,
    // 2), and the last column translates by (1, 2, 3). Point (1, 0, 0) becomes (0, 2, 0) + (1, 2,
    // 3) = (1, 4, 3).
    m[0] = glm::vec4(0, 2, 0, 0); // x -> 2y
    m[1] = glm::vec4(-2, 0, 0, 0);
    m[2] = glm::vec4(0, 0, 2, 0);
    m[3] = glm::vec4(1, 2, 3, 1);
    cloud.Transform(m, std::nullopt);
    EXPECT_EQ(cloud.GetPositions()[1], glm::vec3(1.0f, 4.0f, 3.0f));
    // The normal (0, 0, 1) becomes (0, 0, 2) and is renormalised to length 1.
    EXPECT_FLOAT_EQ(glm::length(cloud.GetNormals()[0]), 1.0f);
    EXPECT_EQ(cloud.GetNormals()[1], glm::vec3(0.0f)) << "a zero normal stays zero";
    // Passing no space clears the current one.
    EXPECT_FALSE(cloud.HasSpace());
}

TEST(PointCloud, TransformToSpaceConvertsUnitsAndAxes)
{
    LogCapture log;
    PointCloud cloud = MakeNumbered(1);
    cloud.GetPositions()[0] = glm::vec3(1.0f, 2.0f, 3.0f);
    // A cloud with no space cannot be converted: error and false.
    EXPECT_FALSE(cloud.TransformToSpace(utils::QUREN_CAMERA_SPACE));
    EXPECT_EQ(log.Count(Type::Error, "Can not transform point cloud to a new space. It has no current space defined.",
                        "tesk::PointCloud::TransformToSpace"),
              1u);

    cloud.SetSpace(utils::TESK_CAMERA_SPACE);
    EXPECT_TRUE(cloud.TransformToSpace(utils::QUREN_CAMERA_SPACE));
    // Between these two spaces, (1, 2, 3) becomes (1000, -2000, -3000): scaled by 1000, with y and
    // z negated.
    EXPECT_EQ(cloud.GetPositions()[0], glm::vec3(1000.0f, -2000.0f, -3000.0f));
    EXPECT_EQ(cloud.GetSpaceId(), "Quren Camera");

    utils::SpaceDefinition renamed = utils::QUREN_CAMERA_SPACE;
    renamed.id = "renamed";
    // Only the id differs from the current space, so the call succeeds and leaves both the
    // positions and the current id as they were.
    EXPECT_TRUE(cloud.TransformToSpace(renamed));
    EXPECT_EQ(cloud.GetSpaceId(), "Quren Camera") << "the same space under another id changes nothing";
    EXPECT_EQ(cloud.GetPositions()[0], glm::vec3(1000.0f, -2000.0f, -3000.0f));
}

TEST(PointCloud, ClonePropertiesOfAddsMissingAndCopiesSpace)
{
    PointCloud target;
    target.AddProperty("colors", DataType::Vec3);
    target.SetSpace(utils::TESK_MARKER_SPACE);
    PointCloud source = MakeNumbered(2);
    source.AddColors();
    // Missing properties are appended in source order after the existing ones, no points are
    // added, and the space is copied, here as none.
    target.ClonePropertiesOf(source);
    std::vector<std::string> names;
    for (const auto& property : target.GetProperties())
        names.push_back(property.name);
    EXPECT_EQ(names, (std::vector<std::string>{"positions", "colors", "normals", "intensities"}));
    EXPECT_EQ(target.GetProperty("colors")->dataType, DataType::Vec3) << "existing properties are left alone";
    EXPECT_FALSE(target.HasSpace());
    EXPECT_EQ(target.GetSize(), 0u);
}

TEST(PointCloud, ImportAndExportOfAPathWithoutFileKind)
{
    LogCapture log;
    PointCloud cloud = MakeNumbered(3);
    // An unrecognised extension makes the export fail with exactly one log line.
    EXPECT_FALSE(cloud.Export(tesk_test::ScratchPath("cloud.unknown")));
    EXPECT_EQ(log.Count(), 1u) << "the export says why";
    // The import clears the cloud before it finds the file kind unknown, then fails without
    // logging.
    EXPECT_FALSE(cloud.Import(tesk_test::ScratchPath("cloud.unknown")));
    EXPECT_EQ(cloud.GetSize(), 0u) << "import clears the cloud first";
    EXPECT_EQ(log.Count(), 1u) << "a path of no file kind is passed over silently";
}

TEST(PointCloud, ImpossibleReserveKeepsTheCloud)
{
    LogCapture log;
    SizedProperty cloud;
    // Assigns a plain numbered cloud into the PointCloud part of the test subclass.
    static_cast<PointCloud&>(cloud) = MakeNumbered(3);
    // A property whose element is so large that no capacity fits in an object:
    // refused like a failed allocation, without asking the allocator.
    cloud.AddSized("huge", size_t(1) << 62);
    // The failed growth leaves size, capacity and every point unchanged.
    EXPECT_FALSE(cloud.Resize(1u << 20));
    EXPECT_EQ(cloud.GetSize(), 3u);
    EXPECT_EQ(cloud.GetCapacity(), 3u);
    EXPECT_EQ(Ids(cloud), (std::vector<int>{0, 1, 2}));
    EXPECT_GE(log.Count(), 1u);
}

} // namespace
