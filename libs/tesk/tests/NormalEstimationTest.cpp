#include <tesk/core/NormalEstimation.h>

#include <tesk/core/Scan.h>

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <vector>

namespace {

using Surface = std::function<std::optional<glm::vec3>(const glm::vec3& direction)>;

// An ordered scan as a pinhole camera at the origin looking along -z sees a
// surface: the ray through cell (x, y) has the direction ((x - w/2) s,
// (y - h/2) s, -1); a cell whose ray misses stays free, and so does a cell
// that `holes` knocks out.
tesk::Scan RayCastScan(uint32_t w, uint32_t h, float s, const Surface& surface,
                       const std::function<bool(uint32_t, uint32_t)>& holes = nullptr)
{
    tesk::Scan scan;
    scan.SetResolution(glm::uvec2(w, h));
    std::vector<glm::uvec2> cells;
    std::vector<glm::vec3> hits;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            if (holes && holes(x, y))
                continue;
            const glm::vec3 d((x - w / 2.0f) * s, (y - h / 2.0f) * s, -1.0f);
            if (const auto hit = surface(glm::normalize(d)))
            {
                cells.emplace_back(x, y);
                hits.push_back(*hit);
            }
        }
    const uint32_t first = scan.AddPointsAt(cells);
    EXPECT_EQ(first, 0u);
    std::copy(hits.begin(), hits.end(), scan.GetPositions());
    return scan;
}

Surface Plane(const glm::vec3& point, const glm::vec3& normal)
{
    return [=](const glm::vec3& d) -> std::optional<glm::vec3> {
        const float t = glm::dot(point, normal) / glm::dot(d, normal);
        if (!(t > 0.0f))
            return std::nullopt;
        return d * t;
    };
}

Surface Sphere(const glm::vec3& center, float radius)
{
    return [=](const glm::vec3& d) -> std::optional<glm::vec3> {
        const float b = glm::dot(d, center);
        const float disc = b * b - glm::dot(center, center) + radius * radius;
        if (disc < 0.0f)
            return std::nullopt;
        return d * (b - std::sqrt(disc));
    };
}

float AngleDegrees(const glm::vec3& a, const glm::vec3& b)
{
    return glm::degrees(std::acos(std::min(1.0f, glm::dot(a, b))));
}

bool InBorder(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t r)
{
    return x < r || y < r || x >= w - r || y >= h - r;
}

TEST(NormalEstimationTest, TiltedPlaneGetsItsNormalFacingTheCamera)
{
    const glm::vec3 n = glm::normalize(glm::vec3(0.3f, -0.4f, 1.0f));
    const uint32_t w = 80, h = 60, r = 3;
    // About 0.25 units between neighbouring cells, so the whole 7 × 7 window
    // lies within the distance limit of 3; one cell in seven is missing.
    tesk::Scan scan = RayCastScan(w, h, 0.005f, Plane({0, 0, -50}, n),
                                  [](uint32_t x, uint32_t y) { return (x * 7 + y * 3) % 7 == 0; });
    tesk::ComputeNormals(scan, r);
    ASSERT_TRUE(scan.HasNormals());
    size_t checked = 0;
    for (uint32_t i = 0; i < scan.GetSize(); ++i)
    {
        const glm::uvec2 cell = scan.GetCoords()[i];
        const glm::vec3 normal = scan.GetNormals()[i];
        if (InBorder(cell.x, cell.y, w, h, r))
        {
            // Created by the call: the band it never visits reads zero.
            ASSERT_EQ(normal, glm::vec3(0.0f));
            continue;
        }
        ASSERT_NEAR(glm::length(normal), 1.0f, 1e-5f);
        ASSERT_LT(AngleDegrees(normal, n), 0.05f) << "cell " << cell.x << ", " << cell.y;
        ++checked;
    }
    EXPECT_GT(checked, 2500u);

    // Seen from behind the plane the normals turn round.
    scan.SetCameraPosition({0, 0, -100});
    tesk::ComputeNormals(scan, r);
    const uint32_t middle = scan.GetPointAt(w / 2, h / 2 + 1);
    ASSERT_NE(middle, tesk::Scan::INVALID_INDEX);
    EXPECT_LT(AngleDegrees(scan.GetNormals()[middle], -n), 0.05f);
}

TEST(NormalEstimationTest, SphereNormalsFollowTheSurface)
{
    const glm::vec3 center(0, 0, -100);
    const float radius = 30;
    const uint32_t w = 241, h = 241, r = 3;
    tesk::Scan scan = RayCastScan(w, h, 0.003f, Sphere(center, radius));
    ASSERT_GT(scan.GetSize(), 30000u);
    tesk::ComputeNormals(scan, r);
    size_t checked = 0;
    for (uint32_t i = 0; i < scan.GetSize(); ++i)
    {
        const glm::vec3 p = scan.GetPositions()[i];
        const glm::vec3 normal = scan.GetNormals()[i];
        const glm::vec3 analytic = (p - center) / radius;
        // Every fitted normal faces the camera at the origin.
        ASSERT_LE(glm::dot(p, normal), 0.0f);
        // Away from the silhouette the window samples the surface densely.
        if (AngleDegrees(analytic, glm::normalize(-p)) > 60.0f)
            continue;
        ASSERT_LT(AngleDegrees(normal, analytic), 0.5f) << "point " << i;
        ++checked;
    }
    EXPECT_GT(checked, 20000u);
}

TEST(NormalEstimationTest, BorderBandKeepsExistingNormals)
{
    const uint32_t w = 12, h = 9, r = 2;
    tesk::Scan scan = RayCastScan(w, h, 0.005f, Plane({0, 0, -50}, {0, 0, 1}));
    scan.AddProperty(tesk::PointCloud::NORMALS, tesk::DataType::Vec3);
    for (uint32_t i = 0; i < scan.GetSize(); ++i)
        scan.GetNormals()[i] = glm::vec3(7, 7, 7);
    tesk::ComputeNormals(scan, r);
    for (uint32_t i = 0; i < scan.GetSize(); ++i)
    {
        const glm::uvec2 cell = scan.GetCoords()[i];
        const glm::vec3 expected = InBorder(cell.x, cell.y, w, h, r) ? glm::vec3(7) : glm::vec3(0, 0, 1);
        ASSERT_LT(glm::length(scan.GetNormals()[i] - expected), 1e-4f) << cell.x << ", " << cell.y;
    }
}

TEST(NormalEstimationTest, TooFewNeighboursGiveZero)
{
    struct Case
    {
        const char* name;
        uint32_t w, h, radius;
        float spacing;
        float expectedLength; // of every interior normal
    };
    const Case cases[] = {
        // Radius 0: the window is the point itself.
        {"radius 0", 6, 5, 0, 0.005f, 0.0f},
        // Neighbours 5 units apart lie outside a distance limit of 2.
        {"neighbours too far", 9, 9, 2, 0.1f, 0.0f},
        {"neighbours close", 9, 9, 2, 0.005f, 1.0f},
        // A grid narrower than 2 radius + 1 has no interior.
        {"grid too small", 4, 9, 2, 0.005f, -1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        tesk::Scan scan = RayCastScan(c.w, c.h, c.spacing, Plane({0, 0, -50}, {0, 0, 1}));
        tesk::ComputeNormals(scan, c.radius);
        ASSERT_TRUE(scan.HasNormals());
        for (uint32_t i = 0; i < scan.GetSize(); ++i)
        {
            const glm::uvec2 cell = scan.GetCoords()[i];
            if (c.expectedLength < 0.0f || InBorder(cell.x, cell.y, c.w, c.h, c.radius))
                ASSERT_EQ(scan.GetNormals()[i], glm::vec3(0.0f));
            else
                ASSERT_NEAR(glm::length(scan.GetNormals()[i]), c.expectedLength, 1e-5f);
        }
    }

    // An isolated point among free cells: only itself in the window.
    tesk::Scan lonely;
    lonely.SetResolution({5, 5});
    lonely.AddPointAt(2, 2);
    lonely.GetPositions()[0] = glm::vec3(0, 0, -1);
    tesk::ComputeNormals(lonely, 1);
    EXPECT_EQ(lonely.GetNormals()[0], glm::vec3(0.0f));
}

} // namespace
