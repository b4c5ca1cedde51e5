// The point-cloud module's conversion against the bare renderer it wraps, on
// one GL context (run under xvfb-run). Every iteration ends in glFinish.
//
// Store: a PointCloudResource made from 10 M points with normals, one colour
// and one float property (renderer, two property copies, bounding sphere)
// against a PointCloudRenderer made from the same cloud.
//
// Mapping: the colours the gadget gives 10 M float values (the range
// correction and the colour map, upload excluded) against matplotlib's
// Colormap.__call__ on the same values, normalised the same way.
//
// Scan: a ScanResource made from a 2000 x 1500 scan with normals, intensities
// and colours (the point-cloud store plus the four grid images), the
// PointCloudResource of the same scan (the cloud share alone), and numpy
// building the same four images by one scatter each.

#include "DataMappingPeer.h"

#include <orvo/modules/PointCloudResource.h>
#include <orvo/modules/PropertyOptions.h>
#include <orvo/modules/ScanResource.h>

#include <orvo_draw/renderers/PointCloudRenderer.h>

#include <kbr/ProgramList.h>
#include <kbr/Window.h>
#include <tesk/core/PointCloud.h>
#include <tesk/core/Scan.h>

#include <glbinding/gl/gl.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace gl;

namespace {

// The size is fixed here rather than read from the environment, and every benchmark in this file
// uses it.
const uint32_t POINTS = 10000000;

kbr::Window& Context()
{
    // One window is created on first use and kept for the whole process, and its GL context is
    // shared by every GPU benchmark. The shader directory is set once, right after the window
    // exists.
    static std::unique_ptr<kbr::Window> window = [] {
        kbr::Window::InitParameters parameters;
        parameters.caption = "point cloud module bench";
        parameters.swapInterval = 0;
        auto w = std::make_unique<kbr::Window>(parameters);
        kbr::SetShaderBuildDirectory(ORVO_SOURCE_DIR "/assets/shaders/");
        return w;
    }();
    return *window;
}

const tesk::PointCloud& Cloud()
{
    // The cloud is built once, with a fixed seed so every run sees the same values. Positions lie
    // in [-1, 1], colours in [0, 1] and intensities in [-100, 100].
    static std::unique_ptr<tesk::PointCloud> cloud = [] {
        auto c = std::make_unique<tesk::PointCloud>();
        c->Resize(POINTS);
        c->AddNormals();
        c->AddColors();
        c->AddIntensities();
        std::mt19937 random(5);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f), k(0.0f, 1.0f);
        auto positions = c->View<glm::vec3>(tesk::PointCloud::POSITIONS);
        auto normals = c->View<glm::vec3>(tesk::PointCloud::NORMALS);
        auto colours = c->View<tesk::Color3f>(tesk::PointCloud::COLORS);
        auto intensities = c->View<float>(tesk::PointCloud::INTENSITIES);
        for (uint32_t i = 0; i < POINTS; ++i) {
            positions[i] = glm::vec3(u(random), u(random), u(random));
            normals[i] = glm::vec3(0.0f, 0.0f, 1.0f);
            colours[i] = tesk::Color3f(k(random), k(random), k(random));
            intensities[i] = u(random) * 100.0f;
        }
        return c;
    }();
    return *cloud;
}

void BM_Store_Module(benchmark::State& state)
{
    // Calling Context first guarantees a current GL context before the resource creates GPU
    // objects.
    Context();
    const tesk::PointCloud& cloud = Cloud();
    for (auto _ : state) {
        auto resource = std::make_shared<orvo::modules::PointCloudResource>("bench", cloud);
        // GL calls may return before the driver has finished. glFinish keeps the queued uploads
        // inside the timed region.
        glFinish();
        benchmark::DoNotOptimize(resource.get());
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
}
BENCHMARK(BM_Store_Module)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Store_BareRenderer(benchmark::State& state)
{
    Context();
    const tesk::PointCloud& cloud = Cloud();
    for (auto _ : state) {
        auto renderer = std::make_shared<orvo::draw::PointCloudRenderer>(cloud);
        glFinish();
        benchmark::DoNotOptimize(renderer.get());
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
}
BENCHMARK(BM_Store_BareRenderer)->Unit(benchmark::kMillisecond)->Iterations(5);

// The Python peer reads its input from this file, which MappingRecord writes once.
const char* const MAPPING_VALUES = "/tmp/orvo_point_mapping_bench.f32";
const float MAPPING_CORRECTION = 2.0f;

const orvo::modules::PointCloudResource::DataRecord& MappingRecord()
{
    // The values are uniform in [-30, 100) with seed 11. The range is tracked in the same pass,
    // and the file is written inside the once-only initializer, so it exists before any peer runs.
    static const orvo::modules::PointCloudResource::DataRecord record = [] {
        orvo::modules::PointCloudResource::DataRecord r;
        r.values.resize(POINTS);
        std::mt19937 random(11);
        std::uniform_real_distribution<float> u(-30.0f, 100.0f);
        for (float& v : r.values) {
            v = u(random);
            r.smallest = std::min(r.smallest, v);
            r.largest = std::max(r.largest, v);
        }
        orvo_bench::WriteFloats(MAPPING_VALUES, r.values);
        return r;
    }();
    return record;
}

void BM_Mapping_Module(benchmark::State& state)
{
    const auto& record = MappingRecord();
    for (auto _ : state) {
        std::vector<tesk::Color3f> colours =
            orvo::modules::PointDataColors(record, MAPPING_CORRECTION, tesk::ColorMap::VIRIDIS);
        benchmark::DoNotOptimize(colours.data());
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
}
BENCHMARK(BM_Mapping_Module)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_Mapping_Matplotlib(benchmark::State& state)
{
    const auto& record = MappingRecord();
    // The peer gets the same file, range and correction as the module call above, so both map
    // identical inputs.
    orvo_bench::RunPeer(state,
                        orvo_bench::MatplotlibMapping(MAPPING_VALUES, record.smallest, record.largest,
                                                      MAPPING_CORRECTION, false),
                        "matplotlib mapping failed");
    state.SetItemsProcessed(state.iterations() * POINTS);
}
BENCHMARK(BM_Mapping_Matplotlib)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

const uint32_t SCAN_WIDTH = 2000;
const uint32_t SCAN_HEIGHT = 1500;
const char* const SCAN_POINTS = "/tmp/orvo_scan_grid_bench.bin";

// Every cell but each tenth holds a point. The points are also written as
// u32 x, u32 y, 3 x f32 normal, f32 intensity, 3 x f32 colour for numpy.
const tesk::Scan& BenchScan()
{
    // Because 2000 is a multiple of 10, (y * 2000 + x) % 10 equals x % 10. The skipped cells are
    // therefore the columns x = 3, 13, … in every row, which leaves 2,700,000 of the 3,000,000
    // cells.
    static std::unique_ptr<tesk::Scan> scan = [] {
        auto s = std::make_unique<tesk::Scan>();
        s->SetResolution(glm::uvec2(SCAN_WIDTH, SCAN_HEIGHT));
        std::vector<glm::uvec2> cells;
        for (uint32_t y = 0; y < SCAN_HEIGHT; ++y)
            for (uint32_t x = 0; x < SCAN_WIDTH; ++x)
                if ((y * SCAN_WIDTH + x) % 10 != 3)
                    cells.emplace_back(x, y);
        s->AddPointsAt(cells);
        s->AddNormals();
        s->AddIntensities();
        s->AddColors();
        std::mt19937 random(7);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f), k(0.0f, 1.0f);
        // The layout is a 12-byte header of three u32, then 36 bytes per point (8 for x and y, 28
        // for seven floats). This must match the numpy record dtype in BM_GridImages_Numpy.
        std::ofstream file(SCAN_POINTS, std::ios::binary);
        const uint32_t header[3] = {SCAN_WIDTH, SCAN_HEIGHT, static_cast<uint32_t>(cells.size())};
        file.write(reinterpret_cast<const char*>(header), sizeof header);
        for (size_t i = 0; i < cells.size(); ++i) {
            // Each normal is a random tilt that is then normalised, so its z is always positive.
            // Position z lies in [1, 2) and intensity in [50, 150).
            const glm::vec3 n = glm::normalize(glm::vec3(u(random), u(random), 1.0f));
            const float intensity = 50.0f + 100.0f * k(random);
            const tesk::Color3f c(k(random), k(random), k(random));
            s->GetPositions()[i] = glm::vec3(float(cells[i].x), float(cells[i].y), 1.0f + k(random));
            s->GetNormals()[i] = n;
            s->GetIntensities()[i] = intensity;
            s->GetColors()[i] = c;
            const uint32_t xy[2] = {cells[i].x, cells[i].y};
            const float values[7] = {n.x, n.y, n.z, intensity, c.r, c.g, c.b};
            file.write(reinterpret_cast<const char*>(xy), sizeof xy);
            file.write(reinterpret_cast<const char*>(values), sizeof values);
        }
        return s;
    }();
    return *scan;
}

void BM_StoreScan_Module(benchmark::State& state)
{
    Context();
    const tesk::Scan& scan = BenchScan();
    for (auto _ : state) {
        auto resource = std::make_shared<orvo::modules::ScanResource>("bench", scan);
        glFinish();
        benchmark::DoNotOptimize(resource.get());
    }
    state.SetItemsProcessed(state.iterations() * scan.GetSize());
}
BENCHMARK(BM_StoreScan_Module)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_StoreScan_CloudShare(benchmark::State& state)
{
    Context();
    const tesk::Scan& scan = BenchScan();
    for (auto _ : state) {
        // This builds the same scan as a plain point-cloud resource. The gap to
        // BM_StoreScan_Module is the cost of the grid images.
        auto resource = std::make_shared<orvo::modules::PointCloudResource>("bench", scan);
        glFinish();
        benchmark::DoNotOptimize(resource.get());
    }
    state.SetItemsProcessed(state.iterations() * scan.GetSize());
}
BENCHMARK(BM_StoreScan_CloudShare)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The four RGBA images as the module builds them, in numpy.
void BM_GridImages_Numpy(benchmark::State& state)
{
    const tesk::Scan& scan = BenchScan();
    // Loading and copying the fields happen before the clock starts. Plane 0 is a mask, plane 1
    // maps normals from [-1, 1] to [0, 1], and plane 2 scales intensity by min(1, min) and max(0,
    // max). For example, intensity 100 with a maximum near 150 gives about (100 - 1) / 149 * 255,
    // which is 169.
    const std::string script =
        std::string("import time, numpy as np\n"
                    "data = open(\"") + SCAN_POINTS + "\", \"rb\").read()\n"
        "w, h, n = (int(v) for v in np.frombuffer(data[:12], dtype=\"<u4\"))\n"
        "rec = np.dtype([(\"x\", \"<u4\"), (\"y\", \"<u4\"), (\"n\", \"<f4\", 3), (\"i\", \"<f4\"), "
        "(\"c\", \"<f4\", 3)])\n"
        "pts = np.frombuffer(data[12:], dtype=rec, count=n)\n"
        "xs, ys, nor, inten, col = pts[\"x\"].copy(), pts[\"y\"].copy(), pts[\"n\"].copy(), pts[\"i\"].copy(), "
        "pts[\"c\"].copy()\n"
        "clock = time.perf_counter()\n"
        "images = np.zeros((4, h, w, 4), dtype=np.uint8)\n"
        "b = lambda v: (v * np.float32(255)).astype(np.uint8)\n"
        "images[0, ys, xs, :3] = 255\n"
        "images[1, ys, xs, :3] = b(nor * np.float32(0.5) + np.float32(0.5))\n"
        "small = np.float32(min(1.0, float(inten.min())))\n"
        "large = np.float32(max(0.0, float(inten.max())))\n"
        "g = (inten - small) / (large - small) if large > small else inten\n"
        "images[2, ys, xs, :3] = b(g)[:, None]\n"
        "images[3, ys, xs, :3] = b(col)\n"
        "images[:, ys, xs, 3] = 255\n"
        "clock = time.perf_counter() - clock\n"
        "print(\"SECONDS\", clock)\n";
    // RunPeer supplies the iteration times from the snippet's printed seconds, as the manual-time
    // registration below expects.
    orvo_bench::RunPeer(state, script, "numpy grid images failed");
    state.SetItemsProcessed(state.iterations() * scan.GetSize());
}
BENCHMARK(BM_GridImages_Numpy)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
