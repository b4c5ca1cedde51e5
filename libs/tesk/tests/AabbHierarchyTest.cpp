#include <tesk/core/AabbHierarchy.h>

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

geom::Triangle3 Tri(glm::vec3 a, glm::vec3 b, glm::vec3 c)
{
    geom::Triangle3 t;
    t.a = a;
    t.b = b;
    t.c = c;
    return t;
}

geom::TAabb<3, float> Box(glm::vec3 a, glm::vec3 b)
{
    return geom::TAabb<3, float>(a, b);
}

// The unit quad in z = 0, both halves counter-clockwise seen from +z.
std::vector<geom::Triangle3> UnitQuad()
{
    return {Tri({0, 0, 0}, {1, 0, 0}, {1, 1, 0}), Tri({0, 0, 0}, {1, 1, 0}, {0, 1, 0})};
}

std::vector<glm::vec3> Query(const tesk::AabbHierarchy& hierarchy, glm::vec3 origin, glm::vec3 direction)
{
    std::vector<glm::vec3> hits;
    hierarchy.GetIntersections(geom::Line<3>(origin, direction), &hits);
    return hits;
}

TEST(AabbHierarchyTest, UnitQuadFacingAndRayRules)
{
    std::vector<geom::Triangle3> quad = UnitQuad();
    const tesk::AabbHierarchy hierarchy(quad, Box({0, 0, -1}, {1, 1, 1}));

    struct Case
    {
        const char* name;
        glm::vec3 origin;
        glm::vec3 direction;
        size_t hits;
    };
    const Case cases[] = {
        {"upwards through the quad", {0.25f, 0.5f, -2}, {0, 0, 1}, 1},
        {"downwards: both faces turned against the line", {0.25f, 0.5f, 2}, {0, 0, -1}, 0},
        {"box behind the forward ray", {0.5f, 0.5f, 5}, {0, 0, 1}, 0},
        {"beside the quad", {2.0f, 0.5f, -2}, {0, 0, 1}, 0},
    };
    for (const Case& c : cases) {
        const std::vector<glm::vec3> hits = Query(hierarchy, c.origin, c.direction);
        ASSERT_EQ(hits.size(), c.hits) << c.name;
        if (c.hits == 1) {
            EXPECT_NEAR(hits[0].x, 0.25f, 1e-6f);
            EXPECT_NEAR(hits[0].y, 0.5f, 1e-6f);
            EXPECT_NEAR(hits[0].z, 0.0f, 1e-6f);
        }
    }
}

TEST(AabbHierarchyTest, HitsBehindTheOriginInsideATouchedBox)
{
    std::vector<geom::Triangle3> quad = UnitQuad();
    const tesk::AabbHierarchy hierarchy(quad, Box({0, 0, -1}, {1, 1, 1}));
    // The origin lies inside the box above the quad, so the box counts as
    // touched, and the triangle test accepts the hit behind the origin.
    const auto hits = Query(hierarchy, {0.25f, 0.5f, 0.5f}, {0, 0, 1});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].z, 0.0f, 1e-6f);
}

TEST(AabbHierarchyTest, QueryAppendsAndEndsAtExactSize)
{
    std::vector<geom::Triangle3> quad = UnitQuad();
    const tesk::AabbHierarchy hierarchy(quad, Box({0, 0, -1}, {1, 1, 1}));
    std::vector<glm::vec3> hits = {glm::vec3(7.0f)};
    hits.reserve(100);
    const geom::Line<3> line({0.25f, 0.5f, -2}, {0, 0, 1});
    hierarchy.GetIntersections(line, &hits);
    hierarchy.GetIntersections(line, &hits);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0], glm::vec3(7.0f));
    EXPECT_EQ(hits[1], hits[2]);
    EXPECT_EQ(hits.capacity(), hits.size());
}

TEST(AabbHierarchyTest, SmallListsStayInOrder)
{
    for (size_t count : {0u, 1u, 10u}) {
        std::vector<geom::Triangle3> triangles;
        for (size_t i = 0; i < count; ++i) {
            const float x = 10.0f - static_cast<float>(i);
            triangles.push_back(Tri({x, 0, 0}, {x + 0.5f, 0, 0}, {x, 1, 0}));
        }
        const std::vector<geom::Triangle3> original = triangles;
        const tesk::AabbHierarchy hierarchy(triangles, Box({-1, -1, -1}, {12, 2, 1}));
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(triangles[i].a, original[i].a) << count << " triangles, index " << i;
        EXPECT_TRUE(Query(hierarchy, {20, 20, -2}, {0, 0, 1}).empty());
    }
}

// Eleven triangles centred on x = 0 … 10, given in reverse: the first split
// sorts the caller's vector and splits at the centroid x of index 5, so the
// triangle around x = 5 sits in both halves and a ray exactly on the split
// plane touches both leaves.
TEST(AabbHierarchyTest, ElevenTrianglesSplitAtTheMedianCentroid)
{
    std::vector<geom::Triangle3> triangles;
    for (int i = 10; i >= 0; --i) {
        const float x = static_cast<float>(i);
        triangles.push_back(Tri({x - 0.5f, 0, 0}, {x + 0.5f, 0, 0}, {x, 1, 0}));
    }
    const tesk::AabbHierarchy hierarchy(triangles, Box({-1, -1, -1}, {11, 2, 1}));
    for (size_t i = 0; i < triangles.size(); ++i)
        EXPECT_FLOAT_EQ((triangles[i].a.x + triangles[i].b.x + triangles[i].c.x) / 3.0f, static_cast<float>(i));

    // Straight rays beside the split plane touch one leaf; the slanted one
    // enters the box below x = 5 and meets triangle 5 above it, so it
    // touches both leaves and reports that hit twice.
    struct Case
    {
        glm::vec3 origin;
        glm::vec3 direction;
        size_t hits;
    };
    const Case cases[] = {
        {{4.9f, 0.3f, -2}, {0, 0, 1}, 1},
        {{5.1f, 0.3f, -2}, {0, 0, 1}, 1},
        {{4.8f, 0.3f, -2}, {0.15f, 0, 1}, 2},
    };
    for (const Case& c : cases) {
        const auto hits = Query(hierarchy, c.origin, c.direction);
        ASSERT_EQ(hits.size(), c.hits) << "ray from x = " << c.origin.x;
        for (const glm::vec3& hit : hits)
            EXPECT_NEAR(hit.z, 0.0f, 1e-5f);
    }
}

TEST(AabbHierarchyTest, IdenticalTrianglesStopSplitting)
{
    std::vector<geom::Triangle3> triangles(11, Tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
    const tesk::AabbHierarchy hierarchy(triangles, Box({-1, -1, -1}, {2, 2, 1}));
    const auto hits = Query(hierarchy, {0.25f, 0.25f, -2}, {0, 0, 1});
    // Every leaf that is reached holds all eleven copies.
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.size() % 11, 0u);
    for (const glm::vec3& hit : hits)
        EXPECT_NEAR(glm::distance(hit, glm::vec3(0.25f, 0.25f, 0)), 0.0f, 1e-6f);
}

TEST(AabbHierarchyTest, MovedFromHierarchyAnswersNothing)
{
    std::vector<geom::Triangle3> quad = UnitQuad();
    tesk::AabbHierarchy first(quad, Box({0, 0, -1}, {1, 1, 1}));
    tesk::AabbHierarchy second(std::move(first));
    EXPECT_TRUE(Query(first, {0.25f, 0.5f, -2}, {0, 0, 1}).empty());
    EXPECT_EQ(Query(second, {0.25f, 0.5f, -2}, {0, 0, 1}).size(), 1u);

    std::vector<geom::Triangle3> other = {Tri({5, 5, 0}, {6, 5, 0}, {5, 6, 0})};
    tesk::AabbHierarchy third(other, Box({4, 4, -1}, {7, 7, 1}));
    third = std::move(second);
    EXPECT_EQ(Query(third, {0.25f, 0.5f, -2}, {0, 0, 1}).size(), 1u);
    EXPECT_TRUE(Query(third, {5.2f, 5.2f, -2}, {0, 0, 1}).empty());
    third = std::move(third);
    EXPECT_EQ(Query(third, {0.25f, 0.5f, -2}, {0, 0, 1}).size(), 1u);
}

// --- Brute force ------------------------------------------------------------

// Möller–Trumbore, written independently of the library's triangle test.
// Returns the line parameter t and barycentric weights (u, v) of the hit.
bool IntersectLine(const geom::Triangle3& tri, const glm::vec3& origin, const glm::vec3& dir, float* t, float* u,
                   float* v)
{
    const glm::dvec3 o(origin), d(dir), a(tri.a), b(tri.b), c(tri.c);
    const glm::dvec3 e1 = b - a, e2 = c - a;
    const glm::dvec3 p = glm::cross(d, e2);
    const double det = glm::dot(e1, p);
    if (std::fabs(det) < 1e-12)
        return false;
    const glm::dvec3 s = o - a;
    const glm::dvec3 q = glm::cross(s, e1);
    *u = static_cast<float>(glm::dot(s, p) / det);
    *v = static_cast<float>(glm::dot(d, q) / det);
    *t = static_cast<float>(glm::dot(e2, q) / det);
    return true;
}

bool Facing(const geom::Triangle3& tri, const glm::vec3& dir)
{
    return glm::dot(glm::cross(tri.b - tri.a, tri.c - tri.a), dir) >= 0.0f;
}

// A closed UV sphere with outward faces; its poles are fans of
// thin triangles around one vertex.
std::vector<geom::Triangle3> MakeSphere(int rings, int segments, float radius = 3.0f)
{
    std::vector<geom::Triangle3> mesh;
    auto point = [&](int ring, int segment) {
        const float theta = 3.14159265f * static_cast<float>(ring) / static_cast<float>(rings);
        const float phi = 2.0f * 3.14159265f * static_cast<float>(segment) / static_cast<float>(segments);
        return glm::vec3(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)) * radius;
    };
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            if (r != 0)
                mesh.push_back(Tri(point(r, s), point(r, s + 1), point(r + 1, s + 1)));
            if (r != rings - 1)
                mesh.push_back(Tri(point(r, s), point(r + 1, s + 1), point(r + 1, s)));
        }
    }
    return mesh;
}

// Random triangles of mixed sizes around the sphere, some reaching out of the
// root box.
void AddSoup(std::mt19937& rng, size_t count, std::vector<geom::Triangle3>* mesh)
{
    std::uniform_real_distribution<float> position(-6.0f, 6.0f);
    std::uniform_real_distribution<float> size(0.05f, 1.0f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (size_t i = 0; i < count;) {
        const glm::vec3 corner(position(rng), position(rng), position(rng));
        const float scale = (i % 50 == 0) ? 6.0f : size(rng);
        const geom::Triangle3 tri = Tri(corner, corner + scale * glm::vec3(unit(rng), unit(rng), unit(rng)),
                                        corner + scale * glm::vec3(unit(rng), unit(rng), unit(rng)));
        // The triangle test takes a triangle of less area than about 2e-4 for
        // its whole plane (its barycentric weights collapse to zero), so such
        // slivers would make any index report hits off the triangle.
        if (0.5f * glm::length(glm::cross(tri.b - tri.a, tri.c - tri.a)) < 1e-3f)
            continue;
        mesh->push_back(tri);
        ++i;
    }
}

bool InsideBox(const glm::vec3& p, const geom::TAabb<3, float>& box, float margin)
{
    for (int i = 0; i < 3; ++i)
        if (p[i] < box.min[i] + margin || p[i] > box.max[i] - margin)
            return false;
    return true;
}

// Builds the hierarchy over the mesh and checks random lines against testing
// every triangle: every facing hit ahead of the origin inside the root box is
// found, and every reported point is a facing hit somewhere on the line
// (the tree may report hits behind the origin, and a triangle once per leaf).
// Returns the number of hits that had to be found.
size_t CheckAgainstBruteForce(const std::vector<geom::Triangle3>& mesh, const geom::TAabb<3, float>& box,
                              int lineCount, std::mt19937& rng, float reach = 8.0f)
{
    std::vector<geom::Triangle3> triangles = mesh;
    const tesk::AabbHierarchy hierarchy(triangles, box);

    std::uniform_real_distribution<float> origin(-reach, reach);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    size_t expectedTotal = 0, reportedTotal = 0;
    // Hits this close to an edge may go either way in two independent tests.
    const float edgeMargin = 1e-3f;
    for (int n = 0; n < lineCount; ++n) {
        const glm::vec3 o(origin(rng), origin(rng), origin(rng));
        glm::vec3 d(unit(rng), unit(rng), unit(rng));
        if (glm::length(d) < 0.1f)
            d = glm::vec3(0.0f, 0.0f, 1.0f);
        const geom::Line<3> line(o, d);

        std::vector<glm::vec3> reported;
        hierarchy.GetIntersections(line, &reported);
        reportedTotal += reported.size();

        std::vector<glm::vec3> mustFind;
        std::vector<glm::vec3> mayReport;
        for (const geom::Triangle3& tri : mesh) {
            if (!Facing(tri, line.direction))
                continue;
            float t, u, v;
            if (!IntersectLine(tri, line.origin, line.direction, &t, &u, &v))
                continue;
            const float w = 1.0f - u - v;
            if (u < -edgeMargin || v < -edgeMargin || w < -edgeMargin)
                continue;
            const glm::vec3 p = line.origin + t * line.direction;
            mayReport.push_back(p);
            if (t > edgeMargin && u > edgeMargin && v > edgeMargin && w > edgeMargin && InsideBox(p, box, edgeMargin))
                mustFind.push_back(p);
        }
        expectedTotal += mustFind.size();

        auto near = [reach](const glm::vec3& a, const glm::vec3& b) { return glm::distance(a, b) < reach * 1e-4f; };
        for (const glm::vec3& p : mustFind)
            EXPECT_TRUE(std::any_of(reported.begin(), reported.end(), [&](const glm::vec3& r) { return near(p, r); }))
                << "line " << n << " misses the hit at (" << p.x << ", " << p.y << ", " << p.z << ")";
        for (const glm::vec3& r : reported)
            EXPECT_TRUE(std::any_of(mayReport.begin(), mayReport.end(), [&](const glm::vec3& p) { return near(p, r); }))
                << "line " << n << " reports a point that is no facing hit: (" << r.x << ", " << r.y << ", " << r.z
                << ")";
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_GE(reportedTotal, expectedTotal);
    return expectedTotal;
}

TEST(AabbHierarchyTest, AgreesWithBruteForceOnRandomLines)
{
    std::mt19937 rng(20240611);
    std::vector<geom::Triangle3> mesh = MakeSphere(60, 80);
    // The fixture's faces point outwards: a ray from the centre leaves
    // through exactly one face that passes the facing rule.
    {
        const glm::vec3 direction(0.3f, 0.5f, 0.81f);
        int facingHits = 0;
        for (const geom::Triangle3& tri : mesh) {
            float t, u, v;
            if (IntersectLine(tri, glm::vec3(0), direction, &t, &u, &v) && t > 0 && u >= 0 && v >= 0 && u + v <= 1)
                facingHits += Facing(tri, direction) ? 1 : -1;
        }
        ASSERT_EQ(facingHits, 1);
    }
    AddSoup(rng, 4000, &mesh);
    ASSERT_GE(mesh.size(), 10000u);

    // The root box cuts the soup and part of the sphere off.
    const geom::TAabb<3, float> box({-5.0f, -2.5f, -5.0f}, {5.0f, 5.0f, 5.0f});
    // The fixture has to exercise the search, not pass on empty answers.
    EXPECT_GT(CheckAgainstBruteForce(mesh, box, 10000, rng), 3000u);
}

// 100k triangles of a fine sphere. With poles made of thin triangles around
// one vertex, counting a split that took one triangle away as progress made
// the build grow exponentially there (it did not finish in fifteen minutes).
TEST(AabbHierarchyTest, FineSphereBuildsAndAgreesWithBruteForce)
{
    std::mt19937 rng(99);
    // Large enough that even the pole triangles pass the triangle test's
    // area threshold.
    const std::vector<geom::Triangle3> mesh = MakeSphere(224, 225, 40.0f);
    ASSERT_GE(mesh.size(), 100000u);
    const geom::TAabb<3, float> box(glm::vec3(-50.0f), glm::vec3(50.0f));
    EXPECT_GT(CheckAgainstBruteForce(mesh, box, 1000, rng, 60.0f), 200u);
}

} // namespace
