/*
 * Checks the vectors, slice corners and planes a camera frustum derives from its pose against a
 * hand-worked pose. A plane is compared as a normal and a distance, and a point is placed with the
 * signed test dot(p, n) - d, which must be positive inside every bounding plane. A second, tilted
 * and off-origin pose checks that slice corners lie on the side planes, which needs no hand-worked
 * numbers. A default frustum is checked as zero-sized and without a direction.
 */
#include <tesk/core/Frustum.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float PI = 3.14159265358979f;
// sqrt(0.5) ≈ 0.7071, a component of a unit normal at 45 degrees, which is what 90-degree total
// angles produce.
const float HALF_SQRT2 = std::sqrt(0.5f);

// A camera at the origin looking down -Z with Y up and 90-degree angles: each half-angle is 45
// degrees, so a slice at distance d spans -d..d in X and Y, with near corners (±1, ±1, -1) and far
// corners (±10, ±10, -10).
tesk::Frustum LookDownMinusZ()
{
    tesk::Frustum frustum;
    frustum.position = glm::vec3(0.0f);
    frustum.forward = glm::vec3(0.0f, 0.0f, -1.0f);
    frustum.up = glm::vec3(0.0f, 1.0f, 0.0f);
    frustum.nearDistance = 1.0f;
    frustum.farDistance = 10.0f;
    frustum.horizontalAngle = PI / 2.0f;
    frustum.verticalAngle = PI / 2.0f;
    return frustum;
}

void ExpectVec3Near(const glm::vec3& actual, const glm::vec3& expected, const std::string& what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " component " << i;
}

// Positive on the side the normal points to; for example, the near plane with normal (0,0,-1) and
// distance 1 gives 5 - 1 = 4 for the point (0,0,-5).
float OrientedDistance(const geom::Plane& plane, const glm::vec3& point)
{
    return glm::dot(point, plane.normal) - plane.distance;
}

TEST(FrustumTest, RightAndSliceCorners)
{
    const tesk::Frustum frustum = LookDownMinusZ();
    ExpectVec3Near(frustum.Right(), {1, 0, 0}, "right");

    // The corners go top-left, top-right, bottom-left, bottom-right as seen along forward, with
    // right being +X.
    const std::array<glm::vec3, 4> expectedNear = {
        glm::vec3(-1, 1, -1), glm::vec3(1, 1, -1), glm::vec3(-1, -1, -1), glm::vec3(1, -1, -1)};
    const auto nearCorners = frustum.GetNearCorners();
    const auto farCorners = frustum.GetFarCorners();
    // A slice at distance 0 collapses all four corners onto the position.
    const auto apexCorners = frustum.GetSliceCorners(0.0f);
    for (int i = 0; i < 4; ++i) {
        ExpectVec3Near(nearCorners[i], expectedNear[i], "near corner " + std::to_string(i));
        ExpectVec3Near(farCorners[i], expectedNear[i] * 10.0f, "far corner " + std::to_string(i));
        ExpectVec3Near(apexCorners[i], frustum.position, "slice 0 corner " + std::to_string(i));
    }
}

TEST(FrustumTest, PlanesOfTheExample)
{
    const tesk::Frustum frustum = LookDownMinusZ();
    struct Case
    {
        const char* name;
        geom::Plane plane;
        glm::vec3 normal;
        float distance;
    };
    // The far normal points back toward the camera, so dot((0,0,-10), (0,0,1)) gives -10; the four
    // side planes pass through the position and so have distance 0.
    const std::vector<Case> cases = {
        {"near", frustum.GetNearPlane(), {0, 0, -1}, 1.0f},
        {"far", frustum.GetFarPlane(), {0, 0, 1}, -10.0f},
        {"right", frustum.GetRightPlane(), {-HALF_SQRT2, 0, -HALF_SQRT2}, 0.0f},
        {"left", frustum.GetLeftPlane(), {HALF_SQRT2, 0, -HALF_SQRT2}, 0.0f},
        {"top", frustum.GetTopPlane(), {0, -HALF_SQRT2, -HALF_SQRT2}, 0.0f},
        {"bottom", frustum.GetBottomPlane(), {0, HALF_SQRT2, -HALF_SQRT2}, 0.0f},
        {"horizontal", frustum.GetHorizontalPlane(), {0, 1, 0}, 0.0f},
        {"vertical", frustum.GetVerticalPlane(), {1, 0, 0}, 0.0f},
    };
    for (const Case& c : cases) {
        ExpectVec3Near(c.plane.normal, c.normal, c.name);
        EXPECT_NEAR(c.plane.distance, c.distance, 1e-5f) << c.name;
    }
}

TEST(FrustumTest, BoundingPlanesFaceInwards)
{
    const tesk::Frustum frustum = LookDownMinusZ();
    const std::vector<geom::Plane> bounds = {frustum.GetNearPlane(), frustum.GetFarPlane(),
                                             frustum.GetTopPlane(),  frustum.GetBottomPlane(),
                                             frustum.GetRightPlane(), frustum.GetLeftPlane()};
    for (size_t i = 0; i < bounds.size(); ++i)
        EXPECT_GT(OrientedDistance(bounds[i], {0, 0, -5}), 0.0f) << "plane " << i;
    // At depth 5 the 45-degree right bound is x = 5, so x = 20 lies outside the right plane.
    EXPECT_LT(OrientedDistance(frustum.GetRightPlane(), {20, 0, -5}), 0.0f);

    // Corners of a slice lie on the four side planes of a tilted, off-origin
    // frustum: an identity that holds whatever the pose.
    tesk::Frustum tilted;
    tilted.position = {1, -2, 3};
    tilted.forward = glm::normalize(glm::vec3(1, 0.5f, -2));
    // Two cross products make up perpendicular to forward and keep it close to +Y, so the pose is
    // orthonormal.
    tilted.up = glm::normalize(glm::cross(glm::cross(tilted.forward, glm::vec3(0, 1, 0)), tilted.forward));
    tilted.nearDistance = 0.5f;
    tilted.farDistance = 50.0f;
    tilted.horizontalAngle = 1.2f;
    tilted.verticalAngle = 0.7f;
    const auto corners = tilted.GetFarCorners();
    // corners[0] is the top-left corner, so it lies on the top and left planes; corners[3] is
    // bottom-right.
    EXPECT_NEAR(OrientedDistance(tilted.GetTopPlane(), corners[0]), 0.0f, 1e-3f);
    EXPECT_NEAR(OrientedDistance(tilted.GetLeftPlane(), corners[0]), 0.0f, 1e-3f);
    EXPECT_NEAR(OrientedDistance(tilted.GetRightPlane(), corners[3]), 0.0f, 1e-3f);
    EXPECT_NEAR(OrientedDistance(tilted.GetBottomPlane(), corners[3]), 0.0f, 1e-3f);
    EXPECT_NEAR(OrientedDistance(tilted.GetFarPlane(), corners[1]), 0.0f, 1e-3f);
}

TEST(FrustumTest, DefaultIsZeroAndDegenerate)
{
    const tesk::Frustum frustum;
    EXPECT_EQ(frustum.nearDistance, 0.0f);
    EXPECT_EQ(frustum.farDistance, 0.0f);
    // With zero forward and up vectors there is no direction to derive, and Right comes out as
    // NaN.
    EXPECT_TRUE(std::isnan(frustum.Right().x));
}

} // namespace
