#pragma once

#include <quren_api/Common/Dispatcher.h>
#include <quren_api/QurenAPI/QurenSynchronizationContext.h>
#include <quren_api/quren_api_export.h>

namespace tav::api {

// The library's own synchronization context: one worker thread, "API
// Dispatcher", running the posted tasks in posting order. Made with new and
// installed by the factory; Release stops the worker and deletes the object.
class QUREN_API_EXPORT QurenDispatcher : public QurenSynchronizationContext
{
public:
    QurenDispatcher() = default;
    ~QurenDispatcher() override = default;

    void Init() override;
    void Release() override;
    // Waits while the worker's 500 places are full.
    void Post(const char* name, std::function<void()> task) override;
    // Waits at most timeoutMs for room; false when the task was not queued.
    bool Post(const std::function<void()>& task, int timeoutMs);

private:
    Dispatcher dispatcher;
};

} // namespace tav::api
