/*
 * Tests geom::DijkstraAlgorithm on geom::Graph, whose nodes are positions and whose adjacency is a
 * boolean matrix indexed [from][to]. Edge cost is the Euclidean distance between the endpoints;
 * the weighted overload multiplies it by the sum of the two node weights. Hand-built graphs pin
 * down several cases: unreachable nodes (FLT_MAX, predecessor 0), out-of-range sources, directed
 * edges, ragged adjacency, ties and short weight lists. Random graphs are compared against
 * Boost.Graph run in double precision.
 */
#include <shapemath/Graph.h>

#include <kitbase/Log.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>

namespace {

// The adjacency is sized from nodes before they are moved out. Each pair sets only [from][to], so
// an undirected edge needs both pairs.
geom::Graph MakeGraph(std::vector<glm::vec3> nodes, const std::vector<std::pair<unsigned, unsigned>>& edges)
{
    geom::Graph graph;
    graph.adjacency.assign(nodes.size(), std::vector<bool>(nodes.size(), false));
    graph.nodes = std::move(nodes);
    for (auto [from, to] : edges)
        graph.adjacency[from][to] = true;
    return graph;
}

// Nodes (0,0,0), (1,0,0), (0,2,0), (5,5,5); edges 0-1 and 0-2 both ways.
geom::Graph SmallGraph()
{
    return MakeGraph({{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {5, 5, 5}}, {{0, 1}, {1, 0}, {0, 2}, {2, 0}});
}

TEST(GraphTest, SmallGraphPlainAndWeighted)
{
    const geom::Graph graph = SmallGraph();
    std::vector<float> distances;
    std::vector<unsigned> predecessors;
    geom::DijkstraAlgorithm(graph, 0, distances, predecessors);
    // Unweighted costs are the Euclidean lengths 1 and 2. Node 3 has no edge, so it keeps FLT_MAX.
    // Both the source and the unreached node report predecessor 0.
    EXPECT_EQ(distances, (std::vector<float>{0.0f, 1.0f, 2.0f, FLT_MAX}));
    EXPECT_EQ(predecessors, (std::vector<unsigned>{0, 0, 0, 0}));

    // An edge costs its length times the sum of its end weights: 0-1 is 1 * (1 + 2) = 3, and 0-2
    // is 2 * (1 + 3) = 8.
    geom::DijkstraAlgorithm(graph, 0, {1, 2, 3, 1}, distances, predecessors);
    EXPECT_EQ(distances, (std::vector<float>{0.0f, 3.0f, 8.0f, FLT_MAX}));
    EXPECT_EQ(predecessors, (std::vector<unsigned>{0, 0, 0, 0}));
}

TEST(GraphTest, SourceOutsideTheGraphLeavesOutputsAlone)
{
    const std::vector<float> oldDistances{7.0f, 8.0f};
    const std::vector<unsigned> oldPredecessors{5};
    // Sources 4 and 100 lie past the end of both the four-node graph and the empty one. The old
    // outputs, sized unlike either graph, must come back unchanged from both overloads.
    for (const geom::Graph& graph : {SmallGraph(), geom::Graph()}) {
        for (unsigned source : {4u, 100u}) {
            std::vector<float> distances = oldDistances;
            std::vector<unsigned> predecessors = oldPredecessors;
            geom::DijkstraAlgorithm(graph, source, distances, predecessors);
            EXPECT_EQ(distances, oldDistances);
            EXPECT_EQ(predecessors, oldPredecessors);
            geom::DijkstraAlgorithm(graph, source, {1, 1, 1, 1}, distances, predecessors);
            EXPECT_EQ(distances, oldDistances);
            EXPECT_EQ(predecessors, oldPredecessors);
        }
    }
}

TEST(GraphTest, EqualDistancesSettleInAscendingNodeOrder)
{
    // Node 3 is sqrt(2) away from both 1 and 2, which are both 1 away from the
    // source, so the node settled first (the lower number) becomes its predecessor.
    for (bool swapPositions : {false, true}) {
        glm::vec3 a{1, 0, 0}, b{-1, 0, 0};
        if (swapPositions)
            std::swap(a, b);
        // Swapping the positions of nodes 1 and 2 keeps their distances equal, so the winner must
        // follow the node number, not the position.
        const geom::Graph graph =
            MakeGraph({{0, 0, 0}, a, b, {0, 1, 0}}, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
        std::vector<float> distances;
        std::vector<unsigned> predecessors;
        geom::DijkstraAlgorithm(graph, 0, distances, predecessors);
        EXPECT_EQ(predecessors[3], 1u);
        EXPECT_FLOAT_EQ(distances[3], 1.0f + std::sqrt(2.0f));
    }
}

TEST(GraphTest, EdgesAreDirected)
{
    // The only edge goes from 1 to 0. From 0 nothing is reached; from 1, node 0 is 1 away through
    // 1.
    const geom::Graph graph = MakeGraph({{0, 0, 0}, {1, 0, 0}}, {{1, 0}});
    std::vector<float> distances;
    std::vector<unsigned> predecessors;
    geom::DijkstraAlgorithm(graph, 0, distances, predecessors);
    EXPECT_EQ(distances, (std::vector<float>{0.0f, FLT_MAX}));
    geom::DijkstraAlgorithm(graph, 1, distances, predecessors);
    EXPECT_EQ(distances, (std::vector<float>{1.0f, 0.0f}));
    EXPECT_EQ(predecessors, (std::vector<unsigned>{1, 0}));
}

TEST(GraphTest, OutputsOfAnEarlierCallDoNotLeakIntoTheNext)
{
    const geom::Graph graph = MakeGraph({{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}, {{0, 1}, {1, 2}, {2, 1}});
    std::vector<float> distances;
    std::vector<unsigned> predecessors;
    geom::DijkstraAlgorithm(graph, 0, distances, predecessors);
    ASSERT_EQ(distances, (std::vector<float>{0.0f, 1.0f, 3.0f}));

    // From node 2 node 0 is unreachable; the earlier 0 must not survive.
    geom::DijkstraAlgorithm(graph, 2, distances, predecessors);
    // From 2, the edge 2 to 1 costs 2. The earlier run's entry for node 0 must be replaced by
    // FLT_MAX and predecessor 0.
    EXPECT_EQ(distances, (std::vector<float>{FLT_MAX, 2.0f, 0.0f}));
    EXPECT_EQ(predecessors, (std::vector<unsigned>{0, 2, 0}));
}

TEST(GraphTest, MissingAdjacencyEntriesMeanNoEdge)
{
    geom::Graph graph = SmallGraph();
    graph.adjacency.resize(1);    // only the source's row
    graph.adjacency[0].resize(2); // and in it only the edge to node 1
    std::vector<float> distances;
    std::vector<unsigned> predecessors;
    // Entries past a row's end, or rows past the last one, read as no edge. From 0 only node 1 is
    // reached, and from 2, whose row is gone, nothing is reached.
    geom::DijkstraAlgorithm(graph, 0, distances, predecessors);
    EXPECT_EQ(distances, (std::vector<float>{0.0f, 1.0f, FLT_MAX, FLT_MAX}));
    geom::DijkstraAlgorithm(graph, 2, distances, predecessors);
    EXPECT_EQ(distances, (std::vector<float>{FLT_MAX, FLT_MAX, 0.0f, FLT_MAX}));
}

TEST(GraphTest, TooFewWeightsAreRefused)
{
    // A pool handler collects the log entries and is uninstalled before they are read.
    auto pool = std::make_shared<ulog::PoolLogHandler>();
    ulog::InstallHandler(pool);
    std::vector<float> distances{42.0f};
    std::vector<unsigned> predecessors{42};
    // With three weights for four nodes, the call must log once as geom::DijkstraAlgorithm and
    // leave both outputs as they were.
    geom::DijkstraAlgorithm(SmallGraph(), 0, {1, 2, 3}, distances, predecessors);
    ulog::UninstallHandler(pool);
    EXPECT_EQ(distances, std::vector<float>{42.0f});
    EXPECT_EQ(predecessors, std::vector<unsigned>{42});
    std::vector<std::string> callers;
    pool->ProcessEntries([&](const ulog::Entry& entry) { callers.push_back(entry.GetCaller()); });
    EXPECT_EQ(callers, std::vector<std::string>{"geom::DijkstraAlgorithm"});
}

TEST(GraphTest, MoveLeavesTheSourceEmpty)
{
    geom::Graph graph = SmallGraph();
    // Moving, by construction or by assignment, must empty both vectors of the source, while
    // copying keeps the adjacency equal.
    geom::Graph moved(std::move(graph));
    EXPECT_TRUE(graph.nodes.empty());
    EXPECT_TRUE(graph.adjacency.empty());
    geom::Graph assigned;
    assigned = std::move(moved);
    EXPECT_TRUE(moved.nodes.empty());
    EXPECT_TRUE(moved.adjacency.empty());
    EXPECT_EQ(assigned.nodes.size(), 4u);
    geom::Graph copy(assigned);
    EXPECT_EQ(copy.adjacency, assigned.adjacency);
}

// Boost.Graph's Dijkstra in double precision is the oracle.
struct BoostResult
{
    std::vector<double> distances;
    std::vector<std::vector<std::pair<unsigned, double>>> incoming; // (from, cost) per node
};

// Builds the same edges in double precision with the same cost rule, skipping self-loops. It
// records each node's incoming edges so the test can find which predecessors fit the shortest
// distance.
BoostResult BoostDijkstra(const geom::Graph& graph, unsigned source, const std::vector<float>* weights)
{
    using BoostGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                             boost::property<boost::edge_weight_t, double>>;
    const size_t n = graph.nodes.size();
    BoostGraph boostGraph(n);
    BoostResult result;
    result.incoming.resize(n);
    for (unsigned u = 0; u < n; ++u) {
        for (unsigned v = 0; v < n; ++v) {
            if (u == v || !graph.adjacency[u][v])
                continue;
            const glm::dvec3 d = glm::dvec3(graph.nodes[v]) - glm::dvec3(graph.nodes[u]);
            double cost = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            if (weights)
                cost *= double((*weights)[u]) + double((*weights)[v]);
            boost::add_edge(u, v, cost, boostGraph);
            result.incoming[v].emplace_back(u, cost);
        }
    }
    result.distances.resize(n);
    // Boost writes each node's shortest distance into the vector, and the test compares unreached
    // nodes against the largest double.
    boost::dijkstra_shortest_paths(boostGraph, source, boost::distance_map(result.distances.data()));
    return result;
}

TEST(GraphTest, RandomGraphsAgreeWithBoostGraph)
{
    // The fixed seed makes every graph reproducible across sizes from 1 to 150 nodes, three
    // densities and both edge kinds.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f);
    std::uniform_real_distribution<float> weight(0.1f, 3.0f);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    int checkedPredecessors = 0, unreached = 0;
    for (size_t n : {1, 2, 5, 20, 60, 150}) {
        for (double density : {0.02, 0.1, 0.5}) {
            for (bool symmetric : {false, true}) {
                geom::Graph graph;
                for (size_t i = 0; i < n; ++i)
                    graph.nodes.emplace_back(coordinate(random), coordinate(random), coordinate(random));
                graph.adjacency.assign(n, std::vector<bool>(n, false));
                for (size_t u = 0; u < n; ++u)
                    for (size_t v = symmetric ? u + 1 : 0; v < n; ++v)
                        if (chance(random) < density) {
                            graph.adjacency[u][v] = true;
                            if (symmetric)
                                graph.adjacency[v][u] = true;
                        }
                std::vector<float> weights;
                for (size_t i = 0; i < n; ++i)
                    weights.push_back(weight(random));

                for (bool weighted : {false, true}) {
                    // The source is redrawn for each weighting, so the two runs may start at
                    // different nodes.
                    const unsigned source = static_cast<unsigned>(random() % n);
                    std::vector<float> distances;
                    std::vector<unsigned> predecessors;
                    if (weighted)
                        geom::DijkstraAlgorithm(graph, source, weights, distances, predecessors);
                    else
                        geom::DijkstraAlgorithm(graph, source, distances, predecessors);
                    const BoostResult expected = BoostDijkstra(graph, source, weighted ? &weights : nullptr);
                    ASSERT_EQ(distances.size(), n);
                    ASSERT_EQ(predecessors.size(), n);
                    for (unsigned v = 0; v < n; ++v) {
                        SCOPED_TRACE(testing::Message() << "n=" << n << " density=" << density << " weighted="
                                                        << weighted << " source=" << source << " node=" << v);
                        const double want = expected.distances[v];
                        // Unreached nodes must report FLT_MAX and predecessor 0.
                        if (want == std::numeric_limits<double>::max()) {
                            EXPECT_EQ(distances[v], FLT_MAX);
                            EXPECT_EQ(predecessors[v], 0u);
                            ++unreached;
                            continue;
                        }
                        // This compares float against double with a relative tolerance of 1e-5,
                        // which becomes absolute below 1.
                        EXPECT_NEAR(distances[v], want, 1e-5 * std::max(1.0, want));
                        if (v == source) {
                            EXPECT_EQ(predecessors[v], 0u);
                            continue;
                        }
                        // The predecessor is only determined when no other way in comes close.
                        unsigned best = 0;
                        int nearBest = 0;
                        for (auto [from, cost] : expected.incoming[v]) {
                            const double through = expected.distances[from] + cost;
                            // Counts the incoming edges whose source distance plus cost matches
                            // the shortest within a relative 1e-3. At least one must match, and
                            // when exactly one does, it is the expected predecessor.
                            if (std::abs(through - want) < 1e-3 * std::max(1.0, want)) {
                                best = from;
                                ++nearBest;
                            }
                        }
                        ASSERT_GE(nearBest, 1);
                        if (nearBest == 1) {
                            EXPECT_EQ(predecessors[v], best);
                            ++checkedPredecessors;
                        }
                    }
                }
            }
        }
    }
    // The table must exercise both kinds of nodes, not pass vacuously.
    EXPECT_GT(checkedPredecessors, 1000);
    EXPECT_GT(unreached, 50);
}

} // namespace
