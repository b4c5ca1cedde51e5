/*
 * A stopwatch over steady_clock nanosecond counts; the constructor measures the cost of two
 * back-to-back reads, which ElapsedMs subtracts from each measurement.
 */
#include <quren_api/diagnostics/PerformanceTimer.h>

#include <sched.h>

#include <chrono>

namespace tav {

namespace {

std::int64_t ReadCounter()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

PerformanceTimer::PerformanceTimer()
    : frequency(1000000000)
{
    sched_yield();
    start = ReadCounter();
    stop = ReadCounter();
    readCost = stop - start;
}

void PerformanceTimer::Start()
{
    sched_yield();
    start = ReadCounter();
}

void PerformanceTimer::Stop()
{
    stop = ReadCounter();
}

double PerformanceTimer::ElapsedMs() const
{
    // Example: start 1000, stop 3001000 and readCost 40 give 2999960 counts, which is 2.99996 ms.
    return static_cast<double>(stop - start - readCost) * 1000.0 / static_cast<double>(frequency);
}

} // namespace tav
