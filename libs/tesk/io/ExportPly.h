#pragma once

#include <tesk/tesk_export.h>

#include <string>

namespace tesk {

class PointCloud;
class Scan;
struct Mesh;

// Binary little-endian PLY writers. Each returns false, with the reason logged,
// when the object cannot be written; a failed write may leave a partial file.
// Positions, normals and colours (as bytes) of the vertices.
TESK_EXPORT bool ExportPlyPointCloud(const PointCloud& cloud, const std::string& path);
// One vertex per grid cell, row by row (zeros at free cells), with the grid
// size in an obj_info line and the camera in four one-instance elements.
TESK_EXPORT bool ExportPlyScan(const Scan& scan, const std::string& path);
// The point cloud layout followed by a "face" element of triangles.
TESK_EXPORT bool ExportPlyMesh(const Mesh& mesh, const std::string& path);

} // namespace tesk
