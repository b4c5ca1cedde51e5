/*
 * The selector keeps an ordered set of int point indices and changes it in two ways: ray picks ask
 * the octree which point the ray hits, and radius changes read the centre from the shared cloud's
 * positions and ask the octree for the indices around it. Initialize builds the octree from the
 * cloud at that moment and empties the selection, so the octree is not rebuilt when the cloud
 * changes later. The move operations clear the source's set, so the moved-from selector is left
 * with an empty selection.
 */
#include <tesk/core/PointCloudSelector.h>

#include <tesk/core/PointCloud.h>

#include <utility>

namespace tesk {

PointCloudSelector::PointCloudSelector() = default;

PointCloudSelector::PointCloudSelector(std::shared_ptr<PointCloud> cloud)
{
    Initialize(std::move(cloud));
}

PointCloudSelector::PointCloudSelector(const PointCloudSelector& other) = default;

PointCloudSelector& PointCloudSelector::operator=(const PointCloudSelector& other) = default;

PointCloudSelector::PointCloudSelector(PointCloudSelector&& other) noexcept
    : cloud(std::move(other.cloud))
    , octree(std::move(other.octree))
    , selected(std::move(other.selected))
{
    // A moved-from std::set is valid but has unspecified contents, so it is cleared to make the
    // source's selection empty for certain.
    other.selected.clear();
}

PointCloudSelector& PointCloudSelector::operator=(PointCloudSelector&& other) noexcept
{
    if (this != &other)
    {
        cloud = std::move(other.cloud);
        octree = std::move(other.octree);
        selected = std::move(other.selected);
        // Cleared for the same reason as in the move constructor.
        other.selected.clear();
    }
    return *this;
}

PointCloudSelector::~PointCloudSelector() = default;

void PointCloudSelector::Initialize(std::shared_ptr<PointCloud> newCloud)
{
    selected.clear();
    cloud = std::move(newCloud);
    // A null cloud gets a default octree instead of being dereferenced; the selection was already
    // emptied, so no index of the old cloud survives.
    octree = cloud ? Octree(*cloud) : Octree();
}

int PointCloudSelector::SelectPoint(const geom::Ray<3>& ray)
{
    const int index = octree.GetIntersectedPoint(ray);
    // Only a hit, meaning a non-negative index, changes the set; -1 goes back to the caller
    // unchanged.
    if (index >= 0)
        selected.insert(index);
    return index;
}

int PointCloudSelector::DeselectPoint(const geom::Ray<3>& ray)
{
    const int index = octree.GetIntersectedPoint(ray);
    if (index >= 0)
        selected.erase(index);
    return index;
}

void PointCloudSelector::SelectPoint(int index)
{
    selected.insert(index);
}

void PointCloudSelector::DeselectPoint(int index)
{
    selected.erase(index);
}

template <typename Change>
void PointCloudSelector::ChangePointsAround(int index, float radius, Change change)
{
    if (index < 0 || !cloud)
        return;
    // The centre is read from the cloud, so an index past its points (or a
    // cloud that lost its positions) has no centre to search around.
    const glm::vec3* positions = cloud->GetPositions();
    if (positions == nullptr || static_cast<uint32_t>(index) >= cloud->GetSize())
        return;
    // The octree gives unsigned indices, which are cast to the set's int type.
    for (unsigned found : octree.Find(positions[index], radius))
        change(static_cast<int>(found));
}

void PointCloudSelector::SelectPointsAround(int index, float radius)
{
    ChangePointsAround(index, radius, [this](int i) { selected.insert(i); });
}

void PointCloudSelector::DeselectPointsAround(int index, float radius)
{
    ChangePointsAround(index, radius, [this](int i) { selected.erase(i); });
}

void PointCloudSelector::DeselectAllPoints()
{
    selected.clear();
}

const std::set<int>& PointCloudSelector::GetSelectedPoints() const
{
    return selected;
}

size_t PointCloudSelector::CountSelected() const
{
    return selected.size();
}

} // namespace tesk
