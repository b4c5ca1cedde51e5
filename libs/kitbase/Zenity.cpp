/*
 * Runs zenity as a child process through posix_spawnp and sends its standard output into a pipe
 * that the parent reads to end of file. It then reaps the child and maps its exit status to an
 * answer. A display check comes first, g_zenityMutex lets one run proceed at a time, and each
 * failure is logged under the caller's name.
 */
#include <kitbase/Zenity.h>

#include <kitbase/Log.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to the child, so zenity inherits DISPLAY and WAYLAND_DISPLAY along with the rest of the
// environment.
extern char** environ;

namespace utils {

namespace {

// One zenity window at a time in the whole process, whoever asks for it.
std::mutex g_zenityMutex;

void CloseDescriptor(int fd)
{
    while (close(fd) != 0 && errno == EINTR) {
    }
}

} // namespace

std::optional<std::string> RunZenity(const std::vector<std::string>& arguments, const char* caller)
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // Either variable, set and non-empty, is enough.
    if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0')) {
        ulog::Fail("No display to show the dialog on.", caller);
        return std::nullopt;
    }

    std::lock_guard<std::mutex> lock(g_zenityMutex);
    int fds[2];
    // Both ends close on exec; the child gets the write end only through the dup2 onto its
    // standard output, which stays open.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        ulog::Fail(std::string("Could not create a pipe for zenity: ") + std::strerror(errno), caller);
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // zenity's standard input is /dev/null, so it never reads from the parent's input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("zenity"));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "zenity", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must be closed at once: while it is open, the read below
    // never sees end of file and the loop would not finish.
    CloseDescriptor(fds[1]);
    if (spawned != 0) {
        CloseDescriptor(fds[0]);
        ulog::Fail(std::string("Could not run zenity: ") + std::strerror(spawned), caller);
        return std::nullopt;
    }

    std::string answer;
    char buffer[4096];
    for (;;) {
        // Retries when a signal interrupts the read; any other error ends the loop with what was
        // read so far.
        const ssize_t n = read(fds[0], buffer, sizeof(buffer));
        if (n > 0)
            answer.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    CloseDescriptor(fds[0]);

    int status = 0;
    pid_t waited;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited < 0) {
        ulog::Fail(std::string("Could not wait for zenity: ") + std::strerror(errno), caller);
        return std::nullopt;
    }
    if (!WIFEXITED(status)) {
        ulog::Fail("zenity was ended by signal " + std::to_string(WTERMSIG(status)) + ".", caller);
        return std::nullopt;
    }
    // 1 is zenity's answer to Cancel or to closing the window.
    if (WEXITSTATUS(status) == 1)
        return std::nullopt;
    if (WEXITSTATUS(status) != 0) {
        ulog::Fail("zenity ended with status " + std::to_string(WEXITSTATUS(status)) + ".", caller);
        return std::nullopt;
    }
    // One trailing line end is removed: "/data/scans\n" becomes "/data/scans".
    if (!answer.empty() && answer.back() == '\n')
        answer.pop_back();
    if (answer.empty())
        return std::nullopt;
    return answer;
}

} // namespace utils
