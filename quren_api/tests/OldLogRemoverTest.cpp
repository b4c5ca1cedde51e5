// The archive of earlier runs' logs: RenameOldLogs layouts and failures, and
// the remover's size rule, each run in a fresh child process.

#include "ChildRun.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using quren_test::ReadFile;
using quren_test::ReportValue;
using quren_test::RunDiagnostics;
using quren_test::ScratchFolder;
using quren_test::WriteFile;

// Every folder and file below root, as relative paths.
std::vector<std::string> Tree(const std::string& root)
{
    // Walks root depth first in an unspecified order, which is why the list is sorted before it is
    // returned and compared.
    std::vector<std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    {
        entries.push_back(fs::relative(it->path(), root).string());
        // A linked folder is listed but not entered, so a link to a parent cannot make the walk
        // loop and nothing outside root is listed.
        if (it->is_symlink())
            it.disable_recursion_pending();
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Makes a file with an apparent size of bytes: the empty file is grown by resize_file, which
// leaves a hole instead of writing data, so hundreds of megabytes cost almost no disk space.
// Missing parent folders are created first.
void SparseFile(const std::string& path, std::uint64_t bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    WriteFile(path, "");
    fs::resize_file(path, bytes);
}

// Each case builds log folders under the source, runs the child's rename mode and compares the
// archive's whole tree afterwards. In both cases the archive folder is named by the oldest date
// folder joined with its oldest time folder, and the Logs and ConsoleOutput trees move under it
// unchanged. With no time level, the date folder's name alone names it.
TEST(RenameOldLogs, ArchiveLayouts)
{
    const struct
    {
        const char* name;
        std::vector<std::string> folders; // made in this order, newest first
        std::vector<std::string> archive; // the archive's tree afterwards
    } cases[] = {
        {"date and time",
         {"Logs/20240102/090000", "Logs/20240101/130000", "Logs/20240101/120000", "ConsoleOutput/20240101/120000"},
         {"20240101120000", "20240101120000/ConsoleOutput", "20240101120000/ConsoleOutput/20240101",
          "20240101120000/ConsoleOutput/20240101/120000", "20240101120000/Logs", "20240101120000/Logs/20240101",
          "20240101120000/Logs/20240101/120000", "20240101120000/Logs/20240101/130000",
          "20240101120000/Logs/20240102", "20240101120000/Logs/20240102/090000"}},
        {"date without time", {"Logs/20240105"}, {"20240105", "20240105/Logs", "20240105/Logs/20240105"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh scratch root per case keeps the folders of one case out of the next.
        const std::string root = ScratchFolder();
        const std::string source = root + "/TarveskoLogFiles/";
        for (const auto& folder : c.folders)
            fs::create_directories(source + folder);
        // Success means exit status zero, no console output, and no Logs or ConsoleOutput left in
        // the source folder.
        const auto result = RunDiagnostics(root, {"rename", source, root + "/old"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(Tree(root + "/old"), c.archive);
        EXPECT_FALSE(fs::exists(source + "Logs"));
        EXPECT_FALSE(fs::exists(source + "ConsoleOutput"));
    }
}

// When the destination already holds the stamp folder's Logs, the move is refused. The child still
// exits with zero, prints exactly one error line, and leaves the source tree where it was.
TEST(RenameOldLogs, ExistingDestinationIsReported)
{
    const std::string root = ScratchFolder();
    const std::string source = root + "/TarveskoLogFiles/";
    fs::create_directories(source + "Logs/20240101/120000");
    fs::create_directories(root + "/old/20240101120000/Logs");
    // The error line makes this process's console open its own "ConsoleOutput"
    // folder; under the folder being archived that races with the rename of
    // "ConsoleOutput", so the child logs elsewhere.
    const auto result = RunDiagnostics(root + "/own", {"rename", source, root + "/old"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The "[log]" tag becomes the stamp; there is no blank before "to ".
    const std::string expected = " RenameOldLogs error: cannot rename " + source + "Logsto " + root +
                                 "/old/20240101120000/Logs\n";
    // The first 23 characters are the stamp in the form YYYY-MM-DD HH:MM:SS.mmm: ten for the date,
    // one blank, and twelve for the time with milliseconds.
    ASSERT_GT(result.out.size(), 23u);
    EXPECT_TRUE(std::regex_match(result.out.substr(0, 23), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})")));
    EXPECT_EQ(result.out.substr(23), expected);
    EXPECT_TRUE(fs::exists(source + "Logs/20240101/120000"));
}

// One child keeps a trace file open under the log folder. A second process that loads the
// configuration must fail to archive Logs and leave it in place. After the holder exits, a third
// run moves the holder's completed trace into the archive.
TEST(RenameOldLogs, LogsInUseByAnotherProcessStay)
{
    const std::string root = ScratchFolder();
    const std::string files = root + "/TarveskoLogFiles/";
    fs::create_directories(files);
    WriteFile(files + "LogConfig.txt", "10\n");
    const std::string stop = root + "/stop";
    const std::map<std::string, std::optional<std::string>> env = {{"TAV_LOG_FILES_DIR", root},
                                                                     {"TAV_API_LOG_FILES_DIR", std::nullopt}};
    const pid_t holder = quren_test::StartChild(QUREN_TEST_PROGRAM_DiagnosticsChild, {"holdtrace", stop}, env,
                                                root + "/holder.out", root + "/holder.err");
    // Polls the holder's error file every 10 ms until it reports ready, so the trace is open
    // before the second process starts. There is no timeout, so a holder that never gets ready
    // hangs the test.
    while (ReadFile(root + "/holder.err").find("ready") == std::string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    // A second process loads the configuration: the archive must leave the
    // holder's open trace where it is.
    const auto second = RunDiagnostics(root, {"config", "+console", "-"});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find(" RenameOldLogs error: cannot rename " + files + "Logsto "), std::string::npos)
        << second.out;
    EXPECT_TRUE(fs::exists(files + "Logs"));
    // Its destination folder was made before the refused move; nothing is in it.
    for (const auto& entry : Tree(files + "old"))
        EXPECT_EQ(entry.find("/Logs"), std::string::npos) << entry;

    // Creating the stop file tells the holder to finish. It must exit with status zero before the
    // third run, so that its trace is closed and free to move.
    WriteFile(stop, "");
    EXPECT_EQ(quren_test::WaitChild(holder), 0);
    const auto third = RunDiagnostics(root, {"config", "-"});
    ASSERT_EQ(third.status, 0) << third.err;
    // The holder's trace, completed at its exit, is in the archive now. (The
    // console logs may stay: a process started in the same second as the
    // second one resumes, and so holds open, that one's console log file.)
    bool archived = false;
    // Some archived path must name both a completed-thread entry and the holder's traced function.
    for (const auto& entry : Tree(files + "old"))
        archived = archived || (entry.find("/CompletedThreads/[") != std::string::npos &&
                                entry.find("tav##api##Quren##Hold(") != std::string::npos);
    EXPECT_TRUE(archived);
}

// ---------------------------------------------------------------------------

TEST(OldLogRemover, SizeRule)
{
    // Decimal megabytes; the limit is handed to the child as a plain byte count.
    const std::uint64_t MB = 1000000;
    // Worked cases: 250+100+10 = 360 MB is over 300, so only the oldest folder goes, leaving 110.
    // At exactly 300 one folder still goes, so a total equal to the limit counts as over. 200 is
    // under, so nothing goes. A folder whose name is not a stamp goes before any stamp folder: 360
    // less its 100 leaves 260, and the oldest stamp folder stays.
    const struct
    {
        const char* name;
        std::vector<std::pair<std::string, std::uint64_t>> folders; // subfolder, bytes
        std::uint64_t limit;
        std::vector<std::string> remaining;
    } cases[] = {
        {"oldest only",
         {{"20240101120000", 250 * MB}, {"20240102120000", 100 * MB}, {"20240103120000", 10 * MB}},
         300 * MB,
         {"20240102120000", "20240103120000"}},
        {"total at the limit",
         {{"20240101120000", 100 * MB}, {"20240102120000", 100 * MB}, {"20240103120000", 100 * MB}},
         300 * MB,
         {"20240102120000", "20240103120000"}},
        {"below the limit", {{"20240101120000", 100 * MB}, {"20240102120000", 100 * MB}}, 300 * MB,
         {"20240101120000", "20240102120000"}},
        {"manual first", {{"20240101120000", 250 * MB}, {"20240102120000", 10 * MB}, {"manual", 100 * MB}}, 300 * MB,
         {"20240101120000", "20240102120000"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string root = ScratchFolder();
        const std::string archive = root + "/old";
        for (const auto& [name, bytes] : c.folders)
            SparseFile(archive + "/" + name + "/Logs/20240101/120000/part.txt", bytes);
        // Loose files are neither counted nor deleted.
        SparseFile(archive + "/loose.bin", 900 * MB);
        // The 900 MB loose file would push every case over the limit if it were counted, yet each
        // case removes at most one folder.
        const auto result = RunDiagnostics(root, {"remover", archive, std::to_string(c.limit)});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "");
        std::vector<std::string> remaining;
        // Collects the names of the folders left in the archive and sorts them for comparison; the
        // loose file is checked on its own.
        for (const auto& entry : fs::directory_iterator(archive))
            if (entry.is_directory())
                remaining.push_back(entry.path().filename().string());
        std::sort(remaining.begin(), remaining.end());
        EXPECT_EQ(remaining, c.remaining);
        EXPECT_TRUE(fs::exists(archive + "/loose.bin"));
    }
}

// The archive holds one 350 MB stamp folder and a link to a 400 MB outside folder, with a 300 MB
// limit. Afterwards the link must be gone while the file it pointed to keeps its size, so the link
// itself is removed and its target is not emptied. An archive folder that does not exist yields an
// exception line on the console, still with exit status zero.
TEST(OldLogRemover, LinkInTheArchiveGoesAloneAndMissingArchiveIsReported)
{
    const std::string root = ScratchFolder();
    const std::string archive = root + "/old";
    SparseFile(root + "/outside/kept.txt", 400000000);
    SparseFile(archive + "/20240101120000/Logs/part.txt", 350000000);
    fs::create_directory_symlink(root + "/outside", archive + "/alink");
    const auto result = RunDiagnostics(root, {"remover", archive, "300000000"});
    ASSERT_EQ(result.status, 0) << result.err;
    // symlink_status looks at the link itself, so a link left dangling or still in place would
    // both count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(archive + "/alink")));
    EXPECT_EQ(fs::file_size(root + "/outside/kept.txt"), 400000000u);

    const auto missing = RunDiagnostics(root, {"remover", root + "/nothing-here", "1"});
    ASSERT_EQ(missing.status, 0) << missing.err;
    EXPECT_NE(missing.out.find(" RemoveLogsOverSizeLimit exception: "), std::string::npos) << missing.out;
}

// Sixty folders of a hundred small files each make the deletion slow enough for the remover to be
// destroyed partway through. The child reports three folder counts on its error stream. The
// expectations are: 60 before; fewer at the destructor's return, but more than half; and the same
// number again later, so no deletion goes on after the return.
TEST(OldLogRemover, DestroyedDuringItsRunStopsDeleting)
{
    const std::string root = ScratchFolder();
    const std::string archive = root + "/old";
    // Many folders of many files, so that each deletion takes a while.
    for (int folder = 0; folder < 60; ++folder)
    {
        const std::string path = archive + "/" + std::to_string(20240101000000 + folder);
        fs::create_directories(path);
        for (int file = 0; file < 100; ++file)
            WriteFile(path + "/" + std::to_string(file), "x");
    }
    const auto result = RunDiagnostics(root, {"removerstop", archive});
    ASSERT_EQ(result.status, 0) << result.err;
    const int before = std::stoi(ReportValue(result.err, "before"));
    const int atReturn = std::stoi(ReportValue(result.err, "atreturn"));
    EXPECT_EQ(before, 60);
    EXPECT_LT(atReturn, before);
    EXPECT_GT(atReturn, before / 2);
    EXPECT_EQ(ReportValue(result.err, "later"), ReportValue(result.err, "atreturn"));
}

} // namespace
