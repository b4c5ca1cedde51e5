/*
 * Maps texture internal formats to the sized format their storage uses and to whether they are
 * integer, depth or stencil formats, and keeps a texture bound for the life of an object.
 * DescribeFormat scans one fixed table. BindingQuery chooses the glGet name that ScopedTexture
 * reads in its constructor before binding, and the destructor binds the saved name back to the
 * same target.
 */
#include <kbr/detail/Formats.h>

using namespace gl;

namespace kbr::detail {

bool DescribeFormat(uint32_t internalFormat, FormatInfo& info)
{
    // One table entry: the value matched, the sized format it is stored as, and the three flags
    // copied into FormatInfo in that order.
    struct Row
    {
        GLenum format;
        GLenum sized;
        bool integer;
        bool depth;
        bool stencil;
    };
    // Unsized base formats map to their 8-bit sized forms, depth to 24 bits and depth-stencil to
    // 24 plus 8. Every sized entry maps to itself.
    static const Row TABLE[] = {
        // unsized base formats
        {GL_RED, GL_R8, false, false, false},
        {GL_RG, GL_RG8, false, false, false},
        {GL_RGB, GL_RGB8, false, false, false},
        {GL_RGBA, GL_RGBA8, false, false, false},
        {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT24, false, true, false},
        {GL_DEPTH_STENCIL, GL_DEPTH24_STENCIL8, false, true, true},
        // normalised
        {GL_R8, GL_R8, false, false, false},
        {GL_RG8, GL_RG8, false, false, false},
        {GL_RGB8, GL_RGB8, false, false, false},
        {GL_RGBA8, GL_RGBA8, false, false, false},
        {GL_R16, GL_R16, false, false, false},
        {GL_RG16, GL_RG16, false, false, false},
        {GL_RGB16, GL_RGB16, false, false, false},
        {GL_RGBA16, GL_RGBA16, false, false, false},
        {GL_SRGB8, GL_SRGB8, false, false, false},
        {GL_SRGB8_ALPHA8, GL_SRGB8_ALPHA8, false, false, false},
        {GL_RGB10_A2, GL_RGB10_A2, false, false, false},
        // floating point
        {GL_R16F, GL_R16F, false, false, false},
        {GL_RG16F, GL_RG16F, false, false, false},
        {GL_RGB16F, GL_RGB16F, false, false, false},
        {GL_RGBA16F, GL_RGBA16F, false, false, false},
        {GL_R32F, GL_R32F, false, false, false},
        {GL_RG32F, GL_RG32F, false, false, false},
        {GL_RGB32F, GL_RGB32F, false, false, false},
        {GL_RGBA32F, GL_RGBA32F, false, false, false},
        {GL_R11F_G11F_B10F, GL_R11F_G11F_B10F, false, false, false},
        // integer
        {GL_R8UI, GL_R8UI, true, false, false},
        {GL_RG8UI, GL_RG8UI, true, false, false},
        {GL_RGB8UI, GL_RGB8UI, true, false, false},
        {GL_RGBA8UI, GL_RGBA8UI, true, false, false},
        {GL_R8I, GL_R8I, true, false, false},
        {GL_RGBA8I, GL_RGBA8I, true, false, false},
        {GL_R16UI, GL_R16UI, true, false, false},
        {GL_RGBA16UI, GL_RGBA16UI, true, false, false},
        {GL_R32UI, GL_R32UI, true, false, false},
        {GL_RG32UI, GL_RG32UI, true, false, false},
        {GL_RGB32UI, GL_RGB32UI, true, false, false},
        {GL_RGBA32UI, GL_RGBA32UI, true, false, false},
        {GL_R32I, GL_R32I, true, false, false},
        {GL_RGBA32I, GL_RGBA32I, true, false, false},
        // depth
        {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT16, false, true, false},
        {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT24, false, true, false},
        {GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT32, false, true, false},
        {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT32F, false, true, false},
        {GL_DEPTH24_STENCIL8, GL_DEPTH24_STENCIL8, false, true, true},
        {GL_DEPTH32F_STENCIL8, GL_DEPTH32F_STENCIL8, false, true, true},
    };
    // Linear scan comparing plain integers. For example GL_RGB yields GL_RGB8 with no flags set,
    // and GL_DEPTH_STENCIL yields GL_DEPTH24_STENCIL8 with depth and stencil set.
    for (const Row& row : TABLE)
        if (FromEnum(row.format) == internalFormat) {
            info = {row.sized, row.integer, row.depth, row.stencil};
            return true;
        }
    // Any value not listed returns false and leaves info as it was.
    return false;
}

GLenum BindingQuery(GLenum target)
{
    // Every target other than GL_TEXTURE_2D_MULTISAMPLE is answered with the plain 2D binding
    // query.
    return target == GL_TEXTURE_2D_MULTISAMPLE ? GL_TEXTURE_BINDING_2D_MULTISAMPLE : GL_TEXTURE_BINDING_2D;
}

ScopedTexture::ScopedTexture(GLenum target, GLuint texture) : m_target(target)
{
    // The query has to come before glBindTexture, or it would read back the texture just bound.
    glGetIntegerv(BindingQuery(target), &m_previous);
    glBindTexture(target, texture);
}

ScopedTexture::~ScopedTexture()
{
    // Binds on whichever unit is active when the object dies, so the active unit must stay the
    // same for the object's life.
    glBindTexture(m_target, static_cast<GLuint>(m_previous));
}

} // namespace kbr::detail
