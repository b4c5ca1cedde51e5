#pragma once

// Captures the library's "[log]" lines inside the test process: standard
// output (where the console writer prints) goes to a file while the object
// lives. Lines of other tests of the executable may appear too; callers pick
// theirs by a text they contain.

#include <quren_api/diagnostics/FastDelayedConsole.h>

#include <TestWaits.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quren_test {

class LogLines
{
public:
    LogLines()
    {
        // Console log files go to the test tree, not the working folder.
        setenv("TAV_LOG_FILES_DIR", ORVO_TEST_BINARY_DIR "/quren_log_lines", 0);
        tav::StartFastDelayedConsole();
        std::fflush(stdout);
        path = std::string(ORVO_TEST_BINARY_DIR) + "/log_lines_" + std::to_string(getpid()) + ".txt";
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        saved = dup(STDOUT_FILENO);
        dup2(fd, STDOUT_FILENO);
        close(fd);
    }

    // What was captured (the test's own failure messages among it) goes on
    // to the real standard output.
    ~LogLines()
    {
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
        std::ifstream in(path);
        std::cout << in.rdbuf() << std::flush;
        unlink(path.c_str());
    }

    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    // The captured lines that contain text, once at least count of them
    // arrived or 30 s passed (the console writer prints asynchronously).
    std::vector<std::string> Lines(const std::string& text, std::size_t count = 1,
                                   test_waits::Place where = {}) const
    {
        std::vector<std::string> found;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do
        {
            found = Matching(text);
            if (found.size() >= count)
                return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < deadline);
        test_waits::RanOut(where, 30000);
        return found;
    }

    // Lets pending lines reach the file, then counts without waiting for more.
    std::size_t Count(const std::string& text, test_waits::Place where = {}) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (tav::GetFastDelayedConsole().PendingSentences() > 0)
        {
            if (std::chrono::steady_clock::now() >= deadline)
            {
                test_waits::RanOut(where, 30000);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return Matching(text).size();
    }

private:
    std::vector<std::string> Matching(const std::string& text) const
    {
        std::fflush(stdout);
        std::ifstream in(path);
        std::vector<std::string> found;
        std::string line;
        while (std::getline(in, line))
            if (line.find(text) != std::string::npos)
                found.push_back(line);
        return found;
    }

    std::string path;
    int saved = -1;
};

} // namespace quren_test
