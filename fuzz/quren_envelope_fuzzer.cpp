// Answer texts of the control service through the envelope check and the
// readers of the plain value types. The JSON library's logic error for a
// value of the wrong kind is an expected outcome: the readers let it pass to
// their callers, which catch it.
#include <quren_api/Common/InterprocessTools/InterprocessCommands.h>

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string answer(reinterpret_cast<const char*>(data), size);
    Json::Value root;
    std::string error;
    const bool success = tav::api::CheckAnswer(answer, root, error);
    if (success != error.empty())
        __builtin_trap();
    try
    {
        int number = 0;
        tav::api::ReadFromAnswer(answer, number);
    }
    catch (const Json::Exception&)
    {
    }
    try
    {
        bool flag = false;
        tav::api::ReadFromAnswer(answer, flag);
    }
    catch (const Json::Exception&)
    {
    }
    try
    {
        std::string text;
        tav::api::ReadFromAnswer(answer, text);
    }
    catch (const Json::Exception&)
    {
    }
    Json::Value parsed;
    tav::ParseJsonText(parsed, answer.c_str());
    char bytes[48];
    tav::Base64DecodeTo(bytes, answer, sizeof bytes);
    return 0;
}
