#pragma once

#include <tesk/core/Color.h>
#include <tesk/tesk_export.h>

#include <functional>
#include <string>
#include <vector>

namespace tesk {

// Fixed colour scales that turn a value in [0, 1] into a colour. The values
// are part of saved settings and GUI lists, so they never change.
enum class ColorMap : int
{
    RAINBOW = 0,
    THERMAL = 1,
    BLUE_TO_RED = 2,
    RED_TO_GREEN = 3,
    GRAY_SCALE = 4,
    VIRIDIS = 5,
    INFERNO = 6,
    CUBEHELIX = 7,
};

// Display text ("rainbow", "gray-scale", ...); empty for a value outside the
// enumeration.
TESK_EXPORT std::string ColorMapToString(ColorMap map);

// The value is clamped to [0, 1] first (NaN counts as 0). A map outside the
// enumeration gives palette::RASPBERRY, a colour no scale contains, so the
// mistake shows. Thread-safe: each scale is built once, on first use.
TESK_EXPORT Color3f MapValueToColor(float value, ColorMap map);

// Element i is MapValueToColor(values[i], map), computed in parallel.
TESK_EXPORT std::vector<Color3f> MapValuesToColors(const std::vector<float>& values, ColorMap map);

// Element i is MapValueToColor(transform(values[i]), map). The transform runs
// on several threads at once, once per value. An empty transform, or one that
// throws, gives an empty result and a logged failure.
TESK_EXPORT std::vector<Color3f> MapValuesToColors(const std::vector<float>& values,
                                                   std::function<float(float)> transform, ColorMap map);

} // namespace tesk
