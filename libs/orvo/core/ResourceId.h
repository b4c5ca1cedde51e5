#pragma once

#include <orvo/orvo_export.h>

#include <string>

namespace orvo {

// Names a resource: a name (may be a '/'-separated path) and a type. Ordered
// by type, then name.
struct ORVO_EXPORT ResourceId
{
    // Both strings empty, as INVALID.
    ResourceId() = default;
    ResourceId(const std::string& name, const std::string& type);
    // The text form type:name, split at the first ':'; a text without one is
    // both the type and the name.
    explicit ResourceId(const std::string& text);
    ResourceId(const ResourceId&) = default;
    ResourceId& operator=(const ResourceId&) = default;
    // A moved-from identifier is left with both strings empty.
    ResourceId(ResourceId&& other) noexcept;
    ResourceId& operator=(ResourceId&& other) noexcept;

    // type + ":" + name
    std::string ToString() const;
    // Both strings non-empty.
    bool IsValid() const;
    void Invalidate();
    // The name up to its last '/'; empty without one.
    std::string GetNamePath() const;
    // The name after its last '/'; the whole name without one.
    std::string GetNameWithoutPath() const;

    bool operator==(const ResourceId& other) const;
    bool operator!=(const ResourceId& other) const;
    bool operator<(const ResourceId& other) const;

    std::string name;
    std::string type;

    static const ResourceId INVALID;
};

} // namespace orvo
