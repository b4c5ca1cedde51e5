#include <shapemath/Graph.h>

#include <kitbase/Log.h>

#include <glm/geometric.hpp>

#include <cfloat>
#include <numeric>

namespace geom {

Graph::Graph() = default;
Graph::Graph(const Graph& other) = default;

Graph::Graph(Graph&& other) noexcept
    : nodes(std::move(other.nodes)), adjacency(std::move(other.adjacency))
{
    // A moved-from vector is only "valid but unspecified"; callers rely on empty.
    other.nodes.clear();
    other.adjacency.clear();
}

Graph& Graph::operator=(const Graph& other) = default;

Graph& Graph::operator=(Graph&& other) noexcept
{
    if (this != &other) {
        nodes = std::move(other.nodes);
        adjacency = std::move(other.adjacency);
        other.nodes.clear();
        other.adjacency.clear();
    }
    return *this;
}

Graph::~Graph() = default;

namespace {

bool HasEdge(const Graph& graph, unsigned from, unsigned to)
{
    return from < graph.adjacency.size() && to < graph.adjacency[from].size() && graph.adjacency[from][to];
}

// The work list is scanned linearly on purpose: the graphs are small and the
// settling order (lowest node number among equal distances) is part of the result.
template <typename EdgeCost>
void RunDijkstra(const Graph& graph, unsigned source, std::vector<float>& distances,
                 std::vector<unsigned int>& predecessors, EdgeCost cost)
{
    const size_t n = graph.nodes.size();
    if (source >= n)
        return;

    // Start from scratch: values left over from an earlier call with the same
    // vectors would otherwise block relaxations and survive as wrong answers.
    distances.assign(n, FLT_MAX);
    predecessors.assign(n, 0u);
    distances[source] = 0.0f;

    std::vector<unsigned> queue(n);
    std::iota(queue.begin(), queue.end(), 0u);

    while (!queue.empty()) {
        size_t chosen = 0;
        float best = FLT_MAX;
        for (size_t i = 0; i < queue.size(); ++i) {
            if (distances[queue[i]] < best) {
                best = distances[queue[i]];
                chosen = i;
            }
        }
        const unsigned u = queue[chosen];
        queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(chosen));

        // Everything still queued is unreachable once the closest node is.
        if (distances[u] == FLT_MAX)
            break;

        for (unsigned v : queue) {
            if (!HasEdge(graph, u, v))
                continue;
            const float candidate = distances[u] + cost(u, v);
            if (candidate < distances[v]) {
                distances[v] = candidate;
                predecessors[v] = u;
            }
        }
    }
}

} // namespace

void DijkstraAlgorithm(const Graph& graph, unsigned source, std::vector<float>& distances,
                       std::vector<unsigned int>& predecessors)
{
    RunDijkstra(graph, source, distances, predecessors, [&](unsigned u, unsigned v) {
        return glm::length(graph.nodes[v] - graph.nodes[u]);
    });
}

void DijkstraAlgorithm(const Graph& graph, unsigned source, const std::vector<float>& weights,
                       std::vector<float>& distances, std::vector<unsigned int>& predecessors)
{
    if (source < graph.nodes.size() && weights.size() < graph.nodes.size()) {
        ulog::Fail("Expected one weight per node, got " + std::to_string(weights.size()) + " for " +
                       std::to_string(graph.nodes.size()) + " nodes.",
                   "geom::DijkstraAlgorithm");
        return;
    }
    RunDijkstra(graph, source, distances, predecessors, [&](unsigned u, unsigned v) {
        return glm::length(graph.nodes[v] - graph.nodes[u]) * (weights[v] + weights[u]);
    });
}

} // namespace geom
