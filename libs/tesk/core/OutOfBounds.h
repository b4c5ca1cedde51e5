#pragma once

#include <tesk/tesk_export.h>

#include <cstddef>
#include <stdexcept>
#include <string>

namespace std_ext {

// The error of every checked grid access. Constructing one writes a critical
// log line under the operation's name, so an out-of-range access shows in the
// log even when a caller catches it; copies log nothing.
class TESK_EXPORT OutOfBounds : public std::out_of_range
{
public:
    // Message: "Grid element index (x, y) out of bounds".
    OutOfBounds(size_t x, size_t y, const std::string& operation);
    OutOfBounds(const OutOfBounds& other) noexcept;
    OutOfBounds& operator=(const OutOfBounds& other) noexcept;
    ~OutOfBounds() override;
};

} // namespace std_ext
