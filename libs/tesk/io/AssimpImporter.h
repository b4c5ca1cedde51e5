#pragma once

#include <tesk/io/Importer.h>
#include <tesk/tesk_export.h>

#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <vector>

struct aiMesh;
struct aiMaterial;

namespace tesk {

class MaterialModel;
struct AssimpImportState;

// Reader of the mesh-library kinds obj, dae, fbx and stl. Every mesh a node
// references becomes a mesh (when it has faces) or a point cloud (when it has
// none), placed by the node transforms; fbx positions are scaled to 1/100 so
// its centimetres come out as the metres of the other kinds. Bones and
// animations of the file are not offered.
class TESK_EXPORT AssimpImporter : public Importer
{
public:
    // Throws std::logic_error when the path names no existing file; the file
    // itself is read by LoadFile.
    explicit AssimpImporter(const std::string& path);
    ~AssimpImporter() override;

    // Reads the whole file, replacing anything loaded before. flag true:
    // triangulate and generate smooth normals; false: only join identical
    // vertices. False, with the reason logged, when the file cannot be read.
    bool LoadFile(const std::string& path, bool flag);
    bool AiImport(const std::string& path, bool flag);

    unsigned int GetPointCloudCount() override;
    // A deep copy of the stored cloud.
    bool ReadPointCloud(PointCloud& out, unsigned int index) override;
    unsigned int GetMeshCount() override;
    // Shares the stored points and faces; the material is the caller's own copy.
    bool ReadMesh(Mesh& out, unsigned int index) override;

private:
    std::unique_ptr<AssimpImportState> state;
};

} // namespace tesk

// Conversions between the mesh library's records and ours.
namespace ai_utils {

// Fills an empty cloud with the mesh's vertices moved by transform (normals by
// its linear part, not renormalised), colours clamped to [0, 1] and the first
// uv channel. A property the cloud already holds at another layout is left
// as it is, with a logged failure (without positions nothing is imported).
TESK_EXPORT void ImportPoints(const aiMesh& mesh, const glm::mat4& transform, tesk::PointCloud& cloud);
// Appends the mesh's triangles; faces that repeat an index, have fewer than
// three indices or name a vertex the mesh lacks are dropped and counted in one
// warning.
TESK_EXPORT void ImportMesh(const aiMesh& mesh, std::vector<glm::uvec3>& faces);
// Textures (relative paths are taken from directory), colours and shininess.
TESK_EXPORT void ImportMaterial(const aiMaterial& material, const std::string& directory,
                                tesk::MaterialModel& model);
// Adds the model's textures, colours and shininess as material properties.
TESK_EXPORT void ExportMaterial(const tesk::MaterialModel& model, aiMaterial& target);

} // namespace ai_utils
