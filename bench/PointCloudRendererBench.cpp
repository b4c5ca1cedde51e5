// The point cloud renderer against bare OpenGL on the same context. Needs a
// display (run under xvfb-run). Every iteration ends in glFinish, so the
// driver's work is inside the measured time on both sides.
//
// Frame: a render-system frame (no anti-aliasing, no axes or grid) of one
// PointCloudRenderer with per-point colours, point size 1, unlit, into a
// 640 x 480 target, against a bare program (position and colour in, colour
// out) drawing the same points from its own buffers into a plain RGBA8 frame
// buffer with a depth buffer of the same size. 1 M and 10 M points.
// Reset: PointCloudRenderer::Reset of 10 M points with normals and colours
// against one vertex array with glBufferData of the same three arrays.

#include <orvo_draw/RenderSystem.h>
#include <orvo_draw/Scene.h>
#include <orvo_draw/renderers/PointCloudRenderer.h>

#include <kbr/ProgramList.h>
#include <kbr/Window.h>
#include <tesk/core/PointCloud.h>

#include <glbinding/gl/gl.h>
#include <glm/gtc/matrix_transform.hpp>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <string>

using namespace gl;

namespace {

// Both sides draw into targets of this size, and the aspect ratio in ViewProjection is taken from
// it (640 / 480 ≈ 1.333).
const int WIDTH = 640;
const int HEIGHT = 480;

// Makes the window and its GL context on the first call and keeps it for the process, so every
// benchmark shares one context. Each benchmark calls this before any gl call, so a context is
// current by then.
kbr::Window& Context()
{
    static std::unique_ptr<kbr::Window> window = [] {
        kbr::Window::InitParameters parameters;
        parameters.caption = "point cloud renderer bench";
        parameters.swapInterval = 0;
        auto w = std::make_unique<kbr::Window>(parameters);
        kbr::SetShaderBuildDirectory(ORVO_SOURCE_DIR "/assets/shaders/");
        return w;
    }();
    return *window;
}

// Random points in a cube around the origin with normals and colours; built
// once per size.
const tesk::PointCloud& Cloud(uint32_t n)
{
    // One cloud per point count, kept for the whole run. Repeated runs of the same Arg reuse the
    // same data, and the returned reference stays valid because map nodes and the owned clouds
    // never move.
    static std::map<uint32_t, std::unique_ptr<tesk::PointCloud>> clouds;
    auto& cloud = clouds[n];
    if (!cloud)
    {
        cloud = std::make_unique<tesk::PointCloud>();
        cloud->Resize(n);
        cloud->AddNormals();
        cloud->AddColors();
        // The fixed seed makes each cloud identical from run to run. Positions and colours are
        // drawn in the same order for every point, so the first 1 M points of the 10 M cloud equal
        // the 1 M cloud.
        std::mt19937 random(11);
        // Positions lie in [-1, 1) on each axis and colour channels in [0, 1).
        std::uniform_real_distribution<float> u(-1.0f, 1.0f), c(0.0f, 1.0f);
        auto positions = cloud->View<glm::vec3>(tesk::PointCloud::POSITIONS);
        auto normals = cloud->View<glm::vec3>(tesk::PointCloud::NORMALS);
        auto colours = cloud->View<tesk::Color3f>(tesk::PointCloud::COLORS);
        for (uint32_t i = 0; i < n; ++i)
        {
            positions[i] = glm::vec3(u(random), u(random), u(random));
            // The normals are constant. They still fill the array that Reset and BareBufferData
            // upload, which is 12 of the 36 bytes per point.
            normals[i] = glm::vec3(0.0f, 0.0f, 1.0f);
            colours[i] = tesk::Color3f(c(random), c(random), c(random));
        }
    }
    return *cloud;
}

// An RGBA8 colour and 24-bit depth target of the frame's size.
struct PlainTarget
{
    // Each handle is 0 until the constructor generates it, and the destructor deletes all three.
    GLuint framebuffer = 0, colour = 0, depth = 0;
    PlainTarget()
    {
        glGenFramebuffers(1, &framebuffer);
        glGenRenderbuffers(1, &colour);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, WIDTH, HEIGHT);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, WIDTH, HEIGHT);
        // The constructor leaves this framebuffer bound. Both frame benchmarks bind it again
        // before each render anyway.
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    }
    ~PlainTarget()
    {
        // Rebinds the default framebuffer before deleting, so the context is not left bound to a
        // deleted name.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &colour);
        glDeleteRenderbuffers(1, &depth);
    }
};

// The camera sits at (0, 0, 4) looking at the origin, the same pose the renderer's scene camera
// gets. The cube of side 2 then lies 3 to 5 units away, well inside the 0.1 to 100 clip range.
glm::mat4 ViewProjection()
{
    return glm::perspective(glm::radians(60.0f), float(WIDTH) / float(HEIGHT), 0.1f, 100.0f) *
           glm::lookAt(glm::vec3(0.0f, 0.0f, 4.0f), glm::vec3(0.0f), glm::vec3(0, 1, 0));
}

// All setup happens before the timed loop. Each iteration only binds the target, renders the scene
// and waits in glFinish.
void RendererFrame(benchmark::State& state)
{
    Context();
    const tesk::PointCloud& cloud = Cloud(uint32_t(state.range(0)));
    PlainTarget target;
    // The render system is built after Context(), so its GL objects are made on the shared
    // context.
    orvo::draw::RenderSystem system(glm::uvec2(WIDTH, HEIGHT), orvo::draw::RenderSystem::Visualization);
    auto scene = std::make_shared<orvo::draw::Scene>(0, 0, WIDTH, HEIGHT);
    scene->drawAxes = false;
    scene->GetCamera()->SetPositionAndLookAt(glm::vec3(0.0f, 0.0f, 4.0f), glm::vec3(0.0f), glm::vec3(0, 1, 0));
    auto style = std::make_shared<orvo::draw::PointCloudStyle>();
    style->pointSize = 1.0f;
    style->colorSource = 3;
    style->material.useLighting = false;
    scene->AddInstance(std::make_shared<orvo::draw::PointCloudRenderer>(cloud), style, 0);
    system.AddScene(scene);
    system.LoadShaders();
    // The first frame compiles the driver's shader variants.
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    system.Render(orvo::draw::RenderLoad::NoText);
    glFinish();
    // The target is bound again on every iteration, as the bare side does in its frame lambda.
    for (auto _ : state)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        system.Render(orvo::draw::RenderLoad::NoText);
        glFinish();
    }
    // Records the point count, so results for the three sizes can be told apart.
    state.counters["points"] = double(cloud.GetSize());
}

// The attribute locations 0 and 3 and uniform location 0 must match the glVertexAttribPointer
// indices and the glUniformMatrix4fv location in BareFrame.
const char* const BARE_VERTEX = R"(#version 430 core
layout(location = 0) in vec3 position;
layout(location = 3) in vec3 color;
layout(location = 0) uniform mat4 viewProjection;
layout(location = 0) out vec3 vertexColor;
void main() { vertexColor = color; gl_Position = viewProjection * vec4(position, 1.0); }
)";
const char* const BARE_FRAGMENT = R"(#version 430 core
layout(location = 0) in vec3 vertexColor;
layout(location = 0) out vec4 outColor;
void main() { outColor = vec4(vertexColor, 1.0); }
)";

// Returns the compiled shader handle. BareFrame attaches it to its program and deletes it after
// the timed loop.
GLuint Stage(GLenum kind, const char* source)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

void BareFrame(benchmark::State& state)
{
    Context();
    const tesk::PointCloud& cloud = Cloud(uint32_t(state.range(0)));
    // Each point takes three floats, 12 bytes, in each array. For 1 M points that is 12,000,000
    // bytes per buffer.
    const GLsizeiptr bytes = GLsizeiptr(cloud.GetSize()) * 12;
    PlainTarget target;
    const GLuint program = glCreateProgram();
    const GLuint vertex = Stage(GL_VERTEX_SHADER, BARE_VERTEX), fragment = Stage(GL_FRAGMENT_SHADER, BARE_FRAGMENT);
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // The vertex array is bound before the buffers are filled, so both attribute pointers are
    // recorded in it.
    GLuint array = 0, buffers[2] = {0, 0};
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, bytes, cloud.GetPositions(), GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ARRAY_BUFFER, bytes, cloud.GetColors(), GL_STATIC_DRAW);
    glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(3);
    const glm::mat4 viewProjection = ViewProjection();
    // Clears colour and depth and sets every piece of state on each call, so no frame depends on
    // what an earlier one left behind.
    const auto frame = [&]() {
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        glViewport(0, 0, WIDTH, HEIGHT);
        glEnable(GL_DEPTH_TEST);
        glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(program);
        glUniformMatrix4fv(0, 1, GL_FALSE, &viewProjection[0][0]);
        glPointSize(1.0f);
        glBindVertexArray(array);
        glDrawArrays(GL_POINTS, 0, GLsizei(cloud.GetSize()));
        // glFinish is inside the lambda, so the warm-up call also waits for the GPU.
        glFinish();
    };
    // The first frame compiles the driver's shader variants.
    frame();
    for (auto _ : state)
        frame();
    // Deletes every object made above, leaving nothing behind for later benchmarks on the shared
    // context.
    glBindVertexArray(0);
    glDeleteBuffers(2, buffers);
    glDeleteVertexArrays(1, &array);
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    state.counters["points"] = double(cloud.GetSize());
}

// One renderer is reused, and each iteration calls Reset with the same cloud, so the arrays from
// the previous iteration are in place when the next Reset runs.
void RendererReset(benchmark::State& state)
{
    Context();
    const tesk::PointCloud& cloud = Cloud(uint32_t(state.range(0)));
    orvo::draw::PointCloudRenderer renderer;
    for (auto _ : state)
    {
        renderer.Reset(cloud);
        glFinish();
    }
    // Counts 36 bytes per point: three arrays of three floats. At 10 M points that is 360,000,000
    // bytes per iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(cloud.GetSize()) * 36);
}

void BareBufferData(benchmark::State& state)
{
    Context();
    const tesk::PointCloud& cloud = Cloud(uint32_t(state.range(0)));
    const GLsizeiptr bytes = GLsizeiptr(cloud.GetSize()) * 12;
    // The arrays are listed in the same order as the locations below: positions at 0, normals at
    // 1, colours at 3.
    const void* arrays[3] = {cloud.GetPositions(), cloud.GetNormals(), cloud.GetColors()};
    const GLuint locations[3] = {0, 1, 3};
    for (auto _ : state)
    {
        // Makes a new vertex array and new buffers every iteration and deletes them after
        // glFinish, so each upload goes into fresh objects.
        GLuint array = 0, buffers[3] = {0, 0, 0};
        glGenVertexArrays(1, &array);
        glBindVertexArray(array);
        glGenBuffers(3, buffers);
        for (int k = 0; k < 3; ++k)
        {
            glBindBuffer(GL_ARRAY_BUFFER, buffers[k]);
            glBufferData(GL_ARRAY_BUFFER, bytes, arrays[k], GL_STATIC_DRAW);
            glVertexAttribPointer(locations[k], 3, GL_FLOAT, GL_FALSE, 0, nullptr);
            glEnableVertexAttribArray(locations[k]);
        }
        glBindVertexArray(0);
        glFinish();
        // The renderer releases its previous arrays inside its loop too.
        glDeleteBuffers(3, buffers);
        glDeleteVertexArrays(1, &array);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(cloud.GetSize()) * 36);
}

} // namespace

// Real time is measured because the CPU mostly waits inside glFinish. Each Arg runs for at least 2
// s.
BENCHMARK(RendererFrame)->Arg(1000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BareFrame)->Arg(1000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
// Reset is timed only at 10 M points.
BENCHMARK(RendererReset)->Arg(10000000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BareBufferData)->Arg(10000000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
