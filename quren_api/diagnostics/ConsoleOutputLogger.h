#pragma once

// The text logger of the scanner client library. Every human-readable message
// is one statement of output operations ending with std::endl:
//   *tav::ConsoleOutputLogger::Instance() << "[log] Warning: " << name << std::endl;
// Each operation becomes one console line for the console writer, after the
// tags "[log]" (time stamp), "[colN]" (N tabs) and "[rgbiRGBI]" (colour) are
// resolved.

#include <quren_api/diagnostics/ToText.h>

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>

namespace tav {

// Adds the apparent size of every file below folder to counter. Links are not
// followed, so a link back to a parent cannot make the walk endless. Entries
// that cannot be read are skipped.
void AddFolderSize(std::string folder, std::uint64_t& counter);

// One object per process, made on first use and never freed. Writes take no
// lock here and may come from any thread; the console writer queues them.
class ConsoleOutputLogger
{
public:
    // Never null; the first call makes the logger (and the console writer).
    static ConsoleOutputLogger* Instance();

    template <class T>
    ConsoleOutputLogger& operator<<(const T& value)
    {
        Write(ToText(value));
        return *this;
    }

    // Texts come out of a fresh stream exactly as they went in, so they skip it.
    ConsoleOutputLogger& operator<<(const std::string& text)
    {
        Write(text);
        return *this;
    }
    ConsoleOutputLogger& operator<<(const char* text)
    {
        Write(text ? std::string(text) : std::string());
        return *this;
    }

    // std::endl writes "\n", which ends the sentence; std::flush writes "".
    ConsoleOutputLogger& operator<<(std::ostream& (*manipulator)(std::ostream&));

    void Write(std::string text);
    void WriteTimestamp();
    void WriteLine(std::string text);
    void WriteLineWithTimestamp(const std::string& text);

    // Local time as "YYYY-MM-DD HH:MM:SS.mmm"; empty when it cannot be formed.
    static std::string GetTimestamp();

    // The pattern with each '#' replaced in turn by the text of the next
    // argument; every search starts at the beginning, so a '#' brought in by
    // an argument is taken by a later one. Extra '#' stay.
    template <class... Args>
    static std::string Format(const std::string& pattern, const Args&... args)
    {
        std::string result = pattern;
        (ReplaceFirstPlaceholder(result, ToText(args)), ...);
        return result;
    }

    // Makes sure this run's console log folder exists.
    void Flush();
    void EnsureLogFolder();

    const std::string& ConsoleOutputFolder() const { return consoleOutputFolder; }

    // Resolves the tags of a text in place and returns its colour (7 when it
    // has no colour tag).
    std::uint32_t ApplyTags(std::string& text);

private:
    ConsoleOutputLogger();
    void TrimOldConsoleLogs();
    static void ReplaceFirstPlaceholder(std::string& text, const std::string& value);

    std::string consoleOutputFolder;
};

} // namespace tav
