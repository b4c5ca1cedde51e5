#include <quren_api/diagnostics/LogWriter.h>

#include <quren_api/diagnostics/ProcessHelpers.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace tav {

namespace {

constexpr std::uint64_t INDEX_COUNT = 1000000; // Log.txt, then Log[000001].txt to Log[999999].txt
constexpr std::uint64_t MAX_FILES = INDEX_COUNT - 1;
constexpr int OPEN_ATTEMPTS = 4;

struct SeriesFile
{
    std::string name;
    std::uint64_t index;
};

// The index of a series file from its name, or false after telling standard
// output why the file is left out. Only the six characters after the one that
// follows the base name are read, as leading digits: "Log[-00001].txt" holds
// no number (a plain stoul would take the sign and wrap to 2^64 - 1).
bool ParseIndex(const std::string& name, const std::string& baseName, std::uint64_t& index)
{
    if (name == baseName + ".txt")
    {
        index = 0;
        return true;
    }
    if (name.size() < baseName.size() + 8)
    {
        std::cout << "LogWriter: File name \"" << name
                  << "\" is shorter than expected. The file will be excluded from the logger." << std::endl;
        return false;
    }
    const std::string digits = name.substr(baseName.size() + 1, 6);
    std::size_t used = 0;
    index = 0;
    while (used < digits.size() && std::isdigit(static_cast<unsigned char>(digits[used])))
        index = index * 10 + static_cast<std::uint64_t>(digits[used++] - '0');
    if (used == 0)
    {
        std::cout << "LogWriter: Can't parse the fileID from file name \"" << name
                  << "\". The file will be excluded from the logger. (invalid stoul argument)" << std::endl;
        return false;
    }
    return true;
}

} // namespace

LogWriter::LogWriter(const std::string& folder_, const std::string& baseName_, std::uint64_t maxLinesPerFile_,
                     std::uint64_t maxFiles_, const std::string& timeFormat_)
    : maxLinesPerFile(maxLinesPerFile_)
    // With no file allowed a rotation would never end: at least the current one.
    , maxFiles(std::clamp<std::uint64_t>(maxFiles_, 1, MAX_FILES))
    , baseName(baseName_)
    , folder(folder_)
    , timeFormat(timeFormat_)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // An empty folder would put the series at the file system's root.
    if (folder.empty())
        folder = ".";

    std::vector<std::string> names;
    try
    {
        ListDirectory(folder, ".txt", names);
    }
    catch (const std::exception&)
    {
        names.clear(); // an unreadable folder resumes nothing; Write will try it again
    }
    std::vector<SeriesFile> series;
    for (const std::string& name : names)
    {
        std::uint64_t index = 0;
        if (name.compare(0, baseName.size(), baseName) == 0 && ParseIndex(name, baseName, index))
            series.push_back({name, index});
    }
    if (series.empty())
        return;
    std::stable_sort(series.begin(), series.end(),
                     [](const SeriesFile& a, const SeriesFile& b) { return a.index < b.index; });

    // The series runs without a gap, or wrapped once past 999999: then the
    // files below the gap are the newest, the last of them current.
    const SeriesFile* current = &series.back();
    if (series.size() > 1)
    {
        std::vector<std::string> firstRun;
        bool gapSeen = false;
        for (std::size_t i = 0; i + 1 < series.size(); ++i)
        {
            if (series[i + 1].index - series[i].index == 1)
            {
                (gapSeen ? olderFiles.emplace_back(series[i].name) : firstRun.emplace_back(series[i].name));
                continue;
            }
            // Files moved or deleted by hand can leave more gaps; the lower
            // side of an earlier one still joins the old files, so that the
            // limit covers every file of the series.
            if (gapSeen)
                olderFiles.push_back(current->name);
            current = &series[i];
            gapSeen = true;
        }
        if (gapSeen)
            olderFiles.push_back(series.back().name);
        else
            current = &series.back();
        olderFiles.insert(olderFiles.end(), firstRun.begin(), firstRun.end());
    }

    currentIndex = current->index;
    const std::uint64_t lines = CountLines(folder + "/" + current->name);
    if (lines < maxLinesPerFile)
    {
        linesInCurrentFile = lines;
        OpenForAppend(GetFilePath());
    }
    else
    {
        olderFiles.push_back(current->name);
        currentIndex = NextFileIndex();
        linesInCurrentFile = 0;
    }
}

LogWriter::~LogWriter()
{
    if (stream.is_open())
        stream.close();
}

void LogWriter::Write(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!stream.is_open())
    {
        std::error_code ec;
        if (!fs::is_directory(folder, ec))
        {
            fs::create_directories(folder, ec);
            if (ec)
                return;
        }
        if (!OpenForAppend(GetFilePath()))
            return;
    }
    stream.clear(); // a failed earlier line must not silence every later one
    if (!timeFormat.empty())
        stream << '[' << FormatLocalTime(LocalTimeNow(), timeFormat) << "] ";
    stream << text;
    ++linesInCurrentFile;
    stream.flush();

    if (linesInCurrentFile >= maxLinesPerFile)
    {
        linesInCurrentFile = 0;
        stream.close();
        olderFiles.push_back(GetFileName());
        currentIndex = NextFileIndex();
        while (olderFiles.size() >= maxFiles)
        {
            std::remove((folder + "/" + olderFiles.front()).c_str());
            olderFiles.pop_front();
        }
    }
}

std::string LogWriter::GetFileName() const
{
    if (currentIndex == 0)
        return baseName + ".txt";
    char number[24];
    std::snprintf(number, sizeof number, "%06llu", static_cast<unsigned long long>(currentIndex));
    return baseName + "[" + number + "].txt";
}

std::string LogWriter::GetFilePath() const
{
    return folder + "/" + GetFileName();
}

std::uint64_t LogWriter::NextFileIndex() const
{
    return (currentIndex + 1) % INDEX_COUNT;
}

bool LogWriter::OpenForAppend(const std::string& path)
{
    if (stream.is_open())
        return true;
    for (int attempt = 0; attempt < OPEN_ATTEMPTS && !stream.is_open(); ++attempt)
    {
        stream.clear();
        stream.open(path, std::ios::out | std::ios::app | std::ios::binary);
    }
    return stream.is_open();
}

std::uint64_t LogWriter::CountLines(const std::string& path)
{
    std::ifstream in;
    for (int attempt = 0; attempt < OPEN_ATTEMPTS && !in.is_open(); ++attempt)
        in.open(path, std::ios::binary);
    if (!in.is_open())
        return 0;
    std::uint64_t lines = 0;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
    {
        lines += static_cast<std::uint64_t>(std::count(buffer, buffer + in.gcount(), '\n'));
        if (!in)
            break;
    }
    return lines;
}

} // namespace tav
