#pragma once

// The commands the simulated service answers. Each source file registers its
// own commands at start-up:
//
//   namespace { sim::CommandRegistration reg("GetQurenControlVersion", [](const sim::CommandContext&) {
//       return sim::CommandAnswer{sim::Answer("1.0.0")}; }); }
//
// A table given on the command line (--answers) overrides any of them.

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>

namespace sim {

class Service;

struct CommandContext
{
    Service& service;
    std::string client;      // "quren_api_" + the client's process id
    std::string commandName;
    const nlohmann::json& request; // the "request" object of the request text
    const nlohmann::json& root;    // the whole request text: members beside "request"
};

struct CommandAnswer
{
    std::string bytes;          // the answer text, possibly with a zero byte and a binary tail
    int delayMilliseconds = 0;
    bool answer = true;         // false: never answered
};

using CommandHandler = std::function<CommandAnswer(const CommandContext&)>;

void RegisterCommand(const std::string& name, CommandHandler handler);
// Null when nothing answers the name.
const CommandHandler* FindCommand(const std::string& name);

struct CommandRegistration
{
    CommandRegistration(const std::string& name, CommandHandler handler)
    {
        RegisterCommand(name, std::move(handler));
    }
};

// {"answer": {"error": error, "value": value}}, written by nlohmann-json.
std::string Answer(const nlohmann::json& value, const std::string& error = std::string());
std::string ErrorAnswer(const std::string& error);

// Entries of the --answers table: command name -> one of
//   {"text": raw answer text} | {"error": ..., "value": ...}
// each optionally with "tail_base64" (appended after one zero byte),
// "delay_ms" and "never": true.
bool LoadAnswerTable(const std::string& path, std::map<std::string, CommandAnswer>& table, std::string& problem);

std::string EncodeBase64(const std::string& bytes);
bool DecodeBase64(const std::string& text, std::string& bytes);

} // namespace sim
