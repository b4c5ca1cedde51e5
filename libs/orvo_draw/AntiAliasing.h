#pragma once

#include <cstdint>

namespace orvo::draw {

// The render system's anti-aliasing method. Values outside the list are
// treated as one sample and no FXAA.
enum class AntiAliasing : uint8_t
{
    None = 0,
    MSAA2 = 1,
    MSAA4 = 2,
    MSAA8 = 3,
    MSAA16 = 4,
    FXAA = 5,
};

} // namespace orvo::draw
