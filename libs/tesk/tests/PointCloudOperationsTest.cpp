/*
 * Checks the free point cloud operations against hand-worked cases and a brute-force model:
 * bounding boxes, cropping to a box, stride-sampled centre and sphere, replacing or dropping black
 * points, and turning intensities into grey colours. Expected log lines are matched word for word,
 * together with their source name, through a log capture, so any change to a message text breaks
 * these tests. Clouds come from MakeCloud, and where colours matter from ColoredCloud, which adds
 * a colour property and fills it.
 */
#include <tesk/core/PointCloudOperations.h>

#include "SpatialTestUtil.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

using Box = geom::TAabb<3, float>;
using Type = utils::LogEntry::Type;
using tesk_test::MakeCloud;

// Builds a colour channel by channel; the tests below compare single channels rather than whole
// colours.
tesk::Color3f Rgb(float r, float g, float b)
{
    tesk::Color3f c;
    c.r = r;
    c.g = g;
    c.b = b;
    return c;
}

// A colour counts as black when every channel is within 1e-6 of zero. The brute-force model below
// decides black this way, and its random non-black channels start at 0.1, so no input sits near
// the threshold.
bool IsBlack(const tesk::Color3f& c)
{
    return std::fabs(c.r) <= 1e-6f && std::fabs(c.g) <= 1e-6f && std::fabs(c.b) <= 1e-6f;
}

// Positions come from MakeCloud; colours are then copied through the raw colour pointer, so colors
// must hold at least one entry per point.
tesk::PointCloud ColoredCloud(const std::vector<glm::vec3>& points, const std::vector<tesk::Color3f>& colors)
{
    tesk::PointCloud cloud = MakeCloud(points);
    // The colour property has to exist before the copy below writes into its buffer.
    cloud.AddColors();
    std::copy(colors.begin(), colors.end(), cloud.GetColors());
    return cloud;
}

TEST(PointCloudOperationsTest, BoundingBoxOfPoints)
{
    // A single point is both corners of its box.
    const Box one = tesk::GetPointCloudAabb(MakeCloud({{1, 2, 3}}));
    EXPECT_EQ(one.min, glm::vec3(1, 2, 3));
    EXPECT_EQ(one.max, glm::vec3(1, 2, 3));
    // An empty cloud yields an inverted box, min at FLT_MAX above max at -FLT_MAX, not a zero box
    // at the origin.
    const Box empty = tesk::GetPointCloudAabb(tesk::PointCloud());
    EXPECT_EQ(empty.min, glm::vec3(FLT_MAX));
    EXPECT_EQ(empty.max, glm::vec3(-FLT_MAX));
    // Each corner mixes axes of different points: x min -4 comes from the second point, y min -2
    // from the first and z min -6 from the third.
    const Box several = tesk::GetPointCloudAabb(MakeCloud({{1, -2, 3}, {-4, 5, 0}, {2, 0, -6}}));
    EXPECT_EQ(several.min, glm::vec3(-4, -2, -6));
    EXPECT_EQ(several.max, glm::vec3(2, 5, 3));
}

TEST(PointCloudOperationsTest, CroppingKeepsThePointsInTheClosedBoxAndReports)
{
    // The source name the log capture must see attached to the crop report.
    const char* source = "tesk::ErasePointsOutsideAabb";
    // 100 points on a line, x = 0 .. 99; the box keeps x in [0, 74].
    std::vector<glm::vec3> points;
    for (int i = 0; i < 100; ++i)
        points.emplace_back(static_cast<float>(i), 0, 0);
    tesk::PointCloud cloud = MakeCloud(points);
    {
        tesk_test::LogCapture log;
        // Only x limits this box, because y and z of every point are 0 and inside [-1, 1]; x
        // 75..99 leave, 25 of 100, and the percentage is printed with six decimals.
        tesk::ErasePointsOutsideAabb(Box({0, -1, -1}, {74, 1, 1}), cloud);
        EXPECT_EQ(log.Count(Type::Info, "The AABB cropping removed 25 of 100 (25.000000%) points.", source), 1u);
    }
    // 75 survivors, so both faces at x 0 and 74 count as inside.
    ASSERT_EQ(cloud.GetSize(), 75u);
    std::set<float> xs;
    for (uint32_t i = 0; i < cloud.GetSize(); ++i)
        xs.insert(cloud.GetPositions()[i].x);
    // 75 distinct x values show that no point was duplicated while the others were removed.
    EXPECT_EQ(xs.size(), 75u);
    EXPECT_EQ(*xs.begin(), 0.0f);  // on the face: kept
    EXPECT_EQ(*xs.rbegin(), 74.0f); // on the face: kept

    struct Case
    {
        std::vector<glm::vec3> points;
        std::vector<std::pair<Type, std::string>> log;
        uint32_t left;
    };
    // With the box [-1, 2] on each axis, only (5, 0, 0) leaves the first cloud. 1 of 3 prints as
    // 33.333332, the value of a float, not of a double. The empty cloud's report carries no
    // percentage at all.
    const Case cases[] = {
        {{{0, 0, 0}, {5, 0, 0}, {1, 1, 1}},
         {{Type::Info, "The AABB cropping removed 1 of 3 (33.333332%) points."}},
         2},
        {{}, {{Type::Info, "The AABB cropping removed 0 of 0 points."}}, 0},
        // Nothing outside: the erase says so, and the report follows all the same.
        {{{0, 0, 0}},
         {{Type::Warning, "No indices for erase were specified."},
          {Type::Info, "The AABB cropping removed 0 of 1 (0.000000%) points."}},
         1},
    };
    for (const Case& c : cases)
    {
        tesk::PointCloud small = MakeCloud(c.points);
        tesk_test::LogCapture log;
        tesk::ErasePointsOutsideAabb(Box({-1, -1, -1}, {2, 2, 2}), small);
        const auto messages = log.Messages();
        // The count is asserted first so that the index loop below cannot run past either list.
        ASSERT_EQ(messages.size(), c.log.size());
        for (size_t i = 0; i < messages.size(); ++i)
        {
            EXPECT_EQ(messages[i].type, c.log[i].first);
            EXPECT_EQ(messages[i].message, c.log[i].second);
        }
        EXPECT_EQ(small.GetSize(), c.left);
    }
}

TEST(PointCloudOperationsTest, CentreAndSphereSampleWithAStride)
{
    // 1000 points on a line: x runs 0..999 while y 1 and z -2 stay fixed, so only x shows which
    // points were sampled.
    std::vector<glm::vec3> points;
    for (int i = 0; i < 1000; ++i)
        points.emplace_back(static_cast<float>(i), 1.0f, -2.0f);
    const tesk::PointCloud cloud = MakeCloud(points);
    // Step 1 samples all: mean x 499.5. Step 500 is capped at a tenth of the
    // cloud: stride 100 samples 0, 100, ..., 900 with mean 450.
    EXPECT_EQ(tesk::GetCenterOfGravity(cloud, 1), glm::vec3(499.5f, 1, -2));
    // A step of 0 samples every point, like a step of 1.
    EXPECT_EQ(tesk::GetCenterOfGravity(cloud, 0), glm::vec3(499.5f, 1, -2));
    EXPECT_EQ(tesk::GetCenterOfGravity(cloud, 500), glm::vec3(450, 1, -2));
    // Stride 30 samples 34 points, 0 to 990, whose mean is (0 + 990) / 2 = 495.
    EXPECT_EQ(tesk::GetCenterOfGravity(cloud, 30), glm::vec3(495, 1, -2)); // 0, 30, ..., 990

    // The sphere uses the same capped stride: centre x 450 from samples 0..900, radius 450 as both
    // end samples lie 450 away.
    const auto sphere = tesk::ApproximateSphere(cloud, 500);
    EXPECT_EQ(sphere.center, glm::vec3(450, 1, -2));
    EXPECT_FLOAT_EQ(sphere.radius, 450.0f);
    // The sphere covers the sampled points only: point 999 lies outside.
    EXPECT_GT(999.0f - sphere.center.x, sphere.radius);

    // No points give a NaN centre rather than the origin, so callers have to test for it.
    const glm::vec3 none = tesk::GetCenterOfGravity(tesk::PointCloud(), 1);
    EXPECT_TRUE(std::isnan(none.x) && std::isnan(none.y) && std::isnan(none.z));
    // The empty sphere keeps the NaN centre but reports radius 0.
    const auto emptySphere = tesk::ApproximateSphere(tesk::PointCloud(), 1);
    EXPECT_TRUE(std::isnan(emptySphere.center.x));
    EXPECT_EQ(emptySphere.radius, 0.0f);
}

TEST(PointCloudOperationsTest, BlackPointsBorrowANeighbourColourOrGo)
{
    const char* source = "tesk::FilterBlackPoints(PointCloud)";
    const tesk::Color3f red = Rgb(1, 0, 0);
    const tesk::Color3f black = Rgb(0, 0, 0);
    // 0 red; 1 black with red 0 at exactly the radius; 2 black whose only
    // neighbour (3) is black; 3 black; 4 green far away.
    const tesk::PointCloud cloud = ColoredCloud({{0, 0, 0}, {1, 0, 0}, {10, 0, 0}, {10.5f, 0, 0}, {50, 0, 0}},
                                                {red, black, black, black, Rgb(0, 1, 0)});
    tesk_test::LogCapture log;
    // With radius 1, point 1 lies exactly 1 from red point 0 and takes its colour. Point 2's only
    // neighbour within 1, point 3, is black and cannot lend a colour, so both go. Green point 4
    // has no neighbours and is kept as it is.
    const auto filtered = tesk::FilterBlackPoints(cloud, 1.0f);
    ASSERT_TRUE(filtered.has_value());
    EXPECT_EQ(log.Count(Type::Info, "1 points will be corrected and 2 will be erased from scan.", source), 1u);
    // Survivors keep their input order: points 0, 1 and 4.
    ASSERT_EQ(filtered->GetSize(), 3u);
    const glm::vec3 expectedPositions[] = {{0, 0, 0}, {1, 0, 0}, {50, 0, 0}};
    const tesk::Color3f expectedColors[] = {red, red, Rgb(0, 1, 0)};
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(filtered->GetPositions()[i], expectedPositions[i]);
        EXPECT_EQ(filtered->GetColors()[i].r, expectedColors[i].r);
        EXPECT_EQ(filtered->GetColors()[i].g, expectedColors[i].g);
    }

    // Without black points everything comes back.
    log.Clear();
    // Only non-black colours, so nothing is corrected or erased and both points come back.
    const tesk::PointCloud bright = ColoredCloud({{0, 0, 0}, {1, 1, 1}}, {red, red});
    const auto same = tesk::FilterBlackPoints(bright, 1.0f);
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->GetSize(), 2u);
    EXPECT_EQ(log.Count(Type::Info, "0 points will be corrected and 0 will be erased from scan.", source), 1u);
}

TEST(PointCloudOperationsTest, BlackPointFilterAgreesWithBruteForce)
{
    // Fixed seed, so the same 6000 points and colours appear on every run.
    std::mt19937 rng(8);
    auto points = tesk_test::RandomPoints(6000, 2, 200, 13, 5.0f);
    // About 40% black, and non-black channels in [0.1, 1], well clear of IsBlack's threshold.
    std::bernoulli_distribution isBlack(0.4);
    std::uniform_real_distribution<float> channel(0.1f, 1.0f);
    std::vector<tesk::Color3f> colors;
    for (size_t i = 0; i < points.size(); ++i)
        colors.push_back(isBlack(rng) ? Rgb(0, 0, 0) : Rgb(channel(rng), channel(rng), channel(rng)));
    tesk::PointCloud cloud = ColoredCloud(points, colors);
    // Each point's intensity is its input index. That lets every output point be traced back, and
    // checks that intensities travel along with the points they belong to.
    cloud.AddIntensities();
    for (uint32_t i = 0; i < cloud.GetSize(); ++i)
        cloud.GetIntensities()[i] = static_cast<float>(i);

    const float radius = 0.4f;
    const auto filtered = tesk::FilterBlackPoints(cloud, radius);
    ASSERT_TRUE(filtered.has_value());
    ASSERT_TRUE(filtered->HasIntensities());

    // Walk the input in order: a black point stays exactly when some non-black
    // point lies within the closed radius, and then wears one of their colours.
    uint32_t out = 0;
    // Every pair is compared, 6000 by 6000, to find each black point's possible donors within the
    // closed radius.
    for (uint32_t j = 0; j < points.size(); ++j)
    {
        std::vector<size_t> donors;
        if (IsBlack(colors[j]))
            for (size_t k = 0; k < points.size(); ++k)
            {
                const glm::vec3 d = points[k] - points[j];
                if (!IsBlack(colors[k]) && glm::dot(d, d) <= radius * radius)
                    donors.push_back(k);
            }
        if (IsBlack(colors[j]) && donors.empty())
            continue;
        ASSERT_LT(out, filtered->GetSize());
        // Survivors must appear in input order, with removed points simply skipped.
        ASSERT_EQ(filtered->GetIntensities()[out], static_cast<float>(j)) << "order lost";
        ASSERT_EQ(filtered->GetPositions()[out], points[j]);
        const tesk::Color3f c = filtered->GetColors()[out];
        if (!IsBlack(colors[j]))
            ASSERT_EQ(c.r, colors[j].r);
        else
        {
            // Any donor's colour is accepted, since the filter is not required to pick the
            // nearest.
            bool fromDonor = false;
            for (size_t k : donors)
                fromDonor |= c.r == colors[k].r && c.g == colors[k].g && c.b == colors[k].b;
            ASSERT_TRUE(fromDonor);
        }
        ++out;
    }
    // The filter produced no points beyond those the model expects.
    EXPECT_EQ(out, filtered->GetSize());
}

TEST(PointCloudOperationsTest, BlackPointFilterNeedsThreeFloatColours)
{
    const char* source = "tesk::FilterBlackPoints(PointCloud)";
    const std::string message = "Can not filter black points, the point cloud has no colors.";
    tesk_test::LogCapture log;
    // A cloud with no colours is refused with nullopt and an error.
    EXPECT_FALSE(tesk::FilterBlackPoints(MakeCloud({{0, 0, 0}}), 1.0f).has_value());
    tesk::PointCloud wide = MakeCloud({{0, 0, 0}, {1, 0, 0}});
    // A colour property of type Vec4 is refused with the same message as a missing one.
    wide.AddProperty(tesk::PointCloud::COLORS, tesk::DataType::Vec4);
    EXPECT_FALSE(tesk::FilterBlackPoints(wide, 1.0f).has_value());
    EXPECT_EQ(log.Count(Type::Error, message, source), 2u);
}

TEST(PointCloudOperationsTest, IntensitiesBecomeGreyColours)
{
    tesk::PointCloud cloud = MakeCloud({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    cloud.AddIntensities();
    const float values[] = {0.5f, -1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN()};
    std::copy(std::begin(values), std::end(values), cloud.GetIntensities());
    // Intensities are clamped to [0, 1] as the grey level, NaN becomes 0, and the intensity
    // property is removed.
    tesk::ConvertIntensitiesToColors(cloud);
    EXPECT_FALSE(cloud.HasIntensities());
    ASSERT_TRUE(cloud.HasColors());
    const float expected[] = {0.5f, 0.0f, 1.0f, 0.0f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(cloud.GetColors()[i].r, expected[i]);
        EXPECT_EQ(cloud.GetColors()[i].g, expected[i]);
        EXPECT_EQ(cloud.GetColors()[i].b, expected[i]);
    }

    // An existing colour property of the same type is reused.
    tesk::PointCloud colored = ColoredCloud({{0, 0, 0}}, {Rgb(1, 0, 0)});
    colored.AddIntensities();
    colored.GetIntensities()[0] = 0.25f;
    // The existing Color3f property is overwritten: red (1, 0, 0) becomes grey, which the g
    // channel proves.
    tesk::ConvertIntensitiesToColors(colored);
    EXPECT_EQ(colored.GetColors()[0].g, 0.25f);
}

TEST(PointCloudOperationsTest, IntensityConversionRefusals)
{
    tesk::PointCloud none = MakeCloud({{0, 0, 0}});
    try
    {
        // A missing intensity property is reported by exception, not by log.
        tesk::ConvertIntensitiesToColors(none);
        FAIL() << "no exception";
    }
    catch (const std::logic_error& e)
    {
        EXPECT_STREQ(e.what(), "Can not convert intensities to colors: point_cloud has no intensities");
    }
    // The throw happens before any colour property is added.
    EXPECT_FALSE(none.HasColors());

    // Three floats per point would overrun a one-float "colors" and scramble
    // a four-float one; even a Vec3 "colors" is somebody else's data.
    for (tesk::DataType type : {tesk::DataType::Float, tesk::DataType::Vec4, tesk::DataType::Vec3})
    {
        tesk::PointCloud cloud = MakeCloud({{0, 0, 0}, {1, 0, 0}});
        cloud.AddIntensities();
        cloud.AddProperty(tesk::PointCloud::COLORS, type);
        tesk_test::LogCapture log;
        // A colour property of the wrong kind is only logged and returns normally, unlike the
        // missing-intensity case above.
        tesk::ConvertIntensitiesToColors(cloud);
        EXPECT_EQ(log.Count(Type::Error, "Can not convert intensities to colors: point_cloud has colors of another type.",
                            "tesk::ConvertIntensitiesToColors"),
                  1u);
        EXPECT_TRUE(cloud.HasIntensities());
        EXPECT_EQ(cloud.GetProperty(tesk::PointCloud::COLORS)->dataType, type);
    }
}

} // namespace
