/*
 * Runs the poll thread of CallbackTimer. Start builds a fresh Control block and gives the thread
 * its own copy of the shared pointer. Release sets that block's stop flag and drops the timer's
 * reference. Run checks the flag before each poll and again after each pause. Because every Start
 * makes a new block, a thread released earlier keeps its own flag and cannot be revived by a later
 * start.
 */
#include "CallbackTimer.h"

#include <pthread.h>

#include <chrono>
#include <utility>

namespace tav_tools::detail {

CallbackTimer::~CallbackTimer()
{
    Stop();
}

void CallbackTimer::Start(std::int64_t periodSeconds, std::function<bool()> poll)
{
    // Stopping first keeps a timer to one thread at a time. The old thread is joined here, or
    // detached when Start is called from that thread itself.
    Stop();
    auto control = std::make_shared<Control>();
    control->periodSeconds = periodSeconds;
    control->poll = std::move(poll);
    m_control = control;
    m_thread = std::thread([control]() { Run(control); });
}

std::thread CallbackTimer::Release()
{
    if (m_control)
    {
        {
            std::lock_guard<std::mutex> lock(m_control->mutex);
            m_control->stopRequested = true;
        }
        m_control->wake.notify_all();
        m_control.reset();
    }
    return std::move(m_thread);
}

void CallbackTimer::Finish(std::thread thread)
{
    if (!thread.joinable())
        return;
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

void CallbackTimer::Stop()
{
    Finish(Release());
}

void CallbackTimer::Run(const std::shared_ptr<Control>& control)
{
    // The platform takes at most 15 characters.
    pthread_setname_np(pthread_self(), "CallbackTimer_t");
    for (;;)
    {
        {
            std::lock_guard<std::mutex> lock(control->mutex);
            if (control->stopRequested)
                return;
        }
        if (!control->poll())
            return;
        // wait_for tests the predicate before it sleeps, so a stop requested while poll ran ends
        // the loop without a pause.
        std::unique_lock<std::mutex> lock(control->mutex);
        // With a period of 0 or less there is no wait, so the loop polls again at once and only
        // the flag check below can end it.
        if (control->periodSeconds > 0)
            control->wake.wait_for(lock, std::chrono::seconds(control->periodSeconds),
                                   [&control]() { return control->stopRequested; });
        if (control->stopRequested)
            return;
    }
}

} // namespace tav_tools::detail
