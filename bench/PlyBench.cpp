// PLY body speed, side by side with Open3D (its reader and writer, timed inside
// the Python process) and PCL's PLY reader, on one binary little-endian cloud
// of x, y, z, nx, ny, nz (float) and red, green, blue (uchar).
//
//   ORVO_PLY_BENCH_POINTS  points in the cloud (default 10000000)
//   ORVO_PLY_BENCH_DIR     folder for the files (default /tmp)
//   ORVO_PLY_BENCH_PYTHON  interpreter with open3d (default /usr/bin/python3)
//
// Every benchmark runs once on a warm page cache; our reader stores all nine
// values into arrays, as the peers do. The input file is written on the first
// run and kept in the folder, so later runs (and every peer) read the same one.

#include <ply/Ply.h>

#include <benchmark/benchmark.h>

#include <pcl/io/ply_io.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

long PointCount() {
    const char *text = std::getenv("ORVO_PLY_BENCH_POINTS");
    long count = text ? std::atol(text) : 10000000L;
    return count > 0 ? count : 1;
}

std::string Folder() {
    const char *text = std::getenv("ORVO_PLY_BENCH_DIR");
    return text ? text : "/tmp";
}

std::string Python() {
    const char *text = std::getenv("ORVO_PLY_BENCH_PYTHON");
    return text ? text : "/usr/bin/python3";
}

std::string InputPath() {
    return Folder() + "/orvo_ply_bench_" + std::to_string(PointCount()) + ".ply";
}

// The page cache holds the file afterwards, so every reader sees warm bytes.
void WarmCache(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    // Each pass pulls up to 1 MiB. The last short read fails but leaves gcount above zero, so the
    // loop runs once more and stops only on a read of zero bytes. A missing file fails at once, so
    // the loop never runs.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    }
}

// Deterministic values with some spread, so no writer meets only zeros.
double Coordinate(long i, int k) {
    // The result lies in [0, 200.002], and passing it through float makes the double already a
    // float-representable value. For example, i = 0 and k = 1 give 40503 % 200003 = 40503, so
    // 40.503f.
    return static_cast<double>(static_cast<float>(((i * 2654435761u + k * 40503u) % 200003) *
                                                  1e-3));
}

bool WriteCloud(const std::string &path, long count) {
    // The header declares one "vertex" element with count instances, then six float and three
    // uchar properties. That order fixes the order in which ply_write must later supply each
    // vertex's nine values.
    p_ply ply = ply_create(path.c_str(), PLY_LITTLE_ENDIAN, nullptr, 0, nullptr);
    if (!ply) {
        return false;
    }
    bool ok = ply_add_element(ply, "vertex", count);
    for (const char *name : {"x", "y", "z", "nx", "ny", "nz"}) {
        ok = ok && ply_add_property(ply, name, PLY_FLOAT, PLY_UCHAR, PLY_UCHAR);
    }
    for (const char *name : {"red", "green", "blue"}) {
        ok = ok && ply_add_property(ply, name, PLY_UCHAR, PLY_UCHAR, PLY_UCHAR);
    }
    ok = ok && ply_write_header(ply);
    // Vertices are written one row at a time: six coordinates, then three colour bytes. A single
    // failed write clears ok, which ends both loops.
    for (long i = 0; ok && i < count; ++i) {
        for (int k = 0; k < 6 && ok; ++k) {
            ok = ply_write(ply, Coordinate(i, k));
        }
        for (int k = 0; k < 3 && ok; ++k) {
            // The mask keeps every colour in 0..255. For example, vertex 200 gives red 200, green
            // 285 & 0xff = 29 and blue 370 & 0xff = 114.
            ok = ply_write(ply, static_cast<double>((i + 85 * k) & 0xff));
        }
    }
    // ply_close is evaluated before ok, so the handle is closed even after a failed write. A
    // failure at any step yields false.
    return ply_close(ply) && ok;
}

const std::string &SharedInput() {
    // The lambda runs once per process. It reuses any file that opens at this path without
    // checking its contents, and writes a new one only otherwise. A failed write is only reported
    // on stderr and the path is still returned, so the readers then fail in their own benchmarks.
    static const std::string path = [] {
        std::string p = InputPath();
        std::FILE *probe = std::fopen(p.c_str(), "rb");
        if (probe) {
            std::fclose(probe);
        } else if (!WriteCloud(p, PointCount())) {
            std::fprintf(stderr, "PlyBench: cannot write %s\n", p.c_str());
        }
        return p;
    }();
    // This runs on every call, outside the once-only initializer, so each benchmark starts right
    // after a full fresh read of the file.
    WarmCache(path);
    return path;
}

// --- ours ---------------------------------------------------------------------

struct Arrays {
    // Each vector holds interleaved triples: value k of vertex i sits at 3 * i + k.
    std::vector<float> positions, normals;
    std::vector<std::uint8_t> colors;
};

// The shape of the importer's callbacks: user pointer plus stride, instance
// index from the argument.
int FloatCallback(p_ply_argument argument) {
    // The user pointer is the first slot of one column (array base + k) and stride is 3, so
    // instance i writes slot k + 3 * i. For example, ny of vertex 4 lands at normals[1 + 12].
    // Nothing is bounds-checked, so the arrays must be sized first.
    void *pdata = nullptr;
    long stride = 0;
    long index = 0;
    ply_get_argument_user_data(argument, &pdata, &stride);
    ply_get_argument_element(argument, nullptr, &index);
    static_cast<float *>(pdata)[index * stride] =
        static_cast<float>(ply_get_argument_value(argument));
    return 1;
}

int ByteCallback(p_ply_argument argument) {
    void *pdata = nullptr;
    long stride = 0;
    long index = 0;
    ply_get_argument_user_data(argument, &pdata, &stride);
    ply_get_argument_element(argument, nullptr, &index);
    static_cast<std::uint8_t *>(pdata)[index * stride] =
        static_cast<std::uint8_t>(static_cast<int>(ply_get_argument_value(argument)));
    return 1;
}

bool ReadOurs(const std::string &path, Arrays &out) {
    p_ply ply = ply_open(path.c_str(), nullptr, 0, nullptr);
    if (!ply || !ply_read_header(ply)) {
        if (ply) {
            ply_close(ply);
        }
        return false;
    }
    long count = 0;
    // The count is taken from the first element in the header, which this file's writer makes the
    // vertex element. All three arrays are resized to 3 * count before ply_read can invoke any
    // callback.
    ply_get_element_info(ply_get_next_element(ply, nullptr), nullptr, &count);
    out.positions.resize(3 * static_cast<std::size_t>(count));
    out.normals.resize(3 * static_cast<std::size_t>(count));
    out.colors.resize(3 * static_cast<std::size_t>(count));
    const char *positions[] = {"x", "y", "z"};
    const char *normals[] = {"nx", "ny", "nz"};
    const char *colors[] = {"red", "green", "blue"};
    // This registers nine callbacks, one per property. Each points at its column offset k inside
    // the interleaved array, with stride 3.
    for (int k = 0; k < 3; ++k) {
        ply_set_read_cb(ply, "vertex", positions[k], FloatCallback, out.positions.data() + k, 3);
        ply_set_read_cb(ply, "vertex", normals[k], FloatCallback, out.normals.data() + k, 3);
        ply_set_read_cb(ply, "vertex", colors[k], ByteCallback, out.colors.data() + k, 3);
    }
    bool ok = ply_read(ply);
    return ply_close(ply) && ok;
}

void BM_OrvoPlyRead(benchmark::State &state) {
    const std::string &path = SharedInput();
    for (auto _ : state) {
        // Arrays is built inside the loop, so allocating and zero-filling the three vectors counts
        // as part of the timed read.
        Arrays arrays;
        if (!ReadOurs(path, arrays)) {
            state.SkipWithError("read failed");
            return;
        }
        benchmark::DoNotOptimize(arrays.colors.data());
    }
    state.counters["points"] = static_cast<double>(PointCount());
}

void BM_OrvoPlyWrite(benchmark::State &state) {
    Arrays arrays;
    // The data to write is read once, before timing starts, so each iteration times only creating,
    // the header, 9 * count writes and close.
    if (!ReadOurs(SharedInput(), arrays)) {
        state.SkipWithError("read failed");
        return;
    }
    // The output is deleted only after the loop. An early return on failure leaves the file in
    // place.
    const std::string out = Folder() + "/orvo_ply_bench_out_ours.ply";
    const long count = PointCount();
    for (auto _ : state) {
        p_ply ply = ply_create(out.c_str(), PLY_LITTLE_ENDIAN, nullptr, 0, nullptr);
        bool ok = ply && ply_add_element(ply, "vertex", count);
        for (const char *name : {"x", "y", "z", "nx", "ny", "nz"}) {
            ok = ok && ply_add_property(ply, name, PLY_FLOAT, PLY_UCHAR, PLY_UCHAR);
        }
        for (const char *name : {"red", "green", "blue"}) {
            ok = ok && ply_add_property(ply, name, PLY_UCHAR, PLY_UCHAR, PLY_UCHAR);
        }
        ok = ok && ply_write_header(ply);
        const float *p = arrays.positions.data();
        const float *n = arrays.normals.data();
        const std::uint8_t *c = arrays.colors.data();
        for (long i = 0; ok && i < count; ++i, p += 3, n += 3, c += 3) {
            ok = ply_write(ply, p[0]) && ply_write(ply, p[1]) && ply_write(ply, p[2]) &&
                 ply_write(ply, n[0]) && ply_write(ply, n[1]) && ply_write(ply, n[2]) &&
                 ply_write(ply, c[0]) && ply_write(ply, c[1]) && ply_write(ply, c[2]);
        }
        // ply is tested before ply_close because ply_create may return null. A handle that did
        // open is closed even when a write failed.
        ok = (ply && ply_close(ply)) && ok;
        if (!ok) {
            state.SkipWithError("write failed");
            return;
        }
    }
    std::remove(out.c_str());
}

// --- PCL ----------------------------------------------------------------------

void BM_PclPlyRead(benchmark::State &state) {
    const std::string &path = SharedInput();
    for (auto _ : state) {
        // Cloud and reader are constructed per iteration, so their set-up is timed too.
        // PointXYZRGBNormal holds all nine properties of the file.
        pcl::PointCloud<pcl::PointXYZRGBNormal> cloud;
        pcl::PLYReader reader;
        if (reader.read(path, cloud) != 0) {
            state.SkipWithError("PCL read failed");
            return;
        }
        benchmark::DoNotOptimize(cloud.points.data());
    }
}

// --- Open3D -------------------------------------------------------------------

// Runs a snippet that prints the seconds it measured around the one call;
// start-up and import of the interpreter stay outside the measured time.
double TimeInPython(const std::string &script) {
    // The script travels through the shell inside single quotes. It stays intact only while the
    // generated snippets use double quotes alone, as the ones below do.
    const std::string command = Python() + " -c '" + script + "'";
    std::FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return -1.0;
    }
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        output += buffer;
    }
    // A nonzero exit status, such as from a failed assert in the snippet, counts as failure and
    // returns -1.
    if (pclose(pipe) != 0) {
        return -1.0;
    }
    // The last "SECONDS " line is used, and 8 skips that prefix. For example, print("SECONDS", t)
    // emits "SECONDS 1.25", which gives 1.25.
    std::size_t line = output.rfind("SECONDS ");
    return line == std::string::npos ? -1.0 : std::atof(output.c_str() + line + 8);
}

void BM_Open3dPlyRead(benchmark::State &state) {
    const std::string &path = SharedInput();
    // Only read_point_cloud sits between the two perf_counter readings. The point-count assert
    // runs after timing, and a mismatch makes the process exit nonzero.
    const std::string script =
        "import time, open3d as o3d\n"
        "t = time.perf_counter()\n"
        "pcd = o3d.io.read_point_cloud(\"" + path + "\", format=\"ply\")\n"
        "t = time.perf_counter() - t\n"
        "assert len(pcd.points) == " + std::to_string(PointCount()) + "\n"
        "print(\"SECONDS\", t)\n";
    for (auto _ : state) {
        double seconds = TimeInPython(script);
        if (seconds < 0) {
            state.SkipWithError("Open3D read failed");
            return;
        }
        // With UseManualTime, the seconds measured inside Python replace the wall time of starting
        // the interpreter.
        state.SetIterationTime(seconds);
    }
}

void BM_Open3dPlyWrite(benchmark::State &state) {
    const std::string &path = SharedInput();
    const std::string out = Folder() + "/orvo_ply_bench_out_open3d.ply";
    // The input is loaded before the clock starts, so only write_point_cloud in binary form is
    // measured.
    const std::string script =
        "import time, open3d as o3d\n"
        "pcd = o3d.io.read_point_cloud(\"" + path + "\", format=\"ply\")\n"
        "t = time.perf_counter()\n"
        "ok = o3d.io.write_point_cloud(\"" + out + "\", pcd, write_ascii=False)\n"
        "t = time.perf_counter() - t\n"
        "assert ok\n"
        "print(\"SECONDS\", t)\n";
    for (auto _ : state) {
        double seconds = TimeInPython(script);
        if (seconds < 0) {
            state.SkipWithError("Open3D write failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    std::remove(out.c_str());
}

} // namespace

// Each benchmark runs exactly one iteration. The native ones report wall time, and the Open3D ones
// report the time their snippet printed.
BENCHMARK(BM_OrvoPlyRead)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PclPlyRead)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Open3dPlyRead)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_OrvoPlyWrite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Open3dPlyWrite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

BENCHMARK_MAIN();
