/*
 * Wraps OpenGL textures: Texture holds a target and a texture name, binds them and sets sampling
 * parameters, and deletes the name when destroyed with a context current. Texture2D::Create
 * allocates immutable single-level storage of a checked size and format; CreateFromFile decodes an
 * image, passes it through Create and uploads it with SetData. SetData replaces the whole image
 * after forcing tightly packed unpack state, which it restores afterwards. Most calls return
 * quietly without a current context; invalid arguments are logged.
 */
#include <kbr/Texture.h>

#include <kbr/detail/Formats.h>
#include <kbr/detail/Gl.h>

#include <kitbase/FileType.h>
#include <kitbase/ImageReader.h>
#include <kitbase/Log.h>

using namespace gl;

namespace kbr {

using detail::ScopedTexture;
using detail::ToEnum;

Texture::Texture(uint32_t target, uint32_t id) : m_target(target), m_id(id) {}

Texture::~Texture()
{
    // Id 0 owns nothing; without a context the delete is skipped.
    if (m_id != 0 && detail::HaveContext())
        glDeleteTextures(1, &m_id);
}

void Texture::Bind() const
{
    if (!detail::HaveContext())
        return;
    glBindTexture(ToEnum(m_target), m_id);
}

void Texture::Bind(uint32_t unit) const
{
    if (!detail::HaveContext())
        return;
    // The unit is an offset from GL_TEXTURE0: unit 3 selects GL_TEXTURE0 + 3.
    glActiveTexture(ToEnum(detail::FromEnum(GL_TEXTURE0) + unit));
    glBindTexture(ToEnum(m_target), m_id);
    // Unit 0 is made active again whichever unit was active before the call.
    glActiveTexture(GL_TEXTURE0);
}

void Texture::Unbind() const
{
    if (!detail::HaveContext())
        return;
    glBindTexture(ToEnum(m_target), 0);
}

uint32_t Texture::GetID() const
{
    return m_id;
}

void Texture::SetFiltering(int value)
{
    // Multisample textures take no sampler parameters, so the call is skipped for them.
    if (ToEnum(m_target) == GL_TEXTURE_2D_MULTISAMPLE || m_id == 0 || !detail::HaveContext())
        return;
    ScopedTexture bound(ToEnum(m_target), m_id);
    glTexParameteri(ToEnum(m_target), GL_TEXTURE_MIN_FILTER, value);
    glTexParameteri(ToEnum(m_target), GL_TEXTURE_MAG_FILTER, value);
}

void Texture::SetWrapping(int value)
{
    if (ToEnum(m_target) == GL_TEXTURE_2D_MULTISAMPLE || m_id == 0 || !detail::HaveContext())
        return;
    ScopedTexture bound(ToEnum(m_target), m_id);
    glTexParameteri(ToEnum(m_target), GL_TEXTURE_WRAP_S, value);
    glTexParameteri(ToEnum(m_target), GL_TEXTURE_WRAP_T, value);
}

void Texture::SetParameterfv(uint32_t name, const float* values)
{
    // The null check comes first, so null values are logged even without a context.
    if (!values) {
        ulog::Fail("No values for texture parameter " + std::to_string(name) + ".", "kbr::Texture::SetParameterfv");
        return;
    }
    if (ToEnum(m_target) == GL_TEXTURE_2D_MULTISAMPLE || m_id == 0 || !detail::HaveContext())
        return;
    ScopedTexture bound(ToEnum(m_target), m_id);
    glTexParameterfv(ToEnum(m_target), ToEnum(name), values);
}

Texture2D::Texture2D(uint32_t target, uint32_t id, glm::uvec2 resolution) : Texture(target, id), m_resolution(resolution)
{
}

Texture2D::~Texture2D() = default;

std::shared_ptr<Texture2D> Texture2D::Create(uint32_t width, uint32_t height, uint32_t internalFormat)
{
    static const char* const CALLER = "kbr::Texture2D::Create";
    if (!detail::RequireContext(CALLER))
        return nullptr;
    detail::FormatInfo format{};
    // DescribeFormat fills format.sized, the format given to storage, and format.integer, which
    // picks the filter below.
    if (!detail::DescribeFormat(internalFormat, format)) {
        ulog::Fail("Texture format " + std::to_string(internalFormat) + " is not supported.", CALLER);
        return nullptr;
    }
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // A query that fails to give a positive maximum rejects every size; with a limit of 16384, a
    // width of 20000 is refused.
    if (width == 0 || height == 0 || maxSize <= 0 || width > static_cast<uint32_t>(maxSize) ||
        height > static_cast<uint32_t>(maxSize)) {
        ulog::Fail("Texture size " + std::to_string(width) + " x " + std::to_string(height) +
                       " is not possible (the limit is " + std::to_string(maxSize) + ").",
                   CALLER);
        return nullptr;
    }
    GLuint id = 0;
    glGenTextures(1, &id);
    if (id == 0) {
        ulog::Fail("Could not generate OpenGL texture.", CALLER);
        return nullptr;
    }
    {
        ScopedTexture bound(GL_TEXTURE_2D, id);
        // glTexStorage2D makes the size and format immutable, so SetData can only replace
        // contents.
        glTexStorage2D(GL_TEXTURE_2D, 1, format.sized, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
        // One level only: the default mipmapped minification would leave the
        // texture incomplete, and integer textures cannot be filtered linearly.
        const GLint filter = format.integer ? static_cast<GLint>(GL_NEAREST) : static_cast<GLint>(GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    }
    return std::shared_ptr<Texture2D>(
        new Texture2D(detail::FromEnum(GL_TEXTURE_2D), id, glm::uvec2(width, height)));
}

std::shared_ptr<Texture2D> Texture2D::CreateFromFile(const std::string& path, bool /*flag*/)
{
    static const char* const CALLER = "kbr::Texture2D::CreateFromFile";
    const auto type = fs::GetFileType(path);
    if (!type || (*type != fs::FileType::JPG && *type != fs::FileType::PNG && *type != fs::FileType::BMP)) {
        ulog::Fail("Texture file " + path + " is not a jpg, png or bmp file.", CALLER);
        return nullptr;
    }
    utils::ImageReader reader;
    // Zero dimensions or null data count as a load failure even when LoadFile succeeds.
    if (!reader.LoadFile(path, 4) || !reader.GetData() || reader.GetWidth() == 0 || reader.GetHeight() == 0) {
        ulog::Fail("Could not load texture file " + path + ".", CALLER);
        return nullptr;
    }
    // Sizes beyond the uint32_t range are refused before the casts below, which would otherwise
    // truncate them.
    if (reader.GetWidth() > 0xFFFFFFFFu || reader.GetHeight() > 0xFFFFFFFFu) {
        ulog::Fail("Texture file " + path + " is too large.", CALLER);
        return nullptr;
    }
    auto texture = Create(static_cast<uint32_t>(reader.GetWidth()), static_cast<uint32_t>(reader.GetHeight()),
                          detail::FromEnum(GL_RGBA8));
    // Create has already logged why it failed.
    if (!texture)
        return nullptr;
    // The reader's rows run bottom first, so the picture's bottom row becomes
    // texture row 0, as in GL's own convention.
    texture->SetData(detail::FromEnum(GL_RGBA), detail::FromEnum(GL_UNSIGNED_BYTE), reader.GetData());
    return texture;
}

void Texture2D::SetData(uint32_t format, uint32_t type, const void* rows)
{
    static const char* const CALLER = "kbr::Texture2D::SetData";
    if (!rows) {
        ulog::Fail("No pixel data to upload.", CALLER);
        return;
    }
    // Checked before the context, so a multisample texture is refused with a log even without a
    // context.
    if (ToEnum(m_target) != GL_TEXTURE_2D) {
        ulog::Fail("Pixel data cannot be uploaded to a multisample texture.", CALLER);
        return;
    }
    if (m_id == 0 || !detail::HaveContext())
        return;
    // Rows are tightly packed whatever pixel-store state the caller (or a font
    // loader, or the GUI toolkit) left behind, and come from client memory.
    GLint alignment = 4, rowLength = 0, skipRows = 0, skipPixels = 0, unpackBuffer = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &skipRows);
    glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &skipPixels);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
    // Alignment 1 means no row padding: five RGB bytes pixels make 15-byte rows, which alignment 4
    // would read as 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    // With no unpack buffer bound, rows is read as a client memory pointer rather than a buffer
    // offset.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    {
        ScopedTexture bound(GL_TEXTURE_2D, m_id);
        // The whole level-0 image is replaced, so rows must hold a full width times height pixels.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(m_resolution.x),
                        static_cast<GLsizei>(m_resolution.y), ToEnum(format), ToEnum(type), rows);
    }
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, skipRows);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, skipPixels);
}

glm::uvec2 Texture2D::GetResolution() const
{
    return m_resolution;
}

} // namespace kbr
