#pragma once

// The process-wide synchronization context through which the library posts
// its callbacks. Null when the library loads; the factory installs and
// replaces it. Setting it takes no ownership and calls nothing on the object.

namespace tav::api {

class QurenSynchronizationContext;

void SetGlobalSynchronizationContext(QurenSynchronizationContext* context);
QurenSynchronizationContext* GetGlobalSynchronizationContext();

} // namespace tav::api
