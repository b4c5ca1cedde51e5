/*
 * Routes a scan file to one of two readers: a path ending in kdat is played back through a
 * QurenDevice connected as a file camera, and any other path goes to the importer tesk creates for
 * it. On the kdat route every point passes AwayFromOrigin, so cells the camera left at the origin
 * never reach the scan. GetTavImportSupportedTypes adds kdat to tesk's scan kinds, so a caller
 * offering file kinds sees both routes.
 */
#include <tavtools/ScanImport.h>
#include <tavtools/QurenDevice.h>

#include <kitbase/Log.h>
#include <tesk/io/Importer.h>

#include <cmath>
#include <memory>

namespace tav_tools {

namespace {

// Single-precision machine epsilon.
constexpr float ORIGIN_TOLERANCE = 1.1920929e-7f;

// Keeps a point unless all three coordinates lie within the tolerance of 0; a
// NaN coordinate counts as far.
bool AwayFromOrigin(const glm::vec3& point)
{
    for (int i = 0; i < 3; ++i)
        if (!(std::abs(point[i] - 0.0f) < ORIGIN_TOLERANCE))
            return true;
    return false;
}

} // namespace

bool ImportKdat(tesk::Scan& scan, const std::string& path)
{
    QurenDevice device;
    if (!device.Connect(QurenDevice::Type::FileCamera, path, false, false))
    {
        ulog::Fail("Can not connect to Quren Control when loading kdat.", "tav_tools::ImportKdat");
        return false;
    }
    // The device is asked for one frame, and AwayFromOrigin filters its points.
    if (!device.CaptureScan(scan, AwayFromOrigin))
        return false;
    return device.Disconnect();
}

bool ImportScan(tesk::Scan& scan, const std::string& path)
{
    static const std::string KDAT = "kdat";
    if (path.size() >= KDAT.size() && path.compare(path.size() - KDAT.size(), KDAT.size(), KDAT) == 0)
        return ImportKdat(scan, path);
    std::unique_ptr<tesk::Importer> importer = tesk::Importer::Create(path, true);
    if (!importer)
        return false;
    return importer->ReadScan(scan, 0);
}

std::vector<fs::FileType> GetTavImportSupportedTypes()
{
    std::vector<fs::FileType> types = tesk::GetImportSupportedTypesWithScan();
    types.push_back(fs::FileType::KDAT);
    return types;
}

} // namespace tav_tools
