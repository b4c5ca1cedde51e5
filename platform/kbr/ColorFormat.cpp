/*
 * Maps a component-type code and a channel count to a sized GL internal format through a fixed
 * table, and records whether that format holds integers.
 */
#include <kbr/ColorFormat.h>

#include <kbr/detail/Gl.h>

#include <kitbase/Log.h>

using namespace gl;

namespace kbr {

ColorFormat::ColorFormat(uint32_t type, uint32_t channels) : m_type(type), m_channels(channels)
{
    // One row per component-type code, one column per channel count.
    struct Row
    {
        uint32_t type;
        bool integer;
        GLenum formats[4];
    };
    static const Row TABLE[] = {
        {0, false, {GL_R8, GL_RG8, GL_RGB8, GL_RGBA8}},
        {4, true, {GL_R8UI, GL_RG8UI, GL_RGB8UI, GL_RGBA8UI}},
        {8, true, {GL_R32UI, GL_RG32UI, GL_RGB32UI, GL_RGBA32UI}},
        {11, false, {GL_R32F, GL_RG32F, GL_RGB32F, GL_RGBA32F}},
    };
    // The row is found by type and the column by channels - 1: type 4 with 3 channels gives
    // GL_RGB8UI with integer set.
    if (channels >= 1 && channels <= 4)
        for (const Row& row : TABLE)
            if (row.type == type) {
                m_internalFormat = detail::FromEnum(row.formats[channels - 1]);
                m_integer = row.integer;
                return;
            }
    // Any unmatched pair leaves m_internalFormat at 0, which IsValid reports as invalid.
    ulog::Fail("Colour format with component type " + std::to_string(type) + " and " + std::to_string(channels) +
                   " channels is not supported.",
               "kbr::ColorFormat::ctor");
}

} // namespace kbr
