/*
 * Checks tesk::Interpolator, which keeps time-stamped key frames sorted by time and blends a value
 * at any query time. Interpolators are built from time/value pairs, from plain value lists spread
 * over times 0 to 1, or by InsertKeyFrame. GetValueAtTime, GetValueAtTimeCubic and FindKeyIndex
 * are then compared with hand-worked numbers or with a linear-search reference. Times outside the
 * keys clamp to the end values. Empty interpolators log one error per call and return zero, or the
 * identity for quaternions. Floats, colours, quaternions and a local point type exercise the
 * per-type blends.
 */
#include <tesk/core/Interpolator.h>

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using tesk::Interpolator;
using utils::LogEntry;

// A value type that brings its own cubic blend, found by argument lookup the
// way the camera poses of the framework bring theirs.
namespace track {
struct Point
{
    glm::vec3 p;
};
// Returns p1 at t = 0 and p2 at t = 1, with p0 and p3 only bending the curve. In one coordinate
// with p0..p3 = 0, 1, 3, 4 and t = 0.5, the terms are 2 + 1.5 + 0.75 - 0.25 = 4, halved to 2, the
// midpoint of 1 and 3.
Point InterpolateCubic(const Point& p0, const Point& p1, const Point& p2, const Point& p3, float t)
{
    // Uniform Catmull-Rom.
    const float t2 = t * t, t3 = t2 * t;
    return {0.5f * (2.0f * p1.p + (p2.p - p0.p) * t + (2.0f * p0.p - 5.0f * p1.p + 4.0f * p2.p - p3.p) * t2 +
                    (3.0f * p1.p - p0.p - 3.0f * p2.p + p3.p) * t3)};
}
} // namespace track

// Keys (0, 0) and (2, 10): time 0.5 is a quarter of the way, giving 2.5. Times before the first
// key or after the last return that key's value unchanged.
TEST(InterpolatorTest, LinearFloatKeys)
{
    const Interpolator<float> two({{0.0f, 0.0f}, {2.0f, 10.0f}});
    struct Case
    {
        float time;
        float value;
    };
    for (const Case& c : {Case{-1.0f, 0.0f}, Case{0.5f, 2.5f}, Case{2.0f, 10.0f}, Case{5.0f, 10.0f}})
        EXPECT_FLOAT_EQ(c.value, two.GetValueAtTime(c.time)) << c.time;

    // The segment is chosen by time. At 1.5 the blend runs from 10 to 30 and halfway gives 20,
    // while exactly at key time 1 the key's own value comes back.
    const Interpolator<float> three({{0.0f, 0.0f}, {1.0f, 10.0f}, {2.0f, 30.0f}});
    EXPECT_FLOAT_EQ(10.0f, three.GetValueAtTime(1.0f));
    EXPECT_FLOAT_EQ(20.0f, three.GetValueAtTime(1.5f));
    EXPECT_FLOAT_EQ(5.0f, three.GetValueAtTime(0.5f));

    // Descending input is sorted: the same answers.
    const Interpolator<float> reversed({{2.0f, 30.0f}, {1.0f, 10.0f}, {0.0f, 0.0f}});
    // Exact equality rather than a tolerance, so both instances must end up with the same sorted
    // keys and take the same arithmetic. Steps of 0.125 are exact in float and also reach past
    // both ends.
    for (float t = -0.5f; t <= 2.5f; t += 0.125f)
        EXPECT_EQ(three.GetValueAtTime(t), reversed.GetValueAtTime(t)) << t;
}

// 300 keys in random order are checked against a reference that sorts them and walks the segments
// one by one. Query times reach 10 % past the key range (-5.5 to 5.5 against keys in -5 to 5), so
// the clamped ends are hit too.
TEST(InterpolatorTest, MatchesLinearSearchOnRandomKeys)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> time(-5.0f, 5.0f);
    std::vector<std::pair<float, float>> keys;
    for (int i = 0; i < 300; ++i)
        keys.emplace_back(time(rng), time(rng));
    const Interpolator<float> interpolator(keys);
    // The reference needs time order, while the interpolator was given the unsorted copy above and
    // has to order the keys itself.
    std::sort(keys.begin(), keys.end());
    for (int i = 0; i < 2000; ++i)
    {
        const float t = time(rng) * 1.1f;
        float expected;
        if (t <= keys.front().first)
            expected = keys.front().second;
        else if (t >= keys.back().first)
            expected = keys.back().second;
        else
        {
            size_t j = 0;
            // Finds the segment by the half-open test first < t <= next, and the loop stops
            // because t lies strictly inside the key range here. A t equal to an interior key
            // falls into the segment ending at it, where f = 1 yields that key's value.
            while (!(keys[j].first < t && t <= keys[j + 1].first))
                ++j;
            const float f = (t - keys[j].first) / (keys[j + 1].first - keys[j].first);
            expected = keys[j].second + (keys[j + 1].second - keys[j].second) * f;
        }
        EXPECT_FLOAT_EQ(expected, interpolator.GetValueAtTime(t)) << t;
    }
}

// A plain value list becomes keys spread from time 0 to 1, so 256 colours end with their last key
// at time 1.0, and the two ends return the first and last colour.
TEST(InterpolatorTest, EvenlySpacedValues)
{
    std::vector<tesk::Color3f> colors;
    for (int i = 0; i < 256; ++i)
        colors.push_back(tesk::Color3f(tesk::Color3b(uint8_t(i), uint8_t(255 - i), 0)));
    const Interpolator<tesk::Color3f> map(colors);
    ASSERT_EQ(256u, map.GetKeyFrames().size());
    EXPECT_EQ(1.0f, map.GetKeyFrames().back().time);
    EXPECT_EQ(colors.front(), map.GetValueAtTime(0.0f));
    EXPECT_EQ(colors.back(), map.GetValueAtTime(1.0f));

    // Colour blends are not clamped: the keys themselves may lie outside [0, 1].
    tesk_test::LogCapture log;
    tesk::Color3f low, high;
    low.r = -1.0f;
    high.r = 3.0f;
    const Interpolator<tesk::Color3f> wide(std::vector<tesk::Color3f>{low, high});
    // The two keys sit at times 0 and 1. Red at 0.5 is -1 + 4 * 0.5 = 1, and at 0.2 it is -1 + 4 *
    // 0.2 = -0.2, with nothing logged.
    EXPECT_FLOAT_EQ(1.0f, wide.GetValueAtTime(0.5f).r);
    EXPECT_FLOAT_EQ(-0.2f, wide.GetValueAtTime(0.2f).r);
    EXPECT_EQ(0u, log.Count());

    // A single value gets time 0 and is returned for any query time, here 17.
    const Interpolator<float> single(std::vector<float>{4.0f});
    EXPECT_EQ(0.0f, single.GetKeyFrames()[0].time);
    EXPECT_EQ(4.0f, single.GetValueAtTime(17.0f));
}

// Each call on an empty interpolator logs one error naming the time with six decimals and the
// calling method. The four calls therefore leave four entries.
TEST(InterpolatorTest, EmptyInterpolatorsLogAndReturnZero)
{
    tesk_test::LogCapture log;
    const glm::quat q = Interpolator<glm::quat>().GetValueAtTime(1.5f);
    EXPECT_EQ(glm::quat(1, 0, 0, 0), q);
    EXPECT_EQ(1u, log.Count(LogEntry::Type::Error, "Can not interpolate to time 1.500000 when no key frames available.",
                            "tesk::Interpolator::GetValueAtTime"));
    EXPECT_EQ(glm::vec3(0.0f), Interpolator<glm::vec3>().GetValueAtTime(-2.0f));
    EXPECT_EQ(0.0f, Interpolator<float>().GetValueAtTime(0.0f));
    EXPECT_EQ(tesk::Color3f(), Interpolator<tesk::Color3f>().GetValueAtTime(0.0f));
    EXPECT_EQ(4u, log.Count());

    // Clearing the capture lets the cubic method's own message be counted alone.
    log.Clear();
    const track::Point p = Interpolator<track::Point>().GetValueAtTimeCubic(0.25f);
    EXPECT_EQ(glm::vec3(0.0f), p.p);
    EXPECT_EQ(1u, log.Count(LogEntry::Type::Error, "Can not interpolate to time 0.250000 when no key frames available.",
                            "tesk::Interpolator::GetValueAtTimeCubic"));
}

// q and -q are the same rotation. A blend between them that stays parallel to q up to sign (|dot|
// = 1) has taken the short way and never passed through other orientations.
TEST(InterpolatorTest, QuaternionsTakeTheShorterArc)
{
    const glm::quat q = glm::angleAxis(0.8f, glm::normalize(glm::vec3(1, 2, 3)));
    const Interpolator<glm::quat> flipped({{0.0f, q}, {1.0f, -q}});
    for (float f : {0.1f, 0.5f, 0.9f})
    {
        const glm::quat blended = flipped.GetValueAtTime(f);
        EXPECT_NEAR(1.0f, std::fabs(glm::dot(blended, q)), 1e-6f) << f;
    }
    // Halfway between two rotations about one axis is the half angle.
    const Interpolator<glm::quat> turn({{0.0f, glm::angleAxis(0.0f, glm::vec3(0, 0, 1))},
                                        {2.0f, glm::angleAxis(2.0f, glm::vec3(0, 0, 1))}});
    // Time 0.5 is a quarter of the way from 0 to 2, so the angles 0 and 2 rad blend to 0.5 rad.
    const glm::quat half = turn.GetValueAtTime(0.5f);
    EXPECT_NEAR(1.0f, std::fabs(glm::dot(half, glm::angleAxis(0.5f, glm::vec3(0, 0, 1)))), 1e-6f);
}

// InsertKeyFrame keeps the frames sorted whatever the insertion order, and it keeps both frames
// when a time is repeated (1 and 3 here). The lookup rules below are checked on that list.
TEST(InterpolatorTest, KeyIndexLookupAndOrderedInsertion)
{
    Interpolator<glm::vec3> keys;
    EXPECT_EQ(-1, tesk::FindVec3KeyIndex(keys.GetKeyFrames(), 0.0f));
    for (float t : {1.0f, 3.0f, 2.0f, -1.0f, 3.0f, 0.0f, 2.5f, 1.0f})
        keys.InsertKeyFrame(glm::vec3(t), t);
    const auto& frames = keys.GetKeyFrames();
    ASSERT_EQ(8u, frames.size());
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_LE(frames[i - 1].time, frames[i].time);

    struct Case
    {
        float time;
        int index;
    };
    // Times -1, 0, 1, 1, 2, 2.5, 3, 3.
    const Case cases[] = {{-2.0f, -1}, {-1.0f, 0}, {-0.5f, 0}, {1.0f, 1}, {1.5f, 3}, {2.7f, 5}, {3.0f, 7}, {9.0f, 7}};
    for (const Case& c : cases)
        EXPECT_EQ(c.index, keys.FindKeyIndex(c.time)) << c.time;
    // The free function on a vec3 frame list agrees with the member lookup.
    EXPECT_EQ(3, tesk::FindVec3KeyIndex(frames, 1.5f));

    Interpolator<glm::quat> rotations;
    rotations.InsertKeyFrame(glm::quat(1, 0, 0, 0), 2.0f);
    // Before the only key (time 2) the lookup gives -1, and at it 0.
    EXPECT_EQ(-1, tesk::FindQuatKeyIndex(rotations.GetKeyFrames(), 1.0f));
    EXPECT_EQ(0, tesk::FindQuatKeyIndex(rotations.GetKeyFrames(), 2.0f));

    keys.RemoveLastKeyFrame();
    EXPECT_EQ(7u, keys.GetKeyFrames().size());
    keys.Clear();
    // RemoveLastKeyFrame on an empty list leaves it empty.
    keys.RemoveLastKeyFrame();
    EXPECT_TRUE(keys.GetKeyFrames().empty());
}

// A single key is returned even for a NaN time. With NaN key times the sorted list here starts at
// time 0 and ends with a NaN time, and the remaining queries only have to return.
TEST(InterpolatorTest, NanTimesNeitherCrashNorHang)
{
    Interpolator<float> single;
    single.InsertKeyFrame(5.0f, 1.0f);
    EXPECT_EQ(5.0f, single.GetValueAtTime(NAN));
    const Interpolator<float> withNanKey({{NAN, 1.0f}, {0.0f, 2.0f}, {1.0f, 3.0f}, {NAN, 4.0f}});
    EXPECT_EQ(0.0f, withNanKey.GetKeyFrames().front().time);
    EXPECT_TRUE(std::isnan(withNanKey.GetKeyFrames().back().time));
    (void)withNanKey.GetValueAtTime(0.5f);
    (void)withNanKey.FindKeyIndex(NAN);
}

// Outside the keys the cubic path clamps to the end values, and at key times it returns the key
// itself. Between keys it calls the type's InterpolateCubic with the four keys around the segment
// and the fraction within it, repeating the first or last key where a neighbour is missing.
TEST(InterpolatorTest, CubicUsesTheTypesOwnBlendWithClampedNeighbours)
{
    Interpolator<track::Point> path;
    const glm::vec3 points[4] = {{0, 0, 0}, {1, 2, 0}, {3, 3, 1}, {4, 0, 2}};
    for (int i = 0; i < 4; ++i)
        path.InsertKeyFrame({points[i]}, float(i));

    EXPECT_EQ(points[0], path.GetValueAtTimeCubic(-1.0f).p);
    EXPECT_EQ(points[3], path.GetValueAtTimeCubic(3.0f).p);
    // Key times are passed through exactly.
    EXPECT_EQ(points[2], path.GetValueAtTimeCubic(2.0f).p);

    struct Case
    {
        float time;
        glm::vec3 p0, p1, p2, p3;
        float f;
    };
    // Time 0.25 lies in segment 0→1 with f = 0.25, 1.5 in segment 1→2 with f = 0.5, and 2.75 in
    // segment 2→3 with f = 0.75.
    const Case cases[] = {
        {0.25f, points[0], points[0], points[1], points[2], 0.25f},  // first segment repeats key 0
        {1.5f, points[0], points[1], points[2], points[3], 0.5f},
        {2.75f, points[1], points[2], points[3], points[3], 0.75f},  // last segment repeats the last key
    };
    for (const Case& c : cases)
    {
        const glm::vec3 expected = track::InterpolateCubic({c.p0}, {c.p1}, {c.p2}, {c.p3}, c.f).p;
        const glm::vec3 actual = path.GetValueAtTimeCubic(c.time).p;
        EXPECT_NEAR(expected.x, actual.x, 1e-5f) << c.time;
        EXPECT_NEAR(expected.y, actual.y, 1e-5f) << c.time;
        EXPECT_NEAR(expected.z, actual.z, 1e-5f) << c.time;
    }
}

} // namespace
