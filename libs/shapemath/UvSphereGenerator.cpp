/*
 * Builds UV sphere meshes. ForEachVertex walks the rings from 0 to rings_num, visiting a single
 * vertex at each pole and segments_num vertices on every ring between, and GetVertexIndex turns
 * (segment, ring) into a flat index. GenVertices and GenNormals fill pre-sized arrays through that
 * index, and GenIndices stitches each inner ring to its neighbours. The constructors reject fewer
 * than three segments or rings, and counts whose vertex total exceeds 32 bits.
 */
#include <shapemath/UvSphereGenerator.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace geom {
namespace {

glm::vec3 Direction(const UvSphereGenerator::ProceduralVertex& vertex)
{
    const float latitude = vertex.v * 3.1415927f - 1.5707964f;
    const float longitude = vertex.u * 6.2831855f;
    return glm::vec3(std::sin(longitude) * std::cos(latitude), std::sin(latitude),
                     std::cos(longitude) * std::cos(latitude));
}

// Vertex numbers are 32-bit; a count that wraps would size the buffers too
// small for the indices written into them.
void CheckVertexRange(uint32_t segments, uint32_t rings)
{
    // The product is widened to 64 bits before the multiply, so it cannot wrap itself; rings is at
    // least 3 here, so rings - 1 does not underflow.
    if (static_cast<uint64_t>(rings - 1) * segments + 2 > UINT32_MAX)
        throw std::invalid_argument("UV sphere generator parameters exceed the 32-bit vertex index range.");
}

} // namespace

UvSphereGenerator::UvSphereGenerator(unsigned int smoothness)
    : segments_num(smoothness), rings_num(smoothness)
{
    if (smoothness <= 2)
        throw std::invalid_argument("UV sphere generator smoothness parameter must be larger than 2.");
    CheckVertexRange(segments_num, rings_num);
}

UvSphereGenerator::UvSphereGenerator(unsigned int segments, unsigned int rings)
    : segments_num(segments), rings_num(rings)
{
    if (segments < 3)
        throw std::invalid_argument("UV sphere generator segments_num parameter must be larger than 2.");
    if (rings < 3)
        throw std::invalid_argument("UV sphere generator rings_num parameter must be larger than 2.");
    CheckVertexRange(segments_num, rings_num);
}

UvSphereGenerator::UvSphereGenerator(const UvSphereGenerator& other) = default;
UvSphereGenerator& UvSphereGenerator::operator=(const UvSphereGenerator& other) = default;
UvSphereGenerator& UvSphereGenerator::operator=(UvSphereGenerator&& other) = default;
UvSphereGenerator::~UvSphereGenerator() = default;

unsigned int UvSphereGenerator::GetVertexCount() const
{
    // Example: 4 segments and 3 rings give 2 * 4 + 2 = 10 vertices.
    return (rings_num - 1) * segments_num + 2;
}

std::vector<glm::vec3> UvSphereGenerator::GenVertices(const glm::vec3& center, float radius) const
{
    // Filled by index, so the visiting order does not matter.
    std::vector<glm::vec3> vertices(GetVertexCount(), glm::vec3(0.0f));
    ForEachVertex([&](const ProceduralVertex& vertex) {
        vertices[GetVertexIndex(vertex.segment, vertex.ring)] = center + radius * Direction(vertex);
    });
    return vertices;
}

std::vector<glm::vec3> UvSphereGenerator::GenNormals() const
{
    std::vector<glm::vec3> normals(GetVertexCount(), glm::vec3(0.0f));
    ForEachVertex([&](const ProceduralVertex& vertex) {
        normals[GetVertexIndex(vertex.segment, vertex.ring)] = Direction(vertex);
    });
    return normals;
}

std::vector<glm::uvec3> UvSphereGenerator::GenIndices() const
{
    std::vector<glm::uvec3> triangles;
    triangles.reserve(2 * static_cast<size_t>(rings_num - 1) * segments_num);
    ForEachVertex([&](const ProceduralVertex& vertex) {
        const unsigned int r = vertex.ring;
        // Ring r adds one triangle per segment towards ring r - 1 and one towards ring r + 1.
        // Skipping the poles leaves rings 1 and rings_num - 1 as fans onto the pole vertices, for
        // 2 * (rings_num - 1) * segments_num triangles in all.
        if (r == 0 || r == rings_num)
            return;
        const unsigned int s = vertex.segment;
        // The last segment wraps to 0 to close the ring.
        const unsigned int next = (s + 1) % segments_num;
        triangles.emplace_back(GetVertexIndex(s, r - 1), GetVertexIndex(s, r), GetVertexIndex(next, r));
        triangles.emplace_back(GetVertexIndex(s, r), GetVertexIndex(next, r + 1), GetVertexIndex(next, r));
    });
    return triangles;
}

void UvSphereGenerator::ForEachVertex(const std::function<void(const ProceduralVertex&)>& visit) const
{
    if (!visit)
        return;
    for (uint32_t ring = 0; ring <= rings_num; ++ring)
    {
        const float v = static_cast<float>(ring) / static_cast<float>(rings_num);
        // The poles are single vertices.
        const uint32_t segments = (ring == 0 || ring == rings_num) ? 1 : segments_num;
        for (uint32_t segment = 0; segment < segments; ++segment)
        {
            // Divided by segments_num even on a pole, where u stays 0.
            const float u = static_cast<float>(segment) / static_cast<float>(segments_num);
            visit(ProceduralVertex{u, v, segment, ring});
        }
    }
}

unsigned int UvSphereGenerator::GetVertexIndex(unsigned int segment, unsigned int ring) const
{
    if (ring == 0)
        return 0;
    // With 4 segments and 3 rings, ring 1 maps to 1-4, ring 2 to 5-8 and the top pole to 9;
    // segment is expected to be below segments_num.
    if (ring == rings_num)
        return (ring - 1) * segments_num + 1;
    return (ring - 1) * segments_num + 1 + segment;
}

} // namespace geom
