#include <tesk/io/ExportAssimp.h>

#include <tesk/io/AssimpImporter.h>

#include <tesk/core/MaterialModel.h>
#include <tesk/core/Mesh.h>
#include <tesk/core/PointCloud.h>
#include <tesk/core/Triangulation.h>

#include <kitbase/FileType.h>
#include <kitbase/Log.h>

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace tesk {

std::string GetAssimpFormatId(const std::string& path, bool withMaterial)
{
    const std::string extension = fs::GetExtension(path);
    if (extension == "fbx")
        return "fbx";
    if (extension == "dae")
        return "collada";
    if (extension == "ply")
        return "plyb";
    if (extension == "stl")
        return "stl";
    if (extension == "obj")
        return withMaterial ? "obj" : "objnomtl";
    ulog::Fail("Unsupported file extension '" + extension + "'for assimp export interface.", "");
    return std::string();
}

namespace {

// A "colors" property is written from three floats (Color3f) or four (RGBA).
bool IsColorLayout(size_t elementSize)
{
    return elementSize == sizeof(Color3f) || elementSize == sizeof(glm::vec4);
}

// Why the cloud's standard properties can not all be written, empty when they
// can: one the writer would have to read at another layout than it holds.
std::string DescribeUnexportable(const PointCloud& cloud)
{
    if (cloud.GetSize() > 0 && cloud.View<glm::vec3>(PointCloud::POSITIONS).data == nullptr)
    {
        const PropertyView<const glm::vec3> positions = cloud.View<glm::vec3>(PointCloud::POSITIONS);
        return positions.IsMisfit() ? positions.DescribeMisfit() : "the points have no positions";
    }
    const PropertyView<const glm::vec3> normals = cloud.View<glm::vec3>(PointCloud::NORMALS);
    if (normals.IsMisfit())
        return normals.DescribeMisfit();
    const PropertyView<const glm::vec2> uvs = cloud.View<glm::vec2>(PointCloud::UVS);
    if (uvs.IsMisfit())
        return uvs.DescribeMisfit();
    const std::optional<PointCloudProperty> colors = cloud.GetProperty(PointCloud::COLORS);
    if (colors && !IsColorLayout(colors->elementSize))
        return "property '" + PointCloud::COLORS + "' holds " + std::to_string(colors->elementSize) +
               " bytes per point, not 12 or 16";
    return std::string();
}

} // namespace

void ExportPoints(aiMesh& target, const PointCloud& cloud)
{
    const char* source = "tesk::ExportPoints";
    // A property that can not be read at its layout is left out rather than
    // read past its buffer; ExportAssimpMesh refuses such a cloud before this.
    const std::string unexportable = DescribeUnexportable(cloud);
    if (!unexportable.empty())
        ulog::Fail("Some vertex data can not be exported: " + unexportable + ".", source);

    const uint32_t n = cloud.GetSize();
    const glm::vec3* positions = cloud.View<glm::vec3>(PointCloud::POSITIONS).data;
    if (positions == nullptr)
        return;
    target.mNumVertices = n;
    target.mVertices = new aiVector3D[n];
    for (uint32_t i = 0; i < n; ++i)
        target.mVertices[i] = aiVector3D(positions[i].x, positions[i].y, positions[i].z);

    if (const glm::vec2* uvs = cloud.View<glm::vec2>(PointCloud::UVS).data)
    {
        target.mTextureCoords[0] = new aiVector3D[n];
        target.mNumUVComponents[0] = 2;
        for (uint32_t i = 0; i < n; ++i)
            target.mTextureCoords[0][i] = aiVector3D(uvs[i].x, uvs[i].y, 0.0f);
    }
    if (const glm::vec3* normals = cloud.View<glm::vec3>(PointCloud::NORMALS).data)
    {
        target.mNormals = new aiVector3D[n];
        for (uint32_t i = 0; i < n; ++i)
            target.mNormals[i] = aiVector3D(normals[i].x, normals[i].y, normals[i].z);
    }
    // The element size tells the two colour layouts apart: a Vec3 or custom
    // property of three floats is as good as a Color3f one.
    if (const Color3f* colors = cloud.View<Color3f>(PointCloud::COLORS).data)
    {
        target.mColors[0] = new aiColor4D[n];
        for (uint32_t i = 0; i < n; ++i)
            target.mColors[0][i] = aiColor4D(colors[i].r, colors[i].g, colors[i].b, 1.0f);
    }
    else if (const glm::vec4* rgba = cloud.View<glm::vec4>(PointCloud::COLORS).data)
    {
        target.mColors[0] = new aiColor4D[n];
        for (uint32_t i = 0; i < n; ++i)
            target.mColors[0][i] = aiColor4D(rgba[i].r, rgba[i].g, rgba[i].b, rgba[i].a);
    }
}

bool ExportAssimpMesh(const Mesh& mesh, const std::string& path)
{
    const std::string id = GetAssimpFormatId(path, mesh.HasMaterial());
    if (id.empty())
    {
        ulog::Fail("Can not export mesh to format " + fs::GetExtension(path), "tesk::ExportAssimpMesh");
        return false;
    }
    // Refused before anything is written: a file that left out or garbled a
    // property the mesh holds would pass for a faithful copy.
    if (mesh.HasPoints())
    {
        const std::string unexportable = DescribeUnexportable(*mesh.points);
        if (!unexportable.empty())
        {
            ulog::Fail("Can not export mesh: " + unexportable + ".", "tesk::ExportAssimpMesh");
            return false;
        }
    }

    // The scene frees every node, mesh and material attached to it.
    auto scene = std::make_unique<aiScene>();
    scene->mRootNode = new aiNode();
    auto* node = new aiNode("node");
    // The exporters that walk up from a node need its parent.
    node->mParent = scene->mRootNode;
    scene->mRootNode->mChildren = new aiNode*[1]{node};
    scene->mRootNode->mNumChildren = 1;
    node->mMeshes = new unsigned int[1]{0};
    node->mNumMeshes = 1;

    auto* target = new aiMesh();
    scene->mMeshes = new aiMesh*[1]{target};
    scene->mNumMeshes = 1;
    target->mName = aiString("mesh_0");
    target->mMaterialIndex = 0;

    uint32_t vertexCount = 0;
    if (mesh.HasPoints())
    {
        ExportPoints(*target, *mesh.points);
        vertexCount = mesh.points->GetSize();
    }
    else
        ulog::Warn("Exporting mesh but it has no points.", "tesk::ExportAssimpMesh");

    if (mesh.HasFaces())
    {
        const std::vector<glm::uvec3>& faces = mesh.faces->GetFaces();
        // The writers index the vertex arrays with these without checking;
        // a face past the vertices would read outside them.
        for (size_t i = 0; i < faces.size(); ++i)
        {
            const glm::uvec3& f = faces[i];
            if (f.x >= vertexCount || f.y >= vertexCount || f.z >= vertexCount)
            {
                ulog::Fail("Face " + std::to_string(i) + " refers to a vertex past the " +
                               std::to_string(vertexCount) + " vertices of the mesh.",
                           "tesk::ExportAssimpMesh");
                return false;
            }
        }
        target->mFaces = new aiFace[faces.size()];
        target->mNumFaces = static_cast<unsigned int>(faces.size());
        for (size_t i = 0; i < faces.size(); ++i)
        {
            aiFace& face = target->mFaces[i];
            face.mNumIndices = 3;
            face.mIndices = new unsigned int[3]{faces[i].x, faces[i].y, faces[i].z};
        }
        target->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    }
    else
        ulog::Warn("Exporting mesh but it has no faces.", "tesk::ExportAssimpMesh");

    auto* material = new aiMaterial();
    scene->mMaterials = new aiMaterial*[1]{material};
    scene->mNumMaterials = 1;
    const aiString materialName("teskDefaultMaterial");
    material->AddProperty(&materialName, "?mat.name", 0, 0);
    if (mesh.HasMaterial())
        ai_utils::ExportMaterial(*mesh.material, *material);

    Assimp::Exporter exporter;
    const aiReturn rc = exporter.Export(scene.get(), id.c_str(), path.c_str(), 0, nullptr);
    const std::string error = exporter.GetErrorString() ? exporter.GetErrorString() : "";
    if (rc == aiReturn_SUCCESS)
        return true;
    if (rc == aiReturn_OUTOFMEMORY)
        ulog::Fail("Export failed - out of memory: " + error, "tesk::AssimpExporter::SaveToFile");
    else
        ulog::Fail("Export failed: " + error, "tesk::AssimpExporter::SaveToFile");
    return false;
}

} // namespace tesk

namespace ai_utils {

void ExportMaterial(const tesk::MaterialModel& model, aiMaterial& target)
{
    const std::pair<tesk::MaterialTextures, aiTextureType> textures[] = {
        {tesk::MaterialTextures::Diffuse, aiTextureType_DIFFUSE},
        {tesk::MaterialTextures::Normal, aiTextureType_NORMALS},
        {tesk::MaterialTextures::Displace, aiTextureType_DISPLACEMENT},
    };
    for (const auto& [slot, type] : textures)
    {
        const std::string file = model.GetTextureFile(slot);
        if (file.empty())
            continue;
        // aiString keeps at most MAXLEN - 1 characters and a terminator.
        aiString text;
        const size_t length = std::min<size_t>(file.size(), MAXLEN - 1);
        text.length = static_cast<ai_uint32>(length);
        std::memcpy(text.data, file.data(), length);
        text.data[length] = '\0';
        // Stored as length, characters and terminator: the library's string
        // reader checks that size, so the whole fixed-size record would
        // trip its assertion when the file is written or read back.
        target.AddProperty(&text, "$tex.file", type, 0);
    }

    const std::pair<tesk::MaterialColors, const char*> colors[] = {
        {tesk::MaterialColors::Ambient, "$clr.ambient"},
        {tesk::MaterialColors::Diffuse, "$clr.diffuse"},
        {tesk::MaterialColors::Specular, "$clr.specular"},
    };
    for (const auto& [slot, key] : colors)
    {
        const tesk::Color4b color = model.GetMaterialColor(slot);
        const float values[4] = {color.r * 0.003921569f, color.g * 0.003921569f, color.b * 0.003921569f,
                                 color.a * 0.003921569f};
        target.AddBinaryProperty(values, sizeof(values), key, 0, 0, aiPTI_Float);
    }

    const int32_t shininess = static_cast<int32_t>(model.GetMaterialShininess());
    target.AddBinaryProperty(&shininess, sizeof(shininess), "$mat.shininess", 0, 0, aiPTI_Integer);
}

} // namespace ai_utils
