// The framework's frame against what it stands on: an idle orvo::Update
// against polling the window alone, a drawn orvo::Update against a bare GLFW
// and glbinding program that clears, draws one full-window quad and swaps at
// the same size, the processor share of an idle frame loop, and the time from
// a key press sent to the window to the framework's key callback while the
// loop idles. Needs a display (run under xvfb-run); the window is 640 by 480.

#include <orvo/core/Engine.h>
#include <orvo/core/Orvo.h>
#include <orvo/core/ViewControl.h>

#include <orvo_draw/RenderSystem.h>
#include <orvo_draw/Scene.h>

#include <kbr/Window.h>

#include <glbinding/Binding.h>
#include <glbinding/gl/gl.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <sys/resource.h>

using namespace gl;

namespace {

// The framework, started on first use with a scene over the window and a
// GUI with nothing on it.
void StartEngine()
{
    static const bool started = [] {
        ::setenv("ORVO_MESSAGE_BOX_LOG_ONLY", "1", 1);
        const std::string folder = (std::filesystem::temp_directory_path() / "orvo_engine_bench").string();
        orvo::SetAssetDirectory(ORVO_ASSETS_DIR);
        orvo::SetIntermediateDirectory(folder);
        if (!orvo::Initialize())
            return false;
        orvo::Engine::Instance().state.viewControl->renderSystem->AddScene(
            std::make_shared<orvo::draw::Scene>(0, 0, 640, 480));
        for (int i = 0; i < 50; ++i)
            orvo::Update();
        return true;
    }();
    if (!started)
        std::abort();
}

// Runs first, before the framework's window exists, and leaves no window behind.
void BM_BareGlfwQuadFrame(benchmark::State& state)
{
    glfwInit();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWwindow* window = glfwCreateWindow(640, 480, "bare", nullptr, nullptr);
    if (window == nullptr) {
        state.SkipWithError("no window");
        return;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(0);
    glbinding::Binding::initialize(reinterpret_cast<glbinding::ContextHandle>(window), true, true);

    const char* vertex = "#version 430 core\n"
                         "void main() { vec2 p = vec2((gl_VertexID & 1) * 2 - 1, (gl_VertexID >> 1) * 2 - 1);"
                         " gl_Position = vec4(p, 0.0, 1.0); }\n";
    const char* fragment = "#version 430 core\nout vec4 c; void main() { c = vec4(0.24, 0.24, 0.24, 1.0); }\n";
    const GLuint program = glCreateProgram();
    for (const auto& stage : {std::make_pair(GL_VERTEX_SHADER, vertex), std::make_pair(GL_FRAGMENT_SHADER, fragment)}) {
        const GLuint shader = glCreateShader(stage.first);
        glShaderSource(shader, 1, &stage.second, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
    }
    glLinkProgram(program);
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);

    for (auto _ : state) {
        glfwPollEvents();
        glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(program);
        glBindVertexArray(vao);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glfwSwapBuffers(window);
    }
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    glfwMakeContextCurrent(nullptr);
    glbinding::Binding::releaseContext(reinterpret_cast<glbinding::ContextHandle>(window));
    glfwDestroyWindow(window);
}
BENCHMARK(BM_BareGlfwQuadFrame)->Unit(benchmark::kMicrosecond);

void BM_OrvoDrawnFrame(benchmark::State& state)
{
    StartEngine();
    for (auto _ : state) {
        orvo::Engine::Instance().state.redraw = true;
        orvo::Update();
    }
}
BENCHMARK(BM_OrvoDrawnFrame)->Unit(benchmark::kMicrosecond);

void BM_PollEventsAlone(benchmark::State& state)
{
    StartEngine();
    kbr::Window& window = orvo::GetWindow();
    for (auto _ : state)
        window.PollEvents();
}
BENCHMARK(BM_PollEventsAlone)->Unit(benchmark::kMicrosecond);

void BM_OrvoIdleFrame(benchmark::State& state)
{
    StartEngine();
    for (auto _ : state)
        orvo::Update();
}
BENCHMARK(BM_OrvoIdleFrame)->Unit(benchmark::kMicrosecond);

double ProcessorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The share of one core an idle `while (orvo::IsOpen()) orvo::Update();`
// takes over 10 s: nothing in the frame loop waits.
void BM_IdleLoopProcessorShare(benchmark::State& state)
{
    StartEngine();
    for (auto _ : state) {
        const double cpuBefore = ProcessorSeconds();
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::seconds(10);
        while (orvo::IsOpen() && std::chrono::steady_clock::now() < end)
            orvo::Update();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["core_share"] = (ProcessorSeconds() - cpuBefore) / wall;
    }
}
BENCHMARK(BM_IdleLoopProcessorShare)->Iterations(1)->Unit(benchmark::kMillisecond);

int64_t SteadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A key press and release sent to the framework's window by a second X
// connection on another thread, 25 ms apart, while the main thread runs the
// idle loop; the time from just before the press is sent to the key callback.
void BM_InputToCallbackLatency(benchmark::State& state)
{
    StartEngine();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        state.SkipWithError("no X display");
        return;
    }
    const ::Window target = static_cast<::Window>(orvo::GetWindowHandle());
    orvo::Engine& engine = orvo::Engine::Instance();
    const orvo::KeyCallback previous = engine.keyDownCallback;
    std::atomic<int64_t> received{0};
    engine.keyDownCallback = [&received](const orvo::Key&, const orvo::ModKeys&) {
        received.store(SteadyNanoseconds());
    };
    const int presses = 40;
    std::vector<double> latencies;
    for (auto _ : state) {
        std::atomic<int64_t> sent{0};
        std::atomic<bool> done{false};
        std::thread sender([&] {
            XKeyEvent key{};
            key.display = display;
            key.window = target;
            key.root = DefaultRootWindow(display);
            key.subwindow = None;
            key.time = CurrentTime;
            key.x = key.y = key.x_root = key.y_root = 1;
            key.same_screen = True;
            key.keycode = XKeysymToKeycode(display, XK_q);
            for (int i = 0; i < presses; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
                received.store(0);
                key.type = KeyPress;
                sent.store(SteadyNanoseconds());
                XSendEvent(display, target, True, KeyPressMask, reinterpret_cast<XEvent*>(&key));
                XFlush(display);
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
                while (received.load() == 0 && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                if (received.load() != 0)
                    latencies.push_back(static_cast<double>(received.load() - sent.load()) * 1e-6);
                key.type = KeyRelease;
                XSendEvent(display, target, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&key));
                XFlush(display);
            }
            done.store(true);
        });
        while (!done.load() && orvo::IsOpen())
            orvo::Update();
        sender.join();
    }
    engine.keyDownCallback = previous;
    XCloseDisplay(display);
    if (latencies.empty()) {
        state.SkipWithError("no key press reached the callback");
        return;
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["received"] = static_cast<double>(latencies.size());
    state.counters["p50_ms"] = latencies[latencies.size() / 2];
    state.counters["p90_ms"] = latencies[latencies.size() * 9 / 10];
    state.counters["max_ms"] = latencies.back();
}
BENCHMARK(BM_InputToCallbackLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
