#include <tesk/core/PointCloudOperations.h>

#include <tesk/core/ColorMap.h>
#include <tesk/core/Octree.h>

#include <kitbase/Log.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tesk {

namespace {

// Below this many points a loop runs on the calling thread: starting a team
// costs more than the work, and far more on a busy machine.
constexpr int64_t PARALLEL_MINIMUM = 16384;

// Positions and their count; no positions property means no points.
struct PositionView
{
    const glm::vec3* data = nullptr;
    uint32_t size = 0;
};

// Positions of another layout are refused like absent ones, with the reason
// logged under the operation's name.
PositionView ViewPositions(const PointCloud& cloud, const char* source)
{
    const PropertyView<const glm::vec3> view = cloud.View<glm::vec3>(PointCloud::POSITIONS);
    if (view.IsMisfit())
        ulog::Fail("Can not read the points: " + view.DescribeMisfit() + ".", source);
    return view.data != nullptr ? PositionView{view.data, cloud.GetSize()} : PositionView{};
}

bool IsBlack(const Color3f& c)
{
    return std::fabs(c.r) <= 1e-6f && std::fabs(c.g) <= 1e-6f && std::fabs(c.b) <= 1e-6f;
}

uint32_t SamplingStride(uint32_t step, uint32_t n)
{
    return std::min(std::max(step, 1u), std::max(n / 10u, 1u));
}

} // namespace

geom::TAabb<3, float> GetPointCloudAabb(const PointCloud& cloud)
{
    geom::TAabb<3, float> box;
    box.min = glm::vec3(FLT_MAX);
    box.max = glm::vec3(-FLT_MAX);
    const PositionView positions = ViewPositions(cloud, "tesk::GetPointCloudAabb");
    for (uint32_t i = 0; i < positions.size; ++i)
    {
        box.min = glm::min(box.min, positions.data[i]);
        box.max = glm::max(box.max, positions.data[i]);
    }
    return box;
}

void ErasePointsOutsideAabb(const geom::TAabb<3, float>& box, PointCloud& cloud)
{
    const char* source = "tesk::ErasePointsOutsideAabb";
    const PositionView positions = ViewPositions(cloud, source);
    if (positions.size == 0)
    {
        ulog::Info("The AABB cropping removed 0 of 0 points.", source);
        return;
    }
    std::vector<uint32_t> outside;
    for (uint32_t i = 0; i < positions.size; ++i)
    {
        const glm::vec3& p = positions.data[i];
        if (p.x < box.min.x || p.y < box.min.y || p.z < box.min.z || p.x > box.max.x || p.y > box.max.y ||
            p.z > box.max.z)
            outside.push_back(i);
    }
    const uint32_t n = positions.size;
    const size_t removed = outside.size();
    // Nothing outside still goes through Erase, which reports that nothing was erased.
    cloud.Erase(std::move(outside), nullptr);
    char percentage[64];
    std::snprintf(percentage, sizeof(percentage), "%f",
                  static_cast<double>(static_cast<float>(removed) * 100.0f / static_cast<float>(n)));
    ulog::Info("The AABB cropping removed " + std::to_string(removed) + " of " + std::to_string(n) + " (" +
                   percentage + "%) points.",
               source);
}

glm::vec3 GetCenterOfGravity(const PointCloud& cloud, uint32_t step)
{
    const PositionView positions = ViewPositions(cloud, "tesk::GetCenterOfGravity");
    const uint32_t stride = SamplingStride(step, positions.size);
    glm::vec3 sum(0.0f);
    uint32_t samples = 0;
    for (uint64_t i = 0; i < positions.size; i += stride)
    {
        sum += positions.data[i];
        ++samples;
    }
    // An empty cloud divides by zero on purpose: its centre is undefined (NaN).
    return sum / static_cast<float>(samples);
}

geom::TSphere<3, float> ApproximateSphere(const PointCloud& cloud, uint32_t step)
{
    const PositionView positions = ViewPositions(cloud, "tesk::ApproximateSphere");
    const uint32_t stride = SamplingStride(step, positions.size);
    geom::TSphere<3, float> sphere;
    sphere.center = GetCenterOfGravity(cloud, stride);
    float largest = 0.0f;
    for (uint64_t i = 0; i < positions.size; i += stride)
    {
        const glm::vec3 d = positions.data[i] - sphere.center;
        largest = std::max(largest, glm::dot(d, d));
    }
    sphere.radius = std::sqrt(largest);
    return sphere;
}

std::optional<PointCloud> FilterBlackPoints(const PointCloud& cloud, float radius)
{
    const char* source = "tesk::FilterBlackPoints(PointCloud)";
    const PropertyView<const Color3f> colorView = cloud.View<Color3f>(PointCloud::COLORS);
    const Color3f* colors = colorView.data;
    // The colours are read as three floats per point; any other layout would
    // be read out of its buffer.
    if (!colorView.Fits() || (colors == nullptr && cloud.GetSize() > 0))
    {
        ulog::Fail("Can not filter black points, the point cloud has no colors.", source);
        return std::nullopt;
    }
    // Unreadable positions are not an empty cloud: the result would lose every point.
    if (cloud.View<glm::vec3>(PointCloud::POSITIONS).IsMisfit())
    {
        ulog::Fail("Can not filter black points: " + cloud.View<glm::vec3>(PointCloud::POSITIONS).DescribeMisfit() +
                       ".",
                   source);
        return std::nullopt;
    }
    const PositionView positions = ViewPositions(cloud, source);

    const uint32_t n = positions.size;
    std::vector<bool> keep(n, true);
    std::vector<Color3f> corrected(n);
    const float squaredRadius = radius * radius;
    // The octree's search is open (closer than the radius); widening it by one
    // float step lets the closed test below see neighbours at exactly the radius.
    const float searchRadius = std::nextafter(radius, FLT_MAX);

    Octree octree(cloud);
    size_t correctedCount = 0;
    size_t erasedCount = 0;
    for (uint32_t j = 0; j < n; ++j)
    {
        if (!IsBlack(colors[j]))
            continue;
        const glm::vec3& p = positions.data[j];
        bool found = false;
        for (unsigned k : octree.Find(p, searchRadius))
        {
            const glm::vec3 d = positions.data[k] - p;
            if (!IsBlack(colors[k]) && glm::dot(d, d) <= squaredRadius)
            {
                corrected[j] = colors[k];
                found = true;
            }
        }
        if (found)
            ++correctedCount;
        else
        {
            keep[j] = false;
            ++erasedCount;
        }
    }

    std::vector<uint32_t> erase;
    erase.reserve(erasedCount);
    for (uint32_t j = 0; j < n; ++j)
        if (!keep[j])
            erase.push_back(j);
    ulog::Info(std::to_string(correctedCount) + " points will be corrected and " + std::to_string(erasedCount) +
                   " will be erased from scan.",
               source);

    const uint32_t kept = n - static_cast<uint32_t>(erasedCount);
    PointCloud result;
    result.ClonePropertiesOf(cloud);
    result.Reserve(kept);
    result.Resize(kept);
    // The result took the cloud's layout, checked above.
    Color3f* outColors = result.View<Color3f>(PointCloud::COLORS).data;

    // Runs of kept points between erased ones move as blocks.
    erase.push_back(n);
    uint32_t runStart = 0;
    uint32_t destination = 0;
    for (uint32_t end : erase)
    {
        const uint32_t count = end - runStart;
        if (count > 0)
        {
            if (!cloud.ClonePointData(runStart, result, destination, count))
                return std::nullopt;
            const int64_t runLength = count;
#pragma omp parallel for schedule(static) if (runLength >= PARALLEL_MINIMUM)
            for (int64_t k = 0; k < runLength; ++k)
            {
                const Color3f& c = corrected[runStart + k];
                if (!IsBlack(c))
                    outColors[destination + k] = c;
            }
            destination += count;
        }
        runStart = end + 1;
    }
    return result;
}

void ConvertIntensitiesToColors(PointCloud& cloud)
{
    if (!cloud.HasIntensities())
        throw std::logic_error("Can not convert intensities to colors: point_cloud has no intensities");
    const char* source = "tesk::ConvertIntensitiesToColors";
    const auto existing = cloud.GetProperty(PointCloud::COLORS);
    if (existing && (existing->dataType != DataType::Color3f || existing->elementSize != sizeof(Color3f)))
    {
        // Writing three floats per point into another layout would run past
        // its buffer; replacing it would lose the caller's colours.
        ulog::Fail("Can not convert intensities to colors: point_cloud has colors of another type.", source);
        return;
    }
    // Intensities of another layout can not be read as one float per point;
    // they stay, and no colours are made from them.
    const PropertyView<const float> intensityView = std::as_const(cloud).View<float>(PointCloud::INTENSITIES);
    if (intensityView.IsMisfit())
    {
        ulog::Fail("Can not convert intensities to colors: " + intensityView.DescribeMisfit() + ".", source);
        return;
    }
    cloud.AddColors();
    Color3f* colors = cloud.View<Color3f>(PointCloud::COLORS).data;
    const float* intensities = std::as_const(cloud).View<float>(PointCloud::INTENSITIES).data;
    const int64_t n = cloud.GetSize();
    if (colors != nullptr && intensities != nullptr)
    {
#pragma omp parallel for schedule(static) if (n >= PARALLEL_MINIMUM)
        for (int64_t i = 0; i < n; ++i)
            colors[i] = MapValueToColor(intensities[i], ColorMap::GRAY_SCALE);
    }
    cloud.RemoveProperty(PointCloud::INTENSITIES);
}

} // namespace tesk
