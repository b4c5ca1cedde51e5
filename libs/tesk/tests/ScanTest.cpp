/*
 * Tests Scan, a point cloud in which each point sits in its own cell of a width × height grid. A
 * Scan keeps two views in step: the per-point cell list from GetCoords and the cell-to-index
 * lookup of GetPointAt. Most tests use IsConsistent to check that additions, batch additions,
 * erasures and resolution changes leave these views matching, and that a point's other data moves
 * with it when indices shift. Further tests cover the camera pose and view matrix, depth and index
 * maps, the black-point filter, copying, the ParallelFor helper, and which operations log, counted
 * through LogCapture.
 */
#include <tesk/core/Scan.h>
#include <tesk/core/detail/ParallelFor.h>

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

using tesk::PointCloud;
using tesk::Scan;
using tesk_test::LogCapture;
using Type = utils::LogEntry::Type;
// The index returned for cells outside the grid, for taken cells and for refused batches; it also
// fills empty cells of an index map.
constexpr uint32_t INVALID = Scan::INVALID_INDEX;

// Checks the two views of a scan against each other: one cell per point, the
// grid holding i at the cell of point i, and nothing anywhere else.
::testing::AssertionResult IsConsistent(const Scan& scan)
{
    // Three checks together prove the views match: equal counts, the same number of taken cells,
    // and each listed cell holding its own index. Since N distinct indices sit in N listed cells
    // and only N cells are taken, no other cell can be occupied.
    const auto& coords = scan.GetCoords();
    if (coords.size() != scan.GetSize())
        return ::testing::AssertionFailure() << coords.size() << " cells for " << scan.GetSize() << " points";
    // Counts occupied cells by visiting the whole grid, which catches a cell left marked after its
    // point is gone.
    size_t taken = 0;
    for (uint32_t y = 0; y < scan.GetHeight(); ++y)
        for (uint32_t x = 0; x < scan.GetWidth(); ++x)
            if (scan.IsPointAt(x, y))
                ++taken;
    if (taken != scan.GetSize())
        return ::testing::AssertionFailure() << taken << " taken cells for " << scan.GetSize() << " points";
    for (uint32_t i = 0; i < coords.size(); ++i)
    {
        if (scan.GetPointAt(coords[i]) != i)
            return ::testing::AssertionFailure() << "cell (" << coords[i].x << ", " << coords[i].y << ") holds "
                                                 << scan.GetPointAt(coords[i]) << ", not " << i;
    }
    return ::testing::AssertionSuccess();
}

// Adds a point whose position names its cell, so a test can tell where every
// point came from.
uint32_t AddMarked(Scan& scan, uint32_t x, uint32_t y)
{
    // A refused addition returns INVALID, so no position is written; otherwise the position (x, y,
    // 1) lets later checks read back the cell a point started in.
    const uint32_t index = scan.AddPointAt(x, y);
    if (index != INVALID)
        scan.GetPositions()[index] = glm::vec3(float(x), float(y), 1.0f);
    return index;
}

// A default scan has a 0 × 0 grid, so every cell is outside and additions are refused. The camera
// has an identity view matrix, looks along -Z with +Y up in the "TESK Camera" basis, and there is
// no timestamp.
TEST(Scan, DefaultScanIsEmpty)
{
    Scan scan;
    EXPECT_EQ(scan.GetResolution(), glm::uvec2(0, 0));
    EXPECT_EQ(scan.GetPointAt(0, 0), INVALID);
    EXPECT_FALSE(scan.IsPointAt(0, 0));
    EXPECT_EQ(scan.AddPointAt(0, 0), INVALID);
    EXPECT_EQ(scan.GetCameraParams().viewMatrix, glm::mat4(1.0f));
    EXPECT_EQ(scan.GetCameraForward(), glm::vec3(0, 0, -1));
    EXPECT_EQ(scan.GetCameraUp(), glm::vec3(0, 1, 0));
    EXPECT_EQ(scan.GetCameraBasisDefinitionId(), "TESK Camera");
    EXPECT_FALSE(scan.GetTimestamp().has_value());
    EXPECT_EQ(Scan::INVALID_INDEX, 0xFFFFFFFFu);
    EXPECT_EQ(Scan::CAMERA_SPACE_FORWARD, glm::vec3(0, 0, -1));
    EXPECT_EQ(Scan::CAMERA_SPACE_UP, glm::vec3(0, 1, 0));
    EXPECT_EQ(Scan::CAMERA_SPACE_RIGHT, glm::vec3(1, 0, 0));
}

// In a 4 × 3 grid x runs 0 to 3 and y runs 0 to 2, so (4, 0) and (0, 3) lie just outside; the
// second addition at (1, 2) is refused because the cell is taken.
TEST(Scan, AddPointAtTakesFreeCellsInsideTheGrid)
{
    Scan scan;
    scan.SetResolution({4, 3});
    EXPECT_EQ(scan.AddPointAt(1, 2), 0u);
    EXPECT_EQ(scan.AddPointAt(1, 2), INVALID);
    EXPECT_EQ(scan.AddPointAt(4, 0), INVALID);
    EXPECT_EQ(scan.AddPointAt(0, 3), INVALID);
    EXPECT_EQ(scan.GetPointAt(1, 2), 0u);
    EXPECT_EQ(scan.GetPointAt(9, 9), INVALID);
    EXPECT_EQ(scan.GetCoords(), (std::vector<glm::uvec2>{{1, 2}}));
    EXPECT_TRUE(IsConsistent(scan));
}

// Each single addition into a full buffer doubles the capacity: it goes from 2 to 4 at the third
// point, to 8 at the fifth and to 16 at the ninth.
TEST(Scan, SingleAdditionsDoubleTheCapacity)
{
    Scan scan;
    scan.SetResolution({8, 8});
    std::vector<uint32_t> capacities;
    for (uint32_t i = 0; i < 9; ++i)
    {
        // Eight points fill row 0 and the ninth goes to (0, 1).
        scan.AddPointAt(i % 8, i / 8);
        capacities.push_back(scan.GetCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<uint32_t>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
}

// expected is the index of the batch's first new point, or INVALID when the batch is refused;
// sizeAfter is the point count afterwards.
struct AddPointsCase
{
    const char* name;
    std::vector<glm::uvec2> cells;
    uint32_t expected;
    uint32_t sizeAfter;
};

class ScanAddPoints : public ::testing::TestWithParam<AddPointsCase>
{
};

// A 3 × 2 scan that already holds a point at (1, 1).
TEST_P(ScanAddPoints, AddsAllOrNothing)
{
    const AddPointsCase& c = GetParam();
    Scan scan;
    scan.SetResolution({3, 2});
    AddMarked(scan, 1, 1);
    // Capacity 10 tells the two outcomes apart: a refused batch leaves it at 10, while an accepted
    // one sets it to the new size. FreeCells, for example, ends with size and capacity 3, below
    // the reserved 10.
    scan.Reserve(10);
    EXPECT_EQ(scan.AddPointsAt(c.cells), c.expected);
    EXPECT_EQ(scan.GetSize(), c.sizeAfter);
    EXPECT_TRUE(IsConsistent(scan));
    EXPECT_EQ(scan.GetPointAt(1, 1), 0u);
    // New points follow the existing point 0 in list order, so the k-th cell holds index 1 + k.
    if (c.expected != INVALID)
    {
        EXPECT_EQ(scan.GetCapacity(), c.sizeAfter) << "a batch sets the capacity to exactly the new size";
        for (size_t k = 0; k < c.cells.size(); ++k)
            EXPECT_EQ(scan.GetPointAt(c.cells[k]), 1u + k);
    }
    else
    {
        EXPECT_EQ(scan.GetCapacity(), 10u) << "a refused list changes nothing";
    }
}

// EmptyList is accepted, returns 1 (the index the next point would get) and still sets the
// capacity to the size 1. Any taken, outside or repeated cell refuses the whole batch, even when
// the repeated cell is free.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanAddPoints,
    ::testing::Values(AddPointsCase{"FreeCells", {{0, 0}, {2, 1}}, 1, 3},
                      AddPointsCase{"EmptyList", {}, 1, 1},
                      AddPointsCase{"OneTakenCell", {{0, 0}, {1, 1}, {2, 0}}, INVALID, 1},
                      AddPointsCase{"OneOutside", {{0, 0}, {3, 0}}, INVALID, 1},
                      AddPointsCase{"SameFreeCellTwice", {{0, 0}, {2, 1}, {0, 0}}, INVALID, 1},
                      AddPointsCase{"SameFreeCellTwiceAtStart", {{2, 0}, {2, 0}}, INVALID, 1}),
    [](const ::testing::TestParamInfo<AddPointsCase>& info) { return std::string(info.param.name); });

// On a full 3 × 3 grid, point i sits in cell (i % 3, i / 3). Erasing indices {4, 0}, given out of
// order, fills the holes from the end: point 8 from (2, 2) moves to index 0 and point 7 from (1,
// 2) moves to index 4. remap maps each old index to its new one.
TEST(Scan, EraseFreesCellsAndMovedPointsKeepTheirCells)
{
    Scan scan;
    scan.SetResolution({3, 3});
    for (uint32_t i = 0; i < 9; ++i)
        AddMarked(scan, i % 3, i / 3);
    std::vector<int> remap;
    ASSERT_TRUE(scan.Erase(std::vector<uint32_t>{4, 0}, &remap));
    EXPECT_TRUE(IsConsistent(scan));
    EXPECT_FALSE(scan.IsPointAt(1, 1));
    EXPECT_FALSE(scan.IsPointAt(0, 0));
    EXPECT_EQ(scan.GetPointAt(2, 2), 0u);
    EXPECT_EQ(scan.GetPointAt(1, 2), 4u);
    EXPECT_EQ(remap[8], 0);
    EXPECT_EQ(remap[7], 4);
    // The marked positions show that each point's data moved with its cell.
    for (uint32_t i = 0; i < scan.GetSize(); ++i)
    {
        const glm::vec3 p = scan.GetPositions()[i];
        EXPECT_EQ(scan.GetCoords()[i], glm::uvec2(uint32_t(p.x), uint32_t(p.y)));
    }
}

// Shrinking from 4 × 3 to 2 × 2 erases the point at (3, 2) and keeps the one at (1, 1) as index 0,
// without logging.
TEST(Scan, SetResolutionErasesPointsOutsideTheNewGrid)
{
    LogCapture log;
    Scan scan;
    scan.SetResolution({4, 3});
    AddMarked(scan, 1, 1);
    AddMarked(scan, 3, 2);
    scan.SetResolution({2, 2});
    EXPECT_EQ(scan.GetSize(), 1u);
    EXPECT_EQ(scan.GetPointAt(1, 1), 0u);
    EXPECT_TRUE(IsConsistent(scan));
    EXPECT_EQ(log.Count(), 0u);

    // Nothing outside: the erase still runs and warns; the grid shrinks.
    scan.SetResolution({2, 1});
    // A 2 × 1 grid leaves out row 1, so the point at (1, 1) goes too.
    EXPECT_EQ(scan.GetSize(), 0u);
    // Setting the same resolution on an empty scan logs nothing.
    scan.SetResolution({2, 1});
    AddMarked(scan, 1, 0);
    scan.SetResolution({5, 1});
    EXPECT_EQ(log.Count(), 0u) << "growing never erases";
    // Here the only point, at (1, 0), lies inside the smaller grid; the single warning comes from
    // PointCloud::Erase, and the point stays.
    scan.SetResolution({2, 1});
    EXPECT_EQ(log.Count(Type::Warning, "No indices for erase were specified.", "tesk::PointCloud::Erase"), 1u);
    EXPECT_EQ(scan.GetSize(), 1u);
    EXPECT_EQ(scan.GetResolution(), glm::uvec2(2, 1));
    EXPECT_TRUE(IsConsistent(scan));
}

// A simple model of the grid (cell -> point) checked after every step of a
// random mix of additions, erasures and resolution changes.
TEST(Scan, RandomOperationsKeepTheInvariants)
{
    LogCapture quiet; // erasures that find nothing warn
    // A fixed seed makes any failing step reproducible.
    std::mt19937 random(2024);
    Scan scan;
    // Only the presence of a key matters; the stored bool is always true.
    std::map<std::pair<uint32_t, uint32_t>, bool> model; // occupied cells
    glm::uvec2 resolution(0, 0);
    // Slack 1 lets coordinates reach one past each edge, so outside cells are tried too. With a 0
    // × 0 grid it also avoids a modulo by zero and always yields (0, 0), which is outside.
    auto randomCell = [&](uint32_t slack) {
        return glm::uvec2(random() % (resolution.x + slack), random() % (resolution.y + slack));
    };
    for (int step = 0; step < 3000; ++step)
    {
        // Values 0–3 add one point, 4–5 add a batch, 6–7 erase by index, 8 erases by position and
        // 9 changes the resolution; on an empty scan 6–8 fall through to a resolution change.
        const int operation = random() % 10;
        if (operation < 4)
        {
            const glm::uvec2 cell = randomCell(1);
            // Whether the cell is free must be decided before the addition changes the model.
            const bool free = cell.x < resolution.x && cell.y < resolution.y && !model.count({cell.x, cell.y});
            const uint32_t size = scan.GetSize();
            const uint32_t index = AddMarked(scan, cell.x, cell.y);
            // An accepted point is appended, so its index is the size before the call.
            EXPECT_EQ(index, free ? size : INVALID);
            if (free)
                model[{cell.x, cell.y}] = true;
        }
        else if (operation < 6)
        {
            std::vector<glm::uvec2> cells;
            const int count = random() % 4;
            bool acceptable = true;
            std::set<std::pair<uint32_t, uint32_t>> named;
            for (int k = 0; k < count; ++k)
            {
                const glm::uvec2 cell = randomCell(1);
                // Mirrors the all-or-nothing rule: every cell inside, free and not named earlier
                // in the batch. Once the flag is false, the short-circuit stops inserting into
                // named, which no longer matters.
                acceptable = acceptable && cell.x < resolution.x && cell.y < resolution.y &&
                             !model.count({cell.x, cell.y}) && named.insert({cell.x, cell.y}).second;
                cells.push_back(cell);
            }
            const uint32_t size = scan.GetSize();
            const uint32_t first = scan.AddPointsAt(cells);
            EXPECT_EQ(first, acceptable ? size : INVALID) << "step " << step;
            if (acceptable)
            {
                for (size_t k = 0; k < cells.size(); ++k)
                {
                    // Batch additions do not go through AddMarked, so the marks are written here
                    // for the per-point check below.
                    scan.GetPositions()[first + k] = glm::vec3(float(cells[k].x), float(cells[k].y), 1.0f);
                    model[{cells[k].x, cells[k].y}] = true;
                }
            }
        }
        else if (operation < 8 && scan.GetSize() > 0)
        {
            std::vector<uint32_t> indices;
            // Indices may repeat, and Erase is expected to accept them and return true.
            const int count = 1 + random() % 3;
            for (int k = 0; k < count; ++k)
                indices.push_back(random() % scan.GetSize());
            // The model is updated before Erase because afterwards the indices name moved points.
            for (uint32_t i : indices)
                model.erase({scan.GetCoords()[i].x, scan.GetCoords()[i].y});
            EXPECT_TRUE(scan.Erase(indices));
        }
        else if (operation == 8 && scan.GetSize() > 0)
        {
            // std::max avoids a modulo by zero for a zero width. Positions carry their cell's x,
            // so erasing by position x removes exactly that column.
            const float column = float(random() % std::max(resolution.x, 1u));
            for (auto it = model.begin(); it != model.end();)
                it = float(it->first.first) == column ? model.erase(it) : std::next(it);
            scan.Erase([column](const glm::vec3& p, const glm::vec3&) { return p.x == column; });
        }
        else
        {
            // Widths run 0 to 8 and heights 0 to 6, so both empty grids and shrinking occur.
            resolution = glm::uvec2(random() % 9, random() % 7);
            for (auto it = model.begin(); it != model.end();)
                it = it->first.first >= resolution.x || it->first.second >= resolution.y ? model.erase(it)
                                                                                           : std::next(it);
            scan.SetResolution(resolution);
        }

        // After every step the two views must agree, the resolution and size must match the model,
        // and every point's cell must be in the model.
        ASSERT_TRUE(IsConsistent(scan)) << "step " << step;
        ASSERT_EQ(scan.GetResolution(), resolution);
        ASSERT_EQ(scan.GetSize(), model.size()) << "step " << step;
        for (uint32_t i = 0; i < scan.GetSize(); ++i)
        {
            const glm::uvec2 cell = scan.GetCoords()[i];
            ASSERT_TRUE(model.count({cell.x, cell.y}));
            // The point's data travelled with its cell.
            ASSERT_EQ(scan.GetPositions()[i], glm::vec3(float(cell.x), float(cell.y), 1.0f)) << "step " << step;
        }
    }
}

// Clear empties the grid and sets the resolution to 0 × 0, but keeps the camera parameters,
// position, view matrix, timestamp and space.
TEST(Scan, ClearKeepsCameraAndTimestamp)
{
    Scan scan;
    scan.SetResolution({2, 2});
    AddMarked(scan, 0, 1);
    tesk::ScanCameraParams params;
    params.fx = 100;
    params.k3 = 0.5f;
    scan.SetCameraParams(params);
    scan.SetCameraPosition({1, 2, 3});
    scan.SetTimestamp(12.5);
    scan.SetSpace(utils::QUREN_CAMERA_SPACE);
    const glm::mat4 view = scan.GetCameraParams().viewMatrix;
    scan.Clear();
    EXPECT_EQ(scan.GetResolution(), glm::uvec2(0, 0));
    EXPECT_EQ(scan.GetSize(), 0u);
    EXPECT_TRUE(scan.GetCoords().empty());
    EXPECT_EQ(scan.GetCameraPosition(), glm::vec3(1, 2, 3));
    EXPECT_EQ(scan.GetCameraParams().fx, 100.0f);
    EXPECT_EQ(scan.GetCameraParams().k3, 0.5f);
    EXPECT_EQ(scan.GetCameraParams().viewMatrix, view);
    EXPECT_EQ(scan.GetTimestamp(), 12.5);
    EXPECT_EQ(scan.GetSpaceId(), "Quren Camera");
}

// Through a PointCloud reference, Resize and Append return false, leave the single point in place
// and each log one error naming Scan.
TEST(Scan, ResizeAndAppendAreRefusedThroughThePointCloud)
{
    LogCapture log;
    Scan scan;
    scan.SetResolution({2, 1});
    AddMarked(scan, 0, 0);
    PointCloud& cloud = scan;
    EXPECT_FALSE(cloud.Resize(10));
    EXPECT_FALSE(cloud.Append(PointCloud()));
    EXPECT_EQ(scan.GetSize(), 1u);
    EXPECT_EQ(log.Count(Type::Error, "Point cloud of type 'Scan' can not use interface function Resize.",
                        "tesk::Scan::Resize"),
              1u);
    EXPECT_EQ(log.Count(Type::Error, "Point cloud of type Scan can not use interface method Append.",
                        "tesk::Scan::Append"),
              1u);
}

// The copy carries grid, camera, timestamp and colours, and adding to it leaves the original
// alone.
TEST(Scan, CopiesAreDeepAndMovesHandEverythingOver)
{
    Scan scan;
    scan.SetResolution({3, 2});
    AddMarked(scan, 2, 1);
    AddMarked(scan, 0, 0);
    scan.AddColors();
    scan.SetCameraPosition({0, 0, 5});
    scan.SetTimestamp(3.0);
    Scan copy(scan);
    EXPECT_TRUE(IsConsistent(copy));
    EXPECT_EQ(copy.GetCoords(), scan.GetCoords());
    EXPECT_EQ(copy.GetCameraParams().viewMatrix, scan.GetCameraParams().viewMatrix);
    EXPECT_EQ(copy.GetTimestamp(), 3.0);
    EXPECT_TRUE(copy.HasColors());
    copy.AddPointAt(1, 0);
    EXPECT_EQ(scan.GetSize(), 2u);
    EXPECT_FALSE(scan.IsPointAt(1, 0));

    Scan moved(std::move(copy));
    EXPECT_EQ(moved.GetSize(), 3u);
    EXPECT_TRUE(IsConsistent(moved));
    Scan assigned;
    assigned = std::move(moved);
    // The copy held indices 0 and 1, so the point added at (1, 0) is index 2, and both moves keep
    // it there.
    EXPECT_EQ(assigned.GetPointAt(1, 0), 2u);
    EXPECT_EQ(assigned.GetCameraPosition(), glm::vec3(0, 0, 5));
    // Copy assignment from the original replaces the three points with its two.
    assigned = scan;
    EXPECT_EQ(assigned.GetSize(), 2u);
    EXPECT_TRUE(IsConsistent(assigned));
}

// Maps are indexed [x][y] and sized width by height. A depth is the distance from the origin, or
// from the given point when one is passed: (3, 4, 0) gives 5 from the origin and 2 against (3, 4,
// 2). Empty cells hold depth 0 and index INVALID.
TEST(Scan, DepthAndIndexMaps)
{
    Scan scan;
    scan.SetResolution({3, 2});
    const uint32_t i = scan.AddPointAt(2, 1);
    scan.GetPositions()[i] = glm::vec3(3, 4, 0);
    const auto depth = Scan::ComputeDepthMap(scan);
    ASSERT_EQ(depth.size(), 3u);
    ASSERT_EQ(depth[0].size(), 2u);
    EXPECT_EQ(depth[2][1], 5.0f);
    EXPECT_EQ(depth[0][0] + depth[1][1] + depth[2][0], 0.0f);
    EXPECT_EQ(Scan::ComputeDepthMap(scan, glm::vec3(3, 4, 2))[2][1], 2.0f);
    const auto indices = Scan::ComputeIndexMap(scan);
    EXPECT_EQ(indices[2][1], 0u);
    EXPECT_EQ(indices[1][0], INVALID);
}

// The view matrix maps the camera position to the origin, the forward axis
// to -Z and the up axis into the YZ half-plane of +Y.
TEST(Scan, ViewMatrixFollowsTheCameraPose)
{
    // Fifty random camera poses from a fixed seed.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f);
    for (int round = 0; round < 50; ++round)
    {
        Scan scan;
        const glm::mat3 rotation = glm::mat3(glm::rotate(glm::mat4(1.0f), angle(random), glm::normalize(glm::vec3(
                                                                                               angle(random), angle(random), angle(random)))));
        const glm::vec3 position(angle(random), angle(random), angle(random));
        // In the "Quren Camera" basis the third column is forward and the negated second column is
        // up.
        scan.SetCameraBasis(rotation, utils::QUREN_CAMERA_SPACE);
        scan.SetCameraPosition(position);
        const glm::mat4& view = scan.GetCameraParams().viewMatrix;
        EXPECT_EQ(scan.GetCameraForward(), rotation[2]) << "Quren Camera looks along +Z";
        EXPECT_EQ(scan.GetCameraUp(), -rotation[1]) << "and its up is -Y";
        // The camera position must map to the origin, and points one unit ahead and above must
        // land on (0, 0, -1) and (0, 1, 0); the tolerance absorbs float rounding in the rotation.
        const glm::vec3 origin(view * glm::vec4(position, 1.0f));
        const glm::vec3 ahead(view * glm::vec4(position + scan.GetCameraForward(), 1.0f));
        const glm::vec3 above(view * glm::vec4(position + scan.GetCameraUp(), 1.0f));
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(origin[k], 0.0f, 1e-4f);
            EXPECT_NEAR(ahead[k], glm::vec3(0, 0, -1)[k], 1e-4f);
            EXPECT_NEAR(above[k], glm::vec3(0, 1, 0)[k], 1e-4f);
        }
    }
}

// The basis columns are (0, 1, 0), (-1, 0, 0) and (0, 0, 1). Reading the basis in another
// definition multiplies by the conversion on the right, while ChangeCameraBasisDefinition leaves
// the conversion multiplied on the left.
TEST(Scan, CameraBasisConversions)
{
    Scan scan;
    const glm::mat3 basis(glm::vec3(0, 1, 0), glm::vec3(-1, 0, 0), glm::vec3(0, 0, 1));
    scan.SetCameraBasis(basis, utils::QUREN_CAMERA_SPACE);
    EXPECT_EQ(scan.GetCameraBasisDefinitionId(), "Quren Camera");
    EXPECT_EQ(scan.GetCameraBasis(utils::QUREN_CAMERA_SPACE), basis);
    const glm::mat3 conversion = utils::QUREN_CAMERA_SPACE.BasisDefinition::GetConversionTo(utils::TESK_CAMERA_SPACE);
    EXPECT_EQ(scan.GetCameraBasis(utils::TESK_CAMERA_SPACE), basis * conversion);

    const glm::mat4 view = scan.GetCameraParams().viewMatrix;
    scan.ChangeCameraBasisDefinition(utils::TESK_CAMERA_SPACE);
    EXPECT_EQ(scan.GetCameraParams().viewMatrix, view) << "the view matrix is not recomputed";
    EXPECT_EQ(scan.GetCameraBasisDefinitionId(), "TESK Camera");
    EXPECT_EQ(scan.GetCameraBasis(utils::TESK_CAMERA_SPACE), conversion * basis);
}

// A translation by (1, 2, 3) moves both the point and the camera from the origin and keeps the
// identity basis. The view matrix therefore changes, and the scan takes the given space.
TEST(Scan, TransformMovesTheCamera)
{
    Scan scan;
    scan.SetResolution({1, 1});
    scan.AddPointAt(0, 0);
    scan.GetPositions()[0] = glm::vec3(1, 1, 1);
    scan.SetSpace(utils::TESK_MARKER_SPACE);
    const glm::mat4 view = scan.GetCameraParams().viewMatrix;
    const glm::mat4 translation = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3));
    scan.Transform(translation, utils::QUREN_MARKER_SPACE);
    EXPECT_EQ(scan.GetCameraPosition(), glm::vec3(1, 2, 3));
    EXPECT_EQ(scan.GetCameraBasis(scan.GetCameraBasisDefinition()), glm::mat3(1.0f));
    EXPECT_NE(scan.GetCameraParams().viewMatrix, view);
    EXPECT_EQ(scan.GetPositions()[0], glm::vec3(2, 3, 4));
    EXPECT_EQ(scan.GetSpaceId(), "Quren Marker");
    // A uniform scale of 2 leaves the camera basis at identity, and std::nullopt leaves the scan
    // with no space.
    scan.Transform(glm::mat4(2.0f), std::nullopt);
    EXPECT_EQ(scan.GetCameraBasis(scan.GetCameraBasisDefinition()), glm::mat3(1.0f)) << "axes stay unit length";
    EXPECT_FALSE(scan.HasSpace());
}

// ClonePropertiesOf copies the grid size, which properties exist, the camera and the space, but no
// points.
TEST(Scan, ClonePropertiesOfTakesGridCameraAndSpace)
{
    Scan source;
    source.SetResolution({5, 4});
    source.AddPointAt(1, 1);
    source.AddNormals();
    source.SetCameraPosition({0, 0, 2});
    source.SetSpace(utils::TESK_CAMERA_SPACE);
    Scan target;
    target.ClonePropertiesOf(source);
    EXPECT_EQ(target.GetSize(), 0u);
    EXPECT_EQ(target.GetResolution(), glm::uvec2(5, 4));
    EXPECT_TRUE(target.HasNormals());
    EXPECT_EQ(target.GetCameraPosition(), glm::vec3(0, 0, 2));
    EXPECT_EQ(target.GetCameraParams().viewMatrix, source.GetCameraParams().viewMatrix);
    EXPECT_EQ(target.GetSpaceId(), "TESK Camera");
}

// One row of points. keptCells lists the surviving cells in index order, keptColors their green
// channel after filtering, and report is the info message the filter must log once.
struct BlackCase
{
    const char* name;
    // Per point: cell x, colour (grey level; 0 is black), position x.
    std::vector<std::tuple<uint32_t, float, float>> points;
    float maxDistance;
    std::vector<uint32_t> keptCells;
    std::vector<float> keptColors;
    const char* report;
};

class ScanBlackPoints : public ::testing::TestWithParam<BlackCase>
{
};

// Scans of one row; the grey level stands for the colour (v, v, v).
TEST_P(ScanBlackPoints, CorrectsFromGridNeighboursOrRemoves)
{
    const BlackCase& c = GetParam();
    LogCapture log;
    Scan scan;
    // One column more than there are points, so every x the cases use fits in the row.
    scan.SetResolution({uint32_t(c.points.size()) + 1, 1});
    scan.AddColors();
    for (const auto& [x, grey, position] : c.points)
    {
        const uint32_t i = scan.AddPointAt(x, 0);
        scan.GetPositions()[i] = glm::vec3(position, 0, 0);
        scan.GetColors()[i] = tesk::Color3f(grey, grey, grey);
    }
    // The filter returns a new scan; the input is read again below to compare positions.
    const std::optional<Scan> result = tesk::FilterBlackPoints(scan, c.maxDistance);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(IsConsistent(*result));
    EXPECT_EQ(result->GetResolution(), scan.GetResolution());
    ASSERT_EQ(result->GetSize(), c.keptCells.size());
    for (uint32_t i = 0; i < result->GetSize(); ++i)
    {
        EXPECT_EQ(result->GetCoords()[i], glm::uvec2(c.keptCells[i], 0));
        EXPECT_EQ(result->GetColors()[i].g, c.keptColors[i]) << "point " << i;
        // Each kept point keeps the position of the input point in the same cell.
        EXPECT_EQ(result->GetPositions()[i], scan.GetPositions()[scan.GetPointAt(c.keptCells[i], 0)]);
    }
    EXPECT_EQ(log.Count(Type::Info, c.report, "tesk::FilterBlackPoints(Scan)"), 1u);
}

// In Documented, the black point at x 0.5 is 0.5 from cell 0 (grey 1.0) and takes its colour,
// while the one at x 5 is 4.5 from its only neighbour, itself black, and is erased.
// NeighbourAtExactlyTheDistance shows that a distance equal to maxDistance still counts. In
// OnlyInputColoursCount the last point's only neighbour was black in the input, so it is erased
// even though that neighbour was corrected.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanBlackPoints,
    ::testing::Values(
        // One red-ish neighbour within reach; the far black point is removed.
        BlackCase{"Documented", {{0, 1.0f, 0.0f}, {1, 0.0f, 0.5f}, {2, 0.0f, 5.0f}}, 1.0f, {0, 1}, {1.0f, 1.0f},
                  "1 points will be corrected and 1 will be erased from scan."},
        BlackCase{"NeighbourAtExactlyTheDistance", {{0, 0.5f, 0.0f}, {1, 0.0f, 1.0f}}, 1.0f, {0, 1}, {0.5f, 0.5f},
                  "1 points will be corrected and 0 will be erased from scan."},
        // The right neighbour comes last in the search order and wins.
        BlackCase{"LastNeighbourWins", {{0, 0.25f, 0.0f}, {1, 0.0f, 0.1f}, {2, 0.75f, 0.2f}}, 1.0f, {0, 1, 2},
                  {0.25f, 0.75f, 0.75f}, "1 points will be corrected and 0 will be erased from scan."},
        // A corrected point does not lend its new colour.
        BlackCase{"OnlyInputColoursCount", {{0, 0.5f, 0.0f}, {1, 0.0f, 0.1f}, {2, 0.0f, 0.2f}}, 1.0f, {0, 1},
                  {0.5f, 0.5f}, "1 points will be corrected and 1 will be erased from scan."},
        BlackCase{"NoBlackPoints", {{0, 0.5f, 0.0f}, {2, 0.25f, 9.0f}}, 1.0f, {0, 2}, {0.5f, 0.25f},
                  "0 points will be corrected and 0 will be erased from scan."},
        BlackCase{"AllBlack", {{0, 0.0f, 0.0f}, {1, 0.0f, 0.0f}}, 1.0f, {}, {},
                  "0 points will be corrected and 2 will be erased from scan."}),
    [](const ::testing::TestParamInfo<BlackCase>& info) { return std::string(info.param.name); });

// Without colours the filter returns no scan and logs one error.
TEST(Scan, BlackPointFilterNeedsColours)
{
    LogCapture log;
    Scan scan;
    scan.SetResolution({2, 1});
    scan.AddPointAt(0, 0);
    EXPECT_FALSE(tesk::FilterBlackPoints(scan, 1.0f).has_value());
    EXPECT_EQ(log.Count(Type::Error, "Can not filter black points: the scan has no colors.",
                        "tesk::FilterBlackPoints(Scan)"),
              1u);
}

TEST(Scan, BlackPointFilterKeepsOtherPropertiesAndCells)
{
    Scan scan;
    scan.SetResolution({3, 3});
    scan.AddColors();
    scan.AddIntensities();
    // Cells form a plus shape around (1, 1); every point starts black except index 1 at (1, 0),
    // which is red, and index 4 at (1, 2), which is green.
    const std::vector<glm::uvec2> cells = {{1, 1}, {1, 0}, {0, 1}, {2, 2}, {1, 2}};
    for (uint32_t i = 0; i < cells.size(); ++i)
    {
        scan.AddPointAt(cells[i]);
        scan.GetPositions()[i] = glm::vec3(float(cells[i].x), float(cells[i].y), 0.0f);
        scan.GetIntensities()[i] = float(i);
        scan.GetColors()[i] = tesk::Color3f(0.0f, 0.0f, 0.0f);
    }
    scan.GetColors()[1] = tesk::Color3f(1.0f, 0.0f, 0.0f); // above (1, 1)
    scan.GetColors()[4] = tesk::Color3f(0.0f, 1.0f, 0.0f); // below (1, 1)
    // Silences the filter's info report, which this test does not check.
    LogCapture quiet;
    const std::optional<Scan> result = tesk::FilterBlackPoints(scan, 1.0f);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(IsConsistent(*result));
    // (0, 1) has only a black neighbour within reach, (2, 2) the green one.
    const std::vector<glm::uvec2> kept = {{1, 1}, {1, 0}, {2, 2}, {1, 2}};
    EXPECT_EQ(result->GetCoords(), kept);
    // The input point with intensity 3, at (2, 2), is now index 2 because (0, 1) before it was
    // removed; other properties follow the kept points.
    EXPECT_EQ(result->GetIntensities()[2], 3.0f);
    // (1, 1) is 1 away from both coloured neighbours and ends green.
    EXPECT_EQ(result->GetColors()[0].g, 1.0f) << "below is searched after above";
    // (2, 2) takes the green of (1, 2).
    EXPECT_EQ(result->GetColors()[2].g, 1.0f);
    EXPECT_FALSE(result->IsPointAt(0, 1));
}

// An exception thrown by one iteration comes out of ParallelFor on the calling thread as the same
// type, and at least one iteration ran before it.
TEST(ParallelFor, AnExceptionLeavesTheLoopOnTheCallingThread)
{
    std::atomic<int> visited{0};
    EXPECT_THROW(tesk::detail::ParallelFor(10000,
                                           [&visited](int64_t i) {
                                               ++visited;
                                               if (i == 5000)
                                                   throw std::out_of_range("cell");
                                           }),
                 std::out_of_range);
    EXPECT_GE(visited.load(), 1);
    // A loop run after the throw still completes and writes every index.
    std::vector<int> written(1000, 0);
    tesk::detail::ParallelFor(int64_t(written.size()), [&written](int64_t i) { written[size_t(i)] = int(i); });
    for (size_t i = 0; i < written.size(); ++i)
        ASSERT_EQ(written[i], int(i));
}

// A ".unknown" file kind is refused both ways; the failed import also empties the scan, and only
// the export writes a log entry.
TEST(Scan, ImportAndExportOfAPathWithoutFileKind)
{
    LogCapture log;
    Scan scan;
    scan.SetResolution({2, 2});
    scan.AddPointAt(1, 1);
    EXPECT_FALSE(scan.Export(tesk_test::ScratchPath("scan.unknown")));
    EXPECT_FALSE(scan.Import(tesk_test::ScratchPath("scan.unknown")));
    EXPECT_EQ(scan.GetSize(), 0u);
    EXPECT_EQ(scan.GetResolution(), glm::uvec2(0, 0));
    EXPECT_EQ(log.Count(), 1u) << "only the export logs";
}

} // namespace
