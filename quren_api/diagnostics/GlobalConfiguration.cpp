/*
 * Process-wide settings read from one JSON file, named by TAV_CONFIG_FILE or else Settings.json in
 * the control service data folder and loaded once by the constructor. Lookups take slash-separated
 * key paths, turn them into jsoncpp dotted paths and resolve them against the parsed root under
 * the mutex. GetInt first tries an environment variable, then the file's value as text, then the
 * default, and parses both texts with ParseInt. If loading failed, GetString finds nothing and
 * GetInt falls back to the environment or the default.
 */
#include <quren_api/diagnostics/GlobalConfiguration.h>

#include <quren_api/diagnostics/ConsoleOutputLogger.h>
#include <quren_api/diagnostics/ProcessHelpers.h>
#include <quren_api/diagnostics/StringHelpers.h>

#include <json/json.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tav {

GlobalConfiguration& GlobalConfiguration::Instance()
{
    // Made on first use; the constructor reads the file then, and it is not read again.
    static GlobalConfiguration instance;
    return instance;
}

GlobalConfiguration::GlobalConfiguration()
{
    path = GetEnvironmentString("TAV_CONFIG_FILE");
    if (path.empty())
        path = ControlServiceDataFolder() + "/Settings.json";
    // false only when reading or parsing threw; a missing or empty file still counts as loaded,
    // with a null root that finds nothing.
    loaded = Load();
}

std::string GlobalConfiguration::GetPath() const
{
    return path;
}

bool GlobalConfiguration::Load()
{
    std::lock_guard<std::mutex> lock(mutex);
    *ConsoleOutputLogger::Instance() << "[log] Trying to load global configuration from: " << path << std::endl;
    try
    {
        std::string content;
        std::ifstream file(path, std::ios::binary);
        if (file.is_open())
            content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        // An unreadable or empty file leaves root null and still reports success.
        if (!content.empty())
        {
            // The reader reports a syntax error, and its nesting limit, by its
            // result; either leaves the document unloaded.
            std::string errors;
            Json::Value parsed = ParseJson(content, errors);
            // Turns a reported parse error into the failure path, so root is never replaced by a
            // partial document.
            if (!errors.empty())
                throw std::runtime_error(errors);
            root = std::move(parsed);
        }
        *ConsoleOutputLogger::Instance() << "[log] Configuration loaded properly" << std::endl;
        return true;
    }
    catch (...)
    {
        return false;
    }
}

Json::Value GlobalConfiguration::GetValue(const std::string& keyPath)
{
    // jsoncpp's path reader never gets past a zero character in a name: it
    // would loop, growing, for ever.
    if (keyPath.find('\0') != std::string::npos)
        return Json::Value();
    std::lock_guard<std::mutex> lock(mutex);
    try
    {
        std::string jsonPath = keyPath;
        // Example: "network/port" becomes "network.port".
        ReplaceChar(jsonPath, '/', '.');
        const Json::Path resolved(jsonPath);
        // A missing member resolves to the null default given here.
        return resolved.resolve(root, Json::Value());
    }
    catch (...)
    {
        // A key path the path syntax refuses finds nothing.
        return Json::Value();
    }
}

bool GlobalConfiguration::GetString(const std::string& keyPath, std::string& text)
{
    if (!loaded)
        return false;
    const Json::Value value = GetValue(keyPath);
    // jsoncpp also counts numbers and booleans as convertible, so GetInt reads both 42 and "42".
    if (value.isNull() || !value.isConvertibleTo(Json::stringValue))
        return false;
    try
    {
        text = value.asString();
    }
    catch (...)
    {
        return false;
    }
    return true;
}

std::int32_t GlobalConfiguration::GetInt(const std::string& keyPath, const std::string& environmentVariable,
                                         std::int32_t defaultValue)
{
    std::string text;
    std::int32_t value = 0;
    // An environment value that does not parse falls through to the file rather than to the
    // default.
    if (GetEnvironmentValue(environmentVariable, text) && ParseInt(text, value))
        return value;
    if (!GetString(keyPath, text))
        return defaultValue;
    return ParseInt(text, value) ? value : defaultValue;
}

bool GlobalConfiguration::GetEnvironmentValue(const std::string& name, std::string& text)
{
    // An empty name means there is no environment override.
    if (name.empty())
        return false;
    const char* value = std::getenv(name.c_str());
    if (!value)
        return false;
    text = value;
    return true;
}

bool GlobalConfiguration::ParseInt(const std::string& text, std::int32_t& value)
{
    std::string trimmed = text;
    Trim(trimmed);
    const char* begin = trimmed.c_str();
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(begin, &end, 10);
    // The whole trimmed text must be consumed: " 12 " gives 12, while "12abc" and "" fail. Values
    // past the range of long come back as its limit and are then clamped below, so "3000000000"
    // gives INT32_MAX.
    if (end == begin || end != begin + trimmed.size())
        return false;
    // Here a long is 64 bits wide; the settings are the 32-bit value the
    // saturating conversion of a 32-bit long gives.
    if (parsed > INT32_MAX)
        value = INT32_MAX;
    else if (parsed < INT32_MIN)
        value = INT32_MIN;
    else
        value = static_cast<std::int32_t>(parsed);
    return true;
}

} // namespace tav
