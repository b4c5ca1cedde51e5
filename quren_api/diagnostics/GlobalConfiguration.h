#pragma once

// The process-wide settings document of the scanner client library:
// "Settings.json" in the control service's folder of user data, or the file
// named by "TAV_CONFIG_FILE". Read once, on the first Instance(); each integer
// setting can be overridden by its own environment variable, read at every
// GetInt.

#include <json/value.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace tav {

class GlobalConfiguration
{
public:
    // Made on the first call, safely against concurrent first callers.
    static GlobalConfiguration& Instance();

    GlobalConfiguration(const GlobalConfiguration&) = delete;
    GlobalConfiguration& operator=(const GlobalConfiguration&) = delete;

    std::string GetPath() const;

    // Reads and parses the file. A missing or empty file counts as loaded with
    // nothing in it; only a file that is not JSON fails.
    bool Load();

    // The value at a "/"-separated key path (a "." also separates names);
    // null when the path does not resolve.
    Json::Value GetValue(const std::string& keyPath);
    bool GetString(const std::string& keyPath, std::string& text);
    // The environment variable when it holds a whole integer, else the file's
    // value when it is one, else the default.
    std::int32_t GetInt(const std::string& keyPath, const std::string& environmentVariable, std::int32_t defaultValue);

    static bool GetEnvironmentValue(const std::string& name, std::string& text);
    // Whole-text decimal integer after trimming white space; a number outside
    // the 32-bit range is clamped to it.
    static bool ParseInt(const std::string& text, std::int32_t& value);

private:
    GlobalConfiguration();

    Json::Value root;
    std::string path;
    std::mutex mutex;
    bool loaded = false;
};

} // namespace tav
