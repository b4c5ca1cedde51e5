// Answers of the control service are outside input. The first byte picks the
// value type whose reader gets the rest as an answer text: every settings
// record and list, the device commands' answers, one device-list entry and
// the reprojection map with its binary tail. The JSON library's logic error
// for a member of the wrong kind is an expected outcome: the readers let it
// pass to their callers, which catch it.
#include <quren_api/Common/InterprocessTools/DeviceCommands.h>
#include <quren_api/Common/InterprocessTools/InterprocessCommands.h>
#include <quren_api/Common/InterprocessTools/JsonValueEncodings.h>
#include <quren_api/Common/InterprocessTools/SettingsCodecs.h>
#include <quren_api/diagnostics/ProcessHelpers.h>

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace tav::api;

template <typename T>
void Read(const std::string& answer)
{
    T value{};
    ReadFromAnswer(answer, value);
}

void ReadEntry(const std::string& text)
{
    std::string errors;
    const Json::Value entry = tav::ParseJson(text, errors);
    QurenDeviceInformationExtended record;
    ReadDeviceListEntry(entry, record);
    QurenAdditionalCameraCalibration calibration;
    AdditionalCameraCalibrationFromJson(entry, calibration);
    tav::api::Mat2D<tav::api::Scalar<double>> matrix;
    tav::FromJson(entry, matrix);
}

void ReadStatus(const std::string& answer)
{
    QurenStatus status;
    QurenTriggerMode mode;
    ReadFromAnswer(answer, status, mode);
}

using Reader = void (*)(const std::string&);
const Reader kReaders[] = {
    Read<std::vector<int>>,
    Read<std::vector<double>>,
    Read<std::vector<std::string>>,
    Read<std::vector<QurenCapturingMode>>,
    Read<std::vector<QurenProfileDescriptor>>,
    Read<QurenSize_<int>>,
    Read<QurenCapturingMode>,
    Read<FrameOutputSettings>,
    Read<QurenCapturingSettings>,
    Read<QurenProcessingSettings>,
    Read<QurenCoordinatesSettings>,
    Read<QurenCalibrationSettings>,
    Read<QurenColorSettings>,
    Read<QurenDrevalith>,
    Read<QurenDrevalithCameraMode>,
    Read<QurenDrevalithScannerMode>,
    Read<QurenTemperaturesReader>,
    Read<QurenTriggerMode>,
    Read<QurenProfileContent>,
    Read<QurenAdditionalCameraCalibration>,
    Read<QurenScanningVolume>,
    Read<QurenReprojectionMap>,
    Read<CommandConnectResponse>,
    Read<QurenMaintenanceResults>,
    Read<std::vector<QurenDeviceInformationExtended>>,
    ReadStatus,
    ReadEntry,
    Read<int>,
    Read<bool>,
    Read<std::string>,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string answer(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Reader reader = kReaders[data[0] % (sizeof(kReaders) / sizeof(kReaders[0]))];
    try
    {
        reader(answer);
    }
    catch (const Json::LogicError&)
    {
    }
    return 0;
}
