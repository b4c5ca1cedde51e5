// Reads arbitrary bytes as a tesk container file through the block container
// reader: header, navigation table, then every point cloud, scan and mesh the
// table lists. Damaged files must only be refused; any crash, hang, leak or
// allocation beyond what the file (or the stated grid cap) allows is a finding.
//
// A file may hold any property under any name at any layout, so every object
// read is then put through the operations that read the standard properties
// as fixed types: transform, erase, the PCL conversion, tangents, and PLY and
// obj export to a scratch folder of this process (emptied after each export
// and removed at exit).

#include <tesk/core/Mesh.h>
#include <tesk/core/PclConversions.h>
#include <tesk/core/PointCloud.h>
#include <tesk/core/PointCloudOperations.h>
#include <tesk/core/Scan.h>
#include <tesk/core/Triangulation.h>
#include <tesk/io/DataBlockImporter.h>
#include <tesk/io/Export.h>

#include <kitbase/Log.h>

#include "FuzzUtil.h"

#include <pcl/exceptions.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

using fuzz_util::Silent;
using fuzz_util::Touch;

// Operations whose cost grows with the scan grid rather than with the file
// (the PCL cloud and the PLY scan hold every cell) run only on grids up to
// this many cells, so that a small file declaring the largest grid the reader
// allows does not spend the run's time budget on one input.
constexpr uint64_t GRID_CELL_LIMIT = 1 << 16;

class ScratchFolder
{
public:
    ScratchFolder()
    {
        char pattern[] = "/tmp/tesk_reader_fuzzer.XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            folder = pattern;
    }
    ~ScratchFolder()
    {
        if (!folder.empty())
            rmdir(folder.c_str());
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The exporters write (and, for obj, may add files beside) the path; all
    // are removed again before the next input.
    template <typename Export>
    unsigned Write(const std::string& name, Export&& exportTo) const
    {
        if (folder.empty())
            return 0;
        const std::string path = folder + "/" + name;
        const unsigned written = exportTo(path) ? 1u : 0u;
        std::remove(path.c_str());
        std::remove((path + ".mtl").c_str());
        std::remove((folder + "/" + name.substr(0, name.rfind('.')) + ".mtl").c_str());
        return written;
    }

private:
    std::string folder;
};

const ScratchFolder& Scratch()
{
    // Destroyed at exit, which removes the (then empty) folder.
    static const ScratchFolder scratch;
    return scratch;
}

const glm::mat4 MOVE = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, -2.0f, 3.0f)), 0.5f,
                                   glm::vec3(0.0f, 0.6f, 0.8f));

bool OutsideUnitBox(const glm::vec3& position, const glm::vec3& normal)
{
    return position.x > 1.0f || normal.z < -0.5f;
}

// As a mesh without faces, so the mesh exporters see the cloud's properties.
unsigned ExportAsMeshes(const std::shared_ptr<tesk::PointCloud>& points,
                        const std::shared_ptr<tesk::Triangulation>& faces)
{
    tesk::Mesh mesh;
    mesh.points = points;
    mesh.faces = faces ? faces : std::make_shared<tesk::Triangulation>();
    unsigned sum = Scratch().Write("mesh.obj", [&mesh](const std::string& path) { return tesk::ExportMesh(mesh, path); });
    if (!mesh.faces->GetFaces().empty())
        sum += Scratch().Write("mesh.ply", [&mesh](const std::string& path) { return tesk::ExportMesh(mesh, path); });
    return sum;
}

unsigned Exercise(tesk::PointCloud& cloud)
{
    unsigned sum = Scratch().Write("cloud.ply", [&cloud](const std::string& path) {
        return tesk::ExportPointCloud(cloud, path);
    });
    sum += ExportAsMeshes(std::make_shared<tesk::PointCloud>(cloud), nullptr);
    if (const std::optional<tesk::PointCloud> filtered = tesk::FilterBlackPoints(cloud, 0.5f))
        sum += Touch(*filtered);
    if (cloud.HasIntensities())
    {
        tesk::PointCloud converted(cloud);
        tesk::ConvertIntensitiesToColors(converted);
        sum += Touch(converted);
    }
    cloud.Transform(MOVE, std::nullopt);
    cloud.Erase(OutsideUnitBox);
    return sum + Touch(cloud);
}

unsigned Exercise(tesk::Scan& scan)
{
    unsigned sum = 0;
    const bool smallGrid = uint64_t(scan.GetWidth()) * scan.GetHeight() <= GRID_CELL_LIMIT;
    if (smallGrid)
    {
        try
        {
            const pcl::PointCloud<pcl::PointXYZINormal> converted = tesk::conversions::TeskScanToPcl(scan);
            sum += unsigned(converted.size());
        }
        catch (const pcl::PCLException&)
        {
            // A scan of height 1 has no organised PCL form: documented.
        }
        sum += Scratch().Write("scan.ply", [&scan](const std::string& path) { return tesk::ExportScan(scan, path); });
        if (const std::optional<tesk::Scan> filtered = tesk::FilterBlackPoints(scan, 0.5f))
            sum += Touch(*filtered);
    }
    sum += ExportAsMeshes(std::make_shared<tesk::PointCloud>(static_cast<const tesk::PointCloud&>(scan)), nullptr);
    scan.Transform(MOVE, std::nullopt);
    scan.Erase(OutsideUnitBox);
    return sum + Touch(scan);
}

unsigned Exercise(tesk::Mesh& mesh)
{
    unsigned sum = 0;
    for (const glm::vec4& tangent : tesk::CalculateTangentArray(mesh))
        sum += tangent.w > 0.0f ? 1u : 0u;
    if (mesh.points)
    {
        sum += ExportAsMeshes(mesh.points, mesh.faces);
        mesh.points->Transform(MOVE, std::nullopt);
        mesh.points->Erase(OutsideUnitBox);
        sum += Touch(*mesh.points);
    }
    return sum;
}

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
            sum += Touch(cloud) + Exercise(cloud);
    }
    for (unsigned long long i = 0; i < importer.GetScanCount() && i < 4; ++i) {
        tesk::Scan scan;
        if (importer.ReadScan(scan, i))
            sum += Touch(scan) + scan.GetPointAt(0, 0) + Exercise(scan);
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
            sum += Exercise(mesh);
        }
    }
    volatile unsigned sink = sum;
    (void)sink;
    return 0;
}
