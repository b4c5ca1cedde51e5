/*
 * Tests the selector that keeps a set of selected point indices over a point cloud held through a
 * shared_ptr. It covers radius selection checked against brute force, edge cases of indices and
 * radii, picking by ray, and what state copies, moves and Initialize carry. Selections are read
 * back as a sorted std::set and compared with sorted index lists.
 */
#include <tesk/core/PointCloudSelector.h>

#include <tesk/core/PointCloud.h>

#include "SpatialTestUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

// The selector takes its cloud as a shared_ptr, so the test cloud is wrapped in one.
std::shared_ptr<tesk::PointCloud> SharedCloud(const std::vector<glm::vec3>& points)
{
    return std::make_shared<tesk::PointCloud>(tesk_test::MakeCloud(points));
}

// std::set iterates in ascending order, so the vector comes out sorted and compares directly with
// the brute-force index list.
std::vector<unsigned> AsVector(const std::set<int>& selected)
{
    return std::vector<unsigned>(selected.begin(), selected.end());
}

TEST(PointCloudSelectorTest, RadiusSelectionMatchesBruteForce)
{
    // 10^5 uniform points and three groups of 1000 coincident points.
    const auto points = tesk_test::RandomPoints(100000, 3, 1000, 17);
    tesk::PointCloudSelector selector(SharedCloud(points));
    std::mt19937 rng(4);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(points.size()) - 1);
    std::uniform_real_distribution<float> radius(0.05f, 1.0f);
    // 40 rounds, each with a random centre point and a radius in [0.05, 1).
    for (int i = 0; i < 40; ++i)
    {
        const int index = pick(rng);
        const float r = radius(rng);
        // Clearing first makes each round check a single ball on its own.
        selector.DeselectAllPoints();
        selector.SelectPointsAround(index, r);
        const auto expected = tesk_test::BruteForceRadius(points, points[index], r);
        ASSERT_EQ(AsVector(selector.GetSelectedPoints()), expected);
        ASSERT_EQ(selector.CountSelected(), expected.size());
        // For a positive radius the centre point always lies in its own ball.
        ASSERT_EQ(selector.GetSelectedPoints().count(index), 1u);

        // Deselecting a smaller ball leaves exactly the shell.
        selector.DeselectPointsAround(index, r / 2);
        std::vector<unsigned> shell;
        const auto inner = tesk_test::BruteForceRadius(points, points[index], r / 2);
        // set_difference needs both ranges sorted, which the brute-force lists are.
        std::set_difference(expected.begin(), expected.end(), inner.begin(), inner.end(), std::back_inserter(shell));
        ASSERT_EQ(AsVector(selector.GetSelectedPoints()), shell);
    }
}

TEST(PointCloudSelectorTest, IndicesAndRadiiAtTheEdges)
{
    tesk::PointCloudSelector selector(SharedCloud({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
    // Radius 0 selects nothing, not even the centre, because the ball is open.
    selector.SelectPointsAround(0, 0.0f);
    EXPECT_EQ(selector.CountSelected(), 0u);
    // Open ball: the neighbour at exactly 1 stays out.
    selector.SelectPointsAround(0, 1.0f);
    EXPECT_EQ(AsVector(selector.GetSelectedPoints()), (std::vector<unsigned>{0}));
    // A negative index is ignored.
    selector.SelectPointsAround(-1, 10.0f);
    // Past the cloud there is no centre to read: nothing happens.
    selector.SelectPointsAround(3, 10.0f);
    selector.SelectPointsAround(1000000, 10.0f);
    EXPECT_EQ(selector.CountSelected(), 1u);

    // By number, without a range check; twice is once.
    selector.SelectPoint(1000);
    selector.SelectPoint(1000);
    // Index 1000 lies beyond the 3-point cloud, yet it is stored as given.
    EXPECT_EQ(AsVector(selector.GetSelectedPoints()), (std::vector<unsigned>{0, 1000}));
    selector.DeselectPoint(1000);
    // Deselecting an index that is not selected changes nothing.
    selector.DeselectPoint(7);
    selector.DeselectPointsAround(-1, 10.0f);
    selector.DeselectPointsAround(3, 10.0f);
    EXPECT_EQ(AsVector(selector.GetSelectedPoints()), (std::vector<unsigned>{0}));

    // A selector without a cloud does nothing around points.
    tesk::PointCloudSelector empty;
    empty.SelectPointsAround(0, 1.0f);
    // A ray pick returns -1 when there is no cloud to hit.
    EXPECT_EQ(empty.SelectPoint(geom::Ray<3>({0, 0, -1}, {0, 0, 1})), -1);
    EXPECT_EQ(empty.CountSelected(), 0u);
}

TEST(PointCloudSelectorTest, RayPicksAddAndRemoveThePickedPoint)
{
    tesk::PointCloudSelector selector(SharedCloud({{0, 0, 5}, {3, 0, 5}}));
    const geom::Ray<3> atFirst({0, 0, 0}, {0, 0, 1});
    const geom::Ray<3> atNothing({0, 0, 0}, {0, 1, 0});
    // A ray along y misses both points, which lie at z 5, so the pick returns -1 and selects
    // nothing.
    EXPECT_EQ(selector.SelectPoint(atNothing), -1);
    EXPECT_EQ(selector.CountSelected(), 0u);
    // A successful pick returns the index of the picked point.
    EXPECT_EQ(selector.SelectPoint(atFirst), 0);
    EXPECT_EQ(AsVector(selector.GetSelectedPoints()), (std::vector<unsigned>{0}));
    EXPECT_EQ(selector.DeselectPoint(atNothing), -1);
    // A deselect by ray returns the picked index as well.
    EXPECT_EQ(selector.DeselectPoint(atFirst), 0);
    EXPECT_EQ(selector.CountSelected(), 0u);
}

TEST(PointCloudSelectorTest, InitializeCopiesAndMovesKeepTheirOwnState)
{
    tesk::PointCloudSelector selector(SharedCloud({{0, 0, 5}, {3, 0, 5}}));
    selector.SelectPoint(1);
    // Index 5 is out of range but still counted in the selection.
    selector.SelectPoint(5);

    tesk::PointCloudSelector copy(selector);
    // The copy's selection is its own: the original still holds 2 entries.
    copy.DeselectPoint(5);
    EXPECT_EQ(selector.CountSelected(), 2u);
    EXPECT_EQ(copy.SelectPoint(geom::Ray<3>({3, 0, 0}, {0, 0, 1})), 1);

    // A new cloud: an empty selection and picks in the new cloud only.
    selector.Initialize(SharedCloud({{10, 10, 10}, {20, 0, 5}, {3, 0, 5}}));
    EXPECT_EQ(selector.CountSelected(), 0u);
    EXPECT_EQ(selector.SelectPoint(geom::Ray<3>({3, 0, 0}, {0, 0, 1})), 2);
    // No other point lies within 0.5 of point 1 at (20, 0, 5), so only 1 is added next to the
    // picked 2.
    selector.SelectPointsAround(1, 0.5f);
    EXPECT_EQ(AsVector(selector.GetSelectedPoints()), (std::vector<unsigned>{1, 2}));
    // The copy still picks in the first cloud.
    EXPECT_EQ(copy.SelectPoint(geom::Ray<3>({0, 0, 0}, {0, 0, 1})), 0);

    tesk::PointCloudSelector assigned;
    assigned = copy;
    EXPECT_EQ(assigned.GetSelectedPoints(), copy.GetSelectedPoints());

    tesk::PointCloudSelector moved(std::move(selector));
    EXPECT_EQ(moved.CountSelected(), 2u);
    EXPECT_EQ(selector.CountSelected(), 0u); // NOLINT: the source is left empty
    // The moved-from selector has no cloud left, so its pick fails.
    EXPECT_EQ(selector.SelectPoint(geom::Ray<3>({3, 0, 0}, {0, 0, 1})), -1);
    assigned = std::move(moved);
    EXPECT_EQ(assigned.CountSelected(), 2u);
    EXPECT_EQ(moved.CountSelected(), 0u); // NOLINT
    // The assignment moved the cloud along with the selection: a ray at x 20 hits point 1 of the
    // second cloud.
    EXPECT_EQ(assigned.SelectPoint(geom::Ray<3>({20, 0, 0}, {0, 0, 1})), 1);
}

} // namespace
