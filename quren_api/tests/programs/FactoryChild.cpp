// Child program of the factory set-up tests. What the first factory of a
// process sets up happens once per process, so each scenario runs in a fresh
// one: the test sets the environment, starts this program with a scenario
// name and reads the "key=value" lines it prints on standard error.
//
//   crash       one factory; the crash reporter's settings
//   logroot     the log root before and after the first factory, the
//               console log folder, whether the API call trace is on
//   dispatcher  three factories (one a copy); the "API Dispatcher" threads
//   exit        a factory and a device object, then return from main

#include <quren_api/QurenAPI/Quren.h>
#include <quren_api/diagnostics/ApiCallTrace.h>
#include <quren_api/diagnostics/ConsoleOutputLogger.h>
#include <quren_api/diagnostics/CrashReporter.h>
#include <quren_api/diagnostics/TarveskoLogger.h>

#include "ThreadList.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

std::string Printable(const std::wstring& wide)
{
    std::string out;
    for (const wchar_t c : wide)
    {
        if (c > 0 && c < 0x80)
            out += static_cast<char>(c);
        else
        {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
            out += code;
        }
    }
    return out;
}

int DispatcherThreads()
{
    return static_cast<int>(quren_test::ThreadsNamed("API Dispatcher").size());
}

} // namespace

int main(int argc, char** argv)
{
    // The watchdog: a scenario that hangs (at exit too) ends by this signal.
    alarm(30);
    const std::string scenario = argc > 1 ? argv[1] : "";
    if (scenario == "crash")
    {
        tav::api::QurenFactory factory;
        const tav::CrashReporterState state = tav::CurrentCrashReporterState();
        std::cerr << "folder=" << Printable(state.folder) << "\nmax=" << state.maxCount << "\ntype=" << state.dumpType
                  << "\nactive=" << state.active << "\nmessages=" << state.messages << std::endl;
        return 0;
    }
    if (scenario == "logroot")
    {
        std::cerr << "before=" << tav::LogRootFolder() << std::endl;
        tav::api::QurenFactory factory;
        std::cerr << "after=" << tav::LogRootFolder() << "\nconsole=" << tav::ConsoleOutputLogger::Instance()->ConsoleOutputFolder()
                  << "\ntrace=" << tav::diag::api::IsApiCallTraceEnabled() << std::endl;
        return 0;
    }
    if (scenario == "dispatcher")
    {
        std::cerr << "before=" << DispatcherThreads() << std::endl;
        tav::api::QurenFactory a;
        tav::api::QurenFactory b;
        tav::api::QurenFactory c(a);
        tav::api::QurenFactory d(std::move(b));
        std::cerr << "after=" << DispatcherThreads() << std::endl;
        return 0;
    }
    if (scenario == "exit")
    {
        tav::api::QurenFactory factory;
        tav::api::PQuren device = factory.Create();
        std::cerr << "made=" << static_cast<bool>(device) << std::endl;
        return 0;
    }
    std::cerr << "unknown scenario" << std::endl;
    return 2;
}
