/*
 * Checks, writes, reads and compares scanner parameters on top of the intrinsic parameters.
 * Writing and reading handle the base fields first, then this struct's own fields: the resolution
 * as one string "x, y" and the rest as numbers. Reading parses the two resolution parts with a
 * platform-independent 32-bit parser. Equality compares the floats within a tolerance and the
 * resolution exactly.
 */
#include <kitbase/ScannerParams.h>

#include <kitbase/FileType.h>
#include <kitbase/Log.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <cfloat>
#include <cmath>
#include <stdexcept>

namespace utils {

namespace {

// std::stoul as it behaves with a 32-bit unsigned long, so that files give the
// same numbers on every platform: white space skipped, optional sign (a minus
// negates modulo 2^32), decimal digits up to the first other character.
uint32_t ParseUnsigned32(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // A text of only spaces, or a sign with no digit after it, throws here, as std::stoul does.
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
        throw std::invalid_argument("invalid stoul argument");
    uint64_t value = 0;
    bool overflow = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        // Capping at 2^32 keeps value * 10 + 9 inside 64 bits however many digits follow, so a
        // long digit string can never wrap around and pass as a small number.
        if (value > UINT32_MAX)
            overflow = true, value = UINT32_MAX + uint64_t(1);
    }
    if (overflow)
        throw std::out_of_range("stoul argument out of range");
    const auto magnitude = static_cast<uint32_t>(value);
    // Example: "-5" gives 2^32 - 5 = 4294967291, and "-0" gives 0.
    return negative ? static_cast<uint32_t>(0u - magnitude) : magnitude;
}

bool Near(float a, float b)
{
    // This is an absolute tolerance, so values 0.00005 apart count as equal. A NaN is never near
    // anything, so a NaN field makes two parameter sets unequal, even a set compared with itself.
    return std::fabs(a - b) < 1e-4f;
}

// NaN passes on purpose: only values known to be at most epsilon are refused.
bool CheckPositive(float value, const char* key)
{
    // The bound is FLT_EPSILON (about 1.2e-7), so tiny positive values such as 1e-8 are refused as
    // well.
    if (value <= FLT_EPSILON) {
        ulog::Fail(std::string("Scanner parameter \"") + key + "\" must be a positive non-zero value.",
                   "utils::ScannerParams::IsValid");
        return false;
    }
    return true;
}

} // namespace

bool ScannerParams::IsValid() const
{
    bool valid = true;
    if (resolution.x == 0) {
        ulog::Fail("Scanner parameter \"resolution.x\" can not be zero.", "utils::ScannerParams::IsValid");
        valid = false;
    }
    if (resolution.y == 0) {
        ulog::Fail("Scanner parameter \"resolution.y\" can not be zero.", "utils::ScannerParams::IsValid");
        valid = false;
    }
    // Using &= rather than && makes every check run and log; a short-circuit would stop at the
    // first failure. The camera and projector angles have no check, so any value of theirs passes.
    valid &= CheckPositive(fx, "fx");
    valid &= CheckPositive(fy, "fy");
    valid &= CheckPositive(cx, "cx");
    valid &= CheckPositive(cy, "cy");
    valid &= CheckPositive(baseline, "baseline");
    valid &= CheckPositive(projectorFovX, "projector_fovx");
    valid &= CheckPositive(projectorFovY, "projector_fovy");
    valid &= CheckPositive(nearRange, "near_range");
    valid &= CheckPositive(farRange, "far_range");
    return valid;
}

void ScannerParams::AddToJsonNode(nlohmann::json& node) const
{
    IntrinsicParams::AddToJsonNode(node);
    // This writes, for example, "1280, 1024", the form that ReadFromJsonNode splits on ", ".
    node["resolution"] = std::to_string(resolution.x) + ", " + std::to_string(resolution.y);
    node["baseline"] = static_cast<double>(baseline);
    node["camera_angle"] = static_cast<double>(cameraAngle);
    node["projector_angle"] = static_cast<double>(projectorAngle);
    node["projector_fovx"] = static_cast<double>(projectorFovX);
    node["projector_fovy"] = static_cast<double>(projectorFovY);
    node["near_range"] = static_cast<double>(nearRange);
    node["far_range"] = static_cast<double>(farRange);
}

bool ScannerParams::ReadFromJsonNode(const nlohmann::json& node)
{
    IntrinsicParams::ReadFromJsonNode(node);
    // A missing key or a wrong type makes at or get throw a nlohmann::json exception, which
    // Deserialize catches.
    const std::string text = node.at("resolution").get<std::string>();
    const std::vector<std::string> pieces = Split(text, ", ");
    // Text that does not split into exactly two pieces fails before any of this struct's own
    // fields change.
    if (pieces.size() != 2) {
        ulog::Fail("JSON parameter \"resolution\" value can not be parsed to 2D vector.",
                   "korvex::ObjectParams::Deserialize");
        return false;
    }
    // If the second value throws, resolution.x may already hold its new value while the floats are
    // still unchanged.
    resolution.x = ParseUnsigned32(pieces[0]);
    resolution.y = ParseUnsigned32(pieces[1]);
    // A missing float key throws after the earlier fields were assigned, so the object can be left
    // partly updated.
    baseline = node.at("baseline").get<float>();
    cameraAngle = node.at("camera_angle").get<float>();
    projectorAngle = node.at("projector_angle").get<float>();
    projectorFovX = node.at("projector_fovx").get<float>();
    projectorFovY = node.at("projector_fovy").get<float>();
    nearRange = node.at("near_range").get<float>();
    farRange = node.at("far_range").get<float>();
    return true;
}

bool operator==(const ScannerParams& a, const ScannerParams& b)
{
    return static_cast<const IntrinsicParams&>(a) == static_cast<const IntrinsicParams&>(b) &&
           Near(a.baseline, b.baseline) && Near(a.cameraAngle, b.cameraAngle) &&
           Near(a.projectorAngle, b.projectorAngle) && Near(a.projectorFovX, b.projectorFovX) &&
           Near(a.projectorFovY, b.projectorFovY) && Near(a.nearRange, b.nearRange) &&
           Near(a.farRange, b.farRange) && a.resolution.x == b.resolution.x && a.resolution.y == b.resolution.y;
}

bool operator!=(const ScannerParams& a, const ScannerParams& b)
{
    return !(a == b);
}

} // namespace utils
