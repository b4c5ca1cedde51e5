#pragma once

// Definitions of utils::Serializer; include in the one source file that
// instantiates the template (needs cereal's headers).

#include <kitbase/Serializer.h>

#include <cereal/archives/json.hpp>
#include <cereal/types/vector.hpp>

#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace utils {

namespace serializer_detail {

// The JSON reader descends recursively, one stack frame per nesting level, so a
// document of a few hundred kilobytes of '[' would overflow the stack. The lists
// stored here nest four levels deep; anything far deeper is refused before parsing.
constexpr size_t MAX_NESTING = 256;

inline bool NestingWithinLimit(const std::string& text)
{
    size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > MAX_NESTING)
                return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

inline const char* NestingMessage()
{
    return "JSON nesting is deeper than 256 levels.";
}

template <typename T, typename S>
std::vector<T> ToItems(const std::vector<S>& mirrors)
{
    std::vector<T> items;
    items.reserve(mirrors.size());
    for (const S& mirror : mirrors)
        items.push_back(mirror.To());
    return items;
}

template <typename T>
std::vector<std::shared_ptr<T>> ToPointers(const std::vector<T>& items)
{
    std::vector<std::shared_ptr<T>> pointers;
    pointers.reserve(items.size());
    for (const T& item : items)
        pointers.push_back(std::make_shared<T>(item));
    return pointers;
}

} // namespace serializer_detail

template <typename T, typename S>
Serializer<T, S>::Serializer(const std::string& name) : m_name(name)
{
}

template <typename T, typename S>
Serializer<T, S>::Serializer(const Serializer& other) = default;

template <typename T, typename S>
Serializer<T, S>::~Serializer() = default;

template <typename T, typename S>
bool Serializer<T, S>::ToJsonFile(const std::vector<T>& items, const std::string& path, unsigned version) const
{
    std::ofstream file(path);
    if (!file.is_open()) {
        std::cout << "Could not open file: " << path << std::endl;
        return false;
    }
    try {
        std::vector<S> mirrors(items.begin(), items.end());
        // The archive closes the root object when it is destroyed.
        cereal::JSONOutputArchive archive(file);
        archive(cereal::make_nvp("version", version));
        archive(cereal::make_nvp(m_name, mirrors));
    } catch (const std::exception& e) {
        std::cout << e.what() << std::flush;
        return false;
    }
    // The archive does not look at the stream; a full disk would otherwise be
    // reported as a written file.
    file.close();
    if (file.fail()) {
        std::cout << "Could not write file: " << path << std::endl;
        return false;
    }
    return true;
}

template <typename T, typename S>
std::vector<T> Serializer<T, S>::FromJsonFile(const std::string& path, unsigned int& version)
{
    std::ifstream file(path);
    if (!file.is_open()) {
        std::cout << "Could not open file: " << path << std::endl;
        return {};
    }
    try {
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!serializer_detail::NestingWithinLimit(text)) {
            std::cout << serializer_detail::NestingMessage() << std::flush;
            return {};
        }
        std::istringstream stream(text);
        cereal::JSONInputArchive archive(stream);
        archive(version);
        std::vector<S> mirrors;
        archive(mirrors);
        return serializer_detail::ToItems<T>(mirrors);
    } catch (const std::exception& e) {
        std::cout << e.what() << std::flush;
        return {};
    }
}

template <typename T, typename S>
std::vector<std::shared_ptr<T>> Serializer<T, S>::FromJsonFileAsPtr(const std::string& path, unsigned int& version)
{
    return serializer_detail::ToPointers(FromJsonFile(path, version));
}

template <typename T, typename S>
std::string Serializer<T, S>::ToJsonString(const std::vector<T>& items)
{
    std::ostringstream stream;
    {
        std::vector<S> mirrors(items.begin(), items.end());
        cereal::JSONOutputArchive archive(stream);
        archive(cereal::make_nvp(m_name, mirrors));
    }
    return stream.str();
}

template <typename T, typename S>
std::vector<T> Serializer<T, S>::FromJsonString(const std::string& text)
{
    try {
        if (!serializer_detail::NestingWithinLimit(text)) {
            std::cout << serializer_detail::NestingMessage() << std::flush;
            return {};
        }
        std::istringstream stream(text);
        cereal::JSONInputArchive archive(stream);
        std::vector<S> mirrors;
        archive(mirrors);
        return serializer_detail::ToItems<T>(mirrors);
    } catch (const std::exception& e) {
        std::cout << e.what() << std::flush;
        return {};
    }
}

template <typename T, typename S>
std::vector<std::shared_ptr<T>> Serializer<T, S>::FromJsonStringAsPtr(const std::string& text)
{
    return serializer_detail::ToPointers(FromJsonString(text));
}

} // namespace utils
