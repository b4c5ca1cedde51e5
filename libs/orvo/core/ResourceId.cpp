/*
 * Implements the type-and-name identifier: construction from the two parts or from "type:name"
 * text, moves that leave the source empty, path helpers that split the name at its last '/', and
 * comparisons over both strings.
 */
#include <orvo/core/ResourceId.h>

#include <utility>

namespace orvo {

ResourceId::ResourceId(const std::string& name_, const std::string& type_) : name(name_), type(type_) {}

// Default-constructed, so both strings are empty and IsValid returns false.
const ResourceId ResourceId::INVALID;

ResourceId::ResourceId(const std::string& text)
{
    // "mesh:a:b" splits at the first colon into type "mesh" and name "a:b"; "mesh" alone becomes
    // both type and name; ":x" yields an empty type.
    const size_t colon = text.find(':');
    if (colon == std::string::npos) {
        type = text;
        name = text;
    } else {
        type = text.substr(0, colon);
        name = text.substr(colon + 1);
    }
}

ResourceId::ResourceId(ResourceId&& other) noexcept : name(std::move(other.name)), type(std::move(other.type))
{
    // Cleared explicitly because a moved-from string is only left valid, not necessarily empty.
    other.name.clear();
    other.type.clear();
}

ResourceId& ResourceId::operator=(ResourceId&& other) noexcept
{
    if (this != &other) {
        name = std::move(other.name);
        type = std::move(other.type);
        other.name.clear();
        other.type.clear();
    }
    return *this;
}

std::string ResourceId::ToString() const
{
    return type + ":" + name;
}

bool ResourceId::IsValid() const
{
    return !name.empty() && !type.empty();
}

void ResourceId::Invalidate()
{
    name.clear();
    type.clear();
}

std::string ResourceId::GetNamePath() const
{
    // For the name "dir/sub/file" the path is "dir/sub" and the name without path is "file".
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

std::string ResourceId::GetNameWithoutPath() const
{
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool ResourceId::operator==(const ResourceId& other) const
{
    return name == other.name && type == other.type;
}

bool ResourceId::operator!=(const ResourceId& other) const
{
    return !(*this == other);
}

bool ResourceId::operator<(const ResourceId& other) const
{
    // The type decides first, so type "a" with name "z" orders before type "b" with name "a".
    return type != other.type ? type < other.type : name < other.name;
}

} // namespace orvo
