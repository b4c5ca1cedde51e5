/*
 * Builds the std::out_of_range error for a checked grid access at (x, y) and, while constructing
 * it, logs its message through ulog::Crash under the operation's name.
 */
#include <tesk/core/OutOfBounds.h>

#include <kitbase/Log.h>

namespace std_ext {
namespace {

std::string MakeMessage(size_t x, size_t y)
{
    return "Grid element index (" + std::to_string(x) + ", " + std::to_string(y) + ") out of bounds";
}

} // namespace

OutOfBounds::OutOfBounds(size_t x, size_t y, const std::string& operation)
    : std::out_of_range(MakeMessage(x, y))
{
    ulog::Crash(what(), operation);
}

OutOfBounds::OutOfBounds(const OutOfBounds& other) noexcept = default;
OutOfBounds& OutOfBounds::operator=(const OutOfBounds& other) noexcept = default;
OutOfBounds::~OutOfBounds() = default;

} // namespace std_ext
