#include <orvo/gui/TextParsing.h>

#include <kitbase/FileType.h>
#include <kitbase/Log.h>

#include <exception>
#include <stdexcept>

namespace orvo {

std::string& Trim(std::string& text)
{
    text.erase(0, text.find_first_not_of(utils::WHITESPACE));
    const size_t last = text.find_last_not_of(utils::WHITESPACE);
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

std::vector<std::string> SplitString(const std::string& text, const std::string& delimiters)
{
    return utils::Split(text, delimiters);
}

float ConvertFloat(const std::string& text)
{
    try {
        size_t used = 0;
        float value = 0;
        // The library's own messages are just "stof"; callers and logs read
        // these texts.
        try {
            value = std::stof(text, &used);
        } catch (const std::out_of_range&) {
            throw std::out_of_range("stof argument out of range");
        } catch (const std::invalid_argument&) {
            throw std::invalid_argument("invalid stof argument");
        }
        // std::stof stops at the first unread character, an embedded NUL too.
        if (used != text.size())
            throw std::invalid_argument("");
        return value;
    } catch (const std::exception& e) {
        ulog::Crash("Can not convert string \"" + text + "\" to float. " + e.what(), "orvo - ConvertFloat");
    }
    throw std::exception();
}

} // namespace orvo
