#pragma once

#include <shapemath/shapemath_export.h>

#include <glm/glm.hpp>

#include <cstdint>
#include <functional>
#include <vector>

namespace geom {

// Vertices, normals and triangles of a latitude-longitude sphere with one
// vertex at each pole. Ring 0 is the bottom pole (vertex 0), rings 1 to
// rings_num - 1 hold segments_num vertices each, ring rings_num is the top
// pole (the last vertex). Segment 0 lies towards +z, longitude turns towards
// +x, the poles lie on the y axis.
//
// Triangles wind clockwise seen from outside (their cross(b - a, c - a)
// points inward); the renderers are set up for that winding.
class SHAPEMATH_EXPORT UvSphereGenerator
{
public:
    struct ProceduralVertex
    {
        float u;  // segment / segments_num
        float v;  // ring / rings_num
        uint32_t segment;
        uint32_t ring;
    };

    // smoothness segments and rings; throws std::invalid_argument when smoothness <= 2.
    explicit UvSphereGenerator(unsigned int smoothness = 8);
    // Throws std::invalid_argument when either count is below 3 (segments checked first).
    UvSphereGenerator(unsigned int segments_num, unsigned int rings_num);
    UvSphereGenerator(const UvSphereGenerator& other);
    UvSphereGenerator& operator=(const UvSphereGenerator& other);
    UvSphereGenerator& operator=(UvSphereGenerator&& other);
    ~UvSphereGenerator();

    // (rings_num - 1) * segments_num + 2.
    unsigned int GetVertexCount() const;
    std::vector<glm::vec3> GenVertices(const glm::vec3& center, float radius) const;
    std::vector<glm::vec3> GenNormals() const;
    // 2 * (rings_num - 1) * segments_num triangles, ring by ring from the bottom.
    std::vector<glm::uvec3> GenIndices() const;

private:
    void ForEachVertex(const std::function<void(const ProceduralVertex&)>& visit) const;
    unsigned int GetVertexIndex(unsigned int segment, unsigned int ring) const;

    uint32_t segments_num;
    uint32_t rings_num;
};

} // namespace geom
