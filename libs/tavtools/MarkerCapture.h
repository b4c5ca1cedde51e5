#pragma once

// Camera poses from a marker board, and a device's working distances.

#include <quren_api/QurenAPI/Quren.h>
#include <tavtools/QurenDevice.h>
#include <tavtools/tavtools_export.h>

#include <glm/glm.hpp>

#include <optional>
#include <utility>

namespace tav_tools {

// The wrapper's camera transform in "TESK Camera"; empty when there is none
// or it is the identity (within 2^-23 in every element), which means that
// the board was not detected.
TAVTOOLS_EXPORT std::optional<glm::mat4> GetValidatedCameraTransform(QurenDevice& device);

// Captures and validates; when the board is not found, flips the device's
// inverted-markers setting (and keeps it flipped) and tries once more. Each
// wrapper operation locks the wrapper for itself only.
TAVTOOLS_EXPORT std::optional<glm::mat4> CaptureMarkers(QurenDevice& device);

// (near, far) distances of the scanning volume's two cutting planes from the
// origin; empty without a device, without exactly two planes, or for a plane
// whose normal has no direction.
TAVTOOLS_EXPORT std::optional<std::pair<float, float>> GetDeviceDepthParams(tav::api::PQuren device);

} // namespace tav_tools
