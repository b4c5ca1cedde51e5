// The wrapper against bare GL calls on the same data in the same context: it
// must add no CPU copy to uploads and little to uniform writes. Needs a display
// (run under xvfb-run).

#include <kbr/ArrayObject.h>
#include <kbr/UniformBuffer.h>
#include <kbr/Window.h>

#include <glbinding/gl/gl.h>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace gl;

namespace {

// Creates the window on the first call and keeps it for the whole process. Every benchmark calls
// this first, so a GL context exists before any gl call and both sides of each comparison run in
// the same context.
kbr::Window& Context()
{
    static std::unique_ptr<kbr::Window> window = [] {
        kbr::Window::InitParameters parameters;
        parameters.caption = "kbr bench";
        parameters.swapInterval = 0;
        return std::make_unique<kbr::Window>(parameters);
    }();
    return *window;
}

const std::vector<glm::vec3>& Positions()
{
    // Ten million identical positions of three floats (12 bytes) each, 120 000 000 bytes per
    // upload. They are built once and shared, so the wrapper and the bare upload read the same
    // memory.
    static const std::vector<glm::vec3> positions(10'000'000, glm::vec3(1.0f, 2.0f, 3.0f));
    return positions;
}

void BM_AddBufferBinding3f(benchmark::State& state)
{
    Context();
    const auto& positions = Positions();
    for (auto _ : state) {
        // A fresh array object is made and dropped in every iteration, like the gen/delete pair in
        // the bare loop, so both timings cover a whole upload cycle.
        kbr::ArrayObject array(positions.size());
        array.Bind();
        benchmark::DoNotOptimize(array.AddBufferBinding3f(0, positions.data()));
        array.Unbind();
        // Waits for the GPU, so each upload's cost lands in its own iteration and not in a later
        // one.
        glFinish();
    }
    // Bytes are iterations × 10 000 000 × 12; for example, 5 iterations report 600 000 000 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(positions.size() * 12));
}

void BM_BareBufferData(benchmark::State& state)
{
    Context();
    const auto& positions = Positions();
    for (auto _ : state) {
        GLuint buffer = 0;
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(positions.size() * 12), positions.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glFinish();
        glDeleteBuffers(1, &buffer);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(positions.size() * 12));
}

void BM_UniformBufferSetData(benchmark::State& state)
{
    Context();
    kbr::UniformBuffer<glm::mat4> buffer;
    // Sixteen mat4 records of 64 bytes give 1024 bytes, the same size the bare benchmark
    // allocates.
    buffer.Resize(16);
    const std::vector<glm::mat4> records(16, glm::mat4(2.0f));
    for (auto _ : state)
        buffer.SetData(records);
    // The wait comes after the loop only, so the timed work is submitting the writes, not waiting
    // for them.
    glFinish();
}

void BM_BareBufferSubData(benchmark::State& state)
{
    Context();
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_UNIFORM_BUFFER, buffer);
    // Storage is allocated once, without data, outside the loop, so only the rewrites are timed.
    glBufferData(GL_UNIFORM_BUFFER, 16 * 64, nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    const std::vector<glm::mat4> records(16, glm::mat4(2.0f));
    for (auto _ : state) {
        glBindBuffer(GL_UNIFORM_BUFFER, buffer);
        glBufferSubData(GL_UNIFORM_BUFFER, 0, 16 * 64, records.data());
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
    }
    glFinish();
    glDeleteBuffers(1, &buffer);
}

} // namespace

BENCHMARK(BM_AddBufferBinding3f)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareBufferData)->Unit(benchmark::kMillisecond);
// Neither uniform benchmark sets a unit, so both report in the library's default nanoseconds.
BENCHMARK(BM_UniformBufferSetData);
BENCHMARK(BM_BareBufferSubData);

BENCHMARK_MAIN();
