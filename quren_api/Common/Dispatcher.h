#pragma once

// One worker thread that runs posted tasks one at a time, in posting order,
// from a queue of 500. The library's asynchronous frame callbacks run here
// (through tav::api::QurenDispatcher).

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace tav {

// Something that runs tasks later on a thread of its own.
class ISynchronizationContext
{
public:
    virtual ~ISynchronizationContext() = default;
    // The queue's result: 0 queued, 2 refused because the worker is stopping.
    virtual int Post(const char* name, std::function<void()> task) = 0;
};

// Init and Deinit belong to one owning thread; Post may come from any thread
// while the dispatcher is initialised.
class Dispatcher : public ISynchronizationContext
{
public:
    class Impl;

    class dispatcher_exception : public std::runtime_error
    {
    public:
        explicit dispatcher_exception(const std::string& text) : std::runtime_error(text) {}
    };

    Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;
    // Stops the worker as Deinit does.
    ~Dispatcher() override;

    // Waits while 500 tasks are queued, without limit. The name is not used.
    // Throws dispatcher_exception "Dispatcher is not initialized" before Init
    // and after Deinit.
    int Post(const char* name, std::function<void()> task) override;
    // The same with a wait for room of at most timeoutMs milliseconds: 1 when
    // the time ran out, so that a poster that may be stopped can look again.
    int Post(const std::function<void()>& task, int timeoutMs);

    // Starts the worker with an empty queue and gives the thread the name;
    // dispatcher_exception "Dispatcher is initialized" when it runs already.
    void Init(const std::string& threadName);
    // Lets the worker run every task queued so far, then joins it. From a task
    // on the worker itself the join throws std::system_error
    // (resource_deadlock_would_occur). Does nothing when not initialised.
    void Deinit();

private:
    std::unique_ptr<Impl> impl;
};

} // namespace tav
