// tesk container file speed on one point cloud with positions, normals and
// colours, side by side with `cat` of the same file (the page cache's read
// bandwidth, the ceiling for any reader) and PCL's binary PCD writer and
// reader on the same points (pcl::PointXYZRGBNormal).
//
//   ORVO_TESK_BENCH_POINTS  points in the cloud (default 10000000)
//   ORVO_TESK_BENCH_DIR     folder for the files (default /tmp)
//
// Every reader runs on a warm page cache. Goal: our read at least half of
// `cat`'s throughput.

#include <tesk/core/PointCloud.h>
#include <tesk/io/DataBlockExporter.h>
#include <tesk/io/DataBlockImporter.h>
#include <tesk/io/ExportTesk.h>

#include <kitbase/Log.h>

#include <benchmark/benchmark.h>

#include <pcl/io/pcd_io.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Unset gives ten million; any value that atol reads as zero or negative, such as "abc" or "-5",
// becomes 1, so the cloud is never empty.
uint32_t PointCount()
{
    const char* text = std::getenv("ORVO_TESK_BENCH_POINTS");
    const long count = text ? std::atol(text) : 10000000L;
    return count > 0 ? static_cast<uint32_t>(count) : 1u;
}

std::string Folder()
{
    const char* text = std::getenv("ORVO_TESK_BENCH_DIR");
    return text ? text : "/tmp";
}

// With the default count, Path("tesk") is /tmp/orvo_tesk_bench_10000000.tesk and
// Path("write.tesk") is /tmp/orvo_tesk_bench_10000000.write.tesk, so the write benchmarks never
// touch the files the readers use.
std::string Path(const std::string& extension)
{
    return Folder() + "/orvo_tesk_bench_" + std::to_string(PointCount()) + "." + extension;
}

// Deterministic values with some spread, so no writer meets only zeros.
float Value(uint32_t i, int k)
{
    // Unsigned arithmetic wraps modulo 2^32, and the remainder 0..99999 scaled by 0.001 lands in
    // [-50, 50); for example i = 0, k = 1 gives 40503 * 0.001 - 50 = -9.497.
    return static_cast<float>((i * 2654435761u + k * 40503u) % 100000u) * 0.001f - 50.0f;
}

const tesk::PointCloud& Cloud()
{
    // Built once, on first use, by an immediately invoked lambda; PclCloud copies its values from
    // this cloud.
    static const tesk::PointCloud cloud = [] {
        tesk::PointCloud c;
        c.Resize(PointCount());
        c.AddNormals();
        c.AddColors();
        c.SetSpace(utils::TESK_MARKER_SPACE);
        glm::vec3* p = c.GetPositions();
        glm::vec3* n = c.GetNormals();
        // Colours are addressed as three floats per point, each set to (i + k) % 256 divided by
        // 255, so every value lies within [0, 1].
        auto* rgb = reinterpret_cast<float*>(c.GetColors());
        for (uint32_t i = 0; i < c.GetSize(); ++i) {
            p[i] = glm::vec3(Value(i, 0), Value(i, 1), Value(i, 2));
            // Adding 100 to z puts it in [50, 150) before normalising, so the vector is never zero
            // and every normal points toward positive z.
            n[i] = glm::normalize(glm::vec3(Value(i, 3), Value(i, 4), Value(i, 5)) + glm::vec3(0, 0, 100));
            for (int k = 0; k < 3; ++k)
                rgb[3 * i + k] = float((i + k) % 256) / 255.0f;
        }
        return c;
    }();
    return cloud;
}

const pcl::PointCloud<pcl::PointXYZRGBNormal>& PclCloud()
{
    static const pcl::PointCloud<pcl::PointXYZRGBNormal> cloud = [] {
        const tesk::PointCloud& source = Cloud();
        pcl::PointCloud<pcl::PointXYZRGBNormal> c;
        c.resize(source.GetSize());
        const glm::vec3* p = source.GetPositions();
        const glm::vec3* n = source.GetNormals();
        const auto* rgb = reinterpret_cast<const float*>(source.GetColors());
        for (uint32_t i = 0; i < source.GetSize(); ++i) {
            pcl::PointXYZRGBNormal& q = c[i];
            q.x = p[i].x;
            q.y = p[i].y;
            q.z = p[i].z;
            q.normal_x = n[i].x;
            q.normal_y = n[i].y;
            q.normal_z = n[i].z;
            // Each colour is scaled back to a byte, and the cast truncates toward zero.
            q.r = uint8_t(rgb[3 * i] * 255.0f);
            q.g = uint8_t(rgb[3 * i + 1] * 255.0f);
            q.b = uint8_t(rgb[3 * i + 2] * 255.0f);
        }
        return c;
    }();
    return cloud;
}

void WarmCache(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads and discards the file in 1 MiB blocks; the loop also runs for a final short block,
    // whose read fails but leaves gcount above zero, and it stops once a read returns nothing.
    std::vector<char> block(1 << 20);
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    }
}

int64_t FileSize(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // A missing file gives 0 instead of an exception, so Report then records no bytes.
    return error ? 0 : static_cast<int64_t>(size);
}

const std::string& TeskFile()
{
    // The file is written and read once before any reader times anything, so every read benchmark
    // starts with the file in the page cache.
    static const std::string path = [] {
        const std::string p = Path("tesk");
        tesk::ExportTesk(Cloud(), p);
        WarmCache(p);
        return p;
    }();
    return path;
}

const std::string& PcdFile()
{
    static const std::string path = [] {
        const std::string p = Path("pcd");
        pcl::io::savePCDFileBinary(p, PclCloud());
        WarmCache(p);
        return p;
    }();
    return path;
}

void Report(benchmark::State& state, const std::string& path)
{
    const int64_t bytes = FileSize(path);
    // Throughput is the number of iterations times the file's size on disk, so the tesk and PCD
    // figures are per byte of their own format.
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["points"] = PointCount();
    state.counters["file_MB"] = double(bytes) / 1e6;
}

void BM_TeskWrite(benchmark::State& state)
{
    const tesk::PointCloud& cloud = Cloud();
    const std::string path = Path("write.tesk");
    for (auto _ : state) {
        if (!tesk::ExportTesk(cloud, path))
            state.SkipWithError("write failed");
    }
    // Report is called before remove because FileSize of a deleted file yields 0.
    Report(state, path);
    std::filesystem::remove(path);
}

void BM_TeskRead(benchmark::State& state)
{
    const std::string& path = TeskFile();
    for (auto _ : state) {
        tesk::io::DataBlockImporter importer;
        tesk::PointCloud cloud;
        // Short-circuit order means nothing is read if opening fails; a read that yields the wrong
        // number of points also marks the run as failed.
        if (!importer.OpenFile(path) || !importer.ReadPointCloud(cloud, 0) || cloud.GetSize() != PointCount())
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(cloud.GetPositions());
    }
    Report(state, path);
}

// The page cache's bandwidth through a plain reader process.
void BM_CatTesk(benchmark::State& state)
{
    const std::string& path = TeskFile();
    // The path is single-quoted for the shell, and each iteration starts a shell and a cat
    // process, so their start-up cost is in the timing.
    const std::string command = "cat '" + path + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cat failed");
    }
    Report(state, path);
}

void BM_PcdBinaryWrite(benchmark::State& state)
{
    const auto& cloud = PclCloud();
    const std::string path = Path("write.pcd");
    for (auto _ : state) {
        if (pcl::io::savePCDFileBinary(path, cloud) != 0)
            state.SkipWithError("write failed");
    }
    Report(state, path);
    std::filesystem::remove(path);
}

void BM_PcdBinaryRead(benchmark::State& state)
{
    const std::string& path = PcdFile();
    for (auto _ : state) {
        pcl::PointCloud<pcl::PointXYZRGBNormal> cloud;
        // loadPCDFile returns nonzero on failure, and the size check catches a file that parses
        // but holds a different number of points.
        if (pcl::io::loadPCDFile(path, cloud) != 0 || cloud.size() != PointCount())
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(cloud.data());
    }
    Report(state, path);
}

void BM_CatPcd(benchmark::State& state)
{
    const std::string& path = PcdFile();
    const std::string command = "cat '" + path + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cat failed");
    }
    Report(state, path);
}

} // namespace

// Real time counts wall-clock time spent waiting on the disk and on child processes, not only this
// process's CPU time.
BENCHMARK(BM_TeskWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TeskRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CatTesk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PcdBinaryWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PcdBinaryRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CatPcd)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
