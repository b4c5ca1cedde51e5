#pragma once

#include <quren_api/quren_api_export.h>

namespace tav::api {

// The small element and geometric types of the scanner API. They are plain
// values shared by the client library and the tools library, which compile the
// same header, so their members and order must not change. Every number starts
// at zero: records compare their fields exactly, and an indeterminate field
// would make that comparison read uninitialised memory.

// A point or vector; the element of point-cloud and normal maps (float) and of
// poses and geometry records (double).
template <typename T>
struct QUREN_API_EXPORT Point3
{
    T x{};
    T y{};
    T z{};
};

// One number per pixel: depth, confidence, texture and event maps (float),
// camera and rotation matrices (double).
template <typename T>
struct QUREN_API_EXPORT Scalar
{
    T value{};
};

// One colour per pixel: colour texture and colour-camera image (unsigned short).
template <typename T>
struct QUREN_API_EXPORT ColorRGB
{
    T r{};
    T g{};
    T b{};
};

// Width and height of an image or a map. Instantiated for int and double in the
// library; the members are exported so both libraries use one definition.
template <typename T>
class QUREN_API_EXPORT QurenSize_
{
public:
    QurenSize_() : Width(0), Height(0) {}
    QurenSize_(T width, T height) : Width(width), Height(height) {}
    QurenSize_(const QurenSize_& other) = default;
    QurenSize_& operator=(const QurenSize_& other) = default;

    // Exact comparison: a NaN member makes a size unequal to itself.
    bool operator==(const QurenSize_& other) const { return Width == other.Width && Height == other.Height; }
    bool operator!=(const QurenSize_& other) const { return !(*this == other); }

    // Width times Height in the member type.
    T Area() const;

    T Width;
    T Height;
};

// A cutting plane of the scanning volume as the control service gives it:
// (x, y, z) is the normal and d the offset.
template <typename T>
struct QUREN_API_EXPORT Plane
{
    T x{};
    T y{};
    T z{};
    T d{};
};

// An axis-aligned box given by two corners.
template <typename T>
struct QUREN_API_EXPORT AxisVolume
{
    Point3<T> min;
    Point3<T> max;
};

// Defined in the library: the product is computed wide and narrowed, so a size
// beyond the int range wraps instead of being undefined.
template <>
int QurenSize_<int>::Area() const;

template <typename T>
T QurenSize_<T>::Area() const
{
    return Width * Height;
}

extern template class QurenSize_<int>;
extern template class QurenSize_<double>;

} // namespace tav::api
