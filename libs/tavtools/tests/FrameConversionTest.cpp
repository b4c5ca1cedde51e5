/*
 * Tests the conversions between scanner frames and tesk scans in both directions, and the helpers
 * they rest on: intrinsic scaling by resolution, calibration mapping and space mapping. In the
 * table-driven cases from FrameCases, each row prepares a fresh frame, calibration and scan. The
 * row then runs TavFrameToScan and compares its result, the captured log lines and the scan
 * afterwards. Random full-size frames and scans are checked pixel by pixel or point by point. A
 * scan sent through ScanToTavFrame and back must come out unchanged.
 */
#include "TestUtil.h"

#include <tavtools/FrameConversion.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using tavtools_test::LogCapture;
using tavtools_test::LogLine;
using tavtools_test::MakeCalibration;
using tavtools_test::MakeFrame;
using Type = utils::LogEntry::Type;

namespace {

// Sources the expected log lines carry. Conversion failures and warnings come under the first
// name, and the acceptance step's removal count under the second.
const std::string CONVERSION = "tav_tools::TavFrameToScan";
const std::string ACCEPTANCE = "tav_tools::TavFrameToTeskScan";
// NaN compares unequal to everything, including itself, so the checks on it use std::isnan rather
// than ==.
const float NaN = std::numeric_limits<float>::quiet_NaN();

// The frame's grids are indexed (row, column), the reverse of Put's (x, y). Put(frame, 4, 5, p)
// therefore fills At(5, 4).
void Put(tav::api::Frame& frame, int x, int y, const glm::vec3& p)
{
    frame.PointCloud.At(y, x) = {p.x, p.y, p.z};
}

// Compares id, units, category, up and forward axes and handedness. The id is included, although
// ToQurenCoordinateSpace ignores it.
bool SameSpace(const utils::SpaceDefinition& a, const utils::SpaceDefinition& b)
{
    return a.id == b.id && a.units == b.units && a.category == b.category && a.up == b.up &&
           a.forward == b.forward && a.handedness == b.handedness;
}

// What the colour constructor itself logs for one out-of-range colour.
LogLine ColorWarning(float r, float g, float b)
{
    LogCapture capture;
    const tesk::Color3f color(r, g, b);
    (void)color;
    const std::vector<LogLine> lines = capture.Take();
    // Any count other than exactly one gives a Debug line that no conversion logs. A case built on
    // it then fails its comparison, rather than matching an empty list.
    return lines.size() == 1 ? lines[0] : LogLine{Type::Debug, "no single line", ""};
}

using Setup = std::function<void(tav::api::Frame&, tav::api::QurenCalibrationSettings&, tesk::Scan&)>;
using Acceptance = std::function<bool(const glm::vec3&)>;

// One table row. setup changes the default frame, calibration and scan, and acceptance is passed
// on as it is, empty meaning none. result and logs are the expected return value and log lines in
// order. check, when set, inspects the scan afterwards.
struct FrameCase
{
    std::string name;
    Setup setup;
    Acceptance acceptance;
    bool result;
    std::vector<LogLine> logs;
    std::function<void(const tesk::Scan&)> check;
};

// Fills a scan's buffers with stale values and erases the points again, so
// that points added next reuse memory holding 7s.
void LeaveStaleValues(tesk::Scan& scan, uint32_t count)
{
    scan.SetResolution(glm::uvec2(560, 800));
    scan.AddNormals();
    scan.AddProperty(tesk::PointCloud::UVS, tesk::DataType::Vec2);
    std::vector<glm::uvec2> cells;
    std::vector<uint32_t> indices;
    for (uint32_t i = 0; i < count; ++i)
    {
        cells.emplace_back(100 + i, 100);
        indices.push_back(i);
    }
    // The cells run from column 100 along row 100, away from the cells the later frame fills.
    const uint32_t first = scan.AddPointsAt(cells);
    for (uint32_t i = 0; i < count; ++i)
    {
        scan.GetPositions()[first + i] = glm::vec3(7.0f);
        scan.GetNormals()[first + i] = glm::vec3(7.0f);
        scan.View<glm::vec2>(tesk::PointCloud::UVS)[first + i] = glm::vec2(7.0f);
    }
    // After the erase GetSize is 0, but the normals and UVS properties stay on the scan. The
    // conversion therefore meets properties the frame does not supply.
    scan.Erase(indices);
}

std::vector<FrameCase> FrameCases()
{
    // Twelve points on row 3 with x from 1 to 12. An acceptance of x > 3 rejects x 1, 2 and 3,
    // which is 3 of 12, the 25% in the expected log line.
    const auto twelvePoints = [](tav::api::Frame& frame, tav::api::QurenCalibrationSettings&, tesk::Scan&) {
        for (int x = 0; x < 12; ++x)
            Put(frame, x, 3, glm::vec3(float(x + 1), 0.0f, 100.0f));
    };
    // One point at column 4, row 5. Cases that add a colour or normal for it write At(5, 4).
    const auto onePoint = [](tav::api::Frame& frame) { Put(frame, 4, 5, glm::vec3(1.0f, 2.0f, 3.0f)); };
    // Shared by one case's acceptance and its check. A NaN seen adds 1 and anything else adds 100,
    // so a final value of exactly 1 proves a single call that received the NaN.
    auto nanSeen = std::make_shared<int>(0);

    return {
        {"NotSuccessful",
         [](tav::api::Frame& frame, auto&, auto&) { frame.Successful = false; },
         {},
         false,
         {{Type::Error, "Input tav::api::Frame must be Successful for frame to scan conversion.", CONVERSION}},
         [](const tesk::Scan& scan) { EXPECT_EQ(scan.GetResolution(), glm::uvec2(0, 0)); }},
        {"EmptyFrameWithOnlyANormalMap",
         [](tav::api::Frame& frame, auto&, auto&) {
             // An empty point map beside only a normal map is reported as an empty frame. The next
             // case, with a depth map instead, gets the message that names the point cloud.
             frame.PointCloud.Resize(tav::api::QurenSize_<int>(0, 0));
             frame.NormalMap.Resize(tav::api::QurenSize_<int>(560, 800));
         },
         {},
         false,
         {{Type::Error, "Input tav::api::Frame can not be empty for frame to scan conversion.", CONVERSION}},
         {}},
        {"PointMapEmptyBesideADepthMap",
         [](tav::api::Frame& frame, auto&, auto&) {
             frame.PointCloud.Resize(tav::api::QurenSize_<int>(0, 0));
             frame.DepthMap.Resize(tav::api::QurenSize_<int>(560, 800));
         },
         {},
         false,
         {{Type::Error, "Input tav::api::Frame::PointCloud can not be empty for frame to scan conversion.",
           CONVERSION}},
         {}},
        {"FourCoefficients",
         [](auto&, tav::api::QurenCalibrationSettings& calibration, auto&) {
             // One coefficient fewer than the five the mapping reads. The conversion warns and
             // returns false before it sets the resolution, which the check sees as 0 x 0.
             calibration.DistortionCoefficients.resize(4);
         },
         {},
         false,
         {{Type::Warning, "Calibration settings DistortionCoefficients have less than 5 values.", CONVERSION}},
         [](const tesk::Scan& scan) { EXPECT_EQ(scan.GetResolution(), glm::uvec2(0, 0)); }},
        {"UnknownResolutionNamesWidthThenHeight",
         [](tav::api::Frame& frame, auto&, auto&) { frame.PointCloud.Resize(tav::api::QurenSize_<int>(1680, 1201)); },
         {},
         false,
         {{Type::Error, "Resolution 1680 x 1201 is not recognized as valid Quren Scanner or Drevalith resolution.",
           CONVERSION}},
         [](const tesk::Scan& scan) {
             // The resolution was set before the check and stays.
             EXPECT_EQ(scan.GetResolution(), glm::uvec2(1680, 1201));
             // No intrinsics are scaled for an unrecognised size, so fx keeps the scan's default
             // of 0.
             EXPECT_EQ(scan.GetCameraParams().fx, 0.0f);
         }},
        {"NegativeSizeIsRefusedBeforeTheGridIsMade",
         [](tav::api::Frame& frame, auto&, auto&) { frame.PointCloud.Resize(std::vector<int>{-1, -1}); },
         {},
         false,
         {{Type::Error, "Resolution -1 x -1 is not recognized as valid Quren Scanner or Drevalith resolution.",
           CONVERSION}},
         [](const tesk::Scan& scan) { EXPECT_EQ(scan.GetResolution(), glm::uvec2(0, 0)); }},
        {"OccupiedCellKeepsTheSettingsButAddsNothing",
         [](tav::api::Frame& frame, auto&, tesk::Scan& scan) {
             // The scan already holds a point at (4, 5), so the frame's point there collides. The
             // check shows what was set before the points were added and stays after the failure:
             // timestamp, space, normals and fx. It also shows that the free cell (6, 5) gets no
             // point.
             scan.SetResolution(glm::uvec2(560, 800));
             const uint32_t index = scan.AddPointAt(4, 5);
             scan.GetPositions()[index] = glm::vec3(9.0f);
             frame.Info.FrameTimestamp = 42.0;
             frame.NormalMap.Resize(tav::api::QurenSize_<int>(560, 800));
             Put(frame, 4, 5, glm::vec3(1.0f));
             Put(frame, 6, 5, glm::vec3(1.0f));
         },
         {},
         false,
         {{Type::Error, "Scan can not be converted or it is empty.", CONVERSION}},
         [](const tesk::Scan& scan) {
             EXPECT_EQ(scan.GetSize(), 1u);
             EXPECT_EQ(scan.GetPointAt(6, 5), tesk::Scan::INVALID_INDEX);
             EXPECT_EQ(scan.GetTimestamp(), std::optional<double>(42.0));
             EXPECT_TRUE(scan.HasSpace());
             EXPECT_TRUE(scan.HasNormals());
             // 400 is the calibration's fx of 1200 scaled to 560 x 800. That row of the scaling
             // test below gives the same figure.
             EXPECT_FLOAT_EQ(scan.GetCameraParams().fx, 400.0f);
         }},
        {"AllZeroGivesAnEmptyScan",
         [](auto&, auto&, auto&) {},
         {},
         true,
         {},
         [](const tesk::Scan& scan) {
             // All-zero points count as no points, so the result is true with an empty scan, yet
             // the resolution is still set.
             EXPECT_EQ(scan.GetSize(), 0u);
             EXPECT_EQ(scan.GetResolution(), glm::uvec2(560, 800));
         }},
        {"AllRejectedGivesAnEmptyScan",
         twelvePoints,
         [](const glm::vec3&) { return false; },
         true,
         {{Type::Info, "Acceptance function removed 12 of 12 (100.000000%) points.", ACCEPTANCE}},
         [](const tesk::Scan& scan) { EXPECT_EQ(scan.GetSize(), 0u); }},
        {"ThreeOfTwelveRemoved",
         twelvePoints,
         [](const glm::vec3& p) { return p.x > 3.0f; },
         true,
         {{Type::Info, "Acceptance function removed 3 of 12 (25.000000%) points.", ACCEPTANCE}},
         [](const tesk::Scan& scan) {
             // x 4 is the first kept value. Its cell (3, 3) still maps to a point, while (2, 3),
             // which held x 3, maps to none.
             EXPECT_EQ(scan.GetSize(), 9u);
             EXPECT_EQ(scan.GetPointAt(2, 3), tesk::Scan::INVALID_INDEX);
             ASSERT_NE(scan.GetPointAt(3, 3), tesk::Scan::INVALID_INDEX);
             EXPECT_EQ(scan.GetPositions()[scan.GetPointAt(3, 3)], glm::vec3(4.0f, 0.0f, 100.0f));
         }},
        {"AcceptanceRemovingNothingLogsNothing",
         twelvePoints,
         [](const glm::vec3&) { return true; },
         true,
         {},
         [](const tesk::Scan& scan) { EXPECT_EQ(scan.GetSize(), 12u); }},
        {"NaNCoordinateReachesTheAcceptance",
         [](tav::api::Frame& frame, auto&, auto&) { Put(frame, 0, 0, glm::vec3(NaN, 0.0f, 0.0f)); },
         [nanSeen](const glm::vec3& p) {
             *nanSeen += std::isnan(p.x) ? 1 : 100;
             // Accepting keeps the NaN point, so the scan ends with one point.
             return true;
         },
         true,
         {},
         [nanSeen](const tesk::Scan& scan) {
             // 1 rather than 0 shows the acceptance ran, and rather than 100 shows it received the
             // NaN.
             EXPECT_EQ(*nanSeen, 1);
             EXPECT_EQ(scan.GetSize(), 1u);
         }},
        {"NaNCoordinateStaysWithoutAcceptance",
         [](tav::api::Frame& frame, auto&, auto&) { Put(frame, 0, 0, glm::vec3(0.0f, NaN, 0.0f)); },
         {},
         true,
         {},
         [](const tesk::Scan& scan) {
             // Without an acceptance a point with a NaN coordinate is not taken for all-zero: it
             // is kept, NaN included.
             ASSERT_EQ(scan.GetSize(), 1u);
             EXPECT_TRUE(std::isnan(scan.GetPositions()[0].y));
         }},
        {"IdentityPoseGivesTheCameraSpace",
         [](auto&, auto&, tesk::Scan& scan) { scan.SetSpace(utils::TESK_MARKER_SPACE); },
         {},
         true,
         {},
         [](const tesk::Scan& scan) {
             // With the frame's pose left as MakeFrame made it, the conversion replaces the scan's
             // marker space with the scanner camera space.
             ASSERT_TRUE(scan.HasSpace());
             EXPECT_TRUE(SameSpace(*scan.GetSpace(), utils::QUREN_CAMERA_SPACE));
         }},
        {"OtherPoseLeavesAFreshScanWithoutSpace",
         [](tav::api::Frame& frame, auto&, auto&) { frame.Info.SensorPosition = {0.0, 0.0, 1.0}; },
         {},
         true,
         {},
         [](const tesk::Scan& scan) { EXPECT_FALSE(scan.HasSpace()); }},
        {"OtherPoseKeepsThePreviousSpace",
         [](tav::api::Frame& frame, auto&, tesk::Scan& scan) {
             // Here the rotated pose leaves the space alone, so a space set earlier survives. The
             // previous case shows a fresh scan then stays without one.
             scan.SetSpace(utils::TESK_MARKER_SPACE);
             frame.Info.SensorXAxis = {0.0, 1.0, 0.0};
             frame.Info.SensorYAxis = {-1.0, 0.0, 0.0};
         },
         {},
         true,
         {},
         [](const tesk::Scan& scan) {
             ASSERT_TRUE(scan.HasSpace());
             EXPECT_TRUE(SameSpace(*scan.GetSpace(), utils::TESK_MARKER_SPACE));
         }},
        {"Colour1024IsOne",
         [onePoint](tav::api::Frame& frame, auto&, auto&) {
             // Each channel is divided by 1024, so 1024 gives 1 and 512 gives 0.5. At(5, 4) is the
             // cell of onePoint.
             onePoint(frame);
             frame.TextureRGB.Resize(tav::api::QurenSize_<int>(560, 800));
             frame.TextureRGB.At(5, 4) = {1024, 512, 0};
         },
         {},
         true,
         {},
         [](const tesk::Scan& scan) {
             ASSERT_EQ(scan.GetSize(), 1u);
             EXPECT_EQ(scan.GetColors()[0].r, 1.0f);
             EXPECT_EQ(scan.GetColors()[0].g, 0.5f);
             EXPECT_EQ(scan.GetColors()[0].b, 0.0f);
         }},
        {"ColourAbove1024WarnsOncePerPoint",
         [](tav::api::Frame& frame, auto&, auto&) {
             // Channels above 1024 are not clamped: 2048 gives 2, 65535 gives 65535 / 1024, and
             // 1024 gives 1. The colour constructor's own warning appears once for each of the two
             // points.
             frame.TextureRGB.Resize(tav::api::QurenSize_<int>(560, 800));
             for (int x = 0; x < 2; ++x)
             {
                 Put(frame, x, 0, glm::vec3(1.0f));
                 frame.TextureRGB.At(0, x) = {2048, 65535, 1024};
             }
         },
         {},
         true,
         {ColorWarning(2.0f, 65535.0f / 1024.0f, 1.0f), ColorWarning(2.0f, 65535.0f / 1024.0f, 1.0f)},
         [](const tesk::Scan& scan) {
             ASSERT_EQ(scan.GetSize(), 2u);
             EXPECT_EQ(scan.GetColors()[1].r, 2.0f);
             EXPECT_EQ(scan.GetColors()[1].g, 65535.0f / 1024.0f);
         }},
        {"NormalMapOfAnotherSizeIsSkipped",
         [onePoint](tav::api::Frame& frame, auto&, auto&) {
             // A normal map whose size differs from the point map is skipped with a warning, and
             // the point is still converted.
             onePoint(frame);
             frame.NormalMap.Resize(tav::api::QurenSize_<int>(10, 10));
         },
         {},
         true,
         {{Type::Warning,
           "Frame::NormalMap of 10 x 10 does not match the point map of 560 x 800; it is not converted.",
           CONVERSION}},
         [](const tesk::Scan& scan) {
             EXPECT_EQ(scan.GetSize(), 1u);
             EXPECT_FALSE(scan.HasNormals());
         }},
        {"ColourMapOfAnotherSizeIsSkipped",
         [onePoint](tav::api::Frame& frame, auto&, auto&) {
             onePoint(frame);
             // 800 x 560 is the point map's size turned over, and it counts as a mismatch as well.
             frame.TextureRGB.Resize(tav::api::QurenSize_<int>(800, 560));
         },
         {},
         true,
         {{Type::Warning,
           "Frame::TextureRGB of 800 x 560 does not match the point map of 560 x 800; it is not converted.",
           CONVERSION}},
         [](const tesk::Scan& scan) {
             EXPECT_EQ(scan.GetSize(), 1u);
             EXPECT_FALSE(scan.HasColors());
         }},
        {"TextureOfAnotherSizeWalksNothing",
         [onePoint](tav::api::Frame& frame, auto&, auto&) {
             // Unlike the normal and colour maps, a texture of another size brings no warning. The
             // scan also ends with no points while the result stays true.
             onePoint(frame);
             frame.Texture.Resize(tav::api::QurenSize_<int>(10, 10));
         },
         {},
         true,
         {},
         [](const tesk::Scan& scan) { EXPECT_EQ(scan.GetSize(), 0u); }},
        {"PropertiesTheFrameLacksStartAtZero",
         [](tav::api::Frame& frame, auto&, tesk::Scan& scan) {
             // The three new points land in storage that held 7s. The check shows the normals and
             // UVS the frame does not supply are written as zero, not left over.
             LeaveStaleValues(scan, 3);
             for (int x = 0; x < 3; ++x)
                 Put(frame, x, 0, glm::vec3(1.0f));
         },
         {},
         true,
         {},
         [](const tesk::Scan& scan) {
             ASSERT_EQ(scan.GetSize(), 3u);
             for (uint32_t i = 0; i < 3; ++i)
             {
                 EXPECT_EQ(scan.GetPositions()[i], glm::vec3(1.0f));
                 EXPECT_EQ(scan.GetNormals()[i], glm::vec3(0.0f));
                 EXPECT_EQ(scan.View<glm::vec2>(tesk::PointCloud::UVS)[i], glm::vec2(0.0f));
             }
         }},
        {"ExistingNormalsOfTheSameSizeAreFilled",
         [onePoint](tav::api::Frame& frame, auto&, tesk::Scan& scan) {
             // A normals property of the expected 12 bytes per point is filled from the frame's
             // normal map.
             scan.AddNormals();
             onePoint(frame);
             frame.NormalMap.Resize(tav::api::QurenSize_<int>(560, 800));
             frame.NormalMap.At(5, 4) = {0.0f, 0.6f, 0.8f};
         },
         {},
         true,
         {},
         [](const tesk::Scan& scan) {
             ASSERT_EQ(scan.GetSize(), 1u);
             EXPECT_EQ(scan.GetNormals()[0], glm::vec3(0.0f, 0.6f, 0.8f));
         }},
        {"ExistingNormalsOfAnotherSizeAreRefused",
         [onePoint](tav::api::Frame& frame, auto&, tesk::Scan& scan) {
             // Vec4 normals take 16 bytes per point, not the frame's 12. The conversion refuses
             // with an error, returns false and adds no points.
             scan.AddProperty(tesk::PointCloud::NORMALS, tesk::DataType::Vec4);
             onePoint(frame);
             frame.NormalMap.Resize(tav::api::QurenSize_<int>(560, 800));
         },
         {},
         false,
         {{Type::Error, "Can not convert into the scan: property 'normals' holds 16 bytes per point, not 12.",
           CONVERSION}},
         [](const tesk::Scan& scan) { EXPECT_EQ(scan.GetSize(), 0u); }},
        {"ExistingIntensitiesOfAnotherSizeAreRefused",
         [onePoint](tav::api::Frame& frame, auto&, tesk::Scan& scan) {
             // Vec2 intensities take 8 bytes per point against the 4 of the texture value. Only a
             // texture of the point map's size is used, so this case reaches the size check.
             scan.AddProperty(tesk::PointCloud::INTENSITIES, tesk::DataType::Vec2);
             onePoint(frame);
             frame.Texture.Resize(tav::api::QurenSize_<int>(560, 800));
         },
         {},
         false,
         {{Type::Error, "Can not convert into the scan: property 'intensities' holds 8 bytes per point, not 4.",
           CONVERSION}},
         [](const tesk::Scan& scan) { EXPECT_EQ(scan.GetSize(), 0u); }},
    };
}

TEST(TavFrameToScanTest, Cases)
{
    for (const FrameCase& row : FrameCases())
    {
        SCOPED_TRACE(row.name);
        // Every row works at 560 x 800; the messages and the fx of 400 above rest on it.
        auto frame = MakeFrame(560, 800);
        tav::api::QurenCalibrationSettings calibration = MakeCalibration();
        tesk::Scan scan;
        row.setup(*frame, calibration, scan);
        // The capture opens after setup, so only lines logged by the call under test are compared.
        LogCapture capture;
        EXPECT_EQ(tav_tools::TavFrameToScan(*frame, calibration, scan, row.acceptance), row.result);
        // Vector equality compares the count and each line in order.
        EXPECT_EQ(capture.Take(), row.logs);
        // Rows without a check rely on the result and logs alone.
        if (row.check)
            row.check(scan);
    }
}

// Every pixel of a random frame against the grid of the scan it became.
TEST(TavFrameToScanTest, EveryPixelAgainstTheGrid)
{
    // 1032 x 772 is one of the recognised sizes. The expected intrinsics below show it halves both
    // axes of 2064 x 1544.
    const int w = 1032;
    const int h = 772;
    auto frame = MakeFrame(w, h);
    const tav::api::QurenSize_<int> size(w, h);
    frame->NormalMap.Resize(size);
    frame->TextureRGB.Resize(size);
    frame->Texture.Resize(size);
    frame->Info.FrameTimestamp = 1234.5;
    frame->Info.SensorPosition = {10.0, -20.0, 30.5};
    frame->Info.SensorXAxis = {0.0, 1.0, 0.0};
    frame->Info.SensorYAxis = {-1.0, 0.0, 0.0};
    frame->Info.SensorZAxis = {0.0, 0.0, 1.0};
    // A fixed seed gives the same frame on every run. About one pixel in ten keeps a zero point
    // and must yield no point.
    std::mt19937 random(42);
    std::uniform_real_distribution<float> coordinate(-500.0f, 500.0f);
    std::uniform_int_distribution<int> channel(0, 1024);
    std::uniform_int_distribution<int> level(0, 65535);
    std::bernoulli_distribution zero(0.1);
    size_t valid = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Row-major element index, used again by the check below for the same pixel.
            const size_t n = size_t(y) * w + x;
            if (!zero(random))
            {
                frame->PointCloud.Data[n] = {coordinate(random), coordinate(random), coordinate(random)};
                ++valid;
            }
            // Normals, colours and levels are written for every pixel, zero points included. The
            // converter must therefore take them only where a point exists.
            frame->NormalMap.Data[n] = {coordinate(random), coordinate(random), coordinate(random)};
            frame->TextureRGB.Data[n] = {(unsigned short)channel(random), (unsigned short)channel(random),
                                         (unsigned short)channel(random)};
            frame->Texture.Data[n].value = float(level(random));
        }

    tesk::Scan scan;
    LogCapture capture;
    ASSERT_TRUE(tav_tools::TavFrameToScan(*frame, MakeCalibration(), scan, {}));
    EXPECT_TRUE(capture.Take().empty());
    ASSERT_EQ(scan.GetResolution(), glm::uvec2(w, h));
    EXPECT_EQ(scan.GetSize(), valid);

    const tesk::ScanCameraParams& camera = scan.GetCameraParams();
    // The calibration's fx 1200 and cx 1000 scale with the width, fy 1100 and cy 800 with the
    // height. Halved, they give fx 600, fy 550, cx 500 and cy 400.
    EXPECT_EQ(camera.fx, 1200.0f * 1032.0f / 2064.0f);
    EXPECT_EQ(camera.fy, 1100.0f * 772.0f / 1544.0f);
    EXPECT_EQ(camera.cx, 1000.0f * 1032.0f / 2064.0f);
    EXPECT_EQ(camera.cy, 800.0f * 772.0f / 1544.0f);
    EXPECT_EQ(scan.GetCameraPosition(), glm::vec3(10.0f, -20.0f, 30.5f));
    const glm::mat3 basis = scan.GetCameraBasis(utils::QUREN_CAMERA_SPACE);
    EXPECT_EQ(basis[0], glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(basis[1], glm::vec3(-1.0f, 0.0f, 0.0f));
    EXPECT_EQ(scan.GetTimestamp(), std::optional<double>(1234.5));
    // A pose other than identity leaves the fresh scan without a space, as in the table case.
    EXPECT_FALSE(scan.HasSpace());

    size_t mismatches = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const size_t n = size_t(y) * w + x;
            const auto& p = frame->PointCloud.Data[n];
            const uint32_t index = scan.GetPointAt(x, y);
            // A zero pixel must have no point. Any other pixel must own a point whose stored cell
            // is (x, y) before its values are compared.
            if (p.x == 0.0f && p.y == 0.0f && p.z == 0.0f)
            {
                mismatches += index != tesk::Scan::INVALID_INDEX;
                continue;
            }
            // index >= GetSize also catches INVALID_INDEX before any array is read.
            if (index >= scan.GetSize() || scan.GetCoords()[index] != glm::uvec2(x, y))
            {
                ++mismatches;
                continue;
            }
            const auto& normal = frame->NormalMap.Data[n];
            const auto& color = frame->TextureRGB.Data[n];
            const tesk::Color3f& c = scan.GetColors()[index];
            mismatches += scan.GetPositions()[index] != glm::vec3(p.x, p.y, p.z);
            mismatches += scan.GetNormals()[index] != glm::vec3(normal.x, normal.y, normal.z);
            // Colours are each channel over 1024. Intensity is the texture level over 65535,
            // computed in double and then rounded to float. Both must match exactly.
            mismatches += c.r != color.r / 1024.0f || c.g != color.g / 1024.0f || c.b != color.b / 1024.0f;
            mismatches += scan.GetIntensities()[index] != float(frame->Texture.Data[n].value / 65535.0);
        }
    EXPECT_EQ(mismatches, 0u);
}

// Single precision scales: equal within a few units in the last place.
void ExpectIntrinsics(const utils::IntrinsicParams& actual, const utils::IntrinsicParams& expected)
{
    // The tolerance is relative, one part in a million: for fx 1200 it allows 0.0012.
    const float a[4] = {actual.fx, actual.fy, actual.cx, actual.cy};
    const float e[4] = {expected.fx, expected.fy, expected.cx, expected.cy};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(a[i], e[i], 1e-6f * e[i]) << "fx, fy, cx, cy entry " << i;
}

TEST(ResolutionMismatchCorrectionTest, RecognisedResolutionsInBothDirections)
{
    // Intrinsics fx 1200, fy 1100, cx 1000, cy 800 of the full resolution,
    // and what each direction makes of them.
    struct Row
    {
        glm::uvec2 resolution;
        utils::IntrinsicParams to;
        utils::IntrinsicParams from;
    };
    const float third = 1.0f / 3.0f;
    // The first three sizes leave the values as they are. 1120 x 800 scales both axes by 2/3, so
    // fx 1200 becomes 800. 560 x 800 scales x by 1/3 and y by 2/3, giving fx 400 and cx 333.3.
    // 1032 x 772 halves both axes. The from column applies the inverse, so 1200 * 3 / 2 gives 1800
    // and 1200 * 3 gives 3600.
    const Row rows[] = {
        {{1680, 1200}, {1200, 1100, 1000, 800}, {1200, 1100, 1000, 800}},
        {{2064, 1544}, {1200, 1100, 1000, 800}, {1200, 1100, 1000, 800}},
        {{1440, 1080}, {1200, 1100, 1000, 800}, {1200, 1100, 1000, 800}},
        {{1120, 800}, {800, 1100 * 2 * third, 1000 * 2 * third, 800 * 2 * third}, {1800, 1650, 1500, 1200}},
        {{560, 800}, {400, 1100 * 2 * third, 1000 * third, 800 * 2 * third}, {3600, 1650, 3000, 1200}},
        {{1032, 772}, {600, 550, 500, 400}, {2400, 2200, 2000, 1600}},
    };
    const utils::IntrinsicParams full(1200, 1100, 1000, 800);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.resolution.x) + " x " + std::to_string(row.resolution.y));
        // ToResolution followed by FromResolution must give back the full-resolution values within
        // the tolerance.
        utils::IntrinsicParams to = full;
        EXPECT_TRUE(tav_tools::ResolutionMismatchCorrection(row.resolution, to,
                                                            tav_tools::IntrinsicCorrectionDirection::ToResolution));
        ExpectIntrinsics(to, row.to);
        utils::IntrinsicParams back = to;
        EXPECT_TRUE(tav_tools::ResolutionMismatchCorrection(row.resolution, back,
                                                            tav_tools::IntrinsicCorrectionDirection::FromResolution));
        ExpectIntrinsics(back, full);
        // Any direction but ToResolution divides.
        utils::IntrinsicParams from = full;
        EXPECT_TRUE(tav_tools::ResolutionMismatchCorrection(row.resolution, from,
                                                            tav_tools::IntrinsicCorrectionDirection(7)));
        // The value outside the named directions still returns true and gives the dividing result.
        ExpectIntrinsics(from, row.from);
    }
}

TEST(ResolutionMismatchCorrectionTest, UnknownSizeLeavesTheIntrinsics)
{
    // Refused sizes: a height off by one, a recognised size turned over, zero, the width of one
    // size with the height of another, and a width of the largest uint32. Each returns false with
    // the intrinsics untouched.
    for (const glm::uvec2 resolution : {glm::uvec2(1680, 1201), glm::uvec2(772, 1032), glm::uvec2(0, 0),
                                        glm::uvec2(1032, 1544), glm::uvec2(0xFFFFFFFFu, 772)})
    {
        utils::IntrinsicParams intrinsics(1200, 1100, 1000, 800);
        EXPECT_FALSE(tav_tools::ResolutionMismatchCorrection(resolution, intrinsics,
                                                             tav_tools::IntrinsicCorrectionDirection::ToResolution));
        EXPECT_EQ(intrinsics.fx, 1200.0f);
        EXPECT_EQ(intrinsics.fy, 1100.0f);
        EXPECT_EQ(intrinsics.cx, 1000.0f);
        EXPECT_EQ(intrinsics.cy, 800.0f);
    }
}

TEST(CalibrationMappingTest, RoundTripsKeepTheCoefficientOrder)
{
    // Device order k1, k2, p1, p2, k3, with a sixth the mapping drops.
    tav::api::QurenCalibrationSettings calibration = MakeCalibration(0);
    // A skew entry at (0, 1). The expected matrix further down holds 0 there, so skew does not
    // survive the mapping.
    calibration.CameraMatrix.At(0, 1).value = 0.5;
    calibration.DistortionCoefficients = {0.11, 0.22, 0.33, 0.44, 0.55, 0.66};
    const tesk::ScanCameraParams parameters = tav_tools::GetCameraParams(calibration);
    // The device order k1, k2, p1, p2, k3 lands on the named fields. The sixth coefficient is not
    // read.
    EXPECT_EQ(parameters.k1, 0.11f);
    EXPECT_EQ(parameters.k2, 0.22f);
    EXPECT_EQ(parameters.p1, 0.33f);
    EXPECT_EQ(parameters.p2, 0.44f);
    EXPECT_EQ(parameters.k3, 0.55f);

    const tav::api::QurenCalibrationSettings back = tav_tools::GetCalibrationSettings(parameters);
    // The matrix written back has zero skew and an all-zero third row.
    const double expected[3][3] = {{1200, 0, 1000}, {0, 1100, 800}, {0, 0, 0}};
    ASSERT_EQ(back.CameraMatrix.ElementCount, 9u);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(back.CameraMatrix.At(r, c).value, expected[r][c]) << r << ", " << c;
    // The coefficients come back as 14 entries: the five mapped ones, each rounded through float,
    // then zeros.
    ASSERT_EQ(back.DistortionCoefficients.size(), 14u);
    for (size_t i = 0; i < 14; ++i)
        EXPECT_EQ(back.DistortionCoefficients[i], i < 5 ? double(float(0.11 * double(i + 1))) : 0.0) << i;
    // Focus length and pixel size, which the camera parameters do not carry, come back as -1.
    EXPECT_EQ(back.FocusLength, -1.0);
    EXPECT_EQ(back.PixelSize, tav::api::QurenSize_<double>(-1.0, -1.0));

    tesk::ScanCameraParams original;
    original.fx = 1.5f;
    original.fy = 2.5f;
    original.cx = 3.5f;
    original.cy = 4.5f;
    original.k1 = 0.1f;
    original.k2 = 0.2f;
    original.k3 = 0.3f;
    original.p1 = 0.4f;
    original.p2 = 0.5f;
    // A translation in the view matrix is not carried through the calibration, so the round trip
    // ends with the identity view matrix.
    original.viewMatrix[3] = glm::vec4(1.0f, 2.0f, 3.0f, 1.0f);
    const tesk::ScanCameraParams again = tav_tools::GetCameraParams(tav_tools::GetCalibrationSettings(original));
    // Intrinsics and all five distortion terms survive the round trip exactly.
    EXPECT_EQ(utils::IntrinsicParams(again), utils::IntrinsicParams(original));
    EXPECT_EQ(std::vector<float>({again.k1, again.k2, again.k3, again.p1, again.p2}),
              std::vector<float>({0.1f, 0.2f, 0.3f, 0.4f, 0.5f}));
    EXPECT_EQ(again.viewMatrix, glm::mat4(1.0f));
}

TEST(CalibrationMappingTest, MissingEntriesCountAsZero)
{
    struct Row
    {
        const char* name;
        std::vector<int> matrix; // rows, columns
        std::vector<double> coefficients;
        std::vector<float> expected; // fx, fy, cx, cy, k1, k2, k3, p1, p2
    };
    // Entries are read at (0,0), (1,1), (0,2) and (1,2), and any entry the matrix lacks reads as
    // 0. In TwoByThree, numbered 10 to 15 row by row, that gives fx 10, fy 14, cx 12 and cy 15. In
    // ThreeByTwo column 2 is missing, so cx and cy are 0 while fy is 13. Coefficients fill k1, k2,
    // p1, p2, k3 in that order, so four of them leave k3 at 0.
    const Row rows[] = {
        {"TwoByThree", {2, 3}, {1, 2}, {10, 14, 12, 15, 1, 2, 0, 0, 0}},
        {"OneByOne", {1, 1}, {1, 2, 3, 4}, {10, 0, 0, 0, 1, 2, 0, 3, 4}},
        {"ThreeByTwo", {3, 2}, {}, {10, 13, 0, 0, 0, 0, 0, 0, 0}},
        {"Empty", {0, 0}, {}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        tav::api::QurenCalibrationSettings calibration;
        calibration.CameraMatrix.Resize(row.matrix);
        // Entries numbered 10, 11, ... in row-major order.
        for (size_t i = 0; i < calibration.CameraMatrix.ElementCount; ++i)
            calibration.CameraMatrix.Data[i].value = 10.0 + double(i);
        calibration.DistortionCoefficients = row.coefficients;
        const tesk::ScanCameraParams p = tav_tools::GetCameraParams(calibration);
        EXPECT_EQ(std::vector<float>({p.fx, p.fy, p.cx, p.cy, p.k1, p.k2, p.k3, p.p1, p.p2}), row.expected);
    }
}

TEST(SpaceMappingTest, ToSpaceDefinition)
{
    using Space = tav::api::QurenCoordinateSpace;
    const struct
    {
        int value;
        const char* id;
    } rows[] = {{Space::CameraSpace, "Quren Camera"}, {Space::MarkerSpace, "Quren Marker"},
                {Space::NoValue, nullptr},           {2, nullptr},
                {Space::RobotSpace, nullptr},        {Space::CustomSpace, nullptr},
                {-1, nullptr}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.value);
        const std::optional<utils::SpaceDefinition> space = tav_tools::ToSpaceDefinition(Space(row.value));
        ASSERT_EQ(space.has_value(), row.id != nullptr);
        if (space)
        {
            // A mapped space must equal the definition stored under its id in STANDARD_SPACES.
            EXPECT_TRUE(SameSpace(*space, utils::STANDARD_SPACES.at(row.id)));
        }
    }
}

TEST(SpaceMappingTest, ToQurenCoordinateSpaceIgnoresTheName)
{
    using Space = tav::api::QurenCoordinateSpace;
    // Copies a space and applies one change, so each row differs from a standard space in a single
    // field.
    const auto with = [](utils::SpaceDefinition space, const std::function<void(utils::SpaceDefinition&)>& change) {
        change(space);
        return space;
    };
    const struct
    {
        const char* name;
        utils::SpaceDefinition definition;
        Space::Value expected;
    } rows[] = {
        {"CameraRenamed", with(utils::QUREN_CAMERA_SPACE, [](auto& s) { s.id = "mine"; }), Space::CameraSpace},
        {"MarkerRenamed", with(utils::QUREN_MARKER_SPACE, [](auto& s) { s.id = "Quren Camera"; }),
         Space::MarkerSpace},
        {"TeskCamera", utils::TESK_CAMERA_SPACE, Space::CustomSpace},
        {"TeskMarker", utils::TESK_MARKER_SPACE, Space::CustomSpace},
        {"CameraInMetres", with(utils::QUREN_CAMERA_SPACE, [](auto& s) { s.units = utils::LengthUnit::Meter; }),
         Space::CustomSpace},
        {"CameraLeftHanded", with(utils::QUREN_CAMERA_SPACE, [](auto& s) { s.handedness = 0; }),
         Space::CustomSpace},
        {"CameraAxesAsMarker",
         with(utils::QUREN_CAMERA_SPACE, [](auto& s) { s.category = utils::SpaceCategory::Marker; }),
         Space::CustomSpace},
        {"MarkerOtherForward", with(utils::QUREN_MARKER_SPACE, [](auto& s) { s.forward = utils::Axis::PositiveX; }),
         Space::CustomSpace},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(static_cast<Space::Value>(tav_tools::ToQurenCoordinateSpace(row.definition)), row.expected);
    }
}

// A scan of three points at the given cells of a 1440 x 1080 grid.
tesk::Scan SmallScan(const std::optional<utils::SpaceDefinition>& space)
{
    tesk::Scan scan;
    scan.SetResolution(glm::uvec2(1440, 1080));
    scan.SetSpace(space);
    // The cells include both corners, so a frame built from this scan must cover the whole grid.
    // The x positions 1, 2 and 3 tell the points apart.
    const uint32_t first = scan.AddPointsAt({{0, 0}, {1439, 1079}, {7, 3}});
    for (uint32_t i = 0; i < 3; ++i)
        scan.GetPositions()[first + i] = glm::vec3(float(i + 1), -2.0f, 300.0f);
    return scan;
}

TEST(ScanToTavFrameTest, SensorPoseInTheScannerSpace)
{
    const auto marker = [](utils::LengthUnit units) {
        utils::SpaceDefinition space = utils::QUREN_MARKER_SPACE;
        space.units = units;
        return space;
    };
    const struct
    {
        const char* name;
        utils::SpaceDefinition space;
        glm::dvec3 expected;
    } rows[] = {
        {"QurenMarker", utils::QUREN_MARKER_SPACE, {1, 2, 3}},
        {"MarkerInMetres", marker(utils::LengthUnit::Meter), {1000, 2000, 3000}},
        {"QurenCamera", utils::QUREN_CAMERA_SPACE, {1, 2, 3}},
        // +Y up, -Z forward, metres: y and z turn over.
        {"TeskCamera", utils::TESK_CAMERA_SPACE, {1000, -2000, -3000}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        tesk::Scan scan = SmallScan(row.space);
        scan.SetCameraPosition(glm::vec3(1.0f, 2.0f, 3.0f));
        // Axes given in the scanner camera's basis come back as they are.
        const glm::mat3 axes(glm::vec3(0, 0, 1), glm::vec3(0, 1, 0), glm::vec3(-1, 0, 0));
        scan.SetCameraBasis(axes, utils::QUREN_CAMERA_SPACE);
        LogCapture capture;
        const auto [frame, calibration] = tav_tools::ScanToTavFrame(scan);
        EXPECT_TRUE(capture.Take().empty());
        const tav::api::FrameInfo& info = frame->Info;
        EXPECT_EQ(glm::dvec3(info.SensorPosition.x, info.SensorPosition.y, info.SensorPosition.z), row.expected);
        EXPECT_EQ(glm::dvec3(info.SensorXAxis.x, info.SensorXAxis.y, info.SensorXAxis.z), glm::dvec3(0, 0, 1));
        EXPECT_EQ(glm::dvec3(info.SensorYAxis.x, info.SensorYAxis.y, info.SensorYAxis.z), glm::dvec3(0, 1, 0));
        EXPECT_EQ(glm::dvec3(info.SensorZAxis.x, info.SensorZAxis.y, info.SensorZAxis.z), glm::dvec3(-1, 0, 0));
        // The frame is marked successful with a timestamp of 0, since the scan sets none.
        EXPECT_TRUE(frame->Successful);
        EXPECT_EQ(info.FrameTimestamp, 0.0);
    }
}

TEST(ScanToTavFrameTest, SpacesItCannotPlaceThrow)
{
    utils::SpaceDefinition custom = utils::TESK_CAMERA_SPACE;
    custom.id = "Robot base";
    custom.category = utils::SpaceCategory::Custom;
    LogCapture capture;
    try
    {
        tav_tools::ScanToTavFrame(SmallScan(std::nullopt));
        ADD_FAILURE() << "no exception";
    }
    catch (const std::invalid_argument& error)
    {
        EXPECT_STREQ(error.what(), "Can not retrieve sensor position from scan that has no space defined.");
    }
    // invalid_argument derives from logic_error. Catching it first is what shows the custom-space
    // error is a different logic_error.
    try
    {
        tav_tools::ScanToTavFrame(SmallScan(custom));
        ADD_FAILURE() << "no exception";
    }
    catch (const std::invalid_argument&)
    {
        ADD_FAILURE() << "a custom space is not an invalid argument";
    }
    catch (const std::logic_error& error)
    {
        EXPECT_STREQ(error.what(), "Can not retrieve sensor position from scan defined in space Robot base. Space "
                                   "category must be camera or marker.");
    }
    // Neither refusal logs anything; the errors travel only as exceptions.
    EXPECT_TRUE(capture.Take().empty());
}

TEST(ScanToTavFrameTest, MapsAndValues)
{
    // Only fx, cy and k3 are set. They land at matrix (0,0), matrix (1,2) and coefficient index 4.
    tesk::Scan scan = SmallScan(utils::QUREN_CAMERA_SPACE);
    tesk::ScanCameraParams camera;
    camera.fx = 1500.0f;
    camera.cy = 540.0f;
    camera.k3 = 0.25f;
    scan.SetCameraParams(camera);

    LogCapture capture;
    auto [plain, plainCalibration] = tav_tools::ScanToTavFrame(scan);
    // The scan has no normals, colours or intensities, so those maps stay empty rather than
    // zero-filled.
    EXPECT_EQ(plain->PointCloud.Size, tav::api::QurenSize_<int>(1440, 1080));
    EXPECT_EQ(plain->NormalMap.ElementCount, 0u);
    EXPECT_EQ(plain->Texture.ElementCount, 0u);
    EXPECT_EQ(plain->TextureRGB.ElementCount, 0u);
    EXPECT_EQ(plainCalibration.CameraMatrix.At(0, 0).value, 1500.0);
    EXPECT_EQ(plainCalibration.CameraMatrix.At(1, 2).value, 540.0);
    EXPECT_EQ(plainCalibration.DistortionCoefficients[4], 0.25);
    size_t set = 0;
    for (size_t n = 0; n < plain->PointCloud.ElementCount; ++n)
    {
        const auto& p = plain->PointCloud.Data[n];
        set += p.x != 0.0f || p.y != 0.0f || p.z != 0.0f;
    }
    // Exactly three cells are written. At(3, 7) is row 3, column 7, the cell (7, 3) that holds x
    // 3.
    EXPECT_EQ(set, 3u);
    EXPECT_EQ(plain->PointCloud.At(3, 7).x, 3.0f);
    EXPECT_EQ(plain->PointCloud.At(1079, 1439).x, 2.0f);

    // Colour channels: * 1024, toward zero, low 16 bits; NaN and values past
    // the int32 range end at 0 or saturate instead of being undefined.
    const struct
    {
        float channel;
        unsigned short expected;
    } colours[] = {
        {1.0f, 1024},
        {0.5f, 512},
        {0.0f, 0},
        {65535.0f / 1024.0f, 65535},
        {0.00097f, 0},
        {-0.5f, 65024},
        {64.0f, 0},
        {NaN, 0},
        {1e10f, 65535},
        {-1e10f, 0},
        {std::numeric_limits<float>::infinity(), 65535},
        {-std::numeric_limits<float>::infinity(), 0},
    };
    scan.AddNormals();
    scan.AddColors();
    scan.AddIntensities();
    // Every point starts with zero normals, colours and intensities, so only point 2 differs.
    for (uint32_t i = 0; i < scan.GetSize(); ++i)
    {
        scan.GetNormals()[i] = glm::vec3(0.0f);
        scan.GetColors()[i] = tesk::Color3f();
        scan.GetIntensities()[i] = 0.0f;
    }
    // Worked rows: -0.5 gives -512, whose low 16 bits are 65024, and 64 gives 65536, which wraps
    // to 0. 0.00097 gives 0.99, cut to 0. 1e10 saturates to 2147483647, whose low 16 bits are
    // 65535, and -1e10 to -2147483648, whose low 16 bits are 0.
    for (const auto& row : colours)
    {
        SCOPED_TRACE(row.channel);
        // Point 2 sits at cell (7, 3), read back as At(3, 7). Each row resets the colour so that
        // only g varies.
        scan.GetColors()[2] = tesk::Color3f();
        scan.GetColors()[2].g = row.channel;
        scan.GetNormals()[2] = glm::vec3(0.0f, 0.6f, -0.8f);
        scan.GetIntensities()[2] = 0.5f;
        auto [frame, calibration] = tav_tools::ScanToTavFrame(scan);
        ASSERT_EQ(frame->TextureRGB.Size, tav::api::QurenSize_<int>(1440, 1080));
        EXPECT_EQ(frame->TextureRGB.At(3, 7).g, row.expected);
        EXPECT_EQ(frame->TextureRGB.At(3, 7).r, 0);
        EXPECT_EQ(frame->NormalMap.At(3, 7).z, -0.8f);
        // At(3, 8) holds no point and stays 0.
        EXPECT_EQ(frame->NormalMap.At(3, 8).z, 0.0f);
        // Intensity 0.5 times 65535 is 32767.5, kept as a float level without rounding.
        EXPECT_EQ(frame->Texture.At(3, 7).value, 32767.5f);
    }
    EXPECT_TRUE(capture.Take().empty());
}

// A property stored with another element size than its name promises is
// left out of the frame rather than read as the wrong type.
TEST(ScanToTavFrameTest, MisfitPropertiesAreLeftOut)
{
    tesk::Scan scan = SmallScan(utils::QUREN_CAMERA_SPACE);
    scan.AddProperty(tesk::PointCloud::NORMALS, tesk::DataType::Vec4);
    scan.AddProperty(tesk::PointCloud::INTENSITIES, tesk::DataType::Vec3);
    scan.AddColors();
    for (uint32_t i = 0; i < scan.GetSize(); ++i)
        scan.GetColors()[i] = tesk::Color3f();
    LogCapture capture;
    const auto [frame, calibration] = tav_tools::ScanToTavFrame(scan);
    const std::string source = "tav_tools::ScanToTavFrame";
    EXPECT_EQ(capture.Take(),
              (std::vector<LogLine>{
                  {Type::Warning, "Left out of the frame: property 'normals' holds 16 bytes per point, not 12.", source},
                  {Type::Warning, "Left out of the frame: property 'intensities' holds 12 bytes per point, not 4.",
                   source}}));
    // Both misfit maps stay empty, while the fitting colours and the points still convert.
    EXPECT_EQ(frame->NormalMap.ElementCount, 0u);
    EXPECT_EQ(frame->Texture.ElementCount, 0u);
    EXPECT_EQ(frame->TextureRGB.Size, tav::api::QurenSize_<int>(1440, 1080));
    EXPECT_EQ(frame->PointCloud.At(3, 7).x, 3.0f);
}

// A scan made into a frame and back is the same scan.
TEST(ScanToTavFrameTest, RoundTripThroughAFrame)
{
    tesk::Scan scan;
    scan.SetResolution(glm::uvec2(1440, 1080));
    scan.SetSpace(utils::QUREN_CAMERA_SPACE);
    scan.SetTimestamp(5.0);
    scan.SetCameraBasis(glm::mat3(1.0f), utils::QUREN_CAMERA_SPACE);
    tesk::ScanCameraParams camera;
    camera.fx = 1400.0f;
    camera.fy = 1300.0f;
    camera.cx = 720.0f;
    camera.cy = 540.0f;
    camera.k1 = 0.125f;
    camera.p2 = -0.5f;
    scan.SetCameraParams(camera);
    scan.AddNormals();
    scan.AddColors();
    scan.AddIntensities();
    std::mt19937 random(7);
    std::uniform_int_distribution<uint32_t> column(0, 1439);
    std::uniform_int_distribution<uint32_t> row(0, 1079);
    std::uniform_int_distribution<int> level(0, 65535);
    std::uniform_int_distribution<int> channel(0, 1024);
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    // Values are drawn on the grids both conversions keep exactly: colours in steps of 1/1024 and
    // intensities as levels over 65535. Only intensity is compared with a tolerance.
    for (int i = 0; i < 5000; ++i)
    {
        const uint32_t index = scan.AddPointAt(column(random), row(random));
        // AddPointAt can return INVALID_INDEX, as for a cell already taken, and such draws are
        // skipped. The scan can therefore hold fewer than 5000 points.
        if (index == tesk::Scan::INVALID_INDEX)
            continue;
        // z lies between 0 and 2, which keeps positions off the all-zero value that a frame uses
        // for no point.
        scan.GetPositions()[index] = glm::vec3(coordinate(random), coordinate(random), 1.0f + coordinate(random));
        scan.GetNormals()[index] = glm::vec3(coordinate(random), coordinate(random), coordinate(random));
        scan.GetColors()[index] = tesk::Color3f(channel(random) / 1024.0f, channel(random) / 1024.0f,
                                                channel(random) / 1024.0f);
        scan.GetIntensities()[index] = float(level(random) / 65535.0);
    }

    const auto [frame, calibration] = tav_tools::ScanToTavFrame(scan);
    tesk::Scan back;
    LogCapture capture;
    // The frame's own calibration is passed back, so intrinsics and distortion return unchanged.
    ASSERT_TRUE(tav_tools::TavFrameToScan(*frame, calibration, back, {}));
    EXPECT_TRUE(capture.Take().empty());
    EXPECT_EQ(back.GetResolution(), scan.GetResolution());
    ASSERT_EQ(back.GetSize(), scan.GetSize());
    ASSERT_TRUE(back.HasSpace());
    // The identity basis set in the camera space gives the identity pose, so the space comes back
    // as the scanner camera space.
    EXPECT_TRUE(SameSpace(*back.GetSpace(), utils::QUREN_CAMERA_SPACE));
    EXPECT_EQ(utils::IntrinsicParams(back.GetCameraParams()), utils::IntrinsicParams(camera));
    EXPECT_EQ(back.GetCameraParams().k1, 0.125f);
    EXPECT_EQ(back.GetCameraParams().p2, -0.5f);
    size_t mismatches = 0;
    for (uint32_t i = 0; i < scan.GetSize(); ++i)
    {
        // Points are matched by cell rather than by index, so the order of points in back does not
        // matter.
        const uint32_t j = back.GetPointAt(scan.GetCoords()[i]);
        if (j == tesk::Scan::INVALID_INDEX)
        {
            ++mismatches;
            continue;
        }
        mismatches += back.GetPositions()[j] != scan.GetPositions()[i];
        mismatches += back.GetNormals()[j] != scan.GetNormals()[i];
        mismatches += back.GetColors()[j] != scan.GetColors()[i];
        // Intensity makes a round trip through a level and float division, so it is compared
        // within 1e-6.
        mismatches += std::abs(back.GetIntensities()[j] - scan.GetIntensities()[i]) > 1e-6f;
    }
    EXPECT_EQ(mismatches, 0u);
}

} // namespace
