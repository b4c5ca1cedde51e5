// Import of a binary PLY cloud (x, y, z, nx, ny, nz as float, red, green, blue
// as uchar) into a tesk::PointCloud end to end, through Importer::Create and
// ReadPointCloud, side by side with Open3D's read_point_cloud (timed inside the
// Python process) and PCL's loadPLYFile into PointXYZRGBNormal, on one file.
//
//   ORVO_PLY_IMPORT_BENCH_POINTS  points in the cloud (default 10000000)
//   ORVO_PLY_IMPORT_BENCH_DIR     folder for the file (default /tmp)
//   ORVO_PLY_IMPORT_BENCH_PYTHON  interpreter with open3d (default /usr/bin/python3)
//
// The file is written by our exporter on the first run and kept, so later runs
// and every peer read the same bytes from a warm page cache.

#include <tesk/core/PointCloud.h>
#include <tesk/io/Importer.h>

#include <benchmark/benchmark.h>

#include "PlyBenchCloud.h"

#include <pcl/io/ply_io.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include <string>

namespace {

orvo_bench::PlyBenchCloud& Cloud()
{
    static orvo_bench::PlyBenchCloud cloud("ORVO_PLY_IMPORT_BENCH", "orvo_ply_import_bench", "PlyImportBench");
    return cloud;
}

uint32_t PointCount()
{
    return Cloud().PointCount();
}

const std::string& SharedInput()
{
    return Cloud().Path();
}

void BM_TeskPlyImport(benchmark::State& state)
{
    const std::string& path = SharedInput();
    for (auto _ : state)
    {
        tesk::PointCloud cloud;
        auto importer = tesk::Importer::Create(path, true);
        if (!importer || !importer->ReadPointCloud(cloud, 0) || cloud.GetSize() != PointCount())
        {
            state.SkipWithError("import failed");
            return;
        }
        benchmark::DoNotOptimize(cloud.GetVoidData(tesk::PointCloud::COLORS));
    }
    state.counters["points"] = PointCount();
}

void BM_PclLoadPlyFile(benchmark::State& state)
{
    const std::string& path = SharedInput();
    for (auto _ : state)
    {
        pcl::PointCloud<pcl::PointXYZRGBNormal> cloud;
        if (pcl::io::loadPLYFile(path, cloud) != 0 || cloud.size() != PointCount())
        {
            state.SkipWithError("PCL read failed");
            return;
        }
        benchmark::DoNotOptimize(cloud.points.data());
    }
}

void BM_Open3dReadPointCloud(benchmark::State& state)
{
    Cloud().Open3dReadPointCloud(state);
}

} // namespace

BENCHMARK(BM_TeskPlyImport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PclLoadPlyFile)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Open3dReadPointCloud)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

BENCHMARK_MAIN();
