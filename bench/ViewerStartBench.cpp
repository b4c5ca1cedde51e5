// The viewer from its start to the first frame that shows a binary PLY cloud
// named on its command line, beside the viewer's loader alone on the same file
// and Open3D's read_point_cloud of it (timed inside the Python process).
//
//   ORVO_VIEWER_BENCH_POINTS  points in the cloud (default 10000000)
//   ORVO_VIEWER_BENCH_DIR     folder for the file (default /tmp)
//   ORVO_VIEWER_BENCH_PYTHON  interpreter with open3d (default /usr/bin/python3)
//
// The file is written by Open3D (x, y, z as double, red, green, blue as uchar,
// a cube of random points) on the first run and kept. The program runs on an X
// server of this benchmark's own; each start is a first start with a fresh data
// folder. The frame is found by capturing the window over and over, so the
// start-up time is late by up to one capture ("capture_ms" says how long one
// takes).

#include <OrvoViewer/FileLoader.h>

#include <kbr/tests/support/GlTest.h>

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Env(const char* name, const char* fallback)
{
    const char* text = std::getenv(name);
    return text ? text : fallback;
}

long PointCount()
{
    const long count = std::atol(Env("ORVO_VIEWER_BENCH_POINTS", "10000000").c_str());
    return count > 0 ? count : 1;
}

std::string Python()
{
    return Env("ORVO_VIEWER_BENCH_PYTHON", "/usr/bin/python3");
}

void WarmCache(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<char> block(1 << 20);
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
    {
    }
}

// Empty when Open3D could not write it.
const std::string& Cloud()
{
    static const std::string path = [] {
        const std::string file =
            Env("ORVO_VIEWER_BENCH_DIR", "/tmp") + "/orvo_viewer_bench_" + std::to_string(PointCount()) + ".ply";
        if (!std::filesystem::exists(file))
        {
            const std::string script = "import numpy as np, open3d as o3d\n"
                                       "r = np.random.RandomState(7)\n"
                                       "c = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(r.rand(" +
                                       std::to_string(PointCount()) +
                                       ", 3) * 200))\n"
                                       "c.colors = o3d.utility.Vector3dVector(r.rand(len(c.points), 3))\n"
                                       "assert o3d.io.write_point_cloud(\"" +
                                       file + "\", c)\n";
            if (std::system((Python() + " -c '" + script + "' > /dev/null 2>&1").c_str()) != 0)
                return std::string();
        }
        return file;
    }();
    if (!path.empty())
        WarmCache(path);
    return path;
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Whether the window shows the cloud: a fifth of the view area left of the
// sidebar, below its buttons, brighter than the background and the loading
// panel's shade (the welcome lines, the axes and the panel's text are far less).
bool ShowsCloud(const std::string& window, const std::string& capture)
{
    std::remove(capture.c_str());
    kbr_test::RunCommand("import -window " + window + " -depth 8 ppm:" + capture + " 2>/dev/null");
    std::ifstream in(capture, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    in >> magic >> width >> height >> maximum;
    in.get();
    if (magic != "P6" || width <= 0 || height <= 0 || maximum != 255)
        return false;
    std::vector<unsigned char> rgb(size_t(width) * size_t(height) * 3);
    if (!in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size())))
        return false;
    size_t bright = 0, all = 0;
    for (int y = 40; y < height; ++y)
        for (int x = 0; x < width * 6 / 10; ++x)
        {
            const unsigned char* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            bright += (std::max({p[0], p[1], p[2]}) >= 0x60) ? 1 : 0;
            ++all;
        }
    return bright * 5 >= all;
}

void BM_ViewerStartToFirstFrame(benchmark::State& state)
{
    std::string error;
    if (!kbr_test::UsePrivateDisplay(&error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string& file = Cloud();
    if (file.empty())
    {
        state.SkipWithError("Open3D could not write the cloud");
        return;
    }
    const std::string scratch = "/tmp/orvo_viewer_bench_" + std::to_string(::getpid());
    const std::string capture = scratch + "/frame.ppm";
    double captureSeconds = 0.0;
    int captures = 0;
    for (auto _ : state)
    {
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directories(scratch);
        ::setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);
        ::setenv("ORVO_MESSAGE_BOX_LOG_ONLY", "1", 1);
        WarmCache(file);
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = ::fork();
        if (child == 0)
        {
            const std::string log = scratch + "/console.txt";
            std::freopen(log.c_str(), "w", stdout);
            std::freopen(log.c_str(), "a", stderr);
            ::execl(ORVO_VIEWER_PROGRAM, ORVO_VIEWER_PROGRAM, file.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::string window;
        bool shown = false;
        const auto end = start + std::chrono::minutes(5);
        while (!shown && std::chrono::steady_clock::now() < end)
        {
            if (window.empty())
            {
                window = Trimmed(kbr_test::RunCommand(
                    "xdotool search --onlyvisible --name '^OrvoViewer 1\\.2\\.0$' 2>/dev/null | head -n 1"));
                continue;
            }
            const auto before = std::chrono::steady_clock::now();
            shown = ShowsCloud(window, capture);
            captureSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
            ++captures;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!window.empty())
            kbr_test::RunCommand("/usr/bin/python3 " ORVO_SOURCE_DIR "/libs/orvo/tests/data/wm_delete.py " + window);
        int status = 0;
        for (int i = 0; i < 600 && ::waitpid(child, &status, WNOHANG) != child; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!shown)
        {
            state.SkipWithError("the cloud was not shown");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["capture_ms"] = captures > 0 ? 1000.0 * captureSeconds / captures : 0.0;
    std::filesystem::remove_all(scratch);
}

void BM_LoaderAlone(benchmark::State& state)
{
    const std::string& file = Cloud();
    if (file.empty())
    {
        state.SkipWithError("Open3D could not write the cloud");
        return;
    }
    auto progressor = std::make_shared<orvo_viewer::Progressor>();
    for (auto _ : state)
    {
        orvo_viewer::FileLoader loader({file}, progressor);
        if (loader.pointClouds.size() != 1 || loader.pointClouds[0].second.GetSize() != uint32_t(PointCount()))
        {
            state.SkipWithError("the loader did not read the cloud");
            return;
        }
        benchmark::DoNotOptimize(loader);
    }
}

void BM_Open3dReadPointCloud(benchmark::State& state)
{
    const std::string& file = Cloud();
    if (file.empty())
    {
        state.SkipWithError("Open3D could not write the cloud");
        return;
    }
    const std::string script = "import time, open3d as o3d\n"
                               "t = time.perf_counter()\n"
                               "c = o3d.io.read_point_cloud(\"" +
                               file +
                               "\", format=\"ply\")\n"
                               "t = time.perf_counter() - t\n"
                               "assert len(c.points) == " +
                               std::to_string(PointCount()) +
                               "\n"
                               "print(\"SECONDS\", t)\n";
    for (auto _ : state)
    {
        const std::string output = kbr_test::RunCommand(Python() + " -c '" + script + "' 2>/dev/null");
        const size_t at = output.rfind("SECONDS ");
        if (at == std::string::npos)
        {
            state.SkipWithError("Open3D read failed");
            return;
        }
        state.SetIterationTime(std::atof(output.c_str() + at + 8));
    }
}

} // namespace

BENCHMARK(BM_ViewerStartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_LoaderAlone)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Open3dReadPointCloud)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

BENCHMARK_MAIN();
