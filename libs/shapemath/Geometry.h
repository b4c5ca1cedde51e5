#pragma once

// Distances, projections, intersections, barycentric coordinates, capsule
// collisions and triangle measures. Pure single-precision computations: no
// state, no logging; degenerate input is not rejected and yields whatever
// non-finite values the formulas give, unless stated otherwise. Any thread.

#include <shapemath/Directions.h>
#include <shapemath/GeometryTypes.h>
#include <shapemath/shapemath_export.h>

#include <glm/glm.hpp>

#include <optional>

namespace geom {

SHAPEMATH_EXPORT Line<3> ToLine(const LineSegment3& segment);
SHAPEMATH_EXPORT Plane ToPlane(const HalfPlane& halfPlane);
SHAPEMATH_EXPORT Plane ToPlane(const Triangle3& triangle);

// Parameter of the foot point of p on the segment's line (0 at a, 1 at b);
// non-finite for a segment whose ends coincide.
SHAPEMATH_EXPORT float GetProjectionParameter(const glm::vec3& p, const LineSegment3& segment);
// Clamped to [0, 1]; NaN becomes 0, so a zero-length segment projects onto a.
SHAPEMATH_EXPORT float GetProjectionParameterClamped(const glm::vec3& p, const LineSegment3& segment);
SHAPEMATH_EXPORT glm::vec3 GetProjection(const glm::vec3& p, const LineSegment3& segment);
SHAPEMATH_EXPORT float GetDistance(const glm::vec3& p, const LineSegment3& segment);

// Positive on the side the normal points to.
SHAPEMATH_EXPORT float GetOrientedDistance(const glm::vec3& p, const Plane& plane);
SHAPEMATH_EXPORT float GetDistance(const glm::vec3& p, const Plane& plane);
SHAPEMATH_EXPORT glm::vec3 GetProjection(const glm::vec3& p, const Plane& plane);

// The line's direction must be a unit vector (as every constructed Line<3> has).
SHAPEMATH_EXPORT float GetDistance(const glm::vec3& p, const Line<3>& line);
SHAPEMATH_EXPORT glm::vec3 GetProjection(const glm::vec3& p, const Line<3>& line);

// Signed distance to the surface, negative inside.
SHAPEMATH_EXPORT float GetDistance(const glm::vec3& p, const ConicalCapsule& capsule);
// Surface point radially outward from p's closest axis point; non-finite for
// a point on the axis.
SHAPEMATH_EXPORT glm::vec3 GetProjection(const glm::vec3& p, const ConicalCapsule& capsule);

// Crossing of two infinite 2D lines; empty when they are parallel.
SHAPEMATH_EXPORT std::optional<glm::vec2> GetIntersection(const Line<2>& line1, const Line<2>& line2);

// The out pointers may be null; they are written only on success.
SHAPEMATH_EXPORT bool GetIntersection(const Line<3>& line, const Plane& plane, glm::vec3* out);
SHAPEMATH_EXPORT bool GetIntersection(const LineSegment3& segment, const Plane& plane, glm::vec3* out);
SHAPEMATH_EXPORT bool GetIntersection(const Line<3>& line, const HalfPlane& halfPlane, glm::vec3* out);
SHAPEMATH_EXPORT bool GetIntersection(const LineSegment3& segment, const HalfPlane& halfPlane, glm::vec3* out);
// True when exactly two edges, taken (a, b), (b, c), (c, a), cross the half
// plane; out is the segment from the first crossing to the second.
SHAPEMATH_EXPORT bool GetIntersection(const Triangle3& triangle, const HalfPlane& halfPlane, LineSegment3* out);
// Whether the ray forward from the line's origin touches the box; a box that
// contains the origin always counts.
SHAPEMATH_EXPORT bool GetIntersection(const Line<3>& line, const TAabb<3, float>& box);

// Weights of a, b, c; (0, 0, 0) for a triangle whose edges are parallel.
SHAPEMATH_EXPORT glm::vec3 Barycentric(const glm::vec3& p, const Triangle3& triangle);

SHAPEMATH_EXPORT CollisionResult GetCollision(const Capsule& capsule1, const Capsule& capsule2);

// Strictly in front of the counter-clockwise face; false for a degenerate triangle.
SHAPEMATH_EXPORT bool IsTriangleFacingToPoint(const glm::vec3& p, const Triangle3& triangle);
// Unsigned areas.
SHAPEMATH_EXPORT float GetTriangleVolume(const glm::vec2& a, const glm::vec2& b, const glm::vec2& c);
SHAPEMATH_EXPORT float GetTriangleVolume(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c);
SHAPEMATH_EXPORT glm::vec3 GetTriangleNormalCW(glm::vec3 a, glm::vec3 b, glm::vec3 c);
SHAPEMATH_EXPORT glm::vec3 GetTriangleNormalCCW(glm::vec3 a, glm::vec3 b, glm::vec3 c);

// The hit may lie on either side of the line's origin; a hit on an edge
// counts. out is written only on success.
SHAPEMATH_EXPORT bool LineTriangleIntersection(Triangle3 triangle, const Line<3>& line, glm::vec3& out);

} // namespace geom
