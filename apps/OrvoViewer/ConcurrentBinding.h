#pragma once

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>

namespace utils {

// A queue of named events: any thread posts, the owning thread drains once per
// frame. The mutex guards the queue only; handlers run without it, so they may
// post events themselves.
class EventHandler
{
public:
    struct Event
    {
        std::string name;
    };

    // Virtual only so that deleting through this type is defined; owners keep
    // the concrete type.
    virtual ~EventHandler() = default;

    // Any thread.
    void PostEvent(const std::string& name)
    {
        auto event = std::make_shared<Event>();
        event->name = name;
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(std::move(event));
    }

    // Owning thread. Events posted while draining, also by a handler, are
    // handled in the same call. An event is removed before its handler runs, so
    // a handler that throws leaves it behind it.
    virtual void ProcessEvents()
    {
        for (;;)
        {
            std::shared_ptr<Event> event;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (events.empty())
                    return;
                event = events.front();
                events.pop_front();
            }
            OnEvent(*event);
        }
    }

    virtual void OnEvent(const Event& event) {}

private:
    std::mutex mutex;
    std::deque<std::shared_ptr<Event>> events;
};

// Runs one function on a worker and hands its result to the callback on the
// thread that drains the events, without that thread waiting for the worker.
// One deliverable task at a time: Run while a task runs waits for it and drops
// its result. Destruction waits for a running task and delivers nothing.
template <typename Result>
class ConcurrentBinding : public EventHandler
{
public:
    // Owning thread.
    void Run(const std::function<Result()>& function)
    {
        // The copy of the function travels with the task. Assigning releases the
        // previous task's future, which waits for that task to end.
        future = std::async(std::launch::async, &ConcurrentBinding::Execute, this, function);
    }

    // Worker. "Finished" is posted before the value is stored; the drain's get()
    // waits for the store. A function that throws posts nothing, and its
    // exception stays in the future.
    Result Execute(const std::function<Result()>& function)
    {
        Result result = function();
        PostEvent("Finished");
        return result;
    }

    void OnEvent(const Event& event) override
    {
        if (event.name != "Finished" || !callback || !future.valid())
            return;
        // Moved out of the future, so a large result crosses without a copy; it
        // lives until the callback returns.
        const Result result = future.get();
        callback(result);
    }

    // The future is declared last so that destruction releases it first and
    // waits there for a running task, while the queue it posts to still exists.
    std::function<void(const Result&)> callback;
    std::future<Result> future;
};

} // namespace utils
