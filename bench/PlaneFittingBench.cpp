// Least-squares plane of noisy samples: geom::FitPlane (the centred points
// reduced by a Householder QR, then a singular value decomposition of the
// 3 x 3 factor) side by side with PCL's
// covariance and eigen-solver plane fit over the same points. The point
// count comes from ORVO_BENCH_POINTS (default 1 million):
//   ORVO_BENCH_POINTS=100000 build/bench/PlaneFittingBench --benchmark_counters_tabular=true
#include <shapemath/PlaneFitting.h>

#include <benchmark/benchmark.h>

#include <pcl/common/centroid.h>
#include <pcl/features/normal_3d.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

size_t PointCount()
{
    const char* text = std::getenv("ORVO_BENCH_POINTS");
    const long value = text != nullptr ? std::atol(text) : 0;
    return value > 0 ? size_t(value) : 1'000'000u;
}

const std::vector<glm::vec3>& Points()
{
    static const std::vector<glm::vec3> points = [] {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> spread(-10.0f, 10.0f);
        std::normal_distribution<float> noise(0.0f, 0.05f);
        const glm::vec3 normal = glm::normalize(glm::vec3(1, 2, 3));
        const glm::vec3 u = glm::normalize(glm::cross(normal, glm::vec3(1, 0, 0)));
        const glm::vec3 v = glm::cross(normal, u);
        std::vector<glm::vec3> result(PointCount());
        for (glm::vec3& p : result)
            p = glm::vec3(5, -3, 2) + u * spread(rng) + v * spread(rng) + normal * noise(rng);
        return result;
    }();
    return points;
}

void FitPlane(benchmark::State& state)
{
    const std::vector<glm::vec3>& points = Points();
    for (auto _ : state)
        benchmark::DoNotOptimize(geom::FitPlane(points));
    state.counters["points"] = double(points.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points.size()));
}

void PclPlaneParameters(benchmark::State& state)
{
    pcl::PointCloud<pcl::PointXYZ> cloud;
    for (const glm::vec3& p : Points())
        cloud.push_back(pcl::PointXYZ(p.x, p.y, p.z));
    for (auto _ : state)
    {
        Eigen::Matrix3f covariance;
        Eigen::Vector4f centroid;
        pcl::computeMeanAndCovarianceMatrix(cloud, covariance, centroid);
        Eigen::Vector4f plane;
        float curvature;
        pcl::solvePlaneParameters(covariance, centroid, plane, curvature);
        benchmark::DoNotOptimize(plane);
    }
    state.counters["points"] = double(cloud.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(cloud.size()));
}

BENCHMARK(FitPlane)->Unit(benchmark::kMillisecond);
BENCHMARK(PclPlaneParameters)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
