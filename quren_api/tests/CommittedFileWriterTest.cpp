// The committed settings writer: contents compared with cmp, backup names
// matched against the clock read before and after each save.

#include <quren_api/diagnostics/CommittedFileWriter.h>

#include "ChildRun.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using quren_test::ReadFile;
using quren_test::ReportValue;
using quren_test::RunCommand;
using quren_test::ScratchFolder;
using quren_test::ShellQuote;
using quren_test::WriteFile;

// Read from the library's clock: time() lags it by up to a tick at a
// second's start, and a stamp taken after a save could name an earlier second.
std::string LocalStamp()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    // Fourteen digits from year to second, the same form as the stamp in backup names, so
    // equal-length stamps compare in time order as strings.
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

// Saves through the writer: takes its intermediate path, writes the content there and commits; an
// empty path means the writer refused and the save fails.
bool Save(const std::string& target, const std::string& content)
{
    tav::CommittedFileWriter writer(target, true);
    const std::string intermediate = writer.GetIntermediatePath(false);
    if (intermediate.empty())
        return false;
    std::ofstream(intermediate, std::ios::binary) << content;
    return writer.Commit(10);
}

bool SameBytes(const std::string& a, const std::string& b)
{
    // cmp -s prints nothing and succeeds only on identical files, so "same" is printed only then.
    return RunCommand("cmp -s " + ShellQuote(a) + " " + ShellQuote(b) + " && echo same") == "same\n";
}

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted because directory_iterator gives no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

// The numbers of the numbered backups in the folder, in name order.
std::vector<std::string> BackupNumbers(const std::string& folder)
{
    std::vector<std::string> numbers;
    // A numbered backup is the base name, a six-digit number in brackets and a 14-digit stamp in
    // parentheses.
    const std::regex numbered(R"(LogConfig\[(\d{6})\]\(\d{14}\)\.txt)");
    for (const auto& name : Names(folder))
    {
        std::smatch m;
        if (std::regex_match(name, m, numbered))
            numbers.push_back(m[1].str());
    }
    return numbers;
}

TEST(CommittedFileWriter, FirstSecondAndUnchangedSaves)
{
    const std::string folder = ScratchFolder();
    const std::string target = folder + "/LogConfig.txt";
    WriteFile(folder + "/first", "0\n300000000\n");
    WriteFile(folder + "/second", "10\n300000000\n");

    ASSERT_TRUE(Save(target, ReadFile(folder + "/first")));
    EXPECT_TRUE(SameBytes(target, folder + "/first"));
    // The first save has no earlier version, so no backup or information file appears.
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"LogConfig.txt", "first", "second"}));

    // The stamps taken just before and after the second save bound the stamp in its backup's name.
    const std::string before = LocalStamp();
    ASSERT_TRUE(Save(target, ReadFile(folder + "/second")));
    const std::string after = LocalStamp();
    EXPECT_TRUE(SameBytes(target, folder + "/second"));
    // The replaced version is kept twice: as LogConfig-Backup.txt and as the numbered backup
    // [000000].
    EXPECT_TRUE(SameBytes(folder + "/LogConfig-Backup.txt", folder + "/first"));
    std::string numbered;
    for (const auto& name : Names(folder))
        if (name.rfind("LogConfig[", 0) == 0)
            numbered = name;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(numbered, m, std::regex(R"(LogConfig\[000000\]\((\d{14})\)\.txt)"))) << numbered;
    EXPECT_LE(before, m[1].str());
    EXPECT_GE(after, m[1].str());
    EXPECT_TRUE(SameBytes(folder + "/" + numbered, folder + "/first"));
    // The information file names the backup, without a line end.
    EXPECT_EQ(ReadFile(folder + "/LogConfig-info.info"), folder + "/" + numbered);

    // An unchanged save replaces nothing, not even the modification time.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    // Setting the time a day back makes any rewrite of the unchanged target show up as a newer
    // modification time.
    fs::last_write_time(target, old);
    const auto namesBefore = Names(folder);
    ASSERT_TRUE(Save(target, ReadFile(folder + "/second")));
    EXPECT_EQ(Names(folder), namesBefore);
    EXPECT_EQ(fs::last_write_time(target), old);
}

TEST(CommittedFileWriter, TenNumberedBackupsKept)
{
    const std::string folder = ScratchFolder();
    const std::string target = folder + "/LogConfig.txt";
    for (int save = 0; save < 12; ++save)
        ASSERT_TRUE(Save(target, "version " + std::to_string(save) + "\n"));
    // Twelve saves replace eleven versions; [000000] went with the eleventh.
    EXPECT_EQ(BackupNumbers(folder), (std::vector<std::string>{"000001", "000002", "000003", "000004", "000005",
                                                               "000006", "000007", "000008", "000009", "000010"}));
    EXPECT_EQ(ReadFile(target), "version 11\n");
}

TEST(CommittedFileWriter, NumberingWithoutAUsableInformationFile)
{
    // Each case damages the information file after three saves, which left backups 000000 and
    // 000001; the fourth save must still number its backup 000002, as the folder's contents show.
    const struct
    {
        const char* name;
        std::function<void(const std::string& info)> spoil;
    } cases[] = {
        {"deleted", [](const std::string& info) { fs::remove(info); }},
        {"names a short path", [](const std::string& info) { WriteFile(info, "/"); }},
        {"names a missing file", [](const std::string& info) { WriteFile(info, info + "[000007](20240101120000).txt"); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string folder = ScratchFolder();
        const std::string target = folder + "/LogConfig.txt";
        for (int save = 0; save < 3; ++save)
            ASSERT_TRUE(Save(target, std::to_string(save)));
        c.spoil(folder + "/LogConfig-info.info");
        ASSERT_TRUE(Save(target, "3"));
        EXPECT_EQ(BackupNumbers(folder), (std::vector<std::string>{"000000", "000001", "000002"}));
        EXPECT_EQ(ReadFile(target), "3");
    }
}

// The information file names a backup already at 999999, so the next backup gets 999999 too, and
// the two names differ only in their stamps.
TEST(CommittedFileWriter, NumberStopsAt999999)
{
    const std::string folder = ScratchFolder();
    const std::string target = folder + "/LogConfig.txt";
    WriteFile(target, "old");
    const std::string last = folder + "/LogConfig[999999](20240101120000).txt";
    WriteFile(last, "older");
    WriteFile(folder + "/LogConfig-info.info", last);
    ASSERT_TRUE(Save(target, "new"));
    EXPECT_EQ(BackupNumbers(folder), (std::vector<std::string>{"999999", "999999"}));
}

// Three quick saves make two backups; they get numbers 000000 and 000001 even when their stamps
// name the same second.
TEST(CommittedFileWriter, SavesInOneSecondGetDifferentNumbers)
{
    const std::string folder = ScratchFolder();
    const std::string target = folder + "/LogConfig.txt";
    ASSERT_TRUE(Save(target, "a"));
    ASSERT_TRUE(Save(target, "b"));
    ASSERT_TRUE(Save(target, "c"));
    EXPECT_EQ(BackupNumbers(folder), (std::vector<std::string>{"000000", "000001"}));
}

// The child runs with its standard output on a terminal, so its colour sequences are written and
// can be compared; its name=value report goes to standard error.
TEST(CommittedFileWriter, SecondIntermediatePathBeforeCommitIsRefused)
{
    const std::string root = ScratchFolder();
    quren_test::ChildOptions terminal;
    terminal.terminal = true;
    const auto result = quren_test::RunDiagnostics(root, {"refuse", root + "/LogConfig.txt"}, terminal);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReportValue(result.err, "first"), root + "/LogConfig-Intermediate.txt");
    EXPECT_EQ(ReportValue(result.err, "second"), "");
    // The refusal message appears on standard output wrapped in the colour sequences that a
    // terminal receives.
    EXPECT_EQ(result.out, "\x1b[0m\x1b[90m\x1b[91mYou need to commit the changes first\n\x1b[0m");
}

TEST(CommittedFileWriter, ReaderSeesOnlyCompleteVersions)
{
    const std::string folder = ScratchFolder();
    const std::string target = folder + "/LogConfig.txt";
    // Two sizes that the reader is given as the only lengths a complete version may have.
    const std::string a(1000, 'a');
    const std::string b(70000, 'b');
    ASSERT_TRUE(Save(target, a));
    const pid_t reader = quren_test::StartChild(
        QUREN_TEST_PROGRAM_DiagnosticsChild, {"readloop", target, folder + "/stop", "1000", "70000"}, {},
        folder + "/reader.out", folder + "/reader.err");
    // Saving starts only once the reader has written something, so its reads overlap the saves.
    while (ReadFile(folder + "/reader.out").empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (int save = 0; save < 1000; ++save)
        ASSERT_TRUE(Save(target, save % 2 ? a : b));
    // Creating the stop file tells the reader to finish and write its report.
    WriteFile(folder + "/stop", "");
    ASSERT_EQ(quren_test::WaitChild(reader), 0);
    const std::string report = ReadFile(folder + "/reader.err");
    EXPECT_EQ(ReportValue(report, "bad"), "0") << report;
    // A positive read count shows the "bad" count of 0 came from actual reads.
    EXPECT_GT(std::stol(ReportValue(report, "reads")), 0);
}

} // namespace
