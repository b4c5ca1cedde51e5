#pragma once

// Little-endian field access for the block container format. Readers of file
// input check every length and count against the bytes that remain in the
// stream before they allocate, so a damaged file can never ask for more memory
// than its own size.

#include <tesk/core/SpaceDefinition.h>

#include <cstdint>
#include <cstring>
#include <istream>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>

// The format is little-endian and the fields are moved as memory images, which
// is only right on a little-endian host (every platform the library targets).
#if defined(__BYTE_ORDER__) && defined(__ORDER_LITTLE_ENDIAN__)
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the tesk container format needs a little-endian host");
#endif

namespace tesk::io::detail {

template <typename T>
inline void WriteValue(std::ostream& stream, const T& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    stream.write(reinterpret_cast<const char*>(&value), sizeof(T));
}

// True only when all sizeof(T) bytes arrived; value is untouched otherwise.
template <typename T>
inline bool ReadValue(std::istream& stream, T& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    char bytes[sizeof(T)];
    if (!stream.read(bytes, sizeof(T)))
        return false;
    std::memcpy(&value, bytes, sizeof(T));
    return true;
}

// Bytes between the read position and the end of the stream; empty when the
// stream cannot tell (not seekable or already failed). Leaves the position as
// it was.
inline std::optional<uint64_t> BytesRemaining(std::istream& stream)
{
    if (!stream)
        return std::nullopt;
    const std::istream::pos_type here = stream.tellg();
    if (here == std::istream::pos_type(-1))
        return std::nullopt;
    stream.seekg(0, std::ios::end);
    const std::istream::pos_type end = stream.tellg();
    stream.seekg(here);
    if (end == std::istream::pos_type(-1) || !stream)
        return std::nullopt;
    const std::streamoff left = end - here;
    return left > 0 ? static_cast<uint64_t>(left) : 0u;
}

// count × size without wrapping; empty on overflow.
inline std::optional<uint64_t> CheckedProduct(uint64_t count, uint64_t size)
{
    if (size != 0 && count > std::numeric_limits<uint64_t>::max() / size)
        return std::nullopt;
    return count * size;
}

// Whether `bytes` more bytes can still be read from the stream.
inline bool CanRead(std::istream& stream, uint64_t bytes)
{
    const std::optional<uint64_t> left = BytesRemaining(stream);
    return left && bytes <= *left;
}

// A u32-length-prefixed text (the encoding of the space records) whose length
// is checked against the stream before the text is read. The text ends at its
// first zero byte. False when the length lies or the bytes are missing.
inline bool ReadBoundedString(std::istream& stream, std::string& text)
{
    const std::istream::pos_type start = stream.tellg();
    uint32_t length = 0;
    if (start == std::istream::pos_type(-1) || !ReadValue(stream, length) || !CanRead(stream, length))
        return false;
    stream.seekg(start);
    utils::ReadLengthPrefixedString(text, stream);
    return static_cast<bool>(stream);
}

} // namespace tesk::io::detail
