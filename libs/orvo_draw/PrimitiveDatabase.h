#pragma once

#include <orvo_draw/orvo_draw_export.h>

#include <shapemath/GeometryTypes.h>

#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kbr {
class ArrayObject;
}

namespace orvo::draw {

// The built-in primitives: a unit line along +x, coloured axes, a unit square.
enum class PrimitiveName : uint32_t
{
    Line = 0,
    Axes = 1,
    Square = 2,
};

// The built-in geometries; the viewer names its geometry resources by their texts.
enum class GeometryName : uint32_t
{
    Cube = 0,
    SphereSubdiv0 = 1,
    SphereSubdiv1 = 2,
    SphereSubdiv2 = 3,
    Octahedron = 4,
    Camera = 5,
    PlaneX = 6,
    PlaneY = 7,
    PlaneZ = 8,
};

// "Line", "Axes", "Square"; "Unknown Primitive" for any other value.
ORVO_DRAW_EXPORT std::string ToString(PrimitiveName name);
// "Cube" … "Plane z=0"; "Unknown Geometry" for any other value.
ORVO_DRAW_EXPORT std::string ToString(GeometryName name);

// One built-in geometry and its vertex array, shared with every renderer that
// draws it.
struct ORVO_DRAW_EXPORT Geometry
{
    GeometryName name = GeometryName::Cube;
    uint32_t vertexCount = 0;
    // Index count / 3 for triangle lists, 2 for the planes' strips.
    uint32_t triangleCount = 0;
    std::shared_ptr<kbr::ArrayObject> array;
};

// The process-wide store of the built-in vertex arrays. Built on the first
// GetSingleton, which needs a current OpenGL context (a failure there
// propagates, and the next call builds again), and kept until the process
// exits. Every other operation issues OpenGL calls: render thread only.
//
// Layouts (attribute binding: contents): line 0 position; axes 0 position,
// 1 colour (lines); square 0 position (2 floats), 1 texture coordinate, strip
// (1, 2, 0, 3); cube, spheres, octahedron, camera 0 position, 1 normal,
// triangle list; planes 0 position, 1 normal, 2 texture coordinate, strip
// (1, 2, 0, 3). Triangles are counter-clockwise seen from their normals' side.
class ORVO_DRAW_EXPORT PrimitiveDatabase
{
public:
    static PrimitiveDatabase& GetSingleton();

    PrimitiveDatabase& operator=(const PrimitiveDatabase& other);

    // A name outside the tables throws std::out_of_range before anything is bound.
    void Draw(PrimitiveName name) const;
    void Draw(GeometryName name) const;
    void DrawInstanced(unsigned count, PrimitiveName name) const;
    void DrawInstanced(unsigned count, GeometryName name) const;
    // Empty after Free.
    const std::shared_ptr<kbr::ArrayObject>& Get(PrimitiveName name) const;
    const Geometry& GetGeometry(GeometryName name) const;

    // Releases the primitives' arrays (unless a renderer still shares one);
    // the geometries stay. Primitives must not be drawn afterwards.
    void Free();

    // A latitude-longitude sphere around the origin, positions only (binding
    // 0), triangle list. A smoothness of 2 or less throws std::invalid_argument.
    static std::shared_ptr<kbr::ArrayObject> GenerateUvSphere(float radius, unsigned smoothness);
    // A square of edge size around centre, perpendicular to the axis (any
    // value above Y gives the z plane); positions at binding 0, texture
    // coordinates at binding 1, no normals, strip (1, 2, 0, 3).
    static std::shared_ptr<kbr::ArrayObject> GeneratePlane(const glm::vec3& centre, float size, geom::Axis axis);

private:
    PrimitiveDatabase();
    ~PrimitiveDatabase();
    PrimitiveDatabase(const PrimitiveDatabase&) = delete;

    static std::shared_ptr<kbr::ArrayObject> BuildPlane(geom::Axis axis);

    std::vector<std::shared_ptr<kbr::ArrayObject>> m_primitives;
    std::vector<Geometry> m_geometries;
};

} // namespace orvo::draw
