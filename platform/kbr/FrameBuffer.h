#pragma once

#include <kbr/ColorFormat.h>
#include <kbr/Texture.h>
#include <kbr/kbr_export.h>

#include <glm/vec2.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kbr {

// An off-screen frame buffer whose colour attachments are textures. Made by
// Create and shared by std::shared_ptr; it owns its GL objects, but each
// attachment texture is shared, so a texture a caller took stays valid after the
// frame buffer is gone. Used on the thread whose context is current.
class KBR_EXPORT FrameBuffer
{
public:
    // Members in this order; callers fill them positionally.
    struct Settings
    {
        uint32_t width = 1;
        uint32_t height = 1;
        // Multisample textures (and depth storage), even for one sample, so that
        // the programs reading them always use multisample samplers. Textures
        // use fixed sample locations.
        bool multisample = false;
        // Used only with multisample. Above what the driver allows for an
        // attachment's kind the count is lowered to that maximum and logged;
        // the driver may round a count up, and what it granted is the real count.
        uint32_t samples = 1;
        // 0 no depth, 1 a depth attachment that cannot be sampled, 2 a depth
        // texture that can (GetDepthTexture).
        uint32_t depthKind = 0;
        // A GL depth format: GL_DEPTH_COMPONENT24 is 33190, GL_DEPTH_COMPONENT32F 36012.
        uint32_t depthFormat = 33190;
        // One colour attachment per entry, attachment i drawn by output i.
        std::vector<ColorFormat> colorFormats;
    };

    // Makes the frame buffer with draw buffers for all its attachments. Empty,
    // with a logged error, for a zero size, an invalid colour format or an
    // unknown depth kind or format; an incomplete result is logged with its status.
    static std::shared_ptr<FrameBuffer> Create(const Settings& settings);
    ~FrameBuffer();
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    // Binds for drawing and reading; the viewport is the caller's.
    void Bind() const;
    // Binds frame buffer 0, the window's.
    void Unbind() const;

    uint32_t GetWidth() const;
    uint32_t GetHeight() const;
    glm::uvec2 GetResolution() const;

    // Colour attachment i on texture unit i, for a program that reads them;
    // unit 0 is active afterwards.
    void BindTextures() const;

    // Colour attachment i; empty, with a logged error, for an index out of range.
    std::shared_ptr<Texture> GetTexture(std::size_t index) const;
    std::shared_ptr<Texture2D> GetTexture2D(std::size_t index) const;
    // The depth texture of depth kind 2; empty otherwise.
    std::shared_ptr<Texture> GetDepthTexture() const;
    std::shared_ptr<Texture2D> GetDepthTexture2D() const;

private:
    FrameBuffer();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kbr
