// The navigation camera's maths against oracles that are not the camera's own
// formulas: glm's look-at, the power-of-t Catmull-Rom form, the scene's
// picking ray and projection, lengths and angles that a motion must keep.
#include <orvo/core/Camera.h>

#include <orvo_draw/Scene.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/norm.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Pose = orvo::Camera::Pose;

// Each component is checked on its own, so a failure names the axis that is off.
void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance, const std::string& what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " component " << i;
}

// memcmp compares the raw bits, so a result passes only if it is exactly the expected float. No
// rounding error is allowed, and +0 and -0 are told apart.
bool BitEqual(const glm::vec3& a, const glm::vec3& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

float AngleBetween(const glm::vec3& a, const glm::vec3& b)
{
    // Both vectors are normalised, and the cosine is clamped so rounding past 1 cannot make acos
    // NaN.
    return std::acos(glm::clamp(glm::dot(glm::normalize(a), glm::normalize(b)), -1.0f, 1.0f));
}

glm::vec3 RandomVec(std::mt19937& random)
{
    // The caller's fixed seed makes these draws, and so every failing case, the same on each run.
    std::uniform_real_distribution<float> value(-10.0f, 10.0f);
    return glm::vec3(value(random), value(random), value(random));
}

TEST(CameraTest, PoseViewMatrixIsTheRightHandedLookAt)
{
    const std::vector<Pose> poses = {
        {glm::vec3(0.0f), glm::vec3(2.0f), glm::vec3(0.0f, 1.0f, 0.0f)},
        {glm::vec3(1.0f, -2.0f, 3.0f), glm::vec3(-4.0f, 5.0f, 0.5f), glm::vec3(0.0f, 0.0f, 1.0f)},
        {glm::vec3(0.0f, 0.0f, -2.0f), glm::vec3(0.0f, 0.0f, 4.0f), glm::vec3(1.0f, 1.0f, 0.0f)},
    };
    for (const Pose& pose : poses) {
        const glm::mat4 view = pose.GetViewMatrix();
        // glm::lookAtRH is the independent reference; every element must agree within 1e-6.
        const glm::mat4 expected = glm::lookAtRH(pose.position, pose.target, pose.up);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                EXPECT_NEAR(view[c][r], expected[c][r], 1e-6f);
        // The eye goes to the origin, the target onto -z at its distance.
        ExpectNear(glm::vec3(view * glm::vec4(pose.position, 1.0f)), glm::vec3(0.0f), 1e-5f, "eye");
        // For the first pose the eye is (2, 2, 2) and the target is the origin, so the target must
        // land at (0, 0, -sqrt(12)), about -3.464 on z.
        ExpectNear(glm::vec3(view * glm::vec4(pose.target, 1.0f)),
                   glm::vec3(0.0f, 0.0f, -glm::length(pose.target - pose.position)), 1e-5f, "target");
    }
}

TEST(CameraTest, InterpolateCubicIsCatmullRomInPowersOfT)
{
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        Pose p[4];
        for (Pose& pose : p)
            pose = Pose{RandomVec(random), RandomVec(random), RandomVec(random)};
        for (const float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
            const Pose result = orvo::InterpolateCubic(p[0], p[1], p[2], p[3], t);
            // Catmull-Rom written as a polynomial in t over the points a to d. At t = 0 it reduces
            // to b; at t = 1 the terms sum to 2c and give c, so the curve runs from the second key
            // to the third.
            const auto powers = [t](const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d) {
                return 0.5f * (2.0f * b + (c - a) * t + (2.0f * a - 5.0f * b + 4.0f * c - d) * t * t +
                               (3.0f * b - a - 3.0f * c + d) * t * t * t);
            };
            ExpectNear(result.target, powers(p[0].target, p[1].target, p[2].target, p[3].target), 1e-4f, "target");
            ExpectNear(result.position, powers(p[0].position, p[1].position, p[2].position, p[3].position), 1e-4f,
                       "position");
            // Up is held to the same polynomial, so the cubic blend leaves it unnormalised. The
            // random ups are neither of unit length nor perpendicular to the view.
            ExpectNear(result.up, powers(p[0].up, p[1].up, p[2].up, p[3].up), 1e-4f, "up");
        }
        const Pose start = orvo::InterpolateCubic(p[0], p[1], p[2], p[3], 0.0f);
        const Pose end = orvo::InterpolateCubic(p[0], p[1], p[2], p[3], 1.0f);
        // At the ends the pose must be the key itself bit for bit, not just within 1e-4. A form
        // that reaches b or c only after rounding fails here.
        EXPECT_TRUE(BitEqual(start.target, p[1].target) && BitEqual(start.position, p[1].position) &&
                    BitEqual(start.up, p[1].up));
        EXPECT_TRUE(BitEqual(end.target, p[2].target) && BitEqual(end.position, p[2].position) &&
                    BitEqual(end.up, p[2].up));
    }
}

TEST(CameraTest, InterpolateBlendsLinearlyAndTurnsUpOnTheSphere)
{
    const Pose a{glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 4.0f), glm::vec3(0.0f, 1.0f, 0.0f)};
    const Pose b{glm::vec3(2.0f, 0.0f, 0.0f), glm::vec3(4.0f, 0.0f, 0.0f), glm::vec3(1.0f, 0.0f, 0.0f)};
    // t is not clamped: 2 extrapolates.
    const Pose twice = orvo::Interpolate(a, b, 2.0f);
    // The position blends as a + 2 * (b - a) = (0, 0, 4) + 2 * (4, 0, -4) = (8, 0, -4). The target
    // likewise goes to 2 * (2, 0, 0).
    ExpectNear(twice.position, glm::vec3(8.0f, 0.0f, -4.0f), 1e-6f, "position");
    ExpectNear(twice.target, glm::vec3(4.0f, 0.0f, 0.0f), 1e-6f, "target");
    const Pose half = orvo::Interpolate(a, b, 0.5f);
    // The ups y and x are 90 degrees apart. Halfway along the sphere is (sqrt(0.5), sqrt(0.5), 0),
    // whereas a straight blend would give (0.5, 0.5, 0) of length about 0.707.
    ExpectNear(half.up, glm::vec3(std::sqrt(0.5f), std::sqrt(0.5f), 0.0f), 1e-6f, "up halfway between");

    // Equal ups (within the float epsilon per component) give a's exactly.
    Pose c = b;
    // Differences of 1e-7 lie under the float epsilon of about 1.19e-7, so these ups count as
    // equal and a's up comes back untouched for every t.
    c.up = a.up + glm::vec3(1e-7f, 0.0f, -1e-7f);
    for (const float t : {0.0f, 0.3f, 1.0f})
        EXPECT_TRUE(BitEqual(orvo::Interpolate(a, c, t).up, a.up)) << t;
}

// Ups just apart and opposite ups once gave NaN and (0, 0, 0): every later
// look-at with such an up breaks the view.
TEST(CameraTest, InterpolateKeepsAUnitUpForNearlyEqualAndOppositeUps)
{
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    struct Case
    {
        const char* name;
        glm::vec3 otherUp;
        glm::vec3 position; // of a; a looks at the origin
    };
    // 2e-7 is just above that epsilon, so those ups count as different yet lie almost together.
    // The third case also looks along up, from (0, 5, 0) down to the origin.
    const Case cases[] = {
        {"just apart", glm::vec3(2e-7f, 1.0f, 0.0f), glm::vec3(0.0f, 0.0f, 5.0f)},
        {"opposite", glm::vec3(0.0f, -1.0f, 0.0f), glm::vec3(0.0f, 0.0f, 5.0f)},
        {"opposite, looking along up", glm::vec3(0.0f, -1.0f, 0.0f), glm::vec3(0.0f, 5.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        const Pose a{glm::vec3(0.0f), c.position, up};
        const Pose b{glm::vec3(0.0f), c.position, c.otherUp};
        for (const float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
            const glm::vec3 result = orvo::Interpolate(a, b, t).up;
            ASSERT_TRUE(std::isfinite(result.x) && std::isfinite(result.y) && std::isfinite(result.z))
                << c.name << " t " << t;
            // Every result, at each t, must be finite and of unit length.
            EXPECT_NEAR(glm::length(result), 1.0f, 1e-5f) << c.name << " t " << t;
            // For opposite ups, any midway answer is accepted as long as it is perpendicular to
            // both ends.
            if (glm::dot(up, c.otherUp) < 0.0f && t == 0.5f) {
                EXPECT_NEAR(glm::dot(result, up), 0.0f, 1e-5f) << c.name;
                EXPECT_NEAR(glm::dot(result, c.otherUp), 0.0f, 1e-5f) << c.name;
            }
        }
        // The ends are the two ups.
        ExpectNear(orvo::Interpolate(a, b, 1.0f).up, c.otherUp, 1e-5f, c.name);
    }
}

class CameraSceneTest : public ::testing::Test
{
protected:
    // A 640-by-480 scene at the window's corner; the camera drives that scene's view.
    orvo::draw::Scene scene{0, 0, 640, 480};
    orvo::Camera camera{&scene};
};

TEST_F(CameraSceneTest, ConstructionAndResetLookFromTwoTwoTwoAtTheOrigin)
{
    camera.SetFixedRotationAxis(glm::vec3(1.0f, 0.0f, 0.0f));
    camera.SetFixedRotationEnabled(true);
    camera.SetTarget(glm::vec3(1.0f, 0.0f, 0.0f));
    // Reset must undo the axis, the enabled flag and the target set just before. The eye goes to
    // (2, 2, 2), the target exactly to the origin, the axis back to +y, and fixed rotation turns
    // off.
    camera.Reset();
    ExpectNear(camera.GetPosition(), glm::vec3(2.0f), 1e-6f, "position");
    ExpectNear(camera.GetTarget(), glm::vec3(0.0f), 0.0f, "target");
    // Looking from (2, 2, 2) at the origin gives the direction (-1, -1, -1), normalised.
    ExpectNear(camera.GetForward(), glm::normalize(glm::vec3(-1.0f)), 1e-6f, "forward");
    EXPECT_GT(camera.GetUp().y, 0.0f);
    EXPECT_FALSE(camera.IsFixedRotationEnabled());
    ExpectNear(camera.GetFixedRotationAxis(), glm::vec3(0.0f, 1.0f, 0.0f), 0.0f, "axis");
}

TEST_F(CameraSceneTest, FixedAxisIgnoresTinyZeroAndNonFiniteVectors)
{
    camera.SetFixedRotationAxis(glm::vec3(0.0f, 0.0f, 3.0f));
    ExpectNear(camera.GetFixedRotationAxis(), glm::vec3(0.0f, 0.0f, 1.0f), 0.0f, "normalised");
    // A zero vector, one of length 3e-4, one with a NaN and one with an infinite component are all
    // refused; the last accepted axis stays.
    for (const glm::vec3& ignored : {glm::vec3(0.0f), glm::vec3(3e-4f, 0.0f, 0.0f), glm::vec3(NAN, 1.0f, 0.0f),
                                     glm::vec3(INFINITY, 0.0f, 0.0f)}) {
        camera.SetFixedRotationAxis(ignored);
        ExpectNear(camera.GetFixedRotationAxis(), glm::vec3(0.0f, 0.0f, 1.0f), 0.0f, "unchanged");
    }
}

TEST_F(CameraSceneTest, OrbitKeepsTheDistanceToTheTarget)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> pixel(-60.0f, 60.0f);
    // Both orbits, free and about the fixed axis, must keep the eye on the sphere around the
    // target.
    for (const bool fixed : {false, true}) {
        camera.SetPose(Pose{glm::vec3(1.0f, -2.0f, 0.5f), glm::vec3(4.0f, 3.0f, -6.0f), glm::vec3(0.0f, 0.0f, 1.0f)});
        camera.SetFixedRotationEnabled(fixed);
        // Here sqrt(3^2 + 5^2 + 6.5^2), about 8.73.
        const float distance = glm::length(camera.GetTarget() - camera.GetPosition());
        glm::vec2 previous(320.0f, 240.0f);
        for (int step = 0; step < 200; ++step) {
            // 200 random drags in a row, up to 60 pixels on each axis, would expose errors that
            // add up over steps. The bound is relative: 1e-5 of the distance.
            const glm::vec2 current = previous + glm::vec2(pixel(random), pixel(random));
            camera.ScreenRotate(previous, current);
            previous = current;
            ASSERT_NEAR(glm::length(camera.GetTarget() - camera.GetPosition()), distance, distance * 1e-5f)
                << "fixed " << fixed << " step " << step;
        }
    }
}

TEST_F(CameraSceneTest, FixedRotationStopsShortOfTheAxisAndStillOrbits)
{
    camera.SetFixedRotationEnabled(true);
    const glm::vec3 axis = camera.GetFixedRotationAxis();
    // Dragging up raises the view towards the axis, dragging down lowers it
    // towards the opposite.
    for (const float direction : {-1.0f, 1.0f}) {
        // Dragging up (y falling) leads towards the axis itself; dragging down leads towards its
        // opposite.
        const glm::vec3 pole = direction < 0.0f ? axis : -axis;
        float y = 500.0f;
        // 2000 one-pixel steps push the view against its limit near the pole.
        for (int step = 0; step < 2000; ++step) {
            camera.ScreenRotate(glm::vec2(300.0f, y), glm::vec2(300.0f, y + direction));
            y += direction;
            const float fromAxis = AngleBetween(camera.GetForward(), axis);
            // The view never comes within 0.01 radians of the axis or its opposite. Yet it ends
            // within 0.015 of the pole, so it stops in that narrow band.
            ASSERT_GT(fromAxis, 0.01f) << "step " << step;
            ASSERT_LT(fromAxis, glm::pi<float>() - 0.01f) << "step " << step;
        }
        EXPECT_LT(AngleBetween(camera.GetForward(), pole), 0.015f);
        // Up stays at right angles to the view even there.
        EXPECT_NEAR(glm::dot(camera.GetUp(), camera.GetForward()), 0.0f, 1e-5f);
    }
    // Next to the axis, 40 pixels across still turn the view 0.2 radians about it.
    const auto across = [&axis](const glm::vec3& v) { return v - glm::dot(v, axis) * axis; };
    const glm::vec3 before = across(camera.GetForward());
    // 40 pixels across turn the part of the view across the axis by 0.2 radians, 0.005 per pixel,
    // even this close to the pole.
    camera.ScreenRotate(glm::vec2(300.0f, 200.0f), glm::vec2(340.0f, 200.0f));
    EXPECT_NEAR(AngleBetween(across(camera.GetForward()), before), 0.2f, 1e-3f);
}

TEST_F(CameraSceneTest, RollTurnsAboutTheViewOnlyOffCentreAndWithoutFixedRotation)
{
    int notifications = 0;
    camera.SubscribeChange([&notifications] { ++notifications; });
    const glm::vec3 forward = camera.GetForward();
    const glm::vec3 up = camera.GetUp();
    const glm::vec2 centre(320.0f, 240.0f);

    // At the centre the cursor has no angle about it, so a roll from or to that point does nothing
    // and sends no change.
    camera.ScreenRoll(centre, centre + glm::vec2(10.0f, 0.0f));
    camera.ScreenRoll(centre + glm::vec2(10.0f, 0.0f), centre);
    EXPECT_EQ(notifications, 0) << "a cursor at the centre has no direction";

    camera.SetFixedRotationEnabled(true);
    notifications = 0;
    // With fixed rotation on, a roll is refused outright, here a quarter turn that would otherwise
    // tilt the horizon.
    camera.ScreenRoll(centre + glm::vec2(100.0f, 0.0f), centre + glm::vec2(0.0f, -100.0f));
    EXPECT_EQ(notifications, 0) << "a level horizon does not roll";
    camera.SetFixedRotationEnabled(false);

    // A quarter turn of the cursor about the centre is a quarter turn of up.
    camera.ScreenRoll(centre + glm::vec2(100.0f, 0.0f), centre + glm::vec2(0.0f, -100.0f));
    // The cursor goes from right of the centre to above it, 90 degrees about the centre. Up turns
    // by the same angle while the view direction stays.
    EXPECT_NEAR(AngleBetween(camera.GetUp(), up), glm::half_pi<float>(), 1e-5f);
    ExpectNear(camera.GetForward(), forward, 1e-6f, "forward");
}

// The world point under the cursor at the target's distance stays under the
// cursor, the scene's own picking ray and projection being the judge. Areas
// away from the window's corner once moved the world by the wrong amount.
TEST(CameraPanTest, PointUnderTheCursorFollowsItInEveryArea)
{
    struct Area
    {
        int x, y;
    };
    // The areas sit at the window's corner, right of it and below it, so the corner offset is in
    // play on both axes.
    for (const Area area : {Area{0, 0}, Area{640, 0}, Area{0, 480}}) {
        orvo::draw::Scene scene(area.x, area.y, 640, 480);
        orvo::Camera camera(&scene);
        camera.SetPose(Pose{glm::vec3(0.5f, 0.0f, -1.0f), glm::vec3(3.0f, 2.0f, 4.0f), glm::vec3(0.0f, 1.0f, 0.0f)});
        const glm::vec2 corner(static_cast<float>(area.x), static_cast<float>(area.y));
        const glm::vec2 previous = corner + glm::vec2(400.0f, 300.0f);
        const glm::vec2 current = corner + glm::vec2(330.0f, 230.0f);

        const orvo::draw::ProjectionParams before = scene.GetProjectionParams();
        // The oracle point lies on the scene's picking ray through the earlier cursor, at the
        // eye-to-target distance from the eye.
        const glm::vec3 ray = before.CastRay(before.AbsoluteScreenToClipCoords(previous));
        const glm::vec3 point =
            camera.GetPosition() + ray * glm::length(camera.GetTarget() - camera.GetPosition());
        const glm::vec2 seenBefore = before.ClipToScreenAbsolute(before.ProjectPoint(point));
        // First the point must project back to the earlier cursor within half a pixel, so the
        // oracle agrees with the scene before the move.
        ASSERT_NEAR(seenBefore.x, previous.x, 0.5f);
        ASSERT_NEAR(seenBefore.y, previous.y, 0.5f);

        // A drag of 70 pixels left and 70 up; afterwards the same point must sit under the new
        // cursor.
        camera.ScreenMove(previous, current);
        const orvo::draw::ProjectionParams after = scene.GetProjectionParams();
        const glm::vec2 seen = after.ClipToScreenAbsolute(after.ProjectPoint(point));
        EXPECT_NEAR(seen.x, current.x, 0.5f) << "area at " << area.x << ", " << area.y;
        EXPECT_NEAR(seen.y, current.y, 0.5f) << "area at " << area.x << ", " << area.y;
    }
}

TEST_F(CameraSceneTest, ZoomMovesAlongTheViewAndNeverPastTheTarget)
{
    struct Case
    {
        float x;
        float factor; // of the distance; 0 for the closest distance
    };
    // Zoom(x) scales the distance by 1 - x: 0.1 gives 0.9 and -0.1 gives 1.1. The values 1 and 5
    // would reach or pass the target, so they stop at the closest distance 0.0002.
    for (const Case c : {Case{0.1f, 0.9f}, Case{-0.1f, 1.1f}, Case{1.0f, 0.0f}, Case{5.0f, 0.0f}}) {
        camera.SetPose(Pose{glm::vec3(1.0f, 1.0f, 0.0f), glm::vec3(1.0f, 4.0f, 4.0f), glm::vec3(0.0f, 1.0f, 0.0f)});
        // The eye sits at (0, 3, 4) from the target, a distance of 5.
        const glm::vec3 side = camera.GetPosition() - camera.GetTarget();
        const glm::vec3 forward = camera.GetForward();
        camera.Zoom(c.x);
        const glm::vec3 now = camera.GetPosition() - camera.GetTarget();
        const float expected = c.factor > 0.0f ? glm::length(side) * c.factor : 0.0002f;
        // The tolerance is relative, with a floor of 1e-6 for the tiny closest distance.
        EXPECT_NEAR(glm::length(now), expected, std::max(expected * 1e-4f, 1e-6f)) << "x " << c.x;
        // A positive dot product means the eye is still on its first side of the target, not
        // flipped through it.
        EXPECT_GT(glm::dot(now, side), 0.0f) << "x " << c.x;
        ExpectNear(camera.GetForward(), forward, 1e-6f, "forward");
    }
}

TEST_F(CameraSceneTest, DollyMovesTargetAndPositionTogether)
{
    camera.SetPose(Pose{glm::vec3(0.0f), glm::vec3(0.0f, 3.0f, 4.0f), glm::vec3(0.0f, 1.0f, 0.0f)});
    const glm::vec3 target = camera.GetTarget();
    const glm::vec3 position = camera.GetPosition();
    // 40 pixels up: forward by 5 * 0.001 * 40.
    camera.ScreenDolly(glm::vec2(100.0f, 300.0f), glm::vec2(100.0f, 260.0f));
    const glm::vec3 moved = camera.GetPosition() - position;
    // Target and eye move by the same vector, which keeps their distance at 5.
    ExpectNear(camera.GetTarget() - target, moved, 1e-6f, "same motion");
    EXPECT_NEAR(glm::length(moved), 0.2f, 1e-6f);
    // Dragging up moves the pair forward, not back.
    EXPECT_GT(glm::dot(moved, camera.GetForward()), 0.0f);
    EXPECT_NEAR(glm::length(camera.GetTarget() - camera.GetPosition()), 5.0f, 1e-5f);
}

TEST_F(CameraSceneTest, StreamHoldsSixtyOneLittleEndianBytesAndRestoresAnotherCamera)
{
    camera.SetPose(Pose{glm::vec3(0.0f, 0.0f, -2.0f), glm::vec3(0.0f, 0.0f, 4.0f), glm::vec3(0.0f, 1.0f, 0.0f)});
    camera.SetFixedRotationAxis(glm::vec3(0.0f, 0.0f, -3.0f));
    camera.SetFixedRotationEnabled(true); // the axis runs along the view: up stays
    std::ostringstream out(std::ios::binary);
    camera.WriteToStream(out);
    const std::string bytes = out.str();
    const std::vector<uint8_t> expected = {
        0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x40,       // position (0, 0, 4)
        0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F,       // backward (0, 0, 1)
        0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0,       // up (0, 1, 0)
        0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0xC0,       // target (0, 0, -2)
        1,                                                    // fixed rotation on
        0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0xBF,       // axis (0, 0, -1)
    };
    // Four three-float vectors (48 bytes), one flag byte and the 12-byte axis make 61. Backward is
    // the normalised direction of the eye from the target: (0, 0, 4) - (0, 0, -2) gives (0, 0, 1).
    // The axis (0, 0, -3) is stored normalised.
    ASSERT_EQ(bytes.size(), 61u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);

    orvo::draw::Scene otherScene(0, 0, 100, 100);
    orvo::Camera other(&otherScene);
    std::istringstream in(bytes, std::ios::binary);
    // The stream alone restores every value bit for bit, even into a camera over another, smaller
    // scene.
    other.ReadFromStream(in);
    EXPECT_TRUE(in.good());
    EXPECT_TRUE(BitEqual(other.GetPosition(), camera.GetPosition()));
    EXPECT_TRUE(BitEqual(other.GetForward(), camera.GetForward()));
    EXPECT_TRUE(BitEqual(other.GetUp(), camera.GetUp()));
    EXPECT_TRUE(BitEqual(other.GetTarget(), camera.GetTarget()));
    EXPECT_TRUE(other.IsFixedRotationEnabled());
    EXPECT_TRUE(BitEqual(other.GetFixedRotationAxis(), camera.GetFixedRotationAxis()));

    // A record cut inside the target leaves the target as it was and fails the stream.
    orvo::Camera third(&otherScene);
    // 42 bytes hold position, backward and up (36 bytes) and half of the target. The target keeps
    // its starting origin, the flag is never reached and stays off, and the stream reports
    // failure.
    std::istringstream cut(bytes.substr(0, 42), std::ios::binary);
    third.ReadFromStream(cut);
    EXPECT_FALSE(cut.good());
    EXPECT_TRUE(BitEqual(third.GetTarget(), glm::vec3(0.0f)));
    EXPECT_FALSE(third.IsFixedRotationEnabled());
}

TEST_F(CameraSceneTest, CopiesDriveTheSameVisualCamera)
{
    camera.SetFixedRotationEnabled(true);
    // A copy shares the scene's camera: a position set through the copy shows on the original and
    // on scene.GetCamera().
    orvo::Camera copy(camera);
    EXPECT_TRUE(copy.IsFixedRotationEnabled());
    copy.SetPosition(glm::vec3(0.0f, 1.0f, 7.0f));
    EXPECT_EQ(camera.GetPosition(), glm::vec3(0.0f, 1.0f, 7.0f));
    EXPECT_EQ(scene.GetCamera()->GetPosition(), glm::vec3(0.0f, 1.0f, 7.0f));
    // The copy's own settings are its own.
    copy.SetFixedRotationEnabled(false);
    EXPECT_TRUE(camera.IsFixedRotationEnabled());

    orvo::draw::Scene otherScene(0, 0, 10, 10);
    orvo::Camera assigned(&otherScene);
    // After assignment, assigned drives the first scene's camera instead of otherScene's.
    assigned = camera;
    assigned.SetTarget(glm::vec3(1.0f, 0.0f, 0.0f));
    ExpectNear(camera.GetForward(), scene.GetCamera()->GetForward(), 0.0f, "assigned drives the first scene");
    // From the eye (0, 1, 7) left there through the copy, the target (1, 0, 0) gives the direction
    // (1, -1, -7), normalised.
    ExpectNear(scene.GetCamera()->GetForward(), glm::normalize(glm::vec3(1.0f, -1.0f, -7.0f)), 1e-6f, "look");
}

TEST_F(CameraSceneTest, PoseAndFrustumComeFromTheVisualCameraAndTheScene)
{
    camera.SetFixedRotationEnabled(true);
    const Pose pose{glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(1.0f, 0.0f, 5.0f), glm::vec3(0.0f, 1.0f, 0.0f)};
    camera.SetPose(pose);
    // Setting a whole pose turns fixed rotation off.
    EXPECT_FALSE(camera.IsFixedRotationEnabled());
    const Pose back = camera.GetPose();
    ExpectNear(back.target, pose.target, 0.0f, "target");
    ExpectNear(back.position, pose.position, 0.0f, "position");
    ExpectNear(back.up, pose.up, 1e-6f, "up");

    scene.SetProjectionPersp(0.5f, 0.1f, 50.0f);
    const tesk::Frustum frustum = camera.ComputeViewFrustum();
    // Looking from (1, 0, 5) towards (1, 0, 0) is along -z.
    ExpectNear(frustum.forward, glm::vec3(0.0f, 0.0f, -1.0f), 1e-6f, "forward");
    EXPECT_FLOAT_EQ(frustum.nearDistance, 0.1f);
    EXPECT_FLOAT_EQ(frustum.farDistance, 50.0f);
    EXPECT_FLOAT_EQ(frustum.verticalAngle, 0.5f);
    // The horizontal angle widens the vertical one by the aspect 640 / 480 on the tangent of the
    // half angle: 2 * atan(tan(0.25) * 4 / 3).
    EXPECT_FLOAT_EQ(frustum.horizontalAngle, 2.0f * std::atan(std::tan(0.25f) * 640.0f / 480.0f));
}

} // namespace
