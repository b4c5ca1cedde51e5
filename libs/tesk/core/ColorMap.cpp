#include <tesk/core/ColorMap.h>

#include <tesk/core/Interpolator.h>
#include <tesk/core/detail/ColorMapTables.h>

#include <kitbase/Log.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace tesk {

namespace {

using Scale = Interpolator<Color3f>;

Color3f Rgb(float r, float g, float b)
{
    // Field-wise: the channel constructor would range-check every key.
    Color3f color;
    color.r = r;
    color.g = g;
    color.b = b;
    return color;
}

Scale FromKeys(std::initializer_list<std::pair<float, Color3f>> keys)
{
    return Scale(std::vector<std::pair<float, Color3f>>(keys));
}

Scale FromTable(const float (&table)[256][3])
{
    std::vector<Color3f> colors;
    colors.reserve(256);
    for (const auto& entry : table)
        colors.push_back(Rgb(entry[0], entry[1], entry[2]));
    return Scale(colors);
}

// The cubehelix scheme (start 0.5, rotations -1.5, hue 1, gamma 1) sampled at
// i/255, clipped to [0, 1] and rounded to six decimals like the published table.
Scale Cubehelix()
{
    constexpr double PI = 3.14159265358979323846;
    auto round6 = [](double v) { return static_cast<float>(std::round(std::clamp(v, 0.0, 1.0) * 1e6) / 1e6); };
    std::vector<Color3f> colors;
    colors.reserve(256);
    for (int i = 0; i < 256; ++i)
    {
        const double x = i / 255.0;
        const double a = x * (1.0 - x) / 2.0;
        const double phi = 2.0 * PI * (0.5 / 3.0 - 1.5 * x);
        const double c = std::cos(phi);
        const double s = std::sin(phi);
        colors.push_back(Rgb(round6(x + a * (-0.14861 * c + 1.78277 * s)), round6(x + a * (-0.29227 * c - 0.90649 * s)),
                             round6(x + a * (1.97294 * c))));
    }
    return Scale(colors);
}

// Function-local statics: built once on first use, thread-safe, read-only after.
const Scale& Rainbow()
{
    static const Scale scale = FromKeys({{0.0f, Rgb(0, 0, 1)},
                                         {0.2f, Rgb(0, 1, 1)},
                                         {0.4f, Rgb(0, 1, 0)},
                                         {0.6f, Rgb(1, 1, 0)},
                                         {0.8f, Rgb(1, 0, 0)},
                                         {1.0f, Rgb(1, 0, 1)}});
    return scale;
}

const Scale& Thermal()
{
    static const Scale scale = FromKeys({{0.0f, Rgb(0, 0, 0.5f)},
                                         {0.1f, Rgb(0, 0, 1)},
                                         {0.3f, Rgb(0, 1, 1)},
                                         {0.5f, Rgb(0, 1, 0)},
                                         {0.7f, Rgb(1, 1, 0)},
                                         {0.9f, Rgb(1, 0, 0)},
                                         {1.0f, Rgb(0.5f, 0, 0)}});
    return scale;
}

const Scale& BlueToRed()
{
    static const Scale scale = FromKeys({{0.0f, Rgb(0, 0, 1)}, {0.5f, Rgb(1, 0, 1)}, {1.0f, Rgb(1, 0, 0)}});
    return scale;
}

const Scale& RedToGreen()
{
    static const Scale scale = FromKeys({{0.0f, Rgb(1, 0, 0)}, {0.5f, Rgb(1, 1, 0)}, {1.0f, Rgb(0, 1, 0)}});
    return scale;
}

const Scale& GrayScale()
{
    static const Scale scale = FromKeys({{0.0f, Rgb(0, 0, 0)}, {1.0f, Rgb(1, 1, 1)}});
    return scale;
}

const Scale& Viridis()
{
    static const Scale scale = FromTable(detail::VIRIDIS_TABLE);
    return scale;
}

const Scale& Inferno()
{
    static const Scale scale = FromTable(detail::INFERNO_TABLE);
    return scale;
}

const Scale& CubehelixScale()
{
    static const Scale scale = Cubehelix();
    return scale;
}

// The scale of a map; null outside the enumeration.
const Scale* ScaleOf(ColorMap map)
{
    switch (map)
    {
    case ColorMap::RAINBOW:
        return &Rainbow();
    case ColorMap::THERMAL:
        return &Thermal();
    case ColorMap::BLUE_TO_RED:
        return &BlueToRed();
    case ColorMap::RED_TO_GREEN:
        return &RedToGreen();
    case ColorMap::GRAY_SCALE:
        return &GrayScale();
    case ColorMap::VIRIDIS:
        return &Viridis();
    case ColorMap::INFERNO:
        return &Inferno();
    case ColorMap::CUBEHELIX:
        return &CubehelixScale();
    }
    return nullptr;
}

// The scale's value at v, exactly as GetValueAtTime gives it, without its
// bisection: the keys are (nearly) evenly spaced, so v * (n - 1) lands on the
// segment or next to it, and a step or two finds the one the bisection finds
// (time(i) < v <= time(i + 1)). Millions of values in random order would
// otherwise mispredict a branch at every level of the bisection.
Color3f ColorOnScale(const Scale& scale, float v)
{
    const auto& keys = scale.GetKeyFrames();
    if (v <= keys.front().time)
        return keys.front().value;
    if (v >= keys.back().time)
        return keys.back().value;
    const int32_t last = static_cast<int32_t>(keys.size()) - 1;
    int32_t i = std::clamp(static_cast<int32_t>(v * static_cast<float>(last)), 0, last - 1);
    while (i > 0 && keys[i].time >= v)
        --i;
    while (i + 1 < last && keys[i + 1].time < v)
        ++i;
    const float f = (v - keys[i].time) / (keys[i + 1].time - keys[i].time);
    return Interpolate(keys[i].value, keys[i + 1].value, f);
}

// NaN fails every comparison, so it lands on 0 here; infinities clamp.
float Clamped(float value)
{
    return std::min(value > 0.0f ? value : 0.0f, 1.0f);
}

// Below this many values the loop runs on the calling thread: starting a team
// costs more than the lookups, and far more on a busy machine.
constexpr int64_t PARALLEL_MINIMUM = 4096;

template <typename ValueOf>
std::vector<Color3f> MapInParallel(size_t n, ColorMap map, ValueOf valueOf, bool& failed)
{
    std::vector<Color3f> result(n);
    failed = false;
    const Scale* scale = ScaleOf(map);
    const int64_t count = static_cast<int64_t>(n);
#pragma omp parallel for schedule(static) if (count >= PARALLEL_MINIMUM)
    for (int64_t i = 0; i < count; ++i)
    {
        // An exception must not leave the parallel region: the runtime would
        // end the process.
        try
        {
            const float value = valueOf(i);
            result[i] = scale ? ColorOnScale(*scale, Clamped(value)) : palette::RASPBERRY;
        }
        catch (...)
        {
#pragma omp atomic write
            failed = true;
        }
    }
    return result;
}

} // namespace

std::string ColorMapToString(ColorMap map)
{
    switch (map)
    {
    case ColorMap::RAINBOW:
        return "rainbow";
    case ColorMap::THERMAL:
        return "thermal";
    case ColorMap::BLUE_TO_RED:
        return "blue to red";
    case ColorMap::RED_TO_GREEN:
        return "red to green";
    case ColorMap::GRAY_SCALE:
        return "gray-scale";
    case ColorMap::VIRIDIS:
        return "viridis";
    case ColorMap::INFERNO:
        return "inferno";
    case ColorMap::CUBEHELIX:
        return "cubehelix";
    }
    return {};
}

Color3f MapValueToColor(float value, ColorMap map)
{
    const Scale* scale = ScaleOf(map);
    return scale ? ColorOnScale(*scale, Clamped(value)) : palette::RASPBERRY;
}

std::vector<Color3f> MapValuesToColors(const std::vector<float>& values, ColorMap map)
{
    bool failed = false;
    return MapInParallel(values.size(), map, [&](int64_t i) { return values[i]; }, failed);
}

std::vector<Color3f> MapValuesToColors(const std::vector<float>& values, std::function<float(float)> transform,
                                       ColorMap map)
{
    if (values.empty())
        return {};
    if (!transform)
    {
        ulog::Fail("Can not map values to colors without a transform.", "tesk::MapValuesToColors");
        return {};
    }
    bool failed = false;
    auto result = MapInParallel(values.size(), map, [&](int64_t i) { return transform(values[i]); }, failed);
    if (failed)
    {
        ulog::Fail("The value transform failed; no colors were mapped.", "tesk::MapValuesToColors");
        return {};
    }
    return result;
}

} // namespace tesk
