#pragma once

// The simulated devices: the device list in the answer form of "GetDeviceList",
// each device's connection state and settings store, and the switches that
// change the device answers. One process-wide store, guarded by its own mutex:
// each client's worker answers on its own thread.

#include "SimRecording.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

// How the "ReprojectionMap" answer is spoiled on purpose.
enum class ReprojectionFault
{
    None,
    Short,    // one byte missing from the tail
    Long,     // one byte too many
    BlobSize, // "blob_size" one element larger than the tail
    Huge,     // "Width" x "Height" of tens of gigabytes over the real tail
};

struct DeviceState
{
    bool connected = false;
    bool acquiring = false;
    std::int64_t lastFrameId = 0;
    // Feature name -> value in the answer form.
    std::map<std::string, nlohmann::json> settings;
    // The additional camera's calibration of the last "calibration" "init",
    // as sent; null before one.
    nlohmann::json calibration;
};

class Devices
{
public:
    static Devices& Instance();

    // Replaces the device list with a fixture (a JSON array of entries in the
    // answer form); false with a reason when it is not one.
    bool Load(const std::string& path, std::string& problem);

    ReprojectionFault reprojectionFault = ReprojectionFault::None;
    // "GetHWStatus" answers an error from this call on (counted from 1); 0
    // never.
    long hwStatusFailFrom = 0;
    long hwStatusCalls = 0;

    // Entries that join the list a while after start (--late-devices).
    bool LoadLate(const std::string& path, long milliseconds, std::string& problem);
    // Appends the late entries once they are due. Call with the mutex held.
    void JoinLateEntries();

    std::mutex mutex;
    // Entries in the answer form, in list order.
    nlohmann::json list;
    std::map<std::string, DeviceState> states;
    int fileCameras = 0;
    // The frames each file camera plays back, by its identification.
    std::map<std::string, std::vector<RecordedFrame>> recordings;

    // Null when no entry has the identification. Call with the mutex held.
    nlohmann::json* Find(const std::string& id);
    DeviceState& State(const std::string& id);

private:
    Devices();

    nlohmann::json late = nlohmann::json::array();
    std::chrono::steady_clock::time_point lateDue;
};

// The settings of a new device: the defaults of every record, in the answer
// form ("value" of a "get").
std::map<std::string, nlohmann::json> DefaultSettings(const std::string& hardwareIdentification);

// Consumes a catalogue option at argv[i]; returns how many arguments it took
// (0: not one of these options, or a bad value).
int CatalogueOption(int argc, char** argv, int i);
extern const char* const kCatalogueUsage;

} // namespace sim
