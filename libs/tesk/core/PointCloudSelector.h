#pragma once

#include <shapemath/GeometryTypes.h>
#include <tesk/core/Octree.h>
#include <tesk/tesk_export.h>

#include <cstddef>
#include <memory>
#include <set>

namespace tesk {

class PointCloud;

// A set of selected point indices of one point cloud, changed by ray picks,
// by index or by radius around a point. Shares the cloud with the caller and
// keeps its own octree over the cloud's positions as they were at
// construction or the last Initialize. One thread at a time; the cloud must
// not be resized while the selector reads it.
class TESK_EXPORT PointCloudSelector
{
public:
    PointCloudSelector();
    explicit PointCloudSelector(std::shared_ptr<PointCloud> cloud);
    // The copy shares the cloud and owns a copy of the octree.
    PointCloudSelector(const PointCloudSelector& other);
    PointCloudSelector& operator=(const PointCloudSelector& other);
    // The source is left with no cloud, an empty octree and no selection.
    PointCloudSelector(PointCloudSelector&& other) noexcept;
    PointCloudSelector& operator=(PointCloudSelector&& other) noexcept;
    ~PointCloudSelector();

    // Starts over with another cloud and an empty selection.
    void Initialize(std::shared_ptr<PointCloud> cloud);

    // Picks the point the ray hits (see Octree::GetIntersectedPoint) and adds
    // or removes it; returns its index or -1 when nothing was hit.
    int SelectPoint(const geom::Ray<3>& ray);
    int DeselectPoint(const geom::Ray<3>& ray);
    // By number, whether or not such a point exists.
    void SelectPoint(int index);
    void DeselectPoint(int index);
    // Every point strictly closer than radius to point index; nothing for an
    // index that is negative or not a point of the cloud.
    void SelectPointsAround(int index, float radius);
    void DeselectPointsAround(int index, float radius);
    void DeselectAllPoints();

    const std::set<int>& GetSelectedPoints() const;
    size_t CountSelected() const;

private:
    template <typename Change>
    void ChangePointsAround(int index, float radius, Change change);

    std::shared_ptr<PointCloud> cloud;
    Octree octree;
    std::set<int> selected;
};

} // namespace tesk
