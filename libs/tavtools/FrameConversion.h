#pragma once

// Conversion between the scanner's frames and tesk scans, and the mappings
// between the scanner's calibration and space types and tesk's. Free
// functions on values: any thread may call them on objects it alone uses.

#include <kitbase/IntrinsicParams.h>
#include <quren_api/QurenAPI/Frame.h>
#include <quren_api/QurenAPI/QurenEnumerations.h>
#include <quren_api/QurenAPI/QurenSettings.h>
#include <tavtools/tavtools_export.h>
#include <tesk/core/Scan.h>
#include <tesk/core/SpaceDefinition.h>

#include <glm/glm.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tav_tools {

// How ResolutionMismatchCorrection moves intrinsics between a sensor's full
// resolution and one of its reduced output resolutions. Any value other than
// ToResolution divides.
enum class IntrinsicCorrectionDirection : int
{
    // Full-resolution intrinsics become those of the reduced resolution.
    ToResolution = 0,
    // The reverse.
    FromResolution = 1,
};

// True when resolution (width, height) is an output resolution of the
// devices; for a reduced one the intrinsics are rescaled in direction. False,
// with the intrinsics untouched, for any other size.
TAVTOOLS_EXPORT bool ResolutionMismatchCorrection(const glm::uvec2& resolution, utils::IntrinsicParams& intrinsics,
                                                  IntrinsicCorrectionDirection direction);

// Adds every valid pixel of the frame's point map (anything but exactly
// (0, 0, 0)) that acceptance keeps as one point at its grid cell, with the
// frame's normal, colour (16-bit channel / 1024) and intensity (/ 65535)
// where the frame carries them; sets the scan's resolution, camera, pose,
// timestamp and, for a frame in camera coordinates, its space. The scan is not
// cleared first. False, logged, when the frame or calibration cannot be
// converted; settings made before a late failure stay, points are then not
// added. acceptance may be empty.
TAVTOOLS_EXPORT bool TavFrameToScan(const tav::api::Frame& frame, const tav::api::QurenCalibrationSettings& calibration,
                                    tesk::Scan& scan, const std::function<bool(const glm::vec3&)>& acceptance);

// The reverse of TavFrameToScan: a new successful frame holding the scan's
// points at their cells (free cells (0, 0, 0)), the sensor pose in the
// scanner's camera or marker space, and the calibration of the scan's camera.
// Throws std::invalid_argument for a scan without a space and
// std::logic_error for a space that is neither a camera nor a marker space.
TAVTOOLS_EXPORT std::pair<std::shared_ptr<tav::api::Frame>, tav::api::QurenCalibrationSettings>
ScanToTavFrame(const tesk::Scan& scan);

// Intrinsics and distortion of a device calibration; entries the calibration
// lacks (a matrix smaller than 2 x 3, fewer than five coefficients) count as 0.
TAVTOOLS_EXPORT tesk::ScanCameraParams GetCameraParams(const tav::api::QurenCalibrationSettings& calibration);

// A device calibration of the scan camera: 3 x 3 matrix with (2, 2) left 0,
// fourteen coefficients of which the first five are set.
TAVTOOLS_EXPORT tav::api::QurenCalibrationSettings GetCalibrationSettings(const tesk::ScanCameraParams& parameters);

// The standard space of a camera or marker space; empty for every other value.
TAVTOOLS_EXPORT std::optional<utils::SpaceDefinition> ToSpaceDefinition(const tav::api::QurenCoordinateSpace& space);

// CameraSpace or MarkerSpace when the definition equals that standard space in
// everything but its name, else CustomSpace.
TAVTOOLS_EXPORT tav::api::QurenCoordinateSpace ToQurenCoordinateSpace(const utils::SpaceDefinition& definition);

} // namespace tav_tools
