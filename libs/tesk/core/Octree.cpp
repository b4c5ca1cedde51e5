/*
 * Builds a point octree over positions taken from point clouds or a plain list, and answers
 * radius, box and ray queries with the points' indices in build order. InitializeRoot makes one
 * cube spanning from the smallest to the largest coordinate on any axis and numbers the points
 * 0..n-1; Split then subdivides that cube recursively. Every node, inner or leaf, keeps copies of
 * the points and indices that fell in it, and Include uses the root's copy to rebuild with added
 * clouds. Radius and ray queries walk nodes nearest-first through a heap and box queries through a
 * stack; all of them test points only in leaves.
 */
#include <tesk/core/Octree.h>

#include <tesk/core/PointCloud.h>

#include <kitbase/Log.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <queue>
#include <utility>

namespace tesk {

// Out-of-class definition of the in-class constant, which gives it storage when it is odr-used.
const uint8_t Octree::POINTS_THRESHOLD;

namespace {

// A cube stops splitting at this depth even when it holds many points: 64 or
// more coincident points (or points closer than the float resolution can
// separate) would otherwise split for ever. Beyond 24 halvings a cube is as
// small as the float spacing of coordinates of the root's magnitude.
constexpr int MAX_DEPTH = 24;

using Box = geom::TAabb<3, float>;

bool IsLeaf(const OctreeNode& node)
{
    return node.children.empty();
}

// Uses exact float equality against the first point. A NaN coordinate never compares equal, so
// such a list never counts as coincident.
bool AllCoincide(const std::vector<glm::vec3>& points)
{
    for (const glm::vec3& p : points)
        if (p != points.front())
            return false;
    return true;
}

// Sets bit 0 for x, bit 1 for y and bit 2 for z when the coordinate is at or above the centre, so
// points on a splitting plane go to the upper side. Example: p = (1, -1, 0) with centre (0, 0, 0)
// gives 1 | 0 | 4 = 5.
int OctantOf(const glm::vec3& p, const glm::vec3& center)
{
    return (p.x >= center.x ? 1 : 0) | (p.y >= center.y ? 2 : 0) | (p.z >= center.z ? 4 : 0);
}

void Split(OctreeNode& node, int depth)
{
    const size_t n = node.points.size();
    if (n < Octree::POINTS_THRESHOLD || depth >= MAX_DEPTH || AllCoincide(node.points))
        return;

    // Two passes: the first records each point's octant and the per-octant counts, so each child's
    // vectors are reserved exactly before the second pass distributes the points.
    std::vector<uint8_t> octants(n);
    size_t counts[8] = {};
    for (size_t i = 0; i < n; ++i)
    {
        octants[i] = static_cast<uint8_t>(OctantOf(node.points[i], node.center));
        ++counts[octants[i]];
    }

    const float quarter = node.size / 4.0f;
    // All eight children are made, empty ones included, and the parent keeps its own points and
    // indices.
    node.children.resize(8);
    for (int o = 0; o < 8; ++o)
    {
        auto child = std::make_unique<OctreeNode>();
        child->size = node.size / 2.0f;
        // Example: a node of size 8 at the origin gives child 5 (x and z high) the centre (2, -2,
        // 2) and size 4.
        child->center = node.center + glm::vec3((o & 1) ? quarter : -quarter, (o & 2) ? quarter : -quarter,
                                                (o & 4) ? quarter : -quarter);
        child->points.reserve(counts[o]);
        child->indices.reserve(counts[o]);
        node.children[o] = std::move(child);
    }
    for (size_t i = 0; i < n; ++i)
    {
        OctreeNode& child = *node.children[octants[i]];
        child.points.push_back(node.points[i]);
        child.indices.push_back(node.indices[i]);
    }
    for (auto& child : node.children)
        Split(*child, depth + 1);
}

// Deep copy made recursively; the copy shares no nodes with the source.
std::unique_ptr<OctreeNode> Clone(const OctreeNode& node)
{
    auto copy = std::make_unique<OctreeNode>();
    copy->center = node.center;
    copy->size = node.size;
    copy->points = node.points;
    copy->indices = node.indices;
    copy->children.reserve(node.children.size());
    for (const auto& child : node.children)
        copy->children.push_back(Clone(*child));
    return copy;
}

size_t CountNodes(const OctreeNode& node)
{
    size_t n = 1;
    for (const auto& child : node.children)
        n += CountNodes(*child);
    return n;
}

Box CubeOf(const OctreeNode& node)
{
    const glm::vec3 half(node.size / 2.0f);
    Box box;
    box.min = node.center - half;
    box.max = node.center + half;
    return box;
}

// Pre-order: a node's cube comes before its children's cubes, which follow in octant order.
void CollectCubes(const OctreeNode& node, std::vector<Box>& cubes)
{
    cubes.push_back(CubeOf(node));
    for (const auto& child : node.children)
        CollectCubes(*child, cubes);
}

void AppendText(const OctreeNode& node, std::string& text)
{
    char buffer[160];
    std::snprintf(buffer, sizeof(buffer), "OctreeNode[center: x=%f, y=%f, z=%f, size: %f, points: %zu, children= (",
                  static_cast<double>(node.center.x), static_cast<double>(node.center.y),
                  static_cast<double>(node.center.z), static_cast<double>(node.size), node.points.size());
    text += buffer;
    for (const auto& child : node.children)
        AppendText(*child, text);
    text += ")]";
}

float SquaredDistance(const glm::vec3& a, const glm::vec3& b)
{
    const glm::vec3 d = a - b;
    return glm::dot(d, d);
}

// 0 inside the closed cube.
float SquaredCubeDistance(const glm::vec3& p, const OctreeNode& node)
{
    // Sums the squared per-axis excess beyond the cube's faces. Example: with centre 0, size 2 and
    // p = (3, 0.5, 0), x exceeds the cube by 2 and y and z by 0, giving 4.
    const float half = node.size / 2.0f;
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float d = std::max({0.0f, p[axis] - (node.center[axis] + half), (node.center[axis] - half) - p[axis]});
        sum += d * d;
    }
    return sum;
}

bool CubeContains(const OctreeNode& node, const glm::vec3& p)
{
    const float half = node.size / 2.0f;
    for (int axis = 0; axis < 3; ++axis)
        if (p[axis] < node.center[axis] - half || p[axis] > node.center[axis] + half)
            return false;
    return true;
}

bool CubeOverlaps(const OctreeNode& node, const Box& box)
{
    // Uses closed intervals, so touching faces count as overlap; the negated form makes a NaN box
    // bound count as no overlap.
    const float half = node.size / 2.0f;
    for (int axis = 0; axis < 3; ++axis)
        if (!(box.min[axis] <= node.center[axis] + half && box.max[axis] >= node.center[axis] - half))
            return false;
    return true;
}

bool BoxContains(const Box& box, const glm::vec3& p)
{
    return box.min.x <= p.x && p.x <= box.max.x && box.min.y <= p.y && p.y <= box.max.y && box.min.z <= p.z &&
           p.z <= box.max.z;
}

// Slab test on the whole line (no t >= 0 condition, no tolerance); a zero
// direction component yields infinities or NaN, which the comparisons absorb.
bool LineMeetsCube(const geom::Ray<3>& ray, const OctreeNode& node)
{
    const float half = node.size / 2.0f;
    float t1[3];
    float t2[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        t1[axis] = (node.center[axis] - half - ray.origin[axis]) / ray.direction[axis];
        t2[axis] = (node.center[axis] + half - ray.origin[axis]) / ray.direction[axis];
        if (t1[axis] > t2[axis])
            std::swap(t1[axis], t2[axis]);
    }
    // Intersects the x and y parameter intervals first, then checks the result against the z
    // interval.
    if (t1[0] > t2[1] || t1[1] > t2[0])
        return false;
    const float tmin = std::max(t1[0], t1[1]);
    const float tmax = std::min(t2[0], t2[1]);
    return !(tmin > t2[2] || t1[2] > tmax);
}

// The nearest-first work list: the entry with the smallest key goes first and,
// among equal keys, the one queued first. A heap ordered by (key, arrival)
// yields exactly the order of scanning a plain list for its first minimum,
// without the quadratic cost on wide searches.
class NearestFirst
{
public:
    void Push(float key, const OctreeNode* node) { heap.push({key, serial++, node}); }
    bool Empty() const { return heap.empty(); }
    const OctreeNode* Pop()
    {
        const OctreeNode* node = heap.top().node;
        heap.pop();
        return node;
    }

private:
    struct Entry
    {
        float key;
        uint64_t serial;
        const OctreeNode* node;
    };
    struct Later
    {
        bool operator()(const Entry& a, const Entry& b) const
        {
            // std::priority_queue keeps on top the entry that no other entry is "later" than. So
            // the smallest key comes out first, and among equal keys the smallest serial.
            return a.key > b.key || (a.key == b.key && a.serial > b.serial);
        }
    };
    std::priority_queue<Entry, std::vector<Entry>, Later> heap;
    uint64_t serial = 0;
};

// Shared walk of the radius queries; visit(leaf) returns true to stop.
template <typename Visit>
void WalkNearestFirst(const OctreeNode* root, const glm::vec3& p, float squaredRadius, Visit visit)
{
    if (root == nullptr)
        return;
    const float rootDistance = SquaredCubeDistance(p, *root);
    // The root is taken when its cube lies within the radius inclusively, but children only when
    // strictly closer. Inner nodes are never visited, only leaves.
    if (rootDistance > squaredRadius)
        return;
    NearestFirst list;
    list.Push(rootDistance, root);
    while (!list.Empty())
    {
        const OctreeNode* node = list.Pop();
        if (IsLeaf(*node))
        {
            if (visit(*node))
                return;
            continue;
        }
        for (const auto& child : node->children)
        {
            const float d = SquaredCubeDistance(p, *child);
            // Children are ranked by the distance to their cube, not to their points, so leaves
            // come out in the order of that lower bound.
            if (d < squaredRadius)
                list.Push(d, child.get());
        }
    }
}

// Shared walk of the box queries; visit(leaf) returns true to stop.
template <typename Visit>
void WalkBox(const OctreeNode* root, const Box& box, Visit visit)
{
    if (root == nullptr)
        return;
    // Depth-first: children are pushed in octant order and popped from the back, so octant 7 is
    // examined first. Overlap is tested when a node is popped.
    std::vector<const OctreeNode*> stack{root};
    while (!stack.empty())
    {
        const OctreeNode* node = stack.back();
        stack.pop_back();
        if (!CubeOverlaps(*node, box))
            continue;
        if (IsLeaf(*node))
        {
            if (visit(*node))
                return;
            continue;
        }
        for (const auto& child : node->children)
            stack.push_back(child.get());
    }
}

void AppendPositions(const PointCloud& cloud, std::vector<glm::vec3>& points)
{
    // Positions of another layout count as none, like a cloud without them.
    const PropertyView<const glm::vec3> view = cloud.View<glm::vec3>(PointCloud::POSITIONS);
    if (view.IsMisfit())
        ulog::Fail("The points of a cloud are left out: its " + view.DescribeMisfit() + ".", "tesk::Octree");
    const glm::vec3* positions = view.data;
    if (positions != nullptr)
        points.insert(points.end(), positions, positions + cloud.GetSize());
}

} // namespace

Octree::Octree() = default;

// Indices are the points' positions in the cloud; a cloud whose positions are missing or misfit
// yields an empty tree.
Octree::Octree(const PointCloud& cloud)
{
    std::vector<glm::vec3> points;
    AppendPositions(cloud, points);
    InitializeRoot(points);
}

Octree::Octree(const std::vector<glm::vec3>& points)
{
    InitializeRoot(points);
}

// Copies deep-clone the whole tree, so copy and source stay independent; moves take over the
// nodes.
Octree::Octree(const Octree& other)
    : root(other.root ? Clone(*other.root) : nullptr)
{
}

Octree::Octree(Octree&& other) noexcept = default;

Octree& Octree::operator=(const Octree& other)
{
    if (this != &other)
        root = other.root ? Clone(*other.root) : nullptr;
    return *this;
}

Octree& Octree::operator=(Octree&& other) noexcept = default;

Octree::~Octree() = default;

void Octree::Include(const PointCloud& cloud)
{
    Include(std::vector<const PointCloud*>{&cloud});
}

void Octree::Include(const std::vector<const PointCloud*>& clouds)
{
    // Rebuilds from scratch. The old root's points come first and keep their indices; the new
    // clouds' points follow in list order, numbered on from there.
    std::vector<glm::vec3> points;
    if (root)
        points = root->points;
    for (const PointCloud* cloud : clouds)
        if (cloud != nullptr)
            AppendPositions(*cloud, points);
    InitializeRoot(points);
}

std::string Octree::ToString() const
{
    if (!root)
        return "Empty Octree";
    std::string text;
    AppendText(*root, text);
    return text;
}

size_t Octree::GetNodeCount() const
{
    return root ? CountNodes(*root) : 0;
}

std::vector<geom::TAabb<3, float>> Octree::GetNodeCubes() const
{
    std::vector<Box> cubes;
    if (root)
        CollectCubes(*root, cubes);
    return cubes;
}

bool Octree::HasPointIn(const glm::vec3& p, float radius) const
{
    // With radius 0 no point can pass the strict point test, so the result is false.
    const float squaredRadius = radius * radius;
    bool found = false;
    WalkNearestFirst(root.get(), p, squaredRadius, [&](const OctreeNode& leaf) {
        for (const glm::vec3& q : leaf.points)
            if (SquaredDistance(p, q) < squaredRadius)
                return found = true;
        return false;
    });
    return found;
}

bool Octree::HasPointIn(const geom::TAabb<3, float>& box) const
{
    bool found = false;
    WalkBox(root.get(), box, [&](const OctreeNode& leaf) {
        for (const glm::vec3& q : leaf.points)
            if (BoxContains(box, q))
                return found = true;
        return false;
    });
    return found;
}

std::vector<unsigned> Octree::Find(const glm::vec3& p, float radius) const
{
    const float squaredRadius = radius * radius;
    std::vector<unsigned> result;
    // Results come leaf by leaf in the nearest-first order of the cubes, not sorted by the points'
    // distance.
    WalkNearestFirst(root.get(), p, squaredRadius, [&](const OctreeNode& leaf) {
        for (size_t i = 0; i < leaf.points.size(); ++i)
            if (SquaredDistance(p, leaf.points[i]) < squaredRadius)
                result.push_back(leaf.indices[i]);
        return false;
    });
    return result;
}

std::vector<unsigned> Octree::Find(const geom::TAabb<3, float>& box) const
{
    std::vector<unsigned> result;
    // The point count bounds the result, so the vector is not reallocated during the walk.
    if (root)
        result.reserve(root->points.size());
    WalkBox(root.get(), box, [&](const OctreeNode& leaf) {
        for (size_t i = 0; i < leaf.points.size(); ++i)
            if (BoxContains(box, leaf.points[i]))
                result.push_back(leaf.indices[i]);
        return false;
    });
    return result;
}

int Octree::GetIntersectedPoint(const geom::Ray<3>& ray, std::optional<float> squaredRadius) const
{
    if (!root)
        return -1;
    // Nodes are ordered by their cube's distance from the ray's origin. A node is skipped when the
    // line misses its cube and the origin is not inside it.
    NearestFirst list;
    list.Push(SquaredCubeDistance(ray.origin, *root), root.get());
    while (!list.Empty())
    {
        const OctreeNode* node = list.Pop();
        if (!LineMeetsCube(ray, *node) && !CubeContains(*node, ray.origin))
            continue;
        if (IsLeaf(*node))
        {
            int best = -1;
            float bestT = 0.0f;
            for (size_t i = 0; i < node->points.size(); ++i)
            {
                const glm::vec3& q = node->points[i];
                const float t = glm::dot(q - ray.origin, ray.direction);
                // In a leaf, the hit with the smallest positive projection t along the direction
                // wins. Points at or behind the origin are not hits, and the first leaf with any
                // hit ends the search.
                if (t > 0.0f && (best < 0 || t < bestT) && RayIntersectsPoint(ray, q, squaredRadius))
                {
                    best = static_cast<int>(node->indices[i]);
                    bestT = t;
                }
            }
            if (best >= 0)
                return best;
            continue;
        }
        for (const auto& child : node->children)
            list.Push(SquaredCubeDistance(ray.origin, *child), child.get());
    }
    return -1;
}

void Octree::InitializeRoot(const std::vector<glm::vec3>& points)
{
    // Resetting first leaves an empty tree for an empty list.
    root.reset();
    if (points.empty())
        return;
    // The root cube spans from the smallest to the largest coordinate over all axes. Example:
    // points (0, 0, 0) and (4, 2, 1) give lo 0, hi 4, centre (2, 2, 2) and size 4, so the cube [0,
    // 4]³ holds both points.
    const float lo = GetMinimumExtent(points);
    const float hi = GetMaximumExtent(points);
    auto node = std::make_unique<OctreeNode>();
    node->center = glm::vec3((lo + hi) / 2.0f);
    node->size = hi - lo;
    node->points = points;
    node->indices.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        node->indices[i] = static_cast<uint32_t>(i);
    Split(*node, 0);
    root = std::move(node);
}

bool Octree::RayIntersectsPoint(const geom::Ray<3>& ray, const glm::vec3& q, std::optional<float> squaredRadius) const
{
    const glm::vec3 v = q - ray.origin;
    // b is the squared distance to q and a is its projection on the direction. When the direction
    // has unit length, b - a² is the squared distance of q from the line.
    const float b = glm::dot(v, v);
    const float a = glm::dot(v, ray.direction);
    // Without a radius, a cone of about 0.18 degrees around the ray.
    const float c = squaredRadius ? *squaredRadius : 0.00001f * b;
    // q fails when it lies behind the origin or farther from the line than c allows.
    return !(a < 0.0f || b - a * a > c);
}

float Octree::GetMaximumExtent(const std::vector<glm::vec3>& points) const
{
    // Starts at -FLT_MAX; a NaN coordinate fails the comparison and is ignored.
    float hi = -FLT_MAX;
    for (const glm::vec3& p : points)
        for (int axis = 0; axis < 3; ++axis)
            if (p[axis] > hi)
                hi = p[axis];
    return hi;
}

float Octree::GetMinimumExtent(const std::vector<glm::vec3>& points) const
{
    float lo = FLT_MAX;
    for (const glm::vec3& p : points)
        for (int axis = 0; axis < 3; ++axis)
            if (p[axis] < lo)
                lo = p[axis];
    return lo;
}

} // namespace tesk
