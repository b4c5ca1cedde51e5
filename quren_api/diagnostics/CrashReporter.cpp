#include <quren_api/diagnostics/CrashReporter.h>

#include <quren_api/diagnostics/detail/ThreadNames.h>

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/filesystem/path.hpp>

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <locale>
#include <mutex>
#include <new>
#include <sstream>
#include <typeinfo>

// The Linux form of the reporter: signal handlers, the terminate handler and
// the new handler write a text crash report as the dump file. Everything the
// handler needs is prepared beforehand, because a handler may run in a
// signal context where only async-signal-safe calls are allowed: it opens,
// lists, deletes and writes files with plain system calls, formats numbers
// into fixed buffers and never allocates or locks.

namespace tav {

namespace {

constexpr char DUMP_PREFIX[] = "Tav_";
constexpr char DUMP_EXTENSION[] = ".dmp";
constexpr char MESSAGE_PREFIX[] = "CrashReport Msg: ";
constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
// Installed once and kept after Stop, as on the target platform; after Stop
// they end the process by the default action without a report.
constexpr int END_SIGNALS[] = {SIGINT, SIGTERM, SIGABRT};
constexpr std::size_t MAX_OLD_DUMPS = 4096;
constexpr std::size_t MAX_FRAMES = 64;
constexpr std::size_t ALT_STACK_BYTES = 256 * 1024;

// ---------------------------------------------------------------------------
// Process-wide settings, written by Configure, Start and Stop under one mutex:
// every factory construction configures the reporter, possibly on several
// threads at once.

struct Settings
{
    std::wstring folder;
    int maxCount = 0;
    int dumpType = 0;
    bool messages = false;
};

std::mutex g_mutex;
Settings g_settings;

struct SavedHandlers
{
    struct sigaction faults[sizeof FAULT_SIGNALS / sizeof FAULT_SIGNALS[0]];
    std::terminate_handler terminate = nullptr;
    std::new_handler newHandler = nullptr;
    bool saved = false;
};
SavedHandlers g_saved;
bool g_endSignalsInstalled = false;

// What the crash handler reads. Configure fills the spare one of two records
// and publishes it with one atomic store; the handler takes no lock.
struct Snapshot
{
    char folder[PATH_MAX];  // UTF-8 bytes, zero-terminated; empty: beside the executable
    bool folderTooLong;     // the configured folder does not fit a path
    char exePath[PATH_MAX]; // /proc/self/exe
    std::size_t exeNameOffset;
    long utcOffset; // seconds east of UTC, fixed when the record was made
    int maxCount;
    int dumpType;
    bool messages;
};
Snapshot g_snapshots[2];
std::atomic<Snapshot*> g_published{nullptr};

// True while the handlers in place are the reporter's own.
std::atomic<bool> g_active{false};
// The thread that is writing the report; 0 before any crash.
std::atomic<pid_t> g_crashingThread{0};

// Fixed work space of the handler.
struct OldDump
{
    char name[256];
    struct timespec modified;
};
OldDump g_oldDumps[MAX_OLD_DUMPS];
char g_pathBuffer[PATH_MAX + 512];
char g_folderBuffer[PATH_MAX];

// ---------------------------------------------------------------------------
// Async-signal-safe text building.

class Text
{
public:
    Text(char* buffer, std::size_t size)
        : data(buffer)
        , capacity(size)
    {
        data[0] = '\0';
    }

    Text& Add(const char* text)
    {
        while (*text && length + 1 < capacity)
            data[length++] = *text++;
        data[length] = '\0';
        return *this;
    }
    Text& Add(const char* text, std::size_t n)
    {
        for (std::size_t i = 0; i < n && length + 1 < capacity; ++i)
            data[length++] = text[i];
        data[length] = '\0';
        return *this;
    }
    Text& Number(long long value, unsigned width = 0)
    {
        char digits[24];
        std::size_t n = 0;
        const bool negative = value < 0;
        unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
        do
        {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v && n < sizeof digits);
        while (n < width && n < sizeof digits)
            digits[n++] = '0';
        if (negative)
            Add("-");
        for (std::size_t i = n; i > 0; --i)
            Add(&digits[i - 1], 1);
        return *this;
    }
    Text& Hex(unsigned long long value)
    {
        char digits[20];
        int n = 0;
        do
        {
            digits[n++] = "0123456789abcdef"[value & 15];
            value >>= 4;
        } while (value);
        Add("0x");
        while (n)
            Add(&digits[--n], 1);
        return *this;
    }

    const char* Get() const { return data; }
    std::size_t Length() const { return length; }
    bool Full() const { return length + 1 >= capacity; }

private:
    char* data;
    std::size_t capacity;
    std::size_t length = 0;
};

void WriteAll(int fd, const char* data, std::size_t n)
{
    while (n > 0)
    {
        const ssize_t written = write(fd, data, n);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        n -= static_cast<std::size_t>(written);
    }
}

void WriteText(int fd, const Text& text)
{
    WriteAll(fd, text.Get(), text.Length());
}

void HandlerMessage(const Snapshot* snapshot, const char* message, const char* path = nullptr)
{
    if (!snapshot || !snapshot->messages)
        return;
    char buffer[PATH_MAX + 600];
    Text line(buffer, sizeof buffer);
    line.Add(MESSAGE_PREFIX).Add(message);
    if (path)
        line.Add(path);
    line.Add("\n");
    WriteText(STDOUT_FILENO, line);
}

const char* SignalName(int sig)
{
    switch (sig)
    {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "signal";
    }
}

const char* ErrorName(int error)
{
    switch (error)
    {
    case EACCES: return "Permission denied";
    case EEXIST: return "File exists";
    case ENOENT: return "No such file or directory";
    case ENOTDIR: return "Not a directory";
    case ENOSPC: return "No space left on device";
    case EROFS: return "Read-only file system";
    case ENAMETOOLONG: return "File name too long";
    default: return "Input/output error";
    }
}

// Civil date from days since 1970-01-01 (proleptic Gregorian); localtime_r is
// not async-signal-safe, so the offset was fixed in advance.
void CivilFromDays(long long days, long long& year, int& month, int& day)
{
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

// "%Y-%m-%d_%H-%M-%S" (separators given) of the local time now.
void AddLocalTime(Text& text, const Snapshot* snapshot, char dateSeparator, char middle, char timeSeparator)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    long long seconds = static_cast<long long>(now.tv_sec) + (snapshot ? snapshot->utcOffset : 0);
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    if (rest < 0)
    {
        rest += 86400;
        --days;
    }
    long long year;
    int month, day;
    CivilFromDays(days, year, month, day);
    const char ds[2] = {dateSeparator, 0}, ms[2] = {middle, 0}, ts[2] = {timeSeparator, 0};
    text.Number(year, 4).Add(ds).Number(month, 2).Add(ds).Number(day, 2).Add(ms);
    text.Number(rest / 3600, 2).Add(ts).Number(rest / 60 % 60, 2).Add(ts).Number(rest % 60, 2);
}

// mkdir -p with plain system calls; false with errno set on failure.
bool MakeFolders(const char* folder)
{
    Text path(g_folderBuffer, sizeof g_folderBuffer);
    path.Add(folder);
    if (path.Full())
    {
        errno = ENAMETOOLONG;
        return false;
    }
    char* p = g_folderBuffer;
    for (std::size_t i = 1; p[i]; ++i)
    {
        if (p[i] != '/')
            continue;
        p[i] = '\0';
        if (mkdir(p, 0755) != 0 && errno != EEXIST)
        {
            p[i] = '/';
            return false;
        }
        p[i] = '/';
    }
    if (mkdir(p, 0755) != 0 && errno != EEXIST)
        return false;
    struct stat info;
    if (stat(p, &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode))
    {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

bool IsOldDumpName(const char* name)
{
    const std::size_t n = std::strlen(name);
    if (std::strncmp(name, DUMP_PREFIX, sizeof DUMP_PREFIX - 1) != 0)
        return false;
    const char* dot = std::strrchr(name, '.');
    return dot && std::strcmp(dot, DUMP_EXTENSION) == 0 && n < sizeof OldDump::name;
}

bool Older(const OldDump& a, const OldDump& b)
{
    return a.modified.tv_sec != b.modified.tv_sec ? a.modified.tv_sec < b.modified.tv_sec
                                                  : a.modified.tv_nsec < b.modified.tv_nsec;
}

// Keeps the folder at most maxCount dumps, the new one included: deletes the
// oldest "Tav_*.dmp" regular files (of any program). Failures are ignored.
void PruneOldDumps(const char* folder, int maxCount)
{
    const int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    std::size_t count = 0;
    alignas(8) char entries[8192];
    for (;;)
    {
        const long n = syscall(SYS_getdents64, dir, entries, sizeof entries);
        if (n <= 0)
            break;
        for (long at = 0; at < n;)
        {
            struct Entry
            {
                unsigned long long inode;
                long long offset;
                unsigned short length;
                unsigned char type;
                char name[1];
            };
            const auto* entry = reinterpret_cast<const Entry*>(entries + at);
            at += entry->length;
            if (!IsOldDumpName(entry->name) || count == MAX_OLD_DUMPS)
                continue;
            struct stat info;
            // A link is no old dump: it is neither counted nor deleted.
            if (fstatat(dir, entry->name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
                continue;
            Text name(g_oldDumps[count].name, sizeof OldDump::name);
            name.Add(entry->name);
            g_oldDumps[count].modified = info.st_mtim;
            ++count;
        }
    }
    // Insertion sort: no allocation, and the list is short.
    for (std::size_t i = 1; i < count; ++i)
        for (std::size_t j = i; j > 0 && Older(g_oldDumps[j], g_oldDumps[j - 1]); --j)
        {
            OldDump swap = g_oldDumps[j];
            g_oldDumps[j] = g_oldDumps[j - 1];
            g_oldDumps[j - 1] = swap;
        }
    const long long excess = static_cast<long long>(count) - maxCount + 1;
    for (long long i = 0; i < excess && i < static_cast<long long>(count); ++i)
        unlinkat(dir, g_oldDumps[i].name, 0);
    close(dir);
}

void CopyFile(int to, const char* from)
{
    const int fd = open(from, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char buffer[4096];
    for (;;)
    {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        WriteAll(to, buffer, static_cast<std::size_t>(n));
    }
    close(fd);
}

void WriteReport(int fd, const Snapshot* snapshot, int sig, const siginfo_t* info, const char* cause)
{
    char buffer[PATH_MAX + 512];
    {
        Text head(buffer, sizeof buffer);
        head.Add("Crash report\nsignal: ").Number(sig).Add(" (").Add(SignalName(sig)).Add(")\n");
        if (info)
        {
            head.Add("si_code: ").Number(info->si_code).Add("\n");
            head.Add("fault address: ").Hex(reinterpret_cast<unsigned long long>(info->si_addr)).Add("\n");
        }
        if (cause)
            head.Add("cause: ").Add(cause).Add("\n");
        WriteText(fd, head);
    }
    {
        Text ids(buffer, sizeof buffer);
        char name[128];
        detail::CopyThreadName(static_cast<unsigned long>(pthread_self()), name, sizeof name);
        ids.Add("process id: ").Number(getpid()).Add("\n");
        ids.Add("thread id: ").Number(gettid()).Add("\n");
        ids.Add("thread name: ").Add(name).Add("\n");
        WriteText(fd, ids);
    }
    {
        Text about(buffer, sizeof buffer);
        about.Add("executable: ").Add(snapshot ? snapshot->exePath : "").Add("\n");
        about.Add("local time: ");
        AddLocalTime(about, snapshot, '-', ' ', ':');
        const long offset = snapshot ? snapshot->utcOffset : 0;
        about.Add(" (UTC").Add(offset < 0 ? "-" : "+").Number((offset < 0 ? -offset : offset) / 3600, 2);
        about.Add(":").Number((offset < 0 ? -offset : offset) / 60 % 60, 2).Add(")\n");
        about.Add("dump type: ").Number(snapshot ? snapshot->dumpType : 0).Add("\n");
        WriteText(fd, about);
    }
    // Raw return addresses and the memory map: addr2line resolves every frame
    // from these two without any help from this library.
    void* frames[MAX_FRAMES];
    const int depth = backtrace(frames, static_cast<int>(MAX_FRAMES));
    WriteAll(fd, "stack:\n", 7);
    for (int i = 0; i < depth; ++i)
    {
        Text frame(buffer, sizeof buffer);
        frame.Hex(reinterpret_cast<unsigned long long>(frames[i])).Add("\n");
        WriteText(fd, frame);
    }
    WriteAll(fd, "memory map:\n", 12);
    CopyFile(fd, "/proc/self/maps");
}

// Writes the dump file. Runs once per process; a second crashing thread waits
// here until the first one has ended the process.
void WriteCrashDump(int sig, const siginfo_t* info, const char* cause)
{
    const pid_t self = gettid();
    pid_t expected = 0;
    if (!g_crashingThread.compare_exchange_strong(expected, self))
    {
        if (expected == self)
            return; // the report itself crashed: give up and die by the signal
        for (;;)
            pause();
    }
    const Snapshot* snapshot = g_published.load(std::memory_order_acquire);
    HandlerMessage(snapshot, "Caught unhandled exception.");

    // The folder: as configured; beside the executable when empty; the
    // current folder when it cannot be created.
    const char* folder = snapshot ? snapshot->folder : "";
    char exeFolder[PATH_MAX];
    if (folder[0] == '\0' && snapshot)
    {
        Text dir(exeFolder, sizeof exeFolder);
        const std::size_t slash = snapshot->exeNameOffset;
        dir.Add(snapshot->exePath, slash > 1 ? slash - 1 : slash);
        folder = exeFolder;
    }
    if (snapshot && snapshot->folderTooLong)
    {
        // Like a folder that cannot be created: the dump goes to the current folder.
        HandlerMessage(snapshot, "create_directories: File name too long");
        folder = "";
    }
    else if (folder[0] != '\0' && !MakeFolders(folder))
    {
        char message[PATH_MAX + 200];
        Text text(message, sizeof message);
        text.Add("create_directories: ").Add(ErrorName(errno)).Add(": \"").Add(folder).Add("\"");
        HandlerMessage(snapshot, message);
        folder = "";
    }
    if (folder[0] != '\0')
        PruneOldDumps(folder, snapshot ? snapshot->maxCount : 0);

    Text path(g_pathBuffer, sizeof g_pathBuffer);
    if (folder[0] != '\0')
    {
        path.Add(folder);
        if (path.Get()[path.Length() - 1] != '/')
            path.Add("/");
    }
    path.Add(DUMP_PREFIX).Add(snapshot ? snapshot->exePath + snapshot->exeNameOffset : "");
    path.Add(".").Number(getpid()).Add(".");
    AddLocalTime(path, snapshot, '-', '_', '-');
    path.Add(DUMP_EXTENSION);

    // The name is predictable, so whatever sits there is replaced and a link
    // planted there is removed, never followed.
    unlink(path.Get());
    const int fd = open(path.Get(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        HandlerMessage(snapshot, "Can not create a CrashDump file: ", path.Get());
        return;
    }
    WriteReport(fd, snapshot, sig, info, cause);
    close(fd);
    HandlerMessage(snapshot, "Created a CrashDump file: ", path.Get());
}

// Ends the process by the signal, as an unhandled crash would: default action,
// raised again (it stays pending until the handler returns).
void DieBy(int sig)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, sig);
    raise(sig);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
}

void OnSignal(int sig, siginfo_t* info, void*)
{
    const int savedErrno = errno;
    if (g_active.load())
        WriteCrashDump(sig, info, nullptr);
    DieBy(sig);
    errno = savedErrno;
}

void OnTerminate()
{
    char cause[256];
    Text text(cause, sizeof cause);
    text.Add("std::terminate");
    if (const std::type_info* type = abi::__cxa_current_exception_type())
        text.Add(", uncaught exception of type ").Add(type->name());
    else
        text.Add(" (no exception: a pure virtual call or a direct call)");
    if (g_active.load())
        WriteCrashDump(SIGABRT, nullptr, cause);
    DieBy(SIGABRT);
    std::abort();
}

void OnOutOfMemory()
{
    if (g_active.load())
        WriteCrashDump(SIGABRT, nullptr, "allocation failure in operator new");
    DieBy(SIGABRT);
    std::abort();
}

// ---------------------------------------------------------------------------
// Preparation, under g_mutex.

// wchar_t holds UTF-32 here; written out as UTF-8 whatever the locale.
std::string ToUtf8(const std::wstring& wide)
{
    std::string out;
    for (wchar_t wc : wide)
    {
        unsigned long c = static_cast<unsigned long>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800)
        {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// "PROGRAMDATA" when set; its Linux form otherwise; empty when there is none.
std::wstring DefaultDumpFolder()
{
    std::string base = Variable("PROGRAMDATA");
    if (base.empty())
        base = Variable("XDG_STATE_HOME");
    if (base.empty() && !Variable("HOME").empty())
        base = Variable("HOME") + "/.local/state";
    if (base.empty())
        return std::wstring();
    return FromUtf8Bytes(base + "/TarveskoQurenControl/CrashDumps");
}

void Publish()
{
    if (g_crashingThread.load() != 0)
        return; // the handler is reading the published record
    Snapshot* spare = g_published.load() == &g_snapshots[0] ? &g_snapshots[1] : &g_snapshots[0];
    std::memset(spare, 0, sizeof *spare);
    const std::string folder = ToUtf8(g_settings.folder);
    if (folder.size() < sizeof spare->folder)
        std::memcpy(spare->folder, folder.c_str(), folder.size() + 1);
    else
        spare->folderTooLong = true;
    const ssize_t n = readlink("/proc/self/exe", spare->exePath, sizeof spare->exePath - 1);
    spare->exePath[n > 0 ? n : 0] = '\0';
    const char* slash = std::strrchr(spare->exePath, '/');
    spare->exeNameOffset = slash ? static_cast<std::size_t>(slash - spare->exePath + 1) : 0;
    tzset();
    const time_t now = time(nullptr);
    struct tm local;
    spare->utcOffset = localtime_r(&now, &local) ? local.tm_gmtoff : 0;
    spare->maxCount = g_settings.maxCount;
    spare->dumpType = g_settings.dumpType;
    spare->messages = g_settings.messages;
    g_published.store(spare, std::memory_order_release);
}

void Message(const std::string& text)
{
    if (g_settings.messages)
        std::cout << MESSAGE_PREFIX << text << std::endl;
}

void InstallAltStack()
{
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return; // this thread has one already
    // Kept for the life of the process: a handler may run on it at any time.
    // Remembered here too, so that leak checkers see it as reachable.
    static std::atomic<std::size_t> count{0};
    static void* stacks[256];
    void* memory = std::malloc(ALT_STACK_BYTES);
    if (!memory)
        return;
    const std::size_t slot = count++;
    if (slot < sizeof stacks / sizeof stacks[0])
        stacks[slot] = memory;
    stack_t stack;
    stack.ss_sp = memory;
    stack.ss_size = ALT_STACK_BYTES;
    stack.ss_flags = 0;
    if (sigaltstack(&stack, nullptr) != 0)
        std::free(memory);
}

} // namespace

std::wstring FromUtf8Bytes(const std::string& bytes)
{
    std::wstring out;
    for (std::size_t i = 0; i < bytes.size();)
    {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        unsigned long c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < bytes.size();
        for (int k = 1; ok && k <= extra; ++k)
        {
            const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            ok = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (!ok)
        {
            out += static_cast<wchar_t>(0xFFFD);
            ++i;
            continue;
        }
        out += static_cast<wchar_t>(c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

CrashReporter& CrashReporter::Configure(const std::wstring& folder, int maxCount, int dumpType, int mode,
                                        bool messages)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_settings.folder = folder;
    g_settings.maxCount = maxCount;
    g_settings.dumpType = dumpType;
    g_settings.messages = messages;
    if (mode == 1)
    {
        running = true;
        Start();
    }
    else if (mode == 0 && running)
    {
        running = false;
        Stop();
    }
    Publish();
    return *this;
}

void CrashReporter::Start()
{
    Message("Starting automatic CrashReporter.");
    {
        std::ostringstream settings;
        settings << "Crash reporter settings...\n"
                 << "Dump type: " << g_settings.dumpType << "\n"
                 << "Dump file max count: " << g_settings.maxCount << "\n"
                 << "Dump base path: " << boost::filesystem::path(ToUtf8(g_settings.folder)) << "\n\n";
        Message(settings.str());
    }
    if (g_settings.folder.empty())
        g_settings.folder = DefaultDumpFolder();
    Publish(); // before any handler can run

    // Loads the unwinder now: the first backtrace() may allocate.
    void* frames[2];
    backtrace(frames, 2);
    InstallAltStack();

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = OnSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < sizeof FAULT_SIGNALS / sizeof FAULT_SIGNALS[0]; ++i)
        sigaction(FAULT_SIGNALS[i], &action, &g_saved.faults[i]);
    g_saved.terminate = std::set_terminate(OnTerminate);
    g_saved.newHandler = std::set_new_handler(OnOutOfMemory);
    g_saved.saved = true;
    if (!g_endSignalsInstalled)
    {
        for (int sig : END_SIGNALS)
            sigaction(sig, &action, nullptr);
        g_endSignalsInstalled = true;
    }
    g_active = true;
}

void CrashReporter::Stop()
{
    if (g_saved.saved)
    {
        for (std::size_t i = 0; i < sizeof FAULT_SIGNALS / sizeof FAULT_SIGNALS[0]; ++i)
            sigaction(FAULT_SIGNALS[i], &g_saved.faults[i], nullptr);
        std::set_terminate(g_saved.terminate);
        std::set_new_handler(g_saved.newHandler);
        // What was put back may be the reporter's own, saved by a second
        // Start: then it is still installed.
        const bool own = (g_saved.faults[0].sa_flags & SA_SIGINFO) && g_saved.faults[0].sa_sigaction == OnSignal;
        g_active = own;
    }
    Message("The crash reporter switches off.");
}

bool IsDisableKeyword(const std::string& text)
{
    const std::string lower = boost::algorithm::to_lower_copy(text, std::locale());
    return lower == "-" || lower == "off" || lower == "disable" || lower == "disabled";
}


CrashReporterState CurrentCrashReporterState()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return CrashReporterState{g_settings.folder, g_settings.maxCount, g_settings.dumpType, g_active.load(),
                              g_settings.messages};
}

} // namespace tav
