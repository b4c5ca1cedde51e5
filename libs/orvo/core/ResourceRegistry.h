#pragma once

#include <orvo/core/Resource.h>
#include <orvo/orvo_export.h>

#include <memory>
#include <string>
#include <vector>

namespace orvo {

// The engine's registered resources, in registration order; at most one per
// identifier. Announces additions, replacements and removals through the
// engine's notifications. Owned by the engine; used on its thread.
class ORVO_EXPORT ResourceRegistry
{
public:
    // Replaces a resource with an equal identifier (kind 1) or appends (kind 0).
    void Add(const std::shared_ptr<Resource>& resource);
    // Empty when none is registered under the identifier.
    std::shared_ptr<Resource> Get(const ResourceId& id) const;
    // Kind 2 for every resource, in registration order, then the list is emptied.
    void RemoveAll();
    // Removes every resource whose name begins with the prefix, each announced
    // (kind 2) while it is still registered.
    void RemoveWithPrefix(std::string prefix);

    const std::vector<std::shared_ptr<Resource>>& GetResources() const { return m_resources; }

private:
    std::vector<std::shared_ptr<Resource>> m_resources;
};

} // namespace orvo
