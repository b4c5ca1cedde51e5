// The mesh module's conversion against the bare renderer it wraps, on one GL
// context (run under xvfb-run). Every store iteration ends in glFinish.
//
// Store: a MeshResource (what AddMesh makes and registers) of 1 M triangles
// with a colour and a float property (renderer, counts, bounding sphere, two
// property copies) against a MeshRenderer made from the same mesh.
//
// Mapping: the colours the mesh gadget gives 1 M vertex values (range
// correction, cap at 1, colour map; upload excluded) against matplotlib's
// Colormap.__call__ on the same values, normalised the same way.

#include "DataMappingPeer.h"

#include <orvo/modules/MeshResource.h>
#include <orvo/modules/PropertyOptions.h>

#include <orvo_draw/renderers/MeshRenderer.h>

#include <kbr/ProgramList.h>
#include <kbr/Window.h>
#include <tesk/core/Mesh.h>
#include <tesk/core/PointCloud.h>
#include <tesk/core/Triangulation.h>

#include <glbinding/gl/gl.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

using namespace gl;

namespace {

// 708 x 708 vertices on a grid: 2 x 707 x 707 = 999 698 triangles.
const uint32_t SIDE = 708;
// MappingRecord writes the heights to this file as floats, and the matplotlib peer reads the same
// values from it.
const char* const MAPPING_VALUES = "/tmp/orvo_mesh_mapping_bench.f32";
// Both mapping implementations get this same range correction.
const float MAPPING_CORRECTION = 2.0f;

// Also sets the shader folder once, right after the context exists. ORVO_SOURCE_DIR must be
// defined when compiling.
kbr::Window& Context()
{
    static std::unique_ptr<kbr::Window> window = [] {
        kbr::Window::InitParameters parameters;
        parameters.caption = "mesh module bench";
        parameters.swapInterval = 0;
        auto w = std::make_unique<kbr::Window>(parameters);
        kbr::SetShaderBuildDirectory(ORVO_SOURCE_DIR "/assets/shaders/");
        return w;
    }();
    return *window;
}

// Each vertex sits at grid position (x, y) with a random z in [-1, 1]. Its height is 40 z, so
// heights fall in [-40, 40]. The fixed seed 3 gives every run the same mesh.
const tesk::Mesh& BenchMesh()
{
    static const tesk::Mesh mesh = [] {
        tesk::Mesh m;
        m.points = std::make_shared<tesk::PointCloud>();
        m.faces = std::make_shared<tesk::Triangulation>();
        tesk::PointCloud& cloud = *m.points;
        cloud.Resize(SIDE * SIDE);
        cloud.AddProperty("colors", tesk::DataType::Color3f);
        cloud.AddProperty("heights", tesk::DataType::Float);
        std::mt19937 random(3);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f), k(0.0f, 1.0f);
        auto colours = cloud.View<tesk::Color3f>("colors");
        auto heights = cloud.View<float>("heights");
        for (uint32_t y = 0; y < SIDE; ++y)
            for (uint32_t x = 0; x < SIDE; ++x) {
                // Row-major index; for example, x = 2 and y = 1 give 1 × 708 + 2 = 710.
                const uint32_t i = y * SIDE + x;
                const float z = u(random);
                cloud.GetPositions()[i] = glm::vec3(float(x), float(y), z);
                colours.data[i] = tesk::Color3f(k(random), k(random), k(random));
                heights.data[i] = 40.0f * z;
            }
        std::vector<glm::uvec3> faces;
        // Reserves exactly 2 × 707 × 707 = 999 698 faces, one pair for each grid cell.
        faces.reserve(2 * (SIDE - 1) * (SIDE - 1));
        for (uint32_t y = 0; y + 1 < SIDE; ++y)
            for (uint32_t x = 0; x + 1 < SIDE; ++x) {
                const uint32_t i = y * SIDE + x;
                // Splits the cell at i into two triangles; for i = 0 they are (0, 1, 708) and (1,
                // 709, 708).
                faces.emplace_back(i, i + 1, i + SIDE);
                faces.emplace_back(i + 1, i + SIDE + 1, i + SIDE);
            }
        m.faces->SetFaces(faces);
        return m;
    }();
    return mesh;
}

void BM_Store_Module(benchmark::State& state)
{
    Context();
    const tesk::Mesh& mesh = BenchMesh();
    for (auto _ : state) {
        // Each iteration builds a whole resource. The glFinish that follows pulls the GPU upload
        // into the timed iteration.
        auto resource = std::make_shared<orvo::modules::MeshResource>("bench", mesh);
        glFinish();
        benchmark::DoNotOptimize(resource.get());
    }
    // Items are iterations × faces; for example, 5 iterations report 4 998 490.
    state.SetItemsProcessed(state.iterations() * mesh.faces->GetFaceCount());
}
// Runs a fixed 5 iterations on wall-clock time, which includes the glFinish wait.
BENCHMARK(BM_Store_Module)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_Store_BareRenderer(benchmark::State& state)
{
    Context();
    const tesk::Mesh& mesh = BenchMesh();
    for (auto _ : state) {
        auto renderer = std::make_shared<orvo::draw::MeshRenderer>(mesh);
        glFinish();
        benchmark::DoNotOptimize(renderer.get());
    }
    state.SetItemsProcessed(state.iterations() * mesh.faces->GetFaceCount());
}
BENCHMARK(BM_Store_BareRenderer)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Built once: copies the heights, folds their smallest and largest into the record starting from
// its own initial values, and writes the values to the shared file before any mapping runs.
const orvo::modules::MeshResource::DataRecord& MappingRecord()
{
    static const orvo::modules::MeshResource::DataRecord record = [] {
        const tesk::PointCloud& cloud = *BenchMesh().points;
        const auto heights = cloud.View<float>("heights");
        orvo::modules::MeshResource::DataRecord r;
        r.values.assign(heights.data, heights.data + cloud.GetSize());
        for (float v : r.values) {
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
        // Only the colours are computed; nothing is uploaded.
        std::vector<tesk::Color3f> colours =
            orvo::modules::VertexDataColors(record, MAPPING_CORRECTION, tesk::ColorMap::VIRIDIS);
        benchmark::DoNotOptimize(colours.data());
    }
    state.SetItemsProcessed(state.iterations() * record.values.size());
}
BENCHMARK(BM_Mapping_Module)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_Mapping_Matplotlib(benchmark::State& state)
{
    const auto& record = MappingRecord();
    // Registered with UseManualTime, so the reported time is the manual iteration time set through
    // the state, not the wall clock around this call.
    orvo_bench::RunPeer(state,
                        orvo_bench::MatplotlibMapping(MAPPING_VALUES, record.smallest, record.largest,
                                                      MAPPING_CORRECTION, true),
                        "matplotlib mapping failed");
    // Items are iterations × 708² = 501 264 values.
    state.SetItemsProcessed(state.iterations() * record.values.size());
}
BENCHMARK(BM_Mapping_Matplotlib)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
