// The aligner's answer comes from the control service: outside input. Its
// decoding either fails and leaves the caller's map as it was, or gives a map
// whose elements are exactly those "d" carried; the size in the answer never
// chooses an allocation that "d" does not back. No exception leaves it.
#include <quren_api/QurenAPI/detail/AdditionalCameraJson.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string answer(reinterpret_cast<const char*>(data), size);
    tav::api::Mat2D<tav::api::Scalar<float>> map(tav::api::QurenSize_<int>(1, 1));
    map.Data[0].value = 42.0f;
    const bool read = tav::api::detail::ReadAlignedDepthMap(answer, map);
    const bool unchanged = map.Size.Width == 1 && map.Size.Height == 1 && map.ElementCount == 1 &&
                           map.Data[0].value == 42.0f;
    if (!read && !unchanged)
        __builtin_trap();
    const std::uint64_t count = static_cast<std::uint64_t>(map.Size.Width) * static_cast<std::uint64_t>(map.Size.Height);
    if (!unchanged && (map.ElementCount != count || map.ElementCount * sizeof(float) > size))
        __builtin_trap();
    // Touch every element a success claims to hold.
    volatile float sum = 0.0f;
    for (std::size_t i = 0; i < map.ElementCount; ++i)
        sum = sum + map.Data[i].value;
    return 0;
}
