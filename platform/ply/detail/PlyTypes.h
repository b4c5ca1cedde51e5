#pragma once

#include <ply/Ply.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#if defined(_MSC_VER)
#include <stdlib.h>
#endif

namespace ply::detail {

// The eight storages behind the sixteen type codes.
enum class Storage : std::uint8_t { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64 };

// Counts and lengths are handed out as `long`, which holds 32 bits on some of
// the platforms this code serves; anything larger is refused instead of wrapped.
constexpr long MAX_COUNT = 2147483647L;

inline bool IsScalarType(int type) {
    return type >= PLY_INT8 && type <= PLY_DOUBLE;
}

inline Storage StorageOf(e_ply_type type) {
    return static_cast<Storage>(static_cast<int>(type) % 8);
}

inline bool IsIntegerType(int type) {
    if (!IsScalarType(type)) {
        return false;
    }
    Storage s = StorageOf(static_cast<e_ply_type>(type));
    return s != Storage::Float32 && s != Storage::Float64;
}

inline std::size_t SizeOf(Storage s) {
    switch (s) {
        case Storage::Int8:
        case Storage::UInt8: return 1;
        case Storage::Int16:
        case Storage::UInt16: return 2;
        case Storage::Int32:
        case Storage::UInt32:
        case Storage::Float32: return 4;
        case Storage::Float64: return 8;
    }
    return 0;
}

// Header words in the order of e_ply_type.
inline const char *TypeWord(e_ply_type type) {
    static const char *const WORDS[] = {"int8",  "uint8", "int16", "uint16", "int32", "uint32",
                                        "float32", "float64", "char", "uchar", "short", "ushort",
                                        "int",   "uint",  "float", "double", "list"};
    int t = static_cast<int>(type);
    return (t >= PLY_INT8 && t <= PLY_LIST) ? WORDS[t] : "?";
}

// Returns PLY_LIST for "list"; -1 for a word that names no type.
int TypeFromWord(const char *word, std::size_t length);

// Converts `value` to what `s` holds. Integers are truncated toward zero;
// NaN, infinities and values past the type's range are refused because a cast
// would silently wrap them (or be undefined).
inline bool FitsStorage(Storage s, double value) {
    double lo = 0.0, hi = 0.0;
    switch (s) {
        case Storage::Int8: lo = -128.0; hi = 127.0; break;
        case Storage::UInt8: lo = 0.0; hi = 255.0; break;
        case Storage::Int16: lo = -32768.0; hi = 32767.0; break;
        case Storage::UInt16: lo = 0.0; hi = 65535.0; break;
        case Storage::Int32: lo = -2147483648.0; hi = 2147483647.0; break;
        case Storage::UInt32: lo = 0.0; hi = 4294967295.0; break;
        case Storage::Float32:
            // NaN and infinities have float forms; only finite overflow is lost.
            return !(std::isfinite(value) &&
                     std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()));
        case Storage::Float64: return true;
    }
    if (std::isnan(value)) {
        return false;
    }
    double t = std::trunc(value);
    return t >= lo && t <= hi;
}

#if defined(_MSC_VER)
inline std::uint16_t Swap16(std::uint16_t v) { return _byteswap_ushort(v); }
inline std::uint32_t Swap32(std::uint32_t v) { return _byteswap_ulong(v); }
inline std::uint64_t Swap64(std::uint64_t v) { return _byteswap_uint64(v); }
#else
inline std::uint16_t Swap16(std::uint16_t v) { return __builtin_bswap16(v); }
inline std::uint32_t Swap32(std::uint32_t v) { return __builtin_bswap32(v); }
inline std::uint64_t Swap64(std::uint64_t v) { return __builtin_bswap64(v); }
#endif

// Loads one stored value; `Swap` is true when the file's byte order is not
// this machine's. memcpy keeps unaligned rows legal.
template <bool Swap>
inline double Load(const char *p, Storage s) {
    switch (s) {
        case Storage::Int8: return static_cast<std::int8_t>(*p);
        case Storage::UInt8: return static_cast<std::uint8_t>(*p);
        case Storage::Int16: {
            std::uint16_t u;
            std::memcpy(&u, p, 2);
            if (Swap) u = Swap16(u);
            return static_cast<std::int16_t>(u);
        }
        case Storage::UInt16: {
            std::uint16_t u;
            std::memcpy(&u, p, 2);
            if (Swap) u = Swap16(u);
            return u;
        }
        case Storage::Int32: {
            std::uint32_t u;
            std::memcpy(&u, p, 4);
            if (Swap) u = Swap32(u);
            return static_cast<std::int32_t>(u);
        }
        case Storage::UInt32: {
            std::uint32_t u;
            std::memcpy(&u, p, 4);
            if (Swap) u = Swap32(u);
            return u;
        }
        case Storage::Float32: {
            std::uint32_t u;
            std::memcpy(&u, p, 4);
            if (Swap) u = Swap32(u);
            float f;
            std::memcpy(&f, &u, 4);
            return f;
        }
        case Storage::Float64: {
            std::uint64_t u;
            std::memcpy(&u, p, 8);
            if (Swap) u = Swap64(u);
            double d;
            std::memcpy(&d, &u, 8);
            return d;
        }
    }
    return 0.0;
}

// Stores a value that FitsStorage accepted; returns the byte count.
template <bool Swap>
inline std::size_t Store(char *p, Storage s, double value) {
    switch (s) {
        case Storage::Int8: *p = static_cast<char>(static_cast<std::int8_t>(value)); return 1;
        case Storage::UInt8: *p = static_cast<char>(static_cast<std::uint8_t>(value)); return 1;
        case Storage::Int16:
        case Storage::UInt16: {
            std::uint16_t u = s == Storage::Int16
                                  ? static_cast<std::uint16_t>(static_cast<std::int16_t>(value))
                                  : static_cast<std::uint16_t>(value);
            if (Swap) u = Swap16(u);
            std::memcpy(p, &u, 2);
            return 2;
        }
        case Storage::Int32:
        case Storage::UInt32: {
            std::uint32_t u = s == Storage::Int32
                                  ? static_cast<std::uint32_t>(static_cast<std::int32_t>(value))
                                  : static_cast<std::uint32_t>(value);
            if (Swap) u = Swap32(u);
            std::memcpy(p, &u, 4);
            return 4;
        }
        case Storage::Float32: {
            float f = static_cast<float>(value);
            std::uint32_t u;
            std::memcpy(&u, &f, 4);
            if (Swap) u = Swap32(u);
            std::memcpy(p, &u, 4);
            return 4;
        }
        case Storage::Float64: {
            std::uint64_t u;
            std::memcpy(&u, &value, 8);
            if (Swap) u = Swap64(u);
            std::memcpy(p, &u, 8);
            return 8;
        }
    }
    return 0;
}

inline bool MachineIsLittleEndian() {
    const std::uint16_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

} // namespace ply::detail
