#pragma once

#include <tesk/tesk_export.h>
#include <kitbase/FileType.h>

#include <memory>
#include <string>
#include <vector>

namespace tesk {

class PointCloud;
class Scan;
struct Mesh;

// Reader of one opened file. A reader is created open by Create and closes its
// file when destroyed; it belongs to one thread at a time.
class TESK_EXPORT Importer
{
public:
    virtual ~Importer();

    // The reader for the file kind of the path, with the file opened.
    // Empty, silently, when the path names no file kind; empty with "Import
    // failed: ..." logged when the file is present but cannot be opened.
    // Empty with "Import failed: ..." logged, too, for a path that is not a
    // regular file, which a reader could wait on for ever.
    // Throws std::logic_error when the path names no existing file and
    // std::invalid_argument for a kind that has no reader. flag only matters to
    // the mesh-library reader (true: triangulate and smooth normals).
    static std::unique_ptr<Importer> Create(const std::string& path, bool flag);

    virtual unsigned int GetPointCloudCount();
    virtual bool ReadPointCloud(PointCloud& out, unsigned int index);
    virtual unsigned int GetScanCount();
    virtual bool ReadScan(Scan& out, unsigned int index);
    virtual unsigned int GetMeshCount();
    virtual bool ReadMesh(Mesh& out, unsigned int index);

protected:
    // Throws std::logic_error unless the path names an existing non-directory,
    // and std::runtime_error when that is not a regular file (a FIFO, socket
    // or device).
    explicit Importer(const std::string& path);

    // fs::GetExtension of the path, shown in the messages of the default reads.
    std::string fileType;
};

// Kinds that Create can read, in the order shown to users; a kind appears
// only once its reader is built in.
TESK_EXPORT std::vector<fs::FileType> GetImportSupportedTypesWithMesh();
TESK_EXPORT std::vector<fs::FileType> GetImportSupportedTypesWithMeshMaterial();
TESK_EXPORT std::vector<fs::FileType> GetImportSupportedTypesWithScan();
TESK_EXPORT std::vector<fs::FileType> GetImportSupportedTypesWithPointCloud();
TESK_EXPORT std::vector<fs::FileType> GetImportSupportedTypes();

} // namespace tesk
