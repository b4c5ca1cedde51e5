#include <kitbase/Progress.h>

#include <kitbase/Log.h>

#include <atomic>
#include <list>
#include <mutex>

namespace uprogress {

namespace {

struct Subscriber
{
    std::function<void()> callback;
    std::string name;
};

std::atomic<float> g_value{0.0f};
std::atomic<bool> g_enabled{false};
std::list<Subscriber> g_subscribers;
// Guards the list and is held while notifying, so notifications from two
// threads never overlap and a subscription change waits for a running one.
std::mutex g_subscriberMutex;

// Written so that a NaN compares as below 0 and ends up as 0.
float Clamp(float value)
{
    const float atLeastZero = value > 0.0f ? value : 0.0f;
    return atLeastZero < 1.0f ? atLeastZero : 1.0f;
}

void Notify()
{
    std::lock_guard<std::mutex> lock(g_subscriberMutex);
    for (const Subscriber& subscriber : g_subscribers)
        subscriber.callback();
}

void WarnNotEnabled()
{
    ulog::Warn("Setting percentage that was not enabled.", "");
}

} // namespace

void Reset(bool enabled)
{
    g_value.store(0.0f);
    g_enabled.store(enabled);
    Notify();
}

bool IsEnabled()
{
    return g_enabled.load();
}

void Set(float value)
{
    if (!g_enabled.load()) {
        WarnNotEnabled();
        return;
    }
    g_value.store(Clamp(value));
    Notify();
}

void Add(float delta)
{
    if (!g_enabled.load()) {
        WarnNotEnabled();
        return;
    }
    float current = g_value.load();
    while (!g_value.compare_exchange_weak(current, Clamp(current + delta))) {
        // current now holds the value another thread stored; add to that instead.
    }
    Notify();
}

float Get()
{
    return g_value.load();
}

void Subscribe(std::function<void()> callback, const std::string& name)
{
    if (!callback)
        return;
    std::lock_guard<std::mutex> lock(g_subscriberMutex);
    g_subscribers.push_back(Subscriber{std::move(callback), name});
}

void UnSubscribe(const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_subscriberMutex);
    g_subscribers.remove_if([&](const Subscriber& subscriber) { return subscriber.name == name; });
}

void UnSubscribeAll()
{
    std::lock_guard<std::mutex> lock(g_subscriberMutex);
    g_subscribers.clear();
}

} // namespace uprogress
