// The task queue, the dispatcher's worker and the process-wide context.
#include <quren_api/Common/Dispatcher.h>
#include <quren_api/Common/GlobalSynchronizationContext.h>
#include <quren_api/Common/ThreadQueue.h>
#include <quren_api/QurenAPI/QurenDispatcher.h>

#include "LogLines.h"
#include "ThreadList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using Queue = tav::ThreadQueue<int>;

// A gate that tasks wait at until the test opens it.
struct Gate
{
    // Guards open; Wait checks the flag and Open sets it under this mutex, so a waiter cannot test
    // the flag and then miss the notification.
    std::mutex mutex;
    std::condition_variable opened;
    // Set once by Open and never reset, so a task that reaches Wait after the gate has opened
    // passes straight through.
    bool open = false;
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate form rechecks open after every wake-up, so a spurious wake does not
        // release the waiter and an Open that came before the wait is not lost.
        opened.wait(lock, [this] { return open; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        opened.notify_all();
    }
};

// Expected codes as these cases show them: 0 for success, 1 when a wait ends without an item or
// room, and 2 for a closed queue and also for a try-only pop on an empty open queue.
TEST(ThreadQueue, ResultsOfPopPushAndReset)
{
    struct Case
    {
        const char* name;
        // For cases that check more than one fact, act returns the expected code when all of them
        // hold and 9 otherwise, so any mismatch shows up as 9.
        std::function<int(Queue&)> act;
        int result;
    };
    // Each case starts on an open queue of capacity 3 holding 1, 2.
    const std::vector<Case> cases = {
        {"closed pop with items left", [](Queue& q) { q.Close(); int v = 0; return q.Pop(v, -2, false); }, 2},
        {"closed try-only pop still takes an item",
         [](Queue& q) { q.Close(); int v = 0; return q.Pop(v, 0, true) == 0 && v == 1 ? 0 : 9; }, 0},
        {"try-only pop on an empty open queue", [](Queue& q) { q.Clear(); int v = 0; return q.Pop(v, 0, true); }, 2},
        {"0 ms pop on an empty open queue", [](Queue& q) { q.Clear(); int v = 0; return q.Pop(v, 0, false); }, 1},
        {"-3 ms pop does not wait either", [](Queue& q) { q.Clear(); int v = 0; return q.Pop(v, -3, false); }, 1},
        {"30 ms pop times out", [](Queue& q) { q.Clear(); int v = 0; return q.Pop(v, 30, false); }, 1},
        {"default time-out 20 ms", [](Queue& q) { q.Clear(); q.SetTimeout(20); int v = 0; return q.Pop(v, -1, false); }, 1},
        {"full push without overwrite and 0 ms", [](Queue& q) { q.Push(3, false, 0); return q.Push(4, false, 0); }, 1},
        {"push on a closed queue", [](Queue& q) { q.Close(); return q.Push(4, false, -2); }, 2},
        {"Clear on a closed queue", [](Queue& q) { q.Close(); return q.Clear(); }, 2},
        {"Size on a closed queue", [](Queue& q) { q.Close(); std::uint64_t n = 0; return q.Size(n) == 2 && n == 2 ? 2 : 9; }, 2},
        {"IsEmpty on a closed queue", [](Queue& q) { q.Close(); bool e = true; return q.IsEmpty(e); }, 2},
        {"Front copies and keeps", [](Queue& q) { int v = 0; std::uint64_t n = 0; return q.Front(v, n, 0) == 0 && v == 1 && n == 2 && q.Pop(v, 0, false) == 0 && v == 1 ? 0 : 9; }, 0},
        {"SetTimeout(-1) accepted", [](Queue& q) { return q.SetTimeout(-1); }, 0},
        {"Reset -2 accepted and empties", [](Queue& q) { q.Reset(2, -2); bool e = false; return q.IsEmpty(e) == 0 && e ? 0 : 9; }, 0},
        {"Reset 0 accepted and reopens", [](Queue& q) { q.Close(); q.Reset(2, 0); return q.Push(7, false, -1); }, 0},
    };
    // Each case gets a fresh queue, so one case's Close, Clear or Reset cannot leak into the next.
    for (const Case& c : cases)
    {
        Queue queue;
        // A queue stays closed until its first Reset; capacity 3 leaves one free slot after the
        // two pushes, which the full-push case fills before it tries a fourth.
        queue.Reset(3, -2);
        ASSERT_EQ(queue.Push(1, false, -1), 0);
        ASSERT_EQ(queue.Push(2, false, -1), 0);
        EXPECT_EQ(c.act(queue), c.result) << c.name;
    }
}

TEST(ThreadQueue, ResetRefusesBadArgumentsAndChangesNothing)
{
    Queue queue;
    int value = 0;
    // Before any Reset, Pop reports 2, the same code a closed queue gives.
    EXPECT_EQ(queue.Pop(value, 0, false), 2) << "closed until the first Reset";
    queue.Reset(2, -2);
    queue.Push(5, false, -1);
    // Reset refuses -1 and -3 as its time-out, while the first case table shows Reset accepting -2
    // and 0 and SetTimeout accepting -1.
    for (int timeout : {-1, -3})
    {
        try
        {
            queue.Reset(4, timeout);
            // Reached only if Reset returned instead of throwing.
            ADD_FAILURE() << timeout;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "not valid _timeoutMs value");
        }
    }
    try
    {
        queue.Reset(0, -2);
        ADD_FAILURE();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "ThreadQueue must have size of at least one");
    }
    // The item pushed before the refused Resets is still there, so a refused Reset leaves the
    // contents alone.
    std::uint64_t size = 0;
    EXPECT_EQ(queue.Size(size), 0);
    EXPECT_EQ(size, 1u);
}

TEST(ThreadQueue, OverwritePushKeepsTheCountAtTheCapacity)
{
    Queue queue;
    queue.Reset(3, -2);
    std::uint64_t size = 0;
    // With overwrite set and three items held, each further push drops the oldest, so after
    // pushing 1 to 5 the reported size stays 3.
    for (int i = 1; i <= 5; ++i)
        ASSERT_EQ(queue.Push(i, size, true, 0), 0);
    EXPECT_EQ(size, 3u);
    std::vector<int> popped;
    int value = 0;
    // A 0 ms pop returns nonzero once the queue is empty, which ends the loop; the survivors 3, 4,
    // 5 show that overwriting removes from the front.
    while (queue.Pop(value, 0, false) == 0)
        popped.push_back(value);
    EXPECT_EQ(popped, (std::vector<int>{3, 4, 5}));
}

TEST(ThreadQueue, WaitersWakeOnPushPopAndClose)
{
    Queue queue;
    queue.Reset(1, -2);
    // A pop without limit wakes for a push from another thread.
    auto pop = std::async(std::launch::async, [&] {
        int value = 0;
        const int result = queue.Pop(value, -2, false);
        // Packs code and value into one int: a successful pop of 42 gives 0 × 100 + 42 = 42, while
        // a closed queue would add 200.
        return result * 100 + value;
    });
    queue.Push(42, false, -1);
    EXPECT_EQ(pop.get(), 42);
    // A push into the full ring wakes for a pop.
    queue.Push(1, false, -1);
    auto push = std::async(std::launch::async, [&] { return queue.Push(2, false, -1); });
    // With capacity 1 and one item held, the push has to wait; no result within 100 ms is taken as
    // blocked.
    EXPECT_EQ(push.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    int value = 0;
    // The pop frees the only slot, which lets the waiting push finish with 0.
    ASSERT_EQ(queue.Pop(value, -1, false), 0);
    EXPECT_EQ(push.get(), 0);
    // Close wakes a waiting pusher with 2; CloseWhenEmpty waits for the last pop.
    auto blocked = std::async(std::launch::async, [&] { return queue.Push(3, false, -2); });
    EXPECT_EQ(blocked.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    queue.Close();
    EXPECT_EQ(blocked.get(), 2);

    queue.Reset(2, -2);
    queue.Push(9, false, -1);
    auto closing = std::async(std::launch::async, [&] { return queue.CloseWhenEmpty(); });
    // CloseWhenEmpty keeps waiting while the item 9 is still queued.
    EXPECT_EQ(closing.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
    ASSERT_EQ(queue.Pop(value, -1, false), 0);
    EXPECT_EQ(closing.get(), 0);
    // Once CloseWhenEmpty returns, the queue is closed and a push gets 2.
    EXPECT_EQ(queue.Push(1, false, 0), 2);
}

TEST(Dispatcher, The501stPostWaitsForTheWorker)
{
    tav::Dispatcher dispatcher;
    dispatcher.Init("dispatch test");
    Gate gate;
    std::promise<void> started;
    // The first task occupies the worker, so the posts that follow pile up in the queue.
    dispatcher.Post("first", [&] {
        started.set_value();
        gate.Wait();
    });
    // Waiting here ensures the first task has left the queue before filling, so all 500 fill tasks
    // sit in it.
    started.get_future().wait();
    std::atomic<int> ran{0};
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(dispatcher.Post("fill", [&] { ++ran; }), 0);
    // The test expects the queue to hold 500 pending tasks and the 501st Post to block until the
    // worker takes one.
    auto extra = std::async(std::launch::async, [&] { return dispatcher.Post("501st", [&] { ++ran; }); });
    EXPECT_EQ(extra.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    gate.Open();
    EXPECT_EQ(extra.get(), 0);
    dispatcher.Deinit();
    // Deinit runs every queued task before returning: 500 fill tasks plus the 501st give 501.
    EXPECT_EQ(ran.load(), 501);
}

TEST(Dispatcher, LifecycleAndItsErrors)
{
    tav::Dispatcher dispatcher;
    // Turns a call into its dispatcher_exception message, or "no exception", so each lifecycle
    // error is compared as text.
    auto message = [](const std::function<void()>& call) {
        try
        {
            call();
        }
        catch (const tav::Dispatcher::dispatcher_exception& e)
        {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    EXPECT_EQ(message([&] { dispatcher.Post("x", [] {}); }), "Dispatcher is not initialized");
    // Deinit on a dispatcher that was never initialised returns without throwing.
    dispatcher.Deinit(); // nothing to stop

    dispatcher.Init("dispatch test");
    EXPECT_EQ(message([&] { dispatcher.Init("again"); }), "Dispatcher is initialized");
    // The tasks queued before Deinit run, in order, on one thread.
    Gate gate;
    std::vector<int> order;
    std::thread::id worker;
    // Holding the worker at the gate keeps all 20 numbered tasks queued when Deinit is called.
    dispatcher.Post("hold", [&] { gate.Wait(); });
    for (int i = 0; i < 20; ++i)
        dispatcher.Post("n", [&order, &worker, i] {
            order.push_back(i);
            worker = std::this_thread::get_id();
        });
    // The gate is opened from another thread because Deinit blocks this one until the held task
    // and the rest of the queue have run.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate.Open();
    });
    dispatcher.Deinit();
    opener.join();
    // order and worker are read only after Deinit has returned, when the worker no longer touches
    // them, so they need no lock.
    ASSERT_EQ(order.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(message([&] { dispatcher.Post("x", [] {}); }), "Dispatcher is not initialized");

    // A new worker with an empty queue.
    dispatcher.Init("dispatch test");
    std::promise<std::thread::id> second;
    dispatcher.Post("id", [&] { second.set_value(std::this_thread::get_id()); });
    // Each Init starts a new worker thread, which the differing thread id shows.
    EXPECT_NE(second.get_future().get(), worker);
    dispatcher.Deinit();
}

TEST(Dispatcher, AThrowingTaskIsLoggedAndTheWorkerGoesOn)
{
    quren_test::LogLines log;
    tav::Dispatcher dispatcher;
    dispatcher.Init("dispatch test");
    std::promise<int> after;
    dispatcher.Post("throws", [] { throw std::runtime_error("task failed on purpose"); });
    // This task completes only if the worker carried on past the previous task's exception.
    dispatcher.Post("next", [&] { after.set_value(7); });
    EXPECT_EQ(after.get_future().get(), 7);
    dispatcher.Deinit();
    const auto lines = log.Lines("task failed on purpose");
    ASSERT_EQ(lines.size(), 1u);
    // The logged line carries the message of the exception after the prefix "Error: Dispatcher
    // task exception:".
    EXPECT_NE(lines[0].find("Error: Dispatcher task exception: task failed on purpose"), std::string::npos) << lines[0];
}

TEST(Dispatcher, DeinitFromItsOwnWorkerThrowsDeadlock)
{
    tav::Dispatcher dispatcher;
    dispatcher.Init("dispatch test");
    std::promise<int> code;
    dispatcher.Post("self stop", [&] {
        try
        {
            // On the worker itself, Deinit would have to wait for its own thread; the test expects
            // std::system_error with resource_deadlock_would_occur.
            dispatcher.Deinit();
            code.set_value(0);
        }
        catch (const std::system_error& e)
        {
            // 1 for the deadlock code, 2 for any other system_error, and 0 if Deinit returned
            // normally.
            code.set_value(e.code() == std::errc::resource_deadlock_would_occur ? 1 : 2);
        }
    });
    EXPECT_EQ(code.get_future().get(), 1);
    // The dispatcher is uninitialised; it can start again.
    dispatcher.Init("dispatch test");
    dispatcher.Deinit();
}

TEST(QurenDispatcher, RunsTasksOnApiDispatcherAndDeletesItselfOnRelease)
{
    // The process-wide context starts as null.
    EXPECT_EQ(tav::api::GetGlobalSynchronizationContext(), nullptr) << "null at load";
    auto* context = new tav::api::QurenDispatcher;
    context->Init();
    tav::api::SetGlobalSynchronizationContext(context);
    ASSERT_EQ(tav::api::GetGlobalSynchronizationContext(), context);
    std::promise<std::string> name;
    tav::api::GetGlobalSynchronizationContext()->Post(
        "AsyncGetFrame", [&] { name.set_value(quren_test::CurrentThreadName()); });
    // The posted task ran on the thread named "API Dispatcher", not on the test thread.
    EXPECT_EQ(name.get_future().get(), "API Dispatcher");
    // Release runs what is queued, joins and deletes (ASan sees a leak or a
    // double delete otherwise).
    std::atomic<bool> last{false};
    context->Post("last", [&] { last = true; });
    // Release runs what is queued, joins and deletes the object, so context must not be used after
    // this call.
    context->Release();
    // last is already true when Release returns, so the queued task ran before the delete.
    EXPECT_TRUE(last.load());
    // Cleared so that nothing later reads the deleted object through the global context.
    tav::api::SetGlobalSynchronizationContext(nullptr);
}

} // namespace
