#include <tesk/core/PclConversions.h>

#include <tesk/core/Scan.h>

#include <kitbase/Log.h>

#include <pcl/exceptions.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>

namespace tesk::conversions {

namespace {

using PclCloud = pcl::PointCloud<pcl::PointXYZINormal>;

// (column, row, index the point will get) -> take it.
using PointFilter = std::function<bool(uint32_t, uint32_t, uint32_t)>;

bool IsValid(const pcl::PointXYZINormal& p)
{
    if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z))
        return false;
    return !(std::fabs(p.x) < FLT_EPSILON && std::fabs(p.y) < FLT_EPSILON && std::fabs(p.z) < FLT_EPSILON);
}

// The two-dimensional access indexes row * width + column in 32 bits and
// checks only against the point count: a cloud whose width × height exceeds
// its points would wrap around and hand out more points than were reserved.
bool HasAllGridPoints(const PclCloud& cloud)
{
    const uint64_t cells = static_cast<uint64_t>(cloud.width) * cloud.height;
    return cells <= cloud.points.size() && cells <= std::numeric_limits<uint32_t>::max();
}

// The target has room for every point of the cloud; the data pointers are
// fetched once and stay valid because nothing below grows it beyond that.
uint32_t CopyValidPclPoints(const PclCloud& cloud, tesk::PointCloud& target, const PointFilter& filter)
{
    // The callers made the three properties with their standard layouts; a
    // buffer that could not be allocated is the only way a view comes back empty.
    glm::vec3* positions = target.View<glm::vec3>(tesk::PointCloud::POSITIONS).data;
    glm::vec3* normals = target.View<glm::vec3>(tesk::PointCloud::NORMALS).data;
    float* intensities = target.View<float>(tesk::PointCloud::INTENSITIES).data;
    if (positions == nullptr || normals == nullptr || intensities == nullptr)
        return 0;
    uint32_t i = 0;
    for (uint32_t r = 0; r < cloud.height; ++r)
    {
        for (uint32_t c = 0; c < cloud.width; ++c)
        {
            const pcl::PointXYZINormal& p = cloud.at(static_cast<int>(c), static_cast<int>(r));
            if (!IsValid(p))
                continue;
            if (filter && !filter(c, r, i))
                continue;
            positions[i] = glm::vec3(p.x, p.y, p.z);
            normals[i] = glm::vec3(p.normal_x, p.normal_y, p.normal_z);
            intensities[i] = p.intensity;
            ++i;
        }
    }
    return i;
}

} // namespace

PclCloud TeskScanToPcl(const tesk::Scan& scan)
{
    const uint32_t width = scan.GetWidth();
    const uint32_t height = scan.GetHeight();
    PclCloud cloud;
    cloud.header.seq = 0;
    cloud.header.stamp = 0;
    cloud.header.frame_id.clear();
    cloud.is_dense = false;

    const char* source = "tesk::conversions::TeskScanToPcl";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const tesk::PropertyView<const glm::vec3> positionView = scan.View<glm::vec3>(tesk::PointCloud::POSITIONS);
    const tesk::PropertyView<const glm::vec3> normalView = scan.View<glm::vec3>(tesk::PointCloud::NORMALS);
    const tesk::PropertyView<const float> intensityView = scan.View<float>(tesk::PointCloud::INTENSITIES);
    // Without readable positions there is nothing to convert.
    if (positionView.IsMisfit())
    {
        ulog::Fail("Can not convert scan: " + positionView.DescribeMisfit() + ".", source);
        return cloud;
    }
    // Normals or intensities of another layout are not read; the points still
    // travel, with NaN where those values would be, as for a scan without them.
    if (normalView.IsMisfit())
        ulog::Fail("Can not convert the normals: " + normalView.DescribeMisfit() + "; they become NaN.", source);
    if (intensityView.IsMisfit())
        ulog::Fail("Can not convert the intensities: " + intensityView.DescribeMisfit() + "; they become NaN.",
                   source);
    cloud.points.resize(static_cast<size_t>(width) * height);
    cloud.width = width;
    cloud.height = height;
    const glm::vec3* positions = positionView.data;
    const glm::vec3* normals = normalView.data;
    const float* intensities = intensityView.data;
    for (uint32_t y = 0; y < height; ++y)
    {
        for (uint32_t x = 0; x < width; ++x)
        {
            // Throws for a scan of height 1: PCL has no 2-D access to such a cloud.
            pcl::PointXYZINormal& p = cloud.at(static_cast<int>(x), static_cast<int>(y));
            const uint32_t index = scan.GetPointAt(x, y);
            if (index == tesk::Scan::INVALID_INDEX || positions == nullptr)
            {
                p.x = p.y = p.z = nan;
                p.normal_x = p.normal_y = p.normal_z = nan;
                p.intensity = nan;
                continue;
            }
            p.x = positions[index].x;
            p.y = positions[index].y;
            p.z = positions[index].z;
            p.intensity = intensities != nullptr ? intensities[index] : nan;
            p.normal_x = normals != nullptr ? normals[index].x : nan;
            p.normal_y = normals != nullptr ? normals[index].y : nan;
            p.normal_z = normals != nullptr ? normals[index].z : nan;
        }
    }
    return cloud;
}

void PclToTeskPointCloud(const PclCloud& cloud, std::optional<utils::SpaceDefinition> space, tesk::PointCloud& out)
{
    out.Clear();
    out.AddProperty(tesk::PointCloud::NORMALS, tesk::DataType::Vec3);
    out.AddProperty(tesk::PointCloud::INTENSITIES, tesk::DataType::Float);
    // An unorganised cloud is left to the first 2-D access, which throws.
    if (cloud.height >= 2 && !HasAllGridPoints(cloud))
    {
        ulog::Fail("Can not convert pcl point cloud, it has fewer points than width x height.",
                   "utils::PclToTesk");
        return;
    }
    out.Reserve(cloud.height * cloud.width);
    const uint32_t n = CopyValidPclPoints(cloud, out, nullptr);
    out.Resize(n);
    out.ShrinkToFit();
    out.SetSpace(std::move(space));
}

bool PclToTeskScan(const PclCloud& cloud, utils::SpaceDefinition space, const tesk::ScanCameraParams& params,
                   tesk::Scan& out)
{
    if (cloud.height < 2)
    {
        ulog::Fail("Can not convert pcl point cloud to scan, point cloud is not organized.", "utils::PclToTesk");
        return false;
    }
    if (!HasAllGridPoints(cloud))
    {
        ulog::Fail("Can not convert pcl point cloud to scan, it has fewer points than width x height.",
                   "utils::PclToTesk");
        return false;
    }
    out.Clear();
    out.AddProperty(tesk::PointCloud::NORMALS, tesk::DataType::Vec3);
    out.AddProperty(tesk::PointCloud::INTENSITIES, tesk::DataType::Float);
    // Room for every point, so the copy's data pointers stay valid while
    // AddPointAt grows the scan (points beyond width × height are never read).
    const uint64_t cells = static_cast<uint64_t>(cloud.width) * cloud.height;
    out.Reserve(static_cast<uint32_t>(std::min<uint64_t>(cloud.points.size(), cells)));
    out.SetResolution(glm::uvec2(cloud.width, cloud.height));
    // Points arrive in row order, so each one's cell receives exactly the index
    // the copy gives it.
    CopyValidPclPoints(cloud, out, [&out](uint32_t c, uint32_t r, uint32_t) {
        out.AddPointAt(c, r);
        return true;
    });
    out.SetSpace(space);
    out.SetCameraBasis(glm::mat3(1.0f), static_cast<const utils::BasisDefinition&>(space));
    out.SetCameraParams(params);
    return true;
}

} // namespace tesk::conversions
