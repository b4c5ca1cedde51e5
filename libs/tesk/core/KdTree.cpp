#include <tesk/core/KdTree.h>

#include <tesk/core/PointCloud.h>

#include <kitbase/Log.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tesk {

namespace {

struct Item
{
    glm::vec3 position;
    uint32_t index;
};

// A strict weak order even with NaN coordinates (NaN sorts last): the
// selection below is undefined, and may run out of its range, under a plain
// '<' that NaN breaks.
struct AxisLess
{
    int axis;
    bool operator()(const Item& a, const Item& b) const
    {
        const float x = a.position[axis];
        const float y = b.position[axis];
        return x < y || (!std::isnan(x) && std::isnan(y));
    }
};

// Nodes are made before their children, so a subtree's nodes tend to lie
// close together in memory in the order a query walks them.
std::unique_ptr<KdTree::Node> Build(Item* first, Item* last, uint8_t axis)
{
    auto node = std::make_unique<KdTree::Node>();
    node->axis = axis;
    const size_t n = static_cast<size_t>(last - first);
    if (n == 1)
    {
        node->position = first->position;
        node->index = first->index;
        return node;
    }
    // Only the median's place matters: equal keys may fall on either side.
    Item* median = first + n / 2;
    std::nth_element(first, median, last, AxisLess{axis});
    node->position = median->position;
    node->index = median->index;
    const uint8_t next = static_cast<uint8_t>((axis + 1) % 3);
    node->left = Build(first, median, next);
    if (median + 1 < last)
        node->right = Build(median + 1, last, next);
    return node;
}

bool Contains(const geom::TAabb<3, float>& box, const glm::vec3& p)
{
    return box.min.x <= p.x && p.x <= box.max.x && box.min.y <= p.y && p.y <= box.max.y && box.min.z <= p.z &&
           p.z <= box.max.z;
}

// Without an output list the walk stops at the first point inside.
bool Query(const KdTree::Node* node, const geom::TAabb<3, float>& box, std::vector<unsigned int>* out)
{
    while (node != nullptr)
    {
        const float v = node->position[node->axis];
        if (v > box.max[node->axis])
        {
            node = node->left.get();
            continue;
        }
        if (v < box.min[node->axis])
        {
            node = node->right.get();
            continue;
        }
        if (Contains(box, node->position))
        {
            if (out == nullptr)
                return true;
            out->push_back(node->index);
        }
        if (Query(node->left.get(), box, out) && out == nullptr)
            return true;
        node = node->right.get();
    }
    return false;
}

void AppendItems(const PointCloud& cloud, uint32_t firstIndex, std::vector<Item>& items)
{
    const uint32_t n = cloud.GetSize();
    // Positions of another layout count as none, like a cloud without them.
    const PropertyView<const glm::vec3> view = cloud.View<glm::vec3>(PointCloud::POSITIONS);
    if (view.IsMisfit())
        ulog::Fail("The points of a cloud are left out: its " + view.DescribeMisfit() + ".", "tesk::KdTree");
    const glm::vec3* positions = view.data;
    if (positions == nullptr)
        return;
    for (uint32_t i = 0; i < n; ++i)
        items.push_back({positions[i], firstIndex + i});
}

} // namespace

KdTree::KdTree() = default;

KdTree::KdTree(const PointCloud& cloud)
{
    Initialize(cloud);
}

KdTree::KdTree(std::vector<const PointCloud*> clouds)
{
    Initialize(std::move(clouds));
}

KdTree::KdTree(KdTree&& other) noexcept
    : root(std::move(other.root))
    , count(std::exchange(other.count, 0))
    , treeSize(std::exchange(other.treeSize, 0))
{
}

KdTree& KdTree::operator=(KdTree&& other) noexcept
{
    if (this != &other)
    {
        root = std::move(other.root);
        count = std::exchange(other.count, 0);
        treeSize = std::exchange(other.treeSize, 0);
    }
    return *this;
}

KdTree::~KdTree() = default;

void KdTree::Initialize(const PointCloud& cloud)
{
    Initialize(std::vector<const PointCloud*>{&cloud});
}

void KdTree::Initialize(std::vector<const PointCloud*> clouds)
{
    std::vector<Item> items;
    size_t total = 0;
    for (const PointCloud* cloud : clouds)
        if (cloud != nullptr)
            total += cloud->GetSize();
    count += total;
    items.reserve(total);
    uint32_t next = 0;
    for (const PointCloud* cloud : clouds)
    {
        if (cloud == nullptr)
            continue;
        AppendItems(*cloud, next, items);
        next += cloud->GetSize();
    }
    // The argument's storage goes now, not when the caller's copy would.
    std::vector<const PointCloud*>().swap(clouds);

    root.reset();
    treeSize = items.size();
    if (!items.empty())
        root = Build(items.data(), items.data() + items.size(), 0);
}

bool KdTree::IsPointInRange(const geom::TAabb<3, float>& box) const
{
    return Query(root.get(), box, nullptr);
}

void KdTree::GetPointsInRange(const geom::TAabb<3, float>& box, std::vector<unsigned int>* indices) const
{
    if (indices == nullptr)
        return;
    indices->clear();
    indices->reserve(std::min(count, treeSize));
    Query(root.get(), box, indices);
    indices->shrink_to_fit();
}

} // namespace tesk
