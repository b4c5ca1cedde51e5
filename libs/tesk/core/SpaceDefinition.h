#pragma once

// Coordinate bases and spaces. Header code: every library that includes this
// file compiles its own copy, and every source file holds its own instances of
// the standard spaces below. The binary records are part of the block
// container format, so their layout must not change.

#include <kitbase/Log.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <istream>
#include <map>
#include <ostream>
#include <string>

namespace utils {

enum class Axis : uint8_t
{
    PositiveX = 0,
    PositiveY = 1,
    PositiveZ = 2,
    NegativeX = 3,
    NegativeY = 4,
    NegativeZ = 5,
};

enum class SpaceCategory : uint8_t
{
    Custom = 0,
    Camera = 1,
    Marker = 2,
};

enum class LengthUnit : uint8_t
{
    Kilometer = 0,
    Meter = 1,
    Decimeter = 2,
    Centimeter = 3,
    Millimeter = 4,
    Micrometer = 5,
    Nanometer = 6,
    Mile = 7,
    Foot = 8,
    Inch = 9,
};

// Any code outside 0-5 gives the zero vector. The negative axes are negated
// positive ones, so their zero components are negative zeros (visible in JSON).
inline glm::vec3 AxisToVector(Axis axis)
{
    switch (axis)
    {
    case Axis::PositiveX: return glm::vec3(1.0f, 0.0f, 0.0f);
    case Axis::PositiveY: return glm::vec3(0.0f, 1.0f, 0.0f);
    case Axis::PositiveZ: return glm::vec3(0.0f, 0.0f, 1.0f);
    case Axis::NegativeX: return -glm::vec3(1.0f, 0.0f, 0.0f);
    case Axis::NegativeY: return -glm::vec3(0.0f, 1.0f, 0.0f);
    case Axis::NegativeZ: return -glm::vec3(0.0f, 0.0f, 1.0f);
    }
    return glm::vec3(0.0f);
}

// Singular, plural, abbreviation. Throws std::out_of_range for a code outside the table.
inline const std::array<std::string, 3>& GetLengthUnitNames(LengthUnit unit)
{
    // Built once on first use (thread-safe), read-only afterwards.
    static const std::map<LengthUnit, std::array<std::string, 3>> names = {
        {LengthUnit::Kilometer, {"kilometer", "kilometers", "km"}},
        {LengthUnit::Meter, {"meter", "meters", "m"}},
        {LengthUnit::Decimeter, {"decimeter", "decimeters", "dm"}},
        {LengthUnit::Centimeter, {"centimeter", "centimeters", "cm"}},
        {LengthUnit::Millimeter, {"millimeter", "millimeters", "mm"}},
        {LengthUnit::Micrometer, {"micrometer", "micrometers", "um"}},
        {LengthUnit::Nanometer, {"nanometer", "nanometers", "nm"}},
        {LengthUnit::Mile, {"mile", "miles", "mi"}},
        {LengthUnit::Foot, {"foot", "feet", "ft"}},
        {LengthUnit::Inch, {"inch", "inches", "in"}},
    };
    return names.at(unit);
}

// How many of the unit make one metre. Throws std::out_of_range for a code outside the table.
inline float GetUnitsPerMeter(LengthUnit unit)
{
    static const std::map<LengthUnit, float> factors = {
        {LengthUnit::Kilometer, 0.001f},
        {LengthUnit::Meter, 1.0f},
        {LengthUnit::Decimeter, 10.0f},
        {LengthUnit::Centimeter, 100.0f},
        {LengthUnit::Millimeter, 1000.0f},
        {LengthUnit::Micrometer, 1e6f},
        {LengthUnit::Nanometer, 1e9f},
        {LengthUnit::Mile, 0.000621371192f},
        {LengthUnit::Foot, 3.2808399f},
        {LengthUnit::Inch, 39.370079f},
    };
    return factors.at(unit);
}

// Each component printed with "%f"; negative zeros keep their sign.
inline std::string Vec3ToString(const glm::vec3& v, const std::string& separator)
{
    std::string result;
    for (int i = 0; i < 3; ++i)
    {
        char buffer[64];
        std::snprintf(buffer, sizeof(buffer), "%f", static_cast<double>(v[i]));
        if (i > 0)
            result += separator;
        result += buffer;
    }
    return result;
}

// The byte count as an unsigned 32-bit little-endian number, then the bytes.
inline void WriteLengthPrefixedString(const std::string& text, std::ostream& stream)
{
    const uint32_t count = static_cast<uint32_t>(text.size());
    const char prefix[4] = {static_cast<char>(count & 0xFFu), static_cast<char>((count >> 8) & 0xFFu),
                            static_cast<char>((count >> 16) & 0xFFu), static_cast<char>((count >> 24) & 0xFFu)};
    stream.write(prefix, 4);
    stream.write(text.data(), static_cast<std::streamsize>(count));
}

// The reverse of WriteLengthPrefixedString; the text keeps the bytes up to the
// first zero byte. A count that cannot be read counts as 0. The count comes
// from the file, so the bytes are read in bounded chunks: a lying count ends
// in a failed stream and an empty text, never in a huge allocation. The
// caller checks the stream's state.
inline void ReadLengthPrefixedString(std::string& text, std::istream& stream)
{
    unsigned char prefix[4] = {0, 0, 0, 0};
    uint32_t count = 0;
    if (stream.read(reinterpret_cast<char*>(prefix), 4))
        count = uint32_t(prefix[0]) | uint32_t(prefix[1]) << 8 | uint32_t(prefix[2]) << 16 | uint32_t(prefix[3]) << 24;
    std::string bytes;
    constexpr uint32_t CHUNK = 1u << 16;
    while (count > 0)
    {
        const uint32_t step = std::min(count, CHUNK);
        const size_t offset = bytes.size();
        bytes.resize(offset + step);
        if (!stream.read(&bytes[offset], step))
        {
            text.clear();
            return;
        }
        count -= step;
    }
    text = bytes.substr(0, bytes.find('\0'));
}

// How a coordinate triple is read: which axis is up, which forward, and the
// rule that gives the third. Plain value; copies copy every field.
struct BasisDefinition
{
    std::string id = "custom";
    Axis up = Axis::PositiveY;
    Axis forward = Axis::PositiveZ;
    // Exactly 1 is right-handed for the matrix; JSON calls every non-zero value "right".
    uint8_t handedness = 1;

    // Columns side, up, forward.
    glm::mat3 GetBasisMatrix() const
    {
        const glm::vec3 u = AxisToVector(up);
        const glm::vec3 f = AxisToVector(forward);
        const glm::vec3 s = handedness == 1 ? glm::cross(u, f) : glm::cross(f, u);
        return glm::mat3(s, u, f);
    }

    // Maps coordinates read in this basis to coordinates read in the other.
    // Ids do not take part. A basis with parallel or unknown axes is singular
    // and gives a non-finite matrix.
    glm::mat3 GetConversionTo(const BasisDefinition& other) const
    {
        if (up == other.up && forward == other.forward && handedness == other.handedness)
            return glm::mat3(1.0f);
        return other.GetBasisMatrix() * glm::inverse(GetBasisMatrix());
    }

    // Record version 1: version byte, length-prefixed id, up, forward, handedness.
    virtual std::ostream& WriteToStream(std::ostream& stream) const
    {
        stream.put(static_cast<char>(1));
        WriteLengthPrefixedString(id, stream);
        stream.put(static_cast<char>(up));
        stream.put(static_cast<char>(forward));
        stream.put(static_cast<char>(handedness));
        return stream;
    }

    // Sets "id", "up", "forward", "handedness" in a JSON object (a null value
    // becomes one; any other value makes the JSON library throw).
    virtual void ToJson(nlohmann::json& json) const
    {
        json["id"] = id;
        json["up"] = Vec3ToString(AxisToVector(up), ", ");
        json["forward"] = Vec3ToString(AxisToVector(forward), ", ");
        json["handedness"] = handedness != 0 ? "right" : "left";
    }

    // Version 0 has no id and keeps ours. False for a newer version (only its
    // byte is consumed) or a record cut short; fields read before the failure stay.
    virtual bool ReadFromStream(std::istream& stream)
    {
        const char* source = "utils::BasisDefinition::ReadFromStream";
        char version = 0;
        if (!stream.get(version))
        {
            ulog::Fail("Basis record is truncated.", source);
            return false;
        }
        if (static_cast<uint8_t>(version) > 1)
        {
            ulog::Fail("Unsupported basis record version " + std::to_string(static_cast<uint8_t>(version)) + ".",
                       source);
            return false;
        }
        if (version == 1)
        {
            std::string text;
            ReadLengthPrefixedString(text, stream);
            if (!stream)
            {
                ulog::Fail("Basis record is truncated.", source);
                return false;
            }
            id = text;
        }
        char bytes[3];
        for (int i = 0; i < 3; ++i)
        {
            if (!stream.get(bytes[i]))
            {
                ulog::Fail("Basis record is truncated.", source);
                return false;
            }
            if (i == 0)
                up = static_cast<Axis>(bytes[0]);
            else if (i == 1)
                forward = static_cast<Axis>(bytes[1]);
            else
                handedness = static_cast<uint8_t>(bytes[2]);
        }
        return true;
    }
};

// A basis with a length unit and a category. The default space: id "custom",
// +Y up, +Z forward, right-handed, custom, millimetres.
struct SpaceDefinition : BasisDefinition
{
    SpaceCategory category = SpaceCategory::Custom;
    LengthUnit units = LengthUnit::Millimeter;

    using BasisDefinition::GetConversionTo;

    // The basis conversion with the unit scale folded in; identity when units,
    // category and basis agree. Throws std::out_of_range for an unknown unit.
    glm::mat3 GetConversionTo(const SpaceDefinition& other) const
    {
        if (units == other.units && category == other.category && up == other.up && forward == other.forward &&
            handedness == other.handedness)
            return glm::mat3(1.0f);
        const float from = GetUnitsPerMeter(units);
        const float to = GetUnitsPerMeter(other.units);
        const float k = to / from;
        const glm::mat3 scale(glm::scale(glm::mat4(1.0f), glm::vec3(k)));
        return scale * BasisDefinition::GetConversionTo(other);
    }

    // The basis record, then space version 2, units, category (units first).
    std::ostream& WriteToStream(std::ostream& stream) const override
    {
        BasisDefinition::WriteToStream(stream);
        stream.put(static_cast<char>(2));
        stream.put(static_cast<char>(units));
        stream.put(static_cast<char>(category));
        return stream;
    }

    // "category" is empty for an unknown code; an unknown unit throws
    // std::out_of_range after every other key is set.
    void ToJson(nlohmann::json& json) const override
    {
        BasisDefinition::ToJson(json);
        switch (category)
        {
        case SpaceCategory::Custom: json["category"] = "custom"; break;
        case SpaceCategory::Camera: json["category"] = "camera"; break;
        case SpaceCategory::Marker: json["category"] = "marker"; break;
        default: json["category"] = ""; break;
        }
        json["units"] = GetLengthUnitNames(units)[2];
    }

    // Space version 0 carries its id after the version byte; versions 0 and 1
    // have no category byte and leave ours.
    bool ReadFromStream(std::istream& stream) override
    {
        const char* source = "utils::SpaceDefinition::ReadFromStream";
        if (!BasisDefinition::ReadFromStream(stream))
            return false;
        char version = 0;
        if (!stream.get(version))
        {
            ulog::Fail("Space record is truncated.", source);
            return false;
        }
        if (static_cast<uint8_t>(version) > 2)
        {
            ulog::Fail("Unsupported space record version " + std::to_string(static_cast<uint8_t>(version)) + ".",
                       source);
            return false;
        }
        if (version == 0)
        {
            std::string text;
            ReadLengthPrefixedString(text, stream);
            if (!stream)
            {
                ulog::Fail("Space record is truncated.", source);
                return false;
            }
            id = text;
        }
        char byte = 0;
        if (!stream.get(byte))
        {
            ulog::Fail("Space record is truncated.", source);
            return false;
        }
        units = static_cast<LengthUnit>(byte);
        if (version == 2)
        {
            if (!stream.get(byte))
            {
                ulog::Fail("Space record is truncated.", source);
                return false;
            }
            category = static_cast<SpaceCategory>(byte);
        }
        return true;
    }
};

inline SpaceDefinition MakeStandardSpace(const char* id, Axis up, Axis forward, SpaceCategory category,
                                         LengthUnit units)
{
    SpaceDefinition space;
    space.id = id;
    space.up = up;
    space.forward = forward;
    space.handedness = 1;
    space.category = category;
    space.units = units;
    return space;
}

inline SpaceDefinition MakeQurenMarkerSpace()
{
    return MakeStandardSpace("Quren Marker", Axis::PositiveZ, Axis::NegativeX, SpaceCategory::Marker,
                             LengthUnit::Millimeter);
}

inline SpaceDefinition MakeTeskMarkerSpace()
{
    return MakeStandardSpace("TESK Marker", Axis::PositiveY, Axis::PositiveZ, SpaceCategory::Marker,
                             LengthUnit::Meter);
}

inline SpaceDefinition MakeQurenCameraSpace()
{
    return MakeStandardSpace("Quren Camera", Axis::NegativeY, Axis::PositiveZ, SpaceCategory::Camera,
                             LengthUnit::Millimeter);
}

inline SpaceDefinition MakeTeskCameraSpace()
{
    return MakeStandardSpace("TESK Camera", Axis::PositiveY, Axis::NegativeZ, SpaceCategory::Camera,
                             LengthUnit::Meter);
}

// Per source file copies (internal linkage), built in this order at load;
// nothing compares their addresses.
static const SpaceDefinition QUREN_MARKER_SPACE = MakeQurenMarkerSpace();
static const SpaceDefinition TESK_MARKER_SPACE = MakeTeskMarkerSpace();
static const SpaceDefinition QUREN_CAMERA_SPACE = MakeQurenCameraSpace();
static const SpaceDefinition TESK_CAMERA_SPACE = MakeTeskCameraSpace();

// Keyed by id; the block reader resolves stored space ids through it.
static const std::map<std::string, SpaceDefinition> STANDARD_SPACES = {
    {QUREN_MARKER_SPACE.id, QUREN_MARKER_SPACE},
    {QUREN_CAMERA_SPACE.id, QUREN_CAMERA_SPACE},
    {TESK_MARKER_SPACE.id, TESK_MARKER_SPACE},
    {TESK_CAMERA_SPACE.id, TESK_CAMERA_SPACE},
};

} // namespace utils
