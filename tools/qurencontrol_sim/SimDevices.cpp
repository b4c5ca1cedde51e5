/*
 * Keeps the simulated device store: one process-wide Devices object with the device list,
 * per-device settings made lazily from DefaultSettings, file-camera recordings and the settings
 * tests use to spoil answers. The list starts with one virtual device; a fixture can replace it at
 * once or add entries that join after a delay. Load and LoadLate lock the store themselves, while
 * JoinLateEntries, Find and State do not and expect the caller to hold Devices::mutex, as the
 * command handlers do. CatalogueOption turns the command-line options listed in kCatalogueUsage
 * into these calls.
 */
#include "SimDevices.h"

#include "SimCommands.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace sim {

namespace {

using json = nlohmann::json;

// The only entry of the list until a fixture is loaded.
json VirtualDevice()
{
    return json{{"Name", "Virtual Quren"},
                {"Type", "Quren3DScan"},
                {"HWIdentification", "QRN-SIM-0001"},
                {"Status", {{"Attached", true}, {"Ready", true}}},
                {"FirmwareVersion", "1.0.0"},
                {"Variant", "M"},
                {"IsFileCamera", false},
                {"ipv4", json::array({"127.0.0.1"})},
                {"ipv6", json::array()},
                {"Port", 0},
                {"Hostname", "localhost"},
                {"SensorApiVersion", "1.0"},
                {"ControllerVersionString", "1.0.0"},
                {"ControllerVersionInt", 10000},
                {"DeltaFrameAvailable", false},
                {"Features", ""}};
}

// The rows of a 3 x 3 matrix under decimal member names, as the records'
// codecs write them.
json Matrix3(const double (&values)[9])
{
    // For the identity, rows["0"]["0"], rows["1"]["1"] and rows["2"]["2"] are 1 and the other six
    // members 0.
    json rows = json::object();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rows[std::to_string(r)][std::to_string(c)] = values[r * 3 + c];
    return rows;
}

// {"w", "h", "d"} with "d" the base64 of the little-endian doubles (this
// machine's order).
json PackedMatrix3(const double (&values)[9])
{
    // Nine doubles are 72 bytes, which base64 turns into 96 characters with no padding.
    std::string bytes(sizeof(values), '\0');
    std::memcpy(&bytes[0], values, sizeof(values));
    return json{{"w", 3}, {"h", 3}, {"d", EncodeBase64(bytes)}};
}

const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const double kZeros[9] = {};

json Point(double x, double y, double z)
{
    return json{{"x", x}, {"y", y}, {"z", z}};
}

json Transformation()
{
    return json{{"Rotation", Matrix3(kIdentity)}, {"Translation", Point(0, 0, 0)}};
}

} // namespace

std::map<std::string, json> DefaultSettings(const std::string& hardwareIdentification)
{
    // The registrations walk the keys of DefaultSettings(""), so each key here is one feature
    // command; each device gets its own copy through Devices::State.
    std::map<std::string, json> s;
    for (const char* name : {"ActiveProfile", "CreateProfile", "DeleteProfile", "StartupProfile", "UpdateProfile"})
        s[name] = "";
    // The only entry that depends on the argument.
    s["HardwareIdentification"] = hardwareIdentification;
    // At 0 x 0, ReprojectionMap answers an empty map until a "set" or a file camera gives a
    // resolution.
    s["Resolution"] = json{{"Width", 0}, {"Height", 0}};
    s["CameraBinning"] = json{{"Width", 0}, {"Height", 0}};
    s["CapturingMode"] = json{{"Resolution", {{"Height", 0}, {"Width", 0}}}};
    s["CapturingSettings"] = json{{"ShutterMultiplier", 1},
                                  {"ScanMultiplier", 1},
                                  {"CameraOnlyMode", false},
                                  {"AmbientLightSuppression", false},
                                  {"MaximumFPS", -1.0},
                                  {"SinglePatternExposure", -1.0},
                                  {"CodingStrategy", "NoValue"},
                                  {"CodingQuality", "NoValue"},
                                  {"TextureSource", "NoValue"},
                                  {"LaserPower", -1},
                                  {"LEDPower", 0},
                                  {"ProjectionOffsetLeft", -1},
                                  {"ProjectionOffsetRight", -1},
                                  {"HardwareTrigger", false},
                                  {"HardwareTriggerSignal", "Falling"},
                                  {"LEDShutterMultiplier", 0}};
    const json box{{"min", Point(0, 0, 0)}, {"max", Point(0, 0, 0)}};
    s["ProcessingSettings"] = json{
        {"Confidence", -1.0},
        {"ROI3D", {{"CameraSpace", box}, {"PointCloudSpace", box}}},
        {"NormalAngle",
         {{"MaxCameraAngle", -1.0}, {"MaxProjectorAngle", -1.0}, {"MaxHalfwayAngle", -1.0}, {"MinHalfwayAngle", -1.0}}},
        {"SurfaceSmoothness", "NoValue"},
        {"NormalsEstimationRadius", -1},
        {"CalibrationVolumeOnly", true},
        {"InterreflectionsFiltering", false},
        {"InterreflectionFilterStrength", -1.0},
        {"PatternDecompositionReach", "Local"},
        {"SignalContrastThreshold", 0.0},
        {"MarkerDotCorrection", {{"OperationMode", "Off"}, {"MaxMarkerShift", 0.0}}}};
    // The settings nest under a member of the same name, and the acquisition and trigger commands
    // pass this whole object to the frame publisher.
    s["OutputSettings"] = json{{"OutputSettings",
                                {{"SendPointCloud", true},
                                 {"SendNormalMap", true},
                                 {"SendDepthMap", true},
                                 {"SendTexture", true},
                                 {"SendConfidenceMap", true},
                                 {"SendEventMap", true},
                                 {"SendColorCameraImage", true}}}};
    s["CoordinatesSettings"] =
        json{{"CustomTransformation", Transformation()},
             {"RobotTransformation", Transformation()},
             {"MarkersSettings", {{"InvertedMarkers", false}, {"MarkerScale", {{"Width", 1.0}, {"Height", 1.0}}}}},
             {"CoordinateSpace", "NoValue"},
             {"RecognizeMarkers", false},
             {"SaveTransformations", false}};
    // A zero camera matrix and no distortion until AttachFileCamera fills them from a recording.
    s["CalibrationSettings"] = json{{"CameraMatrix", Matrix3(kZeros)},
                                    {"DistortionCoefficients", json::array()},
                                    {"FocusLength", -1.0},
                                    {"PixelSize", {{"Width", -1.0}, {"Height", -1.0}}}};
    s["ColorSettings"] = json{{"Iso", 0},
                              {"Exposure", 0.0},
                              {"Resolution", {{"Height", 0}, {"Width", 0}}},
                              {"Gamma", 0.0},
                              {"WhiteBalance",
                               {{"Enabled", false},
                                {"Preset", ""},
                                {"R", 0.0},
                                {"G", 0.0},
                                {"B", 0.0},
                                {"ComputeCustomWhiteBalance", false}}}};
    // This entry holds packed base64 matrices where CalibrationSettings uses decimal-named rows.
    s["ColorCameraCalibrationSettings"] =
        json{{"settings",
              {{"matrix", PackedMatrix3(kZeros)},
               {"distortion_coefficients", json::array()},
               {"focus_length", -1.0},
               {"size", {{"w", -1.0}, {"h", -1.0}}}}},
             {"resolution", {{"w", 0}, {"h", 0}}},
             {"transformation", {{"r", PackedMatrix3(kIdentity)}, {"t", Point(0, 0, 0)}}}};
    s["Drevalith"] = json{{"OperationMode", "NoValue"}, {"LaserPower", -1},         {"LEDPower", 4095},
                          {"MaximumFPS", -1.0},        {"HardwareTrigger", false}, {"HardwareTriggerSignal", "Falling"}};
    s["DrevalithCameraMode"] = json{{"Exposure", -1.0},
                                    {"SamplingTopology", "NoValue"},
                                    {"OutputTopology", "NoValue"},
                                    {"CodingStrategy", "NoValue"},
                                    {"TextureSource", "NoValue"}};
    s["DrevalithScannerMode"] = json{{"ShutterMultiplier", -1},     {"ScanMultiplier", -1},
                                     {"CodingStrategy", "NoValue"}, {"CodingQuality", "NoValue"},
                                     {"TextureSource", "NoValue"},  {"Exposure", -1.0}};
    s["TemperaturesReader"] = json{{"TemperaturesReader", "TempReaderNone"}};
    // GetHWStatus reports this inner value.
    s["TriggerMode"] = json{{"TriggerMode", 3}};
    s["ExportProfile"] = json{{"Name", ""}, {"Content", ""}};
    s["ImportProfile"] = json{{"Name", ""}, {"Content", ""}};
    s["ScanningVolume"] = json{{"CuttingPlanes", json::array()},
                               {"ProjectionGeometry",
                                {{"Origin", Point(0, 0, 0)},
                                 {"TopLeftTangentialVector", Point(0, 0, 0)},
                                 {"TopRightTangentialVector", Point(0, 0, 0)},
                                 {"BottomLeftTangentialVector", Point(0, 0, 0)},
                                 {"BottomRightTangentialVector", Point(0, 0, 0)},
                                 {"TopContourPoints", json::array()},
                                 {"BottomContourPoints", json::array()}}},
                               {"QurenMesh",
                                {{"Vertices", json::array()}, {"Indices", json::array()}, {"PointsPerSection", 0}}}};
    // Profiles and the Supported lists refuse "set", so a "get" answers these empty arrays.
    s["Profiles"] = json::array();
    s["SupportedCapturingModes"] = json::array();
    s["SupportedColorCapturingModes"] = json::array();
    s["SupportedColorExposure"] = json::array();
    s["SupportedSinglePatternExposures"] = json::array();
    s["SupportedColorIso"] = json::array();
    s["SupportedColorWhiteBalancePresets"] = json::array();
    return s;
}

// The list starts with exactly one entry, the virtual device.
Devices::Devices() : list(json::array({VirtualDevice()})) {}

Devices& Devices::Instance()
{
    // Built on first use and shared by every command handler and option.
    static Devices devices;
    return devices;
}

namespace {

bool ReadFixture(const std::string& path, json& fixture, std::string& problem)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Bad JSON parses to a discarded value and a missing file gives empty text, so both end in the
    // same problem.
    fixture = json::parse(text.str(), nullptr, false);
    if (!in || !fixture.is_array())
    {
        problem = "the device fixture " + path + " is not a JSON array";
        return false;
    }
    for (const json& entry : fixture)
    {
        // Lookups compare HWIdentification, so each entry needs it as a string; one bad entry
        // rejects the whole fixture.
        if (!entry.is_object() || !entry.contains("HWIdentification") || !entry["HWIdentification"].is_string())
        {
            problem = "a device in " + path + " has no text \"HWIdentification\"";
            return false;
        }
    }
    return true;
}

} // namespace

bool Devices::LoadLate(const std::string& path, long milliseconds, std::string& problem)
{
    json fixture;
    // The file is read and checked before the lock is taken, and nothing changes on failure.
    if (!ReadFixture(path, fixture, problem))
        return false;
    std::lock_guard<std::mutex> lock(mutex);
    // A later call replaces pending entries that have not yet joined.
    late = std::move(fixture);
    // With 0 ms the entries join on the next lookup or device list.
    lateDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    return true;
}

void Devices::JoinLateEntries()
{
    // Entries join lazily, on the first Find or GetDeviceList at or after the due time, not at the
    // due time itself.
    if (late.empty() || std::chrono::steady_clock::now() < lateDue)
        return;
    for (json& entry : late)
        list.push_back(std::move(entry));
    // Emptying late makes the join happen once.
    late = json::array();
}

bool Devices::Load(const std::string& path, std::string& problem)
{
    json fixture;
    if (!ReadFixture(path, fixture, problem))
        return false;
    std::lock_guard<std::mutex> lock(mutex);
    // The fixture replaces the whole list, virtual device included, and all settings are dropped
    // so a reused id starts from the defaults.
    list = std::move(fixture);
    states.clear();
    return true;
}

json* Devices::Find(const std::string& id)
{
    // Due late entries are joined first, so this very lookup can find them.
    JoinLateEntries();
    // Linear search; with duplicate ids the first entry wins.
    for (json& entry : list)
        if (entry.value("HWIdentification", std::string()) == id)
            return &entry;
    return nullptr;
}

DeviceState& Devices::State(const std::string& id)
{
    // The id is not checked against the list, so callers call Find first. The reference stays
    // valid under later inserts until Load clears the states or DetachFileCamera erases this one.
    auto found = states.find(id);
    if (found == states.end())
    {
        found = states.emplace(id, DeviceState()).first;
        // Built with the id, so the new state's HardwareIdentification setting matches it.
        found->second.settings = DefaultSettings(id);
    }
    return found->second;
}

// Help lines for the options CatalogueOption handles.
const char* const kCatalogueUsage =
    "  --devices FILE        device list fixture: a JSON array of entries in the answer form\n"
    "  --reprojection-fault KIND  spoil \"ReprojectionMap\": short, long, blob, huge\n"
    "  --late-devices FILE MS  entries of a fixture that join the list MS ms after start\n"
    "  --hwstatus-fail-from N  \"GetHWStatus\" answers an error from its N-th call on\n";

// Returns how many arguments the option used, its name included: 2 for most, 3 for --late-devices,
// and 0 for an unknown option or a missing or bad value, which the caller cannot tell apart. For
// argv prog --late-devices late.json 500 with i = 1, argc is 4 and the result is 3.
int CatalogueOption(int argc, char** argv, int i)
{
    const std::string arg = argv[i];
    // Every option here needs a value, so a name in last place returns 0.
    if (i + 1 >= argc)
        return 0;
    const std::string value = argv[i + 1];
    if (arg == "--devices")
    {
        std::string problem;
        // The problem text is dropped; a failing fixture only shows as 0.
        if (!Devices::Instance().Load(value, problem))
            return 0;
        return 2;
    }
    if (arg == "--late-devices")
    {
        if (i + 2 >= argc)
            return 0;
        char* end = nullptr;
        const long milliseconds = std::strtol(argv[i + 2], &end, 10);
        std::string problem;
        // strtol must use the whole text: "500ms" stops at 'm' and is refused, as is a negative
        // delay.
        if (!end || *end != '\0' || milliseconds < 0 || !Devices::Instance().LoadLate(value, milliseconds, problem))
            return 0;
        return 3;
    }
    if (arg == "--hwstatus-fail-from")
    {
        char* end = nullptr;
        const long from = std::strtol(value.c_str(), &end, 10);
        // "3x" and "0" are refused; with 3, GetHWStatus fails from its third call on.
        if (!end || *end != '\0' || from < 1)
            return 0;
        Devices::Instance().hwStatusFailFrom = from;
        return 2;
    }
    if (arg == "--reprojection-fault")
    {
        // Each word maps to one fault kind; any other word returns 0 and leaves the fault
        // unchanged.
        const std::map<std::string, ReprojectionFault> kinds = {{"short", ReprojectionFault::Short},
                                                                {"long", ReprojectionFault::Long},
                                                                {"blob", ReprojectionFault::BlobSize},
                                                                {"huge", ReprojectionFault::Huge}};
        const auto found = kinds.find(value);
        if (found == kinds.end())
            return 0;
        Devices::Instance().reprojectionFault = found->second;
        return 2;
    }
    return 0;
}

} // namespace sim
