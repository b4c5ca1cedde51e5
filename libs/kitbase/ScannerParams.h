#pragma once

#include <kitbase/IntrinsicParams.h>
#include <kitbase/kitbase_export.h>

#include <cstdint>

namespace utils {

// The geometry of a structured-light scanner: camera intrinsics, resolution in
// pixels, baseline and ranges in millimetres, angles in degrees.
struct KITBASE_EXPORT ScannerParams : public IntrinsicParams
{
    struct Resolution
    {
        uint32_t x = 0;
        uint32_t y = 0;
    };

    Resolution resolution;
    float baseline = 350.0f;
    float cameraAngle = 11.75f;
    float projectorAngle = 11.75f;
    float projectorFovX = 47.5f;
    float projectorFovY = 36.0f;
    float nearRange = 458.0f;
    float farRange = 1118.0f;

    ScannerParams() = default;
    ScannerParams(const ScannerParams&) = default;
    ScannerParams& operator=(const ScannerParams&) = default;

    // Logs every failing field, not only the first.
    bool IsValid() const;

    void AddToJsonNode(nlohmann::json& node) const override;
    // Also lets std::invalid_argument and std::out_of_range of an unreadable
    // resolution number through to the caller.
    bool ReadFromJsonNode(const nlohmann::json& node) override;
};

KITBASE_EXPORT bool operator==(const ScannerParams& a, const ScannerParams& b);
KITBASE_EXPORT bool operator!=(const ScannerParams& a, const ScannerParams& b);

} // namespace utils
