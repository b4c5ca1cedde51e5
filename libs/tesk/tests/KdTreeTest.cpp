/*
 * Checks tesk::KdTree box queries against hand-built trees and a brute-force scan. A tree is built
 * from one point cloud or a list of clouds. GetPointsInRange then replaces the output vector's
 * contents with the indices of points inside a closed box. IsPointInRange is expected to be true
 * exactly when that list would be non-empty. The tests cover result order, coincident and NaN
 * positions, numbering across clouds, empty, rebuilt and moved trees.
 */
#include <tesk/core/KdTree.h>

#include <tesk/core/PointCloud.h>

#include "SpatialTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Box = geom::TAabb<3, float>;
using tesk_test::MakeCloud;

// Returns the indices in the tree's visiting order, unsorted, so tests can check that order
// directly.
std::vector<unsigned> Query(const tesk::KdTree& tree, const Box& box)
{
    std::vector<unsigned> found;
    tree.GetPointsInRange(box, &found);
    return found;
}

// Results come in pre-order: node, then left subtree, then right. With the box starting at 0.5 the
// root 1 is reported before its right child 2, and the left child 0 lies outside.
TEST(KdTreeTest, ResultsFollowThePreOrderOfTheMedianTree)
{
    // Root (1, 1, 1) splits x; (0, 0, 0) and (2, 2, 2) hang left and right.
    const auto diagonal = MakeCloud({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}});
    const tesk::KdTree small(diagonal);
    EXPECT_EQ(Query(small, Box({0.5f, 0.5f, 0.5f}, {3, 3, 3})), (std::vector<unsigned>{1, 2}));
    EXPECT_EQ(Query(small, Box({-1, -1, -1}, {3, 3, 3})), (std::vector<unsigned>{1, 0, 2}));

    // Distinct coordinates make the tree unique: root 3 (x); left 2 (y) with
    // children 1, 0; right 6 (y) with children 4, 5.
    const auto seven = MakeCloud({{0, 5, 2}, {1, 1, 6}, {2, 3, 0}, {3, 6, 4}, {4, 0, 1}, {5, 4, 5}, {6, 2, 3}});
    const tesk::KdTree tree(seven);
    struct Case
    {
        Box box;
        std::vector<unsigned> expected;
    };
    const Case cases[] = {
        {Box({-10, -10, -10}, {10, 10, 10}), {3, 2, 1, 0, 6, 4, 5}},
        // The root lies left of the box: only its right subtree is walked.
        {Box({3.5f, -10, -10}, {10, 10, 10}), {6, 4, 5}},
        // Node 6 lies below the box on y: only its right child is walked.
        {Box({-10, 2.5f, -10}, {10, 10, 10}), {3, 2, 0, 5}},
        // Faces through points: closed on both sides.
        {Box({2, 0, 0}, {4, 6, 4}), {3, 2, 4}},
        {Box({7, 7, 7}, {8, 8, 8}), {}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Query(tree, c.box), c.expected);
        EXPECT_EQ(tree.IsPointInRange(c.box), !c.expected.empty());
    }
}

// The sorted results must match the brute-force scan for 300 random boxes. The final count
// requires more than 200 of them to contain points, so the test is not passed on empty answers
// alone.
TEST(KdTreeTest, BoxQueriesMatchBruteForceWithCoincidentClusters)
{
    // 2 × 10^5 uniform points and five groups of 1000 coincident points.
    const auto points = tesk_test::RandomPoints(200000, 5, 1000, 7);
    const auto cloud = MakeCloud(points);
    const tesk::KdTree tree(cloud);
    size_t nonEmpty = 0;
    for (const Box& box : tesk_test::RandomBoxes(points, 300, 11))
    {
        const auto expected = tesk_test::BruteForceBox(points, box);
        const auto found = Query(tree, box);
        ASSERT_EQ(tesk_test::Sorted(found), expected);
        ASSERT_EQ(tree.IsPointInRange(box), !expected.empty());
        nonEmpty += expected.empty() ? 0 : 1;
    }
    EXPECT_GT(nonEmpty, 200u);

    // A box of zero size exactly at one coincident group returns the whole group.
    for (const glm::vec3& p : points)
    {
        // A count of at least 1000 identical positions marks one of the clusters. The first such
        // point is then queried with a zero-size box.
        const auto group = tesk_test::BruteForceBox(points, Box(p, p));
        if (group.size() < 1000)
            continue;
        EXPECT_EQ(tesk_test::Sorted(Query(tree, Box(p, p))), group);
        break;
    }
}

// Every seventh point gets NaN in one coordinate, cycling through x, y and z with the index. The
// build must still succeed and every query must equal the brute-force scan.
TEST(KdTreeTest, NaNPositionsAreNeverInsideAndDoNotUpsetTheBuild)
{
    auto points = tesk_test::RandomPoints(20000, 2, 1000, 3);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (size_t i = 0; i < points.size(); i += 7)
        points[i][i % 3] = nan;
    const auto cloud = MakeCloud(points);
    const tesk::KdTree tree(cloud);
    for (const Box& box : tesk_test::RandomBoxes(points, 60, 5))
        ASSERT_EQ(tesk_test::Sorted(Query(tree, box)), tesk_test::BruteForceBox(points, box));
}

// Indices run on across the list: the second cloud's points become 2, 3 and 4 after the first
// cloud's 0 and 1, and the null entry adds none.
TEST(KdTreeTest, CloudListsNumberPointsOnAcrossClouds)
{
    const auto first = MakeCloud({{0, 0, 0}, {1, 0, 0}});
    const auto second = MakeCloud({{10, 0, 0}, {11, 0, 0}, {12, 0, 0}});
    const tesk::KdTree tree(std::vector<const tesk::PointCloud*>{&first, nullptr, &second});
    EXPECT_EQ(tesk_test::Sorted(Query(tree, Box({9, -1, -1}, {13, 1, 1}))), (std::vector<unsigned>{2, 3, 4}));
    EXPECT_EQ(tesk_test::Sorted(Query(tree, Box({-1, -1, -1}, {13, 1, 1}))),
              (std::vector<unsigned>{0, 1, 2, 3, 4}));
}

// An unbuilt tree and one built from an empty cloud both report nothing, and they still clear
// stale output such as 42 and 43.
TEST(KdTreeTest, EmptyTreesFindNothingAndOldResultsAreReplaced)
{
    const Box aroundOrigin({-1, -1, -1}, {1, 1, 1});
    const tesk::KdTree unbuilt;
    const tesk::PointCloud none;
    const tesk::KdTree empty(none);
    std::vector<unsigned> found{42, 43};
    for (const tesk::KdTree* tree : {&unbuilt, &empty})
    {
        EXPECT_FALSE(tree->IsPointInRange(aroundOrigin));
        found = {42, 43};
        tree->GetPointsInRange(aroundOrigin, &found);
        EXPECT_TRUE(found.empty());
    }

    const auto cloud = MakeCloud({{0, 0, 0}});
    tesk::KdTree tree(cloud);
    found = {42, 43};
    tree.GetPointsInRange(aroundOrigin, &found);
    EXPECT_EQ(found, (std::vector<unsigned>{0}));

    // Rebuilding replaces the points; the old ones are gone.
    const auto other = MakeCloud({{5, 5, 5}, {0.5f, 0, 0}});
    // Initialize rebuilds from the new cloud. Only its index 1 lies near the origin, and the
    // earlier point at the origin is no longer reported.
    tree.Initialize(other);
    EXPECT_EQ(Query(tree, aroundOrigin), (std::vector<unsigned>{1}));
}

// Move construction and move assignment hand the built tree over and leave the source answering
// false. Self move-assignment must leave the tree working.
TEST(KdTreeTest, MovesHandOverTheTree)
{
    const auto cloud = MakeCloud({{0, 0, 0}, {1, 1, 1}});
    const Box all({-5, -5, -5}, {5, 5, 5});
    tesk::KdTree source(cloud);
    tesk::KdTree moved(std::move(source));
    EXPECT_EQ(Query(moved, all).size(), 2u);
    EXPECT_FALSE(source.IsPointInRange(all)); // NOLINT: a moved-from tree is empty

    tesk::KdTree target(MakeCloud({{3, 3, 3}}));
    target = std::move(moved);
    EXPECT_EQ(tesk_test::Sorted(Query(target, all)), (std::vector<unsigned>{0, 1}));
    auto& self = target;
    target = std::move(self);
    EXPECT_EQ(Query(target, all).size(), 2u);
}

} // namespace
