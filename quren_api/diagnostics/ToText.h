#pragma once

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

} // namespace tav
