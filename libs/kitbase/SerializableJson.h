#pragma once

#include <kitbase/kitbase_export.h>

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace utils {

// A parameter record that writes its keys into a JSON object and reads them back.
// Records are values: no virtual destructor, never deleted through this base.
struct KITBASE_EXPORT SerializableJson
{
    SerializableJson() = default;
    SerializableJson(const SerializableJson&) = default;
    SerializableJson(SerializableJson&&) = default;
    SerializableJson& operator=(const SerializableJson&) = default;
    SerializableJson& operator=(SerializableJson&&) = default;

    // Adds the record's keys to node; a null node becomes an object.
    virtual void AddToJsonNode(nlohmann::json& node) const = 0;
    // Throws the JSON library's exceptions for missing keys or wrong kinds.
    virtual bool ReadFromJsonNode(const nlohmann::json& node) = 0;

    // Compact JSON text with sorted keys.
    std::string Serialize() const;
    // False, with a logged error, when the text is no valid JSON or lacks a key;
    // fields read before the failing key keep their new values.
    bool Deserialize(const std::string& text);

protected:
    ~SerializableJson() = default;
};

} // namespace utils
