#pragma once

#include <cstdint>

namespace tav {

// Stopwatch on the monotonic clock (nanosecond counts). Start once; then each
// time an elapsed time is wanted, Stop followed by ElapsedMs: Stop moves only
// the stop count. A plain value; one thread uses one timer.
class PerformanceTimer
{
public:
    // Measures what one reading of the clock costs; afterwards ElapsedMs is 0.
    PerformanceTimer();

    // Gives up the rest of the time slice first, so the start is not charged
    // with a pending switch.
    void Start();
    void Stop();

    // Milliseconds from start to stop, less the read cost; negative when Stop
    // has not run since Start.
    double ElapsedMs() const;

private:
    std::int64_t start;
    std::int64_t stop;
    std::int64_t frequency; // counts per second
    std::int64_t readCost;  // counts one reading takes
};

} // namespace tav
