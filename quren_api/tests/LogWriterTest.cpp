/*
 * Tests tav::LogWriter, which writes lines into a numbered series of files in one folder and
 * starts a new file when the current one is full. The table-driven Series cases seed a folder with
 * log files of given line counts, write some lines, and then compare standard output and every
 * file's line count against the table. The remaining tests check how the maximum file count is
 * stored, the real 120000-line limit byte for byte, the time prefix, whole lines under eight
 * writing threads, lines being visible to another process as soon as Write returns, and that a
 * folder that cannot be created is tolerated.
 */
#include <quren_api/diagnostics/LogWriter.h>

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <thread>

namespace tav {

// Reads the writer's maxFiles directly, so StoredMaximumOfFiles can check the stored value without
// writing any files.
struct LogWriterInspector
{
    static std::uint64_t MaxFiles(const LogWriter& writer) { return writer.maxFiles; }
};

} // namespace tav

namespace {

namespace fs = std::filesystem;
using quren_test::ReadFile;
using quren_test::RunCommand;
using quren_test::ShellQuote;
using quren_test::WriteFile;

using Files = std::map<std::string, int>; // file name -> line count

// Builds one line per index, so wc counts exactly count lines. For example, Lines(2) gives "old
// 0\nold 1\n", and Lines(0) gives an empty file.
std::string Lines(int count, const std::string& tag = "old")
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += tag + " " + std::to_string(i) + "\n";
    return text;
}

// Line counts as wc sees them, of every file in the folder.
Files CountedByWc(const std::string& folder)
{
    // Every entry in the folder is listed, including names the writer ignores, so a case's after
    // map must list those files too. wc -l counts newlines, so a final line without one would not
    // count.
    Files files;
    for (const auto& entry : fs::directory_iterator(folder))
    {
        const std::string name = entry.path().filename().string();
        files[name] = std::stoi(RunCommand("wc -l < " + ShellQuote(entry.path().string())));
    }
    return files;
}

// One rotation scenario. linesWritten lines of the form "new i" are written, and after must match
// the whole folder exactly.
struct SeriesCase
{
    const char* name;
    Files before; // files in the folder when the writer is made
    std::uint64_t maxLines, maxFiles;
    int linesWritten;
    Files after;
    std::string output; // on standard output
};

// Worked example for the tenth-file case: with 2 lines per file, 20 lines fill Log.txt and
// Log[000001] through Log[000009]. The 21st line opens Log[000010], which makes eleven files
// against a maximum of ten, so the oldest file, Log.txt, goes.
const SeriesCase SERIES_CASES[] = {
    {"first line creates the folder and Log.txt", {}, 3, 10, 1, {{"Log.txt", 1}}, ""},
    {"the maximum line is the last of a file", {}, 3, 10, 4, {{"Log.txt", 3}, {"Log[000001].txt", 1}}, ""},
    {"the rotation completing the tenth file deletes Log.txt",
     {},
     2,
     10,
     21,
     {{"Log[000001].txt", 2},
      {"Log[000002].txt", 2},
      {"Log[000003].txt", 2},
      {"Log[000004].txt", 2},
      {"Log[000005].txt", 2},
      {"Log[000006].txt", 2},
      {"Log[000007].txt", 2},
      {"Log[000008].txt", 2},
      {"Log[000009].txt", 2},
      {"Log[000010].txt", 1}},
     ""},
    {"resume: the highest number continues",
     {{"Log.txt", 0}, {"Log[000001].txt", 0}, {"Log[000002].txt", 500}},
     120000,
     10,
     1,
     {{"Log.txt", 0}, {"Log[000001].txt", 0}, {"Log[000002].txt", 501}},
     ""},
    {"resume: older files are deleted oldest first",
     {{"Log.txt", 5}, {"Log[000001].txt", 5}, {"Log[000002].txt", 2}},
     5,
     3,
     4,
     {{"Log[000001].txt", 5}, {"Log[000002].txt", 5}, {"Log[000003].txt", 1}},
     ""},
    {"a resumed full file is not written again", {{"Log.txt", 3}}, 3, 10, 1,
     {{"Log.txt", 3}, {"Log[000001].txt", 1}}, ""},
    {"Log.txt follows Log[999999].txt", {{"Log[999999].txt", 2}}, 3, 10, 2,
     {{"Log[999999].txt", 3}, {"Log.txt", 1}}, ""},
    {"a series that went past 999999",
     {{"Log[999998].txt", 3}, {"Log[999999].txt", 3}, {"Log.txt", 3}, {"Log[000001].txt", 1}},
     3,
     4,
     5,
     {{"Log.txt", 3}, {"Log[000001].txt", 3}, {"Log[000002].txt", 3}},
     ""},
    {"a gap: the lower side continues, the upper side counts as older",
     {{"Log[000003].txt", 2}, {"Log[000004].txt", 1}, {"Log[000007].txt", 2}, {"Log[000008].txt", 2}},
     2,
     4,
     2,
     {{"Log[000003].txt", 2}, {"Log[000004].txt", 2}, {"Log[000008].txt", 2}, {"Log[000005].txt", 1}},
     ""},
    {"malformed names are left out with a message, others ignored",
     {{"Log1.txt", 1}, {"Logfile.txt", 1}, {"Log[-00001].txt", 1}, {"Log.txt.bak", 1}, {"Other.txt", 1}},
     3,
     10,
     1,
     {{"Log1.txt", 1}, {"Logfile.txt", 1}, {"Log[-00001].txt", 1}, {"Log.txt.bak", 1}, {"Other.txt", 1},
      {"Log.txt", 1}},
     "LogWriter: File name \"Log1.txt\" is shorter than expected. The file will be excluded from the logger.\n"
     "LogWriter: Can't parse the fileID from file name \"Log[-00001].txt\". The file will be excluded from the "
     "logger. (invalid stoul argument)\n"
     "LogWriter: Can't parse the fileID from file name \"Logfile.txt\". The file will be excluded from the "
     "logger. (invalid stoul argument)\n"},
    // A maximum of 0 would never finish a rotation; it is kept as 1.
    {"a maximum of 0 files keeps the current one", {}, 2, 0, 5, {{"Log[000002].txt", 1}}, ""},
};

void PrintTo(const SeriesCase& c, std::ostream* out)
{
    *out << c.name;
}

class Series : public ::testing::TestWithParam<SeriesCase>
{
};

TEST_P(Series, FilesOnDisk)
{
    const SeriesCase& c = GetParam();
    const std::string folder = quren_test::ScratchFolder() + "/logs/run";
    // The folder is created only for seeded cases, so the first case checks that the writer
    // creates the folder itself.
    if (!c.before.empty())
        fs::create_directories(folder);
    for (const auto& [name, lines] : c.before)
        WriteFile(folder + "/" + name, Lines(lines));

    ::testing::internal::CaptureStdout();
    {
        // The inner block destroys the writer before the captured output is read and the files are
        // counted.
        tav::LogWriter writer(folder, "Log", c.maxLines, c.maxFiles);
        for (int i = 0; i < c.linesWritten; ++i)
            writer.Write("new " + std::to_string(i) + "\n");
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.output);
    EXPECT_EQ(CountedByWc(folder), c.after);
}

// gtest accepts only letters, digits and underscores in test names, so every other character of
// the case name becomes '_'.
INSTANTIATE_TEST_SUITE_P(LogWriter, Series, ::testing::ValuesIn(SERIES_CASES), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

TEST(LogWriter, StoredMaximumOfFiles)
{
    const std::string folder = quren_test::ScratchFolder();
    // Values are clamped into the range 1 to 999999, the largest six-digit file number. Both 0 and
    // 1 store 1, while 1000000 and the all-ones value store 999999.
    for (const auto& [given, stored] : std::map<std::uint64_t, std::uint64_t>{
             {0, 1}, {1, 1}, {10, 10}, {999999, 999999}, {1000000, 999999}, {~0ULL, 999999}})
        EXPECT_EQ(tav::LogWriterInspector::MaxFiles(tav::LogWriter(folder, "Log", 10, given)), stored) << given;
}

// The real limit; the files are compared byte for byte with cmp.
TEST(LogWriter, RealLimitOf120000Lines)
{
    const std::string folder = quren_test::ScratchFolder();
    std::string expected;
    {
        tav::LogWriter writer(folder + "/logs", "Log", 120000, 10);
        for (int i = 1; i <= 120001; ++i)
        {
            const std::string line = "line " + std::to_string(i) + "\n";
            writer.Write(line);
            if (i <= 120000)
                expected += line;
        }
    }
    WriteFile(folder + "/expected.txt", expected);
    WriteFile(folder + "/expected1.txt", "line 120001\n");
    // Starts at -1 so that a cmp that never ran cannot pass; cmp exits with 0 only when the files
    // are identical.
    int status = -1;
    RunCommand("cmp " + ShellQuote(folder + "/logs/Log.txt") + " " + ShellQuote(folder + "/expected.txt"), &status);
    EXPECT_EQ(status, 0);
    RunCommand("cmp " + ShellQuote(folder + "/logs/Log[000001].txt") + " " + ShellQuote(folder + "/expected1.txt"),
               &status);
    EXPECT_EQ(status, 0);
}

TEST(LogWriter, TimePrefix)
{
    const std::string folder = quren_test::ScratchFolder();
    {
        // The format's %ms field must expand to three digits inside brackets before the text, as
        // the regex below requires.
        tav::LogWriter writer(folder, "Log", 100, 10, "%H:%M:%S.%ms");
        writer.Write("text\n");
    }
    const std::string line = ReadFile(folder + "/Log.txt");
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\[\d\d:\d\d:\d\d\.\d\d\d\] text\n)"))) << line;
}

TEST(LogWriter, ThreadsWriteWholeLines)
{
    const std::string folder = quren_test::ScratchFolder();
    // 8 × 10000 = 80000 lines stay under the 120000 limit, so all of them land in Log.txt. Each
    // line must match the full pattern and its thread/line pair must be new, so a split, merged or
    // duplicated write fails the test.
    constexpr int THREADS = 8, LINES = 10000;
    {
        tav::LogWriter writer(folder, "Log", 120000, 10);
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t)
            threads.emplace_back([&writer, t] {
                for (int i = 0; i < LINES; ++i)
                    writer.Write("thread " + std::to_string(t) + " line " + std::to_string(i) +
                                 " ....................................\n");
            });
        for (auto& thread : threads)
            thread.join();
    }
    EXPECT_EQ(std::stoi(RunCommand("wc -l < " + ShellQuote(folder + "/Log.txt"))), THREADS * LINES);
    const std::regex whole(R"(thread (\d) line (\d+) \.{36})");
    std::set<std::pair<int, int>> seen;
    std::istringstream lines(ReadFile(folder + "/Log.txt"));
    for (std::string line; std::getline(lines, line);)
    {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, whole)) << line;
        EXPECT_TRUE(seen.insert({std::stoi(match[1]), std::stoi(match[2])}).second) << line;
    }
    EXPECT_EQ(seen.size(), size_t(THREADS * LINES));
}

// Every line is in the file when Write returns: another process reads it.
TEST(LogWriter, AnotherProcessSeesEachLine)
{
    const std::string folder = quren_test::ScratchFolder();
    tav::LogWriter writer(folder, "Log", 5, 10);
    for (int i = 0; i < 12; ++i)
    {
        const std::string text = "line " + std::to_string(i);
        writer.Write(text + "\n");
        const std::string file = i < 5 ? "Log.txt" : i < 10 ? "Log[000001].txt" : "Log[000002].txt";
        EXPECT_EQ(RunCommand("tail -n 1 " + ShellQuote(folder + "/" + file)), text + "\n");
    }
}

TEST(LogWriter, UnwritableFolderDropsLines)
{
    const std::string folder = quren_test::ScratchFolder();
    // A regular file stands where the log folder's parent should be, so the folder cannot be
    // created. The test then checks that Write returns and the file in the way keeps its content.
    WriteFile(folder + "/file", "in the way");
    tav::LogWriter writer(folder + "/file/logs", "Log", 5, 10);
    writer.Write("dropped\n"); // no crash, no report
    EXPECT_EQ(ReadFile(folder + "/file"), "in the way");
}

} // namespace
