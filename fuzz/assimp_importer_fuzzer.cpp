// Reads arbitrary bytes as an obj, stl, dae or fbx file (the first byte picks
// the kind) through the tesk mesh-library reader and reads back every mesh
// and point cloud. Parsing belongs to the library; what is checked here is our
// conversion: every face must name existing vertices and every buffer must
// hold what its size claims. Any crash, hang or leak is a finding.

#include <tesk/core/Mesh.h>
#include <tesk/core/PointCloud.h>
#include <tesk/core/Triangulation.h>
#include <tesk/io/AssimpImporter.h>

#include <kitbase/Log.h>

#include "FuzzUtil.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

using fuzz_util::Silent;
using fuzz_util::Touch;

// The library picks its parser by extension, so each kind gets a link named
// with it that points at one anonymous memory file.
struct Files
{
    int fd = memfd_create("assimp_importer_fuzzer", 0);
    std::string paths[4];

    Files()
    {
        static const char* const KINDS[] = {"obj", "stl", "dae", "fbx"};
        const std::string target = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);
        for (int i = 0; i < 4; ++i)
        {
            paths[i] = "/tmp/assimp_importer_fuzzer_" + std::to_string(::getpid()) + "." + KINDS[i];
            ::unlink(paths[i].c_str());
            if (fd < 0 || ::symlink(target.c_str(), paths[i].c_str()) != 0)
                std::abort();
        }
    }
    ~Files()
    {
        for (const std::string& path : paths)
            ::unlink(path.c_str());
    }
};

} // namespace

// Some of the library's parsers drop partly built records on malformed input;
// those leaks are the library's own and not what this target looks for.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libassimp.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (ulog::InstallHandler(std::make_shared<Silent>()), true);
    (void)silenced;
    if (size < 1)
        return 0;
    static Files files;
    const std::string& path = files.paths[data[0] % 4];
    const int fd = files.fd;
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data + 1, size - 1, 0) != ssize_t(size - 1))
        return 0;

    unsigned sum = 0;
    try
    {
        tesk::AssimpImporter importer(path);
        if (!importer.LoadFile(path, data[0] < 128))
            return 0;
        for (unsigned i = 0; i < importer.GetMeshCount(); ++i)
        {
            tesk::Mesh mesh;
            if (!importer.ReadMesh(mesh, i))
                std::abort();
            const uint32_t vertices = mesh.points ? mesh.points->GetSize() : 0;
            if (mesh.points)
                sum += Touch(*mesh.points);
            if (mesh.faces)
                for (const glm::uvec3& face : mesh.faces->GetFaces())
                    if (face.x >= vertices || face.y >= vertices || face.z >= vertices)
                        std::abort();
        }
        for (unsigned i = 0; i < importer.GetPointCloudCount(); ++i)
        {
            tesk::PointCloud cloud;
            if (!importer.ReadPointCloud(cloud, i))
                std::abort();
            sum += Touch(cloud);
        }
    }
    catch (const std::logic_error&)
    {
    }
    return static_cast<int>(sum & 0);
}
