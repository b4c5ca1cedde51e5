#pragma once

#include <shapemath/GeometryTypes.h>
#include <tesk/tesk_export.h>

#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tesk {

class PointCloud;

// Three-dimensional k-d tree over the positions of one or more point clouds,
// answering closed axis-aligned box queries. One point per node, split at the
// median on an axis that cycles x, y, z with the depth, so the depth stays
// log2 of the point count whatever the data.
//
// Owns its nodes exclusively; the clouds are only read while building. Queries
// are const and may run concurrently; Initialize must not overlap anything
// else on the same tree.
class TESK_EXPORT KdTree
{
public:
    struct Node
    {
        glm::vec3 position{0.0f};
        // Index of the point in its cloud, or the running index over a list of clouds.
        uint32_t index = 0;
        // 0 = x, 1 = y, 2 = z.
        uint8_t axis = 0;
        // Coordinates on the axis: left <= this node's <= right.
        std::unique_ptr<Node> left;
        std::unique_ptr<Node> right;
    };

    KdTree();
    explicit KdTree(const PointCloud& cloud);
    // Indices run on over the list: the first point of a cloud follows the
    // last of the cloud before it. Null entries contribute no points.
    explicit KdTree(std::vector<const PointCloud*> clouds);
    KdTree(KdTree&& other) noexcept;
    KdTree& operator=(KdTree&& other) noexcept;
    KdTree(const KdTree&) = delete;
    KdTree& operator=(const KdTree&) = delete;
    ~KdTree();

    void Initialize(const PointCloud& cloud);
    void Initialize(std::vector<const PointCloud*> clouds);

    // A point p lies in the box when min <= p <= max on every axis.
    bool IsPointInRange(const geom::TAabb<3, float>& box) const;
    // Replaces *indices by the indices of the points in the box, in pre-order:
    // a node before its left subtree before its right subtree.
    void GetPointsInRange(const geom::TAabb<3, float>& box, std::vector<unsigned int>* indices) const;

private:
    std::unique_ptr<Node> root;
    // Points handed to Initialize over the tree's life; a hint for the result
    // capacity only.
    size_t count = 0;
    // Points in the current tree; bounds that hint, so a tree rebuilt many
    // times does not make every query reserve more than the tree can return.
    size_t treeSize = 0;
};

} // namespace tesk
