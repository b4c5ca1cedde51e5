/*
 * Carries one JSON command to the control service and reads back the answer: SendCommand writes
 * the request as text and hands it to the process-wide IPC client, CheckAnswer parses the reply
 * and judges its envelope, and the int, bool and string ExecuteCommand overloads chain add, send
 * and read through ExecuteCommandWith. The tav namespace part adds small JSON read, write and
 * parse helpers and base64 copies with an exact length check.
 */
#include <quren_api/Common/InterprocessTools/InterprocessCommands.h>

#include <quren_api/TavInterprocess2/src/ApiClientIPC.h>
#include <quren_api/diagnostics/ConsoleOutputLogger.h>
#include <quren_api/diagnostics/ProcessHelpers.h>
#include <quren_api/diagnostics/StringHelpers.h>

#include <json/reader.h>
#include <json/writer.h>

#include <cstring>
#include <exception>
#include <memory>

namespace tav::api {

std::string SendCommand(const Json::Value& request, const std::uint32_t& timeoutMilliseconds)
{
    const std::string text = tav::WriteJsonText(request);
    IApiClientIPC* client = ApiClientIPC::GlobalInstance();
    // A missing client is treated as result code 1, the unknown-error path; code 2 is logged as a
    // timeout, and any nonzero code gives an empty answer.
    ApiCallResult result = client ? client->Call(text, static_cast<int>(timeoutMilliseconds))
                                  : ApiCallResult{1, std::string()};
    if (result.first != 0)
    {
        *ConsoleOutputLogger::Instance() << (result.first == 2 ? "[log] Warning: Timeout error in API call response"
                                                               : "[log] Warning: Unknown error in API call response")
                                         << std::endl;
        return std::string();
    }
    // An empty answer text on success looks the same as a failure to callers; ExecuteCommandWith
    // and the device overloads return "error" for both.
    return std::move(result.second);
}

bool CheckAnswer(const std::string& answer, Json::Value& root, std::string& error)
{
    std::string parseError;
    root = tav::ParseJson(answer, parseError);
    // Membership is asked without throwing: a root or "answer" that is not an
    // object is an answer we cannot parse, not a programming error. An
    // "error" that is not a string cannot say success either way: taken as a
    // success with its empty text form, it would let a value that was never
    // decoded pass for the service's.
    if (parseError.empty() && root.isObject() && root.isMember("answer") && root["answer"].isObject() &&
        root["answer"].isMember("error") && root["answer"]["error"].isString())
    {
        const Json::Value& reported = root["answer"]["error"];
        // Both texts count as success; for example {"answer":{"error":"busy"}} returns false with
        // error "busy", while {"answer":{"value":1}} lacks "error" and gives "cannot parse
        // answer".
        if (reported == Json::Value("") || reported == Json::Value("no error"))
        {
            error.clear();
            return true;
        }
        error = reported.asString();
        return false;
    }
    error = "cannot parse answer";
    return false;
}

Json::Value& AddToRequest(const int& value, Json::Value& request)
{
    // Overwrites any parameter already named "int"; the string form uses "string" the same way.
    request["request"]["params"]["int"] = value;
    return request;
}

Json::Value& AddToRequest(const std::string& value, Json::Value& request)
{
    request["request"]["params"]["string"] = value;
    return request;
}

namespace {

template <class T, class Decode>
std::string ReadValue(const std::string& answer, T& value, Decode&& decode)
{
    // The body is const, so a missing "value" reads as null and decodes to 0, false or the empty
    // text instead of failing.
    return DecodeAnswer(answer, [&](const Json::Value& body) { value = decode(body["value"]); });
}

} // namespace

std::string ReadFromAnswer(const std::string& answer, int& value)
{
    return ReadValue(answer, value, [](const Json::Value& v) { return v.asInt(); });
}

std::string ReadFromAnswer(const std::string& answer, bool& value)
{
    return ReadValue(answer, value, [](const Json::Value& v) { return v.asBool(); });
}

std::string ReadFromAnswer(const std::string& answer, std::string& value)
{
    return ReadValue(answer, value, [](const Json::Value& v) { return v.asString(); });
}

std::string ExecuteCommand(Json::Value request, int& value, const std::uint32_t& timeoutMilliseconds)
{
    return ExecuteCommandWith(
        std::move(request), value, timeoutMilliseconds,
        [](const int& v, Json::Value& r) { AddToRequest(v, r); },
        [](const std::string& a, int& v) { return ReadFromAnswer(a, v); });
}

// The bool form adds nothing to the request, so only the reply sets the value.
std::string ExecuteCommand(Json::Value request, bool& value, const std::uint32_t& timeoutMilliseconds)
{
    return ExecuteCommandWith(
        std::move(request), value, timeoutMilliseconds, [](const bool&, Json::Value&) {},
        [](const std::string& a, bool& v) { return ReadFromAnswer(a, v); });
}

std::string ExecuteCommand(Json::Value request, std::string& value, const std::uint32_t& timeoutMilliseconds)
{
    return ExecuteCommandWith(
        std::move(request), value, timeoutMilliseconds,
        [](const std::string& v, Json::Value& r) { AddToRequest(v, r); },
        [](const std::string& a, std::string& v) { return ReadFromAnswer(a, v); });
}

} // namespace tav::api

namespace tav {

// Each of these helpers returns the value it was given so calls can be chained.
const Json::Value& GetJsonString(const Json::Value& value, std::string& text)
{
    text = value.asString();
    return value;
}

Json::Value& SetJsonDouble(Json::Value& value, const double& number)
{
    value = number;
    return value;
}

Json::Value& SetJsonString(Json::Value& value, const std::string& text)
{
    value = text;
    return value;
}

std::string WriteJsonText(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    return Json::writeString(builder, value);
}

std::string ParseJsonText(Json::Value& value, const char* text)
{
    if (!text)
        return "no text";
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    bool ok = false;
    try
    {
        ok = reader->parse(text, text + std::strlen(text), &value, &errors);
    }
    catch (const std::exception& e)
    {
        errors = e.what(); // the reader's nesting limit
    }
    // A failed parse always returns non-empty text, so callers can test success by emptiness
    // alone.
    if (!ok && errors.empty())
        errors = "Parsing error encountered: ";
    return ok ? std::string() : errors;
}

std::string Base64Encode(const void* bytes, std::size_t length)
{
    return EncodeBase64(bytes, length);
}

bool Base64DecodeTo(void* destination, const std::string& text, std::size_t length)
{
    const std::string decoded = Base64Decode(text);
    if (decoded.size() != length)
        return false;
    // memcpy is skipped for zero length, so a null destination with length 0 is never passed to
    // it.
    if (length > 0)
        std::memcpy(destination, decoded.data(), length);
    return true;
}

} // namespace tav
