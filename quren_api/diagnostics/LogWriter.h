#pragma once

#include <cstdint>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>

namespace tav {

// Appends lines to a numbered series of files in one folder: base + ".txt",
// then base + "[000001].txt" ... base + "[999999].txt", and round again. Each
// file holds at most maxLinesPerFile lines and at most maxFiles files of the
// series are kept (the current one included), the oldest deleted first. A new
// writer resumes the series it finds in the folder.
// Owned by its user; Write may be called from any thread.
class LogWriter
{
public:
    // maxFiles is kept between 1 and 999999. An empty timeFormat writes no
    // time prefix; otherwise each line starts with "[" + time + "] ", where
    // "%ms" stands for the milliseconds.
    LogWriter(const std::string& folder, const std::string& baseName, std::uint64_t maxLinesPerFile,
              std::uint64_t maxFiles, const std::string& timeFormat = std::string());
    ~LogWriter();

    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // One call is one line; the text carries its own line end. Flushed before
    // it returns. A line that cannot be written is dropped without a report.
    void Write(const std::string& text);

private:
    friend struct LogWriterInspector; // tests read the stored limits

    std::string GetFileName() const;
    std::string GetFilePath() const;
    std::uint64_t NextFileIndex() const;
    bool OpenForAppend(const std::string& path);
    static std::uint64_t CountLines(const std::string& path);

    std::uint64_t maxLinesPerFile;
    std::uint64_t maxFiles;
    std::uint64_t linesInCurrentFile = 0;
    std::uint64_t currentIndex = 0;
    std::string baseName;
    std::string folder;
    std::deque<std::string> olderFiles; // completed files, oldest first
    std::string timeFormat;
    std::mutex mutex;
    std::ofstream stream;
};

} // namespace tav
