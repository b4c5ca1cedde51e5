// Circle renderer: discs drawn into a G-buffer in viewport pixels, the vertex
// array rebuilt only after a change, nothing drawn before any circle.

#include <orvo_draw/renderers/CircleRenderer.h>

#include <kbr/ArrayObject.h>
#include <kbr/Queries.h>
#include <kbr/tests/support/GlTest.h>

#include <gtest/gtest.h>

#include "Draw2D.h"

using namespace gl;
using orvo::draw::CircleRenderer;
using orvo::draw::CircleStyle;

namespace {

class CircleRendererTest : public ::testing::Test
{
protected:
    void SetUp() override { kbr_test::GetWindow(); }
};

// The colour at viewport pixel (x, y), y downward, of a 64 x 64 read-back.
glm::u8vec3 At(const std::vector<uint8_t>& pixels, int x, int y)
{
    const uint8_t* p = &pixels[((63 - y) * 64 + x) * 4];
    return {p[0], p[1], p[2]};
}

size_t Lit(const std::vector<uint8_t>& pixels)
{
    size_t n = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        n += (pixels[i] | pixels[i + 1] | pixels[i + 2]) != 0;
    return n;
}

GLint BoundArray()
{
    GLint name = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &name);
    return name;
}

TEST_F(CircleRendererTest, DiscsAtTheirPixelsAddedAfterThoseAlreadyThere)
{
    CircleRenderer renderer;
    CircleStyle style;
    EXPECT_TRUE(renderer.IsCompatibileWithStyle(&style));
    orvo::draw::Style other;
    EXPECT_FALSE(renderer.IsCompatibileWithStyle(&other));

    // Before any circle nothing is drawn and nothing fails.
    EXPECT_EQ(Lit(orvo_draw_test::Draw2D(renderer, style, "ORVODRAW_CIRCLE_SHADER")), 0u);
    EXPECT_EQ(kbr::GetError(), "");

    renderer.AddCircle({glm::vec2(40, 40), 6.0f}, tesk::Color3f(0.0f, 0.0f, 1.0f));
    renderer.AddCircles({{10, 10}, {20, 12}, {30, 50}}, 2.0f, tesk::Color3f(1.0f, 0.0f, 0.0f));
    const std::vector<uint8_t> pixels = orvo_draw_test::Draw2D(renderer, style, "ORVODRAW_CIRCLE_SHADER");
    EXPECT_EQ(kbr::GetError(), "");
    kbr_test::Image shot{64, 64, {}};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const glm::u8vec3 c = At(pixels, x, y);
            shot.rgba.insert(shot.rgba.end(), {c.r, c.g, c.b, 255});
        }
    kbr_test::SaveForViewing(shot, "discs");
    const struct
    {
        glm::ivec2 pixel;
        glm::u8vec3 colour;
    } probes[] = {
        // Pixel (x, y) covers x..x+1: the centre (40, 40) lies on the corner of four pixels.
        {{39, 39}, {0, 0, 255}}, {{40, 40}, {0, 0, 255}}, {{44, 40}, {0, 0, 255}}, {{34, 34}, {0, 0, 0}},
        {{9, 9}, {255, 0, 0}},   {{10, 10}, {255, 0, 0}}, {{19, 11}, {255, 0, 0}}, {{29, 49}, {255, 0, 0}},
        {{13, 10}, {0, 0, 0}},   {{10, 13}, {0, 0, 0}},   {{47, 40}, {0, 0, 0}},
    };
    for (const auto& p : probes)
        EXPECT_EQ(At(pixels, p.pixel.x, p.pixel.y), p.colour) << p.pixel.x << "," << p.pixel.y;
    // A disc of radius r covers about pi r^2 pixels.
    EXPECT_NEAR(static_cast<double>(Lit(pixels)), 3.14159 * (36 + 3 * 4), 12.0);

    // Unchanged: drawn again with the same vertex array object.
    orvo_draw_test::Draw2D(renderer, style, "ORVODRAW_CIRCLE_SHADER");
    const GLint first = BoundArray();
    EXPECT_NE(first, 0);
    orvo_draw_test::Draw2D(renderer, style, "ORVODRAW_CIRCLE_SHADER");
    EXPECT_EQ(BoundArray(), first);
    // Another program name draws nothing and binds nothing.
    glBindVertexArray(0);
    const GLint empty = BoundArray();
    renderer.Render2D("VIS_IMAGE");
    EXPECT_EQ(BoundArray(), empty);

    // SetCircles with an empty list: nothing drawn.
    renderer.SetCircles({}, 3.0f, tesk::Color3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(Lit(orvo_draw_test::Draw2D(renderer, style, "ORVODRAW_CIRCLE_SHADER")), 0u);
    renderer.SetCircles({{32, 32}}, 3.0f, tesk::Color3f(0.0f, 1.0f, 0.0f));
    const std::vector<uint8_t> one = orvo_draw_test::Draw2D(renderer, style, "ORVODRAW_CIRCLE_SHADER");
    EXPECT_EQ(At(one, 32, 32), glm::u8vec3(0, 255, 0));
    EXPECT_EQ(At(one, 10, 10), glm::u8vec3(0, 0, 0));
    renderer.ClearCircles();
    EXPECT_EQ(Lit(orvo_draw_test::Draw2D(renderer, style, "ORVODRAW_CIRCLE_SHADER")), 0u);
    EXPECT_EQ(kbr::GetError(), "");
}

} // namespace
