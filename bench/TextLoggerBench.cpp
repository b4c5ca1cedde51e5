// Messages per second of the scanner library's text logger, end to end,
// side by side with spdlog; and the cost of a trace scope against spdlog
// writing the same two lines.
//
// Text logger: a chain of 4 pieces and std::endl, from 1 and 8 threads, with
// console output off (sentences only copied to the trace and dropped) and on
// (printed by the writer thread to standard output, which this program points
// at /dev/null, and written to the rotating console log files). A run ends when
// the writer thread has printed everything.
// spdlog: an async_logger with one worker, a rotating_file_sink_mt of 120000
// lines' worth of bytes and 10 files, flushed on every line, and an
// ansicolor_stdout_sink_mt, pattern "%Y-%m-%d %H:%M:%S.%e".
// Trace: one nested scope ("[BEGIN]" and "[END]", each flushed) inside an open
// outer scope, against spdlog's basic_file_sink_mt with flush_on(trace); and an
// outermost scope on its own (a file created, written and moved).
//
//   ORVO_LOG_BENCH_LINES  messages per benchmark run (default 200000)
//   ORVO_LOG_BENCH_DIR    folder for the log files (default /tmp)
// The benchmark's own report goes to the original standard output.

#include <quren_api/diagnostics/ConsoleOutputLogger.h>
#include <quren_api/diagnostics/FastDelayedConsole.h>
#include <quren_api/diagnostics/TarveskoLogger.h>

#include <benchmark/benchmark.h>

#include <spdlog/async.h>
#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace {

const std::string FIRST = "[log] Warning: Client(";
const std::string NAME = "QurenControlServer";
const std::string THIRD = ") can't send request ";
const unsigned long long REQUEST = 4711;

long Messages()
{
    const char* text = std::getenv("ORVO_LOG_BENCH_LINES");
    const long lines = text ? std::atol(text) : 200000L;
    return lines > 0 ? lines : 1;
}

std::string Folder()
{
    const char* text = std::getenv("ORVO_LOG_BENCH_DIR");
    return std::string(text ? text : "/tmp") + "/orvo_text_logger_bench";
}

void WaitForConsole()
{
    while (tav::GetFastDelayedConsole().PendingSentences() > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void TextLogger(benchmark::State& state, bool console)
{
    if (state.thread_index() == 0 && console)
        tav::StartFastDelayedConsole();
    tav::ConsoleOutputLogger& logger = *tav::ConsoleOutputLogger::Instance();
    for (auto _ : state)
        logger << FIRST << NAME << THIRD << REQUEST << std::endl;
    if (state.thread_index() == 0)
        WaitForConsole();
    state.SetItemsProcessed(state.iterations());
}

void TextLoggerConsoleOff(benchmark::State& state)
{
    TextLogger(state, false);
}

void TextLoggerConsoleOn(benchmark::State& state)
{
    TextLogger(state, true);
}

std::shared_ptr<spdlog::logger> g_async;

void SpdlogAsync(benchmark::State& state)
{
    if (state.thread_index() == 0)
    {
        spdlog::init_thread_pool(8192, 1);
        const std::string line = "2024-01-31 13:05:07.042 " + FIRST.substr(6) + NAME + THIRD + "4711\n";
        auto file = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(Folder() + "/spdlog/Log.txt",
                                                                            120000 * line.size(), 10);
        auto out = std::make_shared<spdlog::sinks::ansicolor_stdout_sink_mt>();
        g_async = std::make_shared<spdlog::async_logger>("bench", spdlog::sinks_init_list{file, out},
                                                         spdlog::thread_pool(), spdlog::async_overflow_policy::block);
        g_async->set_pattern("%Y-%m-%d %H:%M:%S.%e %v");
        g_async->set_level(spdlog::level::trace);
        g_async->flush_on(spdlog::level::trace);
    }
    for (auto _ : state)
        g_async->warn("Warning: Client({}) can't send request {}", NAME, REQUEST);
    if (state.thread_index() == 0)
    {
        // End to end: the worker has written everything once the pool is gone.
        g_async.reset();
        spdlog::shutdown();
    }
    state.SetItemsProcessed(state.iterations());
}

// --- trace scopes ----------------------------------------------------------

struct Scope
{
    tav::TarveskoLogger record{10};
    explicit Scope(const char* function)
    {
        if (record.IsEnabled())
        {
            record.SetFile("/src/quren_api/QurenAPI/QurenDevice.cpp");
            record.SetFunction(function);
            record.SetLine(120);
            record.Log("", 0);
        }
    }
};

void EnsureTracing()
{
    static const bool configured = [] {
        std::filesystem::create_directories(Folder() + "/TarveskoLogFiles");
        std::ofstream(Folder() + "/TarveskoLogFiles/LogConfig.txt") << "10 300000000 10 10000 false\n";
        return tav::ConfigureLoggerServer("");
    }();
    if (!configured)
        std::abort();
}

void TraceNestedScope(benchmark::State& state)
{
    EnsureTracing();
    Scope outer("tav::api::QurenFactory::QurenFactory");
    for (auto _ : state)
        Scope nested("tav::api::Quren::GetFeature");
    state.SetItemsProcessed(state.iterations());
}

void TraceOutermostScope(benchmark::State& state)
{
    EnsureTracing();
    for (auto _ : state)
        Scope call("tav::api::Quren::GetFeature");
    state.SetItemsProcessed(state.iterations());
}

void SpdlogTwoLines(benchmark::State& state)
{
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(Folder() + "/spdlog/trace.txt", true);
    spdlog::logger logger("trace", sink);
    logger.set_pattern("%v");
    logger.set_level(spdlog::level::trace);
    logger.flush_on(spdlog::level::trace);
    const auto start = std::chrono::steady_clock::now();
    auto seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state)
    {
        const double begin = seconds();
        logger.info("[{:15.6f}]    [BEGIN]QurenDevice.cpp : tav::api::Quren::GetFeature(120)", begin);
        const double end = seconds();
        logger.info("[{:15.6f}]    [END]QurenDevice.cpp : tav::api::Quren::GetFeature(120) Duration: {:f}", end,
                    (end - begin) * 1000.0);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

int main(int argc, char** argv)
{
    std::filesystem::remove_all(Folder());
    std::filesystem::create_directories(Folder() + "/spdlog");
    setenv("TAV_LOG_FILES_DIR", Folder().c_str(), 1);
    unsetenv("TAV_API_LOG_FILES_DIR");

    // Console output of both loggers goes to /dev/null; the report keeps the
    // original standard output.
    const int report = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    std::ofstream reportStream("/dev/fd/" + std::to_string(report));

    const long messages = Messages();
    // Console off must run first: the console cannot be switched off again.
    for (int threads : {1, 8})
        benchmark::RegisterBenchmark("TextLogger/console_off", TextLoggerConsoleOff)
            ->Threads(threads)->Iterations(messages / threads)->UseRealTime();
    for (int threads : {1, 8})
    {
        benchmark::RegisterBenchmark("TextLogger/console_on", TextLoggerConsoleOn)
            ->Threads(threads)->Iterations(messages / threads)->UseRealTime();
        benchmark::RegisterBenchmark("spdlog/async_rotating_ansicolor", SpdlogAsync)
            ->Threads(threads)->Iterations(messages / threads)->UseRealTime();
    }
    benchmark::RegisterBenchmark("Trace/nested_scope", TraceNestedScope)->Iterations(messages)->UseRealTime();
    benchmark::RegisterBenchmark("spdlog/basic_file_two_lines", SpdlogTwoLines)->Iterations(messages)->UseRealTime();
    benchmark::RegisterBenchmark("Trace/outermost_scope", TraceOutermostScope)->Iterations(messages / 100)->UseRealTime();

    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&reportStream);
    reporter.SetErrorStream(&reportStream);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
