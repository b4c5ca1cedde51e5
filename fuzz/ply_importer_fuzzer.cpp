// Reads arbitrary bytes as a PLY file through the tesk PLY reader: header
// analysis, then the point cloud, scan or mesh it offers (or the mesh read
// anyway). Damaged files must only be refused or throw the documented
// exceptions; any crash, hang, leak or allocation beyond what the file can
// hold is a finding.

#include <tesk/core/Mesh.h>
#include <tesk/core/PointCloud.h>
#include <tesk/core/Scan.h>
#include <tesk/core/Triangulation.h>
#include <tesk/io/PlyImporter.h>

#include <kitbase/Log.h>

#include "FuzzUtil.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

using fuzz_util::Silent;
using fuzz_util::Touch;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (ulog::InstallHandler(std::make_shared<Silent>()), true);
    (void)silenced;

    // The reader opens paths; an anonymous memory file keeps the disk out of it.
    static const int fd = memfd_create("ply_importer_fuzzer", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size))
        return 0;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    unsigned sum = 0;
    try
    {
        tesk::PlyImporter importer(path);
        if (importer.GetPointCloudCount())
        {
            tesk::PointCloud cloud;
            if (importer.ReadPointCloud(cloud, 0))
                sum += Touch(cloud);
        }
        else if (importer.GetScanCount())
        {
            tesk::Scan scan;
            if (importer.ReadScan(scan, 0))
                sum += Touch(scan) + scan.GetPointAt(scan.GetWidth() - 1, scan.GetHeight() - 1);
        }
        else
        {
            tesk::Mesh mesh;
            if (importer.ReadMesh(mesh, 0))
            {
                sum += Touch(*mesh.points);
                for (const glm::uvec3& face : mesh.faces->GetFaces())
                    sum += static_cast<const uint8_t*>(mesh.points->GetVoidData("positions"))[face.x * 12] +
                           static_cast<const uint8_t*>(mesh.points->GetVoidData("positions"))[face.z * 12 + 11];
            }
        }
    }
    catch (const std::runtime_error&)
    {
    }
    catch (const std::invalid_argument&)
    {
    }
    catch (const std::out_of_range&)
    {
    }
    return static_cast<int>(sum & 0);
}
