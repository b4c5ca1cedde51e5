#pragma once

#include <kbr/kbr_export.h>

#include <cstdint>

namespace kbr {

// The format of one colour attachment: a component-type code and 1 to 4
// channels. Codes: 0 8-bit unsigned normalised, 4 8-bit unsigned integer,
// 8 32-bit unsigned integer, 11 32-bit float. Any other code or channel count
// is refused with a logged error and gives an invalid format, which
// FrameBuffer::Create refuses. A plain value.
class KBR_EXPORT ColorFormat
{
public:
    ColorFormat(uint32_t type, uint32_t channels);

    uint32_t GetType() const { return m_type; }
    uint32_t GetChannels() const { return m_channels; }
    bool IsValid() const { return m_internalFormat != 0; }
    bool IsInteger() const { return m_integer; }
    // The sized GL internal format (GL_RGBA8UI for type 4 with 4 channels), 0 when invalid.
    uint32_t GetInternalFormat() const { return m_internalFormat; }

private:
    uint32_t m_type;
    uint32_t m_channels;
    uint32_t m_internalFormat = 0;
    bool m_integer = false;
};

} // namespace kbr
