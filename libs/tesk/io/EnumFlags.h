#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tesk::io {

// A set of up to eight flags of an enumeration, stored in one byte so that it
// can be written to a file as it is. Flag values of 8 or more do not fit and
// are a programming error.
template <typename EnumT>
class EnumFlags
{
public:
    EnumFlags() = default;
    explicit EnumFlags(uint8_t bits) : m_bits(bits) {}

    void set(EnumT flag)
    {
        m_bits = static_cast<uint8_t>(m_bits | Bit(flag, "set"));
    }

    bool check(EnumT flag) const
    {
        return (m_bits & Bit(flag, "check")) != 0;
    }

    uint8_t GetBits() const { return m_bits; }

private:
    static uint8_t Bit(EnumT flag, const char* operation)
    {
        const auto value = static_cast<unsigned long long>(flag);
        if (value >= 8)
            throw std::logic_error(std::string("EnumFlags Error: attempting to ") + operation +
                                   " a flag with value out of bounds.");
        return static_cast<uint8_t>(1u << value);
    }

    uint8_t m_bits = 0;
};

} // namespace tesk::io
