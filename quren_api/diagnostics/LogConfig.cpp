// Loading and saving LogConfig.txt, and the folders of a traced run.

#include <quren_api/diagnostics/CommittedFileWriter.h>
#include <quren_api/diagnostics/OldLogRemover.h>
#include <quren_api/diagnostics/ProcessHelpers.h>
#include <quren_api/diagnostics/TarveskoLogger.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ios>

namespace tav {

namespace fs = std::filesystem;

namespace {

// The path used by LoadConfig and SaveConfig when they are given an empty one.
std::string DefaultConfigFile()
{
    return LogFilesFolder() + "/LogConfig.txt";
}

// FullPath can throw; the given text is then used as it stands, so a bad path does not end the
// load or save.
std::string FullPathOrAsGiven(const std::string& path)
{
    try
    {
        return FullPath(path);
    }
    catch (const std::exception&)
    {
        return path;
    }
}

} // namespace

bool ConfigureLoggerServer(const std::string& path)
{
    return TarveskoLoggerServer::Instance()->LoadConfig(path);
}

bool TarveskoLoggerServer::LoadConfig(const std::string& path)
{
    // The lock is held for the whole load, so two loads never mix their values.
    std::lock_guard<std::mutex> configLock(configMutex);
    const std::string file = path.empty() ? DefaultConfigFile() : FullPathOrAsGiven(path);

    bool levelRead = false;
    // Each value starts at what is in use now, so a file holding only some values changes only
    // those.
    int newLevel = Level();
    std::uint64_t newPartsKept = PartsKept();
    std::uint64_t newLinesPerPart = LinesPerPart();
    bool manageOldLogs = true;
    std::error_code ec;
    // File layout, blank-separated: level, old-log size limit, parts kept, lines per part, then
    // "true" or "false" for managing old logs.
    if (fs::exists(file, ec))
    {
        // One stream: a value that cannot be read leaves the stream failed,
        // so it and every later value keep what they had.
        std::ifstream in(file);
        int value = 0;
        if (in >> value)
        {
            levelRead = true;
            newLevel = value;
            std::uint32_t limit = 0;
            // The size limit is stored at once, so the remover made below already uses it.
            if (in >> limit)
                oldLogSizeLimit = limit;
        }
        std::uint64_t number = 0;
        if (in >> number)
            newPartsKept = number;
        if (in >> number)
            newLinesPerPart = number;
        bool manage = true;
        // With boolalpha only the words true and false are read; "1" or "0" fails and management
        // stays on.
        if (in >> std::boolalpha >> manage)
            manageOldLogs = manage;
    }

    // Also taken when there is no file, since manageOldLogs starts as true.
    if (manageOldLogs)
    {
        const std::string filesFolder = LogFilesFolder();
        const std::string archive = FullPathOrAsGiven(filesFolder + "/old");
        // Earlier runs are moved out before CreateLogDirs makes the new run folder below, so the
        // new run is not archived with them.
        RenameOldLogs(filesFolder, archive, {"Logs", "ConsoleOutput"});
        // The new remover runs before the old one is stopped and joined.
        auto previous = std::move(oldLogRemover);
        oldLogRemover = std::make_unique<OldLogRemover>(archive, OldLogSizeLimit());
        previous.reset();
    }

    // Without a level nothing else is applied; the defaults are written back for the user to edit
    // and the load reports failure.
    if (!levelRead)
    {
        SaveConfig(file, -1);
        return false;
    }
    partsKept = newPartsKept;
    // Counted in signed 32 bits by the thread logs.
    linesPerPart = std::min<std::uint64_t>(newLinesPerPart, INT32_MAX);
    level = newLevel;
    // A level of 0 or below creates no run folders; the result is then whatever FoldersReady
    // reports.
    if (newLevel > 0)
        CreateLogDirs();
    return FoldersReady();
}

void TarveskoLoggerServer::SaveConfig(const std::string& path, int newLevel)
{
    const std::string file = path.empty() ? DefaultConfigFile() : FullPathOrAsGiven(path);
    // A negative level stands for the level in use.
    if (newLevel < 0)
        newLevel = Level();
    // A fresh log root has no TarveskoLogFiles folder yet; without it the
    // defaults could never be written back for the user to edit.
    std::error_code ignored;
    fs::create_directories(fs::path(file).parent_path(), ignored);

    // The text goes to an intermediate file that Commit puts in place; with no intermediate path
    // or no open stream nothing is written.
    CommittedFileWriter writer(file, true);
    const std::string intermediate = writer.GetIntermediatePath(false);
    if (intermediate.empty())
        return;
    std::ofstream out(intermediate, std::ios::out | std::ios::trunc);
    if (!out.is_open())
        return;
    // Only the level and size limit are written, so a load of this file keeps parts kept and lines
    // per part as they were and leaves old-log management on.
    out << newLevel << "\n" << OldLogSizeLimit() << "\n";
    out.close();
    writer.Commit(10);
}

void TarveskoLoggerServer::CreateLogDirs()
{
    try
    {
        // The run folder is Logs/<date %Y%m%d>/<time %H%M%S> under the log files folder.
        const std::string run =
            FullPath(LogFilesFolder() + "/Logs/" + FormatLocalTime(LocalTimeNow(), "%Y%m%d/%H%M%S"));
        fs::create_directories(run);
        const std::string running = run + "/RunningThreads";
        const std::string completed = run + "/CompletedThreads";
        if (!fs::exists(running))
            fs::create_directory(running);
        if (!fs::exists(completed))
            fs::create_directory(completed);
        {
            // The paths are published under the lock before the flag, so a thread that sees the
            // flag with an acquire load also sees the paths.
            std::lock_guard<std::mutex> lock(mutex);
            runFolder = run;
            runningFolder = running;
            completedFolder = completed;
        }
        foldersReady.store(true, std::memory_order_release);
    }
    catch (const std::exception& error)
    {
        // On failure the flag and the folder paths keep their earlier values.
        std::fprintf(stderr, "CreateLogDirs error: %s\n", error.what());
    }
}

} // namespace tav
