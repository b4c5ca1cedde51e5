/*
 * Routes log messages of five severities, each with a category, to sinks: to the handler passed
 * with the call if there is one, otherwise to every installed handler in order, otherwise to a
 * console handler. The installed handlers sit in an immutable list. Install and uninstall swap in
 * a new list under a mutex, while dispatch only copies the pointer, so handlers run without that
 * mutex held. Each handler's own mutex lets it take one message at a time. The file, threshold and
 * queueing handlers build an Entry for each message; the queueing one keeps entries until
 * ProcessEntries hands them to a callback or to the console.
 */
#include <kitbase/Log.h>

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace ulog {

namespace {

// Year-month-day and hour:minute:second; every line that these handlers format uses this time
// format.
const char* const HANDLER_TIME_FORMAT = "%Y-%m-%d %H:%M:%S";

// The console sink used when nothing is installed; also the target of
// IgnorantHandler and of an empty PoolLogHandler callback.
class DefaultLogHandler : public LogHandler
{
public:
    void AddMessage(utils::LogEntry::Type type, Category category, const std::string& message,
                    const std::string& caller) override
    {
        const std::string line = Entry(type, std::move(category), message, caller).ToString(HANDLER_TIME_FORMAT);
        // Severities that compare below Error go to standard output, Error and above to standard
        // error; endl flushes each line at once.
        std::ostream& stream = type < utils::LogEntry::Error ? std::cout : std::cerr;
        stream << line << std::endl;
    }
};

using HandlerList = std::vector<std::shared_ptr<LogHandler>>;

// The list is replaced, never changed in place: a dispatch copies the current
// pointer under the mutex and then calls the handlers without holding it, so
// installing from a handler or from another thread neither deadlocks nor races,
// and every handler stays alive for the duration of its call.
struct LogState
{
    // Lives as long as the state and bypasses the handler list; Dispatch falls back to it, and
    // ToConsole always targets it.
    std::shared_ptr<LogHandler> console = std::make_shared<DefaultLogHandler>();
    std::mutex listMutex;
    // Starts as an empty list rather than null, so Dispatch can dereference its snapshot without a
    // check.
    std::shared_ptr<const HandlerList> handlers = std::make_shared<const HandlerList>();
};

// Built on first use, so that logging from another static initialiser of this
// library works whatever the order of its source files; forced below at load at
// the latest, so libraries loaded later find it ready. Destroyed at unload.
LogState& State()
{
    static LogState state;
    return state;
}

// Initialising this global calls State() while the library loads, so the state exists even if
// nothing logs during static initialisation.
[[maybe_unused]] const bool g_stateBuilt = (State(), true);

} // namespace

namespace detail {

class Dispatcher
{
public:
    static void Call(LogHandler& handler, utils::LogEntry::Type type, const Category& category,
                     const std::string& message, const std::string& caller)
    {
        // Serialises calls into one handler across threads. std::mutex is not recursive, so an
        // AddMessage must not dispatch back to its own handler.
        std::lock_guard<std::mutex> lock(handler.m_mutex);
        handler.AddMessage(type, category, message, caller);
    }

    static void Dispatch(utils::LogEntry::Type type, const Category& category, const std::string& message,
                         const std::string& caller, const std::shared_ptr<LogHandler>& handler)
    {
        // An explicit handler receives the message alone; the installed handlers and the console
        // never see it.
        if (handler) {
            Call(*handler, type, category, message, caller);
            return;
        }
        std::shared_ptr<const HandlerList> handlers;
        {
            std::lock_guard<std::mutex> lock(State().listMutex);
            // The copied pointer keeps this list and its handlers alive, even if another thread
            // uninstalls them before the loop finishes.
            handlers = State().handlers;
        }
        // With nothing installed the message still reaches the console rather than being dropped.
        if (handlers->empty()) {
            Call(*State().console, type, category, message, caller);
            return;
        }
        for (const auto& installed : *handlers) {
            // InstallHandler accepts a null pointer, so null entries are skipped here.
            if (installed)
                Call(*installed, type, category, message, caller);
        }
    }

    static void ToConsole(utils::LogEntry::Type type, const Category& category, const std::string& message,
                          const std::string& caller)
    {
        Call(*State().console, type, category, message, caller);
    }
};

} // namespace detail

Entry::Entry(utils::LogEntry::Type type, Category category, const std::string& message, const std::string& caller)
    : utils::LogEntry(type, message, caller), m_category(std::move(category))
{
}

Entry::Entry(const Entry& other) = default;
Entry::Entry(Entry&& other) noexcept = default;
Entry& Entry::operator=(const Entry& other) = default;
Entry& Entry::operator=(Entry&& other) noexcept = default;
Entry::~Entry() = default;

std::string Entry::ToString(const std::string& timeFormat) const
{
    std::string line = utils::LogEntry::ToString(timeFormat);
    // The default category adds nothing, while category "Net" appends " <Net>" to the base line.
    if (m_category.Get() != "Default")
        line += " <" + m_category.Get() + ">";
    return line;
}

LogHandler::LogHandler() = default;
LogHandler::~LogHandler() = default;

FileLogHandler::FileLogHandler(const std::string& path, utils::LogEntry::Type minimumType)
    : m_minimumType(minimumType), m_file(path, std::ios::out)
{
    // Throwing leaves no handler with a closed stream; std::ios::out truncates an existing file.
    if (!m_file.is_open())
        throw std::runtime_error("Can not open file \"" + path + "\" for logging.");
}

FileLogHandler::~FileLogHandler() = default;

void FileLogHandler::AddMessage(utils::LogEntry::Type type, Category category, const std::string& message,
                                const std::string& caller)
{
    // A message of exactly the minimum type is kept; only lower ones are dropped.
    if (type < m_minimumType)
        return;
    // One write per line so a reader of the file never sees half a line.
    std::string line = Entry(type, std::move(category), message, caller).ToString(HANDLER_TIME_FORMAT);
    line += '\n';
    m_file.write(line.data(), static_cast<std::streamsize>(line.size()));
    m_file.flush();
}

IgnorantHandler::IgnorantHandler() : IgnorantHandler(utils::LogEntry::Info) {}
IgnorantHandler::IgnorantHandler(utils::LogEntry::Type level) : m_level(level) {}
IgnorantHandler::~IgnorantHandler() = default;

void IgnorantHandler::AddMessage(utils::LogEntry::Type type, Category category, const std::string& message,
                                 const std::string& caller)
{
    // Only types that compare above the level reach the console, so with the default Info level an
    // Info message is dropped.
    if (type > m_level)
        detail::Dispatcher::ToConsole(type, category, message, caller);
}

PoolLogHandler::PoolLogHandler() = default;
PoolLogHandler::~PoolLogHandler() = default;

void PoolLogHandler::AddMessage(utils::LogEntry::Type type, Category category, const std::string& message,
                                const std::string& caller)
{
    // The Entry is built before locking, so the pool lock covers only the push.
    Entry entry(type, std::move(category), message, caller);
    std::lock_guard<std::mutex> lock(m_poolMutex);
    m_entries.push_back(std::move(entry));
}

void PoolLogHandler::ProcessEntries(std::function<void(const Entry&)> callback)
{
    for (;;) {
        const Entry* front = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_poolMutex);
            if (m_entries.empty())
                return;
            // The entry stays queued while the callback runs, so GetEntryCount still counts it.
            // Because the lock is released, the callback can add to this pool, and anything it
            // adds is processed before the call returns.
            front = &m_entries.front();
        }
        if (callback)
            callback(*front);
        else
            detail::Dispatcher::ToConsole(front->GetType(), front->GetCategory(), front->GetMessage(),
                                          front->GetCaller());
        // Removed only after it has been handled, one entry per pass, until a pass finds the queue
        // empty.
        std::lock_guard<std::mutex> lock(m_poolMutex);
        m_entries.pop_front();
    }
}

size_t PoolLogHandler::GetEntryCount() const
{
    std::lock_guard<std::mutex> lock(m_poolMutex);
    return m_entries.size();
}

// This wrapper and the four after it fix the severity and use DEFAULT_CATEGORY; the C variants
// below take the category from the caller.
void Debug(const std::string& message, const std::string& caller, const std::shared_ptr<LogHandler>& handler)
{
    detail::Dispatcher::Dispatch(utils::LogEntry::Debug, DEFAULT_CATEGORY, message, caller, handler);
}

void Info(const std::string& message, const std::string& caller, const std::shared_ptr<LogHandler>& handler)
{
    detail::Dispatcher::Dispatch(utils::LogEntry::Info, DEFAULT_CATEGORY, message, caller, handler);
}

void Warn(const std::string& message, const std::string& caller, const std::shared_ptr<LogHandler>& handler)
{
    detail::Dispatcher::Dispatch(utils::LogEntry::Warning, DEFAULT_CATEGORY, message, caller, handler);
}

void Fail(const std::string& message, const std::string& caller, const std::shared_ptr<LogHandler>& handler)
{
    detail::Dispatcher::Dispatch(utils::LogEntry::Error, DEFAULT_CATEGORY, message, caller, handler);
}

void Crash(const std::string& message, const std::string& caller, const std::shared_ptr<LogHandler>& handler)
{
    detail::Dispatcher::Dispatch(utils::LogEntry::Critical, DEFAULT_CATEGORY, message, caller, handler);
}

void DebugC(Category category, const std::string& message, const std::string& caller,
            const std::shared_ptr<LogHandler>& handler)
{
    detail::Dispatcher::Dispatch(utils::LogEntry::Debug, category, message, caller, handler);
}

void InfoC(Category category, const std::string& message, const std::string& caller,
           const std::shared_ptr<LogHandler>& handler)
{
    detail::Dispatcher::Dispatch(utils::LogEntry::Info, category, message, caller, handler);
}

void WarnC(Category category, const std::string& message, const std::string& caller,
           const std::shared_ptr<LogHandler>& handler)
{
    detail::Dispatcher::Dispatch(utils::LogEntry::Warning, category, message, caller, handler);
}

void FailC(Category category, const std::string& message, const std::string& caller,
           const std::shared_ptr<LogHandler>& handler)
{
    detail::Dispatcher::Dispatch(utils::LogEntry::Error, category, message, caller, handler);
}

void CrashC(Category category, const std::string& message, const std::string& caller,
            const std::shared_ptr<LogHandler>& handler)
{
    detail::Dispatcher::Dispatch(utils::LogEntry::Critical, category, message, caller, handler);
}

// The replaced list is released after the mutex, so a handler whose destructor
// logs cannot deadlock on the list.
void InstallHandler(const std::shared_ptr<LogHandler>& handler)
{
    // Declared before the lock, so it is destroyed after the lock has been released; the
    // destructor of the last owner of a handler then runs outside the list mutex.
    std::shared_ptr<const HandlerList> previous;
    std::lock_guard<std::mutex> lock(State().listMutex);
    const HandlerList& current = *State().handlers;
    // shared_ptr equality compares pointers, so installing the same handler twice keeps one entry,
    // while an equal but separate handler object is added.
    if (std::find(current.begin(), current.end(), handler) != current.end())
        return;
    // A fresh copy with the handler appended; dispatches already holding the old list finish with
    // it unchanged.
    auto next = std::make_shared<HandlerList>(current);
    next->push_back(handler);
    previous = std::exchange(State().handlers, std::move(next));
}

void UninstallHandler(const std::shared_ptr<LogHandler>& handler)
{
    std::shared_ptr<const HandlerList> previous;
    std::lock_guard<std::mutex> lock(State().listMutex);
    const HandlerList& current = *State().handlers;
    const auto found = std::find(current.begin(), current.end(), handler);
    if (found == current.end())
        return;
    // The new list is the part before the match followed by the part after it; since install
    // refuses duplicates, no other copy remains.
    auto next = std::make_shared<HandlerList>(current.begin(), found);
    next->insert(next->end(), found + 1, current.end());
    previous = std::exchange(State().handlers, std::move(next));
}

void UninstallAllHandlers()
{
    std::shared_ptr<const HandlerList> previous;
    std::lock_guard<std::mutex> lock(State().listMutex);
    // With the list empty, later messages without an explicit handler go to the console.
    previous = std::exchange(State().handlers, std::make_shared<const HandlerList>());
}

} // namespace ulog
