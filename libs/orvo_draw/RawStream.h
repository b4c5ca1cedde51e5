#pragma once

// Fixed-width values as their raw memory image: sizeof(value) bytes through
// the stream's write and read, no length, no byte swapping. Style records are
// made of these, so they are little endian on every platform we build for.

#include <orvo_draw/orvo_draw_export.h>

#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace std_ext {

template <typename T>
void Write(std::ostream& stream, const T& value)
{
    static_assert(std::is_trivially_copyable<T>::value, "std_ext::Write copies memory images only");
    stream.write(reinterpret_cast<const char*>(&value), sizeof(T));
}

template <typename T>
void Read(std::istream& stream, T& value)
{
    static_assert(std::is_trivially_copyable<T>::value, "std_ext::Read copies memory images only");
    stream.read(reinterpret_cast<char*>(&value), sizeof(T));
}

// A string's memory image is a pointer, never its text: refused at run time
// with the texts callers already know.
inline void Write(std::ostream&, const std::string&)
{
    throw std::invalid_argument(
        "Function std_ext::Write() cannot be used for writing strings. Use std_ext::WriteString() instead.");
}

inline void Read(std::istream&, std::string&)
{
    throw std::invalid_argument(
        "Function std_ext::Read() cannot be used for reading strings. Use std_ext::ReadString() instead.");
}

// A string as an unsigned 32-bit little-endian byte count, then the bytes.
ORVO_DRAW_EXPORT void WriteString(std::ostream& stream, const std::string& text);
// The reverse of WriteString. The text keeps the bytes up to the first zero
// byte, so a text with an embedded zero byte does not come back whole. The
// count comes from outside: a lying count ends in a failed stream and an
// empty text, never in a huge allocation. The caller checks the stream.
ORVO_DRAW_EXPORT void ReadString(std::istream& stream, std::string& text);

} // namespace std_ext
