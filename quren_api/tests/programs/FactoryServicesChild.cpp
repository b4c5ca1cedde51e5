// Child program of the factory-service tests: what a process sets up once
// (the probe spacing, the console) needs a fresh process per case. The test
// sets the environment, starts this program with a scenario and reads the
// "key=value" lines it prints on standard error.
//
//   spacing           the probe spacing the factory read
//   probe             two probes at once: the milliseconds both took
//   console CODE...   each code in turn, then the debug-mode flag and a
//                     library log line (standard output shows it or not)
//   noservice         the service commands without a service

#include <quren_api/QurenAPI/Quren.h>
#include <quren_api/QurenAPI/detail/QurenFactoryTools.h>

#include <unistd.h>

#include <chrono>
#include <iostream>
#include <string>

namespace {

double SteadyMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

int main(int argc, char** argv)
{
    // The watchdog: a scenario that hangs ends by this signal.
    alarm(120);
    const std::string scenario = argc > 1 ? argv[1] : "";
    tav::api::QurenFactory factory;
    if (scenario == "spacing")
    {
        std::cerr << "spacing=" << tav::api::QurenFactoryTools::Instance()->ProbeSpacing() << std::endl;
        return 0;
    }
    if (scenario == "probe")
    {
        const double start = SteadyMs();
        const bool first = factory.isQurenControlRunning();
        const bool second = factory.isQurenControlRunning();
        std::cerr << "elapsed=" << SteadyMs() - start << "\nfirst=" << first << "\nsecond=" << second << std::endl;
        return 0;
    }
    if (scenario == "console")
    {
        for (int i = 2; i < argc; ++i)
            factory.StartConsoleOutput(argv[i]);
        std::cerr << "debug=" << factory.isInDebugMode() << std::endl;
        // A line of the library's own log; the console writer prints what is
        // pending when the process ends.
        factory.SetSynchronizationContext(nullptr);
        return 0;
    }
    if (scenario == "noservice")
    {
        const tav::api::QurenMaintenanceResults results = factory.StartMaintenance("S1");
        std::cerr << "api=" << factory.GetAPIVersion() << "\nservice=[" << factory.GetQurenControlVersion() << "]"
                  << "\nstatus=" << static_cast<int>(results.Status) << "\nlabelcode=" << results.LabelCode
                  << "\nlabel=" << results.Label << "\nmessage=" << results.Message << "\ntexture=["
                  << results.TexturePath << "]"
                  << "\ncancel=" << factory.CancelMaintenance() << "\nreboot=" << factory.Reboot("S1")
                  << "\nminimize=" << factory.MinimizeQurenControl() << "\nrunning=" << factory.isQurenControlRunning()
                  << std::endl;
        return 0;
    }
    std::cerr << "unknown scenario" << std::endl;
    return 2;
}
