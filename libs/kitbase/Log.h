#pragma once

#include <kitbase/LogEntry.h>
#include <kitbase/StrongType.h>
#include <kitbase/UnhandledConditionError.h>
#include <kitbase/kitbase_export.h>

#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace ulog {

class Entry;
class LogHandler;

namespace detail {
class Dispatcher;
}

// The channel of a message; a distinct type so it cannot be confused with the
// message or caller strings.
using Category = utils::StrongType<std::string, Entry>;

// Each translation unit that includes this header has its own copy; no code
// compares addresses of it.
static const Category DEFAULT_CATEGORY{std::string("Default")};

// A log record together with its category. Value type; one thread at a time.
class KITBASE_EXPORT Entry : public utils::LogEntry
{
public:
    Entry(utils::LogEntry::Type type, Category category, const std::string& message, const std::string& caller);
    Entry(const Entry& other);
    Entry(Entry&& other) noexcept;
    Entry& operator=(const Entry& other);
    Entry& operator=(Entry&& other) noexcept;
    ~Entry();

    Category GetCategory() const { return m_category; }

    // The base line, then " <category>" unless the category is "Default".
    std::string ToString(const std::string& timeFormat) const override;

private:
    Category m_category;
};

// Base of all log sinks. The dispatch locks the handler's own mutex around every
// AddMessage call, so an implementation never runs on two threads at once and
// must not lock that mutex itself, nor log through the ulog functions to itself.
class KITBASE_EXPORT LogHandler
{
public:
    LogHandler();
    LogHandler(const LogHandler&) = delete;
    LogHandler& operator=(const LogHandler&) = delete;
    virtual ~LogHandler();

    virtual void AddMessage(utils::LogEntry::Type type, Category category, const std::string& message,
                            const std::string& caller) = 0;

private:
    friend class detail::Dispatcher;
    std::mutex m_mutex;
};

// Writes every message of at least the minimum type to a file, one flushed line
// each, so the file is complete up to the last message even after a crash.
class KITBASE_EXPORT FileLogHandler : public LogHandler
{
public:
    // Empties an existing file. Throws std::runtime_error when the file cannot be opened.
    FileLogHandler(const std::string& path, utils::LogEntry::Type minimumType);
    ~FileLogHandler() override;

    void AddMessage(utils::LogEntry::Type type, Category category, const std::string& message,
                    const std::string& caller) override;

private:
    utils::LogEntry::Type m_minimumType;
    std::ofstream m_file;
};

// Forwards to the console only messages whose type is above its level, for
// programs that want the console but not its chatter.
class KITBASE_EXPORT IgnorantHandler : public LogHandler
{
public:
    IgnorantHandler();
    explicit IgnorantHandler(utils::LogEntry::Type level);
    ~IgnorantHandler() override;

    void AddMessage(utils::LogEntry::Type type, Category category, const std::string& message,
                    const std::string& caller) override;

private:
    utils::LogEntry::Type m_level;
};

// Queues messages from any thread for one consumer thread to drain later
// (a GUI thread, for instance). Keeps every type.
class KITBASE_EXPORT PoolLogHandler : public LogHandler
{
public:
    PoolLogHandler();
    ~PoolLogHandler() override;

    void AddMessage(utils::LogEntry::Type type, Category category, const std::string& message,
                    const std::string& caller) override;

    // Hands every queued entry, also those added meanwhile, to the callback in
    // arrival order; an empty callback prints them on the console. The queue lock
    // is not held during the callback, and an entry is removed only after its
    // callback returned, so a throwing callback leaves it queued.
    void ProcessEntries(std::function<void(const Entry&)> callback);
    size_t GetEntryCount() const;

private:
    mutable std::mutex m_poolMutex;
    // A deque keeps references to the front valid while producers append.
    std::deque<Entry> m_entries;
};

// Front functions. With a handler the message goes to that handler only; without
// one, to every installed handler in installation order, or to the console when
// none is installed.
KITBASE_EXPORT void Debug(const std::string& message, const std::string& caller,
                          const std::shared_ptr<LogHandler>& handler = {});
KITBASE_EXPORT void Info(const std::string& message, const std::string& caller,
                         const std::shared_ptr<LogHandler>& handler = {});
KITBASE_EXPORT void Warn(const std::string& message, const std::string& caller,
                         const std::shared_ptr<LogHandler>& handler = {});
KITBASE_EXPORT void Fail(const std::string& message, const std::string& caller,
                         const std::shared_ptr<LogHandler>& handler = {});
KITBASE_EXPORT void Crash(const std::string& message, const std::string& caller,
                          const std::shared_ptr<LogHandler>& handler = {});

KITBASE_EXPORT void DebugC(Category category, const std::string& message, const std::string& caller,
                           const std::shared_ptr<LogHandler>& handler = {});
KITBASE_EXPORT void InfoC(Category category, const std::string& message, const std::string& caller,
                          const std::shared_ptr<LogHandler>& handler = {});
KITBASE_EXPORT void WarnC(Category category, const std::string& message, const std::string& caller,
                          const std::shared_ptr<LogHandler>& handler = {});
KITBASE_EXPORT void FailC(Category category, const std::string& message, const std::string& caller,
                          const std::shared_ptr<LogHandler>& handler = {});
KITBASE_EXPORT void CrashC(Category category, const std::string& message, const std::string& caller,
                           const std::shared_ptr<LogHandler>& handler = {});

// The process-wide handler list. Installing an object twice keeps one element;
// uninstalling an object that is not installed changes nothing.
KITBASE_EXPORT void InstallHandler(const std::shared_ptr<LogHandler>& handler);
KITBASE_EXPORT void UninstallHandler(const std::shared_ptr<LogHandler>& handler);
KITBASE_EXPORT void UninstallAllHandlers();

} // namespace ulog
