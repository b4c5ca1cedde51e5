#pragma once

#include <shapemath/shapemath_export.h>

#include <glm/vec3.hpp>

#include <vector>

namespace geom {

// Points in space joined by directed edges: adjacency[u][v] set means an edge
// from node u to node v, so a symmetric matrix makes an undirected graph. A node's
// number is its index in nodes. Plain value; one thread at a time.
class SHAPEMATH_EXPORT Graph
{
public:
    Graph();
    Graph(const Graph& other);
    // The source is left with no nodes and no edges.
    Graph(Graph&& other) noexcept;
    Graph& operator=(const Graph& other);
    Graph& operator=(Graph&& other) noexcept;
    ~Graph();

    std::vector<glm::vec3> nodes;
    // Rows or entries missing for a node count as "no edge".
    std::vector<std::vector<bool>> adjacency;
};

// Single-source shortest paths; an edge costs the Euclidean distance between its
// end points. distances and predecessors are resized to the node count; nodes that
// cannot be reached get the distance FLT_MAX and the predecessor 0, and the source
// keeps predecessor 0. Following predecessors from a reached node leads back to the
// source. A source that is not a node leaves both outputs untouched. Quadratic in
// the node count. Reentrant.
SHAPEMATH_EXPORT void DijkstraAlgorithm(const Graph& graph, unsigned source, std::vector<float>& distances,
                                        std::vector<unsigned int>& predecessors);

// As above, with the cost of the edge u-v scaled by weights[u] + weights[v];
// weights holds one entry per node (fewer is refused and logged).
SHAPEMATH_EXPORT void DijkstraAlgorithm(const Graph& graph, unsigned source, const std::vector<float>& weights,
                                        std::vector<float>& distances, std::vector<unsigned int>& predecessors);

} // namespace geom
