#pragma once

#include <kbr/kbr_export.h>

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace kbr {

class FrameBuffer;

// An OpenGL texture that this object owns and deletes. Shared by
// std::shared_ptr among its holders; not copyable. GL enumerators are taken as
// their integer values (GL_NEAREST is 9728). The setters act on this texture
// whatever texture is bound, and leave the bindings as they were.
class KBR_EXPORT Texture
{
public:
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Binds to the texture's target on the active texture unit.
    void Bind() const;
    // Binds on that unit and makes unit 0 active again, so code that binds to
    // the active unit afterwards reaches unit 0.
    void Bind(uint32_t unit) const;
    // Binds texture 0 to the texture's target on the active unit.
    void Unbind() const;
    uint32_t GetID() const;

    // Minification and magnification filter alike (GL_NEAREST, GL_LINEAR).
    // Multisample textures have no filters; the call does nothing for them.
    void SetFiltering(int value);
    // Wrapping in both directions (GL_CLAMP_TO_EDGE, GL_CLAMP_TO_BORDER, GL_REPEAT, ...).
    void SetWrapping(int value);
    // glTexParameterfv with that parameter name, e.g. GL_TEXTURE_BORDER_COLOR
    // with four floats.
    void SetParameterfv(uint32_t name, const float* values);

protected:
    Texture(uint32_t target, uint32_t id);

    uint32_t m_target;
    uint32_t m_id;
};

// A two-dimensional texture with one level, or a multisample one when it is an
// attachment of a multisampled frame buffer.
class KBR_EXPORT Texture2D : public Texture
{
public:
    ~Texture2D() override;

    // A texture of that size and sized internal format (GL_RGBA8 is 0x8058;
    // the unsized GL_RED, GL_RG, GL_RGB and GL_RGBA mean their 8-bit forms) with
    // undefined contents. Empty, with a logged error, for a zero size or an
    // unknown format.
    static std::shared_ptr<Texture2D> Create(uint32_t width, uint32_t height, uint32_t internalFormat);
    // Decodes a jpg, png or bmp file (by extension) into an RGBA8 texture whose
    // row 0 is the picture's bottom row. Empty, with a logged error and no
    // exception, for any other kind and for a missing or damaged file. The flag
    // has no meaning here (the callers pass false).
    static std::shared_ptr<Texture2D> CreateFromFile(const std::string& path, bool flag);

    // Replaces the whole texture from rows of tightly packed pixels (no row
    // padding, whatever the unpack state is), row 0 first. format and type are
    // GL's (GL_RGB 0x1907, GL_UNSIGNED_BYTE 0x1401). Refused with a logged error
    // for null data and for multisample textures.
    void SetData(uint32_t format, uint32_t type, const void* rows);

    glm::uvec2 GetResolution() const;

private:
    friend class FrameBuffer;
    Texture2D(uint32_t target, uint32_t id, glm::uvec2 resolution);

    glm::uvec2 m_resolution;
};

} // namespace kbr
