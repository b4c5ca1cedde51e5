#pragma once

#include <orvo_draw/Renderer.h>
#include <orvo_draw/Scene.h>
#include <orvo_draw/Style.h>
#include <orvo_draw/orvo_draw_export.h>

#include <tesk/core/Color.h>

#include <glm/glm.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kbr {
class Texture2D;
}
namespace tesk {
class Image;
}

namespace orvo::draw {

// How an image renderer shows its texture in the 2D pass. Plain data shared
// between a gadget and its scene instances. Render thread only.
//
// Stream record after the base record: u32 version 2, u8 fit, u8 keep aspect,
// u8 nearest (this order differs from the fields'), u8 mirror x, u8 mirror y,
// four u8 channel switches, four f32 offsets, four f32 multipliers, u8 colour
// transformation, u8 placement by transform; little endian, no padding.
struct ORVO_DRAW_EXPORT ImageStyle : public Style
{
    bool nearestFiltering = false;
    bool fitToViewport = true;
    bool keepAspectRatio = true;
    bool mirrorX = false;
    bool mirrorY = false;
    bool channelRed = true;
    bool channelGreen = true;
    bool channelBlue = true;
    bool channelAlpha = true;
    glm::vec4 colorOffsets = glm::vec4(0.0f);
    glm::vec4 colorMultipliers = glm::vec4(1.0f);
    bool colorTransformation = false;
    // Place and scale by the style's transform (position x, y; scaling x, y)
    // instead of centring.
    bool placementByTransform = false;

    ImageStyle();
    ImageStyle(const ImageStyle& other);
    ImageStyle& operator=(const ImageStyle& other);
    ~ImageStyle() override;

    // False, own fields unchanged, when the base record is refused or the
    // version is not 2.
    bool ReadFromStream(std::istream& in) override;
    void WriteToStream(std::ostream& out) override;
};

// Shows one 2D texture in a scene's viewport in the 2D pass ("VIS_IMAGE"),
// fitted or at its natural size, centred or placed by the style's transform.
// The texture may be shared with its creator and may be empty. Texture rows
// are bottom row first, so texture row 0 shows at the bottom of the drawn
// rectangle. Needs the current GL context; render thread only.
class ORVO_DRAW_EXPORT ImageRenderer : public Renderer
{
public:
    // A 1 x 1 RGBA8 placeholder texture, contents undefined.
    ImageRenderer();
    explicit ImageRenderer(const std::shared_ptr<kbr::Texture2D>& texture);
    explicit ImageRenderer(const std::string& path);
    ImageRenderer(const ImageRenderer& other);
    ImageRenderer& operator=(const ImageRenderer& other);
    ~ImageRenderer();

    bool IsCompatibileWithStyle(const Style* style) override;
    void LoadRequiredShaderPrograms(kbr::ProgramList* programs) override;
    void Render2D(const std::string& program) override;
    // Without a texture: "No image to display." in crimson, centred on the
    // viewport's centre; the text renderer keeps that colour and alignment.
    void FillTextRenderer(TextRenderer* text) override;
    // (0, 0) without a texture.
    virtual glm::uvec2 GetResolution() const;

    void SetImage(const std::shared_ptr<kbr::Texture2D>& texture);
    // Uploads into a new RGBA8 texture, rows in the image's order (bottom first).
    void SetImage(const tesk::Image& image);
    void LoadImageFile(const std::string& path);
    std::shared_ptr<kbr::Texture2D> GetTexture() const;

    // Image pixels to viewport pixels (origin top left, y downward); identity
    // without a texture.
    glm::mat4 GetImageToViewportPixelTransform(const ImageStyle& style, const ProjectionParams& params) const;
    // Image pixels to window pixels.
    glm::mat4 GetImageToPixelTransform(const ImageStyle& style, const ProjectionParams& params) const;
    // Size of the shown image in viewport pixels, truncated; (0, 0) without a texture.
    glm::uvec2 GetPixelSize(const ImageStyle& style, const ProjectionParams& params) const;

protected:
    void SetupFiltering();

    std::shared_ptr<kbr::Texture2D> m_texture;
};

// An image renderer whose texture is a raster of RGB pixels kept in memory and
// edited pixel by pixel; the raster is uploaded when it is next drawn, and the
// texture is re-created only when the resolution changed. Render thread only.
class ORVO_DRAW_EXPORT RasterRenderer : public ImageRenderer
{
public:
    // A dirty 1 x 1 raster of one black pixel.
    RasterRenderer();
    RasterRenderer(const RasterRenderer& other);
    RasterRenderer(RasterRenderer&& other) noexcept;
    RasterRenderer& operator=(const RasterRenderer& other);
    RasterRenderer& operator=(RasterRenderer&& other) noexcept;
    ~RasterRenderer();

    void Render2D(const std::string& program) override;
    // The raster's resolution, not the texture's.
    glm::uvec2 GetResolution() const override;

    // Only a new resolution changes anything: then every pixel takes the colour.
    void SetResolution(const glm::uvec2& resolution, const tesk::Color3b& colour);
    void Clear(const tesk::Color3b& colour);
    // Pixel (x, y) is element x + y * width; only that index is checked, so an
    // x past the width addresses a later row. Out of range: logged, and black
    // is returned (GetPixel) or nothing changes (SetPixel).
    const tesk::Color3b& GetPixel(std::size_t x, std::size_t y) const;
    void SetPixel(std::size_t x, std::size_t y, const tesk::Color3b& colour);
    // Uploads a dirty raster; an empty one drops the texture.
    void SyncRastersIfNeeded();

private:
    bool m_dirty = true;
    glm::uvec2 m_resolution = glm::uvec2(1, 1);
    std::vector<tesk::Color3b> m_pixels;
};

} // namespace orvo::draw
