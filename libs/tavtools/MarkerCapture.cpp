/*
 * Captures with a Quren device wrapper until a marker-board camera pose is found, and reads a
 * device's near and far working distances. CaptureMarkers triggers a capture, then
 * GetValidatedCameraTransform reads the pose in the standard camera space and rejects the identity
 * matrix. When that fails, the device's inverted-markers setting is toggled for a second attempt.
 * GetDeviceDepthParams works on the raw API handle instead and turns the scanning volume's two
 * cutting planes into distances from the origin.
 */
#include <tavtools/MarkerCapture.h>

#include <kitbase/Log.h>
#include <shapemath/Geometry.h>
#include <shapemath/GeometryTypes.h>
#include <tesk/core/SpaceDefinition.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tav_tools {

namespace {

const char* const CAPTURE_SOURCE = "tav_tools::CaptureMarkers";
// Single-precision machine epsilon.
constexpr float IDENTITY_TOLERANCE = 1.1920929e-7f;

// A NaN element counts as equal.
bool IsIdentity(const glm::mat4& transform)
{
    // Compares every element with the identity in column-major order; a difference of exactly the
    // tolerance already fails.
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            if (std::abs(transform[column][row] - (column == row ? 1.0f : 0.0f)) >= IDENTITY_TOLERANCE)
                return false;
    return true;
}

} // namespace

std::optional<glm::mat4> GetValidatedCameraTransform(QurenDevice& device)
{
    const std::optional<glm::mat4> transform = device.GetCameraTransform(utils::TESK_CAMERA_SPACE);
    // The identity is taken to mean no board was detected, so only a real pose is returned.
    if (transform && !IsIdentity(*transform))
        return transform;
    ulog::Fail("Unable to obtain camera transformation from Quren device.", "tav_tools::GetValidatedCameraTransform");
    return std::nullopt;
}

std::optional<glm::mat4> CaptureMarkers(QurenDevice& device)
{
    if (!device.Capture())
    {
        ulog::Fail("Could not capture scan.", CAPTURE_SOURCE);
        return std::nullopt;
    }
    if (std::optional<glm::mat4> transform = GetValidatedCameraTransform(device))
        return transform;
    // The new value is the negation of the current one. It is written before the retry and left in
    // place whatever the outcome.
    const bool inverted = !device.GetInvertedMarkers();
    ulog::Info(std::string("Can not detect markers. Trying different marker setting: inverted markers = ") +
                   (inverted ? "true" : "false"),
               CAPTURE_SOURCE);
    device.SetInvertedMarkers(inverted);
    if (!device.Capture())
    {
        ulog::Fail("Could not capture scan.", CAPTURE_SOURCE);
        return std::nullopt;
    }
    if (std::optional<glm::mat4> transform = GetValidatedCameraTransform(device))
        return transform;
    ulog::Fail("Unable to detect marker board.", CAPTURE_SOURCE);
    return std::nullopt;
}

std::optional<std::pair<float, float>> GetDeviceDepthParams(tav::api::PQuren device)
{
    if (!device)
        return std::nullopt;
    // Copied out of the device's scanning volume; any count other than two gives no defined near
    // and far.
    const std::vector<tav::api::Plane<double>> planes = device->ScanningVolume->CuttingPlanes;
    if (planes.size() != 2)
        return std::nullopt;
    float distances[2];
    for (size_t i = 0; i < 2; ++i)
    {
        const glm::vec3 normal(static_cast<float>(planes[i].x), static_cast<float>(planes[i].y),
                               static_cast<float>(planes[i].z));
        const float length = glm::length(normal);
        // A normal without direction cannot be made unit length.
        if (!(length > 0.0f) || !std::isfinite(length))
            return std::nullopt;
        geom::Plane plane;
        plane.distance = static_cast<float>(planes[i].d);
        plane.normal = normal / length;
        distances[i] = geom::GetDistance(glm::vec3(0.0f), plane);
    }
    // Ordered with min and max so the pair is (near, far) whichever plane the device lists first.
    return std::make_pair(std::min(distances[0], distances[1]), std::max(distances[0], distances[1]));
}

} // namespace tav_tools
