/*
 * Tests the global progress value: Reset(true) enables it, Reset(false) disables it, Set and Add
 * clamp it into 0..1, and every change or reset calls the subscribers in the order they
 * subscribed. While disabled, Set and Add keep the value, notify nobody and log a warning. The
 * fixture clears subscribers before each reset, so no callback from an earlier test runs.
 */
#include <kitbase/Progress.h>

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

namespace {

// Must stay the first test: it needs the state as the library was loaded.
TEST(ProgressTest, SetBeforeAnyResetWarnsAndKeepsZero)
{
    // With no handlers installed the warnings print to stdout, where they can be captured.
    ulog::UninstallAllHandlers();
    testing::internal::CaptureStdout();
    uprogress::Set(0.5f);
    uprogress::Add(0.5f);
    const auto lines = kitbase_test::SplitLines(testing::internal::GetCapturedStdout());
    EXPECT_FALSE(uprogress::IsEnabled());
    EXPECT_EQ(uprogress::Get(), 0.0f);
    // One warning for Set and one for Add; neither changed the value.
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines)
        EXPECT_EQ(kitbase_test::StripTime(line), "[Warning]   (T) : Setting percentage that was not enabled.");
}

class ProgressFixture : public ::testing::Test
{
protected:
    // Subscribers are dropped first so Reset(true), which notifies, calls none of them.
    void SetUp() override
    {
        uprogress::UnSubscribeAll();
        uprogress::Reset(true);
    }
    void TearDown() override
    {
        uprogress::UnSubscribeAll();
        // Leaves progress disabled and logging on the console for the next test.
        uprogress::Reset(false);
        ulog::UninstallAllHandlers();
    }
};

TEST_F(ProgressFixture, SetClampsToTheUnitRange)
{
    const float inf = std::numeric_limits<float>::infinity();
    // NaN and both infinities are clamped too: NaN and minus infinity become 0, infinity becomes
    // 1.
    const std::pair<float, float> cases[] = {
        {1.5f, 1.0f}, {-0.2f, 0.0f}, {std::nanf(""), 0.0f}, {0.25f, 0.25f}, {inf, 1.0f}, {-inf, 0.0f}, {1.0f, 1.0f},
    };
    for (auto [input, expected] : cases) {
        uprogress::Set(input);
        EXPECT_EQ(uprogress::Get(), expected) << input;
    }
}

TEST_F(ProgressFixture, AddAccumulatesAndClamps)
{
    for (int i = 0; i < 3; ++i)
        uprogress::Add(0.3f);
    EXPECT_NEAR(uprogress::Get(), 0.9f, 1e-6f);
    uprogress::Add(0.3f);
    EXPECT_EQ(uprogress::Get(), 1.0f);
    // A sum below 0 clamps to 0, and adding NaN also gives 0, as Set does.
    uprogress::Add(-5.0f);
    EXPECT_EQ(uprogress::Get(), 0.0f);
    uprogress::Set(0.5f);
    uprogress::Add(std::nanf(""));
    EXPECT_EQ(uprogress::Get(), 0.0f);
}

TEST_F(ProgressFixture, ResetNotifiesAlsoWhenDisabling)
{
    int calls = 0;
    float seen = -1.0f;
    uprogress::Subscribe([&] { ++calls; seen = uprogress::Get(); }, "counter");
    uprogress::Set(0.75f);
    EXPECT_EQ(seen, 0.75f); // subscribers see the value already stored
    // Reset(false) stores 0 and still notifies: two calls in all, the second seeing 0.
    uprogress::Reset(false);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(seen, 0.0f);
    EXPECT_FALSE(uprogress::IsEnabled());

    // Disabled: the value stays, nobody hears of it, a warning is logged.
    auto recorder = std::make_shared<kitbase_test::RecordingHandler>();
    ulog::InstallHandler(recorder);
    uprogress::Set(0.5f);
    uprogress::Add(0.5f);
    EXPECT_EQ(calls, 2);
    // The value stays at the 0 stored by Reset(false).
    EXPECT_EQ(uprogress::Get(), 0.0f);
    const auto messages = recorder->Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].type, utils::LogEntry::Warning);
    EXPECT_EQ(messages[0].message, "Setting percentage that was not enabled.");
    EXPECT_EQ(messages[0].caller, "");
}

TEST_F(ProgressFixture, SubscribersByName)
{
    std::string order;
    // Names need not be unique: both twin callbacks stay and run in subscription order, and one
    // UnSubscribe removes both; an unknown name is ignored.
    uprogress::Subscribe([&] { order += 'a'; }, "twin");
    uprogress::Subscribe([&] { order += 'b'; }, "other");
    uprogress::Subscribe([&] { order += 'c'; }, "twin");
    uprogress::Subscribe(std::function<void()>(), "empty"); // ignored; calling it would throw
    uprogress::Subscribe([&] { order += 'd'; }, "last");
    uprogress::Set(0.1f);
    EXPECT_EQ(order, "abcd");

    order.clear();
    uprogress::UnSubscribe("twin");
    uprogress::UnSubscribe("nobody");
    uprogress::Add(0.1f);
    EXPECT_EQ(order, "bd");

    order.clear();
    uprogress::UnSubscribeAll();
    // After UnSubscribeAll even the notifying Reset(true) reaches nobody.
    uprogress::Reset(true);
    EXPECT_EQ(order, "");
}

TEST_F(ProgressFixture, ThrowingSubscriberStopsThatNotificationOnly)
{
    std::string order;
    uprogress::Subscribe([&] { order += 'a'; }, "first");
    uprogress::Subscribe([] { throw std::runtime_error("subscriber failed"); }, "thrower");
    uprogress::Subscribe([&] { order += 'c'; }, "late");
    // The exception escapes Set after the value is stored; subscribers after the thrower miss this
    // change.
    EXPECT_THROW(uprogress::Set(0.4f), std::runtime_error);
    EXPECT_EQ(order, "a");
    EXPECT_EQ(uprogress::Get(), 0.4f);

    // The lock was released on the way out.
    uprogress::UnSubscribe("thrower");
    uprogress::Add(0.1f);
    EXPECT_EQ(order, "aac");
}

TEST_F(ProgressFixture, ConcurrentAddsLoseNothing)
{
    constexpr int THREADS = 8;
    constexpr int ADDS = 100000;
    // A power of two: every partial sum below 1 is exact in float, so any lost
    // or doubled increment shows in the total.
    const float step = std::ldexp(1.0f, -20);
    long notifications = 0; // guarded by the notification lock
    bool valueInRange = true;
    uprogress::Subscribe(
        [&] {
            ++notifications;
            const float value = uprogress::Get();
            valueInRange = valueInRange && value >= 0.0f && value <= 1.0f;
        },
        "counter");

    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < ADDS; ++i)
                uprogress::Add(step);
        });
    for (std::thread& thread : threads)
        thread.join();

    // 8 threads times 100000 steps of 2^-20 sum to 800000/1048576, about 0.763, so the total stays
    // under the clamp and must match exactly.
    EXPECT_EQ(uprogress::Get(), float(THREADS * ADDS) * step);
    // One notification per Add, none merged or lost.
    EXPECT_EQ(notifications, long(THREADS) * ADDS);
    EXPECT_TRUE(valueInRange);
}

} // namespace
