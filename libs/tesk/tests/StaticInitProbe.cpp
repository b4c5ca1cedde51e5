#include "StaticInitProbe.h"

#include <tesk/core/PointCloud.h>
#include <tesk/core/Scan.h>

namespace {

// Copied during this library's own static initialisation, as the rendering
// library and the framework build their constants: tesk must be loaded and
// initialised by then, or these copies would be empty or zero.
const StaticInitProbeValues VALUES = [] {
    StaticInitProbeValues values;
    values.positions = tesk::PointCloud::POSITIONS;
    values.normals = tesk::PointCloud::NORMALS;
    values.colors = tesk::PointCloud::COLORS;
    values.uvs = tesk::PointCloud::UVS;
    values.intensities = tesk::PointCloud::INTENSITIES;
    values.invalidIndex = tesk::Scan::INVALID_INDEX;
    values.cameraForward = tesk::Scan::CAMERA_SPACE_FORWARD;
    values.crimson = tesk::palette::CRIMSON;
    values.builtAtLoad = tesk::Color3f(tesk::Color3b(255, 215, 0));
    values.normalsObject = &tesk::PointCloud::NORMALS;
    values.cameraUpObject = &tesk::Scan::CAMERA_SPACE_UP;
    return values;
}();

} // namespace

StaticInitProbeValues GetStaticInitProbeValues()
{
    return VALUES;
}
