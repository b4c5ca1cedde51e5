// Binary PLY export of a full-resolution frame (2064 x 1544: positions,
// normals, colour texture, depth), side by side with Open3D's
// write_point_cloud of the same points, normals and colours (binary), timed
// inside the Python process around the one call.
//
//   ORVO_FRAME_PLY_BENCH_DIR     folder for the files (default /tmp)
//   ORVO_FRAME_PLY_BENCH_PYTHON  interpreter with open3d (default /usr/bin/python3)
//
// Counters: MB/s of the file written. The frame export writes more per point
// (the raw colour as three floats and the depth besides), so compare both the
// time and the rate.

#include <quren_api/QurenAPI/Frame.h>

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr int kWidth = 2064;
constexpr int kHeight = 1544;

std::string Folder()
{
    const char* text = std::getenv("ORVO_FRAME_PLY_BENCH_DIR");
    return text ? text : "/tmp";
}

std::string Python()
{
    const char* text = std::getenv("ORVO_FRAME_PLY_BENCH_PYTHON");
    return text ? text : "/usr/bin/python3";
}

double FileMegabytes(const std::string& path)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0 ? static_cast<double>(info.st_size) / 1e6 : 0.0;
}

// Deterministic values with spread, so no writer meets only zeros.
const tav::api::Frame& SharedFrame()
{
    static const std::unique_ptr<tav::api::Frame> frame = [] {
        auto f = std::make_unique<tav::api::Frame>();
        const tav::api::QurenSize_<int> size(kWidth, kHeight);
        f->PointCloud.Resize(size);
        f->NormalMap.Resize(size);
        f->TextureRGB.Resize(size);
        f->DepthMap.Resize(size);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> coordinate(-500.0f, 500.0f);
        std::uniform_int_distribution<int> channel(0, 4095);
        for (size_t i = 0; i < f->PointCloud.ElementCount; ++i)
        {
            f->PointCloud.Data[i] = {coordinate(random), coordinate(random), coordinate(random) + 1000.0f};
            f->NormalMap.Data[i] = {0.48f, -0.6f, 0.64f};
            f->TextureRGB.Data[i] = {static_cast<unsigned short>(channel(random)),
                                     static_cast<unsigned short>(channel(random)),
                                     static_cast<unsigned short>(channel(random))};
            f->DepthMap.Data[i].value = f->PointCloud.Data[i].z;
        }
        return f;
    }();
    return *frame;
}

void BM_FrameSaveAsPly(benchmark::State& state)
{
    const tav::api::Frame& frame = SharedFrame();
    const std::string path = Folder() + "/orvo_frame_ply_bench.ply";
    for (auto _ : state)
    {
        if (!frame.SaveAsPly(path, true, true, true, true, true, true, false, false, false, false))
        {
            state.SkipWithError("export failed");
            return;
        }
    }
    state.counters["MB/s"] =
        benchmark::Counter(FileMegabytes(path) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MB"] = FileMegabytes(path);
    std::remove(path.c_str());
}

// The same points, normals and colours. Open3D holds colours as doubles in
// 0..1 (here the 12-bit channels divided by 4095) and writes them as uchar.
void BM_Open3dWritePointCloud(benchmark::State& state)
{
    const tav::api::Frame& frame = SharedFrame();
    const std::string folder = Folder();
    const std::string points = folder + "/orvo_frame_ply_bench_points.f32";
    const std::string normals = folder + "/orvo_frame_ply_bench_normals.f32";
    const std::string colours = folder + "/orvo_frame_ply_bench_colours.u16";
    const std::string out = folder + "/orvo_frame_ply_bench_open3d.ply";
    {
        std::ofstream(points, std::ios::binary)
            .write(reinterpret_cast<const char*>(frame.PointCloud.Data), frame.PointCloud.ElementCount * 12);
        std::ofstream(normals, std::ios::binary)
            .write(reinterpret_cast<const char*>(frame.NormalMap.Data), frame.NormalMap.ElementCount * 12);
        std::ofstream(colours, std::ios::binary)
            .write(reinterpret_cast<const char*>(frame.TextureRGB.Data), frame.TextureRGB.ElementCount * 6);
    }
    const std::string script =
        "import time, numpy as np, open3d as o3d\n"
        "p = np.fromfile(\"" + points + "\", dtype=np.float32).reshape(-1, 3).astype(np.float64)\n"
        "n = np.fromfile(\"" + normals + "\", dtype=np.float32).reshape(-1, 3).astype(np.float64)\n"
        "c = np.fromfile(\"" + colours + "\", dtype=np.uint16).reshape(-1, 3).astype(np.float64) / 4095.0\n"
        "pcd = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(p))\n"
        "pcd.normals = o3d.utility.Vector3dVector(n)\n"
        "pcd.colors = o3d.utility.Vector3dVector(c)\n"
        "t = time.perf_counter()\n"
        "ok = o3d.io.write_point_cloud(\"" + out + "\", pcd, write_ascii=False)\n"
        "t = time.perf_counter() - t\n"
        "assert ok\n"
        "print(\"SECONDS\", t)\n";
    for (auto _ : state)
    {
        std::FILE* pipe = popen((Python() + " -c '" + script + "'").c_str(), "r");
        std::string output;
        char buffer[256];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        const size_t at = output.rfind("SECONDS ");
        if (!pipe || pclose(pipe) != 0 || at == std::string::npos)
        {
            state.SkipWithError("Open3D write failed");
            return;
        }
        state.SetIterationTime(std::atof(output.c_str() + at + 8));
    }
    state.counters["MB/s"] =
        benchmark::Counter(FileMegabytes(out) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MB"] = FileMegabytes(out);
    for (const std::string& file : {points, normals, colours, out})
        std::remove(file.c_str());
}

} // namespace

BENCHMARK(BM_FrameSaveAsPly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Open3dWritePointCloud)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

BENCHMARK_MAIN();
