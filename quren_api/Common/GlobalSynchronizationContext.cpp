#include <quren_api/Common/GlobalSynchronizationContext.h>

#include <atomic>

namespace tav::api {

namespace {
// Read by every frame thread while the factory may replace it: atomic, so a
// reader sees either the old or the new pointer.
std::atomic<QurenSynchronizationContext*> globalContext{nullptr};
} // namespace

void SetGlobalSynchronizationContext(QurenSynchronizationContext* context)
{
    globalContext.store(context);
}

QurenSynchronizationContext* GetGlobalSynchronizationContext()
{
    return globalContext.load();
}

} // namespace tav::api
