// The viewer's file loader on one binary PLY cloud (x, y, z, nx, ny, nz as
// float, red, green, blue as uchar), beside the importer alone (Create and
// ReadPointCloud, which the loader should not slow down measurably) and beside
// Open3D's read_point_cloud (timed inside the Python process).
//
//   ORVO_FILE_LOADER_BENCH_POINTS  points in the cloud (default 10000000)
//   ORVO_FILE_LOADER_BENCH_DIR     folder for the file (default /tmp)
//   ORVO_FILE_LOADER_BENCH_PYTHON  interpreter with open3d (default /usr/bin/python3)
//
// The file is written by our exporter on the first run and kept, so later runs
// and the peer read the same bytes from a warm page cache.

#include <OrvoViewer/FileLoader.h>

#include <tesk/core/PointCloud.h>
#include <tesk/io/Importer.h>

#include <benchmark/benchmark.h>

#include "PlyBenchCloud.h"

#include <memory>
#include <string>

namespace {

orvo_bench::PlyBenchCloud& Cloud()
{
    static orvo_bench::PlyBenchCloud cloud("ORVO_FILE_LOADER_BENCH", "orvo_file_loader_bench", "FileLoaderBench");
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

void BM_FileLoader(benchmark::State& state)
{
    const std::string& path = SharedInput();
    const auto progressor = std::make_shared<orvo_viewer::Progressor>();
    for (auto _ : state)
    {
        orvo_viewer::FileLoader loader({path}, progressor);
        if (loader.pointClouds.size() != 1 || loader.pointClouds[0].second.GetSize() != PointCount())
        {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(loader.pointClouds[0].second.GetColors());
    }
    state.counters["points"] = PointCount();
}

void BM_ImporterAlone(benchmark::State& state)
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
        benchmark::DoNotOptimize(cloud.GetColors());
    }
    state.counters["points"] = PointCount();
}

void BM_Open3dReadPointCloud(benchmark::State& state)
{
    Cloud().Open3dReadPointCloud(state);
}

} // namespace

BENCHMARK(BM_FileLoader)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ImporterAlone)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Open3dReadPointCloud)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

BENCHMARK_MAIN();
