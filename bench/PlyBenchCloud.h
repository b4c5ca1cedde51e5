// One binary PLY cloud (x, y, z, nx, ny, nz as float, red, green, blue as
// uchar) shared by the PLY reading benchmarks, and the Open3D peer that reads
// it. Each benchmark names its own environment variables and file:
//
//   <prefix>_POINTS  points in the cloud (default 10000000)
//   <prefix>_DIR     folder for the file (default /tmp)
//   <prefix>_PYTHON  interpreter with open3d (default /usr/bin/python3)
//
// The file is written by our exporter on the first run and kept, so later runs
// and every peer read the same bytes from a warm page cache.
#pragma once

#include <tesk/core/PointCloud.h>
#include <tesk/io/Export.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace orvo_bench {

class PlyBenchCloud
{
public:
    // prefix: the environment variables' common start; stem: the file name's
    // start; caller: the benchmark's name in error lines.
    PlyBenchCloud(std::string prefix, std::string stem, std::string caller)
        : prefix(std::move(prefix)), stem(std::move(stem)), caller(std::move(caller))
    {
    }

    uint32_t PointCount() const
    {
        const char* text = std::getenv((prefix + "_POINTS").c_str());
        const long count = text ? std::atol(text) : 10000000L;
        return count > 0 ? static_cast<uint32_t>(count) : 1u;
    }

    // Written on first use, then read through once per call so that each
    // benchmark starts from a warm page cache.
    const std::string& Path()
    {
        if (path.empty())
            path = Write();
        WarmCache(path);
        return path;
    }

    void Open3dReadPointCloud(benchmark::State& state)
    {
        const std::string& file = Path();
        const std::string script = "import time, open3d as o3d\n"
                                   "t = time.perf_counter()\n"
                                   "pcd = o3d.io.read_point_cloud(\"" +
                                   file +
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

private:
    std::string Env(const char* suffix, const char* fallback) const
    {
        const char* text = std::getenv((prefix + suffix).c_str());
        return text ? text : fallback;
    }

    static void WarmCache(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::vector<char> block(1 << 20);
        while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
        {
        }
    }

    std::string Write() const
    {
        const std::string p = Env("_DIR", "/tmp") + "/" + stem + "_" + std::to_string(PointCount()) + ".ply";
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
            std::fprintf(stderr, "%s: cannot write %s\n", caller.c_str(), p.c_str());
        return p;
    }

    // The snippet prints the seconds around the one call; interpreter start-up
    // and module import stay outside.
    double TimeInPython(const std::string& script) const
    {
        std::FILE* pipe = popen((Env("_PYTHON", "/usr/bin/python3") + " -c '" + script + "'").c_str(), "r");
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

    std::string prefix;
    std::string stem;
    std::string caller;
    std::string path;
};

} // namespace orvo_bench
