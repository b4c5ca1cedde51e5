// The "calibration" command. Its matrices are float matrices {"w", "h", "d"}
// with "d" the Base64 text of w x h little-endian 4-byte floats (absent when
// there are none); the calibration's own matrices are the double form (8
// bytes an element). Its members beside "request" are read from the root of
// the request text. Success is answered with the error text "no error", the
// only one the client accepts for this command.
#include "SimCalibration.h"
#include "SimCommands.h"
#include "SimDevices.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

namespace {

using json = nlohmann::json;

// Chosen by --calibration-fault. Short is applied only in Align; every other answer treats it like
// None.
enum class CalibrationFault
{
    None,
    EmptyError, // the error text "" with the value that would have come
    Error,      // the error text "calibration failed"
    NotJson,    // an answer text that is not JSON
    Short,      // the aligned map's "d" one float short
};

// One process-wide set, filled by CalibrationOption and read by Answered and Align.
struct CalibrationSwitches
{
    CalibrationFault fault = CalibrationFault::None;
    int delayMilliseconds = 0;
};

// A function-local static, so every caller shares one instance, created on first use.
CalibrationSwitches& Switches()
{
    static CalibrationSwitches switches;
    return switches;
}

// The floats of a float matrix, or false with the reason.
bool FloatMatrix(const json& matrix, std::int64_t& width, std::int64_t& height, std::vector<float>& values,
                 std::string& problem)
{
    if (!matrix.is_object() || !matrix.contains("w") || !matrix.contains("h") || !matrix["w"].is_number_integer() ||
        !matrix["h"].is_number_integer())
    {
        problem = "not a matrix with integer w and h";
        return false;
    }
    width = matrix["w"].get<std::int64_t>();
    height = matrix["h"].get<std::int64_t>();
    // With both sides at most 65536, width * height is at most 2^32, so count * 4 fits the 64-bit
    // comparison below.
    if (width < 0 || height < 0 || width > 65536 || height > 65536)
    {
        problem = "size out of range";
        return false;
    }
    const std::int64_t count = width * height;
    values.clear();
    // A zero in either dimension means no elements, and then "d" must be absent, as
    // FloatMatrixJson writes it.
    if (count == 0)
    {
        if (matrix.contains("d"))
        {
            problem = "\"d\" of a matrix without elements";
            return false;
        }
        return true;
    }
    std::string bytes;
    // The decoded bytes must number exactly count * 4. For example, w = 3 and h = 2 need 24 bytes.
    if (!matrix.contains("d") || !matrix["d"].is_string() || !DecodeBase64(matrix["d"].get<std::string>(), bytes) ||
        bytes.size() != static_cast<std::uint64_t>(count) * 4)
    {
        problem = "\"d\" is not " + std::to_string(count) + " floats in Base64";
        return false;
    }
    values.resize(static_cast<std::size_t>(count));
    // The bytes are copied unchanged, so they are read as floats in the host's byte order.
    std::memcpy(values.data(), bytes.data(), bytes.size());
    return true;
}

// "d" is omitted for an empty vector. Under the Short fault, values may hold one fewer float than
// w * h.
json FloatMatrixJson(std::int64_t width, std::int64_t height, const std::vector<float>& values)
{
    json matrix = {{"w", width}, {"h", height}};
    if (!values.empty())
        matrix["d"] = EncodeBase64(std::string(reinterpret_cast<const char*>(values.data()), values.size() * 4));
    return matrix;
}

// Always a 3 x 3 matrix; each caller passes nine doubles.
json DoubleMatrixJson(const std::vector<double>& values)
{
    return {{"w", 3},
            {"h", 3},
            {"d", EncodeBase64(std::string(reinterpret_cast<const char*>(values.data()), values.size() * 8))}};
}

// Every answer that reaches here carries the delay switch, the spoiled ones included; Failed
// answers do not get it.
CommandAnswer Answered(const json& value)
{
    const CalibrationSwitches& switches = Switches();
    CommandAnswer reply;
    switch (switches.fault)
    {
    case CalibrationFault::EmptyError:
        reply.bytes = Answer(value, "");
        break;
    case CalibrationFault::Error:
        reply.bytes = ErrorAnswer("calibration failed");
        break;
    case CalibrationFault::NotJson:
        reply.bytes = "calibration: {not json";
        break;
    default:
        reply.bytes = Answer(value, "no error");
        break;
    }
    reply.delayMilliseconds = switches.delayMilliseconds;
    return reply;
}

CommandAnswer Failed(const std::string& error)
{
    return CommandAnswer{ErrorAnswer(error)};
}

// "init": the calibration is kept as sent, for the device.
CommandAnswer Init(const json& root, DeviceState& state)
{
    // The whole object replaces any earlier calibration of the device and is not checked further.
    const auto calibration = root.find("calibration");
    if (calibration == root.end() || !calibration->is_object())
        return Failed("\"calibration\" is missing or not an object");
    state.calibration = *calibration;
    return Answered(true);
}

// "align": every element of the map plus the stored translation's z.
CommandAnswer Align(const json& root, const DeviceState& state)
{
    // A null stored calibration means "init" has not run for this device.
    if (state.calibration.is_null())
        return Failed("no calibration: \"init\" first");
    // A missing "transformation" or "t" falls back to an empty object, giving a shift of 0.
    // Example: a stored t.z of 2.5 turns a map element of 1.0 into 3.5.
    const json& t = state.calibration.value("transformation", json::object()).value("t", json::object());
    const double shift = t.contains("z") && t["z"].is_number() ? t["z"].get<double>() : 0.0;
    const auto map = root.find("map");
    if (map == root.end())
        return Failed("\"map\" is missing");
    std::int64_t width = 0, height = 0;
    std::vector<float> values;
    std::string problem;
    if (!FloatMatrix(*map, width, height, values, problem))
        return Failed("\"map\": " + problem);
    for (float& value : values)
        value = static_cast<float>(value + shift);
    // The float is dropped after shifting; an empty map is left alone so nothing is popped from an
    // empty vector.
    if (Switches().fault == CalibrationFault::Short && !values.empty())
        values.pop_back();
    return Answered({{"map", FloatMatrixJson(width, height, values)}});
}

// The matrices of a list member (null or an array), or false with the reason.
bool MatrixList(const json& root, const char* name, std::vector<json>& sizes, double& sum, std::string& problem)
{
    // A null list counts as empty. Every float is added to the caller's running sum, which spans
    // the "frames" and "images" calls, and only each matrix's w and h is kept.
    const auto list = root.find(name);
    if (list == root.end())
    {
        problem = std::string("\"") + name + "\" is missing";
        return false;
    }
    if (list->is_null())
        return true;
    if (!list->is_array())
    {
        problem = std::string("\"") + name + "\" is neither null nor an array";
        return false;
    }
    for (const json& matrix : *list)
    {
        std::int64_t width = 0, height = 0;
        std::vector<float> values;
        if (!FloatMatrix(matrix, width, height, values, problem))
        {
            // Names the list and the index of the bad matrix, for example "\"images\" 1: size out
            // of range".
            problem = std::string("\"") + name + "\" " + std::to_string(sizes.size()) + ": " + problem;
            return false;
        }
        for (float value : values)
            sum += value;
        sizes.push_back({{"w", width}, {"h", height}});
    }
    return true;
}

// "get": a calibration made of the request's numbers, so that a test can
// predict every member.
CommandAnswer Get(const json& root)
{
    std::vector<json> frames, images;
    double sum = 0.0;
    std::string problem;
    if (!MatrixList(root, "frames", frames, sum, problem) || !MatrixList(root, "images", images, sum, problem))
        return Failed(problem);
    const auto focal = root.find("focal_length");
    const auto pixel = root.find("pixel_size");
    const auto markers = root.find("markers_positions");
    if (focal == root.end() || !focal->is_number() || pixel == root.end() || !pixel->is_number() ||
        markers == root.end() || !markers->is_string())
        return Failed("\"focal_length\", \"pixel_size\" or \"markers_positions\" is missing or of another kind");
    const double f = focal->get<double>();
    const double p = pixel->get<double>();
    // The resolution comes from the first image only; with no images it is 0 x 0.
    const std::int64_t width = images.empty() ? 0 : images.front()["w"].get<std::int64_t>();
    const std::int64_t height = images.empty() ? 0 : images.front()["h"].get<std::int64_t>();

    json calibration;
    // A camera matrix with its principal point at the image centre. Example: f = 1000 and a first
    // image of 640 x 480 give cx = 320 and cy = 240.
    calibration["settings"]["matrix"] = DoubleMatrixJson({f, 0, width / 2.0, 0, f, height / 2.0, 0, 0, 1});
    // The counts of frames and images and the length of the markers text, followed by fixed
    // values, so a test can check each one.
    calibration["settings"]["distortion_coefficients"] = {static_cast<double>(frames.size()),
                                                          static_cast<double>(images.size()),
                                                          static_cast<double>(markers->get<std::string>().size()),
                                                          0.5, -0.25};
    calibration["settings"]["focus_length"] = f;
    calibration["settings"]["size"] = {{"w", p}, {"h", p}};
    calibration["resolution"] = {{"w", width}, {"h", height}};
    calibration["transformation"]["r"] = DoubleMatrixJson({1, 0, 0, 0, 1, 0, 0, 0, 1});
    // z is the sum of all floats in both lists. If this calibration is later sent with "init",
    // "align" shifts by that sum.
    calibration["transformation"]["t"] = {
        {"x", static_cast<double>(frames.size())}, {"y", static_cast<double>(images.size())}, {"z", sum}};
    return Answered({{"calibration", calibration}});
}

// The parameters and the mode are checked before the device lock is taken. The mode comes from the
// request object, while the command's own members come from the root.
CommandAnswer Calibration(const CommandContext& context)
{
    const json& request = context.request;
    const auto params = request.find("params");
    if (params == request.end() || !params->is_object() || !params->contains("HardwareIdentification") ||
        !(*params)["HardwareIdentification"].is_string())
        return Failed("parameter HardwareIdentification is missing or not a string");
    const std::string id = (*params)["HardwareIdentification"].get<std::string>();
    const auto mode = request.find("mode");
    const std::string name = mode != request.end() && mode->is_string() ? mode->get<std::string>() : std::string();
    if (name != "init" && name != "align" && name != "get")
        return Failed("calibration mode must be init, align or get");
    Devices& devices = Devices::Instance();
    std::unique_lock<std::mutex> lock(devices.mutex);
    if (!devices.Find(id))
        return Failed("unknown device: " + id);
    // "get" lets the lock go early. For "init" and "align", the lock is held until the answer
    // returns, because they touch the device's state.
    if (name == "get")
    {
        // Computed from the request alone: the store is not needed meanwhile.
        lock.unlock();
        return Get(context.root);
    }
    DeviceState& state = devices.State(id);
    return name == "init" ? Init(context.root, state) : Align(context.root, state);
}

const CommandRegistration registration("calibration", Calibration);

} // namespace

// Help lines for the two options that CalibrationOption accepts.
const char* const kCalibrationUsage =
    "  --calibration-fault KIND  spoil \"calibration\" answers: empty-error, error,\n"
    "                        not-json, short (the aligned map one float short)\n"
    "  --calibration-delay-ms N  answer \"calibration\" N ms late\n";

// Returns 2 for an option with a valid value. It returns 0 when no value follows, even for a known
// option.
int CalibrationOption(int argc, char** argv, int i)
{
    if (i + 1 >= argc)
        return 0;
    const std::string arg = argv[i];
    const std::string value = argv[i + 1];
    if (arg == "--calibration-fault")
    {
        const std::map<std::string, CalibrationFault> kinds = {{"empty-error", CalibrationFault::EmptyError},
                                                               {"error", CalibrationFault::Error},
                                                               {"not-json", CalibrationFault::NotJson},
                                                               {"short", CalibrationFault::Short}};
        const auto found = kinds.find(value);
        // An unknown kind is not consumed, so the caller sees a bad value.
        if (found == kinds.end())
            return 0;
        Switches().fault = found->second;
        return 2;
    }
    if (arg == "--calibration-delay-ms")
    {
        char* end = nullptr;
        const long milliseconds = std::strtol(value.c_str(), &end, 10);
        // The whole text must be digits, and the value must lie between 0 and 3600000, so the int
        // cast fits. Example: "250" is accepted, while "25x" and "" are rejected.
        if (!end || *end != '\0' || end == value.c_str() || milliseconds < 0 || milliseconds > 3600000)
            return 0;
        Switches().delayMilliseconds = static_cast<int>(milliseconds);
        return 2;
    }
    return 0;
}

} // namespace sim
