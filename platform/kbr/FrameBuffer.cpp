/*
 * Builds an OpenGL framebuffer from Settings with colour texture attachments, an optional depth
 * renderbuffer or depth texture, and an optional sample count chosen within driver limits. Create
 * checks sizes, formats, attachment counts and the depth choice before it makes any GL object, so
 * early refusals return nullptr with nothing to release. It then creates and attaches everything
 * while the new framebuffer is bound, checks completeness and restores the draw and read bindings
 * that were current before. The object keeps the framebuffer and renderbuffer names for its
 * destructor and hands out its textures as shared pointers.
 */
#include <kbr/FrameBuffer.h>

#include <kbr/detail/Formats.h>
#include <kbr/detail/Gl.h>

#include <kitbase/Log.h>

#include <algorithm>

using namespace gl;

namespace kbr {

using detail::FromEnum;
using detail::ToEnum;

namespace {

const char* const CREATE = "kbr::FrameBuffer::Create";

GLint Limit(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// The most samples the driver grants for that format (GL_SAMPLES lists them in
// descending order), within the limit for its kind of attachment.
GLint MaxSamples(GLenum target, GLenum format, GLenum kindLimit)
{
    // Asks how many sample counts the format supports, then fetches them all and keeps the
    // largest; a list of 8, 4 and 2 against a kind limit of 4 gives 4.
    GLint count = 0;
    glGetInternalformativ(target, format, GL_NUM_SAMPLE_COUNTS, 1, &count);
    GLint best = 0;
    if (count > 0) {
        std::vector<GLint> samples(static_cast<size_t>(count));
        glGetInternalformativ(target, format, GL_SAMPLES, count, samples.data());
        best = *std::max_element(samples.begin(), samples.end());
    }
    const GLint limit = Limit(kindLimit);
    // When the driver lists no counts, the kind limit alone is returned.
    return best > 0 ? std::min(best, limit) : limit;
}

// Turns a completeness status into its GL name for the log, with the raw number as fallback.
std::string StatusName(GLenum status)
{
    switch (status) {
    case GL_FRAMEBUFFER_UNDEFINED:
        return "GL_FRAMEBUFFER_UNDEFINED";
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
        return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
        return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER:
        return "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER:
        return "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER";
    case GL_FRAMEBUFFER_UNSUPPORTED:
        return "GL_FRAMEBUFFER_UNSUPPORTED";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
        return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
    case GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS:
        return "GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS";
    default:
        return "status " + std::to_string(FromEnum(status));
    }
}

} // namespace

// colors are in attachment order; depthRenderbuffer is nonzero only for depth kind 1 and depth is
// set only for kind 2.
struct FrameBuffer::Impl
{
    GLuint framebuffer = 0;
    GLuint depthRenderbuffer = 0;
    glm::uvec2 resolution{0, 0};
    std::vector<std::shared_ptr<Texture2D>> colors;
    std::shared_ptr<Texture2D> depth;
};

FrameBuffer::FrameBuffer() : m_impl(std::make_unique<Impl>()) {}

// Without a current context the names are left undeleted; the colour and depth textures are held
// by their Texture2D objects and are not deleted here.
FrameBuffer::~FrameBuffer()
{
    if (!detail::HaveContext())
        return;
    if (m_impl->depthRenderbuffer != 0)
        glDeleteRenderbuffers(1, &m_impl->depthRenderbuffer);
    if (m_impl->framebuffer != 0)
        glDeleteFramebuffers(1, &m_impl->framebuffer);
}

std::shared_ptr<FrameBuffer> FrameBuffer::Create(const Settings& s)
{
    if (!detail::RequireContext(CREATE))
        return nullptr;
    // Both limits apply because the size must fit textures and renderbuffers alike.
    const GLint maxSize = std::min(Limit(GL_MAX_TEXTURE_SIZE), Limit(GL_MAX_RENDERBUFFER_SIZE));
    if (s.width == 0 || s.height == 0 || maxSize <= 0 || s.width > static_cast<uint32_t>(maxSize) ||
        s.height > static_cast<uint32_t>(maxSize)) {
        ulog::Fail("Frame buffer size " + std::to_string(s.width) + " x " + std::to_string(s.height) +
                       " is not possible (the limit is " + std::to_string(maxSize) + ").",
                   CREATE);
        return nullptr;
    }
    for (const ColorFormat& format : s.colorFormats)
        if (!format.IsValid()) {
            ulog::Fail("Frame buffer colour format with component type " + std::to_string(format.GetType()) +
                           " and " + std::to_string(format.GetChannels()) + " channels is not supported.",
                       CREATE);
            return nullptr;
        }
    const GLint maxAttachments = std::min(Limit(GL_MAX_COLOR_ATTACHMENTS), Limit(GL_MAX_DRAW_BUFFERS));
    // A negative limit counts as 0, so then any colour attachment is refused.
    if (s.colorFormats.size() > static_cast<size_t>(std::max(maxAttachments, 0))) {
        ulog::Fail("Frame buffer with " + std::to_string(s.colorFormats.size()) +
                       " colour attachments; the limit is " + std::to_string(maxAttachments) + ".",
                   CREATE);
        return nullptr;
    }
    // Kind 0 means no depth attachment, 1 a renderbuffer and 2 a texture, as the branches below
    // use them.
    if (s.depthKind > 2) {
        ulog::Fail("Depth kind " + std::to_string(s.depthKind) + " is not one of 0, 1 and 2.", CREATE);
        return nullptr;
    }
    detail::FormatInfo depthFormat{};
    // The format's sized value and stencil flag drive the depth attachment made below.
    if (s.depthKind != 0 && (!detail::DescribeFormat(s.depthFormat, depthFormat) || !depthFormat.depth)) {
        ulog::Fail("Depth format " + std::to_string(s.depthFormat) + " is not a depth format.", CREATE);
        return nullptr;
    }

    const GLenum colorTarget = s.multisample ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
    GLsizei samples = 1;
    if (s.multisample) {
        // Every attachment needs the same count, so the smallest limit of them all applies.
        GLint allowed = Limit(GL_MAX_SAMPLES);
        for (const ColorFormat& format : s.colorFormats)
            allowed = std::min(allowed, MaxSamples(GL_TEXTURE_2D_MULTISAMPLE, ToEnum(format.GetInternalFormat()),
                                                   format.IsInteger() ? GL_MAX_INTEGER_SAMPLES
                                                                      : GL_MAX_COLOR_TEXTURE_SAMPLES));
        if (s.depthKind == 1)
            allowed = std::min(allowed, MaxSamples(GL_RENDERBUFFER, depthFormat.sized, GL_MAX_SAMPLES));
        else if (s.depthKind == 2)
            allowed = std::min(allowed, MaxSamples(GL_TEXTURE_2D_MULTISAMPLE, depthFormat.sized,
                                                   GL_MAX_DEPTH_TEXTURE_SAMPLES));
        // A driver reporting nothing usable still allows one sample.
        allowed = std::max(allowed, 1);
        // A requested count of 0 counts as 1; 16 requested against 8 allowed logs a warning and
        // uses 8. Without multisampling the count stays 1 and s.samples is ignored.
        samples = static_cast<GLsizei>(std::max<uint32_t>(s.samples, 1));
        if (samples > allowed) {
            ulog::Warn("Sample count " + std::to_string(samples) + " lowered to " + std::to_string(allowed) +
                           ", the most the driver allows for these attachments.",
                       CREATE);
            samples = allowed;
        }
    }

    std::shared_ptr<FrameBuffer> result(new FrameBuffer());
    Impl& impl = *result->m_impl;
    impl.resolution = {s.width, s.height};
    const auto width = static_cast<GLsizei>(s.width);
    const auto height = static_cast<GLsizei>(s.height);

    // Both are saved because binding GL_FRAMEBUFFER below replaces the draw and the read binding
    // together.
    GLint previousDraw = 0, previousRead = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glGenFramebuffers(1, &impl.framebuffer);
    if (impl.framebuffer == 0) {
        ulog::Fail("Could not generate OpenGL frame buffer.", CREATE);
        return nullptr;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, impl.framebuffer);

    // Makes one texture of the frame buffer's kind and attaches it.
    const auto makeTexture = [&](GLenum internalFormat, bool integer, GLenum attachment) {
        GLuint id = 0;
        glGenTextures(1, &id);
        {
            detail::ScopedTexture bound(colorTarget, id);
            if (s.multisample)
                glTexStorage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, internalFormat, width, height, GL_TRUE);
            else {
                glTexStorage2D(GL_TEXTURE_2D, 1, internalFormat, width, height);
                const GLint filter = integer ? static_cast<GLint>(GL_NEAREST) : static_cast<GLint>(GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
            }
        }
        glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, colorTarget, id, 0);
        return std::shared_ptr<Texture2D>(new Texture2D(FromEnum(colorTarget), id, impl.resolution));
    };

    std::vector<GLenum> drawBuffers;
    for (size_t i = 0; i < s.colorFormats.size(); ++i) {
        // Attachment i is GL_COLOR_ATTACHMENT0 + i, and drawBuffers lists them in the same order,
        // so fragment output i writes colour texture i.
        const GLenum attachment = ToEnum(FromEnum(GL_COLOR_ATTACHMENT0) + static_cast<uint32_t>(i));
        impl.colors.push_back(makeTexture(ToEnum(s.colorFormats[i].GetInternalFormat()),
                                          s.colorFormats[i].IsInteger(), attachment));
        drawBuffers.push_back(attachment);
    }
    // A format with stencil goes to the combined depth-stencil attachment point.
    const GLenum depthAttachment = depthFormat.stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    if (s.depthKind == 1) {
        glGenRenderbuffers(1, &impl.depthRenderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, impl.depthRenderbuffer);
        if (s.multisample)
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, depthFormat.sized, width, height);
        else
            glRenderbufferStorage(GL_RENDERBUFFER, depthFormat.sized, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, depthAttachment, GL_RENDERBUFFER, impl.depthRenderbuffer);
    } else if (s.depthKind == 2) {
        impl.depth = makeTexture(depthFormat.sized, false, depthAttachment);
    }

    // With no colour textures, both draw and read buffers are set to none, so neither names an
    // absent colour attachment.
    if (drawBuffers.empty()) {
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    } else {
        glDrawBuffers(static_cast<GLsizei>(drawBuffers.size()), drawBuffers.data());
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    }
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // An incomplete framebuffer is logged but still returned to the caller.
    if (status != GL_FRAMEBUFFER_COMPLETE)
        ulog::Fail("Frame buffer " + std::to_string(s.width) + " x " + std::to_string(s.height) +
                       " is incomplete: " + StatusName(status) + ".",
                   CREATE);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
    return result;
}

// Binds both the draw and the read target; does nothing without a context.
void FrameBuffer::Bind() const
{
    if (!detail::HaveContext())
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, m_impl->framebuffer);
}

// Binds the default framebuffer 0, not whatever was bound before Bind.
void FrameBuffer::Unbind() const
{
    if (!detail::HaveContext())
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

uint32_t FrameBuffer::GetWidth() const
{
    return m_impl->resolution.x;
}

uint32_t FrameBuffer::GetHeight() const
{
    return m_impl->resolution.y;
}

glm::uvec2 FrameBuffer::GetResolution() const
{
    return m_impl->resolution;
}

// Colour attachment i goes to texture unit i; the depth texture is not bound.
void FrameBuffer::BindTextures() const
{
    for (size_t i = 0; i < m_impl->colors.size(); ++i)
        m_impl->colors[i]->Bind(static_cast<uint32_t>(i));
}

std::shared_ptr<Texture> FrameBuffer::GetTexture(std::size_t index) const
{
    return GetTexture2D(index);
}

// An index past the colour attachments is logged and gives nullptr.
std::shared_ptr<Texture2D> FrameBuffer::GetTexture2D(std::size_t index) const
{
    if (index >= m_impl->colors.size()) {
        ulog::Fail("Frame buffer has no colour attachment " + std::to_string(index) + "; it has " +
                       std::to_string(m_impl->colors.size()) + ".",
                   "kbr::FrameBuffer::GetTexture");
        return nullptr;
    }
    return m_impl->colors[index];
}

// Null unless the depth kind was 2.
std::shared_ptr<Texture> FrameBuffer::GetDepthTexture() const
{
    return m_impl->depth;
}

std::shared_ptr<Texture2D> FrameBuffer::GetDepthTexture2D() const
{
    return m_impl->depth;
}

} // namespace kbr
