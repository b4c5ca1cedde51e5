#pragma once

// The connection watch of QurenDevice: one thread that calls a poll at once and
// then once per period for as long as the poll answers true.
//
// Everything the thread reads lives in a control block that the thread
// co-owns, so a poll whose callback destroys the timer's owner leaves the
// thread nothing dangling to touch. A stop request is kept apart from the
// poll's answer: no poll result can undo it.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tav_tools::detail {

class CallbackTimer
{
public:
    CallbackTimer() = default;
    // Stops the thread (see Stop).
    ~CallbackTimer();
    CallbackTimer(const CallbackTimer&) = delete;
    CallbackTimer& operator=(const CallbackTimer&) = delete;

    // Stops an earlier thread, then starts one that polls at once and then
    // every periodSeconds (without pause for 0 or less) while poll answers true.
    void Start(std::int64_t periodSeconds, std::function<bool()> poll);

    // Asks the thread to end and wakes it from its pause; returns the thread
    // for the caller to finish (Finish), so that the caller can do it without
    // the locks it holds. An empty thread when none exists.
    std::thread Release();

    // Joins the thread, or detaches it when it is the calling thread: a poll
    // that stops its own timer must not wait for itself.
    static void Finish(std::thread thread);

    // Release and Finish in one.
    void Stop();

private:
    struct Control
    {
        std::mutex mutex;
        std::condition_variable wake;
        bool stopRequested = false;
        std::int64_t periodSeconds = 0;
        std::function<bool()> poll;
    };

    static void Run(const std::shared_ptr<Control>& control);

    std::shared_ptr<Control> m_control;
    std::thread m_thread;
};

} // namespace tav_tools::detail
