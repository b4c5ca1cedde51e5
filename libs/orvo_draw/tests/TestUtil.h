/*
 * Shared test helpers. ScratchPath gives a file path unique to the running test under the test
 * binary directory. Run collects a shell command's standard output and exit code through a pipe.
 * LogCapture swaps every installed log handler for a mutex-guarded recorder while it lives.
 * MatNear and VecNear compare glm values within a tolerance and report the first element outside
 * it. None of the helpers keep state between calls apart from what a LogCapture owns.
 */
#pragma once

#include <kitbase/Log.h>

#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace orvo_draw_test {

// A scratch path unique to the running test, so that tests run in parallel
// processes never share a file.
inline std::string ScratchPath(const std::string& name)
{
    // current_test_info() is null when no test is running, so ScratchPath may only be called from
    // a test body or fixture.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = std::string(info->test_suite_name()) + "_" + info->name();
    // Parameterised names contain '/', which would otherwise put the file in a subdirectory: suite
    // "P/Suite" and test "Case/0" become "P_Suite_Case_0".
    for (char& c : test)
        if (c == '/')
            c = '_';
    return std::string(ORVO_TEST_BINARY_DIR) + "/" + test + "_" + name;
}

// Runs a command and returns its standard output; status gets the exit code.
inline std::string Run(const std::string& command, int* status = nullptr)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    // A pipe that cannot be opened gives empty output and status -1, the same status an abnormal
    // exit gives.
    if (!pipe)
    {
        if (status)
            *status = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    // Reads to end of file in 4096-byte chunks; only standard output is captured unless the
    // command itself adds 2>&1.
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, n);
    const int rc = pclose(pipe);
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return output;
}

struct LogMessage
{
    utils::LogEntry::Type type;
    std::string message;
    std::string caller;
};

// Installs itself as the only log handler for its lifetime and records what
// reaches it.
class LogCapture
{
public:
    LogCapture()
        : handler(std::make_shared<Recorder>())
    {
        // Uninstalling first makes the recorder the only handler; the destructor uninstalls all,
        // so handlers that were present before the capture are not put back.
        ulog::UninstallAllHandlers();
        ulog::InstallHandler(handler);
    }
    ~LogCapture() { ulog::UninstallAllHandlers(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Returns a copy taken under the lock, so the caller can iterate it while other threads keep
    // logging.
    std::vector<LogMessage> Messages() const { return handler->Messages(); }
    void Clear() { handler->Clear(); }

private:
    class Recorder : public ulog::LogHandler
    {
    public:
        void AddMessage(utils::LogEntry::Type type, ulog::Category, const std::string& message,
                        const std::string& caller) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            messages.push_back({type, message, caller});
        }
        std::vector<LogMessage> Messages() const
        {
            std::lock_guard<std::mutex> lock(mutex);
            return messages;
        }
        void Clear()
        {
            std::lock_guard<std::mutex> lock(mutex);
            messages.clear();
        }

    private:
        // Mutable so that the const Messages can lock it.
        mutable std::mutex mutex;
        std::vector<LogMessage> messages;
    };

    std::shared_ptr<Recorder> handler;
};

template <int C, int R>
::testing::AssertionResult MatNear(const glm::mat<C, R, float, glm::defaultp>& a,
                                   const glm::mat<C, R, float, glm::defaultp>& b, float tolerance)
{
    for (int c = 0; c < C; ++c)
        for (int r = 0; r < R; ++r)
            if (!(std::abs(a[c][r] - b[c][r]) <= tolerance))
                return ::testing::AssertionFailure()
                       << "element [" << c << "][" << r << "]: " << a[c][r] << " vs " << b[c][r];
    return ::testing::AssertionSuccess();
}

template <int N>
::testing::AssertionResult VecNear(const glm::vec<N, float, glm::defaultp>& a,
                                   const glm::vec<N, float, glm::defaultp>& b, float tolerance)
{
    for (int i = 0; i < N; ++i)
        if (!(std::abs(a[i] - b[i]) <= tolerance))
        {
            // The message gives the index and both whole vectors, e.g. "component 1: (0, 2, 0) vs
            // (0, 2.5, 0)".
            auto failure = ::testing::AssertionFailure() << "component " << i << ": (";
            for (int j = 0; j < N; ++j)
                failure << a[j] << (j + 1 < N ? ", " : ") vs (");
            for (int j = 0; j < N; ++j)
                failure << b[j] << (j + 1 < N ? ", " : ")");
            return failure;
        }
    return ::testing::AssertionSuccess();
}

} // namespace orvo_draw_test
