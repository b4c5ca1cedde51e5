#pragma once

// Field readers and writers shared by the renderer styles' records. A reader
// changes its field only when the stream delivers the whole value, and reads
// booleans through a byte (any stored value other than 0 counts as true;
// copying a byte other than 0 or 1 into a bool would be undefined).

#include <orvo_draw/Material.h>
#include <orvo_draw/RawStream.h>

#include <kitbase/Log.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>

namespace orvo::draw::detail {

template <typename T>
void ReadField(std::istream& in, T& field)
{
    T value;
    std_ext::Read(in, value);
    if (in)
        field = value;
}

inline void ReadField(std::istream& in, bool& field)
{
    uint8_t byte = 0;
    std_ext::Read(in, byte);
    if (in)
        field = byte != 0;
}

inline void WriteBool(std::ostream& out, bool value)
{
    std_ext::Write(out, static_cast<uint8_t>(value ? 1 : 0));
}

// The material's 28 bytes as they lie in memory, padding included.
inline void ReadField(std::istream& in, shader::Material& field)
{
    uint8_t bytes[sizeof(shader::Material)];
    in.read(reinterpret_cast<char*>(bytes), sizeof(bytes));
    if (!in)
        return;
    shader::Material value;
    std::memcpy(&value.color, bytes + offsetof(shader::Material, color), sizeof(value.color));
    std::memcpy(&value.specular, bytes + offsetof(shader::Material, specular), sizeof(float));
    std::memcpy(&value.shininess, bytes + offsetof(shader::Material, shininess), sizeof(float));
    value.metallic = bytes[offsetof(shader::Material, metallic)] != 0;
    value.useLighting = bytes[offsetof(shader::Material, useLighting)] != 0;
    std::memcpy(value.padding0, bytes + offsetof(shader::Material, padding0), sizeof(value.padding0));
    std::memcpy(value.padding1, bytes + offsetof(shader::Material, padding1), sizeof(value.padding1));
    field = value;
}

// Logs a record's problem as an error, except inside Style::ReadFromStreamQuietly
// on this thread, where the reader's result alone reports it.
void ReportRecordProblem(const std::string& message, const std::string& source);

// A body cut short is reported (the fields it reached keep their new values).
inline bool BodyComplete(const std::istream& in, const char* style)
{
    if (in)
        return true;
    ReportRecordProblem(std::string(style) + " record is cut short.",
                        std::string("orvo::draw::") + style + "::ReadFromStream");
    return false;
}

inline bool BodyVersionAccepted(bool accepted, const char* style)
{
    if (!accepted)
        ReportRecordProblem(std::string("Unsupported ") + style + " record version.",
                            std::string("orvo::draw::") + style + "::ReadFromStream");
    return accepted;
}

} // namespace orvo::draw::detail
