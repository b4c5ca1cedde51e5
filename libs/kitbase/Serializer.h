#pragma once

#include <memory>
#include <string>
#include <vector>

namespace utils {

// Stores lists of T as JSON, in files (with a version number) and in strings,
// through a mirror type S that the JSON archives understand: S is constructible
// from const T&, converts back with S::To(), and has a cereal serialize function.
//
// The member definitions live in Serializer.inl, which pulls in cereal; a library
// that offers an instance includes it in one source file and instantiates the
// template there, so users of the instance never see cereal.
//
// Failures print their reason on standard output (not the log: the messages are
// part of the files' tooling) and give false or an empty list. Holds only the
// name of the list member; each call works on its own streams, so distinct
// objects may be used from different threads.
template <typename T, typename S>
class Serializer
{
public:
    explicit Serializer(const std::string& name);
    Serializer(const Serializer& other);
    ~Serializer();

    // { "version": version, "<name>": [items...] }; an existing file is replaced.
    bool ToJsonFile(const std::vector<T>& items, const std::string& path, unsigned version) const;
    // The first member of the root object, whatever its key, is the version (left
    // set even when a later part fails); the second, whatever its key, the list.
    std::vector<T> FromJsonFile(const std::string& path, unsigned int& version);
    std::vector<std::shared_ptr<T>> FromJsonFileAsPtr(const std::string& path, unsigned int& version);

    // { "<name>": [items...] }, without a version. Exceptions reach the caller.
    std::string ToJsonString(const std::vector<T>& items);
    // The first member of the root object, whatever its key, is the list.
    std::vector<T> FromJsonString(const std::string& text);
    std::vector<std::shared_ptr<T>> FromJsonStringAsPtr(const std::string& text);

private:
    std::string m_name;
};

} // namespace utils
