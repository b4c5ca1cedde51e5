#include <quren_api/diagnostics/ProcessHelpers.h>

#include <quren_api/diagnostics/StringHelpers.h>
#include <quren_api/diagnostics/detail/OpenFiles.h>
#include <quren_api/diagnostics/detail/ThreadNames.h>

#include <json/reader.h>
#include <json/value.h>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace tav {

namespace {

// How far LowerThreadPriority moves a thread: the Windows "below normal" is
// one step under normal; a few nice steps give the same mild preference.
constexpr int BELOW_NORMAL_NICE_STEP = 5;

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

std::uint32_t CurrentProcessId()
{
    return static_cast<std::uint32_t>(getpid());
}

std::uint32_t CurrentThreadId()
{
    return static_cast<std::uint32_t>(gettid());
}

void SetThreadName(std::thread::native_handle_type threadHandle, const std::string& name)
{
    detail::RememberThreadName(static_cast<unsigned long>(threadHandle), name);
    // The kernel refuses names longer than 15 bytes (and stops at a zero byte).
    const std::string shortName = name.substr(0, std::min(name.find('\0'), std::size_t(15)));
    pthread_setname_np(threadHandle, shortName.c_str());
}

void SetThreadName(std::thread::id threadId, const std::string& name)
{
    SetThreadName(static_cast<std::thread::native_handle_type>(ThreadIdToNumber(threadId)), name);
}

std::uint64_t ThreadIdToNumber(std::thread::id threadId)
{
    // libstdc++ writes the pthread handle in decimal; an id that names no
    // thread writes a sentence instead, which the strict parse refuses.
    std::ostringstream stream;
    stream << threadId;
    const std::string text = stream.str();
    std::size_t used = 0;
    const unsigned long long number = std::stoull(text, &used, 10);
    if (used != text.size() || threadId == std::thread::id())
        throw std::invalid_argument("ThreadIdToNumber: \"" + text + "\" names no thread");
    return number;
}

std::string GetEnvironmentString(const std::string& name)
{
    return Variable(name.c_str());
}

std::string ApplicationDataFolder()
{
    std::string folder = Variable("APPDATA");
    if (folder.empty())
        folder = Variable("XDG_CONFIG_HOME");
    if (folder.empty())
    {
        const std::string home = Variable("HOME");
        if (!home.empty())
            folder = home + "/.config";
    }
    return folder;
}

std::string ControlServiceDataFolder()
{
    const std::string base = ApplicationDataFolder();
    return base.empty() ? std::string("TarveskoQurenControl") : base + "/TarveskoQurenControl";
}

std::string FullPath(const std::string& path)
{
    if (path.empty())
        return std::string();
    return fs::absolute(path).string();
}

bool FileExists(const std::string& path)
{
    return fs::exists(fs::path(path));
}

bool ListDirectory(const std::string& folder, const std::string& extension, std::vector<std::string>& names,
                   bool directoriesOnly)
{
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec))
        return false;
    std::string wanted = extension == "*" ? std::string() : extension;
    if (!wanted.empty() && wanted[0] != '.')
        wanted.insert(0, ".");

    std::vector<std::string> taken;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    {
        if (directoriesOnly && !entry.is_directory(ec))
            continue;
        std::string name = entry.path().filename().string();
        if (!wanted.empty())
        {
            const std::size_t dot = name.rfind('.');
            if (dot == std::string::npos || name.compare(dot, std::string::npos, wanted) != 0)
                continue;
        }
        taken.push_back(std::move(name));
    }
    // The file system lists in hash order; callers rely on dated names coming
    // oldest first.
    std::sort(taken.begin(), taken.end());
    names.insert(names.end(), taken.begin(), taken.end());
    return true;
}

std::uint64_t DirectorySize(const std::string& folder)
{
    std::uint64_t total = 0;
    std::deque<std::string> queue{folder};
    while (!queue.empty())
    {
        const std::string current = queue.front();
        queue.pop_front();
        DIR* dir = opendir(current.c_str());
        if (!dir)
            return 0;
        const int dirFd = dirfd(dir);
        bool failed = false;
        for (;;)
        {
            errno = 0;
            const dirent* entry = readdir(dir);
            if (!entry)
            {
                failed = errno != 0;
                break;
            }
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            struct stat info;
            if (fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            {
                failed = true;
                break;
            }
            // A link is never a subfolder: following one to a parent folder
            // would make the walk endless.
            if (S_ISDIR(info.st_mode))
                queue.push_back(current + "/" + name);
            else if (S_ISREG(info.st_mode))
                total += static_cast<std::uint64_t>(info.st_size);
        }
        closedir(dir);
        if (failed)
            return 0;
    }
    return total;
}

bool RemoveDirectoryTree(const std::string& path)
{
    struct stat info;
    if (path.empty() || lstat(path.c_str(), &info) != 0)
        return false;
    if (S_ISDIR(info.st_mode) && detail::IsAnyFileBelowOpen(path))
        return false;
    std::error_code ec;
    fs::remove_all(path, ec);
    return !ec;
}

bool MoveLongPath(const std::string& from, const std::string& to)
{
    struct stat info;
    if (from.empty() || to.empty() || lstat(from.c_str(), &info) != 0)
        return false;
    // Linux would move a folder that a running process writes in; the target
    // refuses, and the old-log archive relies on that refusal.
    if (S_ISDIR(info.st_mode) && detail::IsAnyFileBelowOpen(from))
        return false;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL)
        return false; // EEXIST, EXDEV (another volume), ...
    // The file system does not know the flag: check, then rename. A plain
    // rename would replace an empty destination folder.
    struct stat target;
    if (lstat(to.c_str(), &target) == 0 || errno != ENOENT)
        return false;
    return std::rename(from.c_str(), to.c_str()) == 0;
}

void LowerThreadPriority()
{
    errno = 0;
    const int processNice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    if (errno != 0)
        return;
    const id_t self = static_cast<id_t>(gettid());
    const int threadNice = getpriority(PRIO_PROCESS, self);
    const int wanted = std::min(processNice + BELOW_NORMAL_NICE_STEP, 19);
    if (errno == 0 && threadNice < wanted)
        setpriority(PRIO_PROCESS, self, wanted);
}

LocalTime LocalTimeNow()
{
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
    const std::int64_t ticks =
        std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::int64_t seconds = ticks / 10000000;
    LocalTime time;
    const std::time_t t = static_cast<std::time_t>(seconds);
    localtime_r(&t, &time.calendar);
    time.millisecond = static_cast<int>(ticks / 10000 - seconds * 1000);
    return time;
}

std::string FormatLocalTime(const LocalTime& time, const std::string& format)
{
    std::string pattern = format;
    if (pattern.size() > 2 && pattern.find("%ms") != std::string::npos)
    {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%03d", time.millisecond);
        ReplaceAll(pattern, "%ms", digits);
    }
    // A text longer than 79 characters does not fit; strftime then writes
    // nothing usable and the result is empty.
    char buffer[80];
    const std::size_t n = std::strftime(buffer, sizeof buffer, pattern.c_str(), &time.calendar);
    return std::string(buffer, n);
}

std::string CurrentDateText()
{
    return FormatLocalTime(LocalTimeNow(), "%Y%m%d");
}

std::string CurrentHourText()
{
    return FormatLocalTime(LocalTimeNow(), "%H");
}

std::string CurrentMinuteSecondText()
{
    return FormatLocalTime(LocalTimeNow(), "%M%S");
}

std::string CurrentTimeText()
{
    return FormatLocalTime(LocalTimeNow(), "%H%M%S");
}

Json::Value ParseJson(const std::string& text, std::string& errors)
{
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string messages;
    bool ok = false;
    try
    {
        ok = reader->parse(text.data(), text.data() + text.size(), &value, &messages);
    }
    catch (const std::exception& e)
    {
        // jsoncpp throws past its nesting limit; a bad text must never raise.
        ok = false;
        messages = e.what();
    }
    if (ok)
    {
        errors.clear();
        return value;
    }
    errors = messages.empty() ? std::string("Parsing error encountered: ") : messages;
    return Json::Value();
}

} // namespace tav
