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

} // namespace tav::api
