#include <quren_api/diagnostics/PerformanceTimer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(PerformanceTimer, StartStopAndUnit)
{
    tav::PerformanceTimer timer;
    EXPECT_EQ(timer.ElapsedMs(), 0.0); // the read cost is taken off exactly

    timer.Start();
    EXPECT_LT(timer.ElapsedMs(), 0.0); // stop still holds the construction reading

    timer.Stop();
    const double first = timer.ElapsedMs();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    timer.Stop();
    const double second = timer.ElapsedMs();
    EXPECT_GT(second, first);

    // Checks the unit (milliseconds), not the timing: a lower bound only.
    timer.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    timer.Stop();
    EXPECT_GE(timer.ElapsedMs(), 20.0);
}

} // namespace
