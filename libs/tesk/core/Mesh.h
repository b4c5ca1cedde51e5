#pragma once

#include <tesk/core/MaterialModel.h>
#include <tesk/core/PointCloud.h>
#include <tesk/core/Triangulation.h>
#include <tesk/tesk_export.h>

#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <vector>

namespace tesk {

// Vertices (a point cloud, possibly a tesk::Scan), triangles and material,
// each held through a shared pointer: copying a mesh shares its parts, so a
// part changed through one mesh changes for every copy. Any part may be
// empty. Shared parts are not guarded; one thread changes them at a time.
struct TESK_EXPORT Mesh
{
    std::shared_ptr<PointCloud> points;
    std::shared_ptr<Triangulation> faces;
    std::shared_ptr<MaterialModel> material;

    Mesh();
    Mesh(const Mesh& other);
    Mesh(Mesh&& other);
    Mesh& operator=(const Mesh& other);
    Mesh& operator=(Mesh&& other);
    // Releases material, faces and points, in this order.
    ~Mesh();

    // Installs fresh parts (other meshes keep the old ones), then reads the
    // first mesh of the file.
    virtual bool Import(const std::string& path);
    virtual bool Export(const std::string& path) const;

    // A point cloud with at least one point.
    bool HasPoints() const;
    // A triangulation with at least one face.
    bool HasFaces() const;
    bool HasMaterial() const;
};

// Per-vertex tangents from the texture coordinates (xyz) with the handedness
// of the bitangent in w. Needs points, faces and the properties "positions",
// "normals" and "uvs"; empty when they are missing or hold another layout
// than three, three and two floats per point. Faces with an index
// outside the vertices, or whose texture coordinates span no area, add nothing.
TESK_EXPORT std::vector<glm::vec4> CalculateTangentArray(const Mesh& mesh);

// One mesh holding every input's vertices and faces (renumbered); it carries
// the union of the inputs' properties, the space of the last input and no
// material. Missing parts of an input count as empty.
TESK_EXPORT Mesh JoinMeshes(const std::vector<Mesh>& meshes);

// Clean-up of vertices that no face uses.
struct TESK_EXPORT MeshOperations
{
    MeshOperations() = default;
    MeshOperations(const MeshOperations&) = default;
    MeshOperations& operator=(const MeshOperations&);
    MeshOperations& operator=(MeshOperations&&);

    static bool HasDisconnectedPoints(const Mesh& mesh);
    // Erases the unused vertices (the hole-filling erase of the point cloud
    // moves vertices from the end) and renumbers the faces. False only for a
    // mesh without vertices.
    static bool RemoveDisconnectedPoints(Mesh& mesh);
};

} // namespace tesk
