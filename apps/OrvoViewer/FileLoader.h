#pragma once

#include <OrvoViewer/Progressor.h>

#include <tesk/core/Mesh.h>
#include <tesk/core/PointCloud.h>
#include <tesk/core/Scan.h>

#include <kitbase/FileType.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tesk {
class Importer;
}

namespace orvo_viewer {

// What the loader knows of one path, taken from the text alone.
struct FileInfo
{
    // Throws std::runtime_error "Unknown extension \"<extension>\"" when the
    // file name names none of the file kinds.
    explicit FileInfo(const std::string& path);

    std::string path;
    // After the last '/' or '\\' of the path.
    std::string name;
    // For messages only: after the first '.' of the name, lower-cased; the
    // whole path lower-cased when the name has no '.'.
    std::string extension;
    // From the text after the last '.' of the name.
    fs::FileType type;
};

// One import batch: built on the import worker, which reads every path in
// order, and then moved as a whole to the main thread, which reads the four
// lists. A file that fails is logged and skipped; the batch always completes.
class FileLoader
{
public:
    FileLoader(const std::vector<std::string>& paths, std::shared_ptr<Progressor> progressor);

    FileLoader(FileLoader&&) = default;
    FileLoader& operator=(FileLoader&&) = default;

    // One file; logs what fails and never throws.
    void Import(const std::string& path);
    void ImportWithImporter(const FileInfo& info);
    // A raw scan, read through the scanner control service; its failures are
    // logged by the scanner tools.
    void ImportRawScan(const FileInfo& info);
    void AddImageRecord(const FileInfo& info);

    // Appends every object the reader gives, named after the file: single names
    // (" MESH") for one object, numbered ones ("/MESH (0)") for two or more.
    void AddObjects(tesk::Importer& importer, const FileInfo& info);

    // Entry names become resource names, in the order read.
    std::vector<std::pair<std::string, tesk::PointCloud>> pointClouds;
    std::vector<std::pair<std::string, tesk::Scan>> scans;
    std::vector<std::pair<std::string, tesk::Mesh>> meshes;
    // (name, path): the image itself is read later, on the main thread.
    std::vector<std::pair<std::string, std::string>> images;
    std::shared_ptr<Progressor> progressor;
};

} // namespace orvo_viewer
