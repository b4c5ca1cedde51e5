/*
 * Derives the bounding planes and slice corners of the perspective volume from the stored fields.
 * Every plane passes through PlaneFromPointAndDirection, which normalises its direction. The side
 * planes pass through the apex, and their normals come from rotating up or right by half an
 * opening angle. Corner slices scale the half extents by the tangent of the half angles.
 */
#include <tesk/core/Frustum.h>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace tesk {

namespace {

// Scales the direction to unit length and takes its dot product with the point, so the point lies
// on the plane; a zero direction gives NaN.
geom::Plane PlaneFromPointAndDirection(const glm::vec3& point, const glm::vec3& direction)
{
    geom::Plane plane;
    plane.normal = direction / glm::length(direction);
    plane.distance = glm::dot(plane.normal, point);
    return plane;
}

// Right-handed rotation of v by angle (radians) about axis, as glm::rotate builds it.
glm::vec3 Rotated(const glm::vec3& v, float angle, const glm::vec3& axis)
{
    return glm::mat3(glm::rotate(glm::mat4(1.0f), angle, axis)) * v;
}

} // namespace

glm::vec3 Frustum::Right() const
{
    return glm::normalize(glm::cross(forward, up));
}

geom::Plane Frustum::GetNearPlane() const
{
    return PlaneFromPointAndDirection(position + forward * nearDistance, forward);
}

geom::Plane Frustum::GetFarPlane() const
{
    // Uses negated forward so that points nearer than the far distance lie on the positive side.
    return PlaneFromPointAndDirection(position + forward * farDistance, -forward);
}

geom::Plane Frustum::GetTopPlane() const
{
    // For forward (0,0,-1) and up (0,1,0), Right() is (1,0,0), and rotating -up by half the angle
    // gives (0, -cos, -sin), a downward normal tilted toward forward.
    return PlaneFromPointAndDirection(position, Rotated(-up, verticalAngle / 2.0f, Right()));
}

geom::Plane Frustum::GetBottomPlane() const
{
    return PlaneFromPointAndDirection(position, Rotated(up, -verticalAngle / 2.0f, Right()));
}

geom::Plane Frustum::GetRightPlane() const
{
    const glm::vec3 right = Right();
    return PlaneFromPointAndDirection(position, Rotated(-right, -horizontalAngle / 2.0f, up));
}

geom::Plane Frustum::GetLeftPlane() const
{
    const glm::vec3 right = Right();
    return PlaneFromPointAndDirection(position, Rotated(right, horizontalAngle / 2.0f, up));
}

geom::Plane Frustum::GetHorizontalPlane() const
{
    return PlaneFromPointAndDirection(position, up);
}

geom::Plane Frustum::GetVerticalPlane() const
{
    return PlaneFromPointAndDirection(position, Right());
}

std::array<glm::vec3, 4> Frustum::GetSliceCorners(float distance) const
{
    const glm::vec3 center = position + forward * distance;
    // Half extents grow with distance: a horizontal angle of 90 degrees at distance 2 gives
    // tan(45°) × 2 = 2 on either side of the centre.
    const glm::vec3 halfWidth = Right() * (std::tan(horizontalAngle / 2.0f) * distance);
    const glm::vec3 halfHeight = up * (std::tan(verticalAngle / 2.0f) * distance);
    return {center - halfWidth + halfHeight, center + halfWidth + halfHeight,
            center - halfWidth - halfHeight, center + halfWidth - halfHeight};
}

std::array<glm::vec3, 4> Frustum::GetNearCorners() const
{
    return GetSliceCorners(nearDistance);
}

std::array<glm::vec3, 4> Frustum::GetFarCorners() const
{
    return GetSliceCorners(farDistance);
}

} // namespace tesk
