#include <tesk/io/Export.h>

#include <tesk/io/ExportAssimp.h>
#include <tesk/io/ExportExr.h>
#include <tesk/io/ExportPly.h>
#include <tesk/io/ExportTesk.h>

#include <tesk/core/Mesh.h>
#include <tesk/core/PointCloud.h>
#include <tesk/core/Scan.h>

#include <kitbase/Log.h>

#include <functional>
#include <stdexcept>
#include <utility>

namespace tesk {

namespace {

template <typename T>
using ExporterTable = std::vector<std::pair<fs::FileType, std::function<bool(const T&, const std::string&)>>>;

// Rows in the order the kind lists report them. Where each kind's row goes:
//   POINT_CLOUD_EXPORTERS: tesk (ExportTesk), ply
//   SCAN_EXPORTERS:        tesk (ExportTesk), exr (ExportExrScan), ply
//   MESH_EXPORTERS:        tesk (ExportTesk), ply, dae, obj, fbx, stl (ExportAssimpMesh for all four)
// An overloaded exporter needs its signature picked, e.g.
//   {fs::FileType::TESK, static_cast<bool (*)(const Scan&, const std::string&)>(&ExportTesk)}.
// A kind without a row is refused with "There is no exporter for file type ...".
const ExporterTable<PointCloud> POINT_CLOUD_EXPORTERS = {
    {fs::FileType::TESK, static_cast<bool (*)(const PointCloud&, const std::string&)>(&ExportTesk)},
    {fs::FileType::PLY, &ExportPlyPointCloud},
};

const ExporterTable<Scan> SCAN_EXPORTERS = {
    {fs::FileType::TESK, static_cast<bool (*)(const Scan&, const std::string&)>(&ExportTesk)},
    {fs::FileType::EXR, &ExportExrScan},
    {fs::FileType::PLY, &ExportPlyScan},
};

const ExporterTable<Mesh> MESH_EXPORTERS = {
    {fs::FileType::TESK, static_cast<bool (*)(const Mesh&, const std::string&)>(&ExportTesk)},
    {fs::FileType::PLY, &ExportPlyMesh},
    {fs::FileType::DAE, &ExportAssimpMesh},
    {fs::FileType::OBJ, &ExportAssimpMesh},
    {fs::FileType::FBX, &ExportAssimpMesh},
    {fs::FileType::STL, &ExportAssimpMesh},
};

template <typename T>
bool Dispatch(const ExporterTable<T>& table, const T& object, const std::string& path, const char* prefix,
              const char* source)
{
    try
    {
        const std::optional<fs::FileType> kind = fs::GetFileType(path);
        if (!kind)
            throw std::invalid_argument("Unknown file type \"" + fs::GetExtension(path) + "\" for export.");
        for (const auto& [rowKind, exporter] : table)
            if (rowKind == *kind)
                return exporter(object, path);
        throw std::invalid_argument("There is no exporter for file type \"" + fs::ToString(*kind) + "\".");
    }
    catch (const std::exception& error)
    {
        ulog::Fail(prefix + std::string(error.what()), source);
        return false;
    }
}

template <typename T>
std::vector<fs::FileType> KindsOf(const ExporterTable<T>& table)
{
    std::vector<fs::FileType> kinds;
    kinds.reserve(table.size());
    for (const auto& row : table)
        kinds.push_back(row.first);
    return kinds;
}

} // namespace

bool ExportPointCloud(const PointCloud& cloud, const std::string& path)
{
    return Dispatch(POINT_CLOUD_EXPORTERS, cloud, path, "Point cloud export failed: ", "tesk::ExportPointCloud");
}

bool ExportScan(const Scan& scan, const std::string& path)
{
    return Dispatch(SCAN_EXPORTERS, scan, path, "Scan export failed: ", "tesk::ExportScan");
}

bool ExportMesh(const Mesh& mesh, const std::string& path)
{
    return Dispatch(MESH_EXPORTERS, mesh, path, "Mesh export failed: ", "tesk::ExportMesh");
}

std::vector<fs::FileType> GetExportSupportedTypesWithPointCloud()
{
    return KindsOf(POINT_CLOUD_EXPORTERS);
}

std::vector<fs::FileType> GetExportSupportedTypesWithScan()
{
    return KindsOf(SCAN_EXPORTERS);
}

std::vector<fs::FileType> GetExportSupportedTypesWithMesh()
{
    return KindsOf(MESH_EXPORTERS);
}

std::vector<fs::FileType> GetExportSupportedTypesWithMeshMaterial()
{
    return KindsOf(MESH_EXPORTERS);
}

} // namespace tesk
