#include <quren_api/diagnostics/ConsoleOutputLogger.h>

#include <quren_api/diagnostics/FastDelayedConsole.h>
#include <quren_api/diagnostics/ProcessHelpers.h>
#include <quren_api/diagnostics/TarveskoLogger.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace tav {

namespace fs = std::filesystem;

namespace {

// The once-guard of Instance. Plain atomics: they outlive every static
// destructor, so threads that run past main still find the logger.
std::atomic<std::int32_t> entryCounter{0};
std::atomic<bool> ready{false};
std::atomic<ConsoleOutputLogger*> logger{nullptr};

// Older console log folders are trimmed to below this total.
constexpr std::uint64_t CONSOLE_LOGS_LIMIT = 400000000;

std::mutex& FolderMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

bool OnlyLetters(const std::string& name)
{
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

} // namespace

void AddFolderSize(std::string folder, std::uint64_t& counter)
{
    for (std::size_t at = folder.find("\\\\"); at != std::string::npos; at = folder.find("\\\\", at + 1))
        folder.replace(at, 2, "\\");
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec)))
        return;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    {
        std::error_code entryError;
        const fs::file_status status = it->symlink_status(entryError);
        if (entryError)
            continue;
        if (fs::is_directory(status))
        {
            AddFolderSize(it->path().string(), counter);
        }
        else if (fs::is_regular_file(status))
        {
            const std::uintmax_t size = it->file_size(entryError);
            if (!entryError)
                counter += size;
        }
    }
}

ConsoleOutputLogger* ConsoleOutputLogger::Instance()
{
    if (ready.load(std::memory_order_acquire))
        return logger.load(std::memory_order_acquire);
    if (entryCounter.fetch_add(1) == 0)
    {
        // The constructor completes whatever it meets; even a failed
        // allocation must set the flag, or every later caller would wait
        // for it forever.
        ConsoleOutputLogger* made = nullptr;
        try
        {
            made = new ConsoleOutputLogger;
        }
        catch (...)
        {
        }
        logger.store(made, std::memory_order_release);
        ready.store(true, std::memory_order_release);
    }
    entryCounter.store(2);
    while (!ready.load(std::memory_order_acquire))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return logger.load(std::memory_order_acquire);
}

ConsoleOutputLogger::ConsoleOutputLogger()
{
    try
    {
        consoleOutputFolder =
            LogFilesFolder() + "/ConsoleOutput/" + FormatLocalTime(LocalTimeNow(), "%Y%m%d/%H%M%S");
        consoleOutputFolder = FullPath(consoleOutputFolder);
    }
    catch (...)
    {
        // No current folder to resolve against: the relative form stays.
    }
    try
    {
        GetFastDelayedConsole();
    }
    catch (...)
    {
    }
    try
    {
        TrimOldConsoleLogs();
    }
    catch (...)
    {
    }
    SetStdoutTextAttribute(7);
}

void ConsoleOutputLogger::TrimOldConsoleLogs()
{
    const std::string filesFolder = LogFilesFolder();
    const std::string scanFolder = filesFolder + "/ConsoleOutput/";
    std::error_code ec;
    if (!fs::is_directory(scanFolder, ec))
        return;

    struct DateFolder
    {
        long number;
        std::uint64_t bytes;
    };
    std::vector<DateFolder> dates;
    std::uint64_t total = 0;
    fs::directory_iterator it(scanFolder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    {
        std::error_code entryError;
        if (!fs::is_directory(it->symlink_status(entryError)) || entryError)
            continue;
        const std::string name = it->path().filename().string();
        if (name.size() > 8 || OnlyLetters(name))
            continue;
        // A name that does not begin with a number has no date to delete by.
        char* end = nullptr;
        errno = 0;
        const long number = std::strtol(name.c_str(), &end, 10);
        if (end == name.c_str() || errno != 0)
            continue;
        std::uint64_t bytes = 0;
        AddFolderSize(it->path().string(), bytes);
        dates.push_back({number, bytes});
        total += bytes;
    }
    if (total <= CONSOLE_LOGS_LIMIT)
        return;
    std::sort(dates.begin(), dates.end(), [](const DateFolder& a, const DateFolder& b) { return a.number < b.number; });
    const std::string base = FullPath(filesFolder) + "ConsoleOutput/";
    for (const auto& date : dates)
    {
        total -= date.bytes;
        // The folder is named by the number read from its name, as it was
        // written: a leading zero in the name is not in the number.
        const std::string folder = base + std::to_string(date.number);
        if (fs::exists(folder, ec))
            RemoveDirectoryTree(folder);
        if (total < CONSOLE_LOGS_LIMIT)
            break;
    }
}

ConsoleOutputLogger& ConsoleOutputLogger::operator<<(std::ostream& (*manipulator)(std::ostream&))
{
    // The two manipulators every message ends with, without a stream.
    if (manipulator == static_cast<std::ostream& (*)(std::ostream&)>(std::endl))
    {
        Write(std::string(1, '\n'));
        return *this;
    }
    if (manipulator == static_cast<std::ostream& (*)(std::ostream&)>(std::flush))
    {
        Write(std::string());
        return *this;
    }
    std::stringstream stream;
    manipulator(stream);
    Write(stream.str());
    return *this;
}

std::uint32_t ConsoleOutputLogger::ApplyTags(std::string& text)
{
    std::size_t at = text.find("[log]");
    if (at == 0)
    {
        // The stamp goes out first, as a line of its own.
        WriteTimestamp();
        text.erase(0, 5);
    }
    else if (at != std::string::npos)
    {
        text.replace(at, 5, GetTimestamp());
    }

    at = text.find("[col");
    if (at != std::string::npos)
    {
        const int digit = at + 4 < text.size() ? static_cast<unsigned char>(text[at + 4]) : 0;
        text.erase(at, 6);
        const int tabs = digit - '0';
        if (tabs > 0)
            text.insert(0, static_cast<std::size_t>(tabs), '\t');
    }

    std::uint32_t colour = 7;
    at = text.find("[rgbi");
    if (at != std::string::npos && text.size() - (at + 5) >= 4)
    {
        auto bit = [&](std::size_t offset) { return text[at + 5 + offset] != '0' ? 1u : 0u; };
        colour = 4 * bit(0) + 2 * bit(1) + bit(2) + 8 * bit(3);
        text.erase(at, 10);
    }
    return colour;
}

void ConsoleOutputLogger::Write(std::string text)
{
    const std::uint32_t colour = ApplyTags(text);
    FastDelayedConsole::ConsoleLine line;
    line.colour = colour == 7 ? 8 : colour;
    line.level = 1;
    // Asked once per thread: the id only picks the sentence queue, and the
    // system call behind it costs more than the rest of a write.
    thread_local const std::uint32_t threadId = CurrentThreadId();
    line.threadId = threadId;
    line.noLineEnd = text.empty() || text.back() != '\n';
    line.text = std::move(text);
    GetFastDelayedConsole().Push(std::move(line));
}

void ConsoleOutputLogger::WriteTimestamp()
{
    Write(GetTimestamp());
}

void ConsoleOutputLogger::WriteLine(std::string text)
{
    Write(text + "\n");
}

void ConsoleOutputLogger::WriteLineWithTimestamp(const std::string& text)
{
    WriteTimestamp();
    WriteLine(text);
}

std::string ConsoleOutputLogger::GetTimestamp()
{
    // One clock reading in 100 ns ticks; the minute and the date come from the
    // local time of its second, formed once per second and thread (the zone
    // look-up takes a lock and strftime is most of a stamp's cost).
    const std::int64_t ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count() /
                               100;
    const std::time_t seconds = static_cast<std::time_t>(ticks / 10000000);
    struct SecondPrefix
    {
        bool valid = false;
        std::time_t second = 0;
        std::string text; // "YYYY-MM-DD HH:MM:"
    };
    thread_local SecondPrefix prefix;
    if (!prefix.valid || prefix.second != seconds)
    {
        prefix.valid = false;
        std::tm local{};
        if (!localtime_r(&seconds, &local))
            return std::string();
        char date[80];
        if (std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:", &local) == 0)
            return std::string();
        prefix.text = date;
        prefix.second = seconds;
        prefix.valid = true;
    }
    const int second = static_cast<int>(seconds % 60);
    const int millisecond = static_cast<int>((ticks / 10000) % 1000);
    if (second < 0 || millisecond < 0)
    {
        // Before 1970 the remainders are negative; printf writes their sign.
        char rest[32];
        std::snprintf(rest, sizeof rest, "%02d.%03d", second, millisecond);
        return prefix.text + rest;
    }
    const char rest[6] = {static_cast<char>('0' + second / 10), static_cast<char>('0' + second % 10), '.',
                          static_cast<char>('0' + millisecond / 100), static_cast<char>('0' + millisecond / 10 % 10),
                          static_cast<char>('0' + millisecond % 10)};
    std::string stamp;
    stamp.reserve(prefix.text.size() + sizeof rest);
    stamp += prefix.text;
    stamp.append(rest, sizeof rest);
    return stamp;
}

void ConsoleOutputLogger::Flush()
{
    EnsureLogFolder();
}

void ConsoleOutputLogger::EnsureLogFolder()
{
    std::lock_guard<std::mutex> lock(FolderMutex());
    try
    {
        if (!fs::exists(consoleOutputFolder))
            fs::create_directories(consoleOutputFolder);
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "LogFileMaintain error: %s\n", error.what());
    }
}

void ConsoleOutputLogger::ReplaceFirstPlaceholder(std::string& text, const std::string& value)
{
    const std::size_t at = text.find('#');
    if (at != std::string::npos)
        text.replace(at, 1, value);
}

} // namespace tav
