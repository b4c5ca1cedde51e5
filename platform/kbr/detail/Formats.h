#pragma once

#include <kbr/detail/Gl.h>

namespace kbr::detail {

struct FormatInfo
{
    gl::GLenum sized;  // the sized internal format storage is made with
    bool integer;      // read with integer samplers; no linear filtering
    bool depth;        // a depth (or depth and stencil) format
    bool stencil;
};

// What a texture internal format means, unsized base formats taken as their
// 8-bit sized forms; false for a value that is no internal format.
bool DescribeFormat(uint32_t internalFormat, FormatInfo& info);

// The texture binding query of a texture target.
gl::GLenum BindingQuery(gl::GLenum target);

// Binds a texture for the life of the object and puts back what was bound to
// that target on the active unit, so that calls on one texture leave the
// caller's bindings alone.
class ScopedTexture
{
public:
    ScopedTexture(gl::GLenum target, gl::GLuint texture);
    ~ScopedTexture();
    ScopedTexture(const ScopedTexture&) = delete;
    ScopedTexture& operator=(const ScopedTexture&) = delete;

private:
    gl::GLenum m_target;
    gl::GLint m_previous = 0;
};

} // namespace kbr::detail
