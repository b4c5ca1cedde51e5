// Box queries of tesk::KdTree against PCL's octree boxSearch and nanoflann
// (radius search of the box's circumscribed sphere, then the box test), and
// radius queries of tesk::Octree against PCL's octree radiusSearch, all on the
// same points and the same queries, single-threaded.
//
// Sizes come from the environment: ORVO_BENCH_POINTS (1000000),
// ORVO_BENCH_QUERIES (100000), ORVO_BENCH_BOX_HALF (0.3) and
// ORVO_BENCH_RADIUS (0.4), for points uniform in [-10, 10]³ (about 27 points
// per box and 30 per ball by default). PCL's octree runs at several voxel
// sizes (the argument, in hundredths) so the comparison is with its best.

#include <tesk/core/KdTree.h>
#include <tesk/core/Octree.h>
#include <tesk/core/PointCloud.h>

#include <benchmark/benchmark.h>
#include <nanoflann.hpp>
#include <pcl/octree/octree_search.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Parses the variable as an unsigned integer when it is set, and an unset variable gives the
// fallback; text that std::stoull cannot parse throws std::invalid_argument and ends the run.
size_t EnvSize(const char* name, size_t fallback)
{
    const char* value = std::getenv(name);
    return value ? std::stoull(value) : fallback;
}

// Follows the same rule as EnvSize but uses std::stof, so "0.5" gives 0.5f and an unset variable
// gives the fallback.
float EnvFloat(const char* name, float fallback)
{
    const char* value = std::getenv(name);
    return value ? std::stof(value) : fallback;
}

// Holds one point set and one query set, shared by every benchmark, in three layouts with the same
// coordinates in the same order: glm points for nanoflann, a tesk::PointCloud for KdTree and
// Octree, and a PCL cloud for its octree.
struct Data
{
    std::vector<glm::vec3> points;
    tesk::PointCloud cloud;
    pcl::PointCloud<pcl::PointXYZ>::Ptr pclCloud{new pcl::PointCloud<pcl::PointXYZ>};
    std::vector<glm::vec3> centres;
    // These in-class values match the fallbacks that the constructor reads, and the constructor
    // overwrites both.
    float half = 0.3f;
    float radius = 0.4f;

    Data()
    {
        const size_t n = EnvSize("ORVO_BENCH_POINTS", 1000000);
        const size_t queries = EnvSize("ORVO_BENCH_QUERIES", 100000);
        half = EnvFloat("ORVO_BENCH_BOX_HALF", 0.3f);
        radius = EnvFloat("ORVO_BENCH_RADIUS", 0.4f);
        // The fixed seed makes points and centres the same from run to run; the centres are drawn
        // from the same generator after the points, so they are not copies of points.
        std::mt19937 rng(42);
        std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f);
        points.resize(n);
        for (auto& p : points)
            p = glm::vec3(coordinate(rng), coordinate(rng), coordinate(rng));
        cloud.Resize(static_cast<uint32_t>(n));
        // Copies into the cloud's position array, which Resize has just sized to n entries.
        std::copy(points.begin(), points.end(), cloud.GetPositions());
        pclCloud->resize(n);
        for (size_t i = 0; i < n; ++i)
            (*pclCloud)[i] = pcl::PointXYZ(points[i].x, points[i].y, points[i].z);
        centres.resize(queries);
        for (auto& c : centres)
            c = glm::vec3(coordinate(rng), coordinate(rng), coordinate(rng));
    }
};

// Built on the first call, inside a benchmark function but before its timed loop, so generating
// the data never counts toward a measurement; later calls reuse it.
const Data& GetData()
{
    static const Data data;
    return data;
}

// Returns an axis-aligned cube of side 2 * half around c; with half 0.3 and c at the origin it
// spans -0.3 to 0.3 on each axis.
geom::TAabb<3, float> BoxAt(const glm::vec3& c, float half)
{
    return geom::TAabb<3, float>(c - glm::vec3(half), c + glm::vec3(half));
}

// The test is closed on every face, so a point exactly on the boundary counts as inside; p must
// point at x, y and z stored one after another.
bool Inside(const geom::TAabb<3, float>& box, const float* p)
{
    return box.min.x <= p[0] && p[0] <= box.max.x && box.min.y <= p[1] && p[1] <= box.max.y && box.min.z <= p[2] &&
           p[2] <= box.max.z;
}

// ---- k-d tree box queries --------------------------------------------------

size_t TeskBoxQueries(const tesk::KdTree& tree, const Data& data)
{
    // Sums the result sizes over every centre, and the total becomes the found counter, so runs of
    // the three box searches can be compared by it.
    size_t found = 0;
    // The vector is reused for every query; GetPointsInRange fills it and only its size is read.
    std::vector<unsigned> indices;
    for (const glm::vec3& c : data.centres)
    {
        tree.GetPointsInRange(BoxAt(c, data.half), &indices);
        found += indices.size();
    }
    return found;
}

void BM_KdTree_BuildAndBoxQueries(benchmark::State& state)
{
    const Data& data = GetData();
    size_t found = 0;
    for (auto _ : state)
    {
        // The tree is rebuilt on each iteration, so this timing includes construction plus all
        // queries.
        const tesk::KdTree tree(data.cloud);
        found = TeskBoxQueries(tree, data);
        benchmark::DoNotOptimize(found);
    }
    // Only the last iteration's total is kept; every iteration searches the same data, so all
    // iterations give the same total.
    state.counters["found"] = static_cast<double>(found);
}

void BM_KdTree_Build(benchmark::State& state)
{
    const Data& data = GetData();
    for (auto _ : state)
    {
        tesk::KdTree tree(data.cloud);
        benchmark::DoNotOptimize(tree);
    }
}

void BM_KdTree_BoxQueries(benchmark::State& state)
{
    const Data& data = GetData();
    // The tree is built once outside the timed loop, so only the queries are measured.
    const tesk::KdTree tree(data.cloud);
    size_t found = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(found = TeskBoxQueries(tree, data));
    state.counters["found"] = static_cast<double>(found);
}

using PclOctree = pcl::octree::OctreePointCloudSearch<pcl::PointXYZ>;

size_t PclBoxQueries(const PclOctree& octree, const Data& data)
{
    size_t found = 0;
    // The buffer is reused and cleared before each search, so found adds only the current box's
    // hits.
    pcl::Indices indices;
    for (const glm::vec3& c : data.centres)
    {
        const auto box = BoxAt(c, data.half);
        indices.clear();
        octree.boxSearch(Eigen::Vector3f(box.min.x, box.min.y, box.min.z),
                         Eigen::Vector3f(box.max.x, box.max.y, box.max.z), indices);
        found += indices.size();
    }
    return found;
}

void BM_PclOctree_BuildAndBoxSearch(benchmark::State& state)
{
    const Data& data = GetData();
    // The argument is the voxel side in hundredths, so 25 gives a resolution of 0.25 and 100 gives
    // 1.0.
    const double resolution = state.range(0) / 100.0;
    size_t found = 0;
    for (auto _ : state)
    {
        PclOctree octree(resolution);
        octree.setInputCloud(data.pclCloud);
        // setInputCloud only records the cloud, and this call builds the octree, so both calls sit
        // inside the loop to time construction.
        octree.addPointsFromInputCloud();
        found = PclBoxQueries(octree, data);
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = static_cast<double>(found);
}

void BM_PclOctree_BoxSearch(benchmark::State& state)
{
    const Data& data = GetData();
    PclOctree octree(state.range(0) / 100.0);
    octree.setInputCloud(data.pclCloud);
    octree.addPointsFromInputCloud();
    size_t found = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(found = PclBoxQueries(octree, data));
    state.counters["found"] = static_cast<double>(found);
}

// The adaptor through which nanoflann reads the points: the point count, coordinate dim of point
// i, and a bounding-box hook.
struct NanoflannPoints
{
    // Holds a reference to data.points, which outlives every tree because GetData's object is
    // static.
    const std::vector<glm::vec3>& points;
    size_t kdtree_get_point_count() const { return points.size(); }
    float kdtree_get_pt(size_t i, size_t dim) const { return points[i][static_cast<int>(dim)]; }
    template <class Box>
    bool kdtree_get_bbox(Box&) const
    {
        // Returning false makes nanoflann compute the bounding box itself while it builds the
        // index.
        return false;
    }
};

using NanoflannTree =
    nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, NanoflannPoints>, NanoflannPoints, 3>;

size_t NanoflannBoxQueries(const NanoflannTree& tree, const Data& data)
{
    size_t found = 0;
    std::vector<std::pair<uint32_t, float>> matches;
    // The arguments are checks, eps and sorted: eps 0 asks for exact results, and sorted false
    // skips ordering matches by distance, which the box test does not need.
    nanoflann::SearchParams unsorted(32, 0.0f, false);
    // The circumscribed sphere (squared radius, widened by a hair so corner
    // points are not lost to the open comparison), then the closed box test.
    const float squared = 3.0f * data.half * data.half * 1.0001f;
    for (const glm::vec3& c : data.centres)
    {
        const auto box = BoxAt(c, data.half);
        // With L2_Simple_Adaptor the radius is passed squared: for half 0.3 the sphere through the
        // cube's corners has squared radius 3 * 0.09 = 0.27, widened to 0.270027.
        tree.radiusSearch(&c.x, squared, matches, unsorted);
        // Each candidate from the sphere is kept only if the closed box test passes, so the count
        // equals the points in the cube.
        for (const auto& m : matches)
            found += Inside(box, &data.points[m.first].x) ? 1 : 0;
    }
    return found;
}

void BM_Nanoflann_BuildAndBoxQueries(benchmark::State& state)
{
    const Data& data = GetData();
    const NanoflannPoints adaptor{data.points};
    size_t found = 0;
    for (auto _ : state)
    {
        // Dimension 3 with at most 10 points per leaf; the tree is created in the loop, so
        // buildIndex is timed too.
        NanoflannTree tree(3, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(10));
        tree.buildIndex();
        found = NanoflannBoxQueries(tree, data);
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = static_cast<double>(found);
}

void BM_Nanoflann_BoxQueries(benchmark::State& state)
{
    const Data& data = GetData();
    const NanoflannPoints adaptor{data.points};
    NanoflannTree tree(3, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    tree.buildIndex();
    size_t found = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(found = NanoflannBoxQueries(tree, data));
    state.counters["found"] = static_cast<double>(found);
}

// ---- octree radius queries -------------------------------------------------

size_t TeskRadiusQueries(const tesk::Octree& octree, const Data& data)
{
    size_t found = 0;
    for (const glm::vec3& c : data.centres)
        found += octree.Find(c, data.radius).size();
    return found;
}

void BM_Octree_BuildAndRadiusQueries(benchmark::State& state)
{
    const Data& data = GetData();
    size_t found = 0;
    for (auto _ : state)
    {
        // The octree is built from the cloud on each iteration, so the timing covers construction
        // and all radius queries.
        const tesk::Octree octree(data.cloud);
        found = TeskRadiusQueries(octree, data);
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = static_cast<double>(found);
}

void BM_Octree_RadiusQueries(benchmark::State& state)
{
    const Data& data = GetData();
    const tesk::Octree octree(data.cloud);
    size_t found = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(found = TeskRadiusQueries(octree, data));
    state.counters["found"] = static_cast<double>(found);
}

size_t PclRadiusQueries(const PclOctree& octree, const Data& data)
{
    size_t found = 0;
    pcl::Indices indices;
    std::vector<float> distances;
    for (const glm::vec3& c : data.centres)
        found += static_cast<size_t>(octree.radiusSearch(pcl::PointXYZ(c.x, c.y, c.z), data.radius, indices, distances));
    return found;
}

void BM_PclOctree_BuildAndRadiusSearch(benchmark::State& state)
{
    const Data& data = GetData();
    const double resolution = state.range(0) / 100.0;
    size_t found = 0;
    for (auto _ : state)
    {
        PclOctree octree(resolution);
        octree.setInputCloud(data.pclCloud);
        octree.addPointsFromInputCloud();
        found = PclRadiusQueries(octree, data);
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = static_cast<double>(found);
}

void BM_PclOctree_RadiusSearch(benchmark::State& state)
{
    const Data& data = GetData();
    PclOctree octree(state.range(0) / 100.0);
    octree.setInputCloud(data.pclCloud);
    octree.addPointsFromInputCloud();
    size_t found = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(found = PclRadiusQueries(octree, data));
    state.counters["found"] = static_cast<double>(found);
}

} // namespace

BENCHMARK(BM_KdTree_BuildAndBoxQueries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PclOctree_BuildAndBoxSearch)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nanoflann_BuildAndBoxQueries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KdTree_Build)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KdTree_BoxQueries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PclOctree_BoxSearch)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nanoflann_BoxQueries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Octree_BuildAndRadiusQueries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PclOctree_BuildAndRadiusSearch)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Octree_RadiusQueries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PclOctree_RadiusSearch)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
