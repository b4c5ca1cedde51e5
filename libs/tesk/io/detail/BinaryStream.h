#pragma once

// Little-endian field access for the block container format. Readers of file
// input check every length and count against the bytes that remain in the
// stream before they allocate, so a damaged file can never ask for more memory
// than its own size.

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

// Reads fields of one block or table while counting the bytes left before the
// end of the stream, so every length and count can be checked before anything
// is allocated without asking the stream for its size again (each such query
// costs seeks and a refill of the stream's buffer).
class BoundedInput
{
public:
    // A stream that cannot tell its size has nothing left to read.
    explicit BoundedInput(std::istream& stream) : m_stream(stream), m_left(BytesRemaining(stream).value_or(0)) {}

    std::istream& Stream() { return m_stream; }
    uint64_t Left() const { return m_left; }
    bool CanRead(uint64_t bytes) const { return bytes <= m_left; }

    template <typename T>
    bool Read(T& value)
    {
        if (!CanRead(sizeof(T)) || !ReadValue(m_stream, value))
            return Fail();
        m_left -= sizeof(T);
        return true;
    }

    bool ReadBytes(void* data, uint64_t bytes)
    {
        if (!CanRead(bytes))
            return Fail();
        if (bytes != 0 && !m_stream.read(static_cast<char*>(data), static_cast<std::streamsize>(bytes)))
            return Fail();
        m_left -= bytes;
        return true;
    }

    // A u32-length-prefixed text, the encoding of utils::WriteLengthPrefixedString;
    // like utils::ReadLengthPrefixedString it keeps the bytes up to the first
    // zero byte. False when the length lies or the bytes are missing.
    bool ReadString(std::string& text)
    {
        uint32_t length = 0;
        if (!Read(length) || !CanRead(length))
            return Fail();
        std::string bytes(length, '\0');
        if (!ReadBytes(bytes.data(), length))
            return false;
        const size_t zero = bytes.find('\0');
        if (zero != std::string::npos)
            bytes.resize(zero);
        text = std::move(bytes);
        return true;
    }

    bool Skip(uint64_t bytes)
    {
        if (!CanRead(bytes))
            return Fail();
        m_stream.ignore(static_cast<std::streamsize>(bytes));
        m_left -= bytes;
        return static_cast<bool>(m_stream) || Fail();
    }

    // After another reader (a space or basis record) consumed bytes itself.
    void Resync() { m_left = BytesRemaining(m_stream).value_or(0); }

private:
    bool Fail()
    {
        m_left = 0;
        return false;
    }

    std::istream& m_stream;
    uint64_t m_left;
};

} // namespace tesk::io::detail
