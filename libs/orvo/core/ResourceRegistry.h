#pragma once

#include <orvo/core/Resource.h>
#include <orvo/core/ViewareaLook.h>
#include <orvo/orvo_export.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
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
    // The position of the identifier; the count when it is absent.
    uint64_t IndexOf(const ResourceId& id) const;
    std::vector<ResourceId> GetIds() const;
    // 0 the camera animator, 1 the debugger; std::out_of_range otherwise.
    ResourceId GetBuiltinId(uint8_t index) const;
    // The look every view area applies for that built-in after its own.
    const ResourceLook& GetBuiltinLook(uint8_t index) const;
    // The camera animator, then the debugger: the first two resources.
    void RegisterBuiltins();
    // Kind 2 for every resource, in registration order, then the list is emptied.
    void RemoveAll();
    // Removes every resource whose name begins with the prefix, each announced
    // (kind 2) while it is still registered.
    void RemoveWithPrefix(std::string prefix);

    const std::vector<std::shared_ptr<Resource>>& GetResources() const { return m_resources; }

private:
    std::vector<std::shared_ptr<Resource>> m_resources;
    std::unordered_map<uint8_t, ResourceLook> m_builtinLooks;
};

// The text after the last '/' or '\\' up to the first '.' after it.
ORVO_EXPORT std::string GetFileStem(const std::string& path);
// The file's text up to its first zero byte; empty when it cannot be opened.
ORVO_EXPORT std::string ReadTextFile(const std::string& path);
// The path exists and is not a directory.
ORVO_EXPORT bool FileExists(const std::string& path);

} // namespace orvo
