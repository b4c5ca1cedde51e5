/*
 * Writes tesk container files block by block. OpenFile truncates the file and writes the header
 * with a zero navigation offset. Each Write call gets a block of the wanted type from the manager,
 * numbers it per type, points it at the object and appends it, recording its type, version and
 * start offset. CloseFile appends a navigation table of those records and patches its offset into
 * the header. WriteMesh and WriteScan write their parts as separate blocks before their main
 * block, which refers to them by identifier.
 */
#include <tesk/io/DataBlockExporter.h>

#include <tesk/core/Mesh.h>
#include <tesk/core/PointCloud.h>
#include <tesk/core/Scan.h>
#include <tesk/core/SpaceDefinition.h>
#include <tesk/io/DataBlockManager.h>
#include <tesk/io/MaterialDataBlock.h>
#include <tesk/io/MeshDataBlock.h>
#include <tesk/io/PointCloudDataBlock.h>
#include <tesk/io/ScanDataBlock.h>
#include <tesk/io/TriangulationDataBlock.h>
#include <tesk/io/detail/BinaryStream.h>

#include <kitbase/Log.h>

#include <filesystem>

namespace tesk::io {

// Written into each header by ExportHeader.
unsigned char DataBlockExporter::VERSION = 1;

namespace {

// Ten bytes with the trailing zero; with the 2-byte architecture, 1-byte version and 8-byte offset
// the header comes to 21 bytes.
const char MAGIC[10] = {'T', 'E', 'S', 'K', ' ', 'F', 'I', 'L', 'E', '\0'};
// Files carry the word size of the machine that wrote them; only 64-bit
// writers exist.
constexpr uint16_t ARCHITECTURE = 8;
// The navigation table stores its entry count in 16 bits, so 65535 is the most it can count.
constexpr size_t MAX_BLOCKS = 65535;
// Returned by the Write methods on failure: the -1 the header describes.
constexpr unsigned long long FAILED = ~0ull;

// 'out/scans/a.tesk' gives 'out/scans'; a bare file name gives an empty string, which OpenFile
// leaves alone.
std::string DirectoryOf(const std::string& path)
{
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

} // namespace

DataBlockExporter::DataBlockExporter() : m_manager(std::make_shared<DataBlockManager>()) {}

DataBlockExporter::DataBlockExporter(const std::shared_ptr<DataBlockManager>& manager) : m_manager(manager) {}

DataBlockExporter::~DataBlockExporter()
{
    // Without the open check, an exporter with no open file would log CloseFile's warning on
    // destruction.
    if (m_stream.is_open()) {
        try {
            CloseFile();
        } catch (...) {
            // Destructors never throw; the file stays incomplete and the
            // reader refuses it (its navigation offset is still 0).
        }
    }
}

bool DataBlockExporter::OpenFile(const std::string& path, bool overwrite)
{
    const char* source = "tesk::io::DataBlockExporter::OpenFile";
    if (m_stream.is_open()) {
        ulog::Fail("Can not open file while another file is already opened.", source);
        return false;
    }

    const std::string directory = DirectoryOf(path);
    if (!directory.empty() && !std::filesystem::is_directory(directory))
        std::filesystem::create_directories(directory);

    std::error_code error;
    // The error_code overload keeps a missing file from throwing; its status then reports that the
    // file does not exist.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // A path naming a directory passes this check and fails at the open below instead.
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status) && !overwrite) {
        ulog::Fail("Can not overwrite existing file. Set 'overwrite' flag to true.", source);
        return false;
    }

    // Reset before opening, so identifiers restart at 0 and the previous file's entries stay out
    // of this file's table.
    m_entries.clear();
    m_lastIdentifiers.clear();
    m_lastFileCompleted = false;
    m_stream.clear();
    m_stream.open(path, std::ios::binary | std::ios::out | std::ios::trunc);
    // Checks the stream state too, and clears it after closing so the next OpenFile starts from a
    // good stream.
    if (!m_stream.is_open() || !m_stream) {
        m_stream.close();
        m_stream.clear();
        ulog::Fail("Can not open file '" + path + "' for writing.", source);
        return false;
    }
    m_path = path;
    ExportHeader();
    return true;
}

void DataBlockExporter::ExportHeader()
{
    m_stream.write(MAGIC, sizeof(MAGIC));
    detail::WriteValue<uint16_t>(m_stream, ARCHITECTURE);
    detail::WriteValue<uint8_t>(m_stream, VERSION);
    // Remembered so CloseFile can seek back and overwrite the placeholder.
    m_offsetFieldPosition = m_stream.tellp();
    // Stays 0 until the file is closed, so an interrupted write is recognisable.
    detail::WriteValue<uint64_t>(m_stream, 0);
}

void DataBlockExporter::ExportNavigation()
{
    // The count fits in 16 bits because ExportDatablock refuses entries beyond MAX_BLOCKS.
    detail::WriteValue<uint16_t>(m_stream, static_cast<uint16_t>(m_entries.size()));
    for (const NavigationEntry& entry : m_entries) {
        utils::WriteLengthPrefixedString(entry.type, m_stream);
        detail::WriteValue<uint8_t>(m_stream, entry.version);
        detail::WriteValue<uint64_t>(m_stream, entry.offset);
    }
}

void DataBlockExporter::CloseFile()
{
    const char* source = "tesk::io::DataBlockExporter::CloseFile";
    if (!m_stream.is_open()) {
        ulog::Warn("Trying to close the file, but no file was opened.", source);
        return;
    }
    // The table starts right after the last block, and this position is the value patched into the
    // header.
    const std::streampos navigationOffset = m_stream.tellp();
    ExportNavigation();
    m_stream.seekp(m_offsetFieldPosition);
    detail::WriteValue<uint64_t>(m_stream, static_cast<uint64_t>(navigationOffset));
    m_stream.close();
    // A full disk shows only now, when the buffered tail is flushed.
    m_lastFileCompleted = navigationOffset != std::streampos(-1) && static_cast<bool>(m_stream);
    if (!m_lastFileCompleted)
        ulog::Fail("Can not complete file '" + m_path + "'. Its contents are incomplete.", source);
    // Clearing makes the stream usable for the next OpenFile; the outcome stays in
    // m_lastFileCompleted.
    m_stream.clear();
}

std::unique_ptr<DataBlock> DataBlockExporter::WriteCustom(const std::string& type)
{
    const char* source = "tesk::io::DataBlockExporter::WriteCustom";
    if (!m_stream.is_open()) {
        ulog::Fail("DataBlockExporter can not write data blocks. File was not opened.", source);
        return nullptr;
    }
    if (!m_manager->HasFactoryFor(type)) {
        ulog::Fail("DataBlockExporter has no factory for DataBlock of type '" + type + "'.", source);
        return nullptr;
    }
    // Counters run per type: two point clouds and then a mesh get point clouds 0 and 1 and mesh 0.
    // An identifier is used up even if its block later fails to export.
    const auto counter = m_lastIdentifiers.find(type);
    const uint64_t identifier = counter == m_lastIdentifiers.end() ? 0 : counter->second + 1;
    m_lastIdentifiers[type] = identifier;
    return m_manager->Create(type, identifier);
}

bool DataBlockExporter::ExportDatablock(DataBlock& block)
{
    if (m_entries.size() >= MAX_BLOCKS) {
        ulog::Fail("Maximal number of allowed data blocks exceeded. Current version of supports maximum of " +
                       std::to_string(MAX_BLOCKS) + " data blocks.",
                   "tesk::io::DataBlockExporter::ExportDatablock");
        return false;
    }
    // The offset is taken before the block writes, so it points at the block's first byte; the
    // entry stays recorded even if Export then fails.
    m_entries.push_back({block.GetType(), block.GetVersion(), static_cast<uint64_t>(m_stream.tellp())});
    return block.Export(m_stream);
}

unsigned long long DataBlockExporter::WritePointCloud(const tesk::PointCloud& cloud)
{
    std::unique_ptr<DataBlock> block = WriteCustom(DataBlockManager::POINTCLOUD_DTB_TYPE);
    auto* pointBlock = dynamic_cast<PointCloudDataBlock*>(block.get());
    if (!pointBlock)
        return FAILED;
    pointBlock->SetSource(&cloud);
    return ExportDatablock(*pointBlock) ? pointBlock->GetIdentifier() : FAILED;
}

unsigned long long DataBlockExporter::WriteScan(const tesk::Scan& scan)
{
    // The points are written first, so the scan block can store their identifier.
    const unsigned long long pointsId = WritePointCloud(scan);
    std::unique_ptr<DataBlock> block = WriteCustom(DataBlockManager::SCAN_DTB_TYPE);
    auto* scanBlock = dynamic_cast<ScanDataBlock*>(block.get());
    if (!scanBlock)
        return FAILED;
    scanBlock->SetSource(&scan);
    scanBlock->SetPointsBlockId(pointsId);
    return ExportDatablock(*scanBlock) ? scanBlock->GetIdentifier() : FAILED;
}

unsigned long long DataBlockExporter::WriteMesh(const tesk::Mesh& mesh)
{
    // Asked for first so the mesh's identifier is reserved before its parts'.
    std::unique_ptr<DataBlock> block = WriteCustom(DataBlockManager::MESH_DTB_TYPE);
    auto* meshBlock = dynamic_cast<MeshDataBlock*>(block.get());
    if (!meshBlock)
        return FAILED;

    using Content = MeshDataBlock::Content;
    MeshDataBlock::ContentFlags flags;
    // Non-null only when the points object is a Scan, which is then written as a scan instead of a
    // plain point cloud.
    const auto* scan = dynamic_cast<const tesk::Scan*>(mesh.points.get());
    if (mesh.points && mesh.points->GetSize() > 0)
        flags.set(Content::Vertices);
    if (scan)
        flags.set(Content::VerticesScan);
    if (mesh.faces && mesh.faces->GetFaceCount() > 0)
        flags.set(Content::Triangulation);
    if (mesh.material)
        flags.set(Content::Material);
    meshBlock->SetFlags(flags);

    // A part that fails keeps the identifier -1 in the mesh block, so the mesh
    // can not be read back; the caller learns it from the result.
    bool partsWritten = true;
    // Example: for the first mesh of a file over a scan, mesh 0 is reserved, then point cloud 0
    // and scan 0 are written as its vertex part.
    if (flags.check(Content::Vertices)) {
        const unsigned long long vertices = scan ? WriteScan(*scan) : WritePointCloud(*mesh.points);
        meshBlock->SetVertexBlockId(vertices);
        partsWritten = vertices != FAILED;
    }

    if (flags.check(Content::Triangulation)) {
        std::unique_ptr<DataBlock> part = WriteCustom(DataBlockManager::TRIANGULATION_DTB_TYPE);
        // If creating or exporting the part fails, the identifier is never set and the check below
        // sees -1.
        if (auto* faces = dynamic_cast<TriangulationDataBlock*>(part.get())) {
            faces->SetSource(mesh.faces.get());
            if (ExportDatablock(*faces))
                meshBlock->SetTriangulationBlockId(faces->GetIdentifier());
        }
        partsWritten = partsWritten && meshBlock->GetTriangulationBlockId() != FAILED;
    }

    if (flags.check(Content::Material)) {
        std::unique_ptr<DataBlock> part = WriteCustom(DataBlockManager::MATERIAL_DTB_TYPE);
        if (auto* material = dynamic_cast<MaterialDataBlock*>(part.get())) {
            material->SetSource(mesh.material.get());
            if (ExportDatablock(*material))
                meshBlock->SetMaterialBlockId(material->GetIdentifier());
        }
        partsWritten = partsWritten && meshBlock->GetMaterialBlockId() != FAILED;
    }

    // The mesh block goes last, after every part it names is already in the file.
    meshBlock->SetSource(&mesh);
    const bool written = ExportDatablock(*meshBlock);
    return written && partsWritten ? meshBlock->GetIdentifier() : FAILED;
}

} // namespace tesk::io
