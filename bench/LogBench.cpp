// Lines per second into a log file, ulog::FileLogHandler side by side with
// spdlog's basic_file_sink_mt. Both flush after every line, as the file handler
// must, and both write type, local time, caller and message; the same number of
// lines is written from 1 and from 8 threads.
//
//   ORVO_LOG_BENCH_LINES  lines per benchmark run (default 200000)
//   ORVO_LOG_BENCH_DIR    folder for the log files (default /tmp)

#include <kitbase/Log.h>

#include <benchmark/benchmark.h>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const std::string CALLER = "tesk::io::DataBlockImporter::ReadMesh";
const std::string MESSAGE = "Import of mesh vertices has failed.";

long Lines()
{
    const char* text = std::getenv("ORVO_LOG_BENCH_LINES");
    const long lines = text ? std::atol(text) : 200000L;
    return lines > 0 ? lines : 1;
}

std::string Folder()
{
    const char* text = std::getenv("ORVO_LOG_BENCH_DIR");
    return text ? text : "/tmp";
}

std::shared_ptr<ulog::FileLogHandler> g_handler;
std::shared_ptr<spdlog::logger> g_logger;

void OrvoFileHandler(benchmark::State& state)
{
    if (state.thread_index() == 0) {
        g_handler = std::make_shared<ulog::FileLogHandler>(Folder() + "/orvo_log_bench.log", utils::LogEntry::Debug);
        ulog::InstallHandler(g_handler);
    }
    for (auto _ : state)
        ulog::Fail(MESSAGE, CALLER);
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        ulog::UninstallAllHandlers();
        g_handler.reset();
    }
}

void SpdlogBasicFileSink(benchmark::State& state)
{
    if (state.thread_index() == 0) {
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(Folder() + "/spdlog_log_bench.log", true);
        g_logger = std::make_shared<spdlog::logger>("bench", sink);
        g_logger->set_pattern("[%l] (%Y-%m-%d %H:%M:%S) %v");
        g_logger->set_level(spdlog::level::trace);
        g_logger->flush_on(spdlog::level::trace);
    }
    for (auto _ : state)
        g_logger->error(" [{:<33}: {}", CALLER + "]", MESSAGE);
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
        g_logger.reset();
}

} // namespace

int main(int argc, char** argv)
{
    const long lines = Lines();
    for (int threads : {1, 8}) {
        // Iterations are per thread: every run writes the same number of lines.
        const long perThread = lines / threads;
        benchmark::RegisterBenchmark("ulog::FileLogHandler", OrvoFileHandler)
            ->Threads(threads)->Iterations(perThread)->UseRealTime();
        benchmark::RegisterBenchmark("spdlog::basic_file_sink_mt", SpdlogBasicFileSink)
            ->Threads(threads)->Iterations(perThread)->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove((Folder() + "/orvo_log_bench.log").c_str());
    std::remove((Folder() + "/spdlog_log_bench.log").c_str());
    return 0;
}
