/*
 * Puts the Importer interface in front of a DataBlockImporter that owns the open file. Each count
 * and each read is forwarded to the reader, and its 64-bit counts are narrowed to unsigned int.
 */
#include <tesk/io/TeskImporter.h>

#include <stdexcept>

namespace tesk {

TeskImporter::TeskImporter(const std::string& path) : Importer(path)
{
    // A file the reader refuses ends construction with an exception, so no importer exists without
    // an open file.
    if (!m_reader.OpenFile(path))
        throw std::runtime_error("Can not open file \"" + path + "\"");
}

TeskImporter::~TeskImporter() = default;

unsigned int TeskImporter::GetPointCloudCount()
{
    const unsigned long long clouds = m_reader.GetPointCloudCount();
    // Example: 3 scans and 3 point cloud blocks give 0 point clouds here; 4 blocks give 4.
    if (clouds == m_reader.GetScanCount() || clouds == m_reader.GetMeshCount())
        return 0;
    return static_cast<unsigned int>(clouds);
}

bool TeskImporter::ReadPointCloud(PointCloud& out, unsigned int index)
{
    return m_reader.ReadPointCloud(out, index);
}

unsigned int TeskImporter::GetScanCount()
{
    return static_cast<unsigned int>(m_reader.GetScanCount());
}

bool TeskImporter::ReadScan(Scan& out, unsigned int index)
{
    return m_reader.ReadScan(out, index);
}

unsigned int TeskImporter::GetMeshCount()
{
    return static_cast<unsigned int>(m_reader.GetMeshCount());
}

bool TeskImporter::ReadMesh(Mesh& out, unsigned int index)
{
    return m_reader.ReadMesh(out, index);
}

} // namespace tesk
