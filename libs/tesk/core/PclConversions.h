#pragma once

#include <tesk/core/SpaceDefinition.h>
#include <tesk/tesk_export.h>

#include <optional>

// The point cloud library's own forward declarations: callers that convert
// include <pcl/point_cloud.h> and <pcl/point_types.h> themselves, so nobody
// else pays for those headers.
namespace pcl {
struct PointXYZINormal;
template <typename PointT>
class PointCloud;
} // namespace pcl

namespace tesk {

class PointCloud;
class Scan;
struct ScanCameraParams;

namespace conversions {

// Organised clouds only, in either direction: PCL column = scan x, PCL row =
// scan y. Positions, normals and intensities travel; other properties do not.
// A PCL point with a NaN coordinate or at the origin marks a cell without a
// measurement.

// Free cells become all-NaN points; absent normals or intensities become NaN,
// and so do ones of another layout than three floats and one float (logged).
// "positions" of another layout: an empty cloud, logged.
// A scan of height 1 is not organised: throws pcl::UnorganizedPointCloudException.
TESK_EXPORT pcl::PointCloud<pcl::PointXYZINormal> TeskScanToPcl(const tesk::Scan& scan);

// Clears out and fills it with the valid points in row order, with "normals"
// and "intensities". An unorganised cloud throws
// pcl::UnorganizedPointCloudException once out has been cleared.
TESK_EXPORT void PclToTeskPointCloud(const pcl::PointCloud<pcl::PointXYZINormal>& cloud,
                                     std::optional<utils::SpaceDefinition> space, tesk::PointCloud& out);

// Rebuilds out from the cloud: resolution, the valid points at their cells,
// the space and a camera basis in that space's axes, the camera parameters.
// The camera position is kept. False, with out untouched, for an unorganised
// cloud or one with fewer points than width × height.
TESK_EXPORT bool PclToTeskScan(const pcl::PointCloud<pcl::PointXYZINormal>& cloud, utils::SpaceDefinition space,
                               const tesk::ScanCameraParams& params, tesk::Scan& out);

} // namespace conversions
} // namespace tesk
