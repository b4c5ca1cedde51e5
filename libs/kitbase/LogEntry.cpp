#include <kitbase/LogEntry.h>

#include <kitbase/UnhandledConditionError.h>

#include <ctime>

namespace utils {

LogEntry::LogEntry(Type type, const std::string& message, const std::string& caller)
    : m_type(type), m_message(message), m_caller(caller), m_time(std::chrono::system_clock::now())
{
}

LogEntry::LogEntry(const std::string& message) : LogEntry(Plain, message, std::string()) {}

LogEntry::LogEntry(const LogEntry& other) = default;
LogEntry::LogEntry(LogEntry&& other) noexcept = default;
LogEntry& LogEntry::operator=(const LogEntry& other) = default;
LogEntry& LogEntry::operator=(LogEntry&& other) noexcept = default;
LogEntry::~LogEntry() = default;

std::string LogEntry::ToString(const std::string& timeFormat) const
{
    // Fields are left-aligned and padded with spaces to their width; a longer text
    // is written whole. Built by appending rather than through a stream because
    // every handler formats every line on the logging thread.
    const auto appendPadded = [](std::string& out, const std::string& field, size_t width) {
        out += field;
        if (field.size() < width)
            out.append(width - field.size(), ' ');
    };
    std::string line;
    line.reserve(64 + m_caller.size() + m_message.size());
    if (m_type != Plain)
        appendPadded(line, "[" + TypeToString(m_type) + "] ", 12);

    // Whole seconds in the machine's local time zone; localtime_r because entries
    // are formatted on many threads at once.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::seconds>(m_time));
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[80];
    const size_t length = std::strftime(buffer, sizeof(buffer), timeFormat.c_str(), &local);
    line += '(';
    line.append(buffer, length);
    line += ") ";

    if (!m_caller.empty())
        appendPadded(line, " [" + m_caller + "]", 36);
    line += ": ";
    line += m_message;
    return line;
}

std::string LogEntry::TypeToString(Type type)
{
    switch (type) {
    case Debug: return "Debug";
    case Info: return "Info";
    case Warning: return "Warning";
    case Error: return "Error";
    case Critical: return "Critical";
    case Plain: return std::string();
    }
    throw std_ext::UnhandledConditionError();
}

std::wstring LogEntry::TypeToWstring(Type type)
{
    const std::string text = TypeToString(type);
    return std::wstring(text.begin(), text.end());
}

std::vector<LogEntry::Type> LogEntry::GetWECTypes()
{
    return {Warning, Error, Critical};
}

std::vector<LogEntry::Type> LogEntry::GetIWECTypes()
{
    return {Info, Warning, Error, Critical};
}

} // namespace utils
