/*
 * Writes a triangulation's index array after its count and reads it back into the target. Import
 * resizes the target to whole faces and then copies the raw indices straight into its buffer.
 * Export needs SetSource first, and Import needs SetTarget.
 */
#include <tesk/io/TriangulationDataBlock.h>

#include <tesk/core/Triangulation.h>
#include <tesk/io/DataBlockManager.h>
#include <tesk/io/detail/BinaryStream.h>

#include <kitbase/Log.h>

#include <istream>
#include <ostream>

namespace tesk::io {

namespace {
// Only this version exists; IsVersionSupported accepts exactly it.
constexpr unsigned char TRIANGULATION_BLOCK_VERSION = 0;
}

TriangulationDataBlock::TriangulationDataBlock(unsigned long long identifier) : DataBlock(identifier) {}

TriangulationDataBlock::~TriangulationDataBlock() = default;

std::string TriangulationDataBlock::GetType() const
{
    return DataBlockManager::TRIANGULATION_DTB_TYPE;
}

unsigned char TriangulationDataBlock::GetVersion() const
{
    return TRIANGULATION_BLOCK_VERSION;
}

bool TriangulationDataBlock::IsVersionSupported(unsigned char version) const
{
    return version == TRIANGULATION_BLOCK_VERSION;
}

bool TriangulationDataBlock::Export(std::ostream& stream)
{
    if (!m_source) {
        ulog::Fail("No triangulation to write.", "tesk::io::TriangulationDataBlock::Export");
        return false;
    }
    const uint32_t indexCount = m_source->GetIndexCount();
    detail::WriteValue<uint32_t>(stream, indexCount);
    // With no indices, only the count is written.
    if (indexCount != 0)
        stream.write(reinterpret_cast<const char*>(m_source->GetIndices()),
                     static_cast<std::streamsize>(uint64_t(indexCount) * sizeof(uint32_t)));
    // Write failures are seen only here, through the stream state.
    return static_cast<bool>(stream);
}

bool TriangulationDataBlock::Import(std::istream& stream, unsigned char version)
{
    const char* source = "tesk::io::TriangulationDataBlock::Import";
    if (!IsVersionSupported(version)) {
        ulog::Fail("Unsupported triangulation block version " + std::to_string(version) + ".", source);
        return false;
    }
    if (!m_target) {
        ulog::Fail("No triangulation to read into.", source);
        return false;
    }
    detail::BoundedInput in(stream);
    uint32_t indexCount = 0;
    // The count is checked against the bytes left before SetFaceCount allocates, and the product
    // is taken in 64 bits, so a false count cannot ask for more than the stream holds.
    if (!in.Read(indexCount) || !in.CanRead(uint64_t(indexCount) * sizeof(uint32_t))) {
        ulog::Fail("Corrupted data. Triangulation block is truncated.", source);
        return false;
    }
    // Only whole faces are stored; a remainder is dropped rather than written
    // past the faces sized for.
    const uint32_t faceCount = indexCount / 3;
    if (indexCount % 3 != 0)
        ulog::Warn("Index count " + std::to_string(indexCount) + " is not a multiple of 3; the last " +
                       std::to_string(indexCount % 3) + " indices are ignored.",
                   source);
    // ReadBytes writes straight into GetIndices, so after this call the buffer has to hold
    // faceCount * 3 indices.
    m_target->SetFaceCount(faceCount);
    const uint64_t bytes = uint64_t(faceCount) * 3 * sizeof(uint32_t);
    if (!in.ReadBytes(m_target->GetIndices(), bytes)) {
        ulog::Fail("Corrupted data. Triangulation block is truncated.", source);
        return false;
    }
    // Consumes the dropped remainder so that the stream stops at the end of the block; the earlier
    // CanRead already covered these bytes.
    in.Skip((indexCount % 3) * sizeof(uint32_t));
    return true;
}

std::unique_ptr<DataBlock> TriangulationDataBlockFactory::Create(unsigned long long identifier) const
{
    return std::make_unique<TriangulationDataBlock>(identifier);
}

} // namespace tesk::io
