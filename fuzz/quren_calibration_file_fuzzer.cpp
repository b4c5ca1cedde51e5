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

// One scratch file per process, rewritten for every input.
const std::string& ScratchPath()
{
    static const std::string path = [] {
        const char* folder = std::getenv("TMPDIR");
        return std::string(folder && *folder ? folder : "/tmp") + "/quren_calibration_fuzz_" +
               std::to_string(getpid()) + ".txt";
    }();
    return path;
}

struct RemoveAtExit
{
    ~RemoveAtExit() { std::remove(ScratchPath().c_str()); }
} removeAtExit;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream out(ScratchPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out)
            return 0;
    }
    tav::api::AdditionalCameraCalibration calibration;
    try
    {
        if (!calibration.LoadFromFile(ScratchPath()))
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
