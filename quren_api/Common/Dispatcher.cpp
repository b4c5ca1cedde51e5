#include <quren_api/Common/Dispatcher.h>

#include <quren_api/Common/ThreadQueue.h>
#include <quren_api/diagnostics/ConsoleOutputLogger.h>
#include <quren_api/diagnostics/ProcessHelpers.h>
#include <quren_api/diagnostics/TarveskoLogger.h>

#include <system_error>
#include <thread>

namespace tav {

namespace {

constexpr std::uint64_t kQueueCapacity = 500;
// Post waits for room without limit.
constexpr int kQueueTimeoutMs = -2;

} // namespace

class Dispatcher::Impl
{
public:
    Impl() { queue.Reset(kQueueCapacity, kQueueTimeoutMs); }

    ~Impl()
    {
        try
        {
            Stop();
        }
        catch (...)
        {
        }
    }

    // An empty task is the stop request: what was queued before it still runs,
    // what is pushed after it is refused. Never called on the worker itself.
    void Stop()
    {
        queue.Push(std::function<void()>(), false, -1);
        if (worker.joinable())
            worker.join();
    }

    void Run()
    {
        TarveskoLogger trace(10);
        if (trace.IsEnabled())
        {
            trace.SetFile(__FILE__);
            trace.SetFunction("tav::Dispatcher::Impl::Run");
            trace.SetLine(15);
            trace.Log("", 0);
        }
        std::function<void()> task;
        while (queue.Pop(task, -1, false) == 0)
        {
            if (!task)
            {
                queue.Close();
                continue;
            }
            // One failing callback must not end the worker: every later task
            // of the process would then wait in the queue for ever.
            try
            {
                task();
            }
            catch (const std::exception& e)
            {
                *ConsoleOutputLogger::Instance() << "[log] Error: Dispatcher task exception: " << e.what() << std::endl;
            }
            catch (...)
            {
                *ConsoleOutputLogger::Instance() << "[log] Error: Dispatcher task exception: unknown" << std::endl;
            }
            task = nullptr;
        }
        if (orphaned)
            delete this;
    }

    ThreadQueue<std::function<void()>> queue;
    std::thread worker;
    // Set on the worker itself when a task stopped its own dispatcher: nobody
    // is left to join the thread, so it frees this object when it ends.
    bool orphaned = false;
};

Dispatcher::Dispatcher() = default;

Dispatcher::~Dispatcher()
{
    try
    {
        Deinit();
    }
    catch (...)
    {
    }
}

int Dispatcher::Post(const char*, std::function<void()> task)
{
    if (!impl)
        throw dispatcher_exception("Dispatcher is not initialized");
    return impl->queue.Push(task, false, -1);
}

int Dispatcher::Post(const std::function<void()>& task, int timeoutMs)
{
    if (!impl)
        throw dispatcher_exception("Dispatcher is not initialized");
    return impl->queue.Push(task, false, timeoutMs > 0 ? timeoutMs : 0);
}

void Dispatcher::Init(const std::string& threadName)
{
    if (impl)
        throw dispatcher_exception("Dispatcher is initialized");
    auto created = std::make_unique<Impl>();
    Impl* running = created.get();
    created->worker = std::thread([running] { running->Run(); });
    SetThreadName(created->worker.native_handle(), threadName);
    impl = std::move(created);
}

void Dispatcher::Deinit()
{
    std::unique_ptr<Impl> stopping = std::move(impl);
    if (!stopping)
        return;
    if (stopping->worker.get_id() == std::this_thread::get_id())
    {
        // A task cannot wait for its own thread. The worker still runs this
        // task's loop, so its state must outlive the call: it is left to the
        // worker, which ends after the queued tasks. A full queue cannot take
        // the stop request without waiting for itself and is closed instead.
        Impl* orphan = stopping.release();
        orphan->orphaned = true;
        if (orphan->queue.Push(std::function<void()>(), false, 0) != 0)
            orphan->queue.Close();
        orphan->worker.detach();
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    }
    stopping->Stop();
}

} // namespace tav
