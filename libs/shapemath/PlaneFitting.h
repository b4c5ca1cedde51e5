#pragma once

// Summaries of point sets and capsules: least-squares plane, centroid and
// axis-aligned bounding boxes. Reentrant; any thread.

#include <shapemath/GeometryTypes.h>
#include <shapemath/shapemath_export.h>

#include <glm/glm.hpp>

#include <vector>

namespace geom {

// Least-squares plane through the points (smallest singular direction of the
// centred points). The normal's sign is whatever the decomposition yields. An
// empty list gives the default plane.
SHAPEMATH_EXPORT Plane FitPlane(const std::vector<glm::vec3>& points);

// Summed in double; NaN components for an empty list.
SHAPEMATH_EXPORT glm::vec3 GetCentroid(const std::vector<glm::vec3>& points);

// The empty box (min FLT_MAX, max -FLT_MAX) for an empty list.
SHAPEMATH_EXPORT TAabb<3, float> GetAabb(const std::vector<glm::vec3>& points);

// The box of the two end spheres bounds the whole conical capsule.
SHAPEMATH_EXPORT TAabb<3, float> GetAabb(const ConicalCapsule& capsule);

} // namespace geom
