/*
 * Reads a tesk container file. OpenFile checks the header, then loads the navigation table into a
 * map from block type name to a list of entries, each holding a version, an offset and a block
 * object made by the shared DataBlockManager. Each Read method looks up an entry through
 * GoToDatablock, which seeks the single open stream to the entry's offset, then points the block
 * at the caller's object and lets it import from there. ReadMesh chains into ReadScan or
 * ReadPointCloud and then into the triangulation and material entries, so one mesh read moves the
 * stream several times. OpenFile must succeed before any read, and CloseFile drops the table.
 */
#include <tesk/io/DataBlockImporter.h>

#include <tesk/core/Mesh.h>
#include <tesk/core/PointCloud.h>
#include <tesk/core/Scan.h>
#include <tesk/io/DataBlockManager.h>
#include <tesk/io/MaterialDataBlock.h>
#include <tesk/io/MeshDataBlock.h>
#include <tesk/io/PointCloudDataBlock.h>
#include <tesk/io/ScanDataBlock.h>
#include <tesk/io/TriangulationDataBlock.h>
#include <tesk/io/detail/BinaryStream.h>

#include <kitbase/Log.h>

#include <cstring>

namespace tesk::io {

namespace {

// The file must start with these ten bytes, terminator included; ImportHeader compares all ten
// with memcmp.
const char MAGIC[10] = {'T', 'E', 'S', 'K', ' ', 'F', 'I', 'L', 'E', '\0'};
// The 16-bit word after the magic must equal this value, or the file is refused.
constexpr uint16_t ARCHITECTURE = 8;
// Header versions above this are refused. Version 0 has no navigation offset, and its table
// follows the header directly.
constexpr unsigned char MAX_FILE_VERSION = 1;
// Magic, architecture word, version, navigation offset.
constexpr uint64_t HEADER_BYTES_V1 = 10 + 2 + 1 + 8;
// 10 + 2 + 1 = 13 is where a version 0 table starts. Version 1 adds the 8-byte offset, so 21 is
// the smallest offset its table may have.
constexpr uint64_t HEADER_BYTES_V0 = 10 + 2 + 1;
// Name length field, block version, block offset: the fixed part of an entry.
constexpr uint64_t MIN_ENTRY_BYTES = 4 + 1 + 8;

} // namespace

// Uses a private registry holding only the built-in factories.
DataBlockImporter::DataBlockImporter() : m_manager(std::make_shared<DataBlockManager>()) {}

DataBlockImporter::DataBlockImporter(const std::shared_ptr<DataBlockManager>& manager) : m_manager(manager) {}

DataBlockImporter::~DataBlockImporter() = default;

bool DataBlockImporter::OpenFile(const std::string& path)
{
    // A second open would discard the table of the file being read, so it is refused and the open
    // file stays usable.
    if (m_stream.is_open()) {
        ulog::Fail("Can not open file while another file is already opened.",
                   "tesk::io::DataBlockImporter::OpenFile");
        return false;
    }
    m_navigation.clear();
    // Clears error flags left by an earlier failed open, so good() below reflects only this open.
    m_stream.clear();
    m_stream.open(path, std::ios::binary | std::ios::in);
    if (m_stream.good()) {
        m_stream.seekg(0, std::ios::end);
        const std::streampos end = m_stream.tellg();
        m_stream.seekg(0, std::ios::beg);
        // tellg at the end gives the length. A failure (-1) becomes size 0, and ImportNavigation
        // then refuses every nonzero version 1 offset as lying outside the file.
        m_fileSize = end == std::streampos(-1) ? 0 : static_cast<uint64_t>(end);
        // The order matters: ImportHeader sets m_fileVersion, which ImportNavigation uses to find
        // the table.
        if (m_stream.good() && ImportHeader(m_stream) && ImportNavigation(m_stream))
            return true;
    }
    // Every failure path closes the stream and empties the table, so IsFileOpen reports false and
    // OpenFile can be called again.
    m_stream.close();
    m_stream.clear();
    m_navigation.clear();
    return false;
}

void DataBlockImporter::CloseFile()
{
    if (!m_stream.is_open()) {
        ulog::Warn("Trying to close the file, but no file was opened.", "tesk::io::DataBlockImporter::CloseFile");
        return;
    }
    m_stream.close();
    m_stream.clear();
    m_navigation.clear();
}

bool DataBlockImporter::IsFileOpen() const
{
    return m_stream.is_open();
}

bool DataBlockImporter::ImportHeader(std::istream& stream)
{
    const char* source = "tesk::io::DataBlockImporter::ImportHeader";
    char magic[sizeof(MAGIC)];
    // A file shorter than ten bytes fails the read and gets the same message as a wrong magic.
    if (!stream.read(magic, sizeof(magic)) || std::memcmp(magic, MAGIC, sizeof(MAGIC)) != 0) {
        ulog::Fail("File is not recognized as a valid TESK file.", source);
        return false;
    }
    uint16_t architecture = 0;
    if (!detail::ReadValue(stream, architecture) || architecture != ARCHITECTURE) {
        ulog::Fail("File was exported on a different processor architecture.", source);
        return false;
    }
    uint8_t version = 0;
    if (!detail::ReadValue(stream, version)) {
        ulog::Fail("File is not recognized as a valid TESK file.", source);
        return false;
    }
    // Kept even if refused below; ImportNavigation reads it to decide where the table lies.
    m_fileVersion = version;
    if (version > MAX_FILE_VERSION) {
        ulog::Fail("Invalid TESK file version. \nFile version '" + std::to_string(version) +
                       "'\nMaximal supported version '" + std::to_string(MAX_FILE_VERSION) + "'",
                   source);
        return false;
    }
    return true;
}

bool DataBlockImporter::ImportNavigation(std::istream& stream)
{
    const char* source = "tesk::io::DataBlockImporter::ImportNavigation";
    if (m_fileVersion != 0) {
        uint64_t offset = 0;
        if (!detail::ReadValue(stream, offset)) {
            ulog::Fail("File is corrupted. Its header is truncated.", source);
            return false;
        }
        // The writer patches the offset only when it closes the file; 0 means
        // the writing was interrupted and there is no table to read.
        if (offset == 0) {
            ulog::Fail("File is incomplete. It was not closed after writing and has no navigation table.", source);
            return false;
        }
        // Example: in a 500-byte version 1 file, offsets 21 to 500 pass and 600 is refused. An
        // offset of exactly 500 passes here, and the count read below then fails as truncated.
        if (offset < HEADER_BYTES_V1 || offset > m_fileSize) {
            ulog::Fail("File is corrupted. Navigation table offset " + std::to_string(offset) +
                           " lies outside the file.",
                       source);
            return false;
        }
        stream.seekg(static_cast<std::streamoff>(offset));
    } else {
        stream.seekg(static_cast<std::streamoff>(HEADER_BYTES_V0));
    }

    detail::BoundedInput in(stream);
    uint16_t count = 0;
    if (!in.Read(count)) {
        ulog::Fail("File is corrupted. Navigation table is truncated.", source);
        return false;
    }
    // Each entry takes at least 13 bytes, so a count of 1000 needs 13000 bytes left. A forged
    // count is rejected here, before the loop reads any entry.
    if (!in.CanRead(uint64_t(count) * MIN_ENTRY_BYTES)) {
        ulog::Fail("File is corrupted. Navigation table of " + std::to_string(count) +
                       " entries is longer than the file.",
                   source);
        return false;
    }

    // Entries are appended per type in file order, and a repeated name adds to its list instead of
    // replacing it. For example, the third MeshDataBlock entry gets index 2.
    for (uint16_t i = 0; i < count; ++i) {
        std::string name;
        uint8_t version = 0;
        uint64_t offset = 0;
        if (!in.ReadString(name) || !in.Read(version) || !in.Read(offset)) {
            ulog::Fail("File is corrupted. Navigation table is truncated.", source);
            return false;
        }
        std::vector<DataBlockInfo>& entries = m_navigation[name];
        // The entry's place in its type's list becomes the identifier passed to Create and the
        // index that callers read by.
        const unsigned long long index = entries.size();
        DataBlockInfo info;
        info.version = version;
        info.position = static_cast<std::streamoff>(offset);
        // An offset of 0 or an unregistered name leaves the entry without a block. It still counts
        // in GetDatablockCount, but reading it fails in BlockOf.
        if (offset != 0 && m_manager->HasFactoryFor(name)) {
            std::shared_ptr<DataBlock> block = m_manager->Create(name, index);
            if (block && block->IsVersionSupported(version)) {
                info.block = std::move(block);
            } else {
                // Zeroing the position makes the refused entry look like an absent one. The loop
                // goes on, so one unsupported block does not refuse the whole file.
                info.position = 0;
                ulog::Warn("Imported version of '" + name + "' is not supported.", source);
            }
        }
        entries.push_back(std::move(info));
    }
    return true;
}

unsigned long long DataBlockImporter::GetDatablockCount(const std::string& type) const
{
    const auto it = m_navigation.find(type);
    // An unknown type counts as 0.
    return it == m_navigation.end() ? 0 : it->second.size();
}

unsigned long long DataBlockImporter::GetPointCloudCount() const
{
    return GetDatablockCount(DataBlockManager::POINTCLOUD_DTB_TYPE);
}

unsigned long long DataBlockImporter::GetScanCount() const
{
    return GetDatablockCount(DataBlockManager::SCAN_DTB_TYPE);
}

unsigned long long DataBlockImporter::GetMeshCount() const
{
    return GetDatablockCount(DataBlockManager::MESH_DTB_TYPE);
}

std::optional<DataBlockImporter::DataBlockInfo> DataBlockImporter::GoToDatablock(const std::string& type,
                                                                                 unsigned long long index)
{
    const char* source = "tesk::io::DataBlockImporter::GoToDatablock";
    if (!m_stream.is_open()) {
        ulog::Fail("DataBlockImporter can not read data blocks. File was not opened.", source);
        return std::nullopt;
    }
    // Checking against the count guarantees that operator[] below finds an existing list and never
    // inserts one.
    if (index >= GetDatablockCount(type)) {
        ulog::Fail("Read file does not contain data block of type " + type + " and index " + std::to_string(index),
                   source);
        return std::nullopt;
    }
    const DataBlockInfo& info = m_navigation[type][static_cast<size_t>(index)];
    // Without a block there is nothing to read, so the stream is not moved; the caller's BlockOf
    // then logs and fails.
    if (info.block) {
        // A failed earlier read must not poison this one.
        m_stream.clear();
        m_stream.seekg(info.position);
    }
    // The returned copy shares the entry's block pointer, so the caller works on the same block
    // object the table holds.
    return info;
}

namespace {

// The block of an entry as the class its type name stands for; null when the
// entry has no readable block (refused version, offset 0, unknown type).
template <typename BlockT>
BlockT* BlockOf(const DataBlockImporter::DataBlockInfo& info, const std::string& type, unsigned long long index)
{
    // dynamic_cast yields null if a registered factory for this name makes a block of another
    // class, so the import is skipped instead of misread.
    auto* block = dynamic_cast<BlockT*>(info.block.get());
    if (!block)
        ulog::Fail("Data block of type " + type + " and index " + std::to_string(index) + " can not be read.",
                   "tesk::io::DataBlockImporter::GoToDatablock");
    return block;
}

} // namespace

bool DataBlockImporter::ReadPointCloud(tesk::PointCloud& cloud, unsigned long long index)
{
    const std::string& type = DataBlockManager::POINTCLOUD_DTB_TYPE;
    const std::optional<DataBlockInfo> entry = GoToDatablock(type, index);
    if (!entry)
        return false;
    auto* block = BlockOf<PointCloudDataBlock>(*entry, type, index);
    bool imported = false;
    if (block) {
        // Cleared first, so the cloud ends up holding only the file's points.
        cloud.Clear();
        // The target is set only for the import and reset afterwards, so the block kept in the
        // table does not point at the caller's object after return.
        block->SetTarget(&cloud);
        imported = block->Import(m_stream, entry->version);
        block->SetTarget(nullptr);
    }
    if (!imported) {
        ulog::Fail("Import of point cloud has failed.", "tesk::io::DataBlockImporter::ReadPointCloud");
        return false;
    }
    return true;
}

bool DataBlockImporter::ReadScan(tesk::Scan& scan, unsigned long long index)
{
    const char* source = "tesk::io::DataBlockImporter::ReadScan";
    const std::string& type = DataBlockManager::SCAN_DTB_TYPE;
    const std::optional<DataBlockInfo> entry = GoToDatablock(type, index);
    if (!entry)
        return false;
    auto* block = BlockOf<ScanDataBlock>(*entry, type, index);
    bool imported = false;
    if (block) {
        scan.Clear();
        block->SetTarget(&scan);
        imported = block->Import(m_stream, entry->version);
        block->SetTarget(nullptr);
    }
    if (!imported) {
        ulog::Fail("Import of scan has failed.", source);
        return false;
    }

    const std::string& pointsType = DataBlockManager::POINTCLOUD_DTB_TYPE;
    // The scan block names the point cloud entry that holds its point data. That entry is read
    // second, after a new seek.
    const unsigned long long pointsId = block->GetPointsBlockId();
    const std::optional<DataBlockInfo> pointsEntry = GoToDatablock(pointsType, pointsId);
    if (!pointsEntry) {
        ulog::Fail("Import of scan points has failed.", source);
        return false;
    }
    auto* pointsBlock = BlockOf<PointCloudDataBlock>(*pointsEntry, pointsType, pointsId);
    if (!pointsBlock) {
        ulog::Fail("Import of scan points has failed.", source);
        return false;
    }
    // The scan block has added the points at their cells; the points block
    // only fills their property data and must not resize the scan.
    pointsBlock->SetTarget(&scan);
    const bool filled = pointsBlock->ImportInternal(m_stream, true, pointsEntry->version);
    pointsBlock->SetTarget(nullptr);
    return filled;
}

bool DataBlockImporter::ReadMesh(tesk::Mesh& mesh, unsigned long long index)
{
    const char* source = "tesk::io::DataBlockImporter::ReadMesh";
    const std::string& type = DataBlockManager::MESH_DTB_TYPE;
    const std::optional<DataBlockInfo> entry = GoToDatablock(type, index);
    if (!entry)
        return false;
    auto* block = BlockOf<MeshDataBlock>(*entry, type, index);
    bool imported = false;
    if (block) {
        block->SetTarget(&mesh);
        imported = block->Import(m_stream, entry->version);
        block->SetTarget(nullptr);
    }
    if (!imported) {
        ulog::Fail("Import of mesh has failed.", source);
        return false;
    }

    using Content = MeshDataBlock::Content;
    // The flags decide which parts follow; a part whose flag is clear is not read, and the mesh
    // keeps what it held.
    const MeshDataBlock::ContentFlags flags = block->GetFlags();
    // Copied now: the part reads below may reuse this block's entry.
    const unsigned long long vertexId = block->GetVertexBlockId();
    const unsigned long long triangulationId = block->GetTriangulationBlockId();
    const unsigned long long materialId = block->GetMaterialBlockId();

    // VerticesScan selects ReadScan, which reads the scan entry and then its point cloud entry.
    if (flags.check(Content::Vertices)) {
        bool read = false;
        if (flags.check(Content::VerticesScan))
            read = ReadScan(static_cast<tesk::Scan&>(*mesh.points), vertexId);
        else
            read = ReadPointCloud(*mesh.points, vertexId);
        // A failed part returns at once, and parts already read stay in the mesh.
        if (!read) {
            ulog::Fail("Import of mesh vertices has failed.", source);
            return false;
        }
    }

    if (flags.check(Content::Triangulation)) {
        const std::string& partType = DataBlockManager::TRIANGULATION_DTB_TYPE;
        const std::optional<DataBlockInfo> part = GoToDatablock(partType, triangulationId);
        // GoToDatablock has already logged the reason.
        if (!part)
            return false;
        auto* faces = BlockOf<TriangulationDataBlock>(*part, partType, triangulationId);
        bool read = false;
        if (faces) {
            faces->SetTarget(mesh.faces.get());
            read = faces->Import(m_stream, part->version);
            faces->SetTarget(nullptr);
        }
        if (!read) {
            ulog::Fail("Import of mesh indices has failed.", source);
            return false;
        }
    }

    if (flags.check(Content::Material)) {
        const std::string& partType = DataBlockManager::MATERIAL_DTB_TYPE;
        const std::optional<DataBlockInfo> part = GoToDatablock(partType, materialId);
        if (!part)
            return false;
        auto* material = BlockOf<MaterialDataBlock>(*part, partType, materialId);
        bool read = false;
        if (material) {
            material->SetTarget(mesh.material.get());
            read = material->Import(m_stream, part->version);
            material->SetTarget(nullptr);
        }
        if (!read) {
            ulog::Fail("Import of mesh material has failed.", source);
            return false;
        }
    }
    return true;
}

} // namespace tesk::io
