#pragma once

#include <stdexcept>

namespace std_ext {

// Thrown when a switch meets an enumeration value it does not know, which means
// a caller forged the value; it is a programming error, hence a logic_error.
class UnhandledConditionError : public std::logic_error
{
public:
    UnhandledConditionError() : std::logic_error("Unhandled condition.") {}
};

} // namespace std_ext
