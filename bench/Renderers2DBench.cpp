// Uploads of the 2D renderers against bare OpenGL moving the same bytes on the
// same context. Needs a display (run under xvfb-run). Every iteration ends in
// glFinish, so the driver's copy is inside the measured time on both sides.
//
// Image: ImageRenderer::SetImage of a 4096 x 4096 tesk::Image (a new RGBA8
// texture each time) against glGenTextures + glTexImage2D of the same bytes.
// Raster: the sync of a dirty 4096 x 4096 raster (the texture is refilled,
// its resolution unchanged) against glTexImage2D of the same RGB bytes.
// Line field: LineFieldRenderer::SetLines of 1 M 3D segments (positions, plus
// the colour-map lookup per segment and two colour buffers) against one
// vertex array with one buffer of the same positions, and against one vertex
// array with the same three buffers (positions and two colour buffers, the
// colours made before the timing) uploaded from ready arrays.
// Each runs for at least 2 s after a 1 s warm-up: the first iterations of a
// 24-64 MB upload pay for fresh pages and say little about the steady state.

#include <orvo_draw/renderers/ImageRenderer.h>
#include <orvo_draw/renderers/LineFieldRenderer.h>

#include <kbr/Window.h>

#include <tesk/core/Image.h>

#include <glbinding/gl/gl.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace gl;

namespace {

const uint32_t SIDE = 4096;
const size_t SEGMENTS = 1000000;

kbr::Window& Context()
{
    static std::unique_ptr<kbr::Window> window = [] {
        kbr::Window::InitParameters parameters;
        parameters.caption = "2D renderers bench";
        parameters.swapInterval = 0;
        return std::make_unique<kbr::Window>(parameters);
    }();
    return *window;
}

const tesk::Image& Picture()
{
    static const tesk::Image image = [] {
        tesk::Image picture(SIDE, SIDE);
        for (uint32_t y = 0; y < SIDE; ++y)
            for (uint32_t x = 0; x < SIDE; ++x)
                picture.SetPixel(int(x), int(y), tesk::Color3b(uint8_t(x), uint8_t(y), uint8_t(x ^ y)));
        return picture;
    }();
    return image;
}

std::vector<geom::LineSegment3> Segments()
{
    std::vector<geom::LineSegment3> lines(SEGMENTS);
    for (size_t i = 0; i < SEGMENTS; ++i)
    {
        const float t = static_cast<float>(i);
        lines[i] = {glm::vec3(t, 0.5f * t, 1.0f), glm::vec3(t + 1.0f + static_cast<float>(i % 97), t, 2.0f)};
    }
    return lines;
}

void SetImage(benchmark::State& state)
{
    Context();
    const tesk::Image& picture = Picture();
    orvo::draw::ImageRenderer renderer;
    for (auto _ : state)
    {
        renderer.SetImage(picture);
        glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * SIDE * SIDE * 4);
}

void BareTexImageRgba(benchmark::State& state)
{
    Context();
    const tesk::Image& picture = Picture();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (auto _ : state)
    {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, SIDE, SIDE, 0, GL_RGBA, GL_UNSIGNED_BYTE, picture.GetData());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
        glFinish();
        glDeleteTextures(1, &texture);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * SIDE * SIDE * 4);
}

void RasterSync(benchmark::State& state)
{
    Context();
    orvo::draw::RasterRenderer raster;
    raster.SetResolution(glm::uvec2(SIDE), tesk::Color3b(10, 20, 30));
    raster.SyncRastersIfNeeded();
    uint8_t shade = 0;
    for (auto _ : state)
    {
        raster.SetPixel(0, 0, tesk::Color3b(++shade, 0, 0));
        raster.SyncRastersIfNeeded();
        glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * SIDE * SIDE * 3);
}

void BareTexImageRgb(benchmark::State& state)
{
    Context();
    const std::vector<uint8_t> pixels(size_t(SIDE) * SIDE * 3, 10);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (auto _ : state)
    {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, SIDE, SIDE, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        glFinish();
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
    state.SetBytesProcessed(int64_t(state.iterations()) * SIDE * SIDE * 3);
}

void LineFieldSetLines(benchmark::State& state)
{
    Context();
    const auto lines = Segments();
    orvo::draw::LineFieldRenderer renderer;
    for (auto _ : state)
    {
        renderer.SetLines(lines);
        glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * SEGMENTS);
}

void BarePositionUpload(benchmark::State& state)
{
    Context();
    const auto lines = Segments();
    for (auto _ : state)
    {
        // The positions gathered as the renderer gathers them, then one buffer.
        std::vector<float> positions;
        positions.reserve(SEGMENTS * 6);
        for (const auto& line : lines)
            positions.insert(positions.end(), {line.a.x, line.a.y, line.a.z, line.b.x, line.b.y, line.b.z});
        GLuint array = 0, buffer = 0;
        glGenVertexArrays(1, &array);
        glBindVertexArray(array);
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(positions.size() * sizeof(float)), positions.data(), GL_STATIC_DRAW);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(0);
        glBindVertexArray(0);
        glFinish();
        glDeleteBuffers(1, &buffer);
        glDeleteVertexArrays(1, &array);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * SEGMENTS);
}

void BareLineFieldUpload(benchmark::State& state)
{
    Context();
    const auto lines = Segments();
    // Any two colour arrays of the renderer's size; their bytes do not matter to GL.
    const std::vector<float> byLength(SEGMENTS * 2 * 3, 0.25f);
    const std::vector<float> byDirection(SEGMENTS * 2 * 3, 0.75f);
    for (auto _ : state)
    {
        GLuint array = 0;
        GLuint buffers[3] = {0, 0, 0};
        glGenVertexArrays(1, &array);
        glBindVertexArray(array);
        glGenBuffers(3, buffers);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(lines.size() * sizeof(lines[0])), lines.data(), GL_STATIC_DRAW);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(byLength.size() * sizeof(float)), byLength.data(), GL_DYNAMIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[2]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(byDirection.size() * sizeof(float)), byDirection.data(),
                     GL_DYNAMIC_DRAW);
        glBindVertexArray(0);
        glFinish();
        glDeleteBuffers(3, buffers);
        glDeleteVertexArrays(1, &array);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * SEGMENTS);
}

} // namespace

BENCHMARK(SetImage)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->MinTime(2.0);
BENCHMARK(BareTexImageRgba)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->MinTime(2.0);
BENCHMARK(RasterSync)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->MinTime(2.0);
BENCHMARK(BareTexImageRgb)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->MinTime(2.0);
BENCHMARK(LineFieldSetLines)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->MinTime(2.0);
BENCHMARK(BarePositionUpload)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->MinTime(2.0);
BENCHMARK(BareLineFieldUpload)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->MinTime(2.0);

BENCHMARK_MAIN();
