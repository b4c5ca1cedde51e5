// The on-screen log. Messages per second through ulog::Warn with the on-screen
// logger as the only installed handler, beside spdlog's ringbuffer_sink_mt (an
// in-memory sink that keeps every message here too) with the same text, from 1
// and from 8 threads. Then OrvoLogger::Render with 10, 1 000 and 100 000 live
// entries in the 640 by 480 window, with the lines below the window left out
// (cut) and all printed (whole); the text queue is drained outside the timing.
// Needs a display (run under xvfb-run).
//
//   ORVO_LOG_BENCH_LINES  messages per benchmark run (default 200000)

#include <orvo/core/Engine.h>
#include <orvo/core/Orvo.h>
#include <orvo/core/OrvoLogger.h>
#include <orvo/core/ViewControl.h>

#include <orvo_draw/RenderSystem.h>
#include <orvo_draw/Scene.h>
#include <orvo_draw/TextRenderer.h>

#include <kitbase/Log.h>

#include <benchmark/benchmark.h>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace orvo {
struct OrvoLoggerTestAccess
{
    static void SetCutOff(OrvoLogger& logger, bool on) { logger.m_cutBelowWindow = on; }
};
} // namespace orvo

namespace {

const std::string CALLER = "tesk::io::DataBlockImporter::ReadMesh";
const std::string MESSAGE = "Import of mesh vertices has failed.";

long Lines()
{
    const char* text = std::getenv("ORVO_LOG_BENCH_LINES");
    const long lines = text ? std::atol(text) : 200000L;
    return lines > 0 ? lines : 1;
}

void StartEngine()
{
    static const bool started = [] {
        ::setenv("ORVO_MESSAGE_BOX_LOG_ONLY", "1", 1);
        const std::string folder = (std::filesystem::temp_directory_path() / "orvo_logger_bench").string();
        orvo::SetAssetDirectory(ORVO_ASSETS_DIR);
        orvo::SetIntermediateDirectory(folder);
        if (!orvo::Initialize())
            return false;
        orvo::Engine::Instance().state.viewControl->renderSystem->AddScene(
            std::make_shared<orvo::draw::Scene>(0, 0, 640, 480));
        for (int i = 0; i < 20; ++i)
            orvo::Update();
        return true;
    }();
    if (!started)
        std::abort();
}

// Everything goes at the next update.
void ClearLog()
{
    orvo::GetLogger().Update(20.0f);
}

std::shared_ptr<spdlog::logger> g_logger;

void OrvoOnScreenLogger(benchmark::State& state)
{
    if (state.thread_index() == 0) {
        StartEngine();
        ClearLog();
        ulog::UninstallAllHandlers();
        orvo::InstallLogger();
    }
    for (auto _ : state)
        ulog::Warn(MESSAGE, CALLER);
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        ulog::UninstallAllHandlers();
        ClearLog();
    }
}

void SpdlogRingbufferSink(benchmark::State& state)
{
    if (state.thread_index() == 0) {
        auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(static_cast<size_t>(Lines()));
        g_logger = std::make_shared<spdlog::logger>("bench", sink);
        g_logger->set_level(spdlog::level::trace);
    }
    for (auto _ : state)
        g_logger->warn("[{}] {}", CALLER, MESSAGE);
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
        g_logger.reset();
}

void OrvoLoggerRender(benchmark::State& state)
{
    StartEngine();
    orvo::OrvoLogger& logger = orvo::GetLogger();
    ClearLog();
    for (long i = 0; i < state.range(0); ++i)
        logger.AddMessage(i % 3 == 0 ? utils::LogEntry::Error : utils::LogEntry::Info,
                          MESSAGE + " " + std::to_string(i));
    orvo::OrvoLoggerTestAccess::SetCutOff(logger, state.range(1) != 0);
    orvo::ViewControl& viewControl = *orvo::Engine::Instance().state.viewControl;
    orvo::draw::TextRenderer* text = viewControl.renderSystem->GetTextRenderer();
    for (auto _ : state) {
        text->SetSceneContext(viewControl.windowScene);
        logger.Render(text);
        text->SetSceneContext(nullptr);
        state.PauseTiming();
        viewControl.renderSystem->Render(orvo::draw::RenderLoad::TextOnly);
        state.ResumeTiming();
    }
    state.SetLabel(state.range(1) != 0 ? "cut" : "whole");
    orvo::OrvoLoggerTestAccess::SetCutOff(logger, true);
    ClearLog();
}

} // namespace

int main(int argc, char** argv)
{
    const long lines = Lines();
    for (int threads : {1, 8}) {
        // Iterations are per thread: every run logs the same number of messages.
        const long perThread = lines / threads;
        benchmark::RegisterBenchmark("ulog::Warn/OrvoLogger", OrvoOnScreenLogger)
            ->Threads(threads)->Iterations(perThread)->UseRealTime();
        benchmark::RegisterBenchmark("spdlog::ringbuffer_sink_mt", SpdlogRingbufferSink)
            ->Threads(threads)->Iterations(perThread)->UseRealTime();
    }
    for (long entries : {10L, 1000L, 100000L})
        for (long cut : {1L, 0L}) {
            auto* bench = benchmark::RegisterBenchmark("OrvoLogger::Render", OrvoLoggerRender)
                              ->Args({entries, cut})->Unit(benchmark::kMicrosecond);
            // The drain of a whole queue of 100 000 lines takes seconds.
            if (entries == 100000L && cut == 0L)
                bench->Iterations(3);
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (orvo::Engine::Instance().state.window)
        orvo::Terminate();
    return 0;
}
