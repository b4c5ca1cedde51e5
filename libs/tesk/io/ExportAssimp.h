#pragma once

#include <tesk/tesk_export.h>

#include <string>

struct aiMesh;

namespace tesk {

class PointCloud;
struct Mesh;

// Writes one mesh as obj, dae, fbx, stl or binary ply through the mesh
// library: one node "node" with one mesh "mesh_0" and one material
// "teskDefaultMaterial". The format follows the path's extension; obj without
// a material writes no material library. False, with the reason logged, when
// the extension has no format, the library fails, or one of the points'
// "positions", "normals", "uvs" or "colors" holds another layout than the
// writer reads (three, three, two, and three or four floats): then nothing is
// written.
TESK_EXPORT bool ExportAssimpMesh(const Mesh& mesh, const std::string& path);

// The mesh library's format id for the path's extension ("fbx", "collada",
// "plyb", "stl", "obj" or "objnomtl"); empty, with a message, for any other.
TESK_EXPORT std::string GetAssimpFormatId(const std::string& path, bool withMaterial);

// Vertex positions, the first uv channel, normals and colours of the cloud.
// A property of another layout is left out, with a logged failure; without
// readable positions the target gets no vertices.
TESK_EXPORT void ExportPoints(aiMesh& target, const PointCloud& cloud);

} // namespace tesk
