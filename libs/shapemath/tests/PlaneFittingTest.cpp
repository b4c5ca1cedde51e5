/*
 * Tests geom::FitPlane, GetCentroid and GetAabb. A plane is a unit normal and a distance with
 * dot(p, normal) == distance for points on it; because the normal's sign is not fixed, the tests
 * compare absolute dot products or flip the distance along with it. Noisy samples from SamplePlane
 * are checked two ways. One is numpy's SVD, run through shapemath_test::Run on points written to a
 * per-test scratch file; the other is Eigen's JacobiSVD of the whole centred 3 x n matrix.
 * Degenerate and empty inputs, float precision of the centroid, and the bounds of point sets and
 * of a conical capsule are checked with worked values.
 */
#include <shapemath/Geometry.h>
#include <shapemath/PlaneFitting.h>

#include "TestUtil.h"

#include <Eigen/Dense>
#include <Eigen/SVD>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

namespace {

// Every point satisfies dot(p, normal) == distance.
void ExpectOnPlane(const std::vector<glm::vec3>& points, const geom::Plane& plane, float tol)
{
    EXPECT_NEAR(1.0f, glm::length(plane.normal), 1e-5f);
    for (const glm::vec3& p : points)
        EXPECT_NEAR(plane.distance, glm::dot(p, plane.normal), tol);
}

// Noisy samples of the plane through `center` with unit normal `normal`.
std::vector<glm::vec3> SamplePlane(const glm::vec3& center, const glm::vec3& normal, float noise, size_t count,
                                   unsigned seed)
{
    // A helper axis that is not nearly parallel to the normal keeps the cross product away from
    // zero: |normal.x| < 0.9 takes the x axis, otherwise y. For a unit normal, u and v then form
    // an orthonormal basis of the plane.
    const glm::vec3 helper = std::fabs(normal.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
    const glm::vec3 u = glm::normalize(glm::cross(normal, helper));
    const glm::vec3 v = glm::cross(normal, u);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> spread(-10.0f, 10.0f);
    std::normal_distribution<float> offset(0.0f, noise);
    std::vector<glm::vec3> points;
    // Each point spreads uniformly over a 20 x 20 patch around center and moves along the normal
    // by a Gaussian offset of deviation noise.
    for (size_t i = 0; i < count; ++i)
        points.push_back(center + u * spread(rng) + v * spread(rng) + normal * offset(rng));
    return points;
}

TEST(FitPlaneTest, ExactPlanes)
{
    // Four corners of a unit square at z = 1: the normal is +z or -z and the distance 1 or -1 with
    // it, hence the absolute values.
    const std::vector<glm::vec3> square = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
    const geom::Plane flat = geom::FitPlane(square);
    EXPECT_NEAR(1.0f, std::fabs(flat.normal.z), 1e-6f);
    EXPECT_NEAR(1.0f, std::fabs(flat.distance), 1e-6f);
    ExpectOnPlane(square, flat, 1e-5f);

    // Scattered on x + y + z = 3.
    std::vector<glm::vec3> tilted;
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> coord(-5.0f, 5.0f);
    for (int i = 0; i < 30; ++i)
    {
        const float x = coord(rng), y = coord(rng);
        tilted.push_back({x, y, 3.0f - x - y});
    }
    const geom::Plane plane = geom::FitPlane(tilted);
    EXPECT_NEAR(1.0f, std::fabs(glm::dot(plane.normal, glm::normalize(glm::vec3(1, 1, 1)))), 1e-5f);
    // x + y + z = 3 has unit normal (1, 1, 1) / sqrt(3) and distance 3 / sqrt(3) = sqrt(3), about
    // 1.732.
    EXPECT_NEAR(std::sqrt(3.0f), std::fabs(plane.distance), 1e-4f);
    ExpectOnPlane(tilted, plane, 1e-4f);
}

TEST(FitPlaneTest, DegenerateInputStillGivesAPlaneThroughTheCentroid)
{
    // One point, two points and four collinear points along (1, 1, 1) each admit many planes. The
    // test asks only for a unit normal, a plane through the centroid, and every point on it.
    const std::vector<std::vector<glm::vec3>> sets = {
        {{1, 2, 3}},
        {{1, 2, 3}, {4, 6, 3}},
        {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {5, 5, 5}},
    };
    for (const auto& points : sets)
    {
        const geom::Plane plane = geom::FitPlane(points);
        EXPECT_NEAR(1.0f, glm::length(plane.normal), 1e-5f);
        EXPECT_NEAR(plane.distance, glm::dot(geom::GetCentroid(points), plane.normal), 1e-4f);
        ExpectOnPlane(points, plane, 1e-4f);
    }
    // An empty input gives exactly the plane z = 0 with normal +z.
    const geom::Plane none = geom::FitPlane({});
    EXPECT_EQ(0.0f, none.distance);
    EXPECT_EQ(glm::vec3(0, 0, 1), none.normal);
}

// The fitted plane of noisy samples agrees with numpy's SVD of the same points
// and recovers the sampled plane within the noise.
TEST(FitPlaneTest, NoisySamplesAgreeWithNumpySvd)
{
    struct Case
    {
        glm::vec3 center;
        glm::vec3 normal;
        float noise;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 1}, 0.01f},
        {{5, -3, 2}, glm::normalize(glm::vec3(1, 2, 3)), 0.05f},
        {{-100, 40, 7}, glm::normalize(glm::vec3(-4, 1, 0.5f)), 0.2f},
    };
    // One file is reused by every case and overwritten at each iteration.
    const std::string pointsPath = shapemath_test::ScratchPath("points.txt");
    unsigned seed = 100;
    for (const Case& c : cases)
    {
        // Seeds 100, 101 and 102 give each case its own samples.
        const std::vector<glm::vec3> points = SamplePlane(c.center, c.normal, c.noise, 2000, seed++);
        {
            // The inner scope closes and flushes the file before python reads it. Nine significant
            // digits let each float read back to the same value, so numpy fits the same points
            // FitPlane does.
            std::ofstream out(pointsPath);
            out.precision(9);
            for (const glm::vec3& p : points)
                out << p.x << ' ' << p.y << ' ' << p.z << '\n';
        }
        // The last row of V^T from the SVD of the centred points is the direction of least spread,
        // which is the normal, and n . c is the distance of the plane through the centroid. The
        // shell wraps the script in double quotes, so the script uses single quotes only.
        const std::string script = "import numpy as np; p = np.loadtxt('" + pointsPath +
                                   "'); c = p.mean(axis=0); n = np.linalg.svd(p - c)[2][-1]; "
                                   "print('%.9f %.9f %.9f %.9f' % (n[0], n[1], n[2], n.dot(c)))";
        int status = -1;
        const std::string output = shapemath_test::Run("/usr/bin/python3 -c \"" + script + "\"", &status);
        // Any status other than 0 fails the test with python's output shown. That includes -1,
        // returned when the command could not start or did not exit normally.
        ASSERT_EQ(0, status) << output;
        std::istringstream in(output);
        glm::dvec3 n;
        double d;
        in >> n.x >> n.y >> n.z >> d;
        ASSERT_FALSE(in.fail()) << output;

        const geom::Plane plane = geom::FitPlane(points);
        // The SVD's sign is arbitrary. When the two normals point opposite ways, the library's
        // distance is negated before it is compared with numpy's d, within 1e-3 times max(1, |d|).
        const float sign = glm::dot(glm::dvec3(plane.normal), n) < 0.0 ? -1.0f : 1.0f;
        EXPECT_NEAR(1.0, std::fabs(glm::dot(glm::dvec3(plane.normal), n)), 1e-6);
        EXPECT_NEAR(d, sign * plane.distance, 1e-3 * std::max(1.0, std::fabs(d)));

        // Within the noise of the true plane: the angle error of a least-squares
        // fit over a 20 x 20 patch is far below noise / 10.
        EXPECT_GT(std::fabs(glm::dot(plane.normal, c.normal)), std::cos(c.noise / 10.0f));
        // The true center lies on the sampled plane, so its distance to the fit is bounded by 5
        // standard errors of the mean offset. For noise 0.2 that is 5 * 0.2 / sqrt(2000), about
        // 0.022, plus 1e-3.
        EXPECT_LT(std::fabs(geom::GetDistance(c.center, plane)), 5.0f * c.noise / std::sqrt(2000.0f) + 1e-3f);
    }
}

// The fit reduces the points a block of rows at a time before its small
// decomposition; the plane must be that of one decomposition of the whole
// centred 3 x n matrix, for counts around the block edges and far from the
// origin where centring matters.
TEST(FitPlaneTest, AgreesWithTheDecompositionOfTheWholeMatrix)
{
    struct Case
    {
        size_t count;
        glm::vec3 center;
        float noise;
    };
    // Counts 1023, 1024, 1025, 2048 and 3073 sit on and beside multiples of 1024, and 3 is the
    // fewest points a plane needs. Noise 0 at 2048 gives an exact plane, and the center at (1e4,
    // -2e4, 5e3) is far from the origin.
    const Case cases[] = {
        {3, {0, 0, 0}, 0.5f},        {1023, {1, 2, 3}, 0.05f},    {1024, {1, 2, 3}, 0.05f},
        {1025, {-7, 0, 9}, 0.3f},    {2048, {0, 0, 0}, 0.0f},     {5000, {1e4f, -2e4f, 5e3f}, 0.1f},
        {3 * 1024 + 1, {0, 0, 0}, 1.0f},
    };
    unsigned seed = 7;
    for (const Case& c : cases)
    {
        const glm::vec3 normal = glm::normalize(glm::vec3(0.3f, -1.0f, 0.7f));
        const std::vector<glm::vec3> points = SamplePlane(c.center, normal, c.noise, c.count, seed++);
        Eigen::MatrixXd matrix(3, static_cast<Eigen::Index>(points.size()));
        for (size_t i = 0; i < points.size(); ++i)
            matrix.col(static_cast<Eigen::Index>(i)) << points[i].x, points[i].y, points[i].z;
        const Eigen::Vector3d centroid = matrix.rowwise().mean();
        matrix.colwise() -= centroid;
        // Eigen sorts singular values in decreasing order, so the third column of the full U
        // belongs to the smallest one and is the normal of the best plane.
        const Eigen::Vector3d expected = Eigen::JacobiSVD<Eigen::MatrixXd>(matrix, Eigen::ComputeFullU).matrixU().col(2);

        const geom::Plane plane = geom::FitPlane(points);
        const glm::dvec3 got(plane.normal);
        // The absolute value of the dot product is used because either sign of the normal is
        // correct.
        EXPECT_NEAR(1.0, std::fabs(got.x * expected.x() + got.y * expected.y() + got.z * expected.z()), 1e-6)
            << c.count << " points";
        // The plane must pass through the centroid, within a tolerance scaled by the center's
        // distance from the origin: about 0.023 for the case at (1e4, -2e4, 5e3).
        EXPECT_NEAR(0.0, glm::dot(plane.normal, geom::GetCentroid(points)) - plane.distance,
                    1e-6 * std::max(1.0f, glm::length(c.center)))
            << c.count << " points";
    }
}

TEST(CentroidAndBoxTest, WorkedExamples)
{
    // The mean of (0, 0, 0) and (2, 4, 6) is exactly (1, 2, 3).
    EXPECT_EQ(glm::vec3(1, 2, 3), geom::GetCentroid({{0, 0, 0}, {2, 4, 6}}));
    const glm::vec3 none = geom::GetCentroid({});
    // An empty set has no mean, so every coordinate comes back NaN.
    EXPECT_TRUE(std::isnan(none.x) && std::isnan(none.y) && std::isnan(none.z));
    // Summing in double keeps a small offset on a large base.
    std::vector<glm::vec3> far(1000, glm::vec3(1e7f, 0, 0));
    far.push_back(glm::vec3(1e7f + 1001.0f, 0, 0));
    // The mean is 1e7 + 1001 / 1001 = 1e7 + 1. Floats near 1e7 are spaced 1 apart, so the expected
    // value is exact.
    EXPECT_FLOAT_EQ(1e7f + 1.0f, geom::GetCentroid(far).x);

    // An empty box is inverted, with min at FLT_MAX and max at -FLT_MAX, so min > max marks it
    // empty.
    const geom::TAabb<3, float> empty = geom::GetAabb(std::vector<glm::vec3>{});
    EXPECT_EQ(glm::vec3(FLT_MAX), empty.min);
    EXPECT_EQ(glm::vec3(-FLT_MAX), empty.max);
    const geom::TAabb<3, float> single = geom::GetAabb(std::vector<glm::vec3>{{1, 2, 3}});
    EXPECT_EQ(glm::vec3(1, 2, 3), single.min);
    EXPECT_EQ(glm::vec3(1, 2, 3), single.max);
    const geom::TAabb<3, float> spread = geom::GetAabb(std::vector<glm::vec3>{{1, -2, 3}, {-1, 5, 0}, {0, 0, 9}});
    EXPECT_EQ(glm::vec3(-1, -2, 0), spread.min);
    EXPECT_EQ(glm::vec3(1, 5, 9), spread.max);

    // The capsule runs from the origin with radius 1 to (10, 0, 0) with radius 2. Its box spans x
    // from 0 - 1 to 10 + 2 and y and z by the larger radius, giving (-1, -2, -2) to (12, 2, 2).
    const geom::TAabb<3, float> capsule = geom::GetAabb(geom::ConicalCapsule{{0, 0, 0}, {10, 0, 0}, 1.0f, 2.0f});
    EXPECT_EQ(glm::vec3(-1, -2, -2), capsule.min);
    EXPECT_EQ(glm::vec3(12, 2, 2), capsule.max);
}

} // namespace
