#pragma once

// One log-recording handler for the tests of every library: installs itself as
// the only handler for its lifetime and keeps what reaches it, so a test can
// check the exact messages an operation logs. Header-only and free of GL, so
// tests that need no context can use it too.

#include <kitbase/Log.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvo_test {

struct LogMessage
{
    utils::LogEntry::Type type;
    std::string category;
    std::string message;
    std::string caller;
};

class LogRecorder
{
public:
    LogRecorder() : m_handler(std::make_shared<Handler>())
    {
        ulog::UninstallAllHandlers();
        ulog::InstallHandler(m_handler);
    }
    ~LogRecorder() { ulog::UninstallAllHandlers(); }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    std::vector<LogMessage> Messages() const { return m_handler->Messages(); }
    size_t Count() const { return Messages().size(); }
    void Clear() { m_handler->Clear(); }

    // Messages of exactly that type, text and caller.
    size_t Count(utils::LogEntry::Type type, const std::string& message, const std::string& caller) const
    {
        size_t count = 0;
        for (const LogMessage& m : Messages())
            if (m.type == type && m.message == message && m.caller == caller)
                ++count;
        return count;
    }

    // Messages of that type whose text contains every one of the pieces.
    size_t CountContaining(utils::LogEntry::Type type, const std::vector<std::string>& pieces) const
    {
        size_t count = 0;
        for (const LogMessage& m : Messages()) {
            bool all = m.type == type;
            for (const std::string& piece : pieces)
                all = all && m.message.find(piece) != std::string::npos;
            count += all ? 1 : 0;
        }
        return count;
    }

    // All messages, one per line, for failure output.
    std::string Dump() const
    {
        std::string text;
        for (const LogMessage& m : Messages())
            text += "[" + std::to_string(static_cast<int>(m.type)) + "] " + m.caller + ": " + m.message + "\n";
        return text;
    }

private:
    // The dispatch serialises AddMessage; the extra lock is for the test thread
    // reading while others log.
    class Handler : public ulog::LogHandler
    {
    public:
        void AddMessage(utils::LogEntry::Type type, ulog::Category category, const std::string& message,
                        const std::string& caller) override
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_messages.push_back({type, category.Get(), message, caller});
        }
        std::vector<LogMessage> Messages() const
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_messages;
        }
        void Clear()
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_messages.clear();
        }

    private:
        mutable std::mutex m_mutex;
        std::vector<LogMessage> m_messages;
    };

    std::shared_ptr<Handler> m_handler;
};

} // namespace orvo_test
