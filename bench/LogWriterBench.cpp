// Lines per second into rotating log files: tav::LogWriter (quren_api's
// console log files) side by side with spdlog's rotating_file_sink_mt. Both
// flush after every line, as the writer must; both rotate, the writer at
// 120000 lines and spdlog at the same size in bytes, keeping 10 files. Each
// is run without a prefix and with a time prefix ("%H:%M:%S.%ms" against
// spdlog's "[%H:%M:%S.%e] %v"), from 1 and from 8 threads.
//
//   ORVO_LOGWRITER_BENCH_LINES  lines per benchmark run (default 1000000)
//   ORVO_LOG_BENCH_DIR          folder for the log folders (default /tmp)

#include <quren_api/diagnostics/LogWriter.h>

#include <benchmark/benchmark.h>

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr std::uint64_t LINES_PER_FILE = 120000;
constexpr std::uint64_t FILES = 10;
// About 100 bytes with its line end, like a console line of the library.
const std::string TEXT = "[log] [col3]Device 192.168.0.17: frame 000042 received, 1920x1200, 2304000 points, ok";
const std::string LINE = TEXT + "\n";

long Lines()
{
    const char* text = std::getenv("ORVO_LOGWRITER_BENCH_LINES");
    const long lines = text ? std::atol(text) : 1000000L;
    return lines > 0 ? lines : 1;
}

std::string Folder(const char* name)
{
    const char* base = std::getenv("ORVO_LOG_BENCH_DIR");
    return std::string(base ? base : "/tmp") + "/" + name;
}

std::unique_ptr<tav::LogWriter> g_writer;
std::shared_ptr<spdlog::logger> g_logger;

void TavLogWriter(benchmark::State& state, bool prefix)
{
    const std::string folder = Folder("tav_logwriter_bench");
    if (state.thread_index() == 0)
    {
        std::filesystem::remove_all(folder);
        g_writer = std::make_unique<tav::LogWriter>(folder, "Log", LINES_PER_FILE, FILES,
                                                    prefix ? "%H:%M:%S.%ms" : "");
    }
    for (auto _ : state)
        g_writer->Write(LINE);
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
    {
        g_writer.reset();
        std::filesystem::remove_all(folder);
    }
}

void SpdlogRotating(benchmark::State& state, bool prefix)
{
    const std::string folder = Folder("spdlog_rotating_bench");
    if (state.thread_index() == 0)
    {
        std::filesystem::remove_all(folder);
        // The same bytes per file as the writer's 120000 lines (prefix included);
        // spdlog counts rotated files beside the current one.
        const std::size_t lineBytes = LINE.size() + (prefix ? 15 : 0);
        auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(folder + "/Log.txt",
                                                                           LINES_PER_FILE * lineBytes, FILES - 1);
        g_logger = std::make_shared<spdlog::logger>("bench", sink);
        g_logger->set_pattern(prefix ? "[%H:%M:%S.%e] %v" : "%v");
        g_logger->set_level(spdlog::level::trace);
        g_logger->flush_on(spdlog::level::trace);
    }
    for (auto _ : state)
        g_logger->info(TEXT);
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
    {
        g_logger.reset();
        std::filesystem::remove_all(folder);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const long lines = Lines();
    for (bool prefix : {false, true})
        for (int threads : {1, 8})
        {
            // Iterations are per thread: every run writes the same number of lines.
            const long perThread = lines / threads;
            const std::string variant = prefix ? "/time_prefix" : "/no_prefix";
            benchmark::RegisterBenchmark(("tav::LogWriter" + variant).c_str(), TavLogWriter, prefix)
                ->Threads(threads)->Iterations(perThread)->UseRealTime();
            benchmark::RegisterBenchmark(("spdlog::rotating_file_sink_mt" + variant).c_str(), SpdlogRotating, prefix)
                ->Threads(threads)->Iterations(perThread)->UseRealTime();
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
