#pragma once

// Runs a test program as a child process with its own environment and
// collects what it writes. Its standard output is a pipe or a pseudo-terminal
// (for the console colours, which go only to terminals).

#include <pty.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace quren_test {

struct ChildResult
{
    int status = -1; // exit status; -1 when it did not exit normally
    int signal = 0;  // the signal that ended it, if one did
    std::string out;
    std::string err;
};

struct ChildOptions
{
    // Variables to set; std::nullopt removes the variable.
    std::map<std::string, std::optional<std::string>> env;
    bool terminal = false;     // standard output on a pseudo-terminal
    std::string stdoutFile;    // standard output into this file instead
};

inline ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                            const ChildOptions& options = {})
{
    ChildResult result;
    int outRead = -1;
    int outWrite = -1;
    int errPipe[2];
    if (pipe(errPipe) != 0)
        return result;
    if (options.terminal)
    {
        int master = -1;
        int slave = -1;
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0)
            return result;
        outRead = master;
        outWrite = slave;
    }
    else if (options.stdoutFile.empty())
    {
        int outPipe[2];
        if (pipe(outPipe) != 0)
            return result;
        outRead = outPipe[0];
        outWrite = outPipe[1];
    }

    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
    {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!options.env.count(name))
            envText.push_back(entry);
    }
    for (const auto& [name, value] : options.env)
        if (value)
            envText.push_back(name + "=" + *value);
    std::vector<char*> envp;
    for (auto& entry : envText)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText{program};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : argText)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0)
    {
        if (options.terminal)
            setsid();
        if (outWrite >= 0)
            dup2(outWrite, STDOUT_FILENO);
        else
        {
            FILE* file = std::fopen(options.stdoutFile.c_str(), "w");
            if (file)
                dup2(fileno(file), STDOUT_FILENO);
        }
        dup2(errPipe[1], STDERR_FILENO);
        if (outRead >= 0)
            close(outRead);
        close(errPipe[0]);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    if (outWrite >= 0)
        close(outWrite);
    close(errPipe[1]);

    pollfd fds[2] = {{outRead, POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = (outRead >= 0 ? 1 : 0) + 1;
    if (outRead < 0)
        fds[0].fd = -1;
    while (open > 0)
    {
        if (poll(fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i)
        {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0)
            {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            // End of file, or EIO on a terminal whose other side has closed.
            close(fds[i].fd);
            fds[i].fd = -1;
            --open;
        }
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    if (WIFEXITED(raw))
        result.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        result.signal = WTERMSIG(raw);
    return result;
}

// Starts a child that runs beside the test; its standard output and error go
// to files. WaitChild returns its exit status (-1 when it did not exit).
inline pid_t StartChild(const std::string& program, const std::vector<std::string>& args,
                        const std::map<std::string, std::optional<std::string>>& env, const std::string& outFile,
                        const std::string& errFile)
{
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
    {
        const std::string entry = *e;
        if (!env.count(entry.substr(0, entry.find('='))))
            envText.push_back(entry);
    }
    for (const auto& [name, value] : env)
        if (value)
            envText.push_back(name + "=" + *value);
    std::vector<char*> envp;
    for (auto& entry : envText)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText{program};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : argText)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        FILE* out = std::fopen(outFile.c_str(), "w");
        FILE* err = std::fopen(errFile.c_str(), "w");
        if (out)
            dup2(fileno(out), STDOUT_FILENO);
        if (err)
            dup2(fileno(err), STDERR_FILENO);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

inline int WaitChild(pid_t pid)
{
    int raw = 0;
    if (waitpid(pid, &raw, 0) != pid)
        return -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

#ifdef QUREN_TEST_PROGRAM_DiagnosticsChild
// The logging child with its log root; TAV_API_LOG_FILES_DIR is removed so
// that the root is exactly the given folder.
inline ChildResult RunDiagnostics(const std::string& root, const std::vector<std::string>& args,
                                  ChildOptions options = {})
{
    options.env.emplace("TAV_LOG_FILES_DIR", root);
    options.env.emplace("TAV_API_LOG_FILES_DIR", std::nullopt);
    return RunChild(QUREN_TEST_PROGRAM_DiagnosticsChild, args, options);
}
#endif

// The value of "name=value" lines in a child's report.
inline std::string ReportValue(const std::string& report, const std::string& name)
{
    const std::string key = name + "=";
    std::size_t at = 0;
    while ((at = report.find(key, at)) != std::string::npos)
    {
        if (at == 0 || report[at - 1] == '\n')
        {
            const std::size_t end = report.find('\n', at);
            return report.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
        }
        at += key.size();
    }
    return std::string();
}

} // namespace quren_test
