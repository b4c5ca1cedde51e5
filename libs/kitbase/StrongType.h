#pragma once

#include <string>
#include <utility>

namespace utils {

// A value of T wrapped in a tag type, so that two values of one T with different
// meanings (a log category and a message, say) cannot be swapped by accident.
// Construction is explicit; comparison is that of the wrapped values.
template <typename T, typename Tag>
class StrongType
{
public:
    StrongType() = default;
    explicit StrongType(const T& value) : m_value(value) {}
    explicit StrongType(T&& value) : m_value(std::move(value)) {}

    const T& Get() const { return m_value; }
    T& Get() { return m_value; }

    friend bool operator==(const StrongType& a, const StrongType& b) { return a.m_value == b.m_value; }
    friend bool operator!=(const StrongType& a, const StrongType& b) { return !(a == b); }
    friend bool operator<(const StrongType& a, const StrongType& b) { return a.m_value < b.m_value; }

private:
    T m_value{};
};

} // namespace utils
