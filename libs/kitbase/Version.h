/*
 * Holds a version as three unsigned 32-bit parts, 0.0.0 by default, usable in constant
 * expressions. The other four comparisons are built from == and <, so operator< alone decides
 * every ordering.
 */
#pragma once

#include <cstdint>

namespace utils {

// A major.minor.patch version; ordering compares major first, then minor, then patch.
struct Version
{
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t patch = 0;

    constexpr Version() = default;
    constexpr Version(uint32_t major_, uint32_t minor_, uint32_t patch_) : major(major_), minor(minor_), patch(patch_) {}

    friend constexpr bool operator==(const Version& a, const Version& b)
    {
        return a.major == b.major && a.minor == b.minor && a.patch == b.patch;
    }
    friend constexpr bool operator!=(const Version& a, const Version& b) { return !(a == b); }
    friend constexpr bool operator<(const Version& a, const Version& b)
    {
        // Parts compare as numbers, not text: 1.9.5 < 1.10.0, because the majors match and minor 9
        // is below 10.
        return a.major != b.major ? a.major < b.major : a.minor != b.minor ? a.minor < b.minor : a.patch < b.patch;
    }
    friend constexpr bool operator>(const Version& a, const Version& b) { return b < a; }
    friend constexpr bool operator<=(const Version& a, const Version& b) { return !(b < a); }
    friend constexpr bool operator>=(const Version& a, const Version& b) { return !(a < b); }
};

} // namespace utils
