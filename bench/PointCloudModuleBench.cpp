// The point-cloud module's conversion against the bare renderer it wraps, on
// one GL context (run under xvfb-run). Every iteration ends in glFinish.
//
// Store: a PointCloudResource made from 10 M points with normals, one colour
// and one float property (renderer, two property copies, bounding sphere)
// against a PointCloudRenderer made from the same cloud.

#include <orvo/modules/PointCloudResource.h>

#include <orvo_draw/renderers/PointCloudRenderer.h>

#include <kbr/ProgramList.h>
#include <kbr/Window.h>
#include <tesk/core/PointCloud.h>

#include <glbinding/gl/gl.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

using namespace gl;

namespace {

const uint32_t POINTS = 10000000;

kbr::Window& Context()
{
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
    Context();
    const tesk::PointCloud& cloud = Cloud();
    for (auto _ : state) {
        auto resource = std::make_shared<orvo::modules::PointCloudResource>("bench", cloud);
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

} // namespace

BENCHMARK_MAIN();
