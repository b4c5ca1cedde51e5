// Reads arbitrary bytes as a tesk container file through the block container
// reader: header, navigation table, then every point cloud, scan and mesh the
// table lists. Damaged files must only be refused; any crash, hang, leak or
// allocation beyond what the file (or the stated grid cap) allows is a finding.

#include <tesk/core/Mesh.h>
#include <tesk/core/PointCloud.h>
#include <tesk/core/Scan.h>
#include <tesk/io/DataBlockImporter.h>

#include <kitbase/Log.h>

#include "FuzzUtil.h"

#include <cstddef>
#include <cstdint>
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
    static const int fd = memfd_create("tesk_reader_fuzzer", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size))
        return 0;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    tesk::io::DataBlockImporter importer;
    if (!importer.OpenFile(path))
        return 0;
    unsigned sum = 0;
    // Counts come from the file; a few reads per kind reach every code path.
    for (unsigned long long i = 0; i < importer.GetPointCloudCount() && i < 4; ++i) {
        tesk::PointCloud cloud;
        if (importer.ReadPointCloud(cloud, i))
            sum += Touch(cloud);
    }
    for (unsigned long long i = 0; i < importer.GetScanCount() && i < 4; ++i) {
        tesk::Scan scan;
        if (importer.ReadScan(scan, i))
            sum += Touch(scan) + scan.GetPointAt(0, 0);
    }
    for (unsigned long long i = 0; i < importer.GetMeshCount() && i < 4; ++i) {
        tesk::Mesh mesh;
        if (importer.ReadMesh(mesh, i)) {
            if (mesh.points)
                sum += Touch(*mesh.points);
            if (mesh.faces)
                for (const glm::uvec3& face : mesh.faces->GetFaces())
                    sum += face.x + face.y + face.z;
            if (mesh.material)
                sum += unsigned(mesh.material->GetTextureFile(tesk::MaterialTextures::Normal).size());
        }
    }
    volatile unsigned sink = sum;
    (void)sink;
    return 0;
}
