#pragma once

#include <tesk/io/Importer.h>

#include <memory>
#include <string>

namespace tesk {

struct PlyImportData;

// Reader of one PLY file: offers at most one item, a point cloud, an ordered
// scan (grid size in an obj_info line, camera in four elements) or a mesh
// (a face element), decided from the header. The body is read by the first
// Read; a second Read on the same reader returns false.
class TESK_EXPORT PlyImporter : public Importer
{
public:
    // Opens the file and reads its header; throws std::runtime_error when the
    // file cannot be opened, its header is refused or its scan data is
    // incomplete (plus the base class's std::logic_error for a missing file).
    explicit PlyImporter(const std::string& path);
    ~PlyImporter() override;

    unsigned int GetPointCloudCount() override;
    bool ReadPointCloud(PointCloud& out, unsigned int index) override;
    unsigned int GetScanCount() override;
    bool ReadScan(Scan& out, unsigned int index) override;
    unsigned int GetMeshCount() override;
    bool ReadMesh(Mesh& out, unsigned int index) override;

private:
    std::unique_ptr<PlyImportData> data;
};

} // namespace tesk
