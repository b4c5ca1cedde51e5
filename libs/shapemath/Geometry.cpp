/*
 * Computes distances, projections and intersection tests between points, lines, segments, planes,
 * half-planes, triangles, boxes and capsules, plus triangle area, normal and barycentric helpers.
 * ToLine and ToPlane reduce segments, half-planes and triangles to lines and planes, and the
 * higher tests are layered on them: the half-plane tests go through the line–plane test, and the
 * triangle–half-plane test runs the segment test on each edge. Degenerate input is caught with
 * FLT_EPSILON bounds, some absolute and some scaled to the magnitudes involved. Each intersection
 * function that takes an out pointer accepts null and then only reports whether a hit exists.
 */
#include <shapemath/Geometry.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace geom {
namespace {

// |x| < FLT_EPSILON.
bool IsZeroAbsolute(float x)
{
    // The bound is absolute: 1e-8 counts as zero no matter how large or small the inputs are.
    return std::fabs(x) < FLT_EPSILON;
}

// x <= y allowing a rounding error relative to the larger magnitude.
bool IsAtMostRelative(float x, float y)
{
    // For example, x one float step above 1000 (about 1000.00006) against y = 1000: the difference
    // of 6.1e-5 is below 1.19e-7 × 1000, so x is taken as at most y.
    return x - y < FLT_EPSILON * std::max({1.0f, std::fabs(x), std::fabs(y)});
}

// Weight inside [0, 1] with a relative tolerance at both ends.
bool IsUnitWeight(float w)
{
    const float scale = std::max(1.0f, std::fabs(w));
    // For example, -1e-8 passes as zero weight, while -0.001 fails.
    return w > -FLT_EPSILON * scale && w - 1.0f < FLT_EPSILON * scale;
}

float Clamp01(float t)
{
    // A NaN passes through unchanged, because both std::max and std::min return their first
    // argument when the comparison is false. Callers that can produce NaN test for it first.
    return std::min(std::max(t, 0.0f), 1.0f);
}

} // namespace

Line<3> ToLine(const LineSegment3& segment)
{
    // The direction is b - a and is not normalised, so parameter 1 lands on b.
    return Line<3>(segment.a, segment.b - segment.a);
}

Plane ToPlane(const HalfPlane& halfPlane)
{
    Plane plane;
    // The normal is perpendicular to both the boundary and the inward direction, and distance
    // makes dot(normal, x) equal distance for every x on the plane.
    plane.normal = glm::normalize(glm::cross(halfPlane.boundary, halfPlane.inward));
    plane.distance = glm::dot(plane.normal, halfPlane.origin);
    return plane;
}

Plane ToPlane(const Triangle3& triangle)
{
    Plane plane;
    // The normal follows counter-clockwise order a, b, c. A zero-area triangle has a zero cross
    // product, which normalises to NaN.
    plane.normal = glm::normalize(glm::cross(triangle.b - triangle.a, triangle.c - triangle.a));
    plane.distance = glm::dot(plane.normal, triangle.a);
    return plane;
}

float GetProjectionParameter(const glm::vec3& p, const LineSegment3& segment)
{
    const glm::vec3 d = segment.b - segment.a;
    const float length = glm::length(d);
    // Yields dot(p - a, d) / |d|², which is 0 at a and 1 at b. For example, a = (0,0,0), b =
    // (4,0,0), p = (1,3,0) gives 1 / 4 = 0.25. A zero-length segment gives NaN.
    return glm::dot(p - segment.a, d / length) / length;
}

float GetProjectionParameterClamped(const glm::vec3& p, const LineSegment3& segment)
{
    const float t = GetProjectionParameter(p, segment);
    // The NaN from a zero-length segment maps to parameter 0, which is the point a.
    if (std::isnan(t))
        return 0.0f;
    return Clamp01(t);
}

glm::vec3 GetProjection(const glm::vec3& p, const LineSegment3& segment)
{
    return segment.a + (segment.b - segment.a) * GetProjectionParameterClamped(p, segment);
}

float GetDistance(const glm::vec3& p, const LineSegment3& segment)
{
    return glm::length(p - GetProjection(p, segment));
}

float GetOrientedDistance(const glm::vec3& p, const Plane& plane)
{
    // With a unit normal this equals dot(p, normal) - distance, which is positive on the side the
    // normal points to.
    return glm::dot(p - plane.normal * plane.distance, plane.normal);
}

float GetDistance(const glm::vec3& p, const Plane& plane)
{
    return std::fabs(GetOrientedDistance(p, plane));
}

glm::vec3 GetProjection(const glm::vec3& p, const Plane& plane)
{
    return p - plane.normal * GetOrientedDistance(p, plane);
}

float GetDistance(const glm::vec3& p, const Line<3>& line)
{
    return glm::length(p - GetProjection(p, line));
}

glm::vec3 GetProjection(const glm::vec3& p, const Line<3>& line)
{
    // s is the distance along the direction, so the result is the orthogonal foot only when
    // line.direction has unit length.
    const float s = glm::dot(p - line.origin, line.direction);
    return line.origin + line.direction * s;
}

namespace {

// Closest axis point and the radius there.
void ClosestAxisPoint(const glm::vec3& p, const ConicalCapsule& capsule, glm::vec3& q, float& r)
{
    const float t = GetProjectionParameterClamped(p, LineSegment3{capsule.a, capsule.b});
    q = capsule.a + (capsule.b - capsule.a) * t;
    // The radius is interpolated linearly with the same clamped parameter. For example, radiusA 1,
    // radiusB 3 and t = 0.5 give r = 2.
    r = capsule.radiusA + (capsule.radiusB - capsule.radiusA) * t;
}

} // namespace

float GetDistance(const glm::vec3& p, const ConicalCapsule& capsule)
{
    glm::vec3 q;
    float r;
    ClosestAxisPoint(p, capsule, q, r);
    // The result is negative when p lies within r of its closest axis point.
    return glm::length(p - q) - r;
}

glm::vec3 GetProjection(const glm::vec3& p, const ConicalCapsule& capsule)
{
    glm::vec3 q;
    float r;
    ClosestAxisPoint(p, capsule, q, r);
    // Steps from the axis point towards p by exactly the local radius.
    return q + (p - q) / glm::length(p - q) * r;
}

std::optional<glm::vec2> GetIntersection(const Line<2>& line1, const Line<2>& line2)
{
    const glm::vec2 p1 = line1.origin;
    const glm::vec2 p2 = line1.origin + line1.direction;
    const glm::vec2 p3 = line2.origin;
    const glm::vec2 p4 = line2.origin + line2.direction;
    // den is the 2D cross product of the two direction vectors; it is zero when the lines are
    // parallel or a direction is zero.
    const float den = (p1.x - p2.x) * (p3.y - p4.y) - (p1.y - p2.y) * (p3.x - p4.x);
    if (IsZeroAbsolute(den))
        return std::nullopt;
    const float cross12 = p1.x * p2.y - p1.y * p2.x;
    const float cross34 = p3.x * p4.y - p3.y * p4.x;
    const float x = (cross12 * (p3.x - p4.x) - (p1.x - p2.x) * cross34) / den;
    // For example, line1 from (0,0) along (1,1) and line2 from (0,2) along (1,-1) give den = -2,
    // cross12 = 0 and cross34 = -2, so x = -2/-2 = 1 and y = -2/-2 = 1: the point (1,1).
    const float y = (cross12 * (p3.y - p4.y) - (p1.y - p2.y) * cross34) / den;
    return glm::vec2(x, y);
}

bool GetIntersection(const Line<3>& line, const Plane& plane, glm::vec3* out)
{
    const float den = glm::dot(line.direction, plane.normal);
    // A direction parallel to the plane gives false, even when the line lies in the plane.
    if (IsZeroAbsolute(den))
        return false;
    if (out != nullptr)
    {
        const float t = (plane.distance - glm::dot(line.origin, plane.normal)) / den;
        *out = line.origin + line.direction * t;
    }
    return true;
}

bool GetIntersection(const LineSegment3& segment, const Plane& plane, glm::vec3* out)
{
    const glm::vec3 d = segment.b - segment.a;
    const float den = glm::dot(d, plane.normal);
    if (IsZeroAbsolute(den))
        return false;
    const float t = (plane.distance - glm::dot(segment.a, plane.normal)) / den;
    // The negated form also rejects a NaN t.
    if (!(t >= 0.0f && t <= 1.0f))
        return false;
    if (out != nullptr)
        *out = segment.a + d * t;
    return true;
}

bool GetIntersection(const Line<3>& line, const HalfPlane& halfPlane, glm::vec3* out)
{
    glm::vec3 hit;
    if (!GetIntersection(line, ToPlane(halfPlane), &hit))
        return false;
    // The hit must lie on the inward side or on the boundary itself; a NaN fails the test.
    if (!(glm::dot(hit - halfPlane.origin, halfPlane.inward) >= 0.0f))
        return false;
    if (out != nullptr)
        *out = hit;
    return true;
}

bool GetIntersection(const LineSegment3& segment, const HalfPlane& halfPlane, glm::vec3* out)
{
    glm::vec3 hit;
    if (!GetIntersection(ToLine(segment), halfPlane, &hit))
        return false;
    // On the segment when neither end is farther from the hit than the two
    // ends are from each other.
    const float lengthSquared = glm::dot(segment.b - segment.a, segment.b - segment.a);
    const float toA = glm::dot(hit - segment.a, hit - segment.a);
    const float toB = glm::dot(hit - segment.b, hit - segment.b);
    // For example, a = (0,0,0), b = (2,0,0) gives lengthSquared 4. A hit at (3,0,0) has toA = 9
    // and is rejected; a hit at (1,0,0) has 1 and 1 and is kept.
    if (!IsAtMostRelative(toA, lengthSquared) || !IsAtMostRelative(toB, lengthSquared))
        return false;
    if (out != nullptr)
        *out = hit;
    return true;
}

bool GetIntersection(const Triangle3& triangle, const HalfPlane& halfPlane, LineSegment3* out)
{
    const LineSegment3 edges[3] = {{triangle.a, triangle.b}, {triangle.b, triangle.c}, {triangle.c, triangle.a}};
    glm::vec3 hits[3];
    int count = 0;
    for (const LineSegment3& edge : edges)
        if (GetIntersection(edge, halfPlane, &hits[count]))
            ++count;
    // A cut through a corner is reported by both edges meeting there.
    if (count != 2)
        return false;
    if (out != nullptr)
        *out = LineSegment3{hits[0], hits[1]};
    return true;
}

bool GetIntersection(const Line<3>& line, const TAabb<3, float>& box)
{
    float tNear = -FLT_MAX;
    float tFar = FLT_MAX;
    for (int i = 0; i < 3; ++i)
    {
        float c = line.direction[i];
        // A zero component would give infinities (and NaN on a slab face);
        // a tiny positive step keeps the slab test finite.
        if (std::fabs(c) <= FLT_EPSILON * std::max(1.0f, std::fabs(c)))
            c = 0.00001f;
        const float t1 = (box.min[i] - line.origin[i]) / c;
        const float t2 = (box.max[i] - line.origin[i]) / c;
        tNear = std::max(tNear, std::min(t1, t2));
        tFar = std::min(tFar, std::max(t1, t2));
    }
    // Only the part with t ≥ tNear and tFar ≥ 0 counts, so a box lying wholly at negative t is
    // missed, while an origin inside the box hits.
    return !(tFar < 0.0f || tNear > tFar);
}

glm::vec3 Barycentric(const glm::vec3& p, const Triangle3& triangle)
{
    const glm::vec3 e0 = triangle.b - triangle.a;
    const glm::vec3 e1 = triangle.c - triangle.a;
    const glm::vec3 e2 = p - triangle.a;
    const float d00 = glm::dot(e0, e0);
    const float d01 = glm::dot(e0, e1);
    const float d11 = glm::dot(e1, e1);
    const float d20 = glm::dot(e2, e0);
    const float d21 = glm::dot(e2, e1);
    // den is the Gram determinant |e0|²|e1|² - (e0·e1)², the squared area term of the triangle.
    const float den = d11 * d00 - d01 * d01;
    if (IsZeroAbsolute(den))
        return glm::vec3(0.0f);
    const float v = (d20 * d11 - d21 * d01) / den;
    const float w = (d21 * d00 - d20 * d01) / den;
    // The weights belong to a, b and c in that order; p = a gives (1, 0, 0).
    return glm::vec3(1.0f - v - w, v, w);
}

CollisionResult GetCollision(const Capsule& c1, const Capsule& c2)
{
    const glm::vec3 d1 = c1.b - c1.a;
    const glm::vec3 d2 = c2.b - c2.a;
    const glm::vec3 r = c1.a - c2.a;
    const float A = glm::dot(d1, d1);
    const float E = glm::dot(d2, d2);
    const float F = glm::dot(d2, r);
    // A segment counts as a point when its squared length is below FLT_EPSILON, scaled by the
    // length itself once the length exceeds 1.
    const bool firstIsPoint = A < FLT_EPSILON * std::max(1.0f, A);
    const bool secondIsPoint = E < FLT_EPSILON * std::max(1.0f, E);

    float s = 0.0f;
    float t = 0.0f;
    if (firstIsPoint && secondIsPoint)
    {
        s = t = 0.0f;
    }
    else if (firstIsPoint)
    {
        s = 0.0f;
        // With the first segment a point, t is the clamped projection of c1.a onto the second
        // segment.
        t = Clamp01(F / E);
    }
    else
    {
        const float C = glm::dot(d1, r);
        if (secondIsPoint)
        {
            t = 0.0f;
            s = Clamp01(-C / A);
        }
        else
        {
            const float B = glm::dot(d1, d2);
            const float den = A * E - B * B;
            // Parallel axes: any s is as good; start from the first end.
            s = den != 0.0f ? Clamp01((B * F - C * E) / den) : 0.0f;
            t = (B * s + F) / E;
            if (t < 0.0f)
            {
                t = 0.0f;
                s = Clamp01(-C / A);
            }
            else if (t > 1.0f)
            {
                t = 1.0f;
                // For example, c1 from (0,0,0) to (2,0,0) and c2 from (1,1,0) to (1,3,0): s starts
                // at 0.5 and t at -0.5, so t becomes 0 and s = Clamp01(2/4) = 0.5. This gives
                // points (1,0,0) and (1,1,0), which are 1 apart before the radii are subtracted.
                s = Clamp01((B - C) / A);
            }
        }
    }

    CollisionResult result;
    result.s = s;
    result.t = t;
    result.pointA = c1.a + d1 * s;
    result.pointB = c2.a + d2 * t;
    const float gap = glm::length(result.pointB - result.pointA) - c1.radius - c2.radius;
    result.collided = gap < 0.0f;
    // distance is the gap when the capsules are apart and the penetration depth when they overlap.
    // An exact touch, with a gap of 0, is not a collision.
    result.distance = result.collided ? -gap : gap;
    return result;
}

bool IsTriangleFacingToPoint(const glm::vec3& p, const Triangle3& triangle)
{
    const glm::vec3 n = glm::normalize(glm::cross(triangle.b - triangle.a, triangle.c - triangle.a));
    const glm::vec3 centroid = (triangle.a + triangle.b + triangle.c) / 3.0f;
    // NaN from a degenerate triangle compares false.
    return glm::dot(p - centroid, n) > 0.0f;
}

float GetTriangleVolume(const glm::vec2& a, const glm::vec2& b, const glm::vec2& c)
{
    const glm::vec2 ab = b - a;
    const glm::vec2 ac = c - a;
    // Half the absolute 2D cross product is the triangle's area. For example, (0,0), (2,0), (0,2)
    // gives 2.
    return 0.5f * std::fabs(ab.x * ac.y - ab.y * ac.x);
}

float GetTriangleVolume(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c)
{
    return 0.5f * glm::length(glm::cross(b - a, c - a));
}

glm::vec3 GetTriangleNormalCW(glm::vec3 a, glm::vec3 b, glm::vec3 c)
{
    // cross(c - b, c - a) equals -cross(b - a, c - a), so this is the negation of the
    // counter-clockwise normal.
    return glm::normalize(glm::cross(c - b, c - a));
}

glm::vec3 GetTriangleNormalCCW(glm::vec3 a, glm::vec3 b, glm::vec3 c)
{
    return glm::normalize(glm::cross(b - a, c - a));
}

// The triangle is taken by value, and out is written only when the function returns true.
bool LineTriangleIntersection(Triangle3 triangle, const Line<3>& line, glm::vec3& out)
{
    const Plane plane = ToPlane(triangle);
    // A zero-area triangle has a NaN normal and no inside; its barycentric
    // weights would be (0, 0, 0) and pass, so it is refused here.
    if (!std::isfinite(plane.normal.x) || !std::isfinite(plane.normal.y) || !std::isfinite(plane.normal.z))
        return false;
    glm::vec3 hit;
    if (!GetIntersection(line, plane, &hit))
        return false;
    // Barycentric() calls a triangle degenerate by an absolute bound on its
    // squared-area term, which every triangle with edges below ~0.01 falls
    // under; its (0, 0, 0) answer would then pass as a hit anywhere on the
    // plane. Here the bound is relative to the edge lengths, so the test
    // means the same at millimetre and kilometre scale.
    const glm::vec3 e0 = triangle.b - triangle.a;
    const glm::vec3 e1 = triangle.c - triangle.a;
    const glm::vec3 e2 = hit - triangle.a;
    const float d00 = glm::dot(e0, e0);
    const float d01 = glm::dot(e0, e1);
    const float d11 = glm::dot(e1, e1);
    const float den = d11 * d00 - d01 * d01;
    // den equals d00·d11·sin² of the angle at a, so the bound rejects sliver triangles by shape
    // alone. For example, legs (1,0,0) and (0,1,0) give den = 1, and the same triangle scaled by
    // 0.001 gives 1e-12 against a bound of about 1.2e-19, so it still passes.
    if (!(den > FLT_EPSILON * d00 * d11))
        return false;
    const float d20 = glm::dot(e2, e0);
    const float d21 = glm::dot(e2, e1);
    const float v = (d20 * d11 - d21 * d01) / den;
    const float wc = (d21 * d00 - d20 * d01) / den;
    const glm::vec3 w(1.0f - v - wc, v, wc);
    // Every weight must lie in [0, 1] within tolerance, so hits on an edge or a corner are
    // accepted.
    if (!IsUnitWeight(w.x) || !IsUnitWeight(w.y) || !IsUnitWeight(w.z))
        return false;
    out = hit;
    return true;
}

} // namespace geom
