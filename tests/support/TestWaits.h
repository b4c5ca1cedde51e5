#pragma once

// What every test's waits share: where a wait ran to its bound.
//
// A wait for something that must happen returns whether it did, and that
// result may not be dropped ([[nodiscard]] on every such helper): a wait whose
// condition can never hold in a passing run must fail, not just cost its
// bound. A wait that runs out says so on standard error, with the place that
// waited and the bound; when ORVO_WAIT_REPORT names a file, the same line goes
// there too, with the running test, appended in one write so that the tests
// of a whole parallel pass can share the file. A pass with that set lists
// every wait that ran to its bound: in a passing pass, only the waits that
// check that something does not happen, which say so at their call.
//
// Standard library and POSIX only: the child programs include it too.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace test_waits {

// The source place of a call: a defaulted parameter of this type is filled in
// with the caller's file and line.
struct Place
{
    Place(const char* file_ = __builtin_FILE(), int line_ = __builtin_LINE()) : file(file_), line(line_) {}
    const char* file;
    int line;
};

// The running test as ctest started it (its --gtest_filter), else the program.
inline std::string RunningTest()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string program;
    for (std::size_t at = 0; at < all.size();)
    {
        const std::string argument = all.c_str() + at;
        if (at == 0)
            program = argument.substr(argument.rfind('/') + 1);
        const std::string filter = "--gtest_filter=";
        if (argument.compare(0, filter.size(), filter) == 0)
            return argument.substr(filter.size());
        at += argument.size() + 1;
    }
    return program;
}

// Tells that the wait at where ran to its bound without its condition holding.
inline void RanOut(const Place& where, long long boundMilliseconds)
{
    const char* slash = std::strrchr(where.file, '/');
    const std::string line = "wait ran out after " + std::to_string(boundMilliseconds) + " ms at " +
                             (slash ? slash + 1 : where.file) + ":" + std::to_string(where.line);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    if (const char* path = std::getenv("ORVO_WAIT_REPORT"))
    {
        const std::string entry = line + " in " + RunningTest() + "\n";
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0)
        {
            // One write of a short line: O_APPEND keeps it whole beside other processes.
            [[maybe_unused]] const ssize_t written = ::write(fd, entry.data(), entry.size());
            ::close(fd);
        }
    }
}

} // namespace test_waits
