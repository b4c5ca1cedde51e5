#pragma once

#include <tesk/tesk_export.h>

#include <shapemath/GeometryTypes.h>

#include <glm/vec3.hpp>

#include <array>

namespace tesk {

// The viewing volume of a perspective camera. A plain value: the framework's
// camera fills it, the frustum renderer draws its slices. Forward and up are
// used as stored (expected unit length and at right angles); only the right
// direction is normalised. With forward parallel to up every result is NaN.
struct TESK_EXPORT Frustum
{
    glm::vec3 position{0.0f};
    glm::vec3 forward{0.0f};
    glm::vec3 up{0.0f};
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    // Full opening angles, radians.
    float horizontalAngle = 0.0f;
    float verticalAngle = 0.0f;

    glm::vec3 Right() const;

    // The six bounding planes have their normals pointing into the volume, so a
    // point inside has a positive oriented distance to each of them.
    geom::Plane GetNearPlane() const;
    geom::Plane GetFarPlane() const;
    geom::Plane GetTopPlane() const;
    geom::Plane GetBottomPlane() const;
    geom::Plane GetRightPlane() const;
    geom::Plane GetLeftPlane() const;
    // Through the apex: the horizontal plane holds forward and right, the
    // vertical one forward and up.
    geom::Plane GetHorizontalPlane() const;
    geom::Plane GetVerticalPlane() const;

    // Corners of the slice at a distance along forward, in the order top left,
    // top right, bottom left, bottom right.
    std::array<glm::vec3, 4> GetSliceCorners(float distance) const;
    std::array<glm::vec3, 4> GetNearCorners() const;
    std::array<glm::vec3, 4> GetFarCorners() const;
};

} // namespace tesk
