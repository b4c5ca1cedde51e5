/*
 * Keeps a process-wide table from command name to handler, builds the JSON answer envelope the
 * simulated service sends, and loads a JSON answer table whose entries become ready-made
 * CommandAnswer bytes. Handlers are added with RegisterCommand and looked up with FindCommand, and
 * registering a name again replaces its handler. Answer, ErrorAnswer and LoadAnswerTable all write
 * the {"answer": {"error", "value"}} envelope, and a binary tail, when present, follows the text
 * after one zero byte. The base64 pair decodes table tails and encodes packed matrices.
 */
#include "SimCommands.h"

#include <fstream>
#include <sstream>

namespace sim {
namespace {

// The map is a function-local static built on the first call, so registration objects at namespace
// scope in other source files can register during static initialization, whatever order those
// files are initialized in.
std::map<std::string, CommandHandler>& Registry()
{
    static std::map<std::string, CommandHandler> registry;
    return registry;
}

// The 64 standard base64 digits in value order: a digit's index is its 6-bit value.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

void RegisterCommand(const std::string& name, CommandHandler handler)
{
    // operator[] inserts or overwrites, so a later registration of the same name wins.
    Registry()[name] = std::move(handler);
}

const CommandHandler* FindCommand(const std::string& name)
{
    const auto found = Registry().find(name);
    return found == Registry().end() ? nullptr : &found->second;
}

std::string Answer(const nlohmann::json& value, const std::string& error)
{
    nlohmann::json root;
    root["answer"]["error"] = error;
    root["answer"]["value"] = value;
    // One tab per indent level, non-ASCII kept as UTF-8, and invalid UTF-8 replaced instead of
    // making dump throw.
    return root.dump(1, '\t', false, nlohmann::json::error_handler_t::replace);
}

std::string ErrorAnswer(const std::string& error)
{
    return Answer(nullptr, error);
}

std::string EncodeBase64(const std::string& bytes)
{
    std::string text;
    std::size_t i = 0;
    // Whole 3-byte groups become four digits each; the loop leaves 0, 1 or 2 bytes. For 5 bytes,
    // one group gives 4 digits, then i is 3 with two bytes left, giving 3 digits and one '=', 8
    // characters in all.
    for (; i + 2 < bytes.size(); i += 3)
    {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        text += kAlphabet[v >> 18];
        text += kAlphabet[(v >> 12) & 63];
        text += kAlphabet[(v >> 6) & 63];
        text += kAlphabet[v & 63];
    }
    // For the two bytes "Ma" the value is 0x4D6100, whose 6-bit pieces 19, 22 and 4 give "TWE=".
    if (i + 1 == bytes.size())
    {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        text += kAlphabet[v >> 18];
        text += kAlphabet[(v >> 12) & 63];
        text += "==";
    }
    else if (i + 2 == bytes.size())
    {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        text += kAlphabet[v >> 18];
        text += kAlphabet[(v >> 12) & 63];
        text += kAlphabet[(v >> 6) & 63];
        text += '=';
    }
    return text;
}

bool DecodeBase64(const std::string& text, std::string& bytes)
{
    // Only padded input is accepted; an empty text succeeds with no bytes. On false, bytes may
    // hold partial output.
    if (text.size() % 4 != 0)
        return false;
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 4)
    {
        unsigned v = 0;
        int padding = 0;
        for (std::size_t k = 0; k < 4; ++k)
        {
            const char c = text[i + k];
            unsigned d = 0;
            // '=' counts as padding only in the last group at position 2 or 3; once padding
            // starts, a later digit falls to the final else, so "AB=C" and "A=A=" both fail.
            if (c == '=' && i + 4 == text.size() && k >= 2)
                ++padding;
            else if (padding == 0 && c != '=')
            {
                const char* at = std::char_traits<char>::find(kAlphabet, 64, c);
                if (!at)
                    return false;
                d = static_cast<unsigned>(at - kAlphabet);
            }
            else
                return false;
            v = (v << 6) | d;
        }
        // Two padding characters keep one byte, one keeps two, none keeps three.
        bytes += static_cast<char>(v >> 16);
        if (padding < 2)
            bytes += static_cast<char>((v >> 8) & 255);
        if (padding < 1)
            bytes += static_cast<char>(v & 255);
    }
    return true;
}

bool LoadAnswerTable(const std::string& path, std::map<std::string, CommandAnswer>& table, std::string& problem)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        problem = "cannot read the answer table " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    // Parsing without exceptions turns bad JSON into a discarded value, which the object check
    // rejects.
    const nlohmann::json root = nlohmann::json::parse(text.str(), nullptr, false);
    if (!root.is_object())
    {
        problem = "the answer table " + path + " is not a JSON object";
        return false;
    }
    for (const auto& [name, entry] : root.items())
    {
        if (!entry.is_object())
        {
            problem = "answer table entry " + name + " is not an object";
            return false;
        }
        CommandAnswer answer;
        // A string "text" is used verbatim and wins over "error" and "value"; otherwise a missing
        // error becomes "" and a missing value null.
        if (entry.contains("text") && entry["text"].is_string())
            answer.bytes = entry["text"].get<std::string>();
        else
        {
            // Any kind of "error" is kept as given: a test may want a null one.
            nlohmann::json envelope;
            envelope["answer"]["error"] = entry.contains("error") ? entry["error"] : nlohmann::json("");
            envelope["answer"]["value"] = entry.contains("value") ? entry["value"] : nlohmann::json();
            answer.bytes = envelope.dump(1, '\t', false, nlohmann::json::error_handler_t::replace);
        }
        if (entry.contains("tail_base64"))
        {
            std::string tail;
            if (!entry["tail_base64"].is_string() || !DecodeBase64(entry["tail_base64"].get<std::string>(), tail))
            {
                problem = "answer table entry " + name + " has a bad tail_base64";
                return false;
            }
            answer.bytes += '\0';
            answer.bytes += tail;
        }
        // Only an integer delay and a boolean "never" are taken; other kinds leave the defaults.
        if (entry.contains("delay_ms") && entry["delay_ms"].is_number_integer())
            answer.delayMilliseconds = entry["delay_ms"].get<int>();
        if (entry.contains("never") && entry["never"].is_boolean())
            answer.answer = !entry["never"].get<bool>();
        // An entry replaces an earlier one of the same name; when an entry fails, those before it
        // are already in the table.
        table[name] = std::move(answer);
    }
    return true;
}

} // namespace sim
