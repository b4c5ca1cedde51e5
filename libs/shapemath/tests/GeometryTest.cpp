/*
 * Checks the geom functions and value types with gtest: projections and distances for segments,
 * planes, lines and conical capsules, and intersections of lines and segments with planes,
 * half-planes, triangles and boxes. It also covers barycentric weights, capsule collisions, and
 * the triangle, box, rectangle and direction-set types. Most tests are tables of hand-computed
 * cases run under SCOPED_TRACE. The random ones use fixed seeds and compare against brute-force
 * sampling or ray marching. A 42 sentinel in output vectors shows where a miss must leave the
 * output untouched.
 */
#include <shapemath/Geometry.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <string>

namespace {

using geom::LineSegment3;
using geom::Plane;

// Absolute tolerance, suited to the unit-sized coordinates most cases use; scaled and summed
// checks pass their own bounds.
constexpr float TOL = 1e-5f;

// Compares each component separately, so a failure names the axis that differs.
void ExpectVec(const glm::vec3& expected, const glm::vec3& actual, float tol = TOL)
{
    EXPECT_NEAR(expected.x, actual.x, tol);
    EXPECT_NEAR(expected.y, actual.y, tol);
    EXPECT_NEAR(expected.z, actual.z, tol);
}

TEST(SegmentTest, ProjectionParameterClampingAndDistance)
{
    struct Case
    {
        const char* name;
        LineSegment3 segment;
        glm::vec3 p;
        float parameter;  // NaN when not checked
        float clamped;
        glm::vec3 projection;
        float distance;
    };
    // The expected parameters follow dot(p - a, b - a) / |b - a|². For "beyond b" that is 2, which
    // clamps to 1. For "inside" it is 0.5 / 2 = 0.25 over the length-2 segment. For "before a" it
    // is -3, which clamps to 0, leaving the distance |(-3, 4, 0)| = 5.
    const Case cases[] = {
        // The distance is to the segment's end (1, 0, 0), not to the infinite line.
        {"beyond b", {{0, 0, 0}, {1, 0, 0}}, {2, 1, 0}, 2.0f, 1.0f, {1, 0, 0}, std::sqrt(2.0f)},
        {"before a", {{0, 0, 0}, {1, 0, 0}}, {-3, 4, 0}, -3.0f, 0.0f, {0, 0, 0}, 5.0f},
        {"inside", {{0, 0, 0}, {2, 0, 0}}, {0.5f, 0, 2}, 0.25f, 0.25f, {0.5f, 0, 0}, 2.0f},
        {"zero length", {{1, 1, 1}, {1, 1, 1}}, {1, 1, 4}, NAN, 0.0f, {1, 1, 1}, 3.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The zero-length case only requires the raw parameter to be non-finite. The clamped value
        // must still be 0, so the projection is a itself and the distance is 3.
        if (std::isnan(c.parameter))
            EXPECT_FALSE(std::isfinite(geom::GetProjectionParameter(c.p, c.segment)));
        else
            EXPECT_NEAR(c.parameter, geom::GetProjectionParameter(c.p, c.segment), TOL);
        EXPECT_NEAR(c.clamped, geom::GetProjectionParameterClamped(c.p, c.segment), TOL);
        ExpectVec(c.projection, geom::GetProjection(c.p, c.segment));
        EXPECT_NEAR(c.distance, geom::GetDistance(c.p, c.segment), TOL);
    }
}

TEST(SegmentTest, DistanceMatchesBruteForceSampling)
{
    // Seed 7 keeps the 200 random segments and points reproducible.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-5.0f, 5.0f);
    for (int trial = 0; trial < 200; ++trial)
    {
        const LineSegment3 segment{{coord(rng), coord(rng), coord(rng)}, {coord(rng), coord(rng), coord(rng)}};
        const glm::vec3 p(coord(rng), coord(rng), coord(rng));
        float best = FLT_MAX;
        const int steps = 20000;
        // There are 20001 evenly spaced samples from a to b, and their minimum can only
        // overestimate the true distance.
        for (int i = 0; i <= steps; ++i)
        {
            const float t = float(i) / steps;
            best = std::min(best, glm::length(p - (segment.a + (segment.b - segment.a) * t)));
        }
        // Sampling overestimates by at most half a step times the segment length.
        const float slack = glm::length(segment.b - segment.a) / steps + 1e-4f;
        const float d = geom::GetDistance(p, segment);
        // The exact distance may not exceed any sample, and may undercut the sampled minimum only
        // by the slack.
        EXPECT_LE(d, best + 1e-4f);
        EXPECT_GE(d, best - slack);
    }
}

TEST(PlaneTest, DefaultPlaneDistancesAndProjection)
{
    // A default Plane is z = 0 with normal +z. The oriented distance of (1, 2, -3) is therefore
    // its z, -3, and the projection drops z.
    const Plane plane;
    EXPECT_EQ(0.0f, plane.distance);
    ExpectVec({0, 0, 1}, plane.normal);
    const glm::vec3 p(1, 2, -3);
    EXPECT_FLOAT_EQ(-3.0f, geom::GetOrientedDistance(p, plane));
    EXPECT_FLOAT_EQ(3.0f, geom::GetDistance(p, plane));
    ExpectVec({1, 2, 0}, geom::GetProjection(p, plane));

    // An offset plane: the signed distance is measured from the plane, not the origin.
    const Plane shifted{2.0f, {0, 1, 0}};
    // With distance 2 along +y, the point (7, 5, 7) lies 5 - 2 = 3 from the plane and projects to
    // y = 2.
    EXPECT_FLOAT_EQ(3.0f, geom::GetOrientedDistance({7, 5, 7}, shifted));
    ExpectVec({7, 2, 7}, geom::GetProjection({7, 5, 7}, shifted));
}

TEST(LineTest, ConstructionNormalisesAndProjects)
{
    // The direction (0, 3, 0) is normalised to (0, 1, 0). The point (4, 5, 0) then projects to the
    // origin plus 5 along y, (1, 5, 0), at distance 3.
    const geom::Line<3> line({1, 0, 0}, {0, 3, 0});
    ExpectVec({0, 1, 0}, line.direction);
    ExpectVec({1, 5, 0}, geom::GetProjection({4, 5, 0}, line));
    EXPECT_NEAR(3.0f, geom::GetDistance({4, 5, 0}, line), TOL);

    // ToLine takes the direction from a towards b, normalised, so length 2 along -z gives (0, 0,
    // -1).
    const geom::Line<3> fromSegment = geom::ToLine(LineSegment3{{0, 0, 0}, {0, 0, -2}});
    ExpectVec({0, 0, -1}, fromSegment.direction);
}

TEST(ConicalCapsuleTest, SignedDistanceAndProjection)
{
    // The axis runs from x = 0 to x = 10 with radii 1 and 3, so the radius grows by 0.2 per unit
    // of x.
    const geom::ConicalCapsule capsule{{0, 0, 0}, {10, 0, 0}, 1.0f, 3.0f};
    // At t = 0.5 the radius is 2.
    EXPECT_NEAR(2.0f, geom::GetDistance({5, 4, 0}, capsule), TOL);
    // The point (5, 0, 1) is 1 from the axis, inside radius 2, so the signed distance is 1 - 2 =
    // -1. The point (5, 4, 0) projects onto the surface at (5, 2, 0). The point (-3, 0, 0) is 3
    // from the end, minus radius 1, giving 2.
    EXPECT_NEAR(-1.0f, geom::GetDistance({5, 0, 1}, capsule), TOL);
    ExpectVec({5, 2, 0}, geom::GetProjection({5, 4, 0}, capsule));
    // Beyond the ends the closest axis point is the end itself.
    EXPECT_NEAR(2.0f, geom::GetDistance({-3, 0, 0}, capsule), TOL);
    // A point on the axis has no direction towards the surface, so the projection is expected to
    // be non-finite.
    const glm::vec3 onAxis = geom::GetProjection({5, 0, 0}, capsule);
    EXPECT_FALSE(std::isfinite(onAxis.x));
}

TEST(IntersectionTest, TwoDimensionalLines)
{
    // Both lines run along x, so they are parallel and no point is returned.
    EXPECT_FALSE(geom::GetIntersection(geom::Line<2>({0, 0}, {1, 0}), geom::Line<2>({0, 1}, {2, 0})).has_value());
    // The lines y = x and y = 1 - x meet at (0.5, 0.5).
    const auto crossing = geom::GetIntersection(geom::Line<2>({0, 0}, {1, 1}), geom::Line<2>({0, 1}, {1, -1}));
    ASSERT_TRUE(crossing.has_value());
    EXPECT_NEAR(0.5f, crossing->x, TOL);
    EXPECT_NEAR(0.5f, crossing->y, TOL);
    // The lines are infinite: the crossing may lie behind both origins.
    const auto behind = geom::GetIntersection(geom::Line<2>({5, 0}, {1, 0}), geom::Line<2>({0, 5}, {0, 1}));
    ASSERT_TRUE(behind.has_value());
    EXPECT_NEAR(0.0f, behind->x, TOL);
    EXPECT_NEAR(0.0f, behind->y, TOL);
}

TEST(IntersectionTest, LinesAndSegmentsWithPlanes)
{
    const Plane floor{0.0f, {0, 0, 1}};
    // The 42 sentinel shows that a miss leaves the output as it was.
    glm::vec3 hit(42.0f);

    // Parallel: nothing written.
    EXPECT_FALSE(geom::GetIntersection(geom::Line<3>({0, 0, 1}, {1, 0, 0}), floor, &hit));
    ExpectVec(glm::vec3(42.0f), hit);

    // A line hits behind its origin too.
    EXPECT_TRUE(geom::GetIntersection(geom::Line<3>({1, 2, 3}, {0, 0, 1}), floor, &hit));
    ExpectVec({1, 2, 0}, hit);
    // A null output pointer is accepted, and the hit is still reported.
    EXPECT_TRUE(geom::GetIntersection(geom::Line<3>({1, 2, 3}, {0, 0, 1}), floor, nullptr));

    struct Case
    {
        const char* name;
        LineSegment3 segment;
        bool hits;
        glm::vec3 point;
    };
    // Segments are limited to the range between their ends. An end lying on the plane counts in
    // either order, while a segment stopping at z = 1 or running parallel misses.
    const Case cases[] = {
        {"crossing", {{0, 0, -1}, {0, 0, 3}}, true, {0, 0, 0}},
        {"ends on the plane", {{2, 0, 5}, {2, 0, 0}}, true, {2, 0, 0}},
        {"starts on the plane", {{2, 0, 0}, {2, 0, 5}}, true, {2, 0, 0}},
        {"short of the plane", {{0, 0, 5}, {0, 0, 1}}, false, {}},
        {"parallel", {{0, 0, 1}, {5, 0, 1}}, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The output is reset for each case, so a miss is checked against the sentinel rather than
        // an earlier hit.
        glm::vec3 out(42.0f);
        EXPECT_EQ(c.hits, geom::GetIntersection(c.segment, floor, &out));
        ExpectVec(c.hits ? c.point : glm::vec3(42.0f), out);
    }
}

TEST(IntersectionTest, HalfPlanes)
{
    // The half of the plane z = 0 with y >= 0.
    const geom::HalfPlane half{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // The expected normal (0, 0, 1) is the cross product of (1, 0, 0) and (0, 1, 0), and the plane
    // passes through the origin, so its distance is 0.
    const Plane plane = geom::ToPlane(half);
    ExpectVec({0, 0, 1}, plane.normal);
    EXPECT_NEAR(0.0f, plane.distance, TOL);

    glm::vec3 hit;
    // Vertical lines at x = 3 meet z = 0 at y = 2, inside the y >= 0 half, and at y = -2, outside
    // it.
    EXPECT_TRUE(geom::GetIntersection(geom::Line<3>({3, 2, 5}, {0, 0, -1}), half, &hit));
    ExpectVec({3, 2, 0}, hit);
    EXPECT_FALSE(geom::GetIntersection(geom::Line<3>({3, -2, 5}, {0, 0, -1}), half, &hit));

    EXPECT_TRUE(geom::GetIntersection(LineSegment3{{1, 1, -1}, {1, 1, 1}}, half, &hit));
    ExpectVec({1, 1, 0}, hit);
    // This segment stops at z = 1, before the plane. The next one crosses the plane at y = -1, in
    // the excluded half.
    EXPECT_FALSE(geom::GetIntersection(LineSegment3{{1, 1, 1}, {1, 1, 3}}, half, &hit));
    EXPECT_FALSE(geom::GetIntersection(LineSegment3{{1, -1, -1}, {1, -1, 1}}, half, &hit));
    // An end exactly on the plane counts.
    EXPECT_TRUE(geom::GetIntersection(LineSegment3{{1, 1, 0}, {1, 1, 2}}, half, &hit));
    ExpectVec({1, 1, 0}, hit);
}

TEST(IntersectionTest, TriangleCutByHalfPlane)
{
    const geom::HalfPlane half{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Edges (a, b) and (c, a) cross z = 0; (b, c) stays above it.
    const geom::Triangle3 triangle{{0, 1, -1}, {0, 1, 1}, {2, 1, 1}};
    LineSegment3 cut;
    // Edge (a, b) crosses at (0, 1, 0). Edge (c, a) runs from (2, 1, 1) to (0, 1, -1) and crosses
    // halfway, at (1, 1, 0). The cut keeps that order: cut.a comes from the first edge and cut.b
    // from the second.
    ASSERT_TRUE(geom::GetIntersection(triangle, half, &cut));
    ExpectVec({0, 1, 0}, cut.a);
    ExpectVec({1, 1, 0}, cut.b);

    const geom::Triangle3 above{{0, 1, 1}, {0, 1, 2}, {2, 1, 1}};
    // Every corner has z of at least 1, so no edge reaches the plane.
    EXPECT_FALSE(geom::GetIntersection(above, half, &cut));
    // The cut lies in the excluded half (y < 0).
    const geom::Triangle3 outside{{0, -1, -1}, {0, -1, 1}, {2, -1, 1}};
    EXPECT_FALSE(geom::GetIntersection(outside, half, nullptr));
}

TEST(IntersectionTest, SlabTestAgainstUnitBox)
{
    // The unit box is built from its two corners, and each case gives a line's origin and
    // direction.
    const geom::TAabb<3, float> box({0, 0, 0}, {1, 1, 1});
    struct Case
    {
        const char* name;
        glm::vec3 origin;
        glm::vec3 direction;
        bool hits;
    };
    const Case cases[] = {
        {"from below along z", {0.5f, 0.5f, -1}, {0, 0, 1}, true},
        {"box behind the origin", {0.5f, 0.5f, 2}, {0, 0, 1}, false},
        {"from inside", {0.5f, 0.5f, 0.5f}, {1, 0, 0}, true},
        {"passing beside", {2, 2, -1}, {0, 0, 1}, false},
        {"diagonal towards", {-1, -1, -1}, {1, 1, 1}, true},
        {"diagonal away", {-1, -1, -1}, {-1, -1, -1}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Unlike the plane tests, the line acts as a ray here. The box behind the origin and the
        // diagonal pointing away both miss, while starting inside counts as a hit.
        EXPECT_EQ(c.hits, geom::GetIntersection(geom::Line<3>(c.origin, c.direction), box));
    }
}

TEST(IntersectionTest, SlabTestAgreesWithMarchingTheRay)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coord(-3.0f, 3.0f);
    // The box spans x in [-1, 1], y in [-0.5, 0.5] and z in [0, 2]. Targets scatter over x in
    // [-1.5, 1.5], y in [-0.9, 0.9] and z in [-0.5, 2.5], so many rays aim into the box, but not
    // all.
    const geom::TAabb<3, float> box({-1, -0.5f, 0}, {1, 0.5f, 2});
    int hits = 0;
    for (int trial = 0; trial < 500; ++trial)
    {
        const glm::vec3 origin(coord(rng), coord(rng), coord(rng));
        const glm::vec3 target(coord(rng) * 0.5f, coord(rng) * 0.3f, 1.0f + coord(rng) * 0.5f);
        const geom::Line<3> line(origin, target - origin);
        // March along the forward ray; a clear miss or clear hit must agree.
        bool marched = false;
        // Steps of 0.001 along the normalised direction cover at most 20 units, stopping at the
        // first sample inside the box.
        for (int i = 0; i <= 20000 && !marched; ++i)
        {
            const glm::vec3 p = origin + line.direction * (i * 0.001f);
            marched = glm::all(glm::greaterThanEqual(p, box.min)) && glm::all(glm::lessThanEqual(p, box.max));
        }
        hits += marched ? 1 : 0;
        // Only sampled hits are checked, because a ray grazing the box between samples could be a
        // true hit that marching misses.
        if (marched)
        {
            EXPECT_TRUE(geom::GetIntersection(line, box)) << trial;
        }
    }
    // This keeps the check from passing with almost no hits.
    EXPECT_GT(hits, 50);
}

TEST(IntersectionTest, LineTriangle)
{
    struct Case
    {
        const char* name;
        glm::vec3 origin;
        bool hits;
        glm::vec3 point;
    };
    // Every line points down along -z. The last case starts below the plane and still hits, so the
    // line is infinite in both directions here. Points on an edge or at a corner count as inside.
    const Case cases[] = {
        {"inside", {0.25f, 0.25f, 1}, true, {0.25f, 0.25f, 0}},
        {"outside", {1, 1, 1}, false, {}},
        {"on an edge", {0.5f, 0, 1}, true, {0.5f, 0, 0}},
        {"at a corner", {1, 0, 1}, true, {1, 0, 0}},
        {"behind the origin", {0.25f, 0.25f, -1}, true, {0.25f, 0.25f, 0}},
    };
    // The answer must not depend on the unit: a millimetre triangle in a
    // metre scene is as much a triangle as a metre one.
    for (const float scale : {1.0f, 1e-3f, 1e3f})
    {
        // A right triangle with legs of length scale along x and y; origins and expected points
        // are scaled with it.
        const geom::Triangle3 triangle{{0, 0, 0}, {scale, 0, 0}, {0, scale, 0}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(scale));
            glm::vec3 out(42.0f);
            EXPECT_EQ(c.hits,
                      geom::LineTriangleIntersection(triangle, geom::Line<3>(c.origin * scale, {0, 0, -1}), out));
            // The error bound scales too, to 1e-5 times scale, so every size is held to the same
            // relative accuracy.
            if (c.hits)
                EXPECT_LT(glm::length(out - c.point * scale), 1e-5f * scale);
            else
                ExpectVec(glm::vec3(42.0f), out);
        }
    }

    // A zero-area triangle has no inside: never a hit, out untouched.
    glm::vec3 out(42.0f);
    const geom::Triangle3 flat{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    // The corners are collinear along x. The vertical line through (1, 0) lies on that segment,
    // yet it still gives no hit.
    EXPECT_FALSE(geom::LineTriangleIntersection(flat, geom::Line<3>({1, 0, 1}, {0, 0, -1}), out));
    ExpectVec(glm::vec3(42.0f), out);
}

TEST(BarycentricTest, CornersInteriorAndDegenerate)
{
    const geom::Triangle3 triangle{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    // Each corner gets weight 1 on itself and 0 on the other two.
    ExpectVec({1, 0, 0}, geom::Barycentric(triangle.a, triangle));
    ExpectVec({0, 1, 0}, geom::Barycentric(triangle.b, triangle));
    ExpectVec({0, 0, 1}, geom::Barycentric(triangle.c, triangle));
    // Weights reproduce the point (an identity, not the formula restated).
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> coord(-1.0f, 3.0f);
    for (int i = 0; i < 50; ++i)
    {
        const glm::vec3 p(coord(rng), coord(rng), 0);
        const glm::vec3 w = geom::Barycentric(p, triangle);
        ExpectVec(p, w.x * triangle.a + w.y * triangle.b + w.z * triangle.c, 1e-4f);
        // Points range over [-1, 3] in x and y, so many lie outside the triangle with some
        // negative weight. The reconstruction and the unit sum must hold anyway.
        EXPECT_NEAR(1.0f, w.x + w.y + w.z, 1e-5f);
    }
    const geom::Triangle3 parallel{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    // For collinear corners the expected result is all zero weights.
    ExpectVec({0, 0, 0}, geom::Barycentric({5, 0, 0}, parallel));
}

TEST(CollisionTest, WorkedCases)
{
    struct Case
    {
        const char* name;
        geom::Capsule first;
        geom::Capsule second;
        bool collided;
        float distance;
        float s;
        float t;
    };
    // Distance is the gap between the axes minus the sum of the radii, taken as a magnitude.
    // Parallel apart gives 2 - 1 = 1. Parallel overlapping gives |0.5 - 1| = 0.5 while collided.
    // Crossing axes are 1 apart at their midpoints, s = t = 0.5, giving 1 - 0.5 = 0.5. Two points
    // give 3 - 2 = 1. For a point against a segment, s or t is the point's projection: (0.5, 1, 0)
    // over length 2 gives t = 0.25, gap 1, and 1 - 0.75 = 0.25.
    const Case cases[] = {
        {"parallel apart", {{0, 0, 0}, {1, 0, 0}, 0.5f}, {{0, 2, 0}, {1, 2, 0}, 0.5f}, false, 1.0f, 0.0f, 0.0f},
        {"parallel overlapping", {{0, 0, 0}, {1, 0, 0}, 0.5f}, {{0, 0.5f, 0}, {1, 0.5f, 0}, 0.5f}, true, 0.5f, 0.0f, 0.0f},
        {"crossing", {{-1, 0, 0}, {1, 0, 0}, 0.25f}, {{0, -1, 1}, {0, 1, 1}, 0.25f}, false, 0.5f, 0.5f, 0.5f},
        {"both points", {{0, 0, 0}, {0, 0, 0}, 1.0f}, {{3, 0, 0}, {3, 0, 0}, 1.0f}, false, 1.0f, 0.0f, 0.0f},
        {"first a point", {{0.5f, 1, 0}, {0.5f, 1, 0}, 0.5f}, {{0, 0, 0}, {2, 0, 0}, 0.25f}, false, 0.25f, 0.0f, 0.25f},
        {"second a point", {{0, 0, 0}, {2, 0, 0}, 0.25f}, {{3, 0, 0}, {3, 0, 0}, 0.5f}, false, 0.25f, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const geom::CollisionResult r = geom::GetCollision(c.first, c.second);
        EXPECT_EQ(c.collided, r.collided);
        EXPECT_NEAR(c.distance, r.distance, TOL);
        EXPECT_NEAR(c.s, r.s, TOL);
        EXPECT_NEAR(c.t, r.t, TOL);
        // pointA and pointB must be the axis points at parameters s and t, not points on the
        // surfaces.
        ExpectVec(c.first.a + (c.first.b - c.first.a) * r.s, r.pointA);
        ExpectVec(c.second.a + (c.second.b - c.second.a) * r.t, r.pointB);
    }
}

TEST(CollisionTest, ClosestAxisPointsMatchBruteForce)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> coord(-2.0f, 2.0f);
    for (int trial = 0; trial < 100; ++trial)
    {
        const geom::Capsule c1{{coord(rng), coord(rng), coord(rng)}, {coord(rng), coord(rng), coord(rng)}, 0.1f};
        const geom::Capsule c2{{coord(rng), coord(rng), coord(rng)}, {coord(rng), coord(rng), coord(rng)}, 0.2f};
        float best = FLT_MAX;
        // The grid has 401 by 401 axis pairs. With coordinates in [-2, 2] an axis is at most about
        // 6.9 long, so a grid step is at most about 0.017 per axis, which the 0.05 lower slack
        // covers.
        const int steps = 400;
        for (int i = 0; i <= steps; ++i)
            for (int j = 0; j <= steps; ++j)
            {
                const glm::vec3 p = c1.a + (c1.b - c1.a) * (float(i) / steps);
                const glm::vec3 q = c2.a + (c2.b - c2.a) * (float(j) / steps);
                best = std::min(best, glm::length(p - q));
            }
        const geom::CollisionResult r = geom::GetCollision(c1, c2);
        const float axisGap = glm::length(r.pointB - r.pointA);
        EXPECT_LE(axisGap, best + 1e-4f) << trial;
        EXPECT_GE(axisGap, best - 0.05f) << trial;
        // The radii 0.1 and 0.2 sum to 0.3. The distance is |axisGap - 0.3|, and a collision means
        // axisGap < 0.3.
        EXPECT_NEAR(std::fabs(axisGap - 0.3f), r.distance, 1e-5f);
        EXPECT_EQ(axisGap < 0.3f, r.collided);
    }
}

TEST(TriangleTest, NormalsAreaAndFacing)
{
    const glm::vec3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    // (a, b, c) turns counter-clockwise seen from +z, so the CCW normal is +z and the CW normal is
    // its opposite. The 3D volume is the area, 1 * 1 / 2.
    ExpectVec({0, 0, 1}, geom::GetTriangleNormalCCW(a, b, c));
    ExpectVec({0, 0, -1}, geom::GetTriangleNormalCW(a, b, c));
    EXPECT_FLOAT_EQ(0.5f, geom::GetTriangleVolume(a, b, c));
    // These 2D corners run clockwise, yet the area is still 0.5, so the result carries no sign.
    // Legs 4 and 3 give 6.
    EXPECT_FLOAT_EQ(0.5f, geom::GetTriangleVolume(glm::vec2(0, 0), glm::vec2(0, 1), glm::vec2(1, 0)));
    EXPECT_FLOAT_EQ(6.0f, geom::GetTriangleVolume(glm::vec2(0, 0), glm::vec2(4, 0), glm::vec2(0, 3)));

    const geom::Triangle3 triangle{a, b, c};
    EXPECT_TRUE(geom::IsTriangleFacingToPoint({0, 0, 1}, triangle));
    EXPECT_FALSE(geom::IsTriangleFacingToPoint({0, 0, -1}, triangle));
    // In the triangle's own plane: not strictly in front.
    EXPECT_FALSE(geom::IsTriangleFacingToPoint({5, 5, 0}, triangle));
    // A triangle with two equal corners has no normal and faces no point.
    EXPECT_FALSE(geom::IsTriangleFacingToPoint({0, 0, 1}, geom::Triangle3{a, a, b}));

    // A triangle at height 2 with CCW normal +z gives plane distance 2.
    const Plane plane = geom::ToPlane(geom::Triangle3{{0, 0, 2}, {1, 0, 2}, {0, 1, 2}});
    ExpectVec({0, 0, 1}, plane.normal);
    EXPECT_FLOAT_EQ(2.0f, plane.distance);
}

TEST(ValueTypeTest, TriangleIndexing)
{
    geom::Triangle3 triangle{{1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
    EXPECT_EQ(triangle.a, triangle[0]);
    EXPECT_EQ(triangle.b, triangle[1]);
    EXPECT_EQ(triangle.c, triangle[2]);
    // The non-const index returns a reference, so writing through it changes b.
    triangle[1] = glm::vec3(9.0f);
    EXPECT_EQ(glm::vec3(9.0f), triangle.b);
    // Indices just past the end and far past it must both throw std::invalid_argument with this
    // message, through the const overload.
    for (size_t bad : {size_t(3), size_t(100)})
    {
        try
        {
            (void)static_cast<const geom::Triangle3&>(triangle)[bad];
            FAIL() << "no exception for index " << bad;
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ("Triangle index out of range.", e.what());
        }
    }
}

TEST(ValueTypeTest, DefaultsAndBoxCorners)
{
    const geom::TAabb<3, float> empty;
    // A default box is inverted, with min at FLT_MAX and max at -FLT_MAX.
    EXPECT_EQ(glm::vec3(FLT_MAX), empty.min);
    EXPECT_EQ(glm::vec3(-FLT_MAX), empty.max);
    // The corners are sorted per axis: x from 3 and 1, y from -1 and 4, z from 2 and -2.
    const geom::TAabb<3, float> box({3, -1, 2}, {1, 4, -2});
    EXPECT_EQ(glm::vec3(1, -1, -2), box.min);
    EXPECT_EQ(glm::vec3(3, 4, 2), box.max);

    const geom::TSphere<3, float> sphere;
    EXPECT_EQ(glm::vec3(0.0f), sphere.center);
    EXPECT_EQ(0.0f, sphere.radius);
    EXPECT_EQ(0, int(geom::Axis::X));
    EXPECT_EQ(2, int(geom::Axis::Z));
}

TEST(ValueTypeTest, RectangleAccessorsFollowTheirOwnCorners)
{
    // left, top, right and bottom read min.x, min.y, max.x and max.y. Width is 110 - 10 = 100 and
    // height is 70 - 20 = 50.
    geom::TRect<int> rect({10, 20}, {110, 70});
    EXPECT_EQ(10, rect.left);
    EXPECT_EQ(20, rect.top);
    EXPECT_EQ(110, rect.right);
    EXPECT_EQ(70, rect.bottom);
    EXPECT_EQ(100, int(rect.width));
    EXPECT_EQ(50, int(rect.height));
    EXPECT_EQ(glm::ivec2(100, 50), glm::ivec2(rect.size));

    // A copy reads its own corners: changing one never shows in the other.
    geom::TRect<int> copy = rect;
    // Setting right to 210 gives width 200, and setting min.y to 0 gives height 70, in the copy
    // only.
    copy.right = 210;
    copy.min.y = 0;
    EXPECT_EQ(200, int(copy.width));
    EXPECT_EQ(70, int(copy.height));
    EXPECT_EQ(110, rect.right);
    EXPECT_EQ(100, int(rect.width));

    geom::TRect<int> assigned;
    assigned = copy;
    // Changing the source after assignment leaves the assigned rectangle as it was.
    copy.left = -5;
    EXPECT_EQ(10, assigned.left);
    EXPECT_EQ(200, int(assigned.width));

    // Containers relocate their elements; the accessors must follow.
    std::vector<geom::TRect<unsigned int>> rects;
    // Twenty insertions make the vector relocate its elements. Each rect i must still read left i,
    // width 2i - i = i and height 3i.
    for (unsigned int i = 0; i < 20; ++i)
        rects.emplace_back(glm::uvec2(i, 0), glm::uvec2(2 * i, 3 * i));
    for (unsigned int i = 0; i < 20; ++i)
    {
        EXPECT_EQ(i, rects[i].left);
        EXPECT_EQ(i, (unsigned int)rects[i].width);
        EXPECT_EQ(3 * i, (unsigned int)rects[i].height);
    }
}

TEST(ValueTypeTest, DirectionSets)
{
    ASSERT_EQ(3u, geom::DIRECTIONS_3.size());
    ASSERT_EQ(4u, geom::DIRECTIONS_4.size());
    ASSERT_EQ(7u, geom::DIRECTIONS_7.size());
    ASSERT_EQ(13u, geom::DIRECTIONS_13.size());
    // DIRECTIONS_7 is DIRECTIONS_3 followed by DIRECTIONS_4, and DIRECTIONS_13 begins with
    // DIRECTIONS_7, so each set extends the one before.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(geom::DIRECTIONS_3[i], geom::DIRECTIONS_7[i]);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(geom::DIRECTIONS_4[i], geom::DIRECTIONS_7[3 + i]);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(geom::DIRECTIONS_7[i], geom::DIRECTIONS_13[i]);
    EXPECT_EQ(glm::vec3(1, -1, 0), geom::DIRECTIONS_13.back());
    // These directions are not normalised: the first of the four has length sqrt(3).
    EXPECT_FLOAT_EQ(std::sqrt(3.0f), glm::length(geom::DIRECTIONS_4[0]));
    // No two directions of the 26-DOP are parallel: each slab is distinct.
    for (size_t i = 0; i < 13; ++i)
        for (size_t j = i + 1; j < 13; ++j)
            EXPECT_GT(glm::length(glm::cross(geom::DIRECTIONS_13[i], geom::DIRECTIONS_13[j])), 0.5f) << i << "," << j;
}

} // namespace
