/*
 * Tests the conversions between the library's scans and point clouds and PCL clouds of
 * PointXYZINormal. TeskScanToPcl writes an organised cloud with one point per grid cell, with NaN
 * fields in free cells. PclToTeskScan and PclToTeskPointCloud read such a cloud back, keep only
 * the valid points and number them in row order. TwoByTwo builds the small scan most tests start
 * from, and Bits compares float bit patterns so that NaN contents can be checked. The tests also
 * fix how unorganised clouds, grids with a zero side and clouds with fewer points than width ×
 * height are handled, and that a refused scan conversion leaves its target untouched.
 */
#include <tesk/core/PclConversions.h>

#include <tesk/core/Scan.h>

#include "TestUtil.h"

#include <pcl/exceptions.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

using PclCloud = pcl::PointCloud<pcl::PointXYZINormal>;
using tesk::conversions::PclToTeskPointCloud;
using tesk::conversions::PclToTeskScan;
using tesk::conversions::TeskScanToPcl;

// Used to spoil one coordinate of a point so that the reader has to treat that point as invalid.
const float NaN = std::numeric_limits<float>::quiet_NaN();

// Copies the float's bytes into an integer, because EXPECT_EQ on the floats themselves can never
// pass for NaN, since NaN compares unequal even to itself.
uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

// Free cells carry the quiet NaN 0x7FC00000 in every field but curvature.
void ExpectFreeCell(const pcl::PointXYZINormal& p)
{
    // Curvature is not in the list, so whatever the conversion writes there goes unchecked.
    for (float f : {p.x, p.y, p.z, p.normal_x, p.normal_y, p.normal_z, p.intensity})
        EXPECT_EQ(Bits(f), 0x7FC00000u);
}

// A 2 × 2 grid with points only on the diagonal: (0, 0) gets index 0 and (1, 1) gets index 1,
// while (1, 0) and (0, 1) stay free.
tesk::Scan TwoByTwo()
{
    tesk::Scan scan;
    scan.SetResolution({2, 2});
    scan.AddPointAt(0, 0);
    scan.AddPointAt(1, 1);
    scan.GetPositions()[0] = glm::vec3(1, 2, 3);
    scan.GetPositions()[1] = glm::vec3(4, 5, 6);
    return scan;
}

TEST(PclConversionsTest, ScanToOrganisedCloud)
{
    const PclCloud cloud = TeskScanToPcl(TwoByTwo());
    EXPECT_EQ(cloud.width, 2u);
    EXPECT_EQ(cloud.height, 2u);
    ASSERT_EQ(cloud.size(), 4u);
    // An organised cloud with free cells holds NaN points, so it cannot be dense.
    EXPECT_FALSE(cloud.is_dense);
    // Nothing of the scan's camera reaches the PCL header or sensor pose: sequence, stamp and
    // frame id keep their defaults, the origin is zero and the orientation is the identity.
    EXPECT_EQ(cloud.header.seq, 0u);
    EXPECT_EQ(cloud.header.stamp, 0u);
    EXPECT_EQ(cloud.header.frame_id, "");
    EXPECT_EQ(cloud.sensor_origin_, Eigen::Vector4f::Zero());
    EXPECT_TRUE(cloud.sensor_orientation_.isApprox(Eigen::Quaternionf::Identity()));

    // PCL's at() takes the column first, so (1, 0) and (0, 1) are the two free cells of the
    // fixture.
    ExpectFreeCell(cloud.at(1, 0));
    ExpectFreeCell(cloud.at(0, 1));
    const auto& a = cloud.at(0, 0);
    const auto& b = cloud.at(1, 1);
    EXPECT_EQ(glm::vec3(a.x, a.y, a.z), glm::vec3(1, 2, 3));
    EXPECT_EQ(glm::vec3(b.x, b.y, b.z), glm::vec3(4, 5, 6));
    // No normals, no intensities in the scan: NaN.
    for (const auto* p : {&a, &b})
        for (float f : {p->normal_x, p->normal_y, p->normal_z, p->intensity})
            EXPECT_TRUE(std::isnan(f));
}

TEST(PclConversionsTest, OrganisedCloudBackToScan)
{
    tesk::Scan scan;
    scan.SetCameraPosition({1, 2, 3});
    tesk::ScanCameraParams params;
    params.fx = 500;
    params.cy = 240;
    const utils::SpaceDefinition space = utils::QUREN_CAMERA_SPACE;
    // The grid and the points come from the cloud, while the space and the camera parameters come
    // from the arguments; only fx and cy are set, so that the checks below can see them arrive.
    ASSERT_TRUE(PclToTeskScan(TeskScanToPcl(TwoByTwo()), space, params, scan));
    EXPECT_EQ(scan.GetResolution(), glm::uvec2(2, 2));
    ASSERT_EQ(scan.GetSize(), 2u);
    EXPECT_EQ(scan.GetPointAt(0, 0), 0u);
    EXPECT_EQ(scan.GetPointAt(1, 1), 1u);
    EXPECT_FALSE(scan.IsPointAt(1, 0));
    EXPECT_FALSE(scan.IsPointAt(0, 1));
    EXPECT_EQ(scan.GetPositions()[1], glm::vec3(4, 5, 6));
    // The reader adds normal and intensity columns even when the cloud only has NaN for them, and
    // it carries the NaN through.
    ASSERT_TRUE(scan.HasNormals() && scan.HasIntensities());
    EXPECT_TRUE(std::isnan(scan.GetNormals()[0].x));
    EXPECT_TRUE(std::isnan(scan.GetIntensities()[1]));

    EXPECT_EQ(scan.GetSpaceId(), "Quren Camera");
    const utils::BasisDefinition basis = scan.GetCameraBasisDefinition();
    EXPECT_EQ(basis.id, "Quren Camera");
    EXPECT_EQ(basis.up, space.up);
    EXPECT_EQ(basis.forward, space.forward);
    EXPECT_EQ(basis.handedness, space.handedness);
    EXPECT_EQ(scan.GetCameraParams().fx, 500.0f);
    EXPECT_EQ(scan.GetCameraParams().cy, 240.0f);
    // The camera position is not part of the cloud and stays.
    EXPECT_EQ(scan.GetCameraPosition(), glm::vec3(1, 2, 3));
}

TEST(PclConversionsTest, RoundTripKeepsValidPointsAtTheirCells)
{
    const uint32_t w = 64, h = 48;
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> value(-5.0f, 5.0f);
    std::uniform_int_distribution<int> kind(0, 9);
    tesk::Scan scan;
    scan.SetResolution({w, h});
    scan.AddNormals();
    scan.AddIntensities();
    // 0: free cell, 1: at the origin, 2: a NaN coordinate, else a measurement.
    std::vector<int> kinds(w * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            const int k = kinds[y * w + x] = kind(rng);
            if (k == 0)
                continue;
            const uint32_t i = scan.AddPointAt(x, y);
            glm::vec3 p(value(rng), value(rng), value(rng));
            if (k == 1)
                p = glm::vec3(0.0f, -1e-8f, 1e-9f);
            if (k == 2)
                p[x % 3] = NaN;
            scan.GetPositions()[i] = p;
            scan.GetNormals()[i] = glm::vec3(value(rng), value(rng), value(rng));
            scan.GetIntensities()[i] = value(rng);
        }

    tesk::Scan back;
    // The trip goes out through PCL and straight back, with default camera parameters.
    ASSERT_TRUE(PclToTeskScan(TeskScanToPcl(scan), utils::TESK_CAMERA_SPACE, tesk::ScanCameraParams(), back));
    ASSERT_EQ(back.GetResolution(), scan.GetResolution());
    uint32_t valid = 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            const int k = kinds[y * w + x];
            if (k <= 2)
            {
                ASSERT_FALSE(back.IsPointAt(x, y)) << x << ", " << y;
                continue;
            }
            // Cells were added in row order here, so scan indices already run in row order. The
            // back index j must still count only the valid cells, skipping those of kinds 0 to 2.
            const uint32_t i = scan.GetPointAt(x, y);
            const uint32_t j = back.GetPointAt(x, y);
            // Row order gives the points their indices.
            ASSERT_EQ(j, valid++);
            ASSERT_EQ(back.GetPositions()[j], scan.GetPositions()[i]);
            ASSERT_EQ(back.GetNormals()[j], scan.GetNormals()[i]);
            ASSERT_EQ(back.GetIntensities()[j], scan.GetIntensities()[i]);
        }
    EXPECT_EQ(back.GetSize(), valid);

    // The same cloud as a plain point cloud: the valid points in row order.
    tesk::PointCloud cloud;
    // The capacity equals the size, so the reader reserves no extra room. The space passed in
    // becomes the cloud's space.
    PclToTeskPointCloud(TeskScanToPcl(scan), utils::TESK_MARKER_SPACE, cloud);
    ASSERT_EQ(cloud.GetSize(), valid);
    EXPECT_EQ(cloud.GetCapacity(), valid);
    for (uint32_t j = 0; j < valid; ++j)
        ASSERT_EQ(cloud.GetPositions()[j], back.GetPositions()[j]);
    EXPECT_EQ(cloud.GetSpaceId(), "TESK Marker");
    // Passing no space on a later call also removes the space set by the previous call.
    PclToTeskPointCloud(TeskScanToPcl(scan), std::nullopt, cloud);
    EXPECT_FALSE(cloud.HasSpace());
}

TEST(PclConversionsTest, EveryPointInvalid)
{
    // Default-constructed points lie at the origin, which the reader drops. Together with the NaN
    // point this leaves no valid point at all.
    PclCloud cloud(3, 2, pcl::PointXYZINormal());
    cloud.at(0, 0).x = NaN;
    tesk::PointCloud points;
    PclToTeskPointCloud(cloud, std::nullopt, points);
    EXPECT_EQ(points.GetSize(), 0u);
    // Even with zero points, the positions, normals and intensities properties are created.
    EXPECT_TRUE(points.HasProperty("positions") && points.HasNormals() && points.HasIntensities());
    tesk::Scan scan;
    ASSERT_TRUE(PclToTeskScan(cloud, utils::TESK_CAMERA_SPACE, tesk::ScanCameraParams(), scan));
    EXPECT_EQ(scan.GetSize(), 0u);
    // The scan keeps the 3 × 2 grid although it holds no points.
    EXPECT_EQ(scan.GetResolution(), glm::uvec2(3, 2));
}

TEST(PclConversionsTest, UnorganisedCloudsAndFlatScans)
{
    const std::string unorganised = "Can't use 2D indexing with an unorganized point cloud";
    tesk::Scan flat;
    flat.SetResolution({3, 1});
    flat.AddPointAt(1, 0);
    flat.GetPositions()[0] = glm::vec3(1, 1, 1);
    try
    {
        // A scan one row high becomes a PCL cloud of height 1, which PCL treats as unorganised, so
        // the 2-D writes throw.
        TeskScanToPcl(flat);
        FAIL() << "no exception";
    }
    catch (const pcl::UnorganizedPointCloudException& e)
    {
        EXPECT_NE(std::string(e.what()).find(unorganised), std::string::npos);
    }
    // A grid with a zero side does not throw: it yields an empty cloud that still reports the
    // given width and height.
    for (glm::uvec2 size : {glm::uvec2(0, 0), glm::uvec2(0, 1), glm::uvec2(5, 0)})
    {
        tesk::Scan empty;
        empty.SetResolution(size);
        const PclCloud cloud = TeskScanToPcl(empty);
        EXPECT_EQ(cloud.size(), 0u);
        EXPECT_EQ(cloud.width, size.x);
        EXPECT_EQ(cloud.height, size.y);
    }

    // A scan is not touched by a refused conversion.
    PclCloud row(4, 1, pcl::PointXYZINormal());
    // Giving the row one non-zero point means the refusal comes from its shape, not from every
    // point being invalid.
    row.at(2).x = 1.0f;
    tesk::Scan scan = TwoByTwo();
    {
        tesk_test::LogCapture log;
        // The refusal returns false and logs exactly one error from the scan converter.
        EXPECT_FALSE(PclToTeskScan(row, utils::TESK_CAMERA_SPACE, tesk::ScanCameraParams(), scan));
        EXPECT_EQ(log.Count(utils::LogEntry::Type::Error,
                            "Can not convert pcl point cloud to scan, point cloud is not organized.",
                            "utils::PclToTesk"),
                  1u);
    }
    // The scan still holds TwoByTwo's points at their cells.
    EXPECT_EQ(scan.GetSize(), 2u);
    EXPECT_EQ(scan.GetPointAt(1, 1), 1u);

    // The point cloud conversion lets PCL's exception out, after clearing.
    tesk::PointCloud points;
    // Three points give the clearing something to remove.
    points.Resize(3);
    EXPECT_THROW(PclToTeskPointCloud(row, std::nullopt, points), pcl::UnorganizedPointCloudException);
    // The cloud is emptied before the exception escapes, and its normal column survives.
    EXPECT_EQ(points.GetSize(), 0u);
    EXPECT_TRUE(points.HasNormals());
}

TEST(PclConversionsTest, CloudsWithFewerPointsThanTheirGridAreRefused)
{
    // The 2-D access checks only the point count; a grid larger than the
    // points would wrap its 32-bit index and be read out of place.
    PclCloud lying(2, 2, pcl::PointXYZINormal());
    lying.width = 65536;
    // Worked through: 65536 × 65537 = 4295032832, which in 32 bits is 65536. That is still far
    // more than the four points held.
    lying.height = 65537;
    for (auto& p : lying.points)
        p.x = 1.0f;
    tesk_test::LogCapture log;
    tesk::Scan scan;
    EXPECT_FALSE(PclToTeskScan(lying, utils::TESK_CAMERA_SPACE, tesk::ScanCameraParams(), scan));
    tesk::PointCloud points;
    PclToTeskPointCloud(lying, std::nullopt, points);
    EXPECT_EQ(points.GetSize(), 0u);
    // Each conversion refuses the cloud with one log message. The point cloud conversion returns
    // nothing instead of throwing here.
    EXPECT_EQ(log.Count(), 2u);
}

} // namespace
