/*
 * Writes one point cloud, scan or mesh into a tesk container file through io::DataBlockExporter.
 * Each overload makes its own exporter and lets WriteOne open the file, run the matching write
 * call and close it. It then asks the exporter whether that file was completed; success needs both
 * a valid identifier and a completed file.
 */
#include <tesk/io/ExportTesk.h>

#include <tesk/core/Mesh.h>
#include <tesk/core/PointCloud.h>
#include <tesk/core/Scan.h>
#include <tesk/io/DataBlockExporter.h>

#include <kitbase/Log.h>

namespace tesk {

namespace {

// Opens, writes one object and closes; the file is completed (navigation
// table, header offset) also when the write failed, as far as it got.
template <typename T, typename WriteFn>
bool WriteOne(io::DataBlockExporter& exporter, const T& object, const std::string& path, WriteFn write,
              const char* failMessage)
{
    // An open failure returns false without logging anything here.
    if (!exporter.OpenFile(path, true))
        return false;
    const unsigned long long identifier = write(exporter, object);
    exporter.CloseFile();
    // All bits set is the identifier the write calls return on failure.
    if (identifier == ~0ull) {
        ulog::Fail(failMessage, "tesk::ExportTesk");
        return false;
    }
    return true;
}

} // namespace

bool ExportTesk(const PointCloud& cloud, const std::string& path)
{
    io::DataBlockExporter exporter;
    // CompletedLastFile is asked only after a successful write, because && stops at the first
    // false.
    return WriteOne(
               exporter, cloud, path,
               [](io::DataBlockExporter& e, const PointCloud& c) { return e.WritePointCloud(c); },
               "Failed to write point cloud to file.") &&
           exporter.CompletedLastFile();
}

bool ExportTesk(const Scan& scan, const std::string& path)
{
    io::DataBlockExporter exporter;
    return WriteOne(
               exporter, scan, path, [](io::DataBlockExporter& e, const Scan& s) { return e.WriteScan(s); },
               "Failed to write scan to file.") &&
           exporter.CompletedLastFile();
}

bool ExportTesk(const Mesh& mesh, const std::string& path)
{
    io::DataBlockExporter exporter;
    return WriteOne(
               exporter, mesh, path, [](io::DataBlockExporter& e, const Mesh& m) { return e.WriteMesh(m); },
               "Failed to write mesh to file.") &&
           exporter.CompletedLastFile();
}

} // namespace tesk
