#include <tesk/io/PointCloudDataBlock.h>

#include <tesk/core/PointCloud.h>
#include <tesk/core/SpaceDefinition.h>
#include <tesk/io/DataBlockManager.h>
#include <tesk/io/detail/BinaryStream.h>
#include <tesk/io/detail/MemoryHints.h>

#include <kitbase/Log.h>

#include <istream>
#include <ostream>
#include <vector>

namespace tesk::io {

namespace {

constexpr unsigned char POINT_CLOUD_BLOCK_VERSION = 1;

// Name length field, data type code, element size: the fixed bytes of one
// property record, used to bound the property count by the bytes left.
constexpr uint64_t MIN_PROPERTY_RECORD_BYTES = 4 + 4 + 8;

const char* const IMPORT_SOURCE = "tesk::io::PointCloudDataBlock::ImportInternal";

} // namespace

PointCloudDataBlock::PointCloudDataBlock(unsigned long long identifier) : DataBlock(identifier) {}

PointCloudDataBlock::~PointCloudDataBlock() = default;

std::string PointCloudDataBlock::GetType() const
{
    return DataBlockManager::POINTCLOUD_DTB_TYPE;
}

unsigned char PointCloudDataBlock::GetVersion() const
{
    return POINT_CLOUD_BLOCK_VERSION;
}

bool PointCloudDataBlock::IsVersionSupported(unsigned char version) const
{
    return version <= POINT_CLOUD_BLOCK_VERSION;
}

bool PointCloudDataBlock::Export(std::ostream& stream)
{
    if (!m_source) {
        ulog::Fail("No point cloud to write.", "tesk::io::PointCloudDataBlock::Export");
        return false;
    }
    const tesk::PointCloud& cloud = *m_source;
    const std::vector<tesk::PointCloudProperty>& properties = cloud.GetProperties();

    detail::WriteValue<uint32_t>(stream, cloud.GetSize());
    detail::WriteValue<uint64_t>(stream, properties.size());
    for (const tesk::PointCloudProperty& property : properties) {
        utils::WriteLengthPrefixedString(property.name, stream);
        detail::WriteValue<uint32_t>(stream, static_cast<uint32_t>(property.dataType));
        detail::WriteValue<uint64_t>(stream, property.elementSize);
    }
    for (const tesk::PointCloudProperty& property : properties) {
        if (!WritePropertyData(stream, property))
            return false;
    }

    const bool hasSpace = cloud.HasSpace();
    detail::WriteValue<uint8_t>(stream, hasSpace ? 1 : 0);
    if (hasSpace)
        cloud.GetSpace()->WriteToStream(stream);
    return static_cast<bool>(stream);
}

bool PointCloudDataBlock::WritePropertyData(std::ostream& stream, const tesk::PointCloudProperty& record)
{
    const uint64_t bytes = uint64_t(m_source->GetSize()) * record.elementSize;
    if (bytes == 0)
        return static_cast<bool>(stream);
    const void* data = m_source->GetVoidData(record.name);
    if (!data) {
        ulog::Fail("Property '" + record.name + "' has no data.", "tesk::io::PointCloudDataBlock::WritePropertyData");
        return false;
    }
    stream.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
    return static_cast<bool>(stream);
}

bool PointCloudDataBlock::Import(std::istream& stream, unsigned char version)
{
    if (!IsVersionSupported(version)) {
        ulog::Fail("Unsupported point cloud block version " + std::to_string(version) + ".",
                   "tesk::io::PointCloudDataBlock::Import");
        return false;
    }
    return ImportInternal(stream, false, version);
}

bool PointCloudDataBlock::ImportInternal(std::istream& stream, bool keepSize, unsigned char version)
{
    if (!m_target) {
        ulog::Fail("No point cloud to read into.", IMPORT_SOURCE);
        return false;
    }
    tesk::PointCloud& cloud = *m_target;

    detail::BoundedInput in(stream);
    uint32_t pointCount = 0;
    uint64_t propertyCount = 0;
    if (!in.Read(pointCount) || !in.Read(propertyCount)) {
        ulog::Fail("Corrupted data. Point cloud block is truncated.", IMPORT_SOURCE);
        return false;
    }
    const auto recordBytes = detail::CheckedProduct(propertyCount, MIN_PROPERTY_RECORD_BYTES);
    if (!recordBytes || !in.CanRead(*recordBytes)) {
        ulog::Fail("Corrupted data. Property count " + std::to_string(propertyCount) +
                       " exceeds what the block can hold.",
                   IMPORT_SOURCE);
        return false;
    }

    std::vector<tesk::PointCloudProperty> records;
    records.reserve(static_cast<size_t>(propertyCount));
    for (uint64_t i = 0; i < propertyCount; ++i) {
        tesk::PointCloudProperty record;
        uint32_t dataType = 0;
        uint64_t elementSize = 0;
        if (!in.ReadString(record.name) || !in.Read(dataType) || !in.Read(elementSize)) {
            ulog::Fail("Corrupted data. Property records are truncated.", IMPORT_SOURCE);
            return false;
        }
        record.dataType = static_cast<tesk::DataType>(dataType);
        record.elementSize = static_cast<size_t>(elementSize);
        // A known type fixes its element size; any other size in the record
        // would make the data array and the property disagree.
        const size_t typeSize = tesk::GetDataTypeSize(record.dataType);
        if (dataType != 0 && (typeSize == 0 || elementSize != typeSize)) {
            ulog::Fail("Corrupted data. Property '" + record.name + "' of data type " + std::to_string(dataType) +
                           " has element size " + std::to_string(elementSize) + ".",
                       IMPORT_SOURCE);
            return false;
        }
        records.push_back(std::move(record));
    }

    // The scan reader has already added the scan's points at their cells; its
    // points block must describe exactly those points.
    if (keepSize && pointCount != cloud.GetSize()) {
        ulog::Fail("Corrupted data. Points block holds " + std::to_string(pointCount) + " points, but the scan has " +
                       std::to_string(cloud.GetSize()) + ".",
                   IMPORT_SOURCE);
        return false;
    }

    // All data arrays must be present before any buffer is sized for them.
    // The target always holds positions, so a block that does not store them
    // still makes the reader allocate them; they count as well.
    bool storesPositions = false;
    for (const tesk::PointCloudProperty& record : records)
        storesPositions = storesPositions || record.name == tesk::PointCloud::POSITIONS;
    uint64_t dataBytes = storesPositions ? 0 : uint64_t(pointCount) * tesk::GetDataTypeSize(tesk::DataType::Vec3);
    for (const tesk::PointCloudProperty& record : records) {
        const auto bytes = detail::CheckedProduct(pointCount, record.elementSize);
        if (!bytes || *bytes > UINT64_MAX - dataBytes) {
            dataBytes = UINT64_MAX;
            break;
        }
        dataBytes += *bytes;
    }
    if (!in.CanRead(dataBytes)) {
        ulog::Fail("Corrupted data. Point data of " + std::to_string(pointCount) +
                       " points exceeds what the block holds.",
                   IMPORT_SOURCE);
        return false;
    }

    // The target's own "positions" take the layout of the block's first
    // "positions" record when it differs: reading fewer bytes per point into
    // them would leave the rest of every point unset, and the cloud would no
    // longer write back what was read. The operations then refuse them as
    // positions, as they do any property of another layout. A later record
    // repeating the name is checked against this layout like any other.
    for (const tesk::PointCloudProperty& record : records) {
        if (record.name != tesk::PointCloud::POSITIONS)
            continue;
        const std::optional<tesk::PointCloudProperty> positions = cloud.GetProperty(record.name);
        if (positions && positions->elementSize == record.elementSize && positions->dataType == record.dataType)
            break;
        cloud.RemoveProperty(record.name);
        if (record.dataType != tesk::DataType::Custom)
            cloud.AddProperty(record.name, record.dataType);
        else
            cloud.AddProperty(record.name, record.elementSize);
        break;
    }

    if (!keepSize && !cloud.Resize(pointCount)) {
        ulog::Fail("Can not make room for " + std::to_string(pointCount) + " points.", IMPORT_SOURCE);
        return false;
    }

    for (const tesk::PointCloudProperty& record : records) {
        if (!ReadPropertyData(stream, record))
            return false;
    }

    if (version >= 1) {
        if (!ImportSpace(stream))
            return false;
    } else {
        // Older blocks carry no space; the target must not keep the space of
        // whatever it held before.
        cloud.SetSpace(std::nullopt);
    }

    if (!cloud.HasSpace())
        ulog::Warn("Imported point cloud has no space defined. It is recommended to assign space immediately after "
                   "import, or re-export the tesk file. Point clouds without space may behave unpredictably in some "
                   "processing algorithms.",
                   IMPORT_SOURCE);
    return true;
}

bool PointCloudDataBlock::ReadPropertyData(std::istream& stream, const tesk::PointCloudProperty& record)
{
    const char* source = "tesk::io::PointCloudDataBlock::ReadPropertyData";
    tesk::PointCloud& cloud = *m_target;
    if (record.name != tesk::PointCloud::POSITIONS) {
        if (record.dataType != tesk::DataType::Custom)
            cloud.AddProperty(record.name, record.dataType);
        else
            cloud.AddProperty(record.name, record.elementSize);
    }

    // A property that already existed with another layout (a name repeated in
    // the block) keeps its own element size; more bytes per point than it
    // holds would run past its buffer.
    const std::optional<tesk::PointCloudProperty> property = cloud.GetProperty(record.name);
    if (!property || property->elementSize < record.elementSize) {
        ulog::Fail("Corrupted data. Property '" + record.name + "' with element size " +
                       std::to_string(record.elementSize) + " does not fit the point cloud's property.",
                   source);
        return false;
    }

    const uint64_t bytes = uint64_t(cloud.GetSize()) * record.elementSize;
    if (bytes == 0)
        return true;
    void* data = cloud.GetVoidData(record.name);
    if (!data) {
        ulog::Fail("Property '" + record.name + "' has no storage.", source);
        return false;
    }
    detail::AdviseLargeFill(data, static_cast<size_t>(bytes));
    if (!stream.read(static_cast<char*>(data), static_cast<std::streamsize>(bytes))) {
        ulog::Fail("Corrupted data. Data of property '" + record.name + "' is truncated.", source);
        return false;
    }
    return true;
}

bool PointCloudDataBlock::ImportSpace(std::istream& stream)
{
    const char* source = "tesk::io::PointCloudDataBlock::ImportSpace";
    uint8_t flag = 0;
    if (!detail::ReadValue(stream, flag)) {
        ulog::Fail("Corrupted data. Space flag is missing.", source);
        return false;
    }
    if (flag == 0) {
        // A cloud stored without a space reads back without one, whatever
        // space the target held before (clearing a cloud keeps its space).
        m_target->SetSpace(std::nullopt);
        return true;
    }

    // A record that stops early (newer version) still leaves what was read;
    // the space reader reports why it stopped.
    utils::SpaceDefinition space;
    space.ReadFromStream(stream);
    m_target->SetSpace(space);
    // A record cut off by the end of the file is damage, not an older writer.
    if (!stream) {
        ulog::Fail("Corrupted data. Space record is truncated.", source);
        return false;
    }

    const auto standard = utils::STANDARD_SPACES.find(space.id);
    if (standard != utils::STANDARD_SPACES.end()) {
        const utils::SpaceDefinition& reference = standard->second;
        if (space.units != reference.units || space.category != reference.category || space.up != reference.up ||
            space.forward != reference.forward || space.handedness != reference.handedness) {
            nlohmann::json expectedJson;
            reference.ToJson(expectedJson);
            const std::string expected = expectedJson.dump();
            std::string imported;
            try {
                nlohmann::json importedJson;
                space.ToJson(importedJson);
                imported = importedJson.dump();
            } catch (const std::exception& error) {
                // An unknown unit code has no JSON text; say so instead.
                imported = std::string("(") + error.what() + ")";
            }
            ulog::Warn("Imported space id is equivalent to one of the standard spaces, however it is not the same "
                       "space definition. Imported space: " +
                           imported + ". Standard space: " + expected,
                       source);
        }
    }
    return true;
}

std::unique_ptr<DataBlock> PointCloudDataBlockFactory::Create(unsigned long long identifier) const
{
    return std::make_unique<PointCloudDataBlock>(identifier);
}

} // namespace tesk::io
