// The simulated scanner control service. Prints one ready line on standard
// output once its names exist; SIGTERM or SIGINT stops it and removes them.
#include "SimCalibration.h"
#include "SimDevices.h"
#include "SimFrames.h"
#include "SimService.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>

namespace {

const char* const kUsage =
    "usage: qurencontrol_sim [options]\n"
    "  --log FILE            request log, one JSON line per control packet, request and\n"
    "                        answer (the answer's text up to its zero byte)\n"
    "  --answers FILE        JSON table: command name -> {\"text\"} or {\"error\", \"value\"},\n"
    "                        with \"tail_base64\", \"delay_ms\", \"never\"\n"
    "  --delay-ms N          answer every request N ms late\n"
    "  --wrong-id            answer with another identifier\n"
    "  --short-response      answer with 263 bytes\n"
    "  --reverse N           answer in reverse order, up to N at a time\n"
    "  --never-answer        never answer\n"
    "  --no-client-channels  do not create client channels on connect\n"
    "  --free-ping-mutex     leave the ping mutex free\n"
    "  --exit-after N        exit at the N-th request, unanswered\n"
    "  --exit-on-command NAME  exit at the first request of that command, unanswered\n"
    "  --exit-mid-message    exit at the second packet of a message\n"
    "  --malformed KIND      answers of three packets or more cut wrongly:\n"
    "                        gap, duplicate, beyond, total, huge\n";

// Accepts only a whole base-10 string with nothing after the digits and a value of zero or more,
// so "12" gives 12, while "12x", "" and "-3" are refused.
bool Number(const char* text, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end && *end == '\0' && end != text && value >= 0;
}

} // namespace

int main(int argc, char** argv)
{
    sim::Options options;
    // A flag that takes a value skips its value only when that value is valid; otherwise the flag
    // falls through to the later branches, and ends in the usage error if no helper parser takes
    // it.
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        long number = 0;
        if (arg == "--log" && hasValue)
            options.logPath = argv[++i];
        else if (arg == "--answers" && hasValue)
            options.answersPath = argv[++i];
        else if (arg == "--delay-ms" && hasValue && Number(argv[i + 1], number))
            options.delayMilliseconds = static_cast<int>(number), ++i;
        else if (arg == "--reverse" && hasValue && Number(argv[i + 1], number))
            options.reverseBatch = static_cast<int>(number), ++i;
        else if (arg == "--exit-after" && hasValue && Number(argv[i + 1], number))
            options.exitAfterRequests = number, ++i;
        else if (arg == "--exit-on-command" && hasValue)
            options.exitOnCommand = argv[++i];
        else if (arg == "--malformed" && hasValue && sim::MalformationFromName(argv[i + 1]))
            options.malformation = *sim::MalformationFromName(argv[++i]);
        else if (arg == "--wrong-id")
            options.wrongId = true;
        else if (arg == "--short-response")
            options.shortResponse = true;
        else if (arg == "--never-answer")
            options.neverAnswer = true;
        else if (arg == "--no-client-channels")
            options.noClientChannels = true;
        else if (arg == "--free-ping-mutex")
            options.freePingMutex = true;
        else if (arg == "--exit-mid-message")
            options.exitMidMessage = true;
        else if (const int used = sim::CatalogueOption(argc, argv, i))
            i += used - 1;
        else if (const int used = sim::FrameOption(argc, argv, i))
            i += used - 1;
        else if (const int used = sim::CalibrationOption(argc, argv, i))
            i += used - 1;
        else
        {
            // The usage text lists this file's options and then those of the three helper parsers,
            // and the exit status is 2.
            std::cerr << "qurencontrol_sim: bad argument " << arg << "\n"
                      << kUsage << sim::kCatalogueUsage << sim::kFrameUsage << sim::kCalibrationUsage;
            return 2;
        }
    }

    // Every thread inherits the blocked signals; only sigtimedwait below takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    sim::Service service(options);
    std::string problem;
    // On failure, stop still runs so that whatever start had already set up is undone before exit
    // status 1.
    if (!service.start(problem))
    {
        std::cerr << "qurencontrol_sim: " << problem << std::endl;
        service.stop();
        return 1;
    }
    // std::endl flushes the line, so a process reading standard output sees the ready line as soon
    // as start succeeds.
    std::cout << "qurencontrol_sim ready pid=" << getpid() << std::endl;

    const timespec slice{0, 200 * 1000 * 1000};
    for (;;)
    {
        // A timeout returns -1 instead of a signal, so dead clients are reaped at least every 200
        // ms while no stop signal is pending.
        const int signal = sigtimedwait(&stopSignals, nullptr, &slice);
        if (signal == SIGTERM || signal == SIGINT)
            break;
        service.reapDeadClients();
    }
    // Frames first: a request that publishes one would keep the service's
    // stop waiting for it.
    sim::StopAllFrames();
    service.stop();
    // Frames are closed only after the service has stopped, once no request can still be using
    // them.
    sim::CloseAllFrames();
    std::cout << "qurencontrol_sim stopped" << std::endl;
    return 0;
}
