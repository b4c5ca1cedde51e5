/*
 * Finds the running program's folder and the per-user data folder on Linux, using /proc/self/exe,
 * environment variables and the password database; both results end with '/'.
 */
#include <OrvoViewer/Folders.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace orvo_viewer {

namespace {

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    // An unset variable and an empty one both give "", and callers treat the two alike.
    return value ? std::string(value) : std::string();
}

std::string HomeFromPasswordDatabase()
{
    // sysconf may return -1 for no limit, and 16384 bytes is then the starting size. On ERANGE the
    // buffer doubles, 16384 then 32768 and so on, until it reaches 1 MiB; a further ERANGE then
    // returns an empty home.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    for (;;)
    {
        passwd entry{};
        passwd* found = nullptr;
        const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (1u << 20))
        {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || !found || !found->pw_dir)
            return std::string();
        return found->pw_dir;
    }
}

} // namespace

std::string ExecutableFolder()
{
    // read_symlink grows its buffer as needed, so long paths are whole.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe");
    std::string folder = executable.parent_path().string();
    // For /usr/bin/app the parent is /usr/bin and a slash is added; for /app the parent is / and
    // is kept as it is.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

std::string DataFolder()
{
    std::string base = Variable("XDG_DATA_HOME");
    // A relative value is to be ignored, as the base-directory rules say.
    if (base.empty() || base.front() != '/')
    {
        std::string home = Variable("HOME");
        if (home.empty())
            home = HomeFromPasswordDatabase();
        if (home.empty())
            throw std::runtime_error("Can not find a folder for the program's data: neither XDG_DATA_HOME nor a "
                                     "home folder is known.");
        base = home + "/.local/share";
    }
    return base + "/OrvoViewer/";
}

} // namespace orvo_viewer
