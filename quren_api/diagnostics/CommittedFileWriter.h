#pragma once

// Replaces a small settings file in one rename, so that a reader never sees it
// half written, and keeps earlier versions beside it.

#include <string>
#include <vector>

namespace tav {

// True when both files exist and hold the same bytes.
bool FilesEqual(const std::string& pathA, const std::string& pathB);

// One save of one file: construct, GetIntermediatePath, write there with your
// own stream, Commit. With backups on, the first replaced version is kept as
// <base>-Backup<ext>, and every replaced version that differs from the new one
// as <base>[nnnnnn](<date><time>)<ext>, the newest ten of them.
// Belongs to the thread that made it.
class CommittedFileWriter
{
public:
    CommittedFileWriter(const std::string& targetPath, bool keepBackups);
    ~CommittedFileWriter();
    CommittedFileWriter(const CommittedFileWriter&) = delete;
    CommittedFileWriter& operator=(const CommittedFileWriter&) = delete;

    // The path to write the new content to; empty when a write is pending
    // already or a stale intermediate file cannot be deleted.
    std::string GetIntermediatePath(bool commitOnDestruction);

    // True when the pending content is in place (or nothing was pending).
    bool Commit(int maxNumberedBackups);

private:
    bool CreateFirstBackup();
    bool CreateNumberedBackup();
    std::vector<std::string> ListNumberedBackups() const;
    // The number in "[nnnnnn]" right after the base path, or -1.
    long NumberAfterBasePath(const std::string& path) const;

    std::string targetPath;
    std::string basePath;
    std::string extension;
    std::string parentFolder;
    std::string intermediatePath;
    bool keepBackups;
    bool committed = true;
    bool commitOnDestruction = true;
};

} // namespace tav
