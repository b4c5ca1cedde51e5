#include <tesk/core/Octree.h>

#include <tesk/core/PointCloud.h>

#include "SpatialTestUtil.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using Box = geom::TAabb<3, float>;
using tesk_test::Sorted;

std::string NodeText(float c, float size, size_t points, const std::string& children = "")
{
    char buffer[160];
    std::snprintf(buffer, sizeof(buffer), "OctreeNode[center: x=%f, y=%f, z=%f, size: %f, points: %zu, children= (",
                  c, c, c, size, points);
    return buffer + children + ")]";
}

// (0, 0, 0) and (2, 2, 2) span a root cube of size 2 around (1, 1, 1); 61
// points at (0.5, 0.5, 0.5) and one on the centre itself make 64, so the root
// splits once: octant 0 holds 62 points, octant 7 the far corner and the
// centre point (which goes to the upper side on every axis).
std::vector<glm::vec3> TwoCorners()
{
    std::vector<glm::vec3> points{{0, 0, 0}, {2, 2, 2}, {1, 1, 1}};
    points.insert(points.end(), 61, glm::vec3(0.5f));
    return points;
}

std::vector<unsigned> Range(unsigned first, unsigned last)
{
    std::vector<unsigned> v;
    for (unsigned i = first; i <= last; ++i)
        v.push_back(i);
    return v;
}

TEST(OctreeTest, SplitsAtSixtyFourPointsIntoEightOctants)
{
    const tesk::Octree tree(TwoCorners());
    EXPECT_EQ(tree.GetNodeCount(), 9u);
    std::string children = NodeText(0.5f, 1, 62);
    for (int o = 1; o < 7; ++o)
    {
        const float x = (o & 1) ? 1.5f : 0.5f, y = (o & 2) ? 1.5f : 0.5f, z = (o & 4) ? 1.5f : 0.5f;
        char buffer[160];
        std::snprintf(buffer, sizeof(buffer),
                      "OctreeNode[center: x=%f, y=%f, z=%f, size: %f, points: 0, children= ()]", x, y, z, 1.0);
        children += buffer;
    }
    children += NodeText(1.5f, 1, 2);
    EXPECT_EQ(tree.ToString(), NodeText(1, 2, 64, children));

    const auto cubes = tree.GetNodeCubes();
    ASSERT_EQ(cubes.size(), 9u);
    EXPECT_EQ(cubes[0].min, glm::vec3(0));
    EXPECT_EQ(cubes[0].max, glm::vec3(2));
    EXPECT_EQ(cubes[1].max, glm::vec3(1));
    EXPECT_EQ(cubes[8].min, glm::vec3(1));

    auto points = TwoCorners();
    points.pop_back();
    EXPECT_EQ(tesk::Octree(points).GetNodeCount(), 1u);
    EXPECT_EQ(tesk::Octree::POINTS_THRESHOLD, 64);
}

TEST(OctreeTest, RootCubeSpansTheSmallestAndLargestCoordinate)
{
    const tesk::Octree tree(std::vector<glm::vec3>{{-3, -2, -1}, {-1, -1, -1}});
    EXPECT_EQ(tree.ToString(), NodeText(-2, 2, 2));
    EXPECT_EQ(tree.GetNodeCubes()[0].min, glm::vec3(-3));
    EXPECT_EQ(tree.GetNodeCubes()[0].max, glm::vec3(-1));
}

TEST(OctreeTest, CoincidentPointsStopSplitting)
{
    // Without a stop rule 64 equal points would split for ever.
    const std::vector<glm::vec3> same(1000, glm::vec3(3, -4, 5));
    const tesk::Octree tree(same);
    EXPECT_EQ(tree.GetNodeCount(), 1u);
    EXPECT_EQ(Sorted(tree.Find(glm::vec3(3, -4, 5), 0.001f)), Range(0, 999));
    EXPECT_EQ(tree.GetIntersectedPoint(geom::Ray<3>({3, -4, 0}, {0, 0, 1})), 0);

    // Points a float step apart cannot all be separated either; the depth is bounded.
    std::vector<glm::vec3> close;
    float x = 1000.0f;
    for (int i = 0; i < 200; ++i, x = std::nextafter(x, 2000.0f))
        close.emplace_back(x, 1000.0f, 1000.0f);
    close.emplace_back(0, 0, 0);
    const tesk::Octree deep(close);
    EXPECT_LT(deep.GetNodeCount(), 8u * 30u);
    EXPECT_EQ(Sorted(deep.Find(glm::vec3(1000), 1.0f)), Range(0, 199));
}

TEST(OctreeTest, RadiusSearchIsOpenAndNearestCubeFirst)
{
    const tesk::Octree pair(std::vector<glm::vec3>{{1, 1, 1}, {2, 2, 2}});
    // The root cube lies at squared distance 3 < 4; (1, 1, 1) at distance 1.73.
    EXPECT_TRUE(pair.HasPointIn(glm::vec3(0), 2.0f));
    EXPECT_EQ(pair.Find(glm::vec3(0), 2.0f), (std::vector<unsigned>{0}));
    // A point at exactly the radius is not closer than it.
    EXPECT_FALSE(pair.HasPointIn(glm::vec3(2, 2, 4), 2.0f));
    EXPECT_TRUE(pair.Find(glm::vec3(2, 2, 4), 2.0f).empty());
    EXPECT_EQ(pair.Find(glm::vec3(2, 2, 4), 2.0001f), (std::vector<unsigned>{1}));
    EXPECT_FALSE(pair.HasPointIn(glm::vec3(0), 0.0f));

    const tesk::Octree tree(TwoCorners());
    // From near the far corner, octant 7 is the nearer cube: its points come
    // first, each leaf in stored order.
    std::vector<unsigned> farFirst{1, 2, 0};
    const auto octant0 = Range(3, 63);
    farFirst.insert(farFirst.end(), octant0.begin(), octant0.end());
    EXPECT_EQ(tree.Find(glm::vec3(2.1f), 10.0f), farFirst);
    // From the centre every cube is at distance 0: ties go in octant order.
    std::vector<unsigned> inOrder{0};
    inOrder.insert(inOrder.end(), octant0.begin(), octant0.end());
    inOrder.push_back(1);
    inOrder.push_back(2);
    EXPECT_EQ(tree.Find(glm::vec3(1), 10.0f), inOrder);
}

TEST(OctreeTest, BoxSearchIsClosedAndTakesTheLastOctantFirst)
{
    const tesk::Octree tree(TwoCorners());
    std::vector<unsigned> lastFirst{1, 2, 0};
    const auto octant0 = Range(3, 63);
    lastFirst.insert(lastFirst.end(), octant0.begin(), octant0.end());
    EXPECT_EQ(tree.Find(Box({-1, -1, -1}, {3, 3, 3})), lastFirst);
    // Faces touching points count.
    EXPECT_EQ(tree.Find(Box({2, 2, 2}, {5, 5, 5})), (std::vector<unsigned>{1}));
    EXPECT_TRUE(tree.HasPointIn(Box({2, 2, 2}, {5, 5, 5})));
    EXPECT_FALSE(tree.HasPointIn(Box({2.01f, 2, 2}, {5, 5, 5})));
    EXPECT_TRUE(tree.Find(Box({2.01f, 2, 2}, {5, 5, 5})).empty());
}

TEST(OctreeTest, QueriesMatchBruteForceOnLargeCloudsWithCoincidentClusters)
{
    // 5 × 10^5 uniform points and twenty groups of 1000 coincident points.
    const auto points = tesk_test::RandomPoints(500000, 20, 1000, 21);
    const auto cloud = tesk_test::MakeCloud(points);
    const tesk::Octree tree(cloud);
    std::mt19937 rng(5);
    std::uniform_int_distribution<size_t> pick(0, points.size() - 1);
    std::uniform_real_distribution<float> radius(0.0f, 1.5f);
    std::uniform_real_distribution<float> coordinate(-11.0f, 11.0f);
    for (int i = 0; i < 150; ++i)
    {
        // Half the centres are points of the cloud (clusters included).
        const glm::vec3 p = i % 2 ? points[pick(rng)] : glm::vec3(coordinate(rng), coordinate(rng), coordinate(rng));
        const float r = radius(rng);
        const auto expected = tesk_test::BruteForceRadius(points, p, r);
        ASSERT_EQ(Sorted(tree.Find(p, r)), expected) << "radius " << r;
        ASSERT_EQ(tree.HasPointIn(p, r), !expected.empty());
    }
    // Queries centred on coincident groups: a tiny ball or a box of zero size
    // holds the whole group, a ball of radius 0 nothing.
    int groups = 0;
    for (size_t i = 0; i < points.size() && groups < 3; i += 97)
    {
        const glm::vec3 p = points[i];
        const auto group = tesk_test::BruteForceBox(points, Box(p, p));
        if (group.size() < 1000)
            continue;
        ++groups;
        ASSERT_EQ(Sorted(tree.Find(p, 1e-3f)), tesk_test::BruteForceRadius(points, p, 1e-3f));
        ASSERT_EQ(Sorted(tree.Find(Box(p, p))), group);
        ASSERT_TRUE(tree.Find(p, 0.0f).empty());
        ASSERT_EQ(Sorted(tree.Find(p, 0.7f)), tesk_test::BruteForceRadius(points, p, 0.7f));
    }
    EXPECT_EQ(groups, 3);

    // Exactly at the distance of another point: that point is left out.
    const glm::vec3 a = points[pick(rng)];
    const glm::vec3 b = points[pick(rng)];
    const float exact = std::sqrt(glm::dot(a - b, a - b));
    EXPECT_EQ(Sorted(tree.Find(a, exact)), tesk_test::BruteForceRadius(points, a, exact));

    for (const Box& box : tesk_test::RandomBoxes(points, 150, 9))
    {
        const auto expected = tesk_test::BruteForceBox(points, box);
        ASSERT_EQ(Sorted(tree.Find(box)), expected);
        ASSERT_EQ(tree.HasPointIn(box), !expected.empty());
    }
}

// The pick's hit test: in front of the origin, within the cone (or radius).
bool Hits(const geom::Ray<3>& ray, const glm::vec3& q, float squaredRadius)
{
    const glm::vec3 v = q - ray.origin;
    const float t = glm::dot(v, ray.direction);
    return t > 0.0f && glm::dot(v, v) - t * t <= squaredRadius;
}

TEST(OctreeTest, RayPicksTheNearestHitOfTheFirstLeafWithAHit)
{
    const geom::Ray<3> up({0, 0, 0}, {0, 0, 1});
    EXPECT_EQ(tesk::Octree(std::vector<glm::vec3>{{0, 0, 5}, {0, 0, -5}}).GetIntersectedPoint(up), 0);
    const tesk::Octree offAxis(std::vector<glm::vec3>{{0, 0.1f, 5}, {0, 0, -5}});
    // 0.01 from the line exceeds 0.00001 × 25.01, but not a squared radius of 0.02.
    EXPECT_EQ(offAxis.GetIntersectedPoint(up), -1);
    EXPECT_EQ(offAxis.GetIntersectedPoint(up, 0.02f), 0);

    // Along the main diagonal the nearer corner cube is taken first, and in
    // it the point with the smallest t.
    const tesk::Octree tree(TwoCorners());
    EXPECT_EQ(tree.GetIntersectedPoint(geom::Ray<3>({3, 3, 3}, {-1, -1, -1})), 1);
    EXPECT_EQ(tree.GetIntersectedPoint(geom::Ray<3>({-1, -1, -1}, {1, 1, 1})), 0);

    // First leaf with a hit, not the global nearest: the ray from (-1, 0.1,
    // 0.1) along (1, 1, 0) crosses octant 0 (nearest cube) and then octant 2.
    // With a squared radius of 1 the off-ray point 2 in octant 0 is a hit and
    // wins, although point 3 in octant 2 lies on the ray and nearer along it.
    std::vector<glm::vec3> points{{0, 4, 4}, {4, 0, 0}, {1.99f, 1.99f, 0.1f}, {0.95f, 2.05f, 0.1f}};
    points.insert(points.end(), 62, glm::vec3(3.9f, 0.1f, 3.9f));
    const tesk::Octree leaves(points);
    const geom::Ray<3> diagonal({-1, 0.1f, 0.1f}, {1, 1, 0});
    EXPECT_EQ(leaves.GetIntersectedPoint(diagonal, 1.0f), 2);
    EXPECT_EQ(leaves.GetIntersectedPoint(diagonal), 3);

    // On a random cloud every pick passes the hit test, and a ray shot
    // straight at a point of the cloud always hits something.
    const auto cloud = tesk_test::RandomPoints(100000, 3, 1000, 2);
    const tesk::Octree big(cloud);
    std::mt19937 rng(3);
    std::uniform_int_distribution<size_t> pick(0, cloud.size() - 1);
    std::uniform_real_distribution<float> coordinate(-30.0f, 30.0f);
    for (int i = 0; i < 300; ++i)
    {
        const glm::vec3 origin(coordinate(rng), coordinate(rng), coordinate(rng));
        const glm::vec3 target = cloud[pick(rng)];
        const geom::Ray<3> ray(origin, target - origin);
        const int hit = big.GetIntersectedPoint(ray);
        ASSERT_GE(hit, 0);
        const glm::vec3 v = cloud[hit] - origin;
        ASSERT_TRUE(Hits(ray, cloud[hit], 0.00001f * glm::dot(v, v)));
        const int wide = big.GetIntersectedPoint(ray, 0.05f);
        ASSERT_GE(wide, 0);
        ASSERT_TRUE(Hits(ray, cloud[wide], 0.05f));
    }
}

TEST(OctreeTest, EmptyTreesAnswerNothing)
{
    const tesk::PointCloud none;
    for (const tesk::Octree& tree : {tesk::Octree(), tesk::Octree(none), tesk::Octree(std::vector<glm::vec3>{})})
    {
        EXPECT_EQ(tree.ToString(), "Empty Octree");
        EXPECT_EQ(tree.GetNodeCount(), 0u);
        EXPECT_TRUE(tree.GetNodeCubes().empty());
        EXPECT_FALSE(tree.HasPointIn(glm::vec3(0), 100.0f));
        EXPECT_FALSE(tree.HasPointIn(Box({-1, -1, -1}, {1, 1, 1})));
        EXPECT_TRUE(tree.Find(glm::vec3(0), 100.0f).empty());
        EXPECT_TRUE(tree.Find(Box({-1, -1, -1}, {1, 1, 1})).empty());
        EXPECT_EQ(tree.GetIntersectedPoint(geom::Ray<3>({0, 0, -1}, {0, 0, 1})), -1);
    }
}

TEST(OctreeTest, IncludeAppendsAndCopiesAreIndependent)
{
    tesk::Octree tree(std::vector<glm::vec3>{{0, 0, 0}, {1, 0, 0}});
    const auto more = tesk_test::MakeCloud({{5, 0, 0}, {6, 0, 0}});
    const tesk::Octree before = tree;
    tree.Include(more);
    EXPECT_EQ(Sorted(tree.Find(glm::vec3(5.5f, 0, 0), 1.0f)), (std::vector<unsigned>{2, 3}));
    tree.Include(std::vector<const tesk::PointCloud*>{&more, nullptr, &more});
    EXPECT_EQ(Sorted(tree.Find(glm::vec3(5.5f, 0, 0), 1.0f)), (std::vector<unsigned>{2, 3, 4, 5, 6, 7}));

    // The copy made before is untouched, and an assigned copy lives on its own.
    EXPECT_TRUE(before.Find(glm::vec3(5.5f, 0, 0), 1.0f).empty());
    tesk::Octree assigned;
    assigned = tree;
    tree = tesk::Octree();
    EXPECT_EQ(assigned.Find(glm::vec3(5.5f, 0, 0), 1.0f).size(), 6u);
    EXPECT_EQ(tree.GetNodeCount(), 0u);
}

} // namespace
