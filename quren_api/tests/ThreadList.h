#pragma once

// The threads of this process as the kernel lists them. The tests find the
// library's threads by the names it gives them and see a joined thread gone
// from the list; test programs use this too, so it stands on the standard
// library alone.

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>

namespace quren_test {

// The kernel's ids of this process's threads.
inline std::set<pid_t> ThreadIds()
{
    std::set<pid_t> ids;
    std::error_code error;
    for (std::filesystem::directory_iterator task("/proc/self/task", error), end; !error && task != end;
         task.increment(error))
        ids.insert(static_cast<pid_t>(std::stol(task->path().filename().string())));
    return ids;
}

// A thread's name as the kernel keeps it; empty once the thread is gone.
inline std::string ThreadName(pid_t tid)
{
    std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// The calling thread's name as the kernel keeps it.
inline std::string CurrentThreadName()
{
    return ThreadName(gettid());
}

// The threads of this process that carry the name, cut to the kernel's 15
// bytes as the kernel cuts it.
inline std::set<pid_t> ThreadsNamed(const std::string& name)
{
    std::set<pid_t> named;
    for (const pid_t tid : ThreadIds())
        if (ThreadName(tid) == name.substr(0, 15))
            named.insert(tid);
    return named;
}

} // namespace quren_test
