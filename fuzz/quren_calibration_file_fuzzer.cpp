// A calibration file is a user's file. Reading it either succeeds, leaving a
// 3 x 3 rotation, or stops at a value that is not a number or out of range
// with one of the two exceptions the reader documents; nothing else may
// leave it, and no byte may be read outside what the file holds.
#include "ScratchFile.h"

#include <quren_api/QurenAPI/QurenAdditionalCamera.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

// One scratch file per process, rewritten for every input.
const fuzz_util::ScratchFile scratch("quren_calibration_fuzz", ".txt");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream out(scratch.Path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out)
            return 0;
    }
    tav::api::AdditionalCameraCalibration calibration;
    try
    {
        if (!calibration.LoadFromFile(scratch.Path()))
            __builtin_trap(); // the file exists: only a file that cannot be opened gives false
    }
    catch (const std::invalid_argument&)
    {
        return 0;
    }
    catch (const std::out_of_range&)
    {
        return 0;
    }
    const auto& rotation = calibration.CoordinateTransformation.Rotation;
    const auto& matrix = calibration.CalibrationSettings.CameraMatrix;
    if (rotation.Size.Width != 3 || rotation.Size.Height != 3 || rotation.ElementCount != 9 ||
        matrix.ElementCount != 9)
        __builtin_trap();
    if (!calibration.CalibrationSettings.DistortionCoefficients.empty() &&
        calibration.CalibrationSettings.DistortionCoefficients.size() < 5)
        __builtin_trap();
    return 0;
}
