#pragma once

// Geometric value types passed between the libraries. They are header types:
// their layouts are compiled into every library that includes them, so the
// field order below is an interface and must not change.

#include <glm/glm.hpp>

#include <cstddef>
#include <limits>
#include <stdexcept>

namespace geom {

// Selects a coordinate axis; used as an index.
enum class Axis
{
    X = 0,
    Y = 1,
    Z = 2,
};

// Points p with dot(p, normal) == distance. Every producer in this library
// stores a unit normal.
struct Plane
{
    float distance = 0.0f;
    glm::vec3 normal = glm::vec3(0.0f, 0.0f, 1.0f);
};

// An infinite line. A 3D line built from origin and direction stores the
// direction normalised; the distance and projection functions rely on that.
template <int N>
struct Line
{
    using Vec = glm::vec<N, float, glm::defaultp>;

    Vec origin = Vec(0.0f);
    Vec direction = Vec(0.0f);

    Line() = default;
    Line(const Vec& origin_, const Vec& direction_)
        : origin(origin_), direction(direction_)
    {
        if constexpr (N == 3)
            direction = glm::normalize(direction_);
    }
};

// A half line from origin; the same layout as a line. Spatial queries expect
// a unit direction, so a 3D ray built from a direction normalises it.
template <int N>
struct Ray
{
    using Vec = glm::vec<N, float, glm::defaultp>;

    Vec origin = Vec(0.0f);
    Vec direction = Vec(0.0f);

    Ray() = default;
    Ray(const Vec& origin_, const Vec& direction_)
        : origin(origin_), direction(direction_)
    {
        if constexpr (N == 3)
            direction = glm::normalize(direction_);
    }
};

// From a (t = 0) to b (t = 1).
struct LineSegment3
{
    glm::vec3 a = glm::vec3(0.0f);
    glm::vec3 b = glm::vec3(0.0f);
};

struct LineSegment2
{
    glm::vec2 a = glm::vec2(0.0f);
    glm::vec2 b = glm::vec2(0.0f);
};

// The part of the plane through origin spanned by boundary and inward in
// which dot(q - origin, inward) >= 0.
struct HalfPlane
{
    glm::vec3 origin = glm::vec3(0.0f);
    glm::vec3 boundary = glm::vec3(0.0f);
    glm::vec3 inward = glm::vec3(0.0f);
};

struct Triangle3
{
    glm::vec3 a = glm::vec3(0.0f);
    glm::vec3 b = glm::vec3(0.0f);
    glm::vec3 c = glm::vec3(0.0f);

    // 0, 1, 2 give a, b, c; anything else throws std::invalid_argument.
    glm::vec3& operator[](size_t i)
    {
        switch (i)
        {
        case 0: return a;
        case 1: return b;
        case 2: return c;
        default: throw std::invalid_argument("Triangle index out of range.");
        }
    }

    const glm::vec3& operator[](size_t i) const
    {
        return const_cast<Triangle3&>(*this)[i];
    }
};

// Axis-aligned box. The default box is empty (min above max everywhere), so
// that extending it by any point gives that point.
template <int N, typename T>
struct TAabb
{
    using Vec = glm::vec<N, T, glm::defaultp>;

    Vec min = Vec(std::numeric_limits<T>::max());
    Vec max = Vec(std::numeric_limits<T>::lowest());

    TAabb() = default;
    // Any two opposite corners, in any order.
    TAabb(const Vec& corner1, const Vec& corner2)
        : min(glm::min(corner1, corner2)), max(glm::max(corner1, corner2))
    {
    }
};

// Axis-aligned rectangle, x before y in each corner. In window coordinates
// (origin top left, y downward) min is the top-left corner.
//
// The accessor members refer back to this rectangle's own corners; they are
// rebound on every construction and never copied, so a copy reads its own
// corners, not those of its source.
template <typename T>
struct TRect
{
    using Vec = glm::vec<2, T, glm::defaultp>;

    // Reads max[axis] - min[axis] of the rectangle it belongs to.
    class Extent
    {
    public:
        explicit Extent(const TRect& rect, int axis)
            : m_rect(rect), m_axis(axis)
        {
        }
        Extent(const Extent&) = delete;
        Extent& operator=(const Extent&) = delete;
        operator T() const { return m_rect.max[m_axis] - m_rect.min[m_axis]; }

    private:
        const TRect& m_rect;
        int m_axis;
    };

    // Reads (width, height) of the rectangle it belongs to.
    class Size
    {
    public:
        explicit Size(const TRect& rect)
            : m_rect(rect)
        {
        }
        Size(const Size&) = delete;
        Size& operator=(const Size&) = delete;
        operator Vec() const { return m_rect.max - m_rect.min; }

    private:
        const TRect& m_rect;
    };

    Vec min = Vec(0);
    Vec max = Vec(0);

    T& left;
    T& top;
    T& right;
    T& bottom;
    const Extent width;
    const Extent height;
    const Size size;

    TRect()
        : TRect(Vec(0), Vec(0))
    {
    }

    // The corners are stored as given.
    TRect(const Vec& min_, const Vec& max_)
        : min(min_), max(max_), left(min.x), top(min.y), right(max.x), bottom(max.y), width(*this, 0),
          height(*this, 1), size(*this)
    {
    }

    TRect(T left_, T top_, T right_, T bottom_)
        : TRect(Vec(left_, top_), Vec(right_, bottom_))
    {
    }

    TRect(const TRect& other)
        : TRect(other.min, other.max)
    {
    }

    // Copies the four values only; the accessors stay bound to this rectangle.
    TRect& operator=(const TRect& other)
    {
        min = other.min;
        max = other.max;
        return *this;
    }
};

template <int N, typename T>
struct TSphere
{
    glm::vec<N, T, glm::defaultp> center = glm::vec<N, T, glm::defaultp>(0);
    T radius = 0;
};

// All points within radius of the segment from a to b.
struct Capsule
{
    glm::vec3 a = glm::vec3(0.0f);
    glm::vec3 b = glm::vec3(0.0f);
    float radius = 0.0f;
};

// The radius goes linearly from radiusA at a to radiusB at b.
struct ConicalCapsule
{
    glm::vec3 a = glm::vec3(0.0f);
    glm::vec3 b = glm::vec3(0.0f);
    float radiusA = 0.0f;
    float radiusB = 0.0f;
};

// Closest points of two capsule axes with their segment parameters; distance
// is the gap, or the penetration depth when collided.
struct CollisionResult
{
    bool collided = false;
    glm::vec3 pointA = glm::vec3(0.0f);
    glm::vec3 pointB = glm::vec3(0.0f);
    float s = 0.0f;
    float t = 0.0f;
    float distance = 0.0f;
};

} // namespace geom
