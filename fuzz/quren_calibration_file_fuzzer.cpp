// A calibration file is a user's file. Reading it either succeeds, leaving a
// 3 x 3 rotation, or stops at a value that is not a number or out of range
// with one of the two exceptions the reader documents; nothing else may
// leave it, and no byte may be read outside what the file holds.
#include <quren_api/QurenAPI/QurenAdditionalCamera.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

// One scratch file per process, rewritten for every input. The path is a
// plain static defined before its remover, so it is built before it and
// destroyed after it; a function-local static built on first use would be
// gone by the time the remover runs, and the file would stay behind.
const std::string scratchPath = [] {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/quren_calibration_fuzz_" +
           std::to_string(getpid()) + ".txt";
}();

struct RemoveAtExit
{
    ~RemoveAtExit() { std::remove(scratchPath.c_str()); }
} removeAtExit;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream out(scratchPath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out)
            return 0;
    }
    tav::api::AdditionalCameraCalibration calibration;
    try
    {
        if (!calibration.LoadFromFile(scratchPath))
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
