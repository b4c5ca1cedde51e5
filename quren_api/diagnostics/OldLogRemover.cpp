/*
 * Archives the log folders of earlier runs and keeps that archive under a size limit.
 * RenameOldLogs moves each named folder from the log root into an archive subfolder named from its
 * oldest date and time folders. An OldLogRemover starts its worker in the constructor; the worker
 * runs RemoveLogsOverSizeLimit once, deleting whole archive subfolders until their total size is
 * below the limit. The destructor sets stopRequested, which the worker checks between steps, and
 * joins the thread.
 */
#include <quren_api/diagnostics/OldLogRemover.h>

#include <quren_api/diagnostics/ConsoleOutputLogger.h>
#include <quren_api/diagnostics/ProcessHelpers.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>

namespace tav {

namespace fs = std::filesystem;

// Example: Logs holds date folders "d1" and "d2", and "d1" holds "t1" and "t2"; all of Logs moves
// to archive/d1t1/Logs. A later name with the same first date and time goes into the same archive
// folder.
void RenameOldLogs(const std::string& sourceRoot, const std::string& archiveRoot,
                   const std::vector<std::string>& folderNames)
{
    // One exception ends the loop, so the names after it are not moved on this call.
    try
    {
        for (const auto& name : folderNames)
        {
            const fs::path source = fs::path(FullPath(sourceRoot)) / name;
            if (!fs::exists(source))
                continue;
            // Names come in byte order, so the oldest date (and time) is first
            // whatever order the file system lists them in.
            std::vector<std::string> dates;
            ListDirectory(source.string(), "", dates, true);
            // An empty source folder is left where it is.
            if (dates.empty())
                continue;
            std::vector<std::string> times;
            ListDirectory((source / dates.front()).string(), "", times, true);
            // A date folder with no time folder inside gives the archive the date alone as its
            // name.
            const std::string archiveName = dates.front() + (times.empty() ? std::string() : times.front());

            const fs::path archive(FullPath(archiveRoot));
            const fs::path destination = archive / archiveName;
            if (!fs::exists(archive))
                fs::create_directory(archive);
            if (!fs::exists(destination))
                fs::create_directories(destination);
            const fs::path target = destination / name;
            // MoveLongPath refuses when a file below the source is open or the target already
            // exists; the source then stays in place.
            if (!MoveLongPath(source.string(), target.string()))
            {
                // The missing blank before "to " is the message's known form.
                *ConsoleOutputLogger::Instance() << "[log] RenameOldLogs error: cannot rename " << source.string()
                                                 << "to " << target.string() << std::endl;
            }
        }
    }
    catch (const std::exception& error)
    {
        *ConsoleOutputLogger::Instance() << "[log] RenameOldLogs error: " << error.what() << std::endl;
    }
}

OldLogRemover::OldLogRemover(const std::string& archiveFolder, std::uint64_t limit)
    : folder(archiveFolder), sizeLimit(limit)
{
    // The thread starts last, after every member is set, because it reads folder, sizeLimit and
    // the flags at once.
    worker = std::thread([this] { RemoveLogsOverSizeLimit(); });
}

OldLogRemover::~OldLogRemover()
{
    stopRequested = true;
    if (worker.joinable())
        worker.join();
}

void OldLogRemover::RemoveLogsOverSizeLimit()
{
    // Only the worker's own thread is lowered.
    if (lowPriority)
        LowerThreadPriority();
    try
    {
        std::vector<std::pair<std::string, std::uint64_t>> entries;
        // A missing archive folder makes the iterator throw, which ends up in the log below. Plain
        // files directly in the archive are never counted or removed.
        for (const auto& entry : fs::directory_iterator(folder))
        {
            // DirectorySize gives 0 when a folder cannot be read, so such a folder counts as
            // empty.
            if (entry.is_directory())
                entries.emplace_back(entry.path().string(), DirectorySize(entry.path().string()));
            if (stopRequested)
                return;
        }
        std::uint64_t total = 0;
        for (const auto& entry : entries)
            total += entry.second;
        // Example: limit 100 and subfolders "x" (20), "d1" (60) and "d2" (50) give a total of 130,
        // so removal starts; "x" goes first, leaving 110, then "d1", leaving 50, which stops the
        // loop.
        if (total < sizeLimit)
            return;

        // Folders of other names go before the dated ones, which then come
        // oldest first.
        auto dated = [](const std::string& path) {
            const std::string name = fs::path(path).filename().string();
            return !name.empty() && std::isdigit(static_cast<unsigned char>(name[0]));
        };
        std::sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
            const bool da = dated(a.first);
            const bool db = dated(b.first);
            // An undated name sorts before any dated one.
            if (da != db)
                return !da;
            return a.first < b.first;
        });

        for (const auto& entry : entries)
        {
            if (total < sizeLimit)
                break;
            if (stopRequested)
                return;
            // A folder that cannot be removed keeps its size in the total and the next one is
            // tried. The min stops the total from wrapping below zero.
            if (RemoveDirectoryTree(entry.first))
                total -= std::min(total, entry.second);
            else
                *ConsoleOutputLogger::Instance() << "[log] Can not remove old logs: " << entry.first << std::endl;
        }
    }
    catch (const std::exception& error)
    {
        *ConsoleOutputLogger::Instance() << "[log] RemoveLogsOverSizeLimit exception: " << error.what()
                                         << std::endl;
    }
}

} // namespace tav
