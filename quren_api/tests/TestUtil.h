#pragma once

// Helpers shared by the quren_api tests. quren_api links no other deliverable,
// so these stand on the standard library and POSIX alone.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace quren_test {

// A fresh, empty scratch folder unique to the running test (tests run in
// parallel processes), under the test binary folder.
inline std::string ScratchFolder(const std::string& name = "scratch")
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : test)
        if (c == '/')
            c = '_';
    const std::string path = std::string(ORVO_TEST_BINARY_DIR) + "/" + test + "_" + name;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    std::filesystem::create_directories(path);
    return path;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Runs a shell command and returns its standard output; status gets the exit
// status (-1 when the command did not exit normally).
inline std::string RunCommand(const std::string& command, int* status = nullptr)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
    {
        if (status)
            *status = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int raw = pclose(pipe);
    if (status)
        *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

// Single-quoted for the shell, so any path survives a command line.
inline std::string ShellQuote(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs body in a forked child and returns what it returned; status gets the
// raw waitpid status. The child ends with _exit, so no test machinery of the
// parent runs twice.
inline std::string InChild(const std::function<std::string()>& body, int* status = nullptr)
{
    int fds[2];
    if (pipe(fds) != 0)
        return std::string();
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        const std::string result = body();
        size_t done = 0;
        while (done < result.size())
        {
            const ssize_t n = write(fds[1], result.data() + done, result.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string output;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int raw = 0;
    waitpid(pid, &raw, 0);
    if (status)
        *status = raw;
    return output;
}

// Drops to the user nobody (tests run as root, and root reads everything).
inline bool BecomeNobody()
{
    return setgid(65534) == 0 && setuid(65534) == 0;
}

// A child process that holds the file open until it is released or the
// object dies, for the "in use by another process" rules.
class FileHolder
{
public:
    explicit FileHolder(const std::string& path)
    {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            close(ready[0]);
            close(release[1]);
            const int fd = open(path.c_str(), O_RDONLY);
            const char ok = fd >= 0 ? '1' : '0';
            (void)!write(ready[1], &ok, 1);
            char c;
            (void)!read(release[0], &c, 1); // returns when the parent closes its end
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        char ok = '0';
        (void)!read(ready[0], &ok, 1);
        close(ready[0]);
        holding = ok == '1';
    }
    ~FileHolder() { Release(); }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    bool Holding() const { return holding; }

    // Ends the child and waits until it is gone.
    void Release()
    {
        if (pid <= 0)
            return;
        close(release[1]);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }

private:
    pid_t pid = -1;
    int release[2] = {-1, -1};
    bool holding = false;
};

} // namespace quren_test
