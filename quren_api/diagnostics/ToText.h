#pragma once

#include <charconv>
#include <sstream>
#include <string>

namespace tav {

// What a fresh string stream with default formatting writes for the value:
// texts as they are, bools as "1" or "0", integers in decimal, pointers as
// addresses.
template <class T>
std::string ToText(const T& value)
{
    std::stringstream stream;
    stream << value;
    return stream.str();
}

namespace detail {

// A default-formatted stream writes an integer as plain decimal digits with a
// leading '-', which is what to_chars writes, without a stream and its locale.
template <class Integer>
std::string DecimalText(Integer value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

} // namespace detail

// The integer kinds that trace lines and messages write most; short and the
// character kinds keep the stream (a char is written as a character).
inline std::string ToText(int value) { return detail::DecimalText(value); }
inline std::string ToText(long value) { return detail::DecimalText(value); }
inline std::string ToText(long long value) { return detail::DecimalText(value); }
inline std::string ToText(unsigned value) { return detail::DecimalText(value); }
inline std::string ToText(unsigned long value) { return detail::DecimalText(value); }
inline std::string ToText(unsigned long long value) { return detail::DecimalText(value); }

} // namespace tav
