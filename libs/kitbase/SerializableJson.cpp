/*
 * Turns an object into compact JSON text through AddToJsonNode, and back again through
 * ReadFromJsonNode.
 */
#include <kitbase/SerializableJson.h>

#include <kitbase/Log.h>

#include <nlohmann/json.hpp>

namespace utils {

std::string SerializableJson::Serialize() const
{
    nlohmann::json node;
    AddToJsonNode(node);
    return node.dump();
}

bool SerializableJson::Deserialize(const std::string& text)
{
    // Only nlohmann::json exceptions become a logged failure and false. Others, such as those
    // thrown by the resolution parser, reach the caller.
    try {
        const nlohmann::json node = nlohmann::json::parse(text);
        return ReadFromJsonNode(node);
    }
    catch (const nlohmann::json::exception& e) {
        ulog::Fail(std::string("Input JSON can not be deserialized: ") + e.what(),
                   "utils::SerializableJson::Deserialize");
        return false;
    }
}

} // namespace utils
