/*
 * Lifecycle and file access of a mesh whose points, faces and material are shared parts, plus free
 * functions over those parts: per-vertex tangents from texture coordinates, joining several meshes
 * into one with renumbered faces, and removal of vertices no face refers to. Tangents and joining
 * only read their inputs; removal changes the point cloud and triangulation in place, so every
 * mesh sharing them sees the change.
 */
#include <tesk/core/Mesh.h>
#include <tesk/io/Export.h>
#include <tesk/io/Importer.h>

#include <kitbase/Log.h>

#include <cmath>
#include <utility>

namespace tesk {

Mesh::Mesh() = default;
Mesh::Mesh(const Mesh& other) = default;
Mesh::Mesh(Mesh&& other) = default;
Mesh& Mesh::operator=(const Mesh& other) = default;
Mesh& Mesh::operator=(Mesh&& other) = default;

Mesh::~Mesh()
{
    material.reset();
    faces.reset();
    points.reset();
}

bool Mesh::Import(const std::string& path)
{
    // The new parts replace the old ones before reading, so even when no importer can be created
    // or reading fails, this mesh keeps the fresh parts and not its previous ones.
    points = std::make_shared<PointCloud>();
    faces = std::make_shared<Triangulation>();
    material = std::make_shared<MaterialModel>();
    const std::unique_ptr<Importer> importer = Importer::Create(path, true);
    return importer && importer->ReadMesh(*this, 0);
}

bool Mesh::Export(const std::string& path) const
{
    return ExportMesh(*this, path);
}

bool Mesh::HasPoints() const
{
    return points && points->GetSize() != 0;
}

bool Mesh::HasFaces() const
{
    return faces && !faces->GetFaces().empty();
}

bool Mesh::HasMaterial() const
{
    return material != nullptr;
}

std::vector<glm::vec4> CalculateTangentArray(const Mesh& mesh)
{
    const char* source = "tesk::CalculateTangentArray";
    if (!mesh.points || !mesh.faces)
    {
        ulog::Fail("Can not calculate tangents of a mesh without points or faces.", source);
        return {};
    }
    const PointCloud& cloud = *mesh.points;
    const PropertyView<const glm::vec3> positions = cloud.View<glm::vec3>(PointCloud::POSITIONS);
    const PropertyView<const glm::vec3> normals = cloud.View<glm::vec3>(PointCloud::NORMALS);
    const PropertyView<const glm::vec2> uvs = cloud.View<glm::vec2>(PointCloud::UVS);
    // Reports the first misfit in the order positions, normals, uvs.
    const std::string misfit = positions.IsMisfit() ? positions.DescribeMisfit()
                               : normals.IsMisfit() ? normals.DescribeMisfit()
                               : uvs.IsMisfit()     ? uvs.DescribeMisfit()
                                                    : std::string();
    if (!misfit.empty())
    {
        ulog::Fail("Can not calculate tangents: " + misfit + ".", source);
        return {};
    }
    const uint32_t n = cloud.GetSize();
    // An empty cloud passes even without the properties; every face index is then out of range and
    // skipped, so the result is empty.
    if (n > 0 && (positions.data == nullptr || normals.data == nullptr || uvs.data == nullptr))
    {
        ulog::Fail("Can not calculate tangents: the mesh needs positions, normals and texture coordinates.", source);
        return {};
    }

    std::vector<glm::vec3> tangents(n, glm::vec3(0.0f));
    std::vector<glm::vec3> bitangents(n, glm::vec3(0.0f));
    for (const glm::uvec3& face : mesh.faces->GetFaces())
    {
        if (face.x >= n || face.y >= n || face.z >= n)
            continue;
        const glm::vec3 e1 = positions[face.y] - positions[face.x];
        const glm::vec3 e2 = positions[face.z] - positions[face.x];
        const float s1 = uvs[face.y].x - uvs[face.x].x;
        const float s2 = uvs[face.z].x - uvs[face.x].x;
        const float t1 = uvs[face.y].y - uvs[face.x].y;
        const float t2 = uvs[face.z].y - uvs[face.x].y;
        // Example: uvs (0,0), (1,0), (0,1) give s1 = 1, s2 = 0, t1 = 0, t2 = 1, so the determinant
        // is 1, sdir = e1 and tdir = e2.
        const float determinant = s1 * t2 - s2 * t1;
        // A face without texture area has no tangent direction; letting its
        // infinities in would spoil every vertex it shares.
        if (determinant == 0.0f || !std::isfinite(1.0f / determinant))
            continue;
        const float r = 1.0f / determinant;
        const glm::vec3 sdir = (t2 * e1 - t1 * e2) * r;
        const glm::vec3 tdir = (s1 * e2 - s2 * e1) * r;
        // All three corners get the same two vectors; they are not normalised, so their lengths
        // weight each face's share.
        for (uint32_t index : {face.x, face.y, face.z})
        {
            tangents[index] += sdir;
            bitangents[index] += tdir;
        }
    }

    std::vector<glm::vec4> result(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        const glm::vec3& m = normals[i];
        const glm::vec3& t = tangents[i];
        // The whole normal is subtracted with the sign of dot(m, t), not m
        // scaled by dot(m, t), and the result is not normalised: the renderers
        // expect exactly these values.
        const float s = glm::dot(m, t) < 0.0f ? -1.0f : 1.0f;
        const glm::vec3 tangent = t - s * m;
        // w is -1 when the accumulated bitangent lies on the far side of cross(normal, tangent
        // sum), and +1 otherwise, including when that dot product is zero.
        const float w = glm::dot(glm::cross(m, t), bitangents[i]) < 0.0f ? -1.0f : 1.0f;
        result[i] = glm::vec4(tangent, w);
    }
    return result;
}

Mesh JoinMeshes(const std::vector<Mesh>& meshes)
{
    Mesh result;
    result.points = std::make_shared<PointCloud>();
    uint64_t totalVertices = 0;
    size_t totalFaces = 0;
    // The first pass clones every input's property set into the result before any points are
    // appended, and it sums the counts used for the reservations.
    for (const Mesh& mesh : meshes)
    {
        if (mesh.points)
        {
            result.points->ClonePropertiesOf(*mesh.points);
            totalVertices += mesh.points->GetSize();
        }
        if (mesh.faces)
            totalFaces += mesh.faces->GetFaces().size();
    }
    // The total is summed in 64 bits so that the check sees counts that would wrap a uint32_t. The
    // failed result keeps the cloned properties, has no points and has an empty triangulation.
    if (totalVertices > UINT32_MAX)
    {
        ulog::Fail("Can not join meshes: the vertex count would exceed 2^32 - 1.", "tesk::JoinMeshes");
        result.faces = std::make_shared<Triangulation>();
        return result;
    }
    result.points->Reserve(uint32_t(totalVertices));
    result.faces = std::make_shared<Triangulation>();
    std::vector<glm::uvec3>& joined = result.faces->GetFaces();
    joined.reserve(totalFaces);

    uint32_t offset = 0;
    for (const Mesh& mesh : meshes)
    {
        if (mesh.points)
            result.points->Append(*mesh.points);
        if (mesh.faces)
        {
            for (const glm::uvec3& face : mesh.faces->GetFaces())
                joined.push_back(face + glm::uvec3(offset));
        }
        // Each input's faces are shifted by the vertex count before it. Example: with inputs of 4
        // and 3 vertices, the second's face (0, 1, 2) becomes (4, 5, 6). An input without points
        // leaves the offset unchanged.
        offset = result.points->GetSize();
    }
    return result;
}

// MeshOperations has no data members, so the assignments have nothing to copy.
MeshOperations& MeshOperations::operator=(const MeshOperations&)
{
    return *this;
}

MeshOperations& MeshOperations::operator=(MeshOperations&&)
{
    return *this;
}

namespace {

// One flag per vertex, set by every face index; indices outside the
// vertices are not checked by the callers, so they are skipped here.
std::vector<bool> GetVertexUsage(const Mesh& mesh)
{
    const uint32_t n = mesh.points ? mesh.points->GetSize() : 0;
    std::vector<bool> used(n, false);
    if (!mesh.faces)
        return used;
    for (const glm::uvec3& face : mesh.faces->GetFaces())
    {
        for (int k = 0; k < 3; ++k)
        {
            if (face[k] < n)
                used[face[k]] = true;
        }
    }
    return used;
}

} // namespace

bool MeshOperations::HasDisconnectedPoints(const Mesh& mesh)
{
    const std::vector<bool> used = GetVertexUsage(mesh);
    // True when any vertex is unused, which includes a mesh with points but no faces; false for a
    // mesh without points.
    for (bool flag : used)
    {
        if (!flag)
            return true;
    }
    return false;
}

bool MeshOperations::RemoveDisconnectedPoints(Mesh& mesh)
{
    if (!mesh.points || mesh.points->GetSize() == 0)
        return false;
    const std::vector<bool> used = GetVertexUsage(mesh);
    std::vector<uint32_t> unused;
    for (uint32_t i = 0; i < used.size(); ++i)
    {
        if (!used[i])
            unused.push_back(i);
    }
    // Nothing to erase counts as success.
    if (unused.empty())
        return true;

    std::vector<int> remap;
    mesh.points->Erase(std::move(unused), &remap);
    mesh.points->ShrinkToFit();
    if (!mesh.faces)
        return true;
    // Works on a copy and stores it back through SetFaces rather than editing GetFaces in place.
    std::vector<glm::uvec3> renumbered = mesh.faces->GetFaces();
    for (glm::uvec3& face : renumbered)
    {
        for (int k = 0; k < 3; ++k)
        {
            // remap gives each old vertex index its new one. Indices beyond remap, or with a
            // negative entry, are left unchanged.
            if (face[k] < remap.size() && remap[face[k]] >= 0)
                face[k] = uint32_t(remap[face[k]]);
        }
    }
    mesh.faces->SetFaces(renumbered);
    return true;
}

} // namespace tesk
