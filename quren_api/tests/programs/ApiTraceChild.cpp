// Child program of the global configuration and API call trace tests. The
// configuration is read once per process and the trace counter only grows, so
// each scenario runs in a fresh process with the console output on; the test
// reads its standard output and console log. Reports go to standard error.

#include <quren_api/QurenAPI/Frame.h>
#include <quren_api/QurenAPI/QurenEnumerations.h>
#include <quren_api/QurenAPI/TavDiagObj.h>
#include <quren_api/diagnostics/ApiCallSignatures.h>
#include <quren_api/diagnostics/ApiCallTrace.h>
#include <quren_api/diagnostics/FastDelayedConsole.h>
#include <quren_api/diagnostics/GlobalConfiguration.h>
#include <quren_api/diagnostics/ProcessHelpers.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counts every call of the global operator new forms defined below, on any thread, so NoAlloc can
// compare the count before and after its loop; relaxed order is enough because only the running
// total is ever read.
std::atomic<long> allocations{0};
// Makes every allocation of the setting thread fail, as when memory runs out
// while a line is being written; the console writer's own thread goes on.
thread_local bool failAllocations = false;

} // namespace

// Replaces the program-wide throwing operator new, so calls made inside the library are counted
// and can be made to fail too.
void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    // The check comes after the count, so a forced failure still counts as an allocation.
    if (failAllocations)
        throw std::bad_alloc();
    // A request for zero bytes asks malloc for one, so even an empty allocation returns a pointer
    // that can be freed; if malloc returns null this throws, as the standard form does.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// Out of line: inlined into a container's deallocation, the free below would
// meet the operator new above, and GCC takes the pair for a mismatch although
// both ends are malloc and free.
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}

// The sized form ignores the size and frees just as the unsized form does.
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

// The library's nothrow forms (std::stable_sort's buffer, for one) must come
// from the same place as the ones above: under AddressSanitizer they would
// otherwise be its own, and freeing them here is a mismatch it reports.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // Counted like the throwing form, but a forced failure returns null instead of throwing, as
    // the nothrow form must.
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (failAllocations)
        return nullptr;
    return std::malloc(size ? size : 1);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace {

namespace sig = tav::diag::api::signatures;
using tav::diag::api::ApiCallTrace;

void Report(const std::string& text)
{
    // Flushing after each line puts every report out before the scenario's next step runs.
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

std::string Pointer(const void* p)
{
    char buffer[64];
    // 64 bytes is far more than any %p text needs.
    std::snprintf(buffer, sizeof buffer, "%p", p);
    return buffer;
}

// GetInt is given both this key path and the variable name below, with 50 as the default; which
// source wins is decided inside GlobalConfiguration.
const char* const LIMIT_KEY = "api/isqurencontrolrunning_limitspeed_ms";
const char* const LIMIT_VARIABLE = "QUREN_ISQURENCONTROLRUNNING_LIMITSPEED";

// argument: the key path to read (the known setting when absent).
int Config(const std::vector<std::string>& args)
{
    // The console output is started before anything else, as in Trace, so whatever the calls that
    // follow write can reach the console log.
    tav::StartFastDelayedConsole();
    auto& config = tav::GlobalConfiguration::Instance();
    Report("path=" + config.GetPath());
    // An argument replaces only the key path; the variable name and the default of 50 stay the
    // same.
    Report("value=" + std::to_string(config.GetInt(args.empty() ? LIMIT_KEY : args[0], LIMIT_VARIABLE, 50)));
    return 0;
}

// Eight threads ask the configuration singleton for the same value at nearly the same moment, so
// the process's first read is contended; the report lists each thread's result.
int Config8(const std::vector<std::string>&)
{
    tav::StartFastDelayedConsole();
    std::atomic<int> ready{0};
    std::vector<int> values(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Each thread counts itself in and spins until all eight have, which lines up their
            // first Instance() calls as closely as the threads allow.
            ++ready;
            while (ready.load() < 8)
            {
            }
            // Each thread writes only its own slot, so no lock is needed; the joins below order
            // these writes before the loop that reads them.
            values[t] = tav::GlobalConfiguration::Instance().GetInt(LIMIT_KEY, LIMIT_VARIABLE, 50);
        });
    for (auto& thread : threads)
        thread.join();
    std::string text;
    for (int value : values)
        text += std::to_string(value) + ",";
    Report("values=" + text);
    return 0;
}

// A stand-in for a device object: only its address is traced.
struct Device
{
    int unused = 0;
};

const tav::api::QurenInterface* AsInterface(const Device& device)
{
    // Only the address matters; the pointer is passed to the trace as an owner and never
    // dereferenced here.
    return reinterpret_cast<const tav::api::QurenInterface*>(&device);
}

bool StartAcquisition(const Device& device)
{
    ApiCallTrace trace(sig::Quren_StartAcquisition, AsInterface(device));
    trace.Leave(true);
    return true;
}

struct NotStandard
{
};

// Runs one trace case named by the first argument. Tracing is switched on first, except for "off",
// which must stay silent, and "lateon", which turns it on halfway. The thread id and device
// address are reported first so the trace lines can be matched against them.
int Trace(const std::vector<std::string>& args)
{
    tav::StartFastDelayedConsole();
    const std::string what = args.empty() ? std::string() : args[0];
    if (what != "off" && what != "lateon")
        tav::diag::api::EnableApiCallTrace();
    Report("tid=" + std::to_string(tav::CurrentThreadId()));
    Device device;
    Report("device=" + Pointer(&device));

    if (what == "example")
        StartAcquisition(device);
    else if (what == "off")
    {
        {
            // With tracing off, a double Leave, a scope left without Leave, and a feature scope
            // all run; the "next=" number shows whether any of them used up a call number.
            ApiCallTrace trace(sig::Quren_StartAcquisition, AsInterface(device));
            trace.Leave(true);
            trace.Leave(false, "again");
        }
        {
            ApiCallTrace unleft(sig::Quren_Connect, AsInterface(device), 5, std::string("x"));
        }
        tav::diag::api::TavDiagObj feature =
            tav::diag::api::DazeziROZ(sig::QurenFeature_Int_GetValue, nullptr);
        feature.Leave("successful");
        Report("next=" + std::to_string(tav::diag::api::NextApiCallNumber()));
    }
    else if (what == "nested")
    {
        // The outer call stays open while the inner one opens and closes, which gives one nested
        // pair.
        ApiCallTrace outer(sig::QurenFactory_Create_DeviceType, reinterpret_cast<const tav::api::QurenFactory*>(&device),
                           1);
        {
            ApiCallTrace inner(sig::QurenFactory_Create_Void, reinterpret_cast<const tav::api::QurenFactory*>(&device));
            inner.Leave(false);
        }
        outer.Leave(true);
    }
    else if (what == "twice")
    {
        ApiCallTrace trace(sig::Quren_StartAcquisition, AsInterface(device));
        trace.Leave(true);
        // A second Leave on a call already left.
        trace.Leave(false);
    }
    else if (what == "throw" || what == "throwother")
    {
        try
        {
            ApiCallTrace trace(sig::Quren_Connect, AsInterface(device));
            // Run calls the lambda and lets its exception pass through the trace; the handlers
            // below tell a standard exception, with its message, from a type not derived from
            // std::exception.
            trace.Run([&]() -> bool {
                if (what == "throw")
                    throw std::runtime_error("x");
                throw NotStandard{};
            });
        }
        catch (const std::runtime_error& e)
        {
            Report(std::string("caught=runtime_error:") + e.what());
        }
        catch (const NotStandard&)
        {
            Report("caught=NotStandard");
        }
    }
    else if (what == "noleave")
    {
        // The scope ends without any Leave.
        ApiCallTrace trace(sig::Quren_Connect, AsInterface(device));
    }
    else if (what == "custom")
    {
        ApiCallTrace trace(sig::Quren_Connect, AsInterface(device));
        trace.Leave(false, "already connected");
    }
    else if (what == "quote")
    {
        // A null factory and a string holding a quote, a newline and a backslash, so the output
        // shows how such characters are written.
        ApiCallTrace trace(sig::QurenFactory_CanConnect, static_cast<const tav::api::QurenFactory*>(nullptr),
                           std::string("a\"b\nc\\d"));
        trace.Leave(true);
    }
    else if (what == "exits")
    {
        using namespace tav::diag::api;
        auto frame = std::make_shared<tav::api::Frame>();
        Report("frame=" + Pointer(frame.get()));
        {
            // handle + identification: the handle here is empty.
            ApiCallTrace trace(sig::QurenFactory_CreateAndConnectFirstAttached,
                               reinterpret_cast<const tav::api::QurenFactory*>(&device));
            const std::shared_ptr<Device> handle;
            // An empty handle is written through ToTraceString next to an empty text item.
            trace.Exit(TraceItem{"RetType<tav::api::PQuren>", ToTraceString(handle)}, TextItem(""));
        }
        {
            ApiCallTrace trace(sig::Quren_GetFrame_TimeoutTimeFlag, AsInterface(device), tav::api::QurenTimeout(250));
            // Each GetFrame form is closed with one Result per output in its order: frame and
            // time, then flag and frame, then flag, time and an empty frame. The timeouts 250, -1
            // and 0 cover positive, negative and zero.
            trace.Exit(Result(frame), Result(12.25));
        }
        {
            ApiCallTrace trace(sig::Quren_GetFrame_TimeoutFrame, AsInterface(device), tav::api::QurenTimeout(-1));
            trace.Exit(Result(true), Result(frame));
        }
        {
            ApiCallTrace trace(sig::Quren_GetFrame_TimeoutTimeFlagFrame, AsInterface(device),
                               tav::api::QurenTimeout(0));
            trace.Exit(Result(false), Result(0.5), Result(std::shared_ptr<tav::api::Frame>()));
        }
    }
    else if (what == "feature")
    {
        using tav::diag::api::DazeziROZ;
        using tav::diag::api::TavDiagObj;
        auto* owner = reinterpret_cast<tav::api::QurenInterface*>(&device);
        {
            TavDiagObj left = DazeziROZ(sig::QurenFeature_Int_GetValue, owner);
            left.Leave("successful");
            // The same scope is left twice; the scope below ends unleft with a null owner, and the
            // one after is left after it has been moved from.
            left.Leave("again");
        }
        {
            TavDiagObj unleft = DazeziROZ(sig::QurenFeature_Bool_SetValue, nullptr);
        }
        {
            TavDiagObj target = DazeziROZ(sig::QurenFeature_Double_GetValue, owner);
            TavDiagObj source = DazeziROZ(sig::QurenFeature_Double_SetValue, owner);
            target = std::move(source);
            source.Leave("moved away");
            target.Leave("successful");
        }
    }
    else if (what == "lateon")
    {
        // Scopes opened while tracing is off stay silent for their whole life.
        using tav::diag::api::DazeziROZ;
        using tav::diag::api::TavDiagObj;
        auto* owner = reinterpret_cast<tav::api::QurenInterface*>(&device);
        TavDiagObj left = DazeziROZ(sig::QurenFeature_Int_GetValue, owner);
        TavDiagObj unleft = DazeziROZ(sig::QurenFeature_Bool_SetValue, owner);
        tav::diag::api::EnableApiCallTrace();
        // The two scopes opened before this line are left or moved only after tracing is on, while
        // the scope opened after it is written.
        left.Leave("successful");
        {
            TavDiagObj moved = std::move(unleft);
        }
        TavDiagObj traced = DazeziROZ(sig::QurenFeature_Double_GetValue, owner);
        traced.Leave("successful");
    }
    else if (what == "nomemory")
    {
        {
            // Allocations start failing inside the scope, so the destructor that closes this
            // unleft call runs without memory; the run reaches the next step only if that
            // destructor copes with it.
            ApiCallTrace trace(sig::Quren_Connect, AsInterface(device));
            failAllocations = true;
        }
        failAllocations = false;
        try
        {
            ApiCallTrace trace(sig::Quren_Connect, AsInterface(device));
            trace.Run([&]() -> bool {
                // The error is built while memory still works, so only the work done as the
                // exception passes through the trace meets failing allocations; the handler turns
                // allocations back on before building its report.
                std::runtime_error error("x");
                failAllocations = true;
                throw error;
            });
        }
        catch (const std::runtime_error& e)
        {
            failAllocations = false;
            Report(std::string("caught=runtime_error:") + e.what());
        }
        // Reset on every path, then a plain traced call shows whether tracing still works after
        // both failures.
        failAllocations = false;
        StartAcquisition(device);
    }
    else
    {
        Report("unknown trace case " + what);
        return 2;
    }
    return 0;
}

// With tracing disabled, 100000 calls with bool and int arguments and a Leave with text are run,
// and the count of allocations during them is reported; zero means none of them built anything.
int NoAlloc(const std::vector<std::string>&)
{
    tav::diag::api::DisableApiCallTrace();
    Device device;
    // The count starts after the disable call, so only the loop is measured.
    const long before = allocations.load();
    for (int i = 0; i < 100000; ++i)
    {
        ApiCallTrace trace(sig::Quren_TriggerFrame, AsInterface(device), true, false, i);
        trace.Leave(i, "never built");
    }
    Report("allocations=" + std::to_string(allocations.load() - before));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Missing or unknown scenario names print usage and return 2, the same code Trace returns for
    // an unknown case; the remaining arguments go to the scenario.
    const std::map<std::string, int (*)(const std::vector<std::string>&)> scenarios = {
        {"config", Config}, {"config8", Config8}, {"trace", Trace}, {"noalloc", NoAlloc}};
    if (argc < 2 || !scenarios.count(argv[1]))
    {
        std::fprintf(stderr, "usage: %s <scenario> [arguments]\n", argv[0]);
        return 2;
    }
    return scenarios.at(argv[1])(std::vector<std::string>(argv + 2, argv + argc));
}
