/*
 * Tests geom::UvSphereGenerator, starting with its vertex, normal and triangle counts and the
 * order of its first triangles. They also check the exact invalid_argument messages for too few
 * segments or rings, and that vertices lie on the sphere with the poles on the y axis. For several
 * sizes, the mesh must be a closed, consistently wound sphere. The expected counts fit segments x
 * (rings - 1) + 2 vertices and 2 x segments x (rings - 1) triangles, with smoothness setting both.
 */
#include <shapemath/UvSphereGenerator.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

using geom::UvSphereGenerator;

TEST(UvSphereGeneratorTest, CountsAndFirstTriangles)
{
    struct Case
    {
        unsigned int smoothness;
        size_t vertices;
        size_t triangles;
    };
    // Worked counts: smoothness 4 gives 4 x 3 + 2 = 14 vertices and 2 x 4 x 3 = 24 triangles, and
    // smoothness 8 gives 58 and 112.
    for (const Case& c : {Case{3, 8, 12}, Case{4, 14, 24}, Case{8, 58, 112}})
    {
        const UvSphereGenerator generator(c.smoothness);
        EXPECT_EQ(c.vertices, generator.GetVertexCount());
        EXPECT_EQ(c.vertices, generator.GenVertices({0, 0, 0}, 1.0f).size());
        EXPECT_EQ(c.vertices, generator.GenNormals().size());
        EXPECT_EQ(c.triangles, generator.GenIndices().size());
    }
    // The default constructor gives the same 58 vertices as smoothness 8.
    EXPECT_EQ(58u, UvSphereGenerator().GetVertexCount());

    const std::vector<glm::uvec3> indices = UvSphereGenerator(4).GenIndices();
    // With four segments, vertex 0 is the bottom pole, ring 1 holds vertices 1 to 4 and ring 2
    // holds 5 to 8. The expected list alternates a triangle on the pole with one of the band above
    // it, such as {1, 6, 2}.
    const std::vector<glm::uvec3> expected = {{0, 1, 2}, {1, 6, 2}, {0, 2, 3}, {2, 7, 3}, {0, 3, 4}, {3, 8, 4}};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], indices[i]) << i;
    // The last triangle reaches the top pole, the last vertex.
    EXPECT_EQ(13u, indices.back()[1]);
}

TEST(UvSphereGeneratorTest, RejectsTooFewSegmentsOrRings)
{
    struct Case
    {
        unsigned int segments;
        unsigned int rings;  // 0: the one-argument constructor
        const char* message;
    };
    // Smoothness 2 or 0 fails on smoothness. With two arguments, segments is checked before rings,
    // so (2, 2) names segments and only (3, 2) names rings.
    const Case cases[] = {
        {2, 0, "UV sphere generator smoothness parameter must be larger than 2."},
        {0, 0, "UV sphere generator smoothness parameter must be larger than 2."},
        {2, 2, "UV sphere generator segments_num parameter must be larger than 2."},
        {3, 2, "UV sphere generator rings_num parameter must be larger than 2."},
    };
    for (const Case& c : cases)
    {
        // FAIL is reached only when construction returned; an exception of another type escapes
        // the catch and fails the test as well.
        try
        {
            if (c.rings == 0)
                UvSphereGenerator generator(c.segments);
            else
                UvSphereGenerator generator(c.segments, c.rings);
            FAIL() << "no exception for " << c.segments << ", " << c.rings;
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ(c.message, e.what());
        }
    }
    // Counts whose vertex numbers would not fit 32 bits are refused before anything is sized.
    EXPECT_THROW(UvSphereGenerator(70000), std::invalid_argument);
    // Three segments and three rings is the smallest accepted size.
    EXPECT_NO_THROW(UvSphereGenerator(3, 3));
}

TEST(UvSphereGeneratorTest, VerticesLieOnTheSphereWithPolesOnTheYAxis)
{
    const glm::vec3 center(1, 2, 3);
    // Center (1, 2, 3) and radius 2 put the bottom pole, the first vertex, at (1, 0, 3) and the
    // top pole, the last, at (1, 4, 3).
    const UvSphereGenerator generator(6, 5);
    const std::vector<glm::vec3> vertices = generator.GenVertices(center, 2.0f);
    const std::vector<glm::vec3> normals = generator.GenNormals();
    ASSERT_EQ(vertices.size(), normals.size());
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        EXPECT_NEAR(2.0f, glm::length(vertices[i] - center), 1e-5f) << i;
        EXPECT_NEAR(1.0f, glm::length(normals[i]), 1e-6f) << i;
        // Normals point outward along the radius.
        EXPECT_NEAR(1.0f, glm::dot(normals[i], glm::normalize(vertices[i] - center)), 1e-5f) << i;
    }
    EXPECT_NEAR(1.0f, vertices.front().x, 1e-5f);
    EXPECT_NEAR(0.0f, vertices.front().y, 1e-5f);
    EXPECT_NEAR(3.0f, vertices.front().z, 1e-5f);
    EXPECT_NEAR(1.0f, vertices.back().x, 1e-5f);
    EXPECT_NEAR(4.0f, vertices.back().y, 1e-5f);
    EXPECT_NEAR(3.0f, vertices.back().z, 1e-5f);
    // Segment 0 of the first ring lies towards +z, segment 1 turned towards +x.
    EXPECT_GT(normals[1].z, 0.0f);
    EXPECT_NEAR(0.0f, normals[1].x, 1e-6f);
    EXPECT_GT(normals[2].x, 0.0f);
}

// For a range of sizes the mesh is a closed 2-manifold sphere: every edge on
// exactly two triangles (once in each direction, so orientation is consistent),
// Euler characteristic 2, every vertex used, and every triangle wound clockwise
// seen from outside (its cross(b - a, c - a) points into the sphere).
TEST(UvSphereGeneratorTest, ClosedManifoldWoundClockwiseFromOutside)
{
    // The sizes include the smallest accepted one, unequal segments and rings, and odd counts.
    const std::pair<unsigned int, unsigned int> sizes[] = {{3, 3}, {4, 4}, {5, 3}, {3, 7}, {8, 8}, {17, 11}, {32, 32}};
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(std::to_string(size.first) + " x " + std::to_string(size.second));
        const UvSphereGenerator generator(size.first, size.second);
        const std::vector<glm::vec3> vertices = generator.GenVertices({0, 0, 0}, 1.0f);
        const std::vector<glm::uvec3> triangles = generator.GenIndices();

        // Each directed edge is counted. A consistently wound closed surface uses every directed
        // edge once and its reverse once, so every edge lies on exactly two triangles.
        std::map<std::pair<unsigned, unsigned>, int> directed;
        std::set<unsigned> used;
        for (const glm::uvec3& t : triangles)
        {
            for (int k = 0; k < 3; ++k)
            {
                ASSERT_LT(t[k], vertices.size());
                used.insert(t[k]);
                ++directed[{t[k], t[(k + 1) % 3]}];
            }
            const glm::vec3 a = vertices[t[0]], b = vertices[t[1]], c = vertices[t[2]];
            const glm::vec3 n = glm::cross(b - a, c - a);
            EXPECT_GT(glm::length(n), 0.0f);
            // For a sphere around the origin a triangle's centroid points outward. A negative dot
            // product therefore means cross(b - a, c - a) points inward, which is clockwise
            // winding seen from outside.
            EXPECT_LT(glm::dot(n, (a + b + c) / 3.0f), 0.0f) << "triangle faces outward";
        }
        std::set<std::pair<unsigned, unsigned>> edges;
        for (const auto& entry : directed)
        {
            EXPECT_EQ(1, entry.second) << "directed edge used twice";
            EXPECT_EQ(1u, directed.count({entry.first.second, entry.first.first})) << "edge on one triangle only";
            // Undirected edges are stored with the smaller index first for the Euler count.
            edges.insert({std::min(entry.first.first, entry.first.second), std::max(entry.first.first, entry.first.second)});
        }
        EXPECT_EQ(vertices.size(), used.size());
        const long V = long(vertices.size()), E = long(edges.size()), F = long(triangles.size());
        // V - E + F = 2 for a sphere; 3 x 3, for example, gives 8 - 18 + 12 = 2.
        EXPECT_EQ(2, V - E + F);
    }
}

TEST(UvSphereGeneratorTest, CopiesKeepTheirCounts)
{
    UvSphereGenerator a(5, 7);
    UvSphereGenerator b(3);
    // Assignment over a generator of another size, and copy construction, must both carry the
    // counts and indices over.
    b = a;
    EXPECT_EQ(a.GetVertexCount(), b.GetVertexCount());
    const UvSphereGenerator c(b);
    EXPECT_EQ(a.GenIndices(), c.GenIndices());
}

} // namespace
