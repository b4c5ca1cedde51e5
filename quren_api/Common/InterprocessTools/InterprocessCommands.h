#pragma once

// The command layer: one JSON request to the control service, one answer.
// Every command call returns an error text that is empty on success.
//
// Requests: {"request": {"commandName": ..., "params": {...}, "mode": ...}}.
// Answers:  {"answer": {"error": ..., "value": ...}}, possibly followed by a
// zero byte and binary data.
//
// A member of a type that cannot be converted makes the JSON library throw
// its logic error; the calls let it pass to their caller.

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tav::api {

// The answer text; empty whenever the library client reported a failure.
std::string SendCommand(const Json::Value& request, const std::uint32_t& timeoutMilliseconds);
// True when the envelope says success; otherwise the error text says why.
bool CheckAnswer(const std::string& answer, Json::Value& root, std::string& error);

Json::Value& AddToRequest(const int& value, Json::Value& request);
Json::Value& AddToRequest(const std::string& value, Json::Value& request);

std::string ReadFromAnswer(const std::string& answer, int& value);
std::string ReadFromAnswer(const std::string& answer, bool& value);
std::string ReadFromAnswer(const std::string& answer, std::string& value);

// Adds the value to the request (types with a writer), sends it and decodes
// the answer into the same value; the value is untouched on failure.
std::string ExecuteCommand(Json::Value request, int& value, const std::uint32_t& timeoutMilliseconds);
std::string ExecuteCommand(Json::Value request, bool& value, const std::uint32_t& timeoutMilliseconds);
std::string ExecuteCommand(Json::Value request, std::string& value, const std::uint32_t& timeoutMilliseconds);

// Checks the envelope and, on success, hands its "answer" member to decode.
// The root is read through a const reference, so a lookup of a missing member
// never adds one.
template <class Decode>
std::string DecodeAnswer(const std::string& answer, Decode&& decode)
{
    Json::Value root;
    std::string error;
    if (CheckAnswer(answer, root, error))
        decode(static_cast<const Json::Value&>(root)["answer"]);
    return error;
}

// The pattern shared by the typed calls: add, send, read back.
template <class T, class Writer, class Reader>
std::string ExecuteCommandWith(Json::Value request, T& value, const std::uint32_t& timeoutMilliseconds,
                               Writer&& add, Reader&& read)
{
    add(value, request);
    const std::string answer = SendCommand(request, timeoutMilliseconds);
    if (answer.empty())
        return "error";
    return read(answer, value);
}

} // namespace tav::api

namespace tav {

const Json::Value& GetJsonString(const Json::Value& value, std::string& text);
Json::Value& SetJsonDouble(Json::Value& value, const double& number);
Json::Value& SetJsonString(Json::Value& value, const std::string& text);
// Default stream writer settings: tab indentation, keys sorted, 17 digits.
std::string WriteJsonText(const Json::Value& value);
// Parses up to the terminating zero; the reader's error text, empty on success.
std::string ParseJsonText(Json::Value& value, const char* text);

std::string Base64Encode(const void* bytes, std::size_t length);
// Copies exactly `length` decoded bytes; false, destination untouched, when
// the text decodes to any other length.
bool Base64DecodeTo(void* destination, const std::string& text, std::size_t length);

} // namespace tav
