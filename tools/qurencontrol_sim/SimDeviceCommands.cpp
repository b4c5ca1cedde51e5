// The device and factory commands of the catalogue, and the feature commands
// (the command name is the feature's name, with "mode" "get" or "set").
// Every parameter must be a JSON string under the catalogue's key; anything
// else is answered with an error, as a strict service would.
#include "SimCommands.h"
#include "SimDevices.h"
#include "SimFrames.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;
using sim::CommandAnswer;
using sim::CommandContext;
using sim::DeviceState;
using sim::Devices;

// The text parameter, or false with the error to answer.
bool Text(const json& request, const std::string& key, std::string& value, std::string& error)
{
    // A missing or non-object "params" fails every key, so this cannot read commands that send no
    // parameters.
    const auto params = request.find("params");
    if (params == request.end() || !params->is_object())
    {
        error = "missing parameters";
        return false;
    }
    const auto found = params->find(key);
    if (found == params->end() || !found->is_string())
    {
        error = "parameter " + key + " is missing or not a string";
        return false;
    }
    value = found->get<std::string>();
    return true;
}

// Checks that every listed parameter is a string; the first key's value is
// returned in id.
bool Texts(const json& request, std::initializer_list<const char*> keys, std::string& id, std::string& error)
{
    bool first = true;
    // Keys are checked in order and the first failing one sets error; an empty list succeeds and
    // leaves id untouched.
    for (const char* key : keys)
    {
        std::string value;
        if (!Text(request, key, value, error))
            return false;
        if (first)
            id = value;
        first = false;
    }
    return true;
}

CommandAnswer Error(const std::string& error)
{
    return CommandAnswer{sim::ErrorAnswer(error)};
}

// Runs body on a known device with the store locked.
template <typename Body>
CommandAnswer OnDevice(const CommandContext& context, std::initializer_list<const char*> keys, Body body)
{
    std::string id;
    std::string error;
    // Parameters are checked before the lock is taken, so malformed requests never wait on the
    // store.
    if (!Texts(context.request, keys, id, error))
        return Error(error);
    Devices& devices = Devices::Instance();
    // The body runs with the store mutex held and must not lock devices.mutex again; std::mutex is
    // not recursive.
    std::lock_guard<std::mutex> lock(devices.mutex);
    // Find also joins late fixture entries whose time has come, so a device can become known
    // between two calls.
    if (!devices.Find(id))
        return Error("unknown device: " + id);
    // State creates default settings for an id seen for the first time.
    return body(id, devices.State(id));
}

void RegisterBool(const char* name, std::initializer_list<const char*> keys)
{
    // An initializer_list's elements live only for this call, so they are copied into a vector the
    // handler keeps.
    std::vector<const char*> list(keys);
    sim::RegisterCommand(name, [list, name](const CommandContext& context) {
        std::string error;
        std::string value;
        for (const char* key : list)
            if (!Text(context.request, key, value, error))
                return Error(error);
        // A command with no keys, such as CancelMaintenance, answers true without touching the
        // store.
        if (list.empty())
            return CommandAnswer{sim::Answer(true)};
        Devices& devices = Devices::Instance();
        std::lock_guard<std::mutex> lock(devices.mutex);
        std::string id;
        // The first key already passed the check above, so this read cannot fail.
        Text(context.request, list.front(), id, error);
        if (!devices.Find(id))
            return Error("unknown device: " + id);
        DeviceState& state = devices.State(id);
        const std::string command = name;
        if (command == "StartAcquisition")
            state.acquiring = true;
        else if (command == "StopAcquisition")
            state.acquiring = false;
        // Only the acquisition commands reach the frame publisher, which gets the current output
        // settings and the new flag; the other names just check the device and answer true.
        if (command == "StartAcquisition" || command == "StopAcquisition")
        {
            sim::FramesFor(id).setOutputSettings(state.settings["OutputSettings"]);
            sim::FramesFor(id).setAcquiring(state.acquiring);
        }
        return CommandAnswer{sim::Answer(true)};
    });
}

struct Registrations
{
    Registrations()
    {
        RegisterBool("CancelMaintenance", {});
        for (const char* name : {"LockGUI", "UnlockGUI", "ResetActivePreset", "SaveSettings", "StartAcquisition",
                                 "StopAcquisition"})
            RegisterBool(name, {"HardwareIdentification"});
        // This one names its device under "HWIdentification", not "HardwareIdentification".
        RegisterBool("RebootDevice", {"HWIdentification"});
        // Only the first key names the device; the other three must be strings but are not used.
        RegisterBool("SaveLastOutput", {"HardwareIdentification", "FilePath", "FrameID", "Options"});

        sim::RegisterCommand("GetDeviceList", [](const CommandContext& context) {
            // Parameters are optional here; when "params" is present, "RefreshDeviceDiscovery"
            // must be a string, and a non-object "params" fails through Text.
            const auto params = context.request.find("params");
            if (params != context.request.end())
            {
                std::string value;
                std::string error;
                if (!Text(context.request, "RefreshDeviceDiscovery", value, error))
                    return Error(error);
            }
            Devices& devices = Devices::Instance();
            std::lock_guard<std::mutex> lock(devices.mutex);
            // Late fixture entries due by now are appended before the list is written into the
            // answer.
            devices.JoinLateEntries();
            return CommandAnswer{sim::Answer(devices.list)};
        });

        sim::RegisterCommand("ConnectQuren", [](const CommandContext& context) {
            return OnDevice(context, {"HWIdentification", "QurenType", "IPv4", "Mode"},
                            [](const std::string& id, DeviceState& state) {
                                // The frame index exists before the client is
                                // told its name.
                                std::string problem;
                                if (!sim::FramesFor(id).open("quren_frames_" + id, problem))
                                    return Error(problem);
                                // OnDevice already holds the store mutex, so recordings is read
                                // under it; a file camera's frames go to its publisher here.
                                const auto recorded = Devices::Instance().recordings.find(id);
                                if (recorded != Devices::Instance().recordings.end())
                                    sim::FramesFor(id).setRecording(recorded->second);
                                state.connected = true;
                                json root;
                                root["answer"]["error"] = "";
                                root["answer"]["value"] = true;
                                // The answer is built by hand because Answer has no place for this
                                // extra member naming the frame source.
                                root["answer"]["frame_data_producer"] = "quren_frames_" + id;
                                return CommandAnswer{root.dump(1, '\t')};
                            });
        });

        sim::RegisterCommand("Disconnect", [](const CommandContext& context) {
            std::string flag;
            std::string error;
            if (!Text(context.request, "StopDeviceAcquisition", flag, error))
                return Error(error);
            // Only the exact text "1" stops acquisition; any other string leaves the acquiring
            // flag as it was.
            const bool stop = flag == "1";
            // Here the device is named by "id", and both flags must also be strings.
            return OnDevice(context, {"id", "LogOutDevice", "StopDeviceAcquisition"},
                            [stop](const std::string&, DeviceState& state) {
                                state.connected = false;
                                if (stop)
                                    state.acquiring = false;
                                return CommandAnswer{sim::Answer(true)};
                            });
        });

        sim::RegisterCommand("GetHWStatus", [](const CommandContext& context) {
            {
                // The inner braces release the lock before OnDevice takes it again; holding it
                // across would deadlock on the non-recursive mutex.
                Devices& devices = Devices::Instance();
                std::lock_guard<std::mutex> lock(devices.mutex);
                // The counter grows on every call, even ones that then fail for bad parameters or
                // an unknown device. With a threshold of 3, calls 1 and 2 answer normally and
                // every call from the third on answers the error; 0 or less turns failing off.
                const long call = ++devices.hwStatusCalls;
                if (devices.hwStatusFailFrom > 0 && call >= devices.hwStatusFailFrom)
                    return Error("device status not available");
            }
            return OnDevice(context, {"HardwareIdentification"}, [](const std::string&, DeviceState& state) {
                // The map's operator[] creates missing members, so a settings set without
                // TriggerMode gains a null entry here and answers it.
                const json& trigger = state.settings["TriggerMode"]["TriggerMode"];
                return CommandAnswer{sim::Answer(json{{"Attached", true},
                                                      {"Connected", state.connected},
                                                      {"Acquiring", state.acquiring},
                                                      {"TriggerMode", trigger}})};
            });
        });

        sim::RegisterCommand("StartMaintenance", [](const CommandContext& context) {
            return OnDevice(context, {"HardwareIdentification"}, [](const std::string& id, DeviceState&) {
                return CommandAnswer{sim::Answer(json{{"Status", 0},
                                                      {"LabelCode", 0},
                                                      {"Label", "Maintenance done"},
                                                      {"Message", "Device " + id + " checked"},
                                                      {"TexturePath", ""}})};
            });
        });

        sim::RegisterCommand("TriggerFrame", [](const CommandContext& context) {
            return OnDevice(context, {"HardwareIdentification", "WaitForAccept", "WaitForGrabbingEnd", "CustomMessage"},
                            [](const std::string& id, DeviceState& state) {
                                // The answer is the key the frame is published
                                // under, which its info "index" repeats.
                                sim::FramePublisher& frames = sim::FramesFor(id);
                                // Settings go to the publisher before every frame, so a feature
                                // "set" between triggers affects the next frame.
                                frames.setOutputSettings(state.settings["OutputSettings"]);
                                frames.setCoordinatesSettings(state.settings["CoordinatesSettings"]);
                                const std::uint64_t key = frames.publish();
                                // A zero key from publish means no frame was published; the id
                                // then counts up by one from the previous answer.
                                state.lastFrameId = key ? static_cast<std::int64_t>(key) : state.lastFrameId + 1;
                                return CommandAnswer{sim::Answer(state.lastFrameId)};
                            });
        });

        sim::RegisterCommand("AttachFileCamera", [](const CommandContext& context) {
            std::string name;
            std::string error;
            std::string flag;
            if (!Text(context.request, "FileCameraHWIdentification", name, error) ||
                !Text(context.request, "MultiByteString", flag, error))
                return Error(error);
            // Every "img_N" must be a string, numbered from 0 without gaps.
            const json& params = context.request.at("params");
            std::size_t images = 0;
            for (const auto& [key, value] : params.items())
            {
                // Any key starting with "img_" counts, even "img_x", and its value must be a
                // string.
                if (key.rfind("img_", 0) != 0)
                    continue;
                if (!value.is_string())
                    return Error("parameter " + key + " is not a string");
                ++images;
            }
            // With the count this demands exactly img_0 to img_{n-1}: with img_0 and img_2
            // present, n is 2 and the missing img_1 fails the request.
            for (std::size_t i = 0; i < images; ++i)
                if (!params.contains("img_" + std::to_string(i)))
                    return Error("image parameters are not numbered from img_0");
            // In the order of their numbers (img_10 after img_9), each path a
            // file or a folder of files taken in name order.
            std::vector<sim::RecordedFrame> frames;
            // Files are read before the store is locked, so other commands do not wait on disk
            // reads; any unreadable file fails the attach and no device is added.
            for (std::size_t i = 0; i < images; ++i)
            {
                std::vector<std::string> files;
                std::string problem;
                if (!sim::ListRecordedFiles(params.at("img_" + std::to_string(i)).get<std::string>(), files, problem))
                    return Error(problem);
                for (const std::string& file : files)
                {
                    sim::RecordedFrame frame;
                    if (!sim::ReadRecordedFrameFile(file, frame, problem))
                        return Error(problem);
                    frames.push_back(std::move(frame));
                }
            }
            Devices& devices = Devices::Instance();
            std::lock_guard<std::mutex> lock(devices.mutex);
            // The id comes from a counter that DetachFileCamera does not lower, so a detach does
            // not free its number.
            const std::string id = "FileCamera-" + std::to_string(++devices.fileCameras);
            json entry{{"Name", name},
                       {"Type", "Quren3DScan"},
                       {"HWIdentification", id},
                       {"Status", {{"Attached", true}, {"Ready", true}}},
                       {"FirmwareVersion", ""},
                       {"Variant", ""},
                       {"IsFileCamera", true},
                       {"ipv4", json::array()},
                       {"ipv6", json::array()},
                       {"Port", 0},
                       {"Hostname", ""},
                       {"SensorApiVersion", ""},
                       {"ControllerVersionString", ""},
                       {"ControllerVersionInt", 0},
                       {"DeltaFrameAvailable", false},
                       {"Features", ""}};
            devices.list.push_back(entry);
            // The new state starts from the defaults; calibration, coordinates and resolution then
            // come from the first recorded frame only.
            DeviceState& state = devices.State(id);
            if (!frames.empty())
            {
                const sim::RecordedFrame& first = frames.front();
                json matrix = json::object();
                json rotation = json::object();
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                    {
                        // The frame's 3 x 3 arrays are row-major: element (r, c) is at r * 3 + c,
                        // written under decimal member names like the defaults.
                        matrix[std::to_string(r)][std::to_string(c)] = first.cameraMatrix[r * 3 + c];
                        rotation[std::to_string(r)][std::to_string(c)] = first.rotation[r * 3 + c];
                    }
                json& calibration = state.settings["CalibrationSettings"];
                calibration["CameraMatrix"] = matrix;
                calibration["DistortionCoefficients"] = first.distortion;
                json& coordinates = state.settings["CoordinatesSettings"];
                coordinates["CustomTransformation"] = {
                    {"Rotation", rotation},
                    {"Translation", {{"x", first.translation[0]}, {"y", first.translation[1]}, {"z", first.translation[2]}}}};
                coordinates["CoordinateSpace"] = first.coordinateSpace;
                const json size{{"Width", first.width}, {"Height", first.height}};
                // Resolution sets the size of ReprojectionMap, so after an attach it matches the
                // recorded frames.
                state.settings["Resolution"] = size;
                state.settings["CapturingMode"] = json{{"Resolution", {{"Height", first.height}, {"Width", first.width}}}};
            }
            // With no images the defaults stay and an empty recording is stored, which
            // ConnectQuren still hands to the publisher.
            devices.recordings[id] = std::move(frames);
            return CommandAnswer{sim::Answer(id)};
        });

        sim::RegisterCommand("DetachFileCamera", [](const CommandContext& context) {
            std::string id;
            std::string error;
            if (!Text(context.request, "FileCameraHWIdentification", id, error))
                return Error(error);
            Devices& devices = Devices::Instance();
            std::lock_guard<std::mutex> lock(devices.mutex);
            for (auto it = devices.list.begin(); it != devices.list.end(); ++it)
            {
                // Only entries marked as file cameras match, so the virtual device or a fixture
                // device cannot be detached this way.
                if (it->value("HWIdentification", std::string()) == id && it->value("IsFileCamera", false))
                {
                    // Returning right after erase matters, since the iterator is invalid
                    // afterwards.
                    devices.list.erase(it);
                    devices.states.erase(id);
                    devices.recordings.erase(id);
                    return CommandAnswer{sim::Answer(true)};
                }
            }
            return Error("no file camera " + id);
        });

        // Each key of the default settings becomes one feature command; the "" id only fills a
        // value not used here.
        for (const auto& [name, value] : sim::DefaultSettings(""))
            RegisterFeature(name);
        // ReprojectionMap is not a default settings key; its handler computes the value instead of
        // storing it.
        sim::RegisterCommand("ReprojectionMap", Reprojection);
    }

    // The request form of a "set" turned into the stored (answer) form:
    // params without the identification; lists unwrapped from their
    // one-member objects; single values taken from "string" or "int".
    static json StoredForm(json params)
    {
        // params arrives by value, so erasing leaves the request untouched. Checks go vector,
        // capturingModes, string, int, then the rest: {"HardwareIdentification": "X", "vector":
        // [{"a": 1}, {"b": "q"}, {}]} is stored as [1, "q", null], and {"HardwareIdentification":
        // "X", "int": 5} as 5.
        params.erase("HardwareIdentification");
        if (params.contains("vector") && params["vector"].is_array())
        {
            json list = json::array();
            for (const json& element : params["vector"])
                list.push_back(element.is_object() && !element.empty() ? element.begin().value() : json());
            return list;
        }
        if (params.contains("capturingModes"))
            return params["capturingModes"];
        if (params.contains("string"))
            return params["string"];
        if (params.contains("int"))
            return params["int"];
        return params;
    }

    static void RegisterFeature(const std::string& name)
    {
        // These names answer "get" but refuse "set".
        static const std::set<std::string> readOnly = {"Profiles",
                                                       "ScanningVolume",
                                                       "SupportedCapturingModes",
                                                       "SupportedColorCapturingModes",
                                                       "SupportedColorExposure",
                                                       "SupportedSinglePatternExposures",
                                                       "SupportedColorIso",
                                                       "SupportedColorWhiteBalancePresets",
                                                       "HardwareIdentification"};
        // name is captured by value because the map it came from is a temporary, destroyed once
        // the registration loop ends.
        sim::RegisterCommand(name, [name](const CommandContext& context) {
            const auto mode = context.request.find("mode");
            if (mode == context.request.end() || !mode->is_string() ||
                (*mode != "get" && *mode != "set"))
                return Error("feature command without mode get or set");
            const bool set = *mode == "set";
            // Capturing by reference holds because OnDevice runs the body before this handler
            // returns.
            return OnDevice(context, {"HardwareIdentification"}, [&](const std::string&, DeviceState& state) {
                // The entry already exists from the defaults, so a refused "set" leaves it
                // unchanged.
                json& stored = state.settings[name];
                if (set)
                {
                    if (readOnly.count(name))
                        return Error("feature is read-only: " + name);
                    // OnDevice has already checked that "params" is an object, so at() finds it.
                    stored = StoredForm(context.request.at("params"));
                }
                // A "set" answers the newly stored value, a "get" the current one.
                return CommandAnswer{sim::Answer(stored)};
            });
        });
    }

    // {"Width", "Height", "blob_size"}, a zero byte, then Width x Height
    // elements of three little-endian floats: (column, row, row x Width +
    // column), so a reader can check every element from the size alone.
    static CommandAnswer Reprojection(const CommandContext& context)
    {
        const auto mode = context.request.find("mode");
        // Any mode but "get", a missing one included, is refused as read-only.
        if (mode == context.request.end() || *mode != "get")
            return Error("feature is read-only: ReprojectionMap");
        return OnDevice(context, {"HardwareIdentification"}, [](const std::string&, DeviceState& state) {
            const json& size = state.settings["Resolution"];
            const std::int64_t width = size.value("Width", 0);
            const std::int64_t height = size.value("Height", 0);
            // A zero or negative width or height gives an empty map. The limit below is 1 << 26 =
            // 67,108,864 elements, 805,306,368 bytes.
            const std::int64_t count = width > 0 && height > 0 ? width * height : 0;
            // A resolution set by a test may be anything; the simulator
            // itself stays within a frame's worth of memory.
            if (count > (std::int64_t(1) << 26))
                return Error("resolution too large for a reprojection map");
            // The elements depend on the resolution alone: made once per
            // resolution, and copied once into the answer.
            static std::mutex elementsMutex;
            // The cache is shared by all devices and guarded by its own mutex, taken while
            // devices.mutex is held; any code taking both must keep that order.
            static std::int64_t elementsWidth = -1;
            static std::int64_t elementsHeight = -1;
            static std::string elements;
            std::lock_guard<std::mutex> lock(elementsMutex);
            // Rebuilt only when the resolution differs from the last build. For width 4 and height
            // 2 the count is 8, element 5 is (1, 1, 5) and the tail has 96 bytes. Width is
            // positive whenever count is, so the modulo never divides by zero.
            if (width != elementsWidth || height != elementsHeight)
            {
                elements.assign(static_cast<std::size_t>(count) * 12, '\0');
                for (std::int64_t i = 0; i < count; ++i)
                {
                    const float element[3] = {static_cast<float>(i % width), static_cast<float>(i / width),
                                              static_cast<float>(i)};
                    // The floats are copied in this machine's byte order.
                    std::memcpy(&elements[static_cast<std::size_t>(i) * 12], element, sizeof(element));
                }
                elementsWidth = width;
                elementsHeight = height;
            }
            std::size_t tailSize = elements.size();
            json value{{"Width", width}, {"Height", height}, {"blob_size", count * 12}};
            // The fault is read under the store lock held by OnDevice, and it spoils only this
            // answer, never the cached elements.
            switch (Devices::Instance().reprojectionFault)
            {
            case sim::ReprojectionFault::None:
                break;
            case sim::ReprojectionFault::Short:
                // Short drops the last tail byte, Long adds one, BlobSize claims 12 bytes more
                // than are sent, and Huge replaces the header with 100000 x 100000 and its
                // blob_size while the real tail stays.
                if (tailSize > 0)
                    --tailSize;
                break;
            case sim::ReprojectionFault::Long:
                ++tailSize;
                break;
            case sim::ReprojectionFault::BlobSize:
                value["blob_size"] = count * 12 + 12;
                break;
            case sim::ReprojectionFault::Huge:
                value = json{{"Width", 100000}, {"Height", 100000}, {"blob_size", 100000LL * 100000LL * 12}};
                break;
            }
            const std::string text = sim::Answer(value);
            std::string bytes;
            bytes.reserve(text.size() + 1 + tailSize);
            bytes += text;
            bytes += '\0';
            // At most the cached bytes are copied; resize then pads with zero, which is the Long
            // fault's extra byte, while Short ends one byte early.
            bytes.append(elements, 0, std::min(tailSize, elements.size()));
            bytes.resize(text.size() + 1 + tailSize, '\0'); // the Long fault's extra zero
            return CommandAnswer{std::move(bytes)};
        });
    }
};

// Constructed during static initialization; the registry's function-local map lets this run
// whichever file is initialized first.
const Registrations registrations;

} // namespace
