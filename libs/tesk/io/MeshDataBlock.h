#pragma once

#include <tesk/io/DataBlock.h>
#include <tesk/io/EnumFlags.h>
#include <tesk/tesk_export.h>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

namespace tesk {
struct Mesh;
}

namespace tesk::io {

// Block "MeshDataBlock", version 0: which parts a mesh has and the identifiers
// of the blocks that hold them (written before it). Body: the content flags
// byte, then u64 identifiers of the vertex, triangulation and material blocks,
// each only when its flag is set.
class TESK_EXPORT MeshDataBlock : public DataBlock
{
public:
    enum class Content : uint8_t
    {
        Vertices = 0,      // a vertex block exists
        VerticesScan = 1,  // the vertex cloud is a scan (also when empty)
        Triangulation = 2,
        Material = 3,
    };
    using ContentFlags = EnumFlags<Content>;

    static constexpr unsigned long long NO_BLOCK = ~0ull;

    explicit MeshDataBlock(unsigned long long identifier);
    ~MeshDataBlock() override;

    std::string GetType() const override;
    unsigned char GetVersion() const override;
    bool IsVersionSupported(unsigned char version) const override;
    // Reads the flags and identifiers and gives the target fresh, empty parts
    // for what the flags name (a scan when the vertices are one); the parts'
    // blocks are read afterwards by the container reader.
    bool Import(std::istream& stream, unsigned char version) override;
    bool Export(std::ostream& stream) override;

    void SetTarget(tesk::Mesh* target) { m_target = target; }
    void SetSource(const tesk::Mesh* source) { m_source = source; }

    ContentFlags GetFlags() const { return m_flags; }
    void SetFlags(ContentFlags flags) { m_flags = flags; }
    unsigned long long GetVertexBlockId() const { return m_vertexBlockId; }
    void SetVertexBlockId(unsigned long long identifier) { m_vertexBlockId = identifier; }
    unsigned long long GetTriangulationBlockId() const { return m_triangulationBlockId; }
    void SetTriangulationBlockId(unsigned long long identifier) { m_triangulationBlockId = identifier; }
    unsigned long long GetMaterialBlockId() const { return m_materialBlockId; }
    void SetMaterialBlockId(unsigned long long identifier) { m_materialBlockId = identifier; }

private:
    tesk::Mesh* m_target = nullptr;
    const tesk::Mesh* m_source = nullptr;
    ContentFlags m_flags;
    unsigned long long m_vertexBlockId = NO_BLOCK;
    unsigned long long m_triangulationBlockId = NO_BLOCK;
    unsigned long long m_materialBlockId = NO_BLOCK;
};

class TESK_EXPORT MeshDataBlockFactory : public DataBlockFactory
{
public:
    std::unique_ptr<DataBlock> Create(unsigned long long identifier) const override;
};

} // namespace tesk::io
