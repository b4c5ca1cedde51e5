/*
 * Imports one batch of files into in-memory lists of meshes, scans, point clouds and image paths,
 * and reports its progress through the shared Progressor. The constructor first sums file sizes
 * into the total, then, for each path, sets the message, calls Import and adds that file's size to
 * done. Import works out the file's kind from its name, checks that the file exists, and hands it
 * to the importer, the raw scan reader or an image record. AddObjects names and appends every
 * object a reader yields.
 */
#include <OrvoViewer/FileLoader.h>

#include <tesk/io/Importer.h>
#include <tavtools/ScanImport.h>

#include <kitbase/ImageReader.h>
#include <kitbase/Log.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace orvo_viewer {

namespace {

const char* const IMPORT_SOURCE = "orvo_viewer::FileLoader::Import";

// Whole kilobytes of 1000 bytes; 0 for anything without a size. The
// error-code overloads matter: a FIFO, a device or a file removed or locked
// after the status query must count 0 instead of throwing out of the batch.
uint64_t SizeInKilobytes(const std::string& path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status) || std::filesystem::is_directory(status))
        return 0;
    const std::uintmax_t bytes = std::filesystem::file_size(path, error);
    // Sizes are whole kilobytes rounded down: 1999 bytes give 1 and 999 give 0, so a batch of
    // small files can total 0.
    return error ? 0 : static_cast<uint64_t>(bytes / 1000);
}

bool IsExistingNonFolder(const std::string& path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

} // namespace

FileInfo::FileInfo(const std::string& path) : path(path)
{
    // Both separators count, so C:\data\a.obj and /data/a.obj both give the name a.obj; a path
    // with neither is its own name.
    const size_t separator = path.find_last_of("/\\");
    name = separator == std::string::npos ? path : path.substr(separator + 1);
    extension = fs::GetExtension(path);
    const std::optional<fs::FileType> kind = fs::GetFileType(name);
    if (!kind)
        throw std::runtime_error("Unknown extension \"" + extension + "\"");
    type = *kind;
}

// A null progressor is replaced by a private one, so the loader also runs on its own; the caller
// then sees no progress.
FileLoader::FileLoader(const std::vector<std::string>& paths, std::shared_ptr<Progressor> progressor)
    : progressor(progressor ? std::move(progressor) : std::make_shared<Progressor>())
{
    // The total is fixed before any import, from the sizes at this moment. It is set together with
    // done under the progress mutex, so a reader never sees the new total beside the old done.
    uint64_t total = 0;
    for (const std::string& path : paths)
        total += SizeInKilobytes(path);
    {
        std::lock_guard<std::mutex> lock(this->progressor->progressMutex);
        this->progressor->total = total;
        this->progressor->done = 0;
    }

    for (const std::string& path : paths)
    {
        std::string shown = path;
        std::replace(shown.begin(), shown.end(), '\\', '/');
        {
            std::lock_guard<std::mutex> lock(this->progressor->messageMutex);
            this->progressor->message = "Importing file:\n" + shown;
        }
        Import(path);
        // The size is measured again after the import, so a file that failed, vanished or changed
        // adds what it measures now; done may then end up different from total.
        const uint64_t size = SizeInKilobytes(path);
        std::lock_guard<std::mutex> lock(this->progressor->progressMutex);
        this->progressor->done += size;
    }
}

void FileLoader::Import(const std::string& path)
{
    try
    {
        // The kind is tested before existence: a missing file of an unknown
        // kind reports the kind.
        const FileInfo info(path);
        if (!IsExistingNonFolder(path))
            throw std::runtime_error("File does not exist.");

        // Dispatch order matters: a kind the importer supports goes to the importer even when it
        // is also KDAT or an image kind.
        const std::vector<fs::FileType> importable = tesk::GetImportSupportedTypes();
        if (std::find(importable.begin(), importable.end(), info.type) != importable.end())
            ImportWithImporter(info);
        else if (info.type == fs::FileType::KDAT)
            ImportRawScan(info);
        else if (utils::ImageReader::GetSupportedFileTypes().count(info.type) != 0)
            AddImageRecord(info);
        else
            ulog::Fail("Unsupported extension " + info.extension, IMPORT_SOURCE);
    }
    catch (const std::exception& error)
    {
        ulog::Fail("Can not import file " + path + ". " + error.what(), IMPORT_SOURCE);
    }
    catch (...)
    {
        ulog::Fail("Can not import file " + path + ".", IMPORT_SOURCE);
    }
}

void FileLoader::ImportWithImporter(const FileInfo& info)
{
    // A null reader has logged its own failure.
    const std::unique_ptr<tesk::Importer> importer = tesk::Importer::Create(info.path, true);
    if (importer)
        AddObjects(*importer, info);
}

void FileLoader::ImportRawScan(const FileInfo& info)
{
    tesk::Scan scan;
    if (tav_tools::ImportKdat(scan, info.path))
        scans.emplace_back(info.name + " SCAN", std::move(scan));
}

void FileLoader::AddObjects(tesk::Importer& importer, const FileInfo& info)
{
    const unsigned int scanCount = importer.GetScanCount();
    const unsigned int cloudCount = importer.GetPointCloudCount();
    const unsigned int meshCount = importer.GetMeshCount();
    // Summed wide: three counts near the limit must not wrap to "one object".
    const bool numbered = uint64_t(scanCount) + cloudCount + meshCount >= 2;
    // Counts the objects actually appended across all three kinds; if it is still zero at the end,
    // one failure is logged for the file.
    size_t added = 0;

    // A failed read adds nothing and leaves its index unused, so the names keep
    // the file's numbering.
    const auto readAll = [&](auto& entries, unsigned int count, const char* kind, auto read) {
        using Object = typename std::decay_t<decltype(entries)>::value_type::second_type;
        // The element type is taken from the list, so one lambda serves meshes, scans and point
        // clouds. The reserve covers the whole count even when some reads fail.
        entries.reserve(entries.size() + count);
        for (unsigned int index = 0; index < count; ++index)
        {
            Object object;
            if (!read(object, index))
                continue;
            // If a.fbx holds one mesh, this gives "a.fbx MESH". If it holds two meshes and one
            // scan, it gives "a.fbx/MESH (0)", "a.fbx/MESH (1)" and "a.fbx/SCAN (0)", each kind
            // counting from 0.
            const std::string name = numbered
                ? info.name + "/" + kind + " (" + std::to_string(index) + ")"
                : info.name + " " + kind;
            entries.emplace_back(name, std::move(object));
            ++added;
        }
    };
    readAll(meshes, meshCount, "MESH", [&](tesk::Mesh& mesh, unsigned int i) { return importer.ReadMesh(mesh, i); });
    readAll(scans, scanCount, "SCAN", [&](tesk::Scan& scan, unsigned int i) { return importer.ReadScan(scan, i); });
    readAll(pointClouds, cloudCount, "POINTCLOUD",
            [&](tesk::PointCloud& cloud, unsigned int i) { return importer.ReadPointCloud(cloud, i); });

    // Reached both when the file holds no objects and when every read failed.
    if (added == 0)
        ulog::Fail("Unable to find any supported object in file " + info.name + ".", "");
}

void FileLoader::AddImageRecord(const FileInfo& info)
{
    images.emplace_back(info.name + " IMAGE", info.path);
}

} // namespace orvo_viewer
