#pragma once

// The vertex data of the primitive database's built-in geometries, made on
// the CPU once and then uploaded. Every triangle is counter-clockwise seen
// from the side its vertex normals point to.

#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

namespace orvo::draw::detail {

struct MeshData
{
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    // Three per triangle.
    std::vector<uint32_t> indices;
};

// Corners at +-0.5, four vertices per face with its outward normal.
MeshData MakeCube();
// The icosahedron with poles on the y axis, subdivided the given number of
// times with the new vertices pushed onto the unit sphere.
MeshData MakeIcosphere(unsigned subdivisions);
// The flat-shaded bone shape from (0, 0, 0) to (1, 0, 0).
MeshData MakeOctahedron();
// A small film camera looking along +z, about one unit long.
MeshData MakeCameraModel();

} // namespace orvo::draw::detail
