#pragma once

#include <kitbase/SerializableJson.h>
#include <kitbase/kitbase_export.h>

namespace utils {

// Pinhole camera intrinsics, all four in the same image unit (pixels).
struct KITBASE_EXPORT IntrinsicParams : public SerializableJson
{
    float fx = 0.0f;
    float fy = 0.0f;
    float cx = 0.0f;
    float cy = 0.0f;

    IntrinsicParams() = default;
    IntrinsicParams(float fx, float fy, float cx, float cy);
    IntrinsicParams(const IntrinsicParams&) = default;
    IntrinsicParams& operator=(const IntrinsicParams&) = default;

    // Full fields of view in radians, 2 atan(c / f); no guard for a zero focal length.
    float GetFovX() const;
    float GetFovY() const;

    void AddToJsonNode(nlohmann::json& node) const override;
    bool ReadFromJsonNode(const nlohmann::json& node) override;
};

// Equal when every field differs by less than 1e-4; a NaN field makes them unequal.
KITBASE_EXPORT bool operator==(const IntrinsicParams& a, const IntrinsicParams& b);
KITBASE_EXPORT bool operator!=(const IntrinsicParams& a, const IntrinsicParams& b);

} // namespace utils
