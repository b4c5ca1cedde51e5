/*
 * Replaces a target file through an intermediate file, keeping optional backups. A caller asks
 * GetIntermediatePath for a fresh intermediate path, writes that file, and then calls Commit,
 * which moves it over the target. Before the first replacement, a one-time "-Backup" copy of the
 * target is made. On each later change, a numbered, timestamped copy is made, and only the newest
 * few are kept. The number of the last copy is remembered in a "-info.info" file beside the
 * target, and the folder listing is the fallback when that file is missing.
 */
#include <quren_api/diagnostics/CommittedFileWriter.h>

#include <quren_api/diagnostics/ConsoleOutputLogger.h>
#include <quren_api/diagnostics/ProcessHelpers.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace tav {

namespace fs = std::filesystem;

namespace {

bool Exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

bool CopyNoOverwrite(const std::string& from, const std::string& to)
{
    std::error_code ec;
    return fs::copy_file(from, to, fs::copy_options::none, ec) && !ec;
}

} // namespace

bool FilesEqual(const std::string& pathA, const std::string& pathB)
{
    std::error_code ec;
    if (!fs::exists(pathA, ec) || !fs::exists(pathB, ec))
        return false;
    const auto sizeA = fs::file_size(pathA, ec);
    if (ec)
        return false;
    const auto sizeB = fs::file_size(pathB, ec);
    if (ec || sizeA != sizeB)
        return false;
    std::ifstream a(pathA, std::ios::binary);
    std::ifstream b(pathB, std::ios::binary);
    if (!a.is_open() || !b.is_open())
        return false;
    constexpr std::size_t BLOCK = 1000000;
    std::unique_ptr<char[]> blockA(new char[BLOCK]);
    std::unique_ptr<char[]> blockB(new char[BLOCK]);
    // A short read sets failbit, so the loop ends after the last partial block of either file.
    // gcount still reports the bytes read in that block.
    while (a && b)
    {
        a.read(blockA.get(), BLOCK);
        b.read(blockB.get(), BLOCK);
        const std::streamsize readA = a.gcount();
        if (readA != b.gcount() || !std::equal(blockA.get(), blockA.get() + readA, blockB.get()))
            return false;
    }
    // Both must have run out together; a file that grew meanwhile differs.
    return a.eof() && b.eof();
}

CommittedFileWriter::CommittedFileWriter(const std::string& target, bool backups)
    : targetPath(target), keepBackups(backups)
{
    // For "/data/cal.xml", parentFolder is "/data", extension is ".xml", and basePath is
    // "/data/cal". Every derived name is basePath plus a tag plus the extension.
    const fs::path path(target);
    parentFolder = path.parent_path().string();
    extension = path.extension().string();
    basePath = parentFolder + "/" + path.stem().string();
}

CommittedFileWriter::~CommittedFileWriter()
{
    // Ten numbered backups are kept when the commit happens here rather than through an explicit
    // call.
    if (commitOnDestruction)
        Commit(10);
}

std::string CommittedFileWriter::GetIntermediatePath(bool commitWhenDestroyed)
{
    // While an earlier intermediate is uncommitted, no new one is handed out, and an empty path is
    // returned.
    if (!committed)
    {
        *ConsoleOutputLogger::Instance() << "[rgbi1001]You need to commit the changes first" << std::endl;
        return std::string();
    }
    CreateFirstBackup();
    intermediatePath = basePath + "-Intermediate" + extension;
    if (Exists(intermediatePath))
    {
        std::error_code ec;
        // A stale intermediate from an earlier run is removed, so the caller starts from no file.
        // If it cannot be removed, an empty path is returned and the writer stays committed.
        if (!fs::remove(intermediatePath, ec) || ec)
            return std::string();
    }
    committed = false;
    commitOnDestruction = commitWhenDestroyed;
    return intermediatePath;
}

bool CommittedFileWriter::Commit(int maxNumberedBackups)
{
    if (committed)
        return true;
    if (intermediatePath.empty())
    {
        committed = true;
        return true;
    }
    // The caller never wrote the file. The writer is still closed, but the result reports the
    // failure.
    if (!Exists(intermediatePath))
    {
        committed = true;
        return false;
    }
    committed = true;
    if (keepBackups && Exists(targetPath))
    {
        // Identical content needs no backup and no replacement. The intermediate is only deleted.
        if (FilesEqual(targetPath, intermediatePath))
        {
            std::error_code ec;
            return fs::remove(intermediatePath, ec) && !ec;
        }
        CreateNumberedBackup();
        std::vector<std::string> backups = ListNumberedBackups();
        const std::size_t keep = static_cast<std::size_t>(std::max(0, maxNumberedBackups));
        // Numbered names are zero-padded, so sorting by name puts the oldest first. With 12
        // backups and keep 10, indices 0 and 1 are removed. If there are no more than keep, the
        // loop does nothing.
        for (std::size_t i = 0; backups.size() - i > keep; ++i)
        {
            std::error_code ignored;
            fs::remove(backups[i], ignored);
        }
    }
    std::error_code ec;
    fs::rename(intermediatePath, targetPath, ec);
    // rename cannot move a file across file systems, so the file is copied over the target and the
    // intermediate is then removed.
    if (ec == std::errc::cross_device_link)
    {
        ec.clear();
        fs::copy_file(intermediatePath, targetPath, fs::copy_options::overwrite_existing, ec);
        if (!ec)
            fs::remove(intermediatePath, ec);
    }
    return !ec;
}

bool CommittedFileWriter::CreateFirstBackup()
{
    if (!keepBackups)
        return true;
    if (!Exists(targetPath))
        return false;
    const std::string backup = basePath + "-Backup" + extension;
    // The first backup is made only once. It keeps the target as it was before any commit through
    // this naming scheme.
    if (Exists(backup))
        return true;
    return CopyNoOverwrite(targetPath, backup);
}

long CommittedFileWriter::NumberAfterBasePath(const std::string& path) const
{
    // The eight characters after basePath must be "[", six characters, "]". For
    // "/data/cal[000041](...).xml" the result is 41, and any other shape gives -1.
    if (path.size() < basePath.size() + 8)
        return -1;
    const std::string tag = path.substr(basePath.size(), 8);
    if (tag[0] != '[' || tag[7] != ']')
        return -1;
    const std::string digits = tag.substr(1, 6);
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(digits.c_str(), &end, 10);
    if (end == digits.c_str() || errno != 0 || value < 0)
        return -1;
    return value;
}

bool CommittedFileWriter::CreateNumberedBackup()
{
    long last = -1;
    const std::string infoPath = basePath + "-info.info";
    if (Exists(infoPath))
    {
        std::ifstream info(infoPath);
        std::string named;
        // The info file's first line names the last numbered backup. It counts only if that file
        // still exists.
        if (info.is_open() && std::getline(info, named) && Exists(named))
            last = NumberAfterBasePath(named);
    }
    if (last < 0)
    {
        const std::vector<std::string> backups = ListNumberedBackups();
        // The listing is sorted, so the scan runs from the highest name down to the first one that
        // parses.
        for (auto it = backups.rbegin(); it != backups.rend(); ++it)
        {
            last = NumberAfterBasePath(*it);
            if (last >= 0)
                break;
        }
    }
    // The next number is padded to six digits, so 41 becomes "000042". A number that needs seven
    // digits is held at "999999".
    std::string number = std::to_string(last + 1);
    if (number.size() > 6)
        number = "999999";
    number.insert(0, 6 - number.size(), '0');

    const std::string backup =
        basePath + "[" + number + "](" + CurrentDateText() + CurrentTimeText() + ")" + extension;
    if (!CopyNoOverwrite(targetPath, backup))
        return false;
    // The info file is written only after a successful copy, and it is truncated so that it names
    // just this backup.
    std::ofstream info(infoPath, std::ios::binary | std::ios::trunc);
    info << backup;
    return true;
}

std::vector<std::string> CommittedFileWriter::ListNumberedBackups() const
{
    std::vector<std::string> names;
    try
    {
        ListDirectory(parentFolder, extension, names);
    }
    catch (const std::exception&)
    {
        // A listing failure means no numbered backups, so nothing is pruned and numbering falls
        // back to the info file or to 0.
        return {};
    }
    std::vector<std::string> paths;
    for (const auto& name : names)
    {
        std::string path = parentFolder + "/" + name;
        // Only names that start with basePath and continue with "[" or "(" count. This excludes
        // the "-Backup", "-Intermediate" and info files.
        if (path.size() > basePath.size() && path.compare(0, basePath.size(), basePath) == 0 &&
            (path[basePath.size()] == '(' || path[basePath.size()] == '['))
            paths.push_back(std::move(path));
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace tav
