// The cost of an API call trace scope to the traced operation, side by side
// with spdlog.
//
// Switched off: a scope opened with an owner and three arguments, left with a
// result and a custom message, and ended; against spdlog's trace() of the same
// values on a logger whose level is off.
// Switched on, console output off: the entry and exit lines built and handed
// to the text logger; against an spdlog async_logger with a null_sink_mt
// formatting the same two lines.
//
//   ORVO_LOG_BENCH_DIR  folder for the library's log files (default /tmp)

#include <quren_api/diagnostics/ApiCallSignatures.h>
#include <quren_api/diagnostics/ApiCallTrace.h>
#include <quren_api/diagnostics/ConsoleOutputLogger.h>
#include <quren_api/diagnostics/ProcessHelpers.h>

#include <benchmark/benchmark.h>

#include <spdlog/async.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

namespace sig = tav::diag::api::signatures;
using tav::diag::api::ApiCallTrace;

struct Device
{
    int unused = 0;
};

Device device;

const tav::api::QurenInterface* Owner()
{
    return reinterpret_cast<const tav::api::QurenInterface*>(&device);
}

void UseLogRoot()
{
    const char* folder = std::getenv("ORVO_LOG_BENCH_DIR");
    setenv("TAV_LOG_FILES_DIR", folder ? folder : "/tmp", 0);
    tav::ConsoleOutputLogger::Instance();
}

void TraceOff(benchmark::State& state)
{
    tav::diag::api::DisableApiCallTrace();
    int i = 0;
    for (auto _ : state)
    {
        ApiCallTrace trace(sig::Quren_TriggerFrame, Owner(), true, false, i);
        trace.Leave(i, "disconnected");
        benchmark::DoNotOptimize(trace.CallNumber());
        ++i;
    }
}
BENCHMARK(TraceOff);

void SpdlogTraceOff(benchmark::State& state)
{
    auto logger = std::make_shared<spdlog::logger>("off", std::make_shared<spdlog::sinks::null_sink_mt>());
    logger->set_level(spdlog::level::off);
    int i = 0;
    for (auto _ : state)
    {
        logger->trace("#APICALL#{}#{}# {{ {}, {}, {} }}", i, sig::Quren_TriggerFrame, true, false, i);
        ++i;
    }
}
BENCHMARK(SpdlogTraceOff);

void TraceOn(benchmark::State& state)
{
    UseLogRoot();
    tav::diag::api::EnableApiCallTrace();
    int i = 0;
    for (auto _ : state)
    {
        ApiCallTrace trace(sig::Quren_TriggerFrame, Owner(), true, false, i);
        trace.Leave(i, "disconnected");
        ++i;
    }
    tav::diag::api::DisableApiCallTrace();
}
BENCHMARK(TraceOn);

void SpdlogTraceOn(benchmark::State& state)
{
    spdlog::init_thread_pool(8192, 1);
    auto logger = std::make_shared<spdlog::async_logger>("on", std::make_shared<spdlog::sinks::null_sink_mt>(),
                                                         spdlog::thread_pool(), spdlog::async_overflow_policy::block);
    logger->set_pattern("%Y-%m-%d %H:%M:%S.%e %v");
    logger->set_level(spdlog::level::trace);
    const std::uint32_t thread = tav::CurrentThreadId();
    const void* owner = Owner();
    long long number = 1;
    int i = 0;
    for (auto _ : state)
    {
        logger->trace("#APICALL#{}#{}#{}# {{ \"This<tav::api::QurenInterface*>\": \"{}\", \"bool\": \"{}\", "
                      "\"bool\": \"{}\", \"int\": \"{}\" }}",
                      number, thread, sig::Quren_TriggerFrame, owner, 1, 0, i);
        logger->trace("#APICALL#{}#{}# {{ \"RetType<int>\": \"{}\", \"CustomMessage\": \"{}\" }}", -number,
                      sig::Quren_TriggerFrame, i, "disconnected");
        ++number;
        ++i;
    }
    logger->flush();
    spdlog::shutdown();
}
BENCHMARK(SpdlogTraceOn);

} // namespace

BENCHMARK_MAIN();
