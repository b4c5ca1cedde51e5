#pragma once

#include <kitbase/kitbase_export.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace utils {

// One log record: type, message, caller and the system time at which it was made.
// A plain value, copied and moved freely; not synchronised (one thread at a time).
class KITBASE_EXPORT LogEntry
{
public:
    // Handlers compare types as signed integers, so the order of the values matters:
    // Plain sorts above Critical.
    enum Type : int32_t
    {
        Debug = 0,
        Info = 1,
        Warning = 2,
        Error = 3,
        Critical = 4,
        Plain = 5,
    };

    LogEntry(Type type, const std::string& message, const std::string& caller);
    // A plain line: no type field and no caller.
    explicit LogEntry(const std::string& message);

    LogEntry(const LogEntry& other);
    LogEntry(LogEntry&& other) noexcept;
    LogEntry& operator=(const LogEntry& other);
    LogEntry& operator=(LogEntry&& other) noexcept;
    // Not virtual on purpose: entries are values, never deleted through a base pointer.
    ~LogEntry();

    Type GetType() const { return m_type; }
    const std::string& GetMessage() const { return m_message; }
    const std::string& GetCaller() const { return m_caller; }
    const std::chrono::system_clock::time_point& GetTime() const { return m_time; }
    bool IsRead() const { return m_read; }
    void Read() { m_read = true; }

    // The log line without its line end; timeFormat is a strftime format for local time.
    virtual std::string ToString(const std::string& timeFormat) const;

    // Both throw std_ext::UnhandledConditionError for a value outside Debug..Plain.
    static std::string TypeToString(Type type);
    static std::wstring TypeToWstring(Type type);

    static std::vector<Type> GetWECTypes();
    static std::vector<Type> GetIWECTypes();

private:
    Type m_type;
    std::string m_message;
    std::string m_caller;
    std::chrono::system_clock::time_point m_time;
    bool m_read = false;
};

} // namespace utils
