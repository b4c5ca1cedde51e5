/*
 * Implements image display: the image style's stream record, the placement of a texture in the
 * viewport, and the draw itself, where a single point is drawn and the placement, mirroring,
 * channel switches and colour transformation reach the image program as uniforms. The current
 * style, read through m_currentStyle, decides filtering and placement at each draw. The raster
 * subclass keeps an RGB pixel array and a dirty flag; each pixel edit only marks it dirty, and its
 * Render2D uploads the raster into m_texture before the base draw, so edits show on the next
 * frame.
 */
#include <orvo_draw/renderers/ImageRenderer.h>

#include <orvo_draw/RawStream.h>
#include <orvo_draw/TextRenderer.h>
#include <orvo_draw/detail/ShaderPrograms.h>
#include <orvo_draw/detail/StyleFields.h>

#include <kbr/Texture.h>

#include <kitbase/Log.h>
#include <tesk/core/Image.h>

#include <glbinding/gl/gl.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

using namespace gl;

namespace orvo::draw {

namespace {
// Written into every record and demanded by ReadVersion on read, so a record of any other version
// is refused before a flag is read.
constexpr uint32_t IMAGE_STYLE_VERSION = 2;

// Flags go to the stream as one byte each, 0 or 1, and the same values feed the integer uniforms
// in Render2D.
uint8_t Byte(bool b)
{
    return b ? 1 : 0;
}
} // namespace

ImageStyle::ImageStyle() = default;
ImageStyle::ImageStyle(const ImageStyle& other) = default;
ImageStyle& ImageStyle::operator=(const ImageStyle& other) = default;
ImageStyle::~ImageStyle() = default;

bool ImageStyle::ReadFromStream(std::istream& in)
{
    if (!Style::ReadFromStream(in))
        return false;
    if (!ReadVersion(in, IMAGE_STYLE_VERSION))
        return false;
    // This order (fit, keep aspect, nearest, ...) is the record's, not the declaration order; it
    // must stay identical to the write loop below, or every stored record is read into the wrong
    // flags.
    for (bool* flag : {&fitToViewport, &keepAspectRatio, &nearestFiltering, &mirrorX, &mirrorY, &channelRed,
                       &channelGreen, &channelBlue, &channelAlpha})
        detail::ReadField(in, *flag);
    for (int i = 0; i < 4; ++i)
        detail::ReadField(in, colorOffsets[i]);
    for (int i = 0; i < 4; ++i)
        detail::ReadField(in, colorMultipliers[i]);
    detail::ReadField(in, colorTransformation);
    detail::ReadField(in, placementByTransform);
    return detail::BodyComplete(in, "ImageStyle");
}

void ImageStyle::WriteToStream(std::ostream& out)
{
    Style::WriteToStream(out);
    std_ext::Write(out, IMAGE_STYLE_VERSION);
    for (bool b : {fitToViewport, keepAspectRatio, nearestFiltering, mirrorX, mirrorY, channelRed, channelGreen,
                   channelBlue, channelAlpha})
        std_ext::Write(out, Byte(b));
    for (int i = 0; i < 4; ++i)
        std_ext::Write(out, colorOffsets[i]);
    for (int i = 0; i < 4; ++i)
        std_ext::Write(out, colorMultipliers[i]);
    std_ext::Write(out, Byte(colorTransformation));
    std_ext::Write(out, Byte(placementByTransform));
}

ImageRenderer::ImageRenderer()
    : m_texture(kbr::Texture2D::Create(1, 1, static_cast<uint32_t>(GL_RGBA8)))
{
}

ImageRenderer::ImageRenderer(const std::shared_ptr<kbr::Texture2D>& texture)
    : m_texture(texture)
{
}

ImageRenderer::ImageRenderer(const std::string& path)
    : m_texture(kbr::Texture2D::CreateFromFile(path, false))
{
}

ImageRenderer::ImageRenderer(const ImageRenderer& other) = default;
ImageRenderer& ImageRenderer::operator=(const ImageRenderer& other) = default;
ImageRenderer::~ImageRenderer() = default;

bool ImageRenderer::IsCompatibileWithStyle(const Style* style)
{
    return dynamic_cast<const ImageStyle*>(style) != nullptr;
}

void ImageRenderer::LoadRequiredShaderPrograms(kbr::ProgramList* programs)
{
    programs::RegisterProgram(programs, programs::IMAGE, programs::IMAGE_FILES);
}

glm::uvec2 ImageRenderer::GetResolution() const
{
    // Virtual so that RasterRenderer can report its raster size, which the placement transforms
    // then use even before the raster is uploaded.
    return m_texture ? m_texture->GetResolution() : glm::uvec2(0);
}

void ImageRenderer::SetImage(const std::shared_ptr<kbr::Texture2D>& texture)
{
    m_texture = texture;
}

void ImageRenderer::SetImage(const tesk::Image& image)
{
    auto texture = kbr::Texture2D::Create(static_cast<uint32_t>(image.GetWidth()),
                                          static_cast<uint32_t>(image.GetHeight()), static_cast<uint32_t>(GL_RGBA8));
    // Assigned before the null check, so a failed Create drops the previous texture too, and
    // FillTextRenderer then prints its message.
    m_texture = texture;
    if (!texture)
        return;
    texture->Bind();
    texture->SetData(static_cast<uint32_t>(GL_RGBA), static_cast<uint32_t>(GL_UNSIGNED_BYTE), image.GetData());
    // Linear filtering here is only the initial state; SetupFiltering sets it again from the style
    // at every draw.
    texture->SetFiltering(static_cast<int>(GL_LINEAR));
    texture->SetWrapping(static_cast<int>(GL_CLAMP_TO_EDGE));
    texture->Unbind();
}

void ImageRenderer::LoadImageFile(const std::string& path)
{
    m_texture = kbr::Texture2D::CreateFromFile(path, false);
}

std::shared_ptr<kbr::Texture2D> ImageRenderer::GetTexture() const
{
    return m_texture;
}

glm::mat4 ImageRenderer::GetImageToViewportPixelTransform(const ImageStyle& style,
                                                          const ProjectionParams& params) const
{
    const glm::uvec2 resolution = GetResolution();
    // Without an image there is nothing to scale to; dividing by a zero size
    // would hand infinities to the shader.
    if (resolution.x == 0 || resolution.y == 0)
        return glm::mat4(1.0f);
    const float w = static_cast<float>(resolution.x);
    const float h = static_cast<float>(resolution.y);
    const float W = params.width;
    const float H = params.height;
    float sx = 1.0f;
    float sy = 1.0f;
    if (style.fitToViewport) {
        if (style.keepAspectRatio) {
            // The side with the tighter ratio decides. Example: viewport 800 x 600 (1.33), image
            // 400 x 400 (1.0); the viewport is wider, so the scale is 600 / 400 = 1.5 and the
            // image shows 600 x 600.
            sx = sy = (W / H > w / h) ? H / h : W / w;
        } else {
            sx = W / w;
            sy = H / h;
        }
    }
    float tx = 0.0f;
    float ty = 0.0f;
    // The transform's position and scaling replace centring; its z, rotation and any further
    // components are not used, and its scaling multiplies the fit scale.
    if (style.placementByTransform) {
        const glm::vec3 position = style.transform.GetPosition();
        const glm::vec3 scaling = style.transform.GetScaling();
        tx = position.x;
        ty = position.y;
        sx *= scaling.x;
        sy *= scaling.y;
    } else {
        // Centring, continuing the example above: tx = 400 - 200 * 1.5 = 100 and ty = 300 - 200 *
        // 1.5 = 0.
        tx = W / 2.0f - w / 2.0f * sx;
        ty = H / 2.0f - h / 2.0f * sy;
    }
    // Scale first, then translate, so image pixel (x, y) lands at (tx + x * sx, ty + y * sy).
    return glm::translate(glm::mat4(1.0f), glm::vec3(tx, ty, 0.0f)) *
           glm::scale(glm::mat4(1.0f), glm::vec3(sx, sy, 1.0f));
}

glm::mat4 ImageRenderer::GetImageToPixelTransform(const ImageStyle& style, const ProjectionParams& params) const
{
    // The viewport's left and top offsets turn viewport pixels into window pixels.
    const glm::vec3 corner(static_cast<float>(params.left), static_cast<float>(params.top), 0.0f);
    return glm::translate(glm::mat4(1.0f), corner) * GetImageToViewportPixelTransform(style, params);
}

glm::uvec2 ImageRenderer::GetPixelSize(const ImageStyle& style, const ProjectionParams& params) const
{
    const glm::uvec2 resolution = GetResolution();
    if (resolution.x == 0 || resolution.y == 0)
        return glm::uvec2(0);
    // A w of 0 drops the translation, so only the scale acts: a 400 x 400 image at scale 1.5 gives
    // 600 x 600.
    const glm::vec4 size = GetImageToViewportPixelTransform(style, params) *
                           glm::vec4(static_cast<float>(resolution.x), static_cast<float>(resolution.y), 0.0f, 0.0f);
    return glm::uvec2(static_cast<unsigned>(size.x), static_cast<unsigned>(size.y));
}

void ImageRenderer::SetupFiltering()
{
    const auto* style = dynamic_cast<const ImageStyle*>(m_currentStyle);
    if (!m_texture || !style)
        return;
    // Set on the texture object itself, so with a shared texture the choice also holds for every
    // other holder of it.
    m_texture->SetFiltering(static_cast<int>(style->nearestFiltering ? GL_NEAREST : GL_LINEAR));
}

void ImageRenderer::Render2D(const std::string& program)
{
    const auto* style = dynamic_cast<const ImageStyle*>(m_currentStyle);
    const Scene* scene = GetScene();
    // Every pass other than the image program's is ignored, as is a draw without a texture, a
    // style of another type or a scene.
    if (program != programs::IMAGE || !m_texture || !style || !scene)
        return;
    m_texture->Bind(0);
    SetupFiltering();
    const glm::uvec2 resolution = m_texture->GetResolution();
    const glm::mat4 transform = GetImageToViewportPixelTransform(*style, scene->GetProjectionParams());
    // Locations 12 to 18 must match the image program's uniform layout; the texture sits on unit
    // 0.
    glUniform2ui(12, resolution.x, resolution.y);
    glUniformMatrix4fv(13, 1, GL_FALSE, glm::value_ptr(transform));
    glUniform2ui(14, Byte(style->mirrorX), Byte(style->mirrorY));
    glUniform4i(15, Byte(style->channelRed), Byte(style->channelGreen), Byte(style->channelBlue),
                Byte(style->channelAlpha));
    glUniform4fv(16, 1, glm::value_ptr(style->colorOffsets));
    glUniform4fv(17, 1, glm::value_ptr(style->colorMultipliers));
    glUniform1ui(18, Byte(style->colorTransformation));
    glDrawArrays(GL_POINTS, 0, 1);
    // Bind(0) may leave unit 0 active or not; selecting it again makes Unbind release the texture
    // from the unit it was bound to.
    glActiveTexture(GL_TEXTURE0);
    m_texture->Unbind();
}

void ImageRenderer::FillTextRenderer(TextRenderer* text)
{
    const Scene* scene = GetScene();
    // The message appears only when there is no texture, which is also the case for a raster
    // renderer after an empty raster was synced.
    if (m_texture || !text || !scene)
        return;
    const geom::TRect<int>& viewport = scene->GetViewport();
    text->SetAlignment(TextAlignment::CenterMiddle);
    text->SetColor(tesk::Color4b(211, 19, 90, 255));
    text->Print(glm::ivec2(static_cast<int>(viewport.width) / 2, static_cast<int>(viewport.height) / 2),
                "No image to display.");
}

RasterRenderer::RasterRenderer()
    : m_pixels(1, tesk::Color3b(0, 0, 0))
{
}

RasterRenderer::RasterRenderer(const RasterRenderer& other) = default;
RasterRenderer::RasterRenderer(RasterRenderer&& other) noexcept = default;
RasterRenderer& RasterRenderer::operator=(const RasterRenderer& other) = default;
RasterRenderer& RasterRenderer::operator=(RasterRenderer&& other) noexcept = default;
RasterRenderer::~RasterRenderer() = default;

void RasterRenderer::Render2D(const std::string& program)
{
    // Uploading first means the base draw already shows every edit made since the last frame.
    SyncRastersIfNeeded();
    ImageRenderer::Render2D(program);
}

glm::uvec2 RasterRenderer::GetResolution() const
{
    return m_resolution;
}

void RasterRenderer::SetResolution(const glm::uvec2& resolution, const tesk::Color3b& colour)
{
    // An unchanged resolution returns at once, so the colour is ignored and the pixels are kept.
    if (resolution == m_resolution)
        return;
    // Widening to size_t before the multiply keeps, for example, 70000 x 70000 from wrapping in 32
    // bits; a zero dimension gives an empty raster.
    m_pixels.assign(static_cast<std::size_t>(resolution.x) * resolution.y, colour);
    m_resolution = resolution;
    m_dirty = true;
}

void RasterRenderer::Clear(const tesk::Color3b& colour)
{
    std::fill(m_pixels.begin(), m_pixels.end(), colour);
    m_dirty = true;
}

const tesk::Color3b& RasterRenderer::GetPixel(std::size_t x, std::size_t y) const
{
    // With a width of 4, (5, 0) gives index 5, the same element as (1, 1).
    const std::size_t index = x + y * m_resolution.x;
    if (index < m_pixels.size())
        return m_pixels[index];
    ulog::Fail("Pixel, at index: " + std::to_string(x) + "," + std::to_string(y) + " is out of image bounds.",
               "orvo::draw::RasterRenderer::GetPixel");
    // A reference must outlive this call, so the out-of-range result comes from a shared pixel
    // rather than a local.
    return programs::GetOutOfRangePixel();
}

void RasterRenderer::SetPixel(std::size_t x, std::size_t y, const tesk::Color3b& colour)
{
    const std::size_t index = x + y * m_resolution.x;
    if (index >= m_pixels.size()) {
        ulog::Fail("Pixel, at index: " + std::to_string(x) + "," + std::to_string(y) + " is out of image bounds.",
                   "orvo::draw::RasterRenderer::SetPixel");
        return;
    }
    m_pixels[index] = colour;
    m_dirty = true;
}

void RasterRenderer::SyncRastersIfNeeded()
{
    if (!m_dirty)
        return;
    // An empty raster releases the texture, so FillTextRenderer prints its message instead of a
    // stale image being drawn.
    if (m_pixels.empty()) {
        m_texture.reset();
        m_dirty = false;
        return;
    }
    // A texture of the right size is reused and only its data is overwritten.
    if (!m_texture || m_texture->GetResolution() != m_resolution)
        m_texture = kbr::Texture2D::Create(m_resolution.x, m_resolution.y, static_cast<uint32_t>(GL_RGB8));
    if (!m_texture)
        return;
    m_texture->Bind(0);
    m_texture->SetData(static_cast<uint32_t>(GL_RGB), static_cast<uint32_t>(GL_UNSIGNED_BYTE), m_pixels.data());
    m_texture->Unbind();
    m_dirty = false;
}

} // namespace orvo::draw
