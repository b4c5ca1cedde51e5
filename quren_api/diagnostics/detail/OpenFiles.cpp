/*
 * Scans /proc/<pid>/fd of every process this one can read for a symbolic link whose target lies
 * below the folder's resolved path. The unique_ptr handles close each opened directory on every
 * return.
 */
#include <quren_api/diagnostics/detail/OpenFiles.h>

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <memory>

namespace tav::detail {

namespace {

struct DirCloser
{
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// A '/' must follow the root, so "/a/bc" is not below "/a/b", and the folder itself open as a
// directory does not count.
bool IsBelow(const std::string& path, const std::string& root)
{
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

} // namespace

bool IsAnyFileBelowOpen(const std::string& folder)
{
    char resolved[PATH_MAX];
    // A folder that cannot be resolved, for example a missing one, counts as having no open files.
    if (!realpath(folder.c_str(), resolved))
        return false;
    const std::string root = resolved;

    DirHandle proc(opendir("/proc"));
    if (!proc)
        return false;
    while (const dirent* process = readdir(proc.get()))
    {
        if (!std::isdigit(static_cast<unsigned char>(process->d_name[0])))
            continue;
        const std::string fdFolder = std::string("/proc/") + process->d_name + "/fd";
        DirHandle fds(opendir(fdFolder.c_str()));
        if (!fds)
            continue; // gone, or not ours to read
        while (const dirent* fd = readdir(fds.get()))
        {
            if (fd->d_name[0] == '.')
                continue;
            char target[PATH_MAX];
            // Reads at most one byte less than the buffer, so the terminator always fits.
            const ssize_t n = readlinkat(dirfd(fds.get()), fd->d_name, target, sizeof target - 1);
            if (n <= 0)
                continue;
            target[n] = '\0';
            // /proc gives the canonical path the file was opened under.
            if (IsBelow(target, root))
                return true;
        }
    }
    return false;
}

} // namespace tav::detail

