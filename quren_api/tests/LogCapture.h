#pragma once

// Collects what the library's text logger writes to standard output in this
// process. Each CTest case runs in a process of its own, so the capture can
// begin before the logger's first line.

#include <quren_api/diagnostics/FastDelayedConsole.h>

#include <TestWaits.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace quren_test {

class LogCapture
{
public:
    // path: a file the lines go to meanwhile.
    explicit LogCapture(std::string path) : file(std::move(path))
    {
        std::fflush(stdout);
        saved = dup(STDOUT_FILENO);
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            dup2(fd, STDOUT_FILENO);
            close(fd);
        }
        // The shared library starts the console writer when it is loaded;
        // the objects that tests link leave that to their process.
        static const bool started = (tav::StartFastDelayedConsole(), true);
        (void)started;
    }
    ~LogCapture()
    {
        std::fflush(stdout);
        if (saved >= 0)
        {
            dup2(saved, STDOUT_FILENO);
            close(saved);
        }
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything so far. The console writer hands lines out every 40 ms, later
    // on a busy machine: what was written before the call is waited for until
    // it is printed (bounded); the settle time is for lines that other threads
    // are about to write.
    std::string Text(int settleMilliseconds = 300, test_waits::Place where = {}) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (tav::GetFastDelayedConsole().PendingSentences() > 0)
        {
            if (std::chrono::steady_clock::now() >= until)
            {
                test_waits::RanOut(where, 30000);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(settleMilliseconds));
        std::fflush(stdout);
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // How many lines contain the text.
    int Count(const std::string& text, int settleMilliseconds = 300, test_waits::Place where = {}) const
    {
        const std::string all = Text(settleMilliseconds, where);
        int count = 0;
        for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size()))
            ++count;
        return count;
    }

    // Waits (bounded) until count lines contain the text; the count then.
    int WaitCount(const std::string& text, int count, int milliseconds = 30000,
                  test_waits::Place where = {}) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        int seen = Count(text, 0, where);
        while (seen < count && std::chrono::steady_clock::now() < until)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            seen = Count(text, 0, where);
        }
        if (seen < count)
            test_waits::RanOut(where, milliseconds);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return Count(text, 0);
    }

private:
    std::string file;
    int saved = -1;
};

} // namespace quren_test
