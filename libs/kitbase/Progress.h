#pragma once

#include <kitbase/kitbase_export.h>

#include <functional>
#include <string>

// A process-wide progress value between 0 and 1 that a long operation enables
// and advances, and that any number of named subscribers are told about after
// every change. Get and IsEnabled never block and may be called from any thread,
// also from a subscriber. Subscribers run on the thread that changed the value,
// one notification at a time, under a lock that they must not re-enter: a
// callback must not subscribe, unsubscribe, reset, set or add.
namespace uprogress {

// Sets the value to 0 and the enabled flag, then notifies (also when disabling).
KITBASE_EXPORT void Reset(bool enabled);
KITBASE_EXPORT bool IsEnabled();
// Both clamp to [0, 1] (NaN gives 0) and notify; while not enabled they only warn.
KITBASE_EXPORT void Set(float value);
// Safe against concurrent Add calls from other threads: no increment is lost.
KITBASE_EXPORT void Add(float delta);
KITBASE_EXPORT float Get();

// An empty callback is ignored. Names need not be unique.
KITBASE_EXPORT void Subscribe(std::function<void()> callback, const std::string& name);
// Removes every subscriber of that name.
KITBASE_EXPORT void UnSubscribe(const std::string& name);
KITBASE_EXPORT void UnSubscribeAll();

} // namespace uprogress
