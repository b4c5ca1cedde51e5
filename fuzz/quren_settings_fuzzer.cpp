// The scanner library's settings come from outside: "Settings.json", whose
// content is the control service's, and the override variables. The input is
// a settings file; its first line is also taken as an override value and as a
// key path.
#include "ScratchFile.h"

#include <quren_api/diagnostics/GlobalConfiguration.h>

#include <json/value.h>

#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Whole-text decimal with an optional sign, after trimming white space, and
// clamped to 32 bits: the rule the settings follow, written out by hand.
bool ReferenceParse(const std::string& text, std::int32_t& value)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    bool negative = false;
    if (begin < end && (text[begin] == '+' || text[begin] == '-'))
        negative = text[begin++] == '-';
    if (begin == end)
        return false;
    long long magnitude = 0;
    for (std::size_t i = begin; i < end; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return false;
        if (magnitude <= 1LL << 32)
            magnitude = magnitude * 10 + (text[i] - '0');
    }
    const long long signedValue = negative ? -magnitude : magnitude;
    value = static_cast<std::int32_t>(signedValue > INT32_MAX ? INT32_MAX
                                                              : signedValue < INT32_MIN ? INT32_MIN : signedValue);
    return true;
}

const fuzz_util::ScratchFile settingsFile("quren_settings_fuzzer", ".json");

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("TAV_CONFIG_FILE", settingsFile.Path().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string firstLine = text.substr(0, text.find('\n'));

    std::int32_t parsed = 0;
    std::int32_t expected = 0;
    const bool ok = tav::GlobalConfiguration::ParseInt(firstLine, parsed);
    if (ok != ReferenceParse(firstLine, expected) || (ok && parsed != expected))
        std::abort();

    {
        std::ofstream file(settingsFile.Path(), std::ios::binary | std::ios::trunc);
        file << text;
    }
    auto& config = tav::GlobalConfiguration::Instance();
    config.Load();
    config.GetValue(firstLine);
    config.GetValue("api/isqurencontrolrunning_limitspeed_ms");
    std::string value;
    config.GetString(firstLine, value);
    setenv("QUREN_FUZZ_OVERRIDE", firstLine.c_str(), 1);
    config.GetInt(firstLine, "QUREN_FUZZ_OVERRIDE", 50);
    return 0;
}
