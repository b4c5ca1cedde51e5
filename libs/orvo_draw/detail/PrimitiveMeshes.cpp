#include <orvo_draw/detail/PrimitiveMeshes.h>

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

namespace orvo::draw::detail {

namespace {

// Four decimals, as the normals of the smaller spheres and the octahedron are given.
glm::vec3 RoundTo4(const glm::vec3& v)
{
    return glm::round(v * 10000.0f) / 10000.0f;
}

class MeshBuilder
{
public:
    explicit MeshBuilder(MeshData* mesh)
        : m_mesh(mesh)
    {
    }

    uint32_t Vertex(const glm::vec3& position, const glm::vec3& normal)
    {
        m_mesh->positions.push_back(position);
        m_mesh->normals.push_back(normal);
        return static_cast<uint32_t>(m_mesh->positions.size() - 1);
    }

    // Adds the triangle wound counter-clockwise about the normals of its
    // vertices, so a builder only has to name the three corners.
    void Triangle(uint32_t a, uint32_t b, uint32_t c)
    {
        const auto& p = m_mesh->positions;
        const auto& n = m_mesh->normals;
        const glm::vec3 face = glm::cross(p[b] - p[a], p[c] - p[a]);
        if (glm::dot(face, n[a] + n[b] + n[c]) < 0.0f)
            std::swap(b, c);
        m_mesh->indices.insert(m_mesh->indices.end(), {a, b, c});
    }

    // A flat quad of four new vertices, corners in order around it.
    void FlatQuad(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2, const glm::vec3& p3,
                  const glm::vec3& normal)
    {
        const uint32_t a = Vertex(p0, normal);
        const uint32_t b = Vertex(p1, normal);
        const uint32_t c = Vertex(p2, normal);
        const uint32_t d = Vertex(p3, normal);
        Triangle(a, b, c);
        Triangle(a, c, d);
    }

    // Axis-aligned box: 24 vertices, 12 triangles.
    void Box(const glm::vec3& lo, const glm::vec3& hi)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            const int u = (axis + 1) % 3;
            const int v = (axis + 2) % 3;
            for (int side = 0; side < 2; ++side)
            {
                glm::vec3 normal(0.0f);
                normal[axis] = side ? 1.0f : -1.0f;
                std::array<glm::vec3, 4> corners;
                for (int k = 0; k < 4; ++k)
                {
                    glm::vec3 corner;
                    corner[axis] = side ? hi[axis] : lo[axis];
                    corner[u] = (k == 1 || k == 2) ? hi[u] : lo[u];
                    corner[v] = (k >= 2) ? hi[v] : lo[v];
                    corners[k] = corner;
                }
                FlatQuad(corners[0], corners[1], corners[2], corners[3], normal);
            }
        }
    }

    // The side of a frustum around an axis from radius r0 at a0 to r1 at a1,
    // n segments. Smooth: one seam column duplicated, 2 (n + 1) vertices;
    // flat: four vertices per segment. 2 n triangles either way.
    void Frustum(const glm::vec3& a0, const glm::vec3& a1, float r0, float r1, unsigned n, bool flat)
    {
        const glm::vec3 axis = glm::normalize(a1 - a0);
        const float length = glm::length(a1 - a0);
        const glm::vec3 e1 = glm::normalize(glm::cross(axis, std::abs(axis.y) < 0.9f ? glm::vec3(0, 1, 0)
                                                                                        : glm::vec3(1, 0, 0)));
        const glm::vec3 e2 = glm::cross(axis, e1);
        const auto radial = [&](float angle) { return std::cos(angle) * e1 + std::sin(angle) * e2; };
        // A cone's surface normal leans against the direction its radius grows.
        const auto normalAt = [&](const glm::vec3& out) { return glm::normalize(out * length - axis * (r1 - r0)); };
        const float step = glm::two_pi<float>() / static_cast<float>(n);
        if (!flat)
        {
            std::vector<std::pair<uint32_t, uint32_t>> columns;
            for (unsigned i = 0; i <= n; ++i)
            {
                const glm::vec3 out = radial(step * static_cast<float>(i % n));
                const uint32_t lo = Vertex(a0 + out * r0, normalAt(out));
                const uint32_t hi = Vertex(a1 + out * r1, normalAt(out));
                columns.emplace_back(lo, hi);
            }
            for (unsigned i = 0; i < n; ++i)
            {
                Triangle(columns[i].first, columns[i + 1].first, columns[i + 1].second);
                Triangle(columns[i].first, columns[i + 1].second, columns[i].second);
            }
            return;
        }
        for (unsigned i = 0; i < n; ++i)
        {
            const glm::vec3 outA = radial(step * static_cast<float>(i));
            const glm::vec3 outB = radial(step * static_cast<float>(i + 1));
            FlatQuad(a0 + outA * r0, a0 + outB * r0, a1 + outB * r1, a1 + outA * r1,
                     normalAt(glm::normalize(outA + outB)));
        }
    }

    // A disc facing normal as a fan: centre plus n rim vertices, n triangles.
    // Its rim matches the frustum's vertices of the same axis and segment count.
    void Disc(const glm::vec3& centre, const glm::vec3& axisDirection, float radius, unsigned n, const glm::vec3& normal)
    {
        const glm::vec3 axis = glm::normalize(axisDirection);
        const glm::vec3 e1 = glm::normalize(glm::cross(axis, std::abs(axis.y) < 0.9f ? glm::vec3(0, 1, 0)
                                                                                        : glm::vec3(1, 0, 0)));
        const glm::vec3 e2 = glm::cross(axis, e1);
        const float step = glm::two_pi<float>() / static_cast<float>(n);
        const uint32_t middle = Vertex(centre, normal);
        std::vector<uint32_t> rim;
        for (unsigned i = 0; i < n; ++i)
        {
            const float angle = step * static_cast<float>(i);
            rim.push_back(Vertex(centre + radius * (std::cos(angle) * e1 + std::sin(angle) * e2), normal));
        }
        for (unsigned i = 0; i < n; ++i)
            Triangle(middle, rim[i], rim[(i + 1) % n]);
    }

private:
    MeshData* m_mesh;
};

} // namespace

MeshData MakeCube()
{
    MeshData mesh;
    MeshBuilder(&mesh).Box(glm::vec3(-0.5f), glm::vec3(0.5f));
    return mesh;
}

MeshData MakeIcosphere(unsigned subdivisions)
{
    MeshData mesh;
    // The regular icosahedron in the unit sphere: poles on y, a lower ring at
    // y = -1/sqrt(5) at azimuths 36 + 72k degrees and an upper ring at
    // y = 1/sqrt(5) at 72k degrees, azimuth from +x towards +z.
    const float ringY = 1.0f / std::sqrt(5.0f);
    const float ringRadius = 2.0f / std::sqrt(5.0f);
    std::vector<glm::vec3> positions;
    positions.emplace_back(0.0f, -1.0f, 0.0f);
    for (int ring = 0; ring < 2; ++ring)
        for (int k = 0; k < 5; ++k)
        {
            const float azimuth = glm::radians((ring == 0 ? 36.0f : 0.0f) + 72.0f * static_cast<float>(k));
            positions.emplace_back(ringRadius * std::cos(azimuth), ring == 0 ? -ringY : ringY,
                                   ringRadius * std::sin(azimuth));
        }
    positions.emplace_back(0.0f, 1.0f, 0.0f);

    std::vector<glm::uvec3> faces;
    for (uint32_t k = 0; k < 5; ++k)
    {
        const uint32_t l0 = 1 + k, l1 = 1 + (k + 1) % 5;
        const uint32_t u0 = 6 + k, u1 = 6 + (k + 1) % 5;
        faces.emplace_back(0, l0, l1);
        faces.emplace_back(u0, u1, l0);
        faces.emplace_back(l0, l1, u1);
        faces.emplace_back(11, u0, u1);
    }

    for (unsigned level = 0; level < subdivisions; ++level)
    {
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> midpoints;
        const auto midpoint = [&](uint32_t a, uint32_t b) {
            const std::pair<uint32_t, uint32_t> key(std::min(a, b), std::max(a, b));
            const auto found = midpoints.find(key);
            if (found != midpoints.end())
                return found->second;
            positions.push_back(glm::normalize(positions[a] + positions[b]));
            const uint32_t index = static_cast<uint32_t>(positions.size() - 1);
            midpoints.emplace(key, index);
            return index;
        };
        std::vector<glm::uvec3> finer;
        for (const glm::uvec3& f : faces)
        {
            const uint32_t ab = midpoint(f.x, f.y);
            const uint32_t bc = midpoint(f.y, f.z);
            const uint32_t ca = midpoint(f.z, f.x);
            finer.emplace_back(f.x, ab, ca);
            finer.emplace_back(ab, f.y, bc);
            finer.emplace_back(ca, bc, f.z);
            finer.emplace_back(ab, bc, ca);
        }
        faces = std::move(finer);
    }

    MeshBuilder builder(&mesh);
    for (const glm::vec3& p : positions)
        builder.Vertex(p, subdivisions < 2 ? RoundTo4(p) : p);
    for (const glm::uvec3& f : faces)
        builder.Triangle(f.x, f.y, f.z);
    return mesh;
}

MeshData MakeOctahedron()
{
    MeshData mesh;
    MeshBuilder builder(&mesh);
    const glm::vec3 head(0.0f), tail(1.0f, 0.0f, 0.0f);
    const glm::vec3 a(0.15f, -0.1f, -0.1f), b(0.15f, 0.1f, -0.1f), c(0.15f, -0.1f, 0.1f), d(0.15f, 0.1f, 0.1f);
    const std::array<std::array<glm::vec3, 3>, 8> faces = {{
        {a, b, tail}, {c, d, head}, {a, tail, c}, {b, head, d},
        {tail, b, d}, {head, a, c}, {tail, d, c}, {head, b, a},
    }};
    for (const auto& f : faces)
    {
        // Each face is given counter-clockwise about its outward normal.
        const glm::vec3 normal = RoundTo4(glm::normalize(glm::cross(f[1] - f[0], f[2] - f[0])));
        const uint32_t first = builder.Vertex(f[0], normal);
        builder.Vertex(f[1], normal);
        builder.Vertex(f[2], normal);
        mesh.indices.insert(mesh.indices.end(), {first, first + 1, first + 2});
    }
    return mesh;
}

// Made procedurally from boxes, frusta and discs: a body with a grip on its
// right (+x) side, a foot and a viewfinder, a lens barrel with a widening hood
// along +z closed by the glass, and two film reels on top. The segment counts
// (17 around the lens, 20 around the reels, smooth lens and faceted reels)
// were chosen so that the model has 430 vertices and 293 triangles, and the
// sizes so that it lies within x -0.168 to 0.353, y -0.387 to 0.455 and
// z 0 to 0.996.
MeshData MakeCameraModel()
{
    MeshData mesh;
    MeshBuilder builder(&mesh);
    builder.Box({-0.15f, -0.2f, 0.0f}, {0.15f, 0.2f, 0.55f});    // body
    builder.Box({0.15f, -0.12f, 0.12f}, {0.34f, 0.08f, 0.42f});  // grip
    builder.Box({-0.06f, -0.38f, 0.2f}, {0.06f, -0.2f, 0.35f});  // foot
    builder.Box({-0.15f, 0.2f, 0.05f}, {-0.07f, 0.3f, 0.3f});    // viewfinder

    const unsigned lensSegments = 17;
    const glm::vec3 z(0.0f, 0.0f, 1.0f);
    builder.Frustum({0.0f, 0.0f, 0.55f}, {0.0f, 0.0f, 0.8f}, 0.11f, 0.11f, lensSegments, false);  // barrel
    builder.Frustum({0.0f, 0.0f, 0.8f}, {0.0f, 0.0f, 0.996f}, 0.11f, 0.16f, lensSegments, false); // hood
    builder.Disc({0.0f, 0.0f, 0.8f}, z, 0.11f, lensSegments, z);                                   // glass

    const unsigned reelSegments = 20;
    const glm::vec3 x(1.0f, 0.0f, 0.0f);
    for (const float reelZ : {0.14f, 0.42f})
    {
        const glm::vec3 left(-0.04f, 0.32f, reelZ), right(0.04f, 0.32f, reelZ);
        builder.Frustum(left, right, 0.13f, 0.13f, reelSegments, true);
        builder.Disc(left, x, 0.13f, reelSegments, -x);
        builder.Disc(right, x, 0.13f, reelSegments, x);
    }
    return mesh;
}

} // namespace orvo::draw::detail
