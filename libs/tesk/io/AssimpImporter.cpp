/*
 * Loads a mesh-library scene and turns it into tesk meshes, point clouds and materials, all held
 * in one AssimpImportState until the next load. LoadFile checks the path and the file kind.
 * AiImport then has the library read the file and walks the node tree twice: once for world
 * transforms keyed by node name, once for the node-to-mesh references. Each referenced mesh goes
 * through the ai_utils converters into the state. ReadMesh and ReadPointCloud hand out the stored
 * results by index, and a mesh's material is attached only when it is read. Before any load the
 * state is empty, so both counts are 0.
 */
#include <tesk/io/AssimpImporter.h>
#include <tesk/io/detail/MemoryHints.h>

#include <tesk/core/Color.h>
#include <tesk/core/MaterialModel.h>
#include <tesk/core/Mesh.h>
#include <tesk/core/PointCloud.h>
#include <tesk/core/Triangulation.h>

#include <kitbase/FileType.h>
#include <kitbase/Log.h>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>

#include <sys/stat.h>

namespace tesk {

// One faced mesh of the scene with the scene material index it names, kept apart so ReadMesh can
// attach the material only for file kinds that carry materials.
struct AssimpMeshEntry
{
    int materialIndex = 0;
    Mesh mesh;
};

// Everything one load produces; LoadFile replaces it whole, so nothing of an earlier file
// survives. The importer owns the scene, so scene stays valid only as long as this state.
struct AssimpImportState
{
    // 1 except for fbx, where AiImport sets 0.01.
    float scale = 1.0f;
    Assimp::Importer importer;
    const aiScene* scene = nullptr;
    // Kept when the path has no separator, so relative texture paths then resolve against the
    // working folder.
    std::string directory = "./";
    // Empty until LoadFile recognises the extension.
    std::optional<fs::FileType> kind;
    std::map<int, MaterialModel> materials;
    std::vector<AssimpMeshEntry> meshes;
    std::vector<PointCloud> pointClouds;
    // World transform of each node, keyed by node name; of nodes sharing a name, the one visited
    // last keeps the entry.
    std::unordered_map<std::string, glm::mat4> nodeTransforms;
};

namespace {

// Example: the translation x at row 0, column 3 lands in result[3][0], the x of glm's translation
// column.
glm::mat4 ToGlm(const aiMatrix4x4& m)
{
    // aiMatrix4x4 is row-major, glm column-major: element (row r, column c)
    // goes to column c, row r.
    glm::mat4 result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result[c][r] = m[r][c];
    return result;
}

// Depth-first: each node's world transform is its parent's times its own local one, so the root
// starts from identity and a grandchild gets root * child * grandchild.
void CollectTransforms(const aiNode& node, const glm::mat4& parent,
                       std::unordered_map<std::string, glm::mat4>& transforms)
{
    const glm::mat4 global = parent * ToGlm(node.mTransformation);
    transforms[node.mName.C_Str()] = global;
    for (unsigned int i = 0; i < node.mNumChildren; ++i)
        if (node.mChildren[i])
            CollectTransforms(*node.mChildren[i], global, transforms);
}

// Lists every (node, mesh index) pair in pre-order, a node's own meshes before those of its
// children. This order fixes the indices ReadMesh and ReadPointCloud use. A mesh referenced by two
// nodes is listed, and later converted, twice.
void CollectReferences(const aiNode& node, std::vector<std::pair<const aiNode*, unsigned int>>& references)
{
    for (unsigned int i = 0; i < node.mNumMeshes; ++i)
        references.emplace_back(&node, node.mMeshes[i]);
    for (unsigned int i = 0; i < node.mNumChildren; ++i)
        if (node.mChildren[i])
            CollectReferences(*node.mChildren[i], references);
}

// Examples: -0.2 gives 0, 0.4 stays 0.4, 1.7 gives 1.
float Clamp01(float value)
{
    // A NaN fails both comparisons and would survive std::clamp.
    if (!(value > 0.0f))
        return 0.0f;
    return value < 1.0f ? value : 1.0f;
}

// Clamps the three colour channels only; alpha passes through unchanged and is bounded later by
// ToByte.
Color4f ClampedColor(const aiColor4D& color)
{
    return Color4f(Clamp01(color.r), Clamp01(color.g), Clamp01(color.b), color.a);
}

// Truncates rather than rounds: 0.5 gives 127.5 and then 127, 2.0 gives 510 and then 255, and NaN
// or a negative gives 0.
uint8_t ToByte(float value)
{
    // The alpha is not clamped before scaling; clamp the byte so an alpha
    // above 1 stays opaque instead of wrapping round.
    const float scaled = value * 255.0f;
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255 : static_cast<uint8_t>(static_cast<int>(scaled));
}

// Examples: '/tex/a.png' and '\tex\a.png' are absolute, as is 'C:tex.png'; 'tex/a.png' is not.
bool IsAbsolutePath(const std::string& path)
{
    if (path.empty())
        return false;
    if (path[0] == '/' || path[0] == '\\')
        return true;
    // A drive letter, as written by tools on the other platform.
    return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

} // namespace

// The state starts empty, so both counts are 0 until LoadFile succeeds.
AssimpImporter::AssimpImporter(const std::string& path)
    : Importer(path)
    , state(std::make_unique<AssimpImportState>())
{
}

AssimpImporter::~AssimpImporter() = default;

bool AssimpImporter::LoadFile(const std::string& path, bool flag)
{
    // Dropping the old state also frees the previous scene. A fresh one is made before any check,
    // so a failing load leaves empty results rather than the last file's.
    state.reset();
    state = std::make_unique<AssimpImportState>();

    // Everything before the last slash or backslash: 'models/car.obj' gives 'models'; a bare name
    // keeps './'.
    const size_t separator = path.find_last_of("/\\");
    if (separator != std::string::npos)
        state->directory = path.substr(0, separator);

    struct stat status {};
    // A missing path and a directory both fail here, before the library is asked to read anything.
    if (::stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
    {
        ulog::Fail("File \"" + path + "\" does not exist.", "AssimpImporter::LoadFile");
        return false;
    }
    // The kind decides the fbx scale in AiImport and whether ReadMesh attaches materials.
    state->kind = fs::GetFileType(path);
    if (!state->kind)
    {
        ulog::Fail("File extension of file \"" + path + "\" is not supported.", "AssimpImporter::LoadFile");
        return false;
    }
    if (AiImport(path, flag))
        return true;
    ulog::Fail("Cannot import file \"" + path + "\".", "AssimpImporter::LoadFile");
    return false;
}

bool AssimpImporter::AiImport(const std::string& path, bool flag)
{
    AssimpImportState& s = *state;
    s.importer.SetPropertyInteger("PP_LBW_MAX_WEIGHTS", 4);
    // flag true yields triangles and generated normals. False keeps faces as stored, so polygons
    // with more corners reach ImportMesh, which takes only their first three indices.
    const unsigned int flags =
        flag ? (aiProcess_Triangulate | aiProcess_GenSmoothNormals) : aiProcess_JoinIdenticalVertices;
    s.scene = s.importer.ReadFile(path.c_str(), flags);
    if (!s.scene)
    {
        ulog::Fail("File \"" + path + "\" cannot be loaded.", "AssimpImporter::AiImport");
        return false;
    }
    // fbx is scaled by 1/100, so a vertex at x = 250 under an identity node ends at x = 2.5.
    if (s.kind == fs::FileType::FBX)
        s.scale = 0.01f;

    if (s.scene->mRootNode)
        CollectTransforms(*s.scene->mRootNode, glm::mat4(1.0f), s.nodeTransforms);

    std::vector<std::pair<const aiNode*, unsigned int>> references;
    if (s.scene->mRootNode)
        CollectReferences(*s.scene->mRootNode, references);
    // Each reference goes to exactly one of the two vectors, so the reference count bounds both.
    s.meshes.reserve(references.size());
    s.pointClouds.reserve(references.size());

    // A uniform scale placed to the left of the node transform, so it scales node translations as
    // well as vertex offsets.
    const glm::mat4 scale = glm::mat4(glm::vec4(s.scale, 0, 0, 0), glm::vec4(0, s.scale, 0, 0),
                                      glm::vec4(0, 0, s.scale, 0), glm::vec4(0, 0, 0, 1));
    for (const auto& [node, meshIndex] : references)
    {
        // A node naming a mesh the scene lacks is a broken file; skip the reference.
        if (meshIndex >= s.scene->mNumMeshes || !s.scene->mMeshes || !s.scene->mMeshes[meshIndex])
        {
            ulog::Warn("Node \"" + std::string(node->mName.C_Str()) + "\" refers to missing mesh " +
                           std::to_string(meshIndex) + ".",
                       "AssimpImporter::AiImport");
            continue;
        }
        const aiMesh& m = *s.scene->mMeshes[meshIndex];
        // Every referencing node was visited by CollectTransforms in the same tree, so its name is
        // already in the map.
        const glm::mat4 transform = scale * s.nodeTransforms[node->mName.C_Str()];
        // A mesh with faces becomes a mesh entry and one without any becomes a point cloud; both
        // get their vertices through the same ImportPoints.
        if (m.mFaces && m.mNumFaces > 0)
        {
            AssimpMeshEntry entry;
            entry.materialIndex = static_cast<int>(m.mMaterialIndex);
            entry.mesh.points = std::make_shared<PointCloud>();
            entry.mesh.faces = std::make_shared<Triangulation>();
            // Left empty here; ReadMesh attaches a copy of the material later.
            entry.mesh.material.reset();
            ai_utils::ImportPoints(m, transform, *entry.mesh.points);
            // The face vector is new and empty, so ImportMesh's append fills it from scratch.
            ai_utils::ImportMesh(m, entry.mesh.faces->GetFaces());
            s.meshes.push_back(std::move(entry));
        }
        else
        {
            s.pointClouds.emplace_back();
            ai_utils::ImportPoints(m, transform, s.pointClouds.back());
        }
    }

    // Every scene material index gets a map entry, a default model when its pointer is null, so an
    // in-range material index of a mesh always finds one.
    for (unsigned int i = 0; i < s.scene->mNumMaterials; ++i)
    {
        MaterialModel& model = s.materials[static_cast<int>(i)];
        if (s.scene->mMaterials && s.scene->mMaterials[i])
            ai_utils::ImportMaterial(*s.scene->mMaterials[i], s.directory, model);
    }
    return true;
}

unsigned int AssimpImporter::GetPointCloudCount()
{
    return static_cast<unsigned int>(state->pointClouds.size());
}

bool AssimpImporter::ReadPointCloud(PointCloud& out, unsigned int index)
{
    if (index < state->pointClouds.size())
    {
        out.MakeCloneOf(state->pointClouds[index]);
        return true;
    }
    // The size is made signed before subtracting one, so an empty importer reports -1 instead of a
    // wrapped huge number.
    ulog::Fail("Invalid point cloud index: max available index is " +
                   std::to_string(static_cast<long long>(state->pointClouds.size()) - 1) + ", received " +
                   std::to_string(index),
               "tesk::AssimpImporter::GetPointCloud");
    return false;
}

unsigned int AssimpImporter::GetMeshCount()
{
    return static_cast<unsigned int>(state->meshes.size());
}

bool AssimpImporter::ReadMesh(Mesh& out, unsigned int index)
{
    if (index < state->meshes.size())
    {
        const AssimpMeshEntry& entry = state->meshes[index];
        // The stored mesh's material was reset at import, so the copy has no material unless the
        // lines below add one.
        out = entry.mesh;
        // The same kinds as GetImportSupportedTypesWithMeshMaterial: stl
        // files carry no materials worth showing.
        const bool withMaterial = state->kind == fs::FileType::TESK || state->kind == fs::FileType::DAE ||
                                  state->kind == fs::FileType::OBJ || state->kind == fs::FileType::FBX;
        const auto found = state->materials.find(entry.materialIndex);
        if (withMaterial && found != state->materials.end())
            out.material = std::make_shared<MaterialModel>(found->second);
        return true;
    }
    ulog::Fail("Invalid mesh index: max available index is " +
                   std::to_string(static_cast<long long>(state->meshes.size()) - 1) + ", received " +
                   std::to_string(index),
               "tesk::AssimpImporter::GetMesh");
    return false;
}

} // namespace tesk

namespace ai_utils {

namespace {

// The cloud is the caller's: a standard property it already holds at another
// layout is not written into (that would run past its buffer) but left as it is.
template <typename T>
T* WritableProperty(tesk::PointCloud& cloud, const std::string& property, tesk::DataType type,
                    const std::string& object)
{
    // Adds the property at the requested type when the cloud lacks it.
    if (!cloud.HasProperty(property))
        cloud.AddProperty(property, type);
    const tesk::PropertyView<T> view = cloud.View<T>(property);
    // A misfit means the existing property's layout differs from T. The failure is logged, and
    // each caller skips a property whose pointer comes back null.
    if (view.IsMisfit())
        ulog::Fail("Object \"" + object + "\" can not be imported into this cloud: " + view.DescribeMisfit() + ".",
                   "ai_utils::ImportPoints");
    return view.data;
}

} // namespace

// The cloud is first resized to the vertex count, so every property written below has exactly n
// entries.
void ImportPoints(const aiMesh& mesh, const glm::mat4& transform, tesk::PointCloud& cloud)
{
    const std::string name = mesh.mName.C_Str();
    // Without positions nothing is written and the cloud is left as it was.
    if (!mesh.mVertices || mesh.mNumVertices == 0)
    {
        ulog::Fail("Object \"" + name + "\" has no vertex position data.", "ai_utils::ImportPoints");
        return;
    }
    const unsigned int n = mesh.mNumVertices;
    if (!cloud.Resize(n))
    {
        ulog::Fail("Object \"" + name + "\" has too many vertices to hold.", "ai_utils::ImportPoints");
        return;
    }
    // Most files place their meshes at the root; those vectors copy unchanged.
    const bool identity = transform == glm::mat4(1.0f);
    // linear is the upper-left 3x3 part and translation the fourth column; linear * v +
    // translation equals transform applied to (x, y, z, 1).
    const glm::mat3 linear(transform);
    const glm::vec3 translation(transform[3]);
    static_assert(sizeof(aiVector3D) == sizeof(glm::vec3), "vectors are three packed floats");
    glm::vec3* positions = WritableProperty<glm::vec3>(cloud, tesk::PointCloud::POSITIONS, tesk::DataType::Vec3, name);
    if (positions == nullptr)
        return;
    tesk::io::detail::AdviseLargeFill(positions, sizeof(glm::vec3) * n);
    // The plain copy relies on the static_assert above: aiVector3D and glm::vec3 are both three
    // packed floats.
    if (identity)
        std::memcpy(positions, mesh.mVertices, sizeof(glm::vec3) * n);
    else
        for (unsigned int i = 0; i < n; ++i)
        {
            const aiVector3D& v = mesh.mVertices[i];
            positions[i] = linear * glm::vec3(v.x, v.y, v.z) + translation;
        }
    // Normals take only the linear part, because directions are not moved by a translation.
    if (mesh.mNormals)
    {
        glm::vec3* normals = WritableProperty<glm::vec3>(cloud, tesk::PointCloud::NORMALS, tesk::DataType::Vec3, name);
        tesk::io::detail::AdviseLargeFill(normals, sizeof(glm::vec3) * n);
        if (normals != nullptr && identity)
            std::memcpy(normals, mesh.mNormals, sizeof(glm::vec3) * n);
        else if (normals != nullptr)
            for (unsigned int i = 0; i < n; ++i)
            {
                const aiVector3D& v = mesh.mNormals[i];
                normals[i] = linear * glm::vec3(v.x, v.y, v.z);
            }
    }
    // Only colour set 0 is read, and its alpha is dropped after clamping.
    if (mesh.mColors[0])
    {
        tesk::Color3f* colors =
            WritableProperty<tesk::Color3f>(cloud, tesk::PointCloud::COLORS, tesk::DataType::Color3f, name);
        for (unsigned int i = 0; colors != nullptr && i < n; ++i)
        {
            const tesk::Color4f color = tesk::ClampedColor(mesh.mColors[0][i]);
            colors[i] = tesk::Color3f(color.r, color.g, color.b);
        }
    }
    unsigned int channels = 0;
    // Counts uv channels up to the first empty slot, only to decide whether to warn.
    while (channels < AI_MAX_NUMBER_OF_TEXTURECOORDS && mesh.mTextureCoords[channels])
        ++channels;
    if (channels == 0)
        return;
    if (channels > 1)
        ulog::Warn("Object \"" + name + "\" has more then one uv channels - only first is imported.",
                   "ai_utils::ImportPoints");
    glm::vec2* uvs = WritableProperty<glm::vec2>(cloud, tesk::PointCloud::UVS, tesk::DataType::Vec2, name);
    // The third coordinate of each uv is dropped.
    for (unsigned int i = 0; uvs != nullptr && i < n; ++i)
        uvs[i] = glm::vec2(mesh.mTextureCoords[0][i].x, mesh.mTextureCoords[0][i].y);
}

// Reserves room for every incoming face, appends the valid ones and then shrinks, so dropped faces
// leave no spare capacity behind.
void ImportMesh(const aiMesh& mesh, std::vector<glm::uvec3>& faces)
{
    const std::string name = mesh.mName.C_Str();
    if (!mesh.mFaces || mesh.mNumFaces == 0)
    {
        ulog::Fail("Object \"" + name + "\" has no face indices.", "ai_utils::ImportMesh");
        return;
    }
    faces.reserve(faces.size() + mesh.mNumFaces);
    tesk::io::detail::AdviseLargeFill(faces.data(), sizeof(glm::uvec3) * faces.capacity());
    size_t dropped = 0;
    for (unsigned int i = 0; i < mesh.mNumFaces; ++i)
    {
        const aiFace& face = mesh.mFaces[i];
        // Points and lines, which triangulation leaves as they are, span no
        // area; an index past the vertices would be read out of bounds later.
        if (face.mNumIndices < 3 || !face.mIndices)
        {
            ++dropped;
            continue;
        }
        // Only the first three indices are taken, so with triangulation off a quad (0, 1, 2, 3)
        // contributes (0, 1, 2).
        const glm::uvec3 f(face.mIndices[0], face.mIndices[1], face.mIndices[2]);
        // Examples with 8 vertices: (4, 4, 7) repeats an index and (0, 1, 9) names vertex 9; both
        // are dropped and counted.
        if (f.x == f.y || f.x == f.z || f.y == f.z || f.x >= mesh.mNumVertices || f.y >= mesh.mNumVertices ||
            f.z >= mesh.mNumVertices)
        {
            ++dropped;
            continue;
        }
        faces.push_back(f);
    }
    faces.shrink_to_fit();
    if (dropped > 0)
        ulog::Warn("Object \"" + name + "\" has " + std::to_string(dropped) +
                       " degenerated faces. These faces have been removed.",
                   "ai_utils::ImportMesh");
}

// Each of the three texture slots is set, to an empty name when the material has none, so a model
// reused across calls loses its earlier textures.
void ImportMaterial(const aiMaterial& material, const std::string& directory, tesk::MaterialModel& model)
{
    const std::pair<tesk::MaterialTextures, aiTextureType> textures[] = {
        {tesk::MaterialTextures::Diffuse, aiTextureType_DIFFUSE},
        {tesk::MaterialTextures::Normal, aiTextureType_NORMALS},
        {tesk::MaterialTextures::Displace, aiTextureType_DISPLACEMENT},
    };
    for (const auto& [slot, type] : textures)
    {
        aiString path;
        std::string file;
        if (aiGetMaterialTexture(&material, type, 0, &path) == aiReturn_SUCCESS && path.length > 0)
        {
            const std::string reported = path.C_Str();
            // An absolute path already names the file; gluing the model's
            // folder before it would name one that does not exist.
            file = tesk::IsAbsolutePath(reported) ? reported : directory + "/" + reported;
        }
        model.SetTextureFile(slot, file);
    }

    const std::pair<tesk::MaterialColors, const char*> colors[] = {
        {tesk::MaterialColors::Ambient, "$clr.ambient"},
        {tesk::MaterialColors::Diffuse, "$clr.diffuse"},
        {tesk::MaterialColors::Specular, "$clr.specular"},
    };
    for (const auto& [slot, key] : colors)
    {
        aiColor4D color;
        // A colour the material lacks leaves that slot of the model unchanged.
        if (aiGetMaterialColor(&material, key, 0, 0, &color) != aiReturn_SUCCESS)
            continue;
        const tesk::Color4f c = tesk::ClampedColor(color);
        // Colour channels are clamped first and alpha only by ToByte: (1.2, 0.5, -1, 1) becomes
        // (255, 127, 0, 255).
        model.SetMaterialColor(slot, tesk::Color4b(tesk::ToByte(c.r), tesk::ToByte(c.g), tesk::ToByte(c.b), tesk::ToByte(c.a)));
    }

    int shininess = 0;
    unsigned int count = 1;
    // Shininess is read as one integer; when it is absent the model keeps its own value.
    if (aiGetMaterialIntegerArray(&material, "$mat.shininess", 0, 0, &shininess, &count) == aiReturn_SUCCESS)
        model.SetMaterialShininess(static_cast<uint32_t>(shininess));
}

} // namespace ai_utils
