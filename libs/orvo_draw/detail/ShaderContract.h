#pragma once

// Numbers the library's GLSL programs and their C++ callers must agree on,
// in one place: explicit uniform and attribute locations and the marker for
// "no colour buffer". Changing one here changes it for every renderer; the
// GLSL sources state the same numbers.

#include <glbinding/gl/types.h>

#include <cstddef>

namespace orvo::draw::detail {

// First of the four attribute slots of a per-instance 4 x 4 matrix.
constexpr gl::GLint INSTANCED_LOCATION = 7;
// The simple-colour program's colour mode (a signed int: 0 vertex colours,
// 1 the uniform colour).
constexpr gl::GLint SIMPLE_COLOR_MODE_LOCATION = 12;
// A colour-buffer id that names no buffer.
constexpr std::size_t NO_BUFFER = 0xFFFFFFFF;

} // namespace orvo::draw::detail
