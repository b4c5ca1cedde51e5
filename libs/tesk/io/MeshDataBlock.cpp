/*
 * Stores which parts a mesh has and the identifiers of the blocks that hold them, not the parts'
 * data. Export writes the flags and the identifiers the caller set. Import reads them back into
 * the same fields, where the container reader picks them up through the getters, and gives the
 * target mesh empty parts to fill. Only version 0 is written or accepted.
 */
#include <tesk/io/MeshDataBlock.h>

#include <tesk/core/Mesh.h>
#include <tesk/core/Scan.h>
#include <tesk/io/DataBlockManager.h>
#include <tesk/io/detail/BinaryStream.h>

#include <kitbase/Log.h>

#include <istream>
#include <ostream>

namespace tesk::io {

namespace {
constexpr unsigned char MESH_BLOCK_VERSION = 0;
}

MeshDataBlock::MeshDataBlock(unsigned long long identifier) : DataBlock(identifier) {}

MeshDataBlock::~MeshDataBlock() = default;

std::string MeshDataBlock::GetType() const
{
    return DataBlockManager::MESH_DTB_TYPE;
}

unsigned char MeshDataBlock::GetVersion() const
{
    return MESH_BLOCK_VERSION;
}

bool MeshDataBlock::IsVersionSupported(unsigned char version) const
{
    return version == MESH_BLOCK_VERSION;
}

// The body is one flags byte plus eight bytes for each set flag among Vertices, Triangulation and
// Material, so all three set gives 25 bytes. VerticesScan adds no identifier.
bool MeshDataBlock::Export(std::ostream& stream)
{
    detail::WriteValue<uint8_t>(stream, m_flags.GetBits());
    if (m_flags.check(Content::Vertices))
        detail::WriteValue<uint64_t>(stream, m_vertexBlockId);
    if (m_flags.check(Content::Triangulation))
        detail::WriteValue<uint64_t>(stream, m_triangulationBlockId);
    if (m_flags.check(Content::Material))
        detail::WriteValue<uint64_t>(stream, m_materialBlockId);
    return static_cast<bool>(stream);
}

bool MeshDataBlock::Import(std::istream& stream, unsigned char version)
{
    const char* source = "tesk::io::MeshDataBlock::Import";
    if (!IsVersionSupported(version)) {
        ulog::Fail("Unsupported mesh block version " + std::to_string(version) + ".", source);
        return false;
    }
    if (!m_target) {
        ulog::Fail("No mesh to read into.", source);
        return false;
    }
    uint8_t bits = 0;
    if (!detail::ReadValue(stream, bits)) {
        ulog::Fail("Corrupted data. Mesh block is truncated.", source);
        return false;
    }
    // The flags are stored before any identifier is read, so after a truncated body GetFlags still
    // reports parts whose identifiers never arrived.
    m_flags = ContentFlags(bits);

    auto readId = [&](unsigned long long& identifier) {
        uint64_t value = 0;
        if (!detail::ReadValue(stream, value)) {
            ulog::Fail("Corrupted data. Mesh block is truncated.", source);
            return false;
        }
        identifier = value;
        return true;
    };

    tesk::Mesh& mesh = *m_target;
    // Parts are replaced, never changed, so earlier copies of the mesh keep theirs.
    mesh.points.reset();
    // Each part is cleared just before its own identifier is read. A body cut off at the
    // triangulation identifier therefore leaves the mesh with its new vertex part, no faces, and
    // whatever material it had before.
    if (m_flags.check(Content::Vertices)) {
        if (!readId(m_vertexBlockId))
            return false;
        if (m_flags.check(Content::VerticesScan))
            mesh.points = std::make_shared<tesk::Scan>();
        else
            mesh.points = std::make_shared<tesk::PointCloud>();
    }
    mesh.faces.reset();
    if (m_flags.check(Content::Triangulation)) {
        if (!readId(m_triangulationBlockId))
            return false;
        mesh.faces = std::make_shared<tesk::Triangulation>();
    }
    mesh.material.reset();
    if (m_flags.check(Content::Material)) {
        if (!readId(m_materialBlockId))
            return false;
        mesh.material = std::make_shared<tesk::MaterialModel>();
    }
    return true;
}

std::unique_ptr<DataBlock> MeshDataBlockFactory::Create(unsigned long long identifier) const
{
    return std::make_unique<MeshDataBlock>(identifier);
}

} // namespace tesk::io
