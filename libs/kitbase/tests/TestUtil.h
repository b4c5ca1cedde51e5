#pragma once

#include <kitbase/Log.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

namespace kitbase_test {

// A scratch path unique to the running test, so that tests run in parallel
// processes never share a file.
inline std::string ScratchPath(const std::string& name)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : test)
        if (c == '/')
            c = '_';
    return std::string(ORVO_TEST_BINARY_DIR) + "/" + test + "_" + name;
}

inline std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

inline std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// Replaces the handlers' time field "(YYYY-MM-DD HH:MM:SS)" by "(T)"; a line
// whose time field has another shape keeps it, so the comparison then fails.
inline std::string StripTime(const std::string& line)
{
    static const std::regex TIME(R"(\(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\))");
    return std::regex_replace(line, TIME, "(T)", std::regex_constants::format_first_only);
}

// Runs a shell command and returns its standard output; status gets the exit code.
inline std::string RunCommand(const std::string& command, int* status = nullptr)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status)
            *status = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, n);
    const int rc = pclose(pipe);
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return output;
}

inline bool HaveTool(const std::string& tool)
{
    int status = 0;
    RunCommand("command -v " + tool + " >/dev/null 2>&1", &status);
    return status == 0;
}

// Records what reaches it. The dispatch serialises AddMessage; the extra lock is
// for the test thread reading while others log.
class RecordingHandler : public ulog::LogHandler
{
public:
    struct Message
    {
        utils::LogEntry::Type type;
        std::string category;
        std::string message;
        std::string caller;
    };

    void AddMessage(utils::LogEntry::Type type, ulog::Category category, const std::string& message,
                    const std::string& caller) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back({type, category.Get(), message, caller});
    }

    std::vector<Message> Messages() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Message> m_messages;
};

// Every test starts and ends with the console as the only sink.
class LogStateFixture : public ::testing::Test
{
protected:
    void SetUp() override { ulog::UninstallAllHandlers(); }
    void TearDown() override { ulog::UninstallAllHandlers(); }
};

} // namespace kitbase_test
