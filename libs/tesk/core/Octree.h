#pragma once

#include <shapemath/GeometryTypes.h>
#include <tesk/tesk_export.h>

#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tesk {

class PointCloud;

// One cube of an octree. Inner nodes keep their own points as well as handing
// copies to their children, so a node answers for its whole cube.
struct TESK_EXPORT OctreeNode
{
    glm::vec3 center{0.0f};
    // Edge length: the cube spans center - size/2 to center + size/2.
    float size = 0.0f;
    std::vector<glm::vec3> points;
    // Position of each point in the list the tree was built from.
    std::vector<uint32_t> indices;
    // Empty for a leaf, else exactly eight in octant order: bit 0 set means
    // x >= center.x, bit 1 the same for y, bit 2 for z.
    std::vector<std::unique_ptr<OctreeNode>> children;
};

// Point octree: a cube holding every point, split into eight equal cubes
// wherever a cube holds POINTS_THRESHOLD points or more. Answers nearest-first
// radius queries, closed box queries and the pick of the point a ray hits,
// returning indices in traversal order, not sorted by distance.
//
// Owns its nodes exclusively; clouds are only read while building. Const
// queries may run concurrently; building must not overlap other use.
class TESK_EXPORT Octree
{
public:
    static const uint8_t POINTS_THRESHOLD = 64;

    Octree();
    explicit Octree(const PointCloud& cloud);
    explicit Octree(const std::vector<glm::vec3>& points);
    Octree(const Octree& other);
    Octree(Octree&& other) noexcept;
    Octree& operator=(const Octree& other);
    Octree& operator=(Octree&& other) noexcept;
    ~Octree();

    // Rebuilds over the points already held followed by the new ones, so the
    // new points' indices follow the old ones.
    void Include(const PointCloud& cloud);
    void Include(const std::vector<const PointCloud*>& clouds);

    std::string ToString() const;
    size_t GetNodeCount() const;
    // The cube of every node in pre-order.
    std::vector<geom::TAabb<3, float>> GetNodeCubes() const;

    // Points strictly closer than radius to p.
    bool HasPointIn(const glm::vec3& p, float radius) const;
    // Points in the closed box.
    bool HasPointIn(const geom::TAabb<3, float>& box) const;
    // Indices of the points strictly closer than radius to p, leaf by leaf,
    // nearest cube first.
    std::vector<unsigned> Find(const glm::vec3& p, float radius) const;
    // Indices of the points in the closed box.
    std::vector<unsigned> Find(const geom::TAabb<3, float>& box) const;

    // The nearest hit in front of the ray's origin within the first leaf
    // (nearest cube first) that has any hit, or -1. A point is hit when its
    // squared distance from the ray's line is at most squaredRadius, or
    // without one within a narrow cone around the ray.
    int GetIntersectedPoint(const geom::Ray<3>& ray, std::optional<float> squaredRadius = std::nullopt) const;

private:
    void InitializeRoot(const std::vector<glm::vec3>& points);
    bool RayIntersectsPoint(const geom::Ray<3>& ray, const glm::vec3& q, std::optional<float> squaredRadius) const;
    float GetMaximumExtent(const std::vector<glm::vec3>& points) const;
    float GetMinimumExtent(const std::vector<glm::vec3>& points) const;

    std::unique_ptr<OctreeNode> root;
};

} // namespace tesk
