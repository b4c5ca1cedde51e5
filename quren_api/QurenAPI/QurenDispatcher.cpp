/*
 * Forwards each synchronization-context call to its one Dispatcher member; the timed Post turns
 * the member's zero result into true and every other result into false.
 */
#include <quren_api/QurenAPI/QurenDispatcher.h>

namespace tav::api {

void QurenDispatcher::Init()
{
    dispatcher.Init("API Dispatcher");
}

void QurenDispatcher::Release()
{
    dispatcher.Deinit();
    delete this;
}

void QurenDispatcher::Post(const char* name, std::function<void()> task)
{
    dispatcher.Post(name, std::move(task));
}

bool QurenDispatcher::Post(const std::function<void()>& task, int timeoutMs)
{
    return dispatcher.Post(task, timeoutMs) == 0;
}

} // namespace tav::api
