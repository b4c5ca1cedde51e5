/*
 * Builds and serves the built-in vertex arrays: three primitives (line, axes, square) and nine
 * geometries (mesh data from the detail generators plus three unit planes), all uploaded once by
 * the constructor of the single instance. Every lookup uses the enum's value as an index into
 * m_primitives or m_geometries, so the push order in the constructor must match the enums. The
 * draw methods bind the array, draw and unbind. Free empties only the primitive slots, and the
 * primitive draws check for that and report instead of drawing. Two static generators build extra
 * arrays on demand; they return them and do not store them.
 */
#include <orvo_draw/PrimitiveDatabase.h>

#include <orvo_draw/detail/PrimitiveMeshes.h>

#include <kbr/ArrayObject.h>

#include <kitbase/Log.h>

#include <shapemath/UvSphereGenerator.h>
#include <tesk/core/Color.h>

#include <array>
#include <stdexcept>

namespace orvo::draw {

namespace {

// A strip over the four corners drawing (1, 2, 0) and (0, 2, 3).
const std::array<uint32_t, 4> QUAD_STRIP = {1, 2, 0, 3};
// The unit square's corners counter-clockwise from the origin. They serve as texture coordinates
// for every quad and, in the square primitive, also as its 2D positions.
const std::array<glm::vec2, 4> QUAD_UVS = {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1), glm::vec2(0, 1)};

// The corners of the square of half-extent h perpendicular to the axis, in
// the order the strip expects; anything but X and Y gives the z plane.
std::array<glm::vec3, 4> PlaneCorners(const glm::vec3& c, float h, geom::Axis axis)
{
    // Each case lists the corners so that corner i pairs with QUAD_UVS[i]. For the x, y and z
    // planes, u runs along y, z and x and v along z, x and y, which keeps the corners
    // counter-clockwise seen from the positive axis. For example, h = 0.5 at the origin on z gives
    // (-0.5,-0.5,0), (0.5,-0.5,0), (0.5,0.5,0), (-0.5,0.5,0).
    switch (axis)
    {
    case geom::Axis::X:
        return {c + glm::vec3(0, -h, -h), c + glm::vec3(0, h, -h), c + glm::vec3(0, h, h), c + glm::vec3(0, -h, h)};
    case geom::Axis::Y:
        return {c + glm::vec3(-h, 0, -h), c + glm::vec3(-h, 0, h), c + glm::vec3(h, 0, h), c + glm::vec3(h, 0, -h)};
    default:
        return {c + glm::vec3(-h, -h, 0), c + glm::vec3(h, -h, 0), c + glm::vec3(h, h, 0), c + glm::vec3(-h, h, 0)};
    }
}

// A freed primitive must not be drawn; refusing beats dereferencing nothing.
void ReportFreed(PrimitiveName name, const char* source)
{
    // The message names the primitive through ToString and gives the calling method as the source.
    ulog::Fail("Primitive \"" + ToString(name) + "\" was freed and can not be drawn.", source);
}

// Positions go to binding 0 and normals to binding 1, and both are read for positions.size()
// vertices, so the mesh must have as many normals as positions. The array is bound while its
// buffers are added and unbound at the end, leaving no array bound.
Geometry BuildMesh(GeometryName name, const detail::MeshData& mesh)
{
    Geometry geometry;
    geometry.name = name;
    geometry.vertexCount = static_cast<uint32_t>(mesh.positions.size());
    // Integer division, so 36 indices give 12 triangles and a stray remainder is dropped.
    geometry.triangleCount = static_cast<uint32_t>(mesh.indices.size() / 3);
    geometry.array = kbr::ArrayObject::Create(mesh.positions.size());
    geometry.array->Bind();
    geometry.array->AddBufferBinding3f(0, mesh.positions.data());
    geometry.array->AddBufferBinding3f(1, mesh.normals.data());
    geometry.array->AddElementBuffer(mesh.indices.data(), mesh.indices.size());
    geometry.array->SetDrawMode(kbr::DrawMode::TRIANGLES);
    geometry.array->Unbind();
    return geometry;
}

} // namespace

std::string ToString(PrimitiveName name)
{
    // Only values cast in from integers outside the enum, such as static_cast<PrimitiveName>(3),
    // reach the fallback after the switch.
    switch (name)
    {
    case PrimitiveName::Line: return "Line";
    case PrimitiveName::Axes: return "Axes";
    case PrimitiveName::Square: return "Square";
    }
    return "Unknown Primitive";
}

std::string ToString(GeometryName name)
{
    switch (name)
    {
    case GeometryName::Cube: return "Cube";
    case GeometryName::SphereSubdiv0: return "Sphere-subdiv0";
    case GeometryName::SphereSubdiv1: return "Sphere-subdiv1";
    case GeometryName::SphereSubdiv2: return "Sphere-subdiv2";
    case GeometryName::Octahedron: return "Octahedron";
    case GeometryName::Camera: return "Camera";
    case GeometryName::PlaneX: return "Plane x=0";
    case GeometryName::PlaneY: return "Plane y=0";
    case GeometryName::PlaneZ: return "Plane z=0";
    }
    return "Unknown Geometry";
}

PrimitiveDatabase& PrimitiveDatabase::GetSingleton()
{
    // A throwing constructor leaves the static unbuilt, so the next call tries again.
    static PrimitiveDatabase instance;
    return instance;
}

// The arrays are built in enum order, because every lookup indexes by the enum's value: Line,
// Axes, Square, then Cube through Camera, then the X, Y and Z planes.
PrimitiveDatabase::PrimitiveDatabase()
{
    m_primitives.reserve(3);

    // A single segment from the origin to (1, 0, 0), positions only.
    const std::array<glm::vec3, 2> line = {glm::vec3(0, 0, 0), glm::vec3(1, 0, 0)};
    auto lineArray = kbr::ArrayObject::Create(line.size());
    lineArray->Bind();
    lineArray->AddBufferBinding3f(0, line.data());
    lineArray->SetDrawMode(kbr::DrawMode::LINES);
    lineArray->Unbind();

    const std::array<glm::vec3, 6> axes = {glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), glm::vec3(0, 0, 0),
                                           glm::vec3(0, 1, 0), glm::vec3(0, 0, 0), glm::vec3(0, 0, 1)};
    const tesk::Color3f& x = tesk::palette::CRIMSON;
    const tesk::Color3f& y = tesk::palette::FOREST_GREEN;
    const tesk::Color3f& z = tesk::palette::AZURE;
    // There are two entries per axis, so both ends of a segment carry the same colour and the line
    // does not blend between axes.
    const std::array<tesk::Color3f, 6> axisColours = {x, x, y, y, z, z};
    auto axesArray = kbr::ArrayObject::Create(axes.size());
    axesArray->Bind();
    axesArray->AddBufferBinding3f(0, axes.data());
    axesArray->AddBufferBinding3f(1, axisColours.data());
    axesArray->SetDrawMode(kbr::DrawMode::LINES);
    axesArray->Unbind();

    // Each texture coordinate equals its position.
    auto squareArray = kbr::ArrayObject::Create(QUAD_UVS.size());
    squareArray->Bind();
    squareArray->AddBufferBinding2f(0, QUAD_UVS.data());
    squareArray->AddBufferBinding2f(1, QUAD_UVS.data());
    squareArray->AddElementBuffer(QUAD_STRIP.data(), QUAD_STRIP.size());
    squareArray->SetDrawMode(kbr::DrawMode::TRIANGLE_STRIP);
    squareArray->Unbind();

    // Assigned in one step so the indices match PrimitiveName: 0 line, 1 axes, 2 square.
    m_primitives = {std::move(lineArray), std::move(axesArray), std::move(squareArray)};

    // Nine slots, one per GeometryName value.
    m_geometries.reserve(9);
    m_geometries.push_back(BuildMesh(GeometryName::Cube, detail::MakeCube()));
    m_geometries.push_back(BuildMesh(GeometryName::SphereSubdiv0, detail::MakeIcosphere(0)));
    m_geometries.push_back(BuildMesh(GeometryName::SphereSubdiv1, detail::MakeIcosphere(1)));
    m_geometries.push_back(BuildMesh(GeometryName::SphereSubdiv2, detail::MakeIcosphere(2)));
    m_geometries.push_back(BuildMesh(GeometryName::Octahedron, detail::MakeOctahedron()));
    m_geometries.push_back(BuildMesh(GeometryName::Camera, detail::MakeCameraModel()));
    for (const geom::Axis axis : {geom::Axis::X, geom::Axis::Y, geom::Axis::Z})
    {
        Geometry plane;
        // PlaneX plus the axis value yields PlaneX, PlaneY and PlaneZ only while X, Y and Z
        // convert to 0, 1 and 2. BuildPlane relies on the same values when it indexes the normal.
        plane.name = static_cast<GeometryName>(static_cast<uint32_t>(GeometryName::PlaneX) + static_cast<uint32_t>(axis));
        plane.vertexCount = 4;
        // A strip of four indices makes two triangles out of the four corners.
        plane.triangleCount = 2;
        plane.array = BuildPlane(axis);
        m_geometries.push_back(std::move(plane));
    }
}

PrimitiveDatabase::~PrimitiveDatabase() = default;

PrimitiveDatabase& PrimitiveDatabase::operator=(const PrimitiveDatabase& other) = default;

std::shared_ptr<kbr::ArrayObject> PrimitiveDatabase::BuildPlane(geom::Axis axis)
{
    // Unlike PlaneCorners, which falls back to the z plane, this check refuses any value other
    // than X, Y or Z.
    if (axis != geom::Axis::X && axis != geom::Axis::Y && axis != geom::Axis::Z)
        throw std::invalid_argument("Undefined axis symbol.");
    const std::array<glm::vec3, 4> corners = PlaneCorners(glm::vec3(0.0f), 0.5f, axis);
    glm::vec3 normal(0.0f);
    // The normal is the positive axis: X gives (1, 0, 0).
    normal[static_cast<int>(axis)] = 1.0f;
    const std::array<glm::vec3, 4> normals = {normal, normal, normal, normal};
    auto array = kbr::ArrayObject::Create(corners.size());
    array->Bind();
    array->AddBufferBinding3f(0, corners.data());
    array->AddBufferBinding3f(1, normals.data());
    array->AddBufferBinding2f(2, QUAD_UVS.data());
    array->AddElementBuffer(QUAD_STRIP.data(), QUAD_STRIP.size());
    array->SetDrawMode(kbr::DrawMode::TRIANGLE_STRIP);
    array->Unbind();
    return array;
}

void PrimitiveDatabase::Draw(PrimitiveName name) const
{
    const auto& array = m_primitives.at(static_cast<size_t>(name));
    // A null slot here means Free has run.
    if (!array)
    {
        ReportFreed(name, "orvo::draw::PrimitiveDatabase::Draw");
        return;
    }
    array->Bind();
    array->Draw();
    array->Unbind();
}

void PrimitiveDatabase::Draw(GeometryName name) const
{
    // Free never touches the geometries, so this path has no null check.
    const auto& array = m_geometries.at(static_cast<size_t>(name)).array;
    array->Bind();
    array->Draw();
    array->Unbind();
}

void PrimitiveDatabase::DrawInstanced(unsigned count, PrimitiveName name) const
{
    // This uses the same lookup and freed check as Draw, then makes one instanced call that draws
    // the array count times.
    const auto& array = m_primitives.at(static_cast<size_t>(name));
    if (!array)
    {
        ReportFreed(name, "orvo::draw::PrimitiveDatabase::DrawInstanced");
        return;
    }
    array->Bind();
    array->DrawInstanced(count);
    array->Unbind();
}

void PrimitiveDatabase::DrawInstanced(unsigned count, GeometryName name) const
{
    const auto& array = m_geometries.at(static_cast<size_t>(name)).array;
    array->Bind();
    array->DrawInstanced(count);
    array->Unbind();
}

const std::shared_ptr<kbr::ArrayObject>& PrimitiveDatabase::Get(PrimitiveName name) const
{
    // This returns a reference to the stored pointer. A caller that copies it keeps the array
    // alive after Free, while one holding the reference sees it become empty.
    return m_primitives.at(static_cast<size_t>(name));
}

const Geometry& PrimitiveDatabase::GetGeometry(GeometryName name) const
{
    return m_geometries.at(static_cast<size_t>(name));
}

void PrimitiveDatabase::Free()
{
    // The slots are reset but the vector keeps its size, so the draws find a null pointer instead
    // of throwing std::out_of_range.
    for (auto& primitive : m_primitives)
        primitive.reset();
}

std::shared_ptr<kbr::ArrayObject> PrimitiveDatabase::GenerateUvSphere(float radius, unsigned smoothness)
{
    const geom::UvSphereGenerator generator(smoothness);
    const std::vector<glm::vec3> positions = generator.GenVertices(glm::vec3(0.0f), radius);
    const std::vector<glm::uvec3> triangles = generator.GenIndices();
    auto array = kbr::ArrayObject::Create(positions.size());
    array->Bind();
    // The index buffer is read from the first uvec3's x onward, as three packed uint32 values per
    // triangle: 20 triangles give 60 indices.
    array->AddElementBuffer(&triangles.front().x, triangles.size() * 3);
    array->SetDrawMode(kbr::DrawMode::TRIANGLES);
    array->AddBufferBinding3f(0, positions.data());
    array->Unbind();
    return array;
}

std::shared_ptr<kbr::ArrayObject> PrimitiveDatabase::GeneratePlane(const glm::vec3& centre, float size,
                                                                   geom::Axis axis)
{
    // Half the size is the half-extent. Size 2 around (1, 0, 0) on the x axis gives corners with y
    // and z at ±1. There are no normals, so texture coordinates take binding 1 here, not binding 2
    // as in BuildPlane.
    const std::array<glm::vec3, 4> corners = PlaneCorners(centre, size / 2.0f, axis);
    auto array = kbr::ArrayObject::Create(corners.size());
    array->Bind();
    array->AddBufferBinding3f(0, corners.data());
    array->AddBufferBinding2f(1, QUAD_UVS.data());
    array->AddElementBuffer(QUAD_STRIP.data(), QUAD_STRIP.size());
    array->SetDrawMode(kbr::DrawMode::TRIANGLE_STRIP);
    array->Unbind();
    return array;
}

} // namespace orvo::draw
