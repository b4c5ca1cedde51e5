/*
 * Reads and writes the binary records of view-area looks: each view-area look nests its resource
 * looks and one camera look, and ReadList/WriteList frame a counted list of view-area looks. Every
 * number passes through little-endian helpers, so the bytes do not depend on the host. The readers
 * reject values the writers never produce: a float that is not finite, a flag byte other than 0 or
 * 1, or a mode out of range. Counts read from the stream are checked against the bytes still left
 * before any loop runs. Reader and writer of each record must keep the same field order.
 */
#include <orvo/core/ViewareaLook.h>

#include <kitbase/Log.h>

#include <cmath>
#include <cstring>
#include <string>

namespace orvo {

namespace {

// Each reader accepts only the exact version its writer stores, and any other value fails the
// read.
constexpr uint32_t RESOURCE_LOOK_VERSION = 0;
constexpr uint32_t CAMERA_LOOK_VERSION = 0;
constexpr uint32_t VIEWAREA_LOOK_VERSION = 3;

// The smallest record of each kind: what a stored count has to leave room for.
constexpr uint64_t MIN_RESOURCE_LOOK_BYTES = 11;
// 4 version bytes, plus three vec3 of 12 bytes each, plus 1 flag byte, plus the 12-byte axis,
// gives 53.
constexpr uint64_t CAMERA_LOOK_BYTES = 53;
// 65 is 4 version bytes, 16 for position, 16 for size, 1 for axes, 4 for grid mode, 4 for grid
// units, 2 sidebar flags, 8 for the two planes, 2 more flags and the 8-byte unit count; a look
// with no units then adds the camera.
constexpr uint64_t MIN_VIEWAREA_LOOK_BYTES = 65 + CAMERA_LOOK_BYTES;

// Little-endian whatever the host, each field written on its own.
void PutU32(std::ostream& stream, uint32_t value)
{
    char bytes[4];
    // Lowest byte first: 0x11223344 is written as 44 33 22 11.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
    stream.write(bytes, 4);
}

void PutU64(std::ostream& stream, uint64_t value)
{
    char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
    stream.write(bytes, 8);
}

void PutFloat(std::ostream& stream, float value)
{
    uint32_t bits = 0;
    // Copies the float's bit pattern into an integer without breaking aliasing rules, so the value
    // reads back bit for bit.
    std::memcpy(&bits, &value, 4);
    PutU32(stream, bits);
}

void PutFlag(std::ostream& stream, bool value)
{
    stream.put(static_cast<char>(value ? 1 : 0));
}

template <typename Vec>
void PutVector(std::ostream& stream, const Vec& v)
{
    // Vec::length() is glm's component count, so a vec3 takes 12 bytes and a vec4 takes 16.
    for (int i = 0; i < Vec::length(); ++i)
        PutFloat(stream, v[i]);
}

bool GetU32(std::istream& stream, uint32_t& value)
{
    unsigned char bytes[4];
    if (!stream.read(reinterpret_cast<char*>(bytes), 4))
        return false;
    // Built from unsigned bytes, so the sign of a char cannot spread into the high bits.
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

bool GetU64(std::istream& stream, uint64_t& value)
{
    unsigned char bytes[8];
    if (!stream.read(reinterpret_cast<char*>(bytes), 8))
        return false;
    value = 0;
    // Runs from bytes[7] down, so bytes[0] lands in the lowest eight bits: 01 followed by seven 00
    // bytes reads as 1.
    for (int i = 7; i >= 0; --i)
        value = value << 8 | bytes[i];
    return true;
}

// No writer stores NaN or an infinity; such a value would enter the scene and
// never leave it (a NaN camera is written back every frame).
bool GetFloat(std::istream& stream, float& value)
{
    uint32_t bits = 0;
    if (!GetU32(stream, bits))
        return false;
    float read = 0.0f;
    std::memcpy(&read, &bits, 4);
    // The four bytes are already consumed when this fails, and value keeps what it held before.
    if (!std::isfinite(read))
        return false;
    value = read;
    return true;
}

// Read as a byte: only 0 and 1 are written, and any other value stored into a
// bool is undefined.
bool GetFlag(std::istream& stream, bool& value)
{
    char byte = 0;
    // A byte of 2 is consumed and the read fails.
    if (!stream.get(byte) || (byte != 0 && byte != 1))
        return false;
    value = byte == 1;
    return true;
}

template <typename Vec>
bool GetVector(std::istream& stream, Vec& v)
{
    // Stops at the first bad component; the components before it are already overwritten.
    for (int i = 0; i < Vec::length(); ++i)
        if (!GetFloat(stream, v[i]))
            return false;
    return true;
}

// Bytes from the read position to the end; -1 when the stream cannot tell
// (then only the reads themselves bound what is taken).
int64_t BytesLeft(std::istream& stream)
{
    // tellg gives -1 when the stream cannot report a position, for example when it is in a failed
    // state.
    const std::istream::pos_type here = stream.tellg();
    if (here == std::istream::pos_type(-1))
        return -1;
    stream.seekg(0, std::ios::end);
    const std::istream::pos_type end = stream.tellg();
    // Goes back to the read position, so measuring the stream consumes nothing.
    stream.seekg(here);
    if (end == std::istream::pos_type(-1) || !stream)
        return -1;
    return static_cast<int64_t>(end - here);
}

// Whether count records of at least recordBytes each, followed by
// trailingBytes, can still be in the stream.
bool CountFits(std::istream& stream, uint64_t count, uint64_t recordBytes, uint64_t trailingBytes = 0)
{
    const int64_t left = BytesLeft(stream);
    // A stream of unknown size passes this check, and short reads still fail record by record.
    if (left < 0)
        return true;
    const uint64_t room = static_cast<uint64_t>(left);
    // The room is compared with trailingBytes first, so the subtraction cannot wrap. Example: with
    // 100 bytes left, 11-byte records and 53 trailing bytes, (100-53)/11 is 4, so a count of 4
    // passes and 5 fails; with 40 bytes left every count fails, 0 included.
    return room >= trailingBytes && count <= (room - trailingBytes) / recordBytes;
}

} // namespace

bool ResourceLook::ReadFromStream(std::istream& stream)
{
    uint32_t version = 0;
    if (!GetU32(stream, version) || version != RESOURCE_LOOK_VERSION)
        return false;
    std::string text;
    if (!ReadString(text, stream))
        return false;
    id = ResourceId(text);
    char mode = 0;
    // Compared as unsigned char, so a byte such as 0xFF, which may be a negative char, is seen as
    // 255 and rejected rather than slipping under the bound.
    if (!stream.get(mode) || static_cast<unsigned char>(mode) > static_cast<unsigned char>(SelectMode::Permanent))
        return false;
    selectMode = static_cast<SelectMode>(mode);
    // The && chain means selectEnabled is read only when reading guiEnabled succeeded.
    return GetFlag(stream, guiEnabled) && GetFlag(stream, selectEnabled);
}

void ResourceLook::WriteToStream(std::ostream& stream)
{
    PutU32(stream, RESOURCE_LOOK_VERSION);
    WriteString(id.ToString(), stream);
    stream.put(static_cast<char>(selectMode));
    PutFlag(stream, guiEnabled);
    PutFlag(stream, selectEnabled);
}

bool CameraLook::ReadFromStream(std::istream& stream)
{
    uint32_t version = 0;
    if (!GetU32(stream, version) || version != CAMERA_LOOK_VERSION)
        return false;
    return GetVector(stream, target) && GetVector(stream, position) && GetVector(stream, up) &&
           GetFlag(stream, fixedRotationEnabled) && GetVector(stream, fixedRotationAxis);
}

void CameraLook::WriteToStream(std::ostream& stream)
{
    PutU32(stream, CAMERA_LOOK_VERSION);
    PutVector(stream, target);
    PutVector(stream, position);
    PutVector(stream, up);
    PutFlag(stream, fixedRotationEnabled);
    PutVector(stream, fixedRotationAxis);
}

bool ViewareaLook::ReadFromStream(std::istream& stream)
{
    uint32_t version = 0;
    if (!GetU32(stream, version) || version != VIEWAREA_LOOK_VERSION)
        return false;
    if (!GetVector(stream, position) || !GetVector(stream, size) || !GetFlag(stream, axes))
        return false;
    // gridMode is already overwritten when a value above 3 is rejected.
    if (!GetU32(stream, gridMode) || gridMode > 3)
        return false;
    if (!GetFloat(stream, gridUnits) || !GetFlag(stream, sidebarEnabled) || !GetFlag(stream, sidebarVisible) ||
        !GetFloat(stream, nearPlane) || !GetFloat(stream, farPlane) || !GetFlag(stream, enableCameraAnimator) ||
        !GetFlag(stream, enableSettings))
        return false;
    uint64_t count = 0;
    // The count comes from the file: checked against what the stream still
    // holds before anything is allocated for it.
    if (!GetU64(stream, count) || !CountFits(stream, count, MIN_RESOURCE_LOOK_BYTES, CAMERA_LOOK_BYTES))
        return false;
    // units is cleared only after the count passes, so a rejected count leaves the earlier units
    // in place.
    units.clear();
    for (uint64_t i = 0; i < count; ++i) {
        ResourceLook unit;
        if (!unit.ReadFromStream(stream))
            return false;
        units.push_back(std::move(unit));
    }
    // The camera is read last, matching the order the writer uses.
    return camera.ReadFromStream(stream);
}

void ViewareaLook::WriteToStream(std::ostream& stream)
{
    PutU32(stream, VIEWAREA_LOOK_VERSION);
    PutVector(stream, position);
    PutVector(stream, size);
    PutFlag(stream, axes);
    PutU32(stream, gridMode);
    PutFloat(stream, gridUnits);
    PutFlag(stream, sidebarEnabled);
    PutFlag(stream, sidebarVisible);
    PutFloat(stream, nearPlane);
    PutFloat(stream, farPlane);
    PutFlag(stream, enableCameraAnimator);
    PutFlag(stream, enableSettings);
    // The count is always stored as a u64, whatever the width of size_t.
    PutU64(stream, static_cast<uint64_t>(units.size()));
    for (ResourceLook& unit : units)
        unit.WriteToStream(stream);
    camera.WriteToStream(stream);
}

std::vector<ViewareaLook> ViewareaLook::ReadList(std::istream& stream)
{
    const char* const source = "orvo::ViewareaLook::ReadList";
    uint64_t count = 0;
    if (!GetU64(stream, count)) {
        ulog::Fail("Stored view-area looks are too short for their count.", source);
        return {};
    }
    // When this fails, BytesLeft was not negative, so the message shows the real byte count.
    if (!CountFits(stream, count, MIN_VIEWAREA_LOOK_BYTES)) {
        ulog::Fail("Stored view-area looks count " + std::to_string(count) + " looks in " +
                       std::to_string(BytesLeft(stream)) + " bytes.",
                   source);
        return {};
    }
    std::vector<ViewareaLook> looks;
    for (uint64_t i = 0; i < count; ++i) {
        ViewareaLook look;
        // The first bad look discards every look already read.
        if (!look.ReadFromStream(stream)) {
            ulog::Fail("Stored view-area look " + std::to_string(i) + " is damaged; no stored look is used.",
                       source);
            return {};
        }
        looks.push_back(std::move(look));
    }
    return looks;
}

void ViewareaLook::WriteList(const std::vector<ViewareaLook>& looks, std::ostream& stream)
{
    PutU64(stream, static_cast<uint64_t>(looks.size()));
    // WriteToStream is not const, so each look is copied for the call.
    for (ViewareaLook look : looks)
        look.WriteToStream(stream);
}

} // namespace orvo
