// Image and raster renderers: placement maths, the style record, raster
// editing and what reaches the GPU texture (read back with glGetTexImage).

#include <orvo_draw/RenderSystem.h>
#include <orvo_draw/Scene.h>
#include <orvo_draw/TextRenderer.h>
#include <orvo_draw/renderers/CircleRenderer.h>
#include <orvo_draw/renderers/GraphRenderer.h>
#include <orvo_draw/renderers/ImageRenderer.h>
#include <orvo_draw/renderers/LineFieldRenderer.h>

#include <kbr/FrameBuffer.h>
#include <kbr/ProgramList.h>
#include <kbr/Queries.h>
#include <kbr/Texture.h>
#include <kbr/tests/support/GlTest.h>
#include <kbr/tests/support/LogRecorder.h>

#include <tesk/core/Image.h>

#include <glbinding/gl/gl.h>

#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include "Draw2D.h"
#include "TextOracle.h"

#include <cstring>
#include <sstream>

using namespace gl;
using orvo::draw::ImageRenderer;
using orvo::draw::ImageStyle;
using orvo::draw::RasterRenderer;
using tesk::Color3b;

namespace {

// SetUp asks kbr_test::GetWindow() for the test window before each test body, ahead of every
// texture creation and GL call that the body makes.
class ImageRendererTest : public ::testing::Test
{
protected:
    void SetUp() override { kbr_test::GetWindow(); }
};

// Reads level 0 of the texture into a tightly packed buffer of width * height * channels bytes;
// the caller must pass a format whose channel count matches (GL_RGBA with 4, GL_RGB with 3). The
// width is cast to size_t before multiplying, so the product is computed in size_t rather than
// unsigned int.
std::vector<uint8_t> TextureBytes(const kbr::Texture2D& texture, GLenum format, int channels)
{
    const glm::uvec2 r = texture.GetResolution();
    std::vector<uint8_t> bytes(static_cast<size_t>(r.x) * r.y * channels);
    texture.Bind();
    // Pack alignment 1 stops GL from padding rows: a 3 x 2 RGB texture has 9-byte rows, which the
    // default alignment of 4 would pad to 12, writing 24 bytes into an 18-byte buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, bytes.data());
    texture.Unbind();
    return bytes;
}

// True only when red, green and blue all match, compared one channel at a time.
bool Same(const Color3b& a, const Color3b& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

TEST_F(ImageRendererTest, PlacementCases)
{
    ImageRenderer renderer(kbr::Texture2D::Create(100, 50, static_cast<uint32_t>(GL_RGBA8)));
    ASSERT_EQ(renderer.GetResolution(), glm::uvec2(100, 50));
    // fit, keep and byTransform feed the three placement flags of ImageStyle; topLeft and
    // bottomRight are where image pixels (0, 0) and (100, 50) land in viewport pixels, and size is
    // the expected GetPixelSize.
    struct Case
    {
        const char* name;
        bool fit, keep, byTransform;
        glm::vec2 position, scaling;
        glm::vec2 topLeft, bottomRight;
        glm::uvec2 size;
    };
    // Traced for a 100 x 50 image in a 400 x 400 viewport. Fitted: scale min(400/100, 400/50) = 4
    // gives 400 x 200, centred as (400 - 200) / 2 = 100 from the top. Natural size is centred at
    // ((400 - 100) / 2, (400 - 50) / 2) = (150, 175). By transform: 100 * 0.25 = 25 and 50 * 0.25
    // = 12.5 from (10, 10), and the pixel size truncates 12.5 to 12. Stretched fills both axes.
    const Case cases[] = {
        {"fitted", true, true, false, {}, {1, 1}, {0, 100}, {400, 300}, {400, 200}},
        {"natural size", false, true, false, {}, {1, 1}, {150, 175}, {250, 225}, {100, 50}},
        {"by transform", false, true, true, {10, 10}, {0.25f, 0.25f}, {10, 10}, {35, 22.5f}, {25, 12}},
        {"stretched", true, false, false, {}, {1, 1}, {0, 0}, {400, 400}, {400, 400}},
    };
    // The window corner (30, 20) of this scene is the offset that the window-pixel checks below
    // add to the viewport coordinates.
    orvo::draw::Scene scene(30, 20, 400, 400);
    const orvo::draw::ProjectionParams params = scene.GetProjectionParams();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageStyle style;
        style.fitToViewport = c.fit;
        style.keepAspectRatio = c.keep;
        style.placementByTransform = c.byTransform;
        style.transform.SetPosition({c.position, 0.0f});
        style.transform.SetScaling({c.scaling, 1.0f});
        // Maps image pixel coordinates into viewport pixels. Applying it to (0, 0) and to the
        // resolution (100, 50) gives the rectangle's two opposite corners.
        const glm::mat4 m = renderer.GetImageToViewportPixelTransform(style, params);
        const glm::vec4 a = m * glm::vec4(0, 0, 0, 1);
        const glm::vec4 b = m * glm::vec4(100, 50, 0, 1);
        EXPECT_NEAR(a.x, c.topLeft.x, 1e-4f);
        EXPECT_NEAR(a.y, c.topLeft.y, 1e-4f);
        EXPECT_NEAR(b.x, c.bottomRight.x, 1e-4f);
        EXPECT_NEAR(b.y, c.bottomRight.y, 1e-4f);
        EXPECT_EQ(renderer.GetPixelSize(style, params), c.size);
        // In window pixels the viewport's corner is added.
        const glm::vec4 w = renderer.GetImageToPixelTransform(style, params) * glm::vec4(0, 0, 0, 1);
        EXPECT_NEAR(w.x, c.topLeft.x + 30.0f, 1e-4f);
        EXPECT_NEAR(w.y, c.topLeft.y + 20.0f, 1e-4f);
    }

    // Without a texture nothing fails: (0, 0), identity, (0, 0).
    ImageRenderer empty{std::shared_ptr<kbr::Texture2D>()};
    ImageStyle style;
    EXPECT_EQ(empty.GetResolution(), glm::uvec2(0));
    EXPECT_EQ(empty.GetImageToViewportPixelTransform(style, params), glm::mat4(1.0f));
    EXPECT_EQ(empty.GetPixelSize(style, params), glm::uvec2(0));
    // The default renderer holds a 1 x 1 placeholder.
    EXPECT_EQ(ImageRenderer().GetResolution(), glm::uvec2(1, 1));
}

TEST_F(ImageRendererTest, StyleRecordLayoutRoundTripAndVersion)
{
    ImageStyle style;
    style.nearestFiltering = true;
    style.fitToViewport = false;
    style.keepAspectRatio = true;
    style.mirrorY = true;
    style.channelGreen = false;
    style.colorOffsets = {0.5f, -1.0f, 2.0f, 0.25f};
    style.colorMultipliers = {3.0f, 1.5f, -2.0f, 8.0f};
    style.colorTransformation = true;
    style.placementByTransform = true;
    style.transform.SetPosition({10, 20, 0});
    std::stringstream out;
    style.WriteToStream(out);
    const std::string bytes = out.str();
    // The record is 92 bytes: 45 leading bytes, a 4-byte version, nine one-byte flags, two vec4
    // blocks of 16 bytes each, and two trailing flag bytes.
    ASSERT_EQ(bytes.size(), 45u + 4 + 9 + 32 + 2);
    uint32_t version = 0;
    // memcpy reads the version in host byte order, matching how the stream writer stored it.
    std::memcpy(&version, bytes.data() + 45, 4);
    EXPECT_EQ(version, 2u);
    // fit, keep aspect, nearest, mirror x, mirror y, red, green, blue, alpha.
    EXPECT_EQ(bytes.substr(49, 9), std::string("\0\1\1\0\1\1\0\1\1", 9));
    float multiplierBlue = 0.0f;
    // Byte 58 starts the colour blocks. Skipping 16 bytes passes the four offsets, so they come
    // first; a further 8 bytes skip the red and green multipliers, landing on blue (-2).
    std::memcpy(&multiplierBlue, bytes.data() + 58 + 16 + 8, 4);
    EXPECT_EQ(multiplierBlue, -2.0f);
    // The two trailing bytes are the two remaining flags that were set true above:
    // colorTransformation and placementByTransform.
    EXPECT_EQ(bytes.substr(90), std::string("\1\1", 2));

    ImageStyle back;
    std::stringstream in(bytes);
    ASSERT_TRUE(back.ReadFromStream(in));
    std::stringstream again;
    back.WriteToStream(again);
    // Writing what was read yields identical bytes, so every written field survives a read.
    EXPECT_EQ(again.str(), bytes);
    EXPECT_EQ(back.colorMultipliers, style.colorMultipliers);

    // Version 1: refused, own fields unchanged.
    std::string old = bytes;
    // Byte 45 is the version's low byte on a little-endian host, so this turns the stored 2 into
    // 1.
    old[45] = 1;
    ImageStyle refused;
    std::stringstream oldIn(old);
    EXPECT_FALSE(refused.ReadFromStream(oldIn));
    // These are the defaults: fitToViewport true, nearestFiltering false and multipliers 1. They
    // show that the version is checked before any field is assigned.
    EXPECT_TRUE(refused.fitToViewport);
    EXPECT_FALSE(refused.nearestFiltering);
    EXPECT_EQ(refused.colorMultipliers, glm::vec4(1.0f));

    // Cut after three flags: refused, the fields it did not reach unchanged.
    ImageStyle cut;
    // 52 = 45 + 4 + 3 bytes, so the version and the fit, keep and nearest flags are present.
    // Fields are assigned as they are read, which leaves a failed read with a partly updated
    // style.
    std::stringstream cutIn(bytes.substr(0, 52));
    EXPECT_FALSE(cut.ReadFromStream(cutIn));
    EXPECT_TRUE(cut.nearestFiltering) << "reached";
    EXPECT_TRUE(cut.channelAlpha) << "not reached";
    EXPECT_EQ(cut.colorMultipliers, glm::vec4(1.0f));
}

TEST_F(ImageRendererTest, SetImageUploadsThePixelsInTheirRowOrder)
{
    tesk::Image image(16, 8);
    // Each pixel gets a distinct colour: red x * 16 (up to 240), green y * 32 (up to 224), blue x
    // + y.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            image.SetPixel(x, y, Color3b(static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 32),
                                         static_cast<uint8_t>(x + y)));
    ImageRenderer renderer;
    renderer.SetImage(image);
    ASSERT_NE(renderer.GetTexture(), nullptr);
    EXPECT_EQ(renderer.GetResolution(), glm::uvec2(16, 8));
    const std::vector<uint8_t> bytes = TextureBytes(*renderer.GetTexture(), GL_RGBA, 4);
    ASSERT_EQ(bytes.size(), 16u * 8 * 4);
    // The texture's RGBA bytes equal the image's stored data, which is 4 bytes per pixel. Rows
    // therefore reach the texture in storage order, with no flip on upload.
    EXPECT_EQ(std::memcmp(bytes.data(), image.GetData(), bytes.size()), 0);
    // An empty string from kbr::GetError() means no GL error was pending after the upload and the
    // read-back.
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(ImageRendererTest, RasterEditingAndItsUpload)
{
    // Collects the log entries written during the test, so the bounds errors below can be counted
    // by level, text and function.
    orvo_test::LogRecorder log;
    RasterRenderer raster;
    EXPECT_EQ(raster.GetResolution(), glm::uvec2(1, 1));
    EXPECT_TRUE(Same(raster.GetPixel(0, 0), Color3b(0, 0, 0)));
    // The sync creates the texture. A fresh raster's single pixel reads back as black.
    raster.SyncRastersIfNeeded();
    ASSERT_NE(raster.GetTexture(), nullptr);
    EXPECT_EQ(TextureBytes(*raster.GetTexture(), GL_RGB, 3), (std::vector<uint8_t>{0, 0, 0}));

    // A new size fills every pixel; the same size with another colour changes nothing.
    raster.SetResolution({3, 2}, Color3b(10, 20, 30));
    raster.SetResolution({3, 2}, Color3b(99, 99, 99));
    for (size_t y = 0; y < 2; ++y)
        for (size_t x = 0; x < 3; ++x)
            EXPECT_TRUE(Same(raster.GetPixel(x, y), Color3b(10, 20, 30)));
    raster.SetPixel(0, 1, Color3b(1, 2, 3));
    raster.SetPixel(2, 1, Color3b(200, 201, 202));
    // Only the index is checked: (width, 0) is the first pixel of row 1.
    EXPECT_TRUE(Same(raster.GetPixel(3, 0), Color3b(1, 2, 3)));
    EXPECT_EQ(log.Count(), 0u);

    // (0, 2) gives index 2 * 3 + 0 = 6, equal to the pixel count. GetPixel therefore returns black
    // and logs one error naming itself.
    EXPECT_TRUE(Same(raster.GetPixel(0, 2), Color3b(0, 0, 0)));
    EXPECT_EQ(log.Count(utils::LogEntry::Error, "Pixel, at index: 0,2 is out of image bounds.",
                        "orvo::draw::RasterRenderer::GetPixel"),
              1u);
    // SetPixel logs the same text under its own name and writes nothing; the read-back below
    // contains no 5s.
    raster.SetPixel(0, 2, Color3b(5, 5, 5));
    EXPECT_EQ(log.Count(utils::LogEntry::Error, "Pixel, at index: 0,2 is out of image bounds.",
                        "orvo::draw::RasterRenderer::SetPixel"),
              1u);

    // A 3 x 2 raster: rows of 9 bytes, row 0 first, read back exactly.
    raster.SyncRastersIfNeeded();
    const auto texture = raster.GetTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetResolution(), glm::uvec2(3, 2));
    // Row 1 holds the pixel set at (0, 1), an untouched fill pixel, and the pixel set at (2, 1).
    // Nine-byte rows are why TextureBytes sets the pack alignment to 1.
    EXPECT_EQ(TextureBytes(*texture, GL_RGB, 3),
              (std::vector<uint8_t>{10, 20, 30, 10, 20, 30, 10, 20, 30, 1, 2, 3, 10, 20, 30, 200, 201, 202}));

    // Unchanged: the same texture; a change at the same size refills it; a new size makes a new one.
    const uint32_t name = texture->GetID();
    raster.SyncRastersIfNeeded();
    EXPECT_EQ(raster.GetTexture()->GetID(), name);
    raster.Clear(Color3b(7, 8, 9));
    raster.SyncRastersIfNeeded();
    // Pointer equality shows that a Clear at the same size reuses the texture object. Byte 15 is
    // pixel 15 / 3 = 5, the last pixel, on its red channel.
    EXPECT_EQ(raster.GetTexture(), texture);
    EXPECT_EQ(TextureBytes(*texture, GL_RGB, 3)[15], 7);
    // A changed resolution replaces the texture object instead of resizing it.
    raster.SetResolution({2, 2}, Color3b(1, 1, 1));
    raster.SyncRastersIfNeeded();
    EXPECT_NE(raster.GetTexture(), texture);
    EXPECT_EQ(raster.GetTexture()->GetResolution(), glm::uvec2(2, 2));

    // An emptied raster drops its texture.
    raster.SetResolution({0, 0}, Color3b(1, 1, 1));
    raster.SyncRastersIfNeeded();
    EXPECT_EQ(raster.GetTexture(), nullptr);
    EXPECT_EQ(raster.GetResolution(), glm::uvec2(0, 0));
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(ImageRendererTest, ImageAtOneToOneIsTheImageByteForByte)
{
    // Distinct pixels, bottom row first as tesk::Image keeps them.
    tesk::Image image(16, 8);
    // Red 10 + 15x, green 20 + 29y and blue 8x + y make every pixel distinct, so any shifted,
    // mirrored or swapped pixel fails.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            image.SetPixel(x, y, Color3b(static_cast<uint8_t>(10 + x * 15), static_cast<uint8_t>(20 + y * 29),
                                         static_cast<uint8_t>(x * 8 + y)));
    ImageRenderer renderer;
    renderer.SetImage(image);
    ImageStyle style;
    style.nearestFiltering = true;
    style.fitToViewport = false;
    style.placementByTransform = true;
    // With the default scaling of 1, the 16 x 8 image covers viewport pixels x 10..25 and y
    // 10..17.
    style.transform.SetPosition({10, 10, 0});

    struct Case
    {
        const char* name;
        bool mirrorX, mirrorY, green, transformation;
    };
    const Case cases[] = {
        {"plain", false, false, true, false},
        {"mirror x", true, false, true, false},
        {"mirror y", false, true, true, false},
        {"green off", false, false, false, false},
        {"transformation", false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        style.mirrorX = c.mirrorX;
        style.mirrorY = c.mirrorY;
        style.channelGreen = c.green;
        style.colorTransformation = c.transformation;
        // Multipliers and offsets are set in every case, but only the transformation case expects
        // them to change the colour. The other cases check that they are ignored while
        // colorTransformation is off.
        style.colorMultipliers = {0.5f, 1.0f, 2.0f, 1.0f};
        style.colorOffsets = {0.25f, 0.0f, -0.125f, 0.0f};
        // Draw2D returns a 64 x 64 RGBA read-back in GL row order, bottom row first, as the 46 +
        // row indexing below relies on.
        const std::vector<uint8_t> pixels = orvo_draw_test::Draw2D(renderer, style, "VIS_IMAGE");
        EXPECT_EQ(kbr::GetError(), "");
        kbr_test::Image shot{64, 64, {}};
        // Copies the read-back rows last GL row first, with alpha forced to 255, for dumping and
        // saving.
        for (int y = 63; y >= 0; --y)
            for (int x = 0; x < 64; ++x)
                for (int k = 0; k < 4; ++k)
                    shot.rgba.push_back(k == 3 ? 255 : pixels[(y * 64 + x) * 4 + k]);
        kbr_test::DumpIfFailed(shot, c.name[0] == 'p' ? "plain" : "case");
        if (c.name[0] == 'p')
            kbr_test::SaveForViewing(shot, "plain");
        // Viewport rows 10..17 (y downward) are GL rows 46..53; GL row 46 is
        // the drawn rectangle's bottom, which shows image row 0.
        for (int row = 0; row < 8; ++row)
            for (int x = 0; x < 16; ++x) {
                // Mirroring reverses the lookup: with mirrorX, viewport column 10 shows image
                // column 15.
                const int sx = c.mirrorX ? 15 - x : x;
                const int sy = c.mirrorY ? 7 - row : row;
                const tesk::Color4b& expected = image.GetPixel(sx, sy);
                glm::vec3 e(expected.r, c.green ? expected.g : 0, expected.b);
                // The expected colour is value / 255 * multiplier + offset, clamped to [0, 1] and
                // scaled back. Red at x 0 gives 10 / 255 * 0.5 + 0.25 = 0.2696, i.e. 68.75. The
                // tolerance of 1 covers rounding; the other cases must match exactly.
                if (c.transformation)
                    e = glm::clamp(e / 255.0f * glm::vec3(0.5f, 1.0f, 2.0f) + glm::vec3(0.25f, 0.0f, -0.125f), 0.0f,
                                   1.0f) * 255.0f;
                const uint8_t* p = &pixels[((46 + row) * 64 + 10 + x) * 4];
                for (int k = 0; k < 3; ++k)
                    ASSERT_NEAR(p[k], e[k], c.transformation ? 1.0f : 0.0f) << "x " << x << " row " << row;
            }
        // Nothing outside the rectangle.
        EXPECT_EQ(pixels[(45 * 64 + 10) * 4], 0);
        EXPECT_EQ(pixels[(46 * 64 + 9) * 4 + 1], 0);
        EXPECT_EQ(pixels[(54 * 64 + 10) * 4 + 1], 0);
        EXPECT_EQ(pixels[(46 * 64 + 26) * 4 + 1], 0);
    }
}

TEST_F(ImageRendererTest, FileFromImageMagickShowsItsTopLeftPixelAtTheTopLeft)
{
    // The test is skipped rather than failed when ImageMagick's convert is not on the machine.
    if (!kbr_test::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    // 4 x 2, red top-left, blue bottom-right, the rest green.
    const std::string path = std::string(ORVO_TEST_BINARY_DIR) + "/ImageRendererTest_corners.png";
    int status = -1;
    kbr_test::RunCommand("convert -size 4x2 xc:'rgb(0,255,0)' -fill 'rgb(255,0,0)' -draw 'point 0,0' -fill "
                         "'rgb(0,0,255)' -draw 'point 3,1' PNG24:'" + path + "'",
                         &status);
    // RunCommand stores the command's exit status, and 0 means convert wrote the file.
    ASSERT_EQ(status, 0);
    ImageRenderer renderer;
    renderer.LoadImageFile(path);
    ASSERT_NE(renderer.GetTexture(), nullptr);
    EXPECT_EQ(renderer.GetResolution(), glm::uvec2(4, 2));
    ImageStyle style;
    style.nearestFiltering = true;
    style.fitToViewport = false;
    style.placementByTransform = true;
    style.transform.SetPosition({10, 10, 0});
    const std::vector<uint8_t> pixels = orvo_draw_test::Draw2D(renderer, style, "VIS_IMAGE");
    // Viewport pixel (x, y), y downward, in the 64 x 64 read-back.
    const auto at = [&](int x, int y) {
        const uint8_t* p = &pixels[((63 - y) * 64 + x) * 4];
        return glm::u8vec3(p[0], p[1], p[2]);
    };
    // The top-left image pixel lands at the placement (10, 10) and the bottom-right one at (10 +
    // 3, 10 + 1). Column 14 is one past the right edge and stays black.
    EXPECT_EQ(at(10, 10), glm::u8vec3(255, 0, 0));
    EXPECT_EQ(at(13, 11), glm::u8vec3(0, 0, 255));
    EXPECT_EQ(at(11, 10), glm::u8vec3(0, 255, 0));
    EXPECT_EQ(at(10, 11), glm::u8vec3(0, 255, 0));
    EXPECT_EQ(at(14, 10), glm::u8vec3(0, 0, 0));

    // Fitted into the 64 x 64 viewport with kept aspect: scale 16 at (0, 16), size (64, 32).
    style.fitToViewport = true;
    style.placementByTransform = false;
    const std::vector<uint8_t> fitted = orvo_draw_test::Draw2D(renderer, style, "VIS_IMAGE");
    const auto atFitted = [&](int x, int y) {
        const uint8_t* p = &fitted[((63 - y) * 64 + x) * 4];
        return glm::u8vec3(p[0], p[1], p[2]);
    };
    // Scale min(64 / 4, 64 / 2) = 16 makes each image pixel a 16 x 16 block. The red block spans
    // (0..15, 16..31), the blue one (48..63, 32..47), and rows 15 and 48 fall just outside the
    // image.
    EXPECT_EQ(atFitted(0, 16), glm::u8vec3(255, 0, 0));
    EXPECT_EQ(atFitted(15, 31), glm::u8vec3(255, 0, 0));
    EXPECT_EQ(atFitted(16, 16), glm::u8vec3(0, 255, 0));
    EXPECT_EQ(atFitted(63, 47), glm::u8vec3(0, 0, 255));
    EXPECT_EQ(atFitted(48, 32), glm::u8vec3(0, 0, 255));
    EXPECT_EQ(atFitted(0, 15), glm::u8vec3(0, 0, 0));
    EXPECT_EQ(atFitted(0, 48), glm::u8vec3(0, 0, 0));
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(ImageRendererTest, ColourBarOfTwelvePixelsAlongTheBottomEdge)
{
    // The point-cloud view's bar: 12 x 1 pixels stretched by its transform
    // over the viewport's width and 15 pixels up from its bottom edge.
    const int W = 64, H = 64;
    RasterRenderer bar;
    bar.SetResolution({12, 1}, Color3b(0, 0, 0));
    for (int i = 0; i < 12; ++i)
        bar.SetPixel(i, 0, Color3b(static_cast<uint8_t>(10 + 20 * i), static_cast<uint8_t>(240 - 20 * i), 7));
    ImageStyle style;
    style.placementByTransform = true;
    style.fitToViewport = false;
    style.transform.SetPosition({0, H - 15, 0});
    // Horizontal scaling 64 / 12 ≈ 5.33 stretches the 12 pixels over the full width. Vertical
    // scaling 15 from y 49 covers rows 49..63.
    style.transform.SetScaling({W / 12.0f, 15, 0});
    const std::vector<uint8_t> pixels = orvo_draw_test::Draw2D(bar, style, "VIS_IMAGE");
    const auto at = [&](int x, int y) {
        const uint8_t* p = &pixels[((63 - y) * 64 + x) * 4];
        return glm::ivec3(p[0], p[1], p[2]);
    };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(at(x, y) != glm::ivec3(0), y >= H - 15) << x << ", " << y;
    // Each column's middle shows its pixel; linear filtering blends at most a
    // tenth of a neighbour there (20 apart), and the end columns nothing of
    // the opposite end.
    for (int i = 0; i < 12; ++i)
    {
        // Column centres are (i + 0.5) * 64 / 12, truncated: i = 0 gives 2, i = 11 gives 61. Rows
        // 49 and 63 are the bar's first and last rows.
        const int x = static_cast<int>((i + 0.5f) * W / 12.0f);
        for (int y : {H - 15, H - 1})
        {
            const glm::ivec3 got = at(x, y);
            EXPECT_NEAR(got.r, 10 + 20 * i, 2) << "column " << i;
            EXPECT_NEAR(got.g, 240 - 20 * i, 2) << "column " << i;
            EXPECT_EQ(got.b, 7);
        }
    }
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(ImageRendererTest, NoImageToDisplayOnlyWithoutATexture)
{
    // A scene away from the frame's corner; the text is centred in it.
    const glm::ivec2 frame(200, 100), corner(20, 10), size(160, 64);
    const auto emptied = std::make_shared<RasterRenderer>();
    emptied->SetResolution({0, 0}, Color3b(0, 0, 0));
    const struct
    {
        const char* name;
        std::shared_ptr<ImageRenderer> renderer;
        bool text;
    } cases[] = {
        {"empty texture", std::make_shared<ImageRenderer>(std::shared_ptr<kbr::Texture2D>()), true},
        {"emptied raster", emptied, true},
        {"placeholder", std::make_shared<ImageRenderer>(), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto programs = std::make_shared<kbr::ProgramList>();
        kbr::SetShaderBuildDirectory(std::string(ORVO_SOURCE_DIR) + "/assets/shaders");
        // A fresh ProgramList and RenderSystem per case keep the count of offered programs
        // independent of the earlier cases.
        orvo::draw::RenderSystem system(glm::uvec2(frame), programs, orvo::draw::RenderSystem::Visualization);
        system.LoadShaders();
        system.SetBackgroundColor(tesk::palette::BLACK);
        // The font and size match the oracle font, so OracleImage can reproduce the printed text
        // pixel for pixel.
        system.GetTextRenderer()->LoadFont(orvo_draw_test::ORACLE_FONT, 12.0f);
        auto scene = std::make_shared<orvo::draw::Scene>(corner.x, corner.y, size.x, size.y);
        scene->drawAxes = false;
        auto style = std::make_shared<ImageStyle>();
        // Keeps the placeholder's undefined pixel out of the picture.
        style->fitToViewport = false;
        style->placementByTransform = true;
        style->transform.SetPosition({-10, -10, 0});
        scene->AddInstance(c.renderer, style, 0);
        system.AddScene(scene);
        kbr_test::Target target(frame.x, frame.y);
        target.Bind();
        // The raster is emptied by its first draw; the simple program's offer
        // may come before it in the first frame, so the second is compared.
        for (int pass = 0; pass < 2; ++pass)
        {
            target.Clear(glm::vec4(0, 0, 0, 1));
            system.Render(orvo::draw::RenderLoad::Everything);
        }
        const kbr_test::Image image = target.Read();
        EXPECT_EQ(kbr::GetError(), "");
        if (!c.text)
        {
            // The placeholder draws nothing visible here, so all 200 * 100 pixels stay black.
            EXPECT_EQ(image.Count(glm::u8vec4(0, 0, 0, 255)), size_t(frame.x * frame.y));
            continue;
        }
        kbr_test::DumpIfFailed(image, "text");
        // The emptied raster reports a 0 x 0 resolution after rendering as well.
        EXPECT_EQ(c.renderer->GetResolution(), glm::uvec2(0));
        // Queued once for every program the 2D pass offered, the text
        // program excepted, crimson, centred both ways.
        const size_t offers = programs->GetAllProgramNames().size() - 1;
        // One print per offer, each anchored at the scene centre (80, 32) relative to the scene
        // corner (20, 10).
        const std::vector<orvo_draw_test::OraclePrint> prints(
            offers, {size / 2, "No image to display.", 4, glm::ivec3(211, 19, 90), corner});
        EXPECT_TRUE(orvo_draw_test::SameAsOracle(image, orvo_draw_test::OracleImage(frame.x, frame.y, prints),
                                                 {0, 0}, frame, static_cast<int>(offers)));
    }
}

TEST_F(ImageRendererTest, AFrameWithEveryTwoDimensionalRenderer)
{
    auto programs = std::make_shared<kbr::ProgramList>();
    kbr::SetShaderBuildDirectory(std::string(ORVO_SOURCE_DIR) + "/assets/shaders");
    orvo::draw::RenderSystem system(glm::uvec2(320, 320), programs, orvo::draw::RenderSystem::Visualization);
    system.LoadShaders();
    system.GetTextRenderer()->LoadFont(orvo_draw_test::ORACLE_FONT, 12.0f);
    auto scene = std::make_shared<orvo::draw::Scene>(0, 0, 320, 320);
    tesk::Image picture(16, 8);
    auto image = std::make_shared<ImageRenderer>();
    image->SetImage(picture);
    // Adds one instance of each renderer kind: image, texture-less image, default raster, 2D and
    // 3D line fields, graph and circles. The test passes when both frames leave no GL error.
    scene->AddInstance(image, std::make_shared<ImageStyle>(), 0);
    scene->AddInstance(std::make_shared<ImageRenderer>(std::shared_ptr<kbr::Texture2D>()),
                       std::make_shared<ImageStyle>(), 0);
    scene->AddInstance(std::make_shared<RasterRenderer>(), std::make_shared<ImageStyle>(), 0);
    auto flat = std::make_shared<orvo::draw::LineFieldRenderer>(
        std::vector<geom::LineSegment2>{{{1, 1}, {100, 50}}});
    auto spatial = std::make_shared<orvo::draw::LineFieldRenderer>(
        std::vector<geom::LineSegment3>{{{0, 0, 0}, {1, 1, 1}}});
    auto lineStyle = std::make_shared<orvo::draw::LineFieldStyle>();
    lineStyle->colorMode = 1;
    scene->AddInstance(flat, lineStyle, 0);
    scene->AddInstance(spatial, lineStyle, 1);
    scene->AddInstance(std::make_shared<orvo::draw::GraphRenderer>(std::vector<float>{3, 5, 4}),
                       std::make_shared<orvo::draw::GraphStyle>(), 0);
    auto circles = std::make_shared<orvo::draw::CircleRenderer>();
    circles->AddCircles({{20, 20}, {40, 40}}, 5, tesk::Color3f(1, 0, 0));
    scene->AddInstance(circles, std::make_shared<orvo::draw::CircleStyle>(), 0);
    system.AddScene(scene);
    kbr_test::Target target(320, 320);
    target.Bind();
    // Two frames are rendered, so anything that the first frame prepares is drawn once more by the
    // second.
    for (int frame = 0; frame < 2; ++frame)
        system.Render(orvo::draw::RenderLoad::Everything);
    EXPECT_EQ(kbr::GetError(), "");
}

} // namespace
