#pragma once

#include <tesk/tesk_export.h>
#include <kitbase/FileType.h>

#include <string>
#include <vector>

namespace tesk {

class PointCloud;
class Scan;
struct Mesh;

// Write an object with the exporter of the path's file kind (case-insensitive).
// False, with "<Object> export failed: <reason>" logged, for a path without a
// kind, a kind without exporter for the object, or a failed write.
TESK_EXPORT bool ExportPointCloud(const PointCloud& cloud, const std::string& path);
TESK_EXPORT bool ExportScan(const Scan& scan, const std::string& path);
TESK_EXPORT bool ExportMesh(const Mesh& mesh, const std::string& path);

// The kinds each export function accepts, in the order shown to users.
TESK_EXPORT std::vector<fs::FileType> GetExportSupportedTypesWithPointCloud();
TESK_EXPORT std::vector<fs::FileType> GetExportSupportedTypesWithScan();
TESK_EXPORT std::vector<fs::FileType> GetExportSupportedTypesWithMesh();
TESK_EXPORT std::vector<fs::FileType> GetExportSupportedTypesWithMeshMaterial();

} // namespace tesk
