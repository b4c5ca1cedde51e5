#include <orvo/modules/KeyframeFile.h>

#include <orvo/core/detail/AtomicFile.h>

#include <kitbase/Log.h>

#include <jansson.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace orvo::modules::detail {

namespace {

const char* const SAVE_SOURCE = "orvo::modules::CameraAnimGadget::SaveAnimation";
const char* const LOAD_SOURCE = "orvo::modules::CameraAnimGadget::LoadAnimation";

struct JsonDeleter
{
    void operator()(json_t* json) const { json_decref(json); }
};
using JsonPtr = std::unique_ptr<json_t, JsonDeleter>;

std::string Decimal(float value)
{
    // FLT_MAX with six decimals takes 47 characters.
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%f", static_cast<double>(value));
    return buffer;
}

std::string VectorText(const glm::vec3& v)
{
    return Decimal(v.x) + ", " + Decimal(v.y) + ", " + Decimal(v.z);
}

// One number at the start of the text (leading blanks skipped, the rest of the
// text ignored), as the standard text-to-float conversion reads it, but without
// its exceptions; overflow, NaN and infinity are refused as no number.
std::optional<float> ParseNumber(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    const float value = std::strtof(begin, &end);
    if (end == begin || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<glm::vec3> ParseVector(const std::string& text)
{
    std::vector<float> numbers;
    size_t start = 0;
    while (numbers.size() < 3) {
        const size_t comma = text.find(',', start);
        const std::optional<float> number = ParseNumber(text.substr(start, comma - start));
        if (!number)
            return std::nullopt;
        numbers.push_back(*number);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (numbers.size() < 3)
        return std::nullopt;
    return glm::vec3(numbers[0], numbers[1], numbers[2]);
}

void WarnSkipped(size_t index, const std::string& why)
{
    ulog::Warn("Key frame " + std::to_string(index) + " skipped: " + why, LOAD_SOURCE);
}

} // namespace

bool WriteKeyframeFile(const std::string& path, const CameraTrack& track)
{
    JsonPtr root(json_array());
    for (const CameraTrack::Key& key : track.GetKeyFrames()) {
        const std::string time = Decimal(key.time);
        const std::string position = VectorText(key.value.position);
        const std::string target = VectorText(key.value.target);
        const std::string up = VectorText(key.value.up);
        json_t* element = json_pack("[s,{s:s,s:s,s:s}]", time.c_str(), "position", position.c_str(), "target",
                                    target.c_str(), "up", up.c_str());
        if (element == nullptr || json_array_append_new(root.get(), element) != 0) {
            ulog::Fail("Camera animation save failed!", SAVE_SOURCE);
            return false;
        }
    }
    // Dumped to text first: writing the file in place would truncate the
    // earlier key frames before it is known that the new ones fit on the disk.
    std::unique_ptr<char, decltype(&std::free)> text(json_dumps(root.get(), JSON_INDENT(4)), &std::free);
    const bool written = text != nullptr && orvo::detail::WriteFileAtomically(path, [&text](std::ostream& stream) {
                             stream << text.get();
                         });
    if (!written)
        ulog::Fail("Camera animation save failed!", SAVE_SOURCE);
    return written;
}

bool ReadKeyframeFile(const std::string& path, CameraTrack& track)
{
    track.Clear();
    json_error_t error;
    JsonPtr root(json_load_file(path.c_str(), 0, &error));
    if (!root) {
        // The library names the source "<stream>" once the file is open, and
        // cuts a long path to its end: the message names the file itself.
        ulog::Fail("Camera animation load failed: " + path + " - " + error.text, LOAD_SOURCE);
        return false;
    }
    if (!json_is_array(root.get())) {
        ulog::Warn("Key frames skipped: the file holds no array.", LOAD_SOURCE);
        return true;
    }
    for (size_t i = 0; i < json_array_size(root.get()); ++i) {
        const char* time = nullptr;
        const char* position = nullptr;
        const char* target = nullptr;
        const char* up = nullptr;
        if (json_unpack(json_array_get(root.get(), i), "[s,{s:s,s:s,s:s}]", &time, "position", &position, "target",
                        &target, "up", &up) != 0) {
            WarnSkipped(i, "not a time text and an object of \"position\", \"target\" and \"up\" texts.");
            continue;
        }
        const std::optional<float> t = ParseNumber(time);
        const std::optional<glm::vec3> p = ParseVector(position);
        const std::optional<glm::vec3> c = ParseVector(target);
        const std::optional<glm::vec3> u = ParseVector(up);
        if (!t || !p || !c || !u) {
            WarnSkipped(i, "the time is not a number or a vector holds fewer than three numbers.");
            continue;
        }
        Camera::Pose pose;
        pose.position = *p;
        pose.target = *c;
        pose.up = *u;
        track.InsertKeyFrame(pose, *t);
    }
    return true;
}

} // namespace orvo::modules::detail
