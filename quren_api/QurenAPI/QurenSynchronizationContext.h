#pragma once

#include <quren_api/quren_api_export.h>

#include <functional>

namespace tav::api {

// Where the library runs its callbacks (the asynchronous frame callbacks): an
// application derives from it to choose the thread. There is one context per
// process. The library calls Init when it starts using the context and Release
// when it stops; after Release it never touches the object again, so an
// implementation may delete itself there.
class QUREN_API_EXPORT QurenSynchronizationContext
{
public:
    QurenSynchronizationContext() = default;
    QurenSynchronizationContext(const QurenSynchronizationContext&) = default;
    QurenSynchronizationContext& operator=(const QurenSynchronizationContext&) = default;
    virtual ~QurenSynchronizationContext() {}

    virtual void Init() = 0;
    virtual void Release() = 0;
    // Runs task later on the context's own thread; name labels the task
    // ("AsyncGetFrame" for frame callbacks). Called from library threads.
    virtual void Post(const char* name, std::function<void()> task) = 0;
};

} // namespace tav::api
