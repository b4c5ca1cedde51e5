// The primitive database as the GPU holds it: every array is read back
// through GL's own bindings (attribute buffers, element buffer) and drawn
// under a primitives-generated query, never taken from the builders' tables.

#include <orvo_draw/PrimitiveDatabase.h>

#include "GlTestUtil.h"
#include "TestUtil.h"

#include <kbr/ArrayObject.h>
#include <kbr/ProgramList.h>

#include <tesk/core/Color.h>

#include <glbinding/gl/gl.h>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace gl;
using orvo::draw::GeometryName;
using orvo::draw::PrimitiveDatabase;
using orvo::draw::PrimitiveName;
using orvo_draw_test::ArrayContents;
using orvo_draw_test::VecNear;

namespace {

// A pass-through program made current in SetUp. Attribute location 0 becomes the clip position
// unchanged and every fragment is white, so the draws and primitive counts below run with a valid
// program bound, whatever the geometry carries in its other attributes.
const char* const VERTEX = R"(#version 430
layout(location = 0) in vec3 position;
void main() { gl_Position = vec4(position, 1.0); }
)";
const char* const FRAGMENT = R"(#version 430
out vec4 result;
void main() { result = vec4(1.0); }
)";

// SetUp first obtains the shared window, whose GL context every read and draw below needs, and
// then makes the "count" program current. The ASSERT in SetUp keeps the test body from running
// when that program cannot be built.
class PrimitiveDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kbr_test::GetWindow();
        ASSERT_TRUE(orvo_draw_test::UseSourceProgram(programs, "count", VERTEX, "", FRAGMENT));
    }

    // Db hands out the process-wide singleton as const. FreeReleasesPrimitivesOnly takes the
    // non-const reference itself, because Free changes what every later caller of Db sees.
    static const PrimitiveDatabase& Db() { return PrimitiveDatabase::GetSingleton(); }

    // Read dereferences the geometry's array pointer, so it expects GetGeometry(name).array to be
    // set. The counts test asserts this before its first Read of each case.
    static ArrayContents Read(GeometryName name) { return orvo_draw_test::ReadArray(*Db().GetGeometry(name).array); }

    kbr::ProgramList programs;
};

// One row of the expected table: the name, its ToString text, the vertex count held in the
// attribute buffers, the triangles one non-instanced draw generates, and whether the element
// buffer holds a four-index triangle strip instead of a triangle list.
struct GeometryCase
{
    GeometryName name;
    const char* text;
    uint32_t vertices;
    uint32_t triangles;
    bool strip;
};

// The sphere rows follow V = F / 2 + 2 for a closed triangle mesh: 20 faces give 12 vertices, 80
// give 42 and 320 give 162, with each subdivision multiplying the faces by four. Cube and
// octahedron vertices are unshared per face (6 x 4 = 24, 8 x 3 = 24), so each face can carry its
// own flat normal.
const std::vector<GeometryCase> GEOMETRIES = {
    {GeometryName::Cube, "Cube", 24, 12, false},
    {GeometryName::SphereSubdiv0, "Sphere-subdiv0", 12, 20, false},
    {GeometryName::SphereSubdiv1, "Sphere-subdiv1", 42, 80, false},
    {GeometryName::SphereSubdiv2, "Sphere-subdiv2", 162, 320, false},
    {GeometryName::Octahedron, "Octahedron", 24, 8, false},
    {GeometryName::Camera, "Camera", 430, 293, false},
    {GeometryName::PlaneX, "Plane x=0", 4, 2, true},
    {GeometryName::PlaneY, "Plane y=0", 4, 2, true},
    {GeometryName::PlaneZ, "Plane z=0", 4, 2, true},
};

// Strip geometries are expanded by the helper from their strip indices. All other geometries are
// read as consecutive index triples.
std::vector<glm::uvec3> Triangles(const ArrayContents& contents, bool strip)
{
    return strip ? orvo_draw_test::ExpandStrip(contents.indices) : orvo_draw_test::ListTriangles(contents.indices);
}

// Counter-clockwise seen from the side the vertex normals point to.
::testing::AssertionResult WindingFollowsNormals(const ArrayContents& contents, bool strip)
{
    const auto positions = contents.Get<3>(0);
    const auto normals = contents.Get<3>(1);
    for (const glm::uvec3& t : Triangles(contents, strip))
    {
        // The geometric face normal, taken from the two edges out of the first corner. It points
        // towards a viewer exactly when the triangle is counter-clockwise as that viewer sees it.
        const glm::vec3 face = glm::cross(positions[t.y] - positions[t.x], positions[t.z] - positions[t.x]);
        // Each of the three corner normals must agree with the face. Writing the check as !(dot >
        // 0) also fails a corner whose dot is zero or NaN, so a degenerate triangle cannot pass.
        for (int k = 0; k < 3; ++k)
            if (!(glm::dot(face, normals[t[k]]) > 0.0f))
                return ::testing::AssertionFailure() << "triangle " << t.x << " " << t.y << " " << t.z;
    }
    return ::testing::AssertionSuccess();
}

// Welds vertices by position and checks that every edge lies on exactly two
// triangles and that V - E + F = 2: a closed surface of a sphere's topology.
::testing::AssertionResult ClosedSurface(const ArrayContents& contents)
{
    const auto positions = contents.Get<3>(0);
    // weld maps each vertex index to the first earlier position within 1e-5 of it. Corners
    // duplicated to carry separate normals therefore count once: the cube's 24 vertices weld to 8
    // corners.
    std::vector<uint32_t> weld(positions.size());
    std::vector<glm::vec3> unique;
    for (size_t i = 0; i < positions.size(); ++i)
    {
        size_t j = 0;
        // A linear search over the positions welded so far. It is quadratic, but the largest solid
        // checked has 162 vertices.
        while (j < unique.size() && glm::length(unique[j] - positions[i]) > 1e-5f)
            ++j;
        if (j == unique.size())
            unique.push_back(positions[i]);
        weld[i] = static_cast<uint32_t>(j);
    }
    // Edges are keyed by the sorted welded pair. The two triangles sharing an edge traverse it in
    // opposite directions, yet both add to the same counter.
    std::map<std::pair<uint32_t, uint32_t>, int> edges;
    // Only list indexing is read here, so strip geometries must not be passed in.
    // SolidsAreClosedSurfaces passes list geometries only.
    const auto triangles = orvo_draw_test::ListTriangles(contents.indices);
    for (const glm::uvec3& t : triangles)
        for (int k = 0; k < 3; ++k)
        {
            const uint32_t a = weld[t[k]], b = weld[t[(k + 1) % 3]];
            ++edges[{std::min(a, b), std::max(a, b)}];
        }
    // A count of 1 marks the border of an open surface, and 3 or more an edge shared by too many
    // faces. Either case fails before the Euler check.
    for (const auto& [edge, count] : edges)
        if (count != 2)
            return ::testing::AssertionFailure() << "edge " << edge.first << "-" << edge.second << " on " << count
                                                 << " triangles";
    // The sum is computed in signed long, so E larger than V + F gives a negative result instead
    // of wrapping. Cube: 8 corners - 18 edges (12 sides plus 6 face diagonals) + 12 triangles = 2.
    // Icosahedron: 12 - 30 + 20 = 2.
    const long euler = static_cast<long>(unique.size()) - static_cast<long>(edges.size()) +
                       static_cast<long>(triangles.size());
    if (euler != 2)
        return ::testing::AssertionFailure() << "V - E + F = " << euler;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult UnitNormals(const ArrayContents& contents, float tolerance)
{
    // Fails on the first normal whose length is off by more than tolerance in either direction,
    // and reports that length.
    for (const glm::vec3& n : contents.Get<3>(1))
        if (std::abs(glm::length(n) - 1.0f) > tolerance)
            return ::testing::AssertionFailure() << "normal of length " << glm::length(n);
    return ::testing::AssertionSuccess();
}

} // namespace

// The names are checked through ToString against the same table the GPU tests use. Casts to values
// outside the listed names (9 and 0xFFFFFFFF for geometry, 3 for primitives) must give the Unknown
// texts.
TEST(PrimitiveNames, Texts)
{
    for (const GeometryCase& c : GEOMETRIES)
        EXPECT_EQ(orvo::draw::ToString(c.name), c.text);
    EXPECT_EQ(orvo::draw::ToString(static_cast<GeometryName>(9)), "Unknown Geometry");
    EXPECT_EQ(orvo::draw::ToString(static_cast<GeometryName>(0xFFFFFFFF)), "Unknown Geometry");
    EXPECT_EQ(orvo::draw::ToString(PrimitiveName::Line), "Line");
    EXPECT_EQ(orvo::draw::ToString(PrimitiveName::Axes), "Axes");
    EXPECT_EQ(orvo::draw::ToString(PrimitiveName::Square), "Square");
    EXPECT_EQ(orvo::draw::ToString(static_cast<PrimitiveName>(3)), "Unknown Primitive");
}

// Each geometry's declared counts are checked three ways: against the Geometry record, against
// what GL holds in the bound buffers, and against the primitives generated when it is actually
// drawn.
TEST_F(PrimitiveDatabaseTest, GeometryCountsAsTheGpuDrawsThem)
{
    for (const GeometryCase& c : GEOMETRIES)
    {
        const orvo::draw::Geometry& geometry = Db().GetGeometry(c.name);
        EXPECT_EQ(geometry.name, c.name) << c.text;
        EXPECT_EQ(geometry.vertexCount, c.vertices) << c.text;
        EXPECT_EQ(geometry.triangleCount, c.triangles) << c.text;
        // An ASSERT, so that a missing array stops this test before GetVertexCount and Read
        // dereference it.
        ASSERT_TRUE(geometry.array) << c.text;
        EXPECT_EQ(geometry.array->GetVertexCount(), c.vertices) << c.text;
        const ArrayContents contents = Read(c.name);
        EXPECT_EQ(contents.Get<3>(0).size(), c.vertices) << c.text;
        EXPECT_EQ(contents.Get<3>(1).size(), c.vertices) << c.text;
        // A strip holds four indices for its two triangles. A list holds three indices per
        // triangle, so the Camera row expects 3 x 293 = 879.
        EXPECT_EQ(contents.indices.size(), c.strip ? 4u : 3u * c.triangles) << c.text;
        // Every index must address an existing vertex. The ASSERT stops the test before the
        // winding check could index past the position array.
        for (uint32_t index : contents.indices)
            ASSERT_LT(index, c.vertices) << c.text;
        EXPECT_EQ(orvo_draw_test::CountPrimitives([&] { Db().Draw(c.name); }), c.triangles) << c.text;
        // Instancing multiplies the generated count: three instances of the cube yield 36
        // triangles.
        EXPECT_EQ(orvo_draw_test::CountPrimitives([&] { Db().DrawInstanced(3, c.name); }), 3 * c.triangles)
            << c.text;
        EXPECT_TRUE(WindingFollowsNormals(contents, c.strip)) << c.text;
        EXPECT_TRUE(UnitNormals(contents, 1e-3f)) << c.text;
    }
}

TEST_F(PrimitiveDatabaseTest, SolidsAreClosedSurfaces)
{
    // Only list-indexed solids are checked here. The planes are open quads, and the camera model
    // is not checked for closure.
    for (const GeometryName name : {GeometryName::Cube, GeometryName::SphereSubdiv0, GeometryName::SphereSubdiv1,
                                    GeometryName::SphereSubdiv2, GeometryName::Octahedron})
        EXPECT_TRUE(ClosedSurface(Read(name))) << orvo::draw::ToString(name);
}

TEST_F(PrimitiveDatabaseTest, CubeFacesCarryTheirOutwardNormals)
{
    const ArrayContents cube = Read(GeometryName::Cube);
    const auto positions = cube.Get<3>(0);
    const auto normals = cube.Get<3>(1);
    std::map<std::tuple<float, float, float>, int> faces;
    for (size_t i = 0; i < positions.size(); ++i)
    {
        // Every coordinate is exactly plus or minus 0.5, so the cube is unit sized and centred on
        // the origin; exact float equality holds because 0.5 is exactly representable. For an
        // axis-aligned unit normal, the dot with the position picks the coordinate on that axis,
        // which must be +0.5 on the normal's side.
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(std::abs(positions[i][axis]), 0.5f);
        // The normal names the face the vertex lies on.
        EXPECT_EQ(glm::dot(positions[i], normals[i]), 0.5f);
        // Keyed by the exact normal. Six distinct normals with four vertices each account for all
        // 24 vertices, one quad per face.
        ++faces[{normals[i].x, normals[i].y, normals[i].z}];
    }
    EXPECT_EQ(faces.size(), 6u);
    for (const auto& [normal, count] : faces)
        EXPECT_EQ(count, 4);
}

TEST_F(PrimitiveDatabaseTest, IcosahedronPolesAndRings)
{
    const ArrayContents ico = Read(GeometryName::SphereSubdiv0);
    const auto positions = ico.Get<3>(0);
    const auto normals = ico.Get<3>(1);
    ASSERT_EQ(positions.size(), 12u);
    // The first vertex is the south pole and the last is the north pole. The ten vertices between
    // them form two rings.
    EXPECT_TRUE(VecNear(positions.front(), glm::vec3(0, -1, 0), 1e-6f));
    EXPECT_TRUE(VecNear(positions.back(), glm::vec3(0, 1, 0), 1e-6f));
    // Ring height and radius of a unit icosahedron with its poles on y. Since (1/sqrt 5)^2 +
    // (2/sqrt 5)^2 = 1, every ring vertex also lies on the unit sphere.
    const float y = 1.0f / std::sqrt(5.0f);
    const float r = 2.0f / std::sqrt(5.0f);
    std::multiset<int> lower, upper;
    // Skips both poles, whose azimuth is undefined.
    for (size_t i = 1; i + 1 < positions.size(); ++i)
    {
        const glm::vec3& p = positions[i];
        EXPECT_NEAR(std::abs(p.y), y, 1e-5f);
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.z * p.z), r, 1e-5f);
        // Azimuth from +x towards +z, in whole degrees.
        int azimuth = static_cast<int>(std::lround(glm::degrees(std::atan2(p.z, p.x))));
        // Maps the rounded atan2 range (-180, 180] into [0, 360); a vertex at -36 degrees becomes
        // 324.
        azimuth = (azimuth + 360) % 360;
        (p.y < 0 ? lower : upper).insert(azimuth);
        EXPECT_TRUE(VecNear(normals[i], p, 1e-4f)) << "normals are the positions to four decimals";
    }
    // The rings are turned 36 degrees against each other, half of the 72-degree spacing. The lower
    // ring sits at 36 + 72k and the upper ring at 72k.
    EXPECT_EQ(lower, (std::multiset<int>{36, 108, 180, 252, 324}));
    EXPECT_EQ(upper, (std::multiset<int>{0, 72, 144, 216, 288}));
}

TEST_F(PrimitiveDatabaseTest, SubdividedSpheresLieOnTheUnitSphere)
{
    // Subdivided spheres must keep their positions on the unit sphere to within 1e-5. Their
    // normals are only required to lie within 0.01 of the positions.
    for (const auto& [name, vertices] :
         std::vector<std::pair<GeometryName, size_t>>{{GeometryName::SphereSubdiv1, 42}, {GeometryName::SphereSubdiv2, 162}})
    {
        const ArrayContents sphere = Read(name);
        const auto positions = sphere.Get<3>(0);
        const auto normals = sphere.Get<3>(1);
        ASSERT_EQ(positions.size(), vertices);
        std::set<std::tuple<float, float, float>> distinct;
        for (size_t i = 0; i < positions.size(); ++i)
        {
            EXPECT_NEAR(glm::length(positions[i]), 1.0f, 1e-5f);
            EXPECT_NEAR(glm::length(normals[i]), 1.0f, 1e-3f);
            EXPECT_LE(glm::length(normals[i] - positions[i]), 0.01f);
            distinct.insert({positions[i].x, positions[i].y, positions[i].z});
        }
        // A set of exact position tuples. As many distinct positions as vertices means no vertex
        // is duplicated.
        EXPECT_EQ(distinct.size(), vertices) << "shared vertices, each once";
    }
}

TEST_F(PrimitiveDatabaseTest, OctahedronFacesInOrder)
{
    // The octahedron lies along +x: a head at the origin, a tail at (1, 0, 0) and a square ring of
    // four points at x = 0.15. expected lists the corners of its eight triangles in order, three
    // per face.
    const glm::vec3 head(0, 0, 0), tail(1, 0, 0);
    const glm::vec3 a(0.15f, -0.1f, -0.1f), b(0.15f, 0.1f, -0.1f), c(0.15f, -0.1f, 0.1f), d(0.15f, 0.1f, 0.1f);
    const std::vector<glm::vec3> expected = {a, b, tail, c, d, head, a, tail, c, b, head, d,
                                             tail, b, d, head, a, c, tail, d, c, head, b, a};
    const ArrayContents octahedron = Read(GeometryName::Octahedron);
    const auto positions = octahedron.Get<3>(0);
    const auto normals = octahedron.Get<3>(1);
    ASSERT_EQ(positions.size(), 24u);
    std::vector<uint32_t> inOrder(24);
    for (uint32_t i = 0; i < 24; ++i)
        inOrder[i] = i;
    // The indices are the identity 0..23. Every face has its own three vertices, and the element
    // buffer adds no sharing.
    EXPECT_EQ(octahedron.indices, inOrder);
    for (size_t i = 0; i < 24; ++i)
    {
        EXPECT_TRUE(VecNear(positions[i], expected[i], 1e-7f)) << "vertex " << i;
        // normals[i - i % 3] is the first corner of i's triangle (vertex 7 compares with 6). All
        // three corners of a face must therefore share one exact normal.
        EXPECT_EQ(normals[i], normals[i - i % 3]) << "flat faces";
    }
    // Face 0 is (a, b, tail): (b - a) x (tail - a) = (0, 0.2, 0) x (0.85, 0.1, 0.1) = (0.02, 0,
    // -0.17), which normalises to (0.1168, 0, -0.9932).
    EXPECT_TRUE(VecNear(normals[0], glm::vec3(0.1168f, 0, -0.9932f), 1e-4f));
    // Face 1 is (c, d, head): (0, 0.2, 0) x (-0.15, 0.1, -0.1) = (-0.02, 0, 0.03), which
    // normalises to (-0.5547, 0, 0.8321).
    EXPECT_TRUE(VecNear(normals[3], glm::vec3(-0.5547f, 0, 0.8321f), 1e-4f));
}

TEST_F(PrimitiveDatabaseTest, CameraModelFitsItsBounds)
{
    const ArrayContents camera = Read(GeometryName::Camera);
    const auto positions = camera.Get<3>(0);
    ASSERT_EQ(positions.size(), 430u);
    EXPECT_EQ(camera.indices.size(), 3u * 293u);
    // lo and hi start beyond any coordinate, so the first position replaces both.
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (const glm::vec3& p : positions)
    {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    EXPECT_GE(lo.x, -0.168f);
    EXPECT_LE(hi.x, 0.353f);
    EXPECT_GE(lo.y, -0.387f);
    EXPECT_LE(hi.y, 0.455f);
    EXPECT_GE(lo.z, 0.0f);
    EXPECT_LE(hi.z, 0.996f);
    // The bounds only cap the box. This lower limit on the z extent keeps a collapsed model from
    // passing.
    EXPECT_GT(hi.z - lo.z, 0.9f) << "about one unit along +z";
}

TEST_F(PrimitiveDatabaseTest, PrimitivesAsTheGpuHoldsThem)
{
    // The line has two positions, no second attribute (component count 0) and no element buffer,
    // and it draws as one line.
    const ArrayContents line = orvo_draw_test::ReadArray(*Db().Get(PrimitiveName::Line));
    EXPECT_EQ(line.Get<3>(0), (std::vector<glm::vec3>{{0, 0, 0}, {1, 0, 0}}));
    EXPECT_EQ(line.components[1], 0);
    EXPECT_TRUE(line.indices.empty());
    EXPECT_EQ(orvo_draw_test::CountPrimitives([] { Db().Draw(PrimitiveName::Line); }), 1u) << "one line";

    const ArrayContents axes = orvo_draw_test::ReadArray(*Db().Get(PrimitiveName::Axes));
    EXPECT_EQ(axes.Get<3>(0),
              (std::vector<glm::vec3>{{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 1}}));
    // Converts the byte colours through tesk's own Color3f, so the expected floats come from the
    // library's conversion rather than a hand-written division.
    const auto colour = [](uint8_t r, uint8_t g, uint8_t b) {
        const tesk::Color3f c{tesk::Color3b(r, g, b)};
        return glm::vec3(c.r, c.g, c.b);
    };
    const glm::vec3 x = colour(214, 44, 54), y = colour(31, 140, 69), z = colour(5, 157, 255);
    // Both ends of each axis segment carry that axis' colour.
    EXPECT_EQ(axes.Get<3>(1), (std::vector<glm::vec3>{x, x, y, y, z, z}));
    EXPECT_EQ(orvo_draw_test::CountPrimitives([] { Db().Draw(PrimitiveName::Axes); }), 3u) << "three lines";

    const ArrayContents square = orvo_draw_test::ReadArray(*Db().Get(PrimitiveName::Square));
    const std::vector<glm::vec2> corners = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    EXPECT_EQ(square.Get<2>(0), corners);
    EXPECT_EQ(square.Get<2>(1), corners);
    // Square and planes share the strip order 1, 2, 0, 3 over corners listed counter-clockwise
    // from (0, 0). Four indices give two triangles.
    EXPECT_EQ(square.indices, (std::vector<uint32_t>{1, 2, 0, 3}));
    EXPECT_EQ(orvo_draw_test::CountPrimitives([] { Db().Draw(PrimitiveName::Square); }), 2u) << "a strip of two";
    // Five instances of the three-line axes give 15 lines.
    EXPECT_EQ(orvo_draw_test::CountPrimitives([] { Db().DrawInstanced(5, PrimitiveName::Axes); }), 15u);
}

TEST_F(PrimitiveDatabaseTest, PlanesAsTheGpuHoldsThem)
{
    struct Case
    {
        GeometryName name;
        std::vector<glm::vec3> positions;
        glm::vec3 normal;
    };
    // Each plane is zero on its own axis, has half extent 0.5 and a constant unit normal along
    // that axis. Corners 0, 1, 2 turn counter-clockwise about the normal; for Y, (0, 0, 1) x (1,
    // 0, 1) = (0, 1, 0).
    const std::vector<Case> cases = {
        {GeometryName::PlaneX, {{0, -0.5f, -0.5f}, {0, 0.5f, -0.5f}, {0, 0.5f, 0.5f}, {0, -0.5f, 0.5f}}, {1, 0, 0}},
        {GeometryName::PlaneY, {{-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}}, {0, 1, 0}},
        {GeometryName::PlaneZ, {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}}, {0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        const ArrayContents plane = Read(c.name);
        EXPECT_EQ(plane.Get<3>(0), c.positions) << orvo::draw::ToString(c.name);
        EXPECT_EQ(plane.Get<3>(1), std::vector<glm::vec3>(4, c.normal));
        EXPECT_EQ(plane.Get<2>(2), (std::vector<glm::vec2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
        EXPECT_EQ(plane.indices, (std::vector<uint32_t>{1, 2, 0, 3}));
    }
}

TEST_F(PrimitiveDatabaseTest, GeneratedUvSphere)
{
    // Radius 2 with smoothness 3 gives 8 vertices and 36 indices, that is 12 triangles. The
    // generated array carries positions only.
    const auto sphere = PrimitiveDatabase::GenerateUvSphere(2.0f, 3);
    ASSERT_TRUE(sphere);
    EXPECT_EQ(sphere->GetVertexCount(), 8u);
    const ArrayContents contents = orvo_draw_test::ReadArray(*sphere);
    EXPECT_EQ(contents.components[1], 0) << "positions only";
    ASSERT_EQ(contents.Get<3>(0).size(), 8u);
    for (const glm::vec3& p : contents.Get<3>(0))
        EXPECT_NEAR(glm::length(p), 2.0f, 1e-5f);
    EXPECT_EQ(contents.indices.size(), 36u);
    // The generated array is not part of the database, so the test binds and unbinds it around its
    // own Draw.
    EXPECT_EQ(orvo_draw_test::CountPrimitives([&] {
                  sphere->Bind();
                  sphere->Draw();
                  sphere->Unbind();
              }),
              12u);
    // Smoothness 2 must throw invalid_argument with this exact text. FAIL is reached only when
    // nothing is thrown; any other exception type escapes the catch and fails the test.
    try
    {
        PrimitiveDatabase::GenerateUvSphere(1.0f, 2);
        FAIL() << "no exception";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ(e.what(), "UV sphere generator smoothness parameter must be larger than 2.");
    }
}

TEST_F(PrimitiveDatabaseTest, GeneratedPlanes)
{
    // Centre (1, 2, 3) with size 3 gives half extent h = 1.5, so the x plane's first corner is (1,
    // 0.5, 1.5).
    const glm::vec3 c(1, 2, 3);
    const float h = 1.5f;
    const std::vector<glm::vec3> zPlane = {c + glm::vec3(-h, -h, 0), c + glm::vec3(h, -h, 0),
                                           c + glm::vec3(h, h, 0), c + glm::vec3(-h, h, 0)};
    struct Case
    {
        int axis;
        std::vector<glm::vec3> positions;
    };
    const std::vector<Case> cases = {
        {0, {c + glm::vec3(0, -h, -h), c + glm::vec3(0, h, -h), c + glm::vec3(0, h, h), c + glm::vec3(0, -h, h)}},
        {1, {c + glm::vec3(-h, 0, -h), c + glm::vec3(-h, 0, h), c + glm::vec3(h, 0, h), c + glm::vec3(h, 0, -h)}},
        {2, zPlane},
        {3, zPlane},
        {1000, zPlane},
    };
    for (const Case& test : cases)
    {
        const auto plane = PrimitiveDatabase::GeneratePlane(c, 2.0f * h, static_cast<geom::Axis>(test.axis));
        const ArrayContents contents = orvo_draw_test::ReadArray(*plane);
        EXPECT_EQ(contents.Get<3>(0), test.positions) << "axis " << test.axis;
        EXPECT_EQ(contents.Get<2>(1), (std::vector<glm::vec2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}})) << test.axis;
        EXPECT_EQ(contents.components[2], 0) << "no normals";
        EXPECT_EQ(contents.indices, (std::vector<uint32_t>{1, 2, 0, 3}));
    }
}

TEST_F(PrimitiveDatabaseTest, FrontFacesAsGlCullsThemFaceTheViewer)
{
    // Shaded by how much each normal faces the viewer, back faces culled as
    // GL decides them (counter-clockwise is front): with the winding right
    // the visible surface faces the camera and comes out bright.
    const char* vertex = R"(#version 430
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 0) uniform mat4 viewProjection;
out vec3 worldNormal;
void main() { worldNormal = normal; gl_Position = viewProjection * vec4(position, 1.0); }
)";
    const char* fragment = R"(#version 430
layout(location = 1) uniform vec3 towardsViewer;
in vec3 worldNormal;
out vec4 result;
void main() { result = vec4(vec3(max(dot(normalize(worldNormal), towardsViewer), 0.0)), 1.0); }
)";
    // The shading program is made current here and stays current for every draw below. Its uniform
    // locations 0 and 1 are fixed in the shader source.
    kbr::ProgramList shading;
    ASSERT_TRUE(orvo_draw_test::UseSourceProgram(shading, "shade", vertex, "", fragment));
    kbr_test::Target target(64, 64);
    // This state is set once for all geometries and switched off at the end, because the shared
    // window's context outlives this test.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glEnable(GL_DEPTH_TEST);
    for (const GeometryCase& c : GEOMETRIES)
    {
        // The planes are one-sided: look at them from their normal's side.
        glm::vec3 eye(1.2f, 0.9f, 2.0f);
        // Planes are viewed from distance 2 along their normal; the solids are all viewed from one
        // oblique eye offset.
        if (c.name == GeometryName::PlaneX || c.name == GeometryName::PlaneY || c.name == GeometryName::PlaneZ)
            eye = glm::vec3(0.0f);
        if (c.name == GeometryName::PlaneX)
            eye.x = 2.0f;
        if (c.name == GeometryName::PlaneY)
            eye.y = 2.0f;
        if (c.name == GeometryName::PlaneZ)
            eye.z = 2.0f;
        // Aims at the middle of the models that are not centred on the origin. The octahedron
        // spans x from 0 to 1, and the camera model spans z from 0 to about 1.
        const glm::vec3 centre = c.name == GeometryName::Camera ? glm::vec3(0.1f, 0.0f, 0.5f)
                                 : c.name == GeometryName::Octahedron ? glm::vec3(0.5f, 0.0f, 0.0f)
                                                                      : glm::vec3(0.0f);
        // Looking down the y axis, the usual +y up would be parallel to the view direction and
        // make lookAt degenerate, so +z serves as up.
        const glm::vec3 up = (c.name == GeometryName::PlaneY) ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
        const glm::mat4 viewProjection =
            glm::ortho(-1.2f, 1.2f, -1.2f, 1.2f, 0.1f, 10.0f) * glm::lookAt(centre + eye, centre, up);
        // The shader's brightness is max(dot(normal, towardsViewer), 0), a cosine in [0, 1]. With
        // back faces culled by winding, only faces whose normals turn towards the eye should
        // remain.
        const glm::vec3 towardsViewer = glm::normalize(eye);
        glUniformMatrix4fv(0, 1, GL_FALSE, glm::value_ptr(viewProjection));
        glUniform3fv(1, 1, glm::value_ptr(towardsViewer));
        target.Bind();
        // The alpha 0 clear and the shader's alpha 1 make a > 0 the coverage test below.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Db().Draw(c.name);
        const kbr_test::Image image = target.Read();
        size_t covered = 0;
        double brightness = 0.0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (image.At(x, y).a > 0)
                {
                    ++covered;
                    brightness += image.At(x, y).r / 255.0;
                }
        // At least 20 of the 4096 pixels must be covered before the mean means anything. A mean
        // above 0.4 fails when culling removed the faces looking at the eye and left faces
        // pointing away, which shade to 0.
        ASSERT_GT(covered, 20u) << c.text;
        EXPECT_GT(brightness / static_cast<double>(covered), 0.4) << c.text;
        if (c.name == GeometryName::Camera)
            kbr_test::SaveForViewing(image, "camera");
        kbr_test::DumpIfFailed(image, c.text);
    }
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
}

TEST_F(PrimitiveDatabaseTest, NamesOutsideTheTablesThrowBeforeAnythingIsBound)
{
    // The cube's array is bound first, so a changed GL_VERTEX_ARRAY_BINDING afterwards would
    // reveal a call that bound something before throwing.
    const auto& cube = Db().GetGeometry(GeometryName::Cube).array;
    cube->Bind();
    GLint bound = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    const auto badGeometry = static_cast<GeometryName>(9);
    const auto badPrimitive = static_cast<PrimitiveName>(3);
    // Every entry point, for both kinds of name, must reject the out-of-range name with
    // out_of_range.
    EXPECT_THROW(Db().Draw(badGeometry), std::out_of_range);
    EXPECT_THROW(Db().DrawInstanced(2, badGeometry), std::out_of_range);
    EXPECT_THROW(Db().GetGeometry(badGeometry), std::out_of_range);
    EXPECT_THROW(Db().Draw(badPrimitive), std::out_of_range);
    EXPECT_THROW(Db().DrawInstanced(2, badPrimitive), std::out_of_range);
    EXPECT_THROW(Db().Get(badPrimitive), std::out_of_range);
    GLint after = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &after);
    EXPECT_EQ(after, bound);
    cube->Unbind();
}

TEST_F(PrimitiveDatabaseTest, FreeReleasesPrimitivesOnly)
{
    // Free is called on the process-wide singleton that Db() returns to every test in this file.
    PrimitiveDatabase& db = PrimitiveDatabase::GetSingleton();
    // Only a weak reference, so with no other owner left, Free must let the line's array be
    // destroyed.
    std::weak_ptr<kbr::ArrayObject> line = db.Get(PrimitiveName::Line);
    const std::shared_ptr<kbr::ArrayObject> keptAxes = db.Get(PrimitiveName::Axes);
    db.Free();
    for (const PrimitiveName name : {PrimitiveName::Line, PrimitiveName::Axes, PrimitiveName::Square})
        EXPECT_FALSE(db.Get(name)) << orvo::draw::ToString(name);
    EXPECT_TRUE(line.expired()) << "released when nobody shares it";
    EXPECT_EQ(keptAxes->GetVertexCount(), 6u) << "a holder keeps its array";
    // Free leaves the geometries alone: each still draws its full triangle count.
    for (const GeometryCase& c : GEOMETRIES)
        EXPECT_EQ(orvo_draw_test::CountPrimitives([&] { db.Draw(c.name); }), c.triangles) << c.text;

    // Drawing a freed primitive is refused with a logged error instead of a crash.
    orvo_draw_test::LogCapture log;
    // Each refused call is expected to log exactly one message, two in total.
    db.Draw(PrimitiveName::Square);
    db.DrawInstanced(2, PrimitiveName::Line);
    EXPECT_EQ(log.Messages().size(), 2u);
}
