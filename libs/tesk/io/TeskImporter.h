#pragma once

#include <tesk/io/DataBlockImporter.h>
#include <tesk/io/Importer.h>
#include <tesk/tesk_export.h>

#include <string>

namespace tesk {

// Reader of one tesk container file: the file stays open in its block reader
// for the reader's whole life and every read seeks in it, in any order. One
// thread at a time.
class TESK_EXPORT TeskImporter : public Importer
{
public:
    // Opens the file and reads its header and navigation table; throws
    // std::runtime_error when the block reader refuses the file (it logs why),
    // plus the base class's std::logic_error for a missing file.
    explicit TeskImporter(const std::string& path);
    ~TeskImporter() override;

    // Point cloud blocks, except that a file whose point cloud blocks are
    // exactly those of its scans or of its meshes reports none: every scan
    // and every mesh with points is stored with a point cloud block of its own.
    unsigned int GetPointCloudCount() override;
    bool ReadPointCloud(PointCloud& out, unsigned int index) override;
    unsigned int GetScanCount() override;
    bool ReadScan(Scan& out, unsigned int index) override;
    unsigned int GetMeshCount() override;
    bool ReadMesh(Mesh& out, unsigned int index) override;

private:
    io::DataBlockImporter m_reader;
};

} // namespace tesk
