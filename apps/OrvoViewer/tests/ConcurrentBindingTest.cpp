// The event queue drained on the owning thread, and the binding that runs a
// function on a worker and delivers its result from the drain.

#include <OrvoViewer/ConcurrentBinding.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Keeps the names of the events it handles; a hook may act on each.
class Recorder : public utils::EventHandler
{
public:
    void OnEvent(const Event& event) override
    {
        names.push_back(event.name);
        if (hook)
            hook(event.name);
    }
    std::vector<std::string> names;
    std::function<void(const std::string&)> hook;
};

TEST(EventHandler, DrainsInOrderInOneCallIncludingWhatHandlersPost)
{
    Recorder recorder;
    recorder.ProcessEvents();
    EXPECT_TRUE(recorder.names.empty());

    recorder.PostEvent("first");
    recorder.PostEvent("second");
    recorder.hook = [&](const std::string& name) {
        if (name == "first")
            recorder.PostEvent("posted by the handler");
    };
    recorder.ProcessEvents();
    EXPECT_EQ(recorder.names, (std::vector<std::string>{"first", "second", "posted by the handler"}));

    recorder.ProcessEvents();
    EXPECT_EQ(recorder.names.size(), 3u);
}

// Producers post while the owner drains, so the queue's lock is exercised from
// both sides; each producer's events keep their order.
TEST(EventHandler, ConcurrentPostsLoseNothing)
{
    constexpr int THREADS = 8;
    constexpr int PER_THREAD = 100000 / THREADS;
    Recorder recorder;
    std::vector<std::thread> producers;
    for (int t = 0; t < THREADS; ++t)
        producers.emplace_back([&recorder, t] {
            for (int i = 0; i < PER_THREAD; ++i)
                recorder.PostEvent(std::to_string(t) + " " + std::to_string(i));
        });
    while (recorder.names.size() < size_t(THREADS) * PER_THREAD)
        recorder.ProcessEvents();
    for (std::thread& producer : producers)
        producer.join();
    recorder.ProcessEvents();

    ASSERT_EQ(recorder.names.size(), size_t(THREADS) * PER_THREAD);
    std::vector<int> next(THREADS, 0);
    for (const std::string& name : recorder.names)
    {
        const int t = std::stoi(name);
        ASSERT_EQ(std::stoi(name.substr(name.find(' ') + 1)), next[t]) << name;
        ++next[t];
    }
}

// A one-shot gate between threads.
class Latch
{
public:
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return open; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
};

// Keeps every event name it sees before the binding acts on it.
template <typename T>
class RecordingBinding : public utils::ConcurrentBinding<T>
{
public:
    void OnEvent(const utils::EventHandler::Event& event) override
    {
        names.push_back(event.name);
        utils::ConcurrentBinding<T>::OnEvent(event);
    }
    std::vector<std::string> names;
};

TEST(ConcurrentBinding, DeliversOnFinishedOnlyWithCallbackAndFuture)
{
    RecordingBinding<int> binding;
    std::vector<int> delivered;

    // Without a callback the result stays in the future.
    binding.Run([] { return 7; });
    binding.future.wait();
    binding.ProcessEvents();
    EXPECT_TRUE(binding.future.valid());

    binding.callback = [&](const int& value) { delivered.push_back(value); };
    binding.PostEvent("Finished ");
    binding.PostEvent("finished");
    binding.ProcessEvents();
    EXPECT_TRUE(delivered.empty());
    binding.PostEvent("Finished");
    binding.ProcessEvents();
    EXPECT_EQ(delivered, std::vector<int>{7});
    EXPECT_FALSE(binding.future.valid());

    // A second "Finished" finds no future.
    binding.PostEvent("Finished");
    binding.ProcessEvents();
    EXPECT_EQ(delivered, std::vector<int>{7});
}

// "Finished" is posted before the worker stores the value; a drain that comes
// in between waits in get() for the value instead of missing it. Every move of
// the value off the test's thread waits until the event has been seen, so the
// store is known to be unfinished when the drain takes the event.
struct SlowToStore
{
    static inline Latch* seen = nullptr;
    static inline std::thread::id owner;
    int value = 0;
    explicit SlowToStore(int v) : value(v) {}
    SlowToStore(const SlowToStore&) = delete;
    SlowToStore(SlowToStore&& other) noexcept : value(other.value)
    {
        if (std::this_thread::get_id() != owner)
            seen->Wait();
    }
};

class StoreWatchingBinding : public utils::ConcurrentBinding<SlowToStore>
{
public:
    void OnEvent(const Event& event) override
    {
        readyWhenSeen = future.wait_for(0s) == std::future_status::ready;
        seen.Open();
        ConcurrentBinding::OnEvent(event);
    }
    Latch seen;
    bool readyWhenSeen = true;
};

TEST(ConcurrentBinding, FinishedHandledWhileValueIsStoredWaitsAndDelivers)
{
    StoreWatchingBinding binding;
    SlowToStore::seen = &binding.seen;
    SlowToStore::owner = std::this_thread::get_id();
    int delivered = 0;
    binding.callback = [&](const SlowToStore& result) { delivered = result.value; };
    binding.Run([] { return SlowToStore(42); });
    while (delivered == 0)
        binding.ProcessEvents();
    EXPECT_FALSE(binding.readyWhenSeen);
    EXPECT_EQ(delivered, 42);
    EXPECT_FALSE(binding.future.valid());
}

TEST(ConcurrentBinding, DestructionWaitsForTheTaskAndDeliversNothing)
{
    Latch started, release;
    std::atomic<bool> ended{false};
    bool delivered = false;
    auto binding = std::make_unique<utils::ConcurrentBinding<int>>();
    binding->callback = [&](const int&) { delivered = true; };
    binding->Run([&] {
        started.Open();
        release.Wait();
        ended = true;
        return 1;
    });
    started.Wait();
    std::thread opener([&] {
        std::this_thread::sleep_for(50ms);
        release.Open();
    });
    binding.reset();
    EXPECT_TRUE(ended);
    opener.join();
    EXPECT_FALSE(delivered);
}

TEST(ConcurrentBinding, ThrowingFunctionPostsNothingAndKeepsItsException)
{
    RecordingBinding<int> binding;
    bool delivered = false;
    binding.callback = [&](const int&) { delivered = true; };
    binding.Run([]() -> int { throw std::runtime_error("worker failed"); });
    binding.future.wait();
    binding.ProcessEvents();
    EXPECT_TRUE(binding.names.empty());
    EXPECT_FALSE(delivered);
    ASSERT_TRUE(binding.future.valid());
    EXPECT_THROW(binding.future.get(), std::runtime_error);
}

TEST(ConcurrentBinding, ThrowingCallbackLeavesTheDrainWithItsEventRemoved)
{
    RecordingBinding<int> binding;
    binding.callback = [](const int&) { throw std::runtime_error("callback failed"); };
    binding.Run([] { return 3; });
    binding.future.wait();
    binding.PostEvent("later");
    EXPECT_THROW(binding.ProcessEvents(), std::runtime_error);
    EXPECT_EQ(binding.names, std::vector<std::string>{"Finished"});
    // The next drain goes on after the removed event.
    binding.ProcessEvents();
    EXPECT_EQ(binding.names, (std::vector<std::string>{"Finished", "later"}));
    EXPECT_FALSE(binding.future.valid());
}

// Run while a task is pending waits for it; its result is dropped and the one
// "Finished" it posted delivers the newer task.
TEST(ConcurrentBinding, RunAgainReplacesThePendingResult)
{
    utils::ConcurrentBinding<int> binding;
    std::vector<int> delivered;
    binding.callback = [&](const int& value) { delivered.push_back(value); };
    binding.Run([] { return 1; });
    binding.Run([] { return 2; });
    binding.future.wait();
    binding.ProcessEvents();
    EXPECT_EQ(delivered, std::vector<int>{2});
}

} // namespace
