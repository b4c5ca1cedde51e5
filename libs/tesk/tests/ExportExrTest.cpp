/*
 * Tests the EXR scan writer, which stores a scan as one float image per property (positions,
 * normals, colours, intensities) at the scan's grid resolution. Each point sits at its grid cell
 * and unused cells stay zero. Images are read back with OpenCV and headers are inspected with
 * exrheader. Other tests check how output names derive from the given path, and that failures
 * return false with the expected log. The last check confirms that point clouds have no exr
 * exporter.
 */
#include <tesk/io/Export.h>
#include <tesk/io/ExportExr.h>

#include <tesk/core/PointCloud.h>
#include <tesk/core/Scan.h>

#include "TestUtil.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sys/stat.h>

namespace {

using tesk_test::LogCapture;

using tesk_test::ScratchPath;
using Type = utils::LogEntry::Type;

bool Exists(const std::string& path)
{
    struct stat status {};
    // stat returns 0 whenever the path names an existing entry.
    return ::stat(path.c_str(), &status) == 0;
}

// A width × height scan with count points at distinct random cells; every
// property value is derived from the point index so a pixel can be checked.
tesk::Scan MakeScan(uint32_t width, uint32_t height, uint32_t count, bool allProperties)
{
    tesk::Scan scan;
    scan.SetResolution({width, height});
    // Seed 7 makes the chosen cells the same on every run.
    std::mt19937 random(7);
    std::vector<glm::uvec2> cells;
    std::vector<bool> used(size_t(width) * height, false);
    // Rejection sampling draws cells until count distinct ones are found; this ends only if count
    // ≤ width × height.
    while (cells.size() < count)
    {
        const glm::uvec2 cell(random() % width, random() % height);
        if (!used[size_t(cell.y) * width + cell.x])
        {
            used[size_t(cell.y) * width + cell.x] = true;
            cells.push_back(cell);
        }
    }
    scan.AddPointsAt(cells);
    if (allProperties)
    {
        scan.AddNormals();
        scan.AddColors();
        scan.AddIntensities();
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        // Point i gets position (i+1, -i, 0.5i) and intensity 2i+1; point 0 gives (1,0,0) and 1.
        // Every intensity is at least 1, so the nonzero intensity pixels equal the point count.
        scan.GetPositions()[i] = glm::vec3(i + 1.0f, -float(i), 0.5f * i);
        if (allProperties)
        {
            scan.GetNormals()[i] = glm::vec3(0.0f, 1.0f, float(i % 3));
            scan.GetColors()[i] = tesk::Color3f(0.1f, 0.5f, 0.9f);
            scan.GetIntensities()[i] = 2.0f * i + 1.0f;
        }
    }
    return scan;
}

TEST(ExportExrScan, ImagesHoldEveryPropertyOnTheGrid)
{
    const tesk::Scan scan = MakeScan(640, 480, 1000, true);
    const std::string base = ScratchPath("scan");
    for (const char* suffix : {"_positions.exr", "_normals.exr", "_colors.exr", "_intensities.exr"})
        std::remove((base + suffix).c_str());
    ASSERT_TRUE(tesk::ExportScan(scan, base + ".exr"));

    // IMREAD_UNCHANGED keeps the 32-bit float type and the channel count.
    const cv::Mat positions = cv::imread(base + "_positions.exr", cv::IMREAD_UNCHANGED);
    const cv::Mat normals = cv::imread(base + "_normals.exr", cv::IMREAD_UNCHANGED);
    const cv::Mat colors = cv::imread(base + "_colors.exr", cv::IMREAD_UNCHANGED);
    const cv::Mat intensities = cv::imread(base + "_intensities.exr", cv::IMREAD_UNCHANGED);
    for (const cv::Mat* image : {&positions, &normals, &colors})
    {
        ASSERT_EQ(image->rows, 480);
        ASSERT_EQ(image->cols, 640);
        ASSERT_EQ(image->type(), CV_32FC3);
    }
    ASSERT_EQ(intensities.rows, 480);
    ASSERT_EQ(intensities.type(), CV_32FC1);

    // Every point at its cell, nothing elsewhere.
    EXPECT_EQ(cv::countNonZero(intensities), 1000);
    // Coordinates come from GetCoords, and OpenCV's at(y, x) takes the row first, so cell.y is the
    // row.
    for (uint32_t i = 0; i < scan.GetSize(); ++i)
    {
        const glm::uvec2 cell = scan.GetCoords()[i];
        const int y = int(cell.y), x = int(cell.x);
        ASSERT_EQ(positions.at<cv::Vec3f>(y, x), cv::Vec3f(i + 1.0f, -float(i), 0.5f * i)) << i;
        ASSERT_EQ(normals.at<cv::Vec3f>(y, x), cv::Vec3f(0.0f, 1.0f, float(i % 3))) << i;
        ASSERT_EQ(intensities.at<float>(y, x), 2.0f * i + 1.0f) << i;
    }
    const glm::uvec2 first = scan.GetCoords()[0];
    // All points share one colour, so checking the first point's cell is enough.
    EXPECT_EQ(colors.at<cv::Vec3f>(int(first.y), int(first.x)), cv::Vec3f(0.1f, 0.5f, 0.9f));

    // The file's own channels, by the OpenEXR tools: r of a colour lands in B.
    const std::string header = tesk_test::Run("exrheader '" + base + "_colors.exr'");
    EXPECT_NE(header.find("B, 32-bit floating-point"), std::string::npos) << header;
    EXPECT_NE(header.find("R, 32-bit floating-point"), std::string::npos);
    // A data window from (0 0) to (639 479) is the full 640 × 480 grid.
    EXPECT_NE(header.find("(0 0) - (639 479)"), std::string::npos);
    const std::string one = tesk_test::Run("exrheader '" + base + "_intensities.exr'");
    EXPECT_NE(one.find("Y, 32-bit floating-point"), std::string::npos) << one;
    // Intensities are one Y channel, with no G channel.
    EXPECT_EQ(one.find("G, 32-bit"), std::string::npos);
}

TEST(ExportExrScan, FileNamesFollowTheFirstExr)
{
    const std::string dir = ScratchPath("names");
    // The a.exr.d and OUT folders must exist for the third and fourth cases to be writable.
    tesk_test::Run("rm -rf '" + dir + "' && mkdir -p '" + dir + "/a.exr.d' '" + dir + "/OUT'");
    const tesk::Scan scan = MakeScan(4, 3, 5, false);
    // "plain" gets the suffix appended. ".../a.exr.d/scan.exr" is cut at the first ".exr" anywhere
    // in the path, giving ".../a". Upper-case ".EXR" is not matched, so "SCAN.EXR" keeps it and
    // gains the suffix.
    const struct
    {
        std::string path;
        std::string written;
    } cases[] = {
        {dir + "/scan.exr", dir + "/scan_positions.exr"},
        {dir + "/plain", dir + "/plain_positions.exr"},
        {dir + "/a.exr.d/scan.exr", dir + "/a_positions.exr"},
        {dir + "/OUT/SCAN.EXR", dir + "/OUT/SCAN.EXR_positions.exr"},
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(tesk::ExportExrScan(scan, c.path)) << c.path;
        EXPECT_TRUE(Exists(c.written)) << c.written;
    }
    // Without normals, colours and intensities only the positions are written.
    EXPECT_FALSE(Exists(dir + "/scan_normals.exr"));
    EXPECT_FALSE(Exists(dir + "/scan_colors.exr"));
    EXPECT_FALSE(Exists(dir + "/scan_intensities.exr"));
}

TEST(ExportExrScan, FailuresAreFalse)
{
    // A folder that does not exist: the codec cannot open the file.
    LogCapture log;
    EXPECT_FALSE(tesk::ExportExrScan(MakeScan(4, 3, 5, true), ScratchPath("missing") + "/dir/scan.exr"));
    // An empty grid is refused by the codec with an exception, logged.
    log.Clear();
    tesk::Scan empty;
    // A default scan has an empty grid.
    EXPECT_FALSE(tesk::ExportExrScan(empty, ScratchPath("empty.exr")));
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Messages()[0].type, Type::Critical);
    EXPECT_EQ(log.Messages()[0].caller, "tesk::ExportExrScan");
    EXPECT_EQ(log.Messages()[0].message.rfind("Failed to export EXR scan: ", 0), 0u);

    // Only scans go to exr.
    log.Clear();
    tesk::PointCloud cloud;
    // The failure is reported by ExportPointCloud's dispatch, not by the EXR writer.
    EXPECT_FALSE(tesk::ExportPointCloud(cloud, ScratchPath("cloud.exr")));
    EXPECT_EQ(log.Count(Type::Error, "Point cloud export failed: There is no exporter for file type \"exr\".",
                        "tesk::ExportPointCloud"),
              1u);
}

} // namespace
