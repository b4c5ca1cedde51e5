// tesk::ComputeNormals on an ordered scan against PCL's
// IntegralImageNormalEstimation (covariance method over the same window, on
// the organised cloud) and NormalEstimationOMP (radius search, with a radius
// that gathers about as many neighbours as the window holds), on the same
// points. The neighbour counts of both neighbourhoods are reported as
// counters.
//
// Sizes come from the environment: ORVO_BENCH_SCAN_WIDTH and
// ORVO_BENCH_SCAN_HEIGHT (1000 × 1000), ORVO_BENCH_NORMAL_RADIUS (2, in cells
// and in position units). The surface is a gently waving sheet with 0.25
// units between neighbouring cells, so the whole window lies within the
// distance limit.

#include <tesk/core/NormalEstimation.h>
#include <tesk/core/Scan.h>

#include <benchmark/benchmark.h>
#include <pcl/features/integral_image_normal.h>
#include <pcl/features/normal_3d_omp.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <pcl/search/kdtree.h>

#include <glm/geometric.hpp>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr float SPACING = 0.25f;

unsigned EnvUnsigned(const char* name, unsigned fallback)
{
    const char* value = std::getenv(name);
    return value ? static_cast<unsigned>(std::stoul(value)) : fallback;
}

struct Data
{
    unsigned width = 1000;
    unsigned height = 1000;
    unsigned radius = 2;
    tesk::Scan scan;
    pcl::PointCloud<pcl::PointXYZ>::Ptr organised{new pcl::PointCloud<pcl::PointXYZ>};

    Data()
    {
        width = EnvUnsigned("ORVO_BENCH_SCAN_WIDTH", 1000);
        height = EnvUnsigned("ORVO_BENCH_SCAN_HEIGHT", 1000);
        radius = EnvUnsigned("ORVO_BENCH_NORMAL_RADIUS", 2);
        scan.SetResolution(glm::uvec2(width, height));
        std::vector<glm::uvec2> cells;
        cells.reserve(static_cast<size_t>(width) * height);
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x)
                cells.emplace_back(x, y);
        scan.AddPointsAt(cells);
        organised->width = width;
        organised->height = height;
        organised->resize(static_cast<size_t>(width) * height);
        organised->is_dense = true;
        glm::vec3* positions = scan.GetPositions();
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x)
            {
                const float u = (x - width / 2.0f) * SPACING;
                const float v = (y - height / 2.0f) * SPACING;
                const glm::vec3 p(u, v, -200.0f + 3.0f * std::sin(u * 0.05f) * std::cos(v * 0.07f) + 0.1f * u);
                positions[scan.GetPointAt(x, y)] = p;
                (*organised)(x, y) = pcl::PointXYZ(p.x, p.y, p.z);
            }
    }

    // The radius search that gathers about (2 radius + 1)² neighbours on this
    // sheet: the window's area spread over the cell spacing.
    double PclRadius() const { return (2.0 * radius + 1.0) * SPACING / std::sqrt(M_PI); }
};

Data& GetData()
{
    static Data data;
    return data;
}

void BM_Tesk_ComputeNormals(benchmark::State& state)
{
    Data& data = GetData();
    for (auto _ : state)
    {
        tesk::ComputeNormals(data.scan, data.radius);
        benchmark::DoNotOptimize(data.scan.GetNormals());
    }
    // Neighbours of the middle cell within the window and the distance limit.
    const glm::vec3* positions = data.scan.GetPositions();
    const glm::vec3 c = positions[data.scan.GetPointAt(data.width / 2, data.height / 2)];
    int neighbours = 0;
    const int r = static_cast<int>(data.radius);
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
        {
            const glm::vec3 q = positions[data.scan.GetPointAt(data.width / 2 + dx, data.height / 2 + dy)];
            neighbours += glm::dot(q - c, q - c) <= float(r * r) ? 1 : 0;
        }
    state.counters["neighbours"] = neighbours;
    state.counters["points"] = data.scan.GetSize();
}

void BM_Pcl_IntegralImageNormalEstimation(benchmark::State& state)
{
    Data& data = GetData();
    pcl::PointCloud<pcl::Normal> normals;
    for (auto _ : state)
    {
        pcl::IntegralImageNormalEstimation<pcl::PointXYZ, pcl::Normal> estimation;
        estimation.setNormalEstimationMethod(estimation.COVARIANCE_MATRIX);
        const int window = static_cast<int>(2 * data.radius + 1);
        estimation.setRectSize(window, window);
        estimation.setDepthDependentSmoothing(false);
        estimation.setViewPoint(0.0f, 0.0f, 0.0f);
        estimation.setInputCloud(data.organised);
        estimation.compute(normals);
        benchmark::DoNotOptimize(normals.data());
    }
    state.counters["neighbours"] = (2 * data.radius + 1) * (2 * data.radius + 1);
    state.counters["points"] = static_cast<double>(normals.size());
}

void BM_Pcl_NormalEstimationOMP(benchmark::State& state)
{
    Data& data = GetData();
    pcl::PointCloud<pcl::Normal> normals;
    for (auto _ : state)
    {
        pcl::NormalEstimationOMP<pcl::PointXYZ, pcl::Normal> estimation(0);
        estimation.setInputCloud(data.organised);
        estimation.setSearchMethod(pcl::search::KdTree<pcl::PointXYZ>::Ptr(new pcl::search::KdTree<pcl::PointXYZ>));
        estimation.setRadiusSearch(data.PclRadius());
        estimation.setViewPoint(0.0f, 0.0f, 0.0f);
        estimation.compute(normals);
        benchmark::DoNotOptimize(normals.data());
    }
    pcl::search::KdTree<pcl::PointXYZ> tree;
    tree.setInputCloud(data.organised);
    pcl::Indices indices;
    std::vector<float> distances;
    const size_t middle = static_cast<size_t>(data.height / 2) * data.width + data.width / 2;
    state.counters["neighbours"] = tree.radiusSearch((*data.organised)[middle], data.PclRadius(), indices, distances);
    state.counters["points"] = static_cast<double>(normals.size());
}

} // namespace

BENCHMARK(BM_Tesk_ComputeNormals)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pcl_IntegralImageNormalEstimation)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pcl_NormalEstimationOMP)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
