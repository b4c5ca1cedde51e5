/*
 * Converts between the public FrameInfo and its wire record FrameInfoInternal, field by field in
 * both directions, and supplies the all -273.15 temperature array that the record's serialization
 * form passes for Temperatures.
 */
#include <quren_api/Common/InterprocessTools/FrameTransferRecords.h>

namespace tav::api {

FrameInfoInternal::FrameInfoInternal(const FrameInfo& info)
    : FrameIndex(info.FrameIndex), FrameTimestamp(info.FrameTimestamp), FrameDuration(info.FrameDuration),
      SensorPosition(info.SensorPosition), SensorXAxis(info.SensorXAxis), SensorYAxis(info.SensorYAxis),
      SensorZAxis(info.SensorZAxis), FrameComputationDuration(info.FrameComputationDuration),
      FrameTransferDuration(info.FrameTransferDuration), TotalScanCount(info.TotalScanCount),
      CameraMatrix(info.CameraMatrix), DistortionCoefficients(info.DistortionCoefficients),
      CameraBinning(info.CameraBinning)
{
    // Copies the nine entries of the internal array by index, reading the same positions of
    // info.Temperatures.
    for (std::size_t i = 0; i < Temperatures.size(); ++i)
        Temperatures[i] = info.Temperatures[i];
}

// Members of FrameInfo that the record does not carry keep the values of a default FrameInfo.
FrameInfo FrameInfoInternal::ToFrameInfo() const
{
    FrameInfo info;
    info.FrameIndex = FrameIndex;
    info.FrameTimestamp = FrameTimestamp;
    info.FrameDuration = FrameDuration;
    info.FrameComputationDuration = FrameComputationDuration;
    info.FrameTransferDuration = FrameTransferDuration;
    info.SensorPosition = SensorPosition;
    info.SensorXAxis = SensorXAxis;
    info.SensorYAxis = SensorYAxis;
    info.SensorZAxis = SensorZAxis;
    info.TotalScanCount = TotalScanCount;
    for (std::size_t i = 0; i < Temperatures.size(); ++i)
        info.Temperatures[i] = Temperatures[i];
    info.CameraMatrix = CameraMatrix;
    info.DistortionCoefficients = DistortionCoefficients;
    info.CameraBinning = CameraBinning;
    return info;
}

std::array<double, 9> FrameInfoInternal::AbsoluteZeroTemperatures()
{
    std::array<double, 9> temperatures;
    // -273.15 is absolute zero in degrees Celsius; the form passes this array with the version-3
    // gate of Temperatures.
    temperatures.fill(-273.15);
    return temperatures;
}

} // namespace tav::api
