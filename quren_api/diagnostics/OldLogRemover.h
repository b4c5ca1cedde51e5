#pragma once

// The archive of earlier runs' log folders, and its size limit.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace tav {

// Moves each sourceRoot/<name> (the log folders of earlier runs) to
// archiveRoot/<first date><first time>/<name>. Failures go to the text logger;
// nothing is thrown.
void RenameOldLogs(const std::string& sourceRoot, const std::string& archiveRoot,
                   const std::vector<std::string>& folderNames);

// Deletes the oldest subfolders of an archive, on a worker thread of its own
// at below-normal priority, while their total size is at or above the limit.
// Owned through a unique pointer; the destructor stops the worker after the
// step in progress and joins it.
class OldLogRemover
{
public:
    OldLogRemover(const std::string& folder, std::uint64_t sizeLimit);
    ~OldLogRemover();
    OldLogRemover(const OldLogRemover&) = delete;
    OldLogRemover& operator=(const OldLogRemover&) = delete;

    // Run once by the worker.
    void RemoveLogsOverSizeLimit();

private:
    std::string folder;
    std::uint64_t sizeLimit;
    std::atomic<bool> stopRequested{false};
    bool lowPriority = true;
    std::thread worker;
};

} // namespace tav
