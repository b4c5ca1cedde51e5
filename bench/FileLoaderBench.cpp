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
#include <tesk/io/Export.h>
#include <tesk/io/Importer.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

uint32_t PointCount()
{
    const char* text = std::getenv("ORVO_FILE_LOADER_BENCH_POINTS");
    const long count = text ? std::atol(text) : 10000000L;
    return count > 0 ? static_cast<uint32_t>(count) : 1u;
}

std::string Folder()
{
    const char* text = std::getenv("ORVO_FILE_LOADER_BENCH_DIR");
    return text ? text : "/tmp";
}

std::string Python()
{
    const char* text = std::getenv("ORVO_FILE_LOADER_BENCH_PYTHON");
    return text ? text : "/usr/bin/python3";
}

void WarmCache(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
    {
    }
}

const std::string& SharedInput()
{
    static const std::string path = [] {
        const std::string p = Folder() + "/orvo_file_loader_bench_" + std::to_string(PointCount()) + ".ply";
        if (std::FILE* probe = std::fopen(p.c_str(), "rb"))
        {
            std::fclose(probe);
            return p;
        }
        tesk::PointCloud cloud;
        cloud.Resize(PointCount());
        cloud.AddNormals();
        cloud.AddColors();
        auto* positions = static_cast<float*>(cloud.GetVoidData(tesk::PointCloud::POSITIONS));
        auto* normals = static_cast<float*>(cloud.GetVoidData(tesk::PointCloud::NORMALS));
        auto* colors = static_cast<float*>(cloud.GetVoidData(tesk::PointCloud::COLORS));
        for (size_t i = 0; i < size_t(PointCount()) * 3; ++i)
        {
            positions[i] = static_cast<float>((i * 2654435761u) % 200003) * 1e-3f;
            normals[i] = static_cast<float>((i * 40503u) % 2001) * 1e-3f - 1.0f;
            colors[i] = static_cast<float>(i % 256) / 255.0f;
        }
        if (!tesk::ExportPointCloud(cloud, p))
            std::fprintf(stderr, "FileLoaderBench: cannot write %s\n", p.c_str());
        return p;
    }();
    WarmCache(path);
    return path;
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

// The snippet prints the seconds around the one call; interpreter start-up and
// module import stay outside.
double TimeInPython(const std::string& script)
{
    std::FILE* pipe = popen((Python() + " -c '" + script + "'").c_str(), "r");
    if (!pipe)
        return -1.0;
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    if (pclose(pipe) != 0)
        return -1.0;
    const size_t line = output.rfind("SECONDS ");
    return line == std::string::npos ? -1.0 : std::atof(output.c_str() + line + 8);
}

void BM_Open3dReadPointCloud(benchmark::State& state)
{
    const std::string& path = SharedInput();
    const std::string script = "import time, open3d as o3d\n"
                               "t = time.perf_counter()\n"
                               "pcd = o3d.io.read_point_cloud(\"" +
                               path +
                               "\", format=\"ply\")\n"
                               "t = time.perf_counter() - t\n"
                               "assert len(pcd.points) == " +
                               std::to_string(PointCount()) +
                               "\n"
                               "print(\"SECONDS\", t)\n";
    for (auto _ : state)
    {
        const double seconds = TimeInPython(script);
        if (seconds < 0)
        {
            state.SkipWithError("Open3D read failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

} // namespace

BENCHMARK(BM_FileLoader)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ImporterAlone)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Open3dReadPointCloud)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

BENCHMARK_MAIN();
