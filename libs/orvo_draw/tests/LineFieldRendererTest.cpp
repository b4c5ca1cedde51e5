// Line field renderer: the colourings read back from the G-buffer against
// colours worked out by hand from the gradient's key table, widths, the 2D and
// 3D passes, and the style record.

#include <orvo_draw/renderers/LineFieldRenderer.h>

#include <kbr/Queries.h>
#include <kbr/tests/support/GlTest.h>
#include <kbr/tests/support/LogRecorder.h>

#include <glbinding/gl/gl.h>

#include <gtest/gtest.h>

#include "Draw2D.h"

#include <cmath>
#include <cstring>
#include <sstream>

using namespace gl;
using orvo::draw::LineFieldRenderer;
using orvo::draw::LineFieldStyle;
using orvo::draw::programs::SIMPLE_COLOR;

namespace {

class LineFieldRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kbr_test::GetWindow();
        kbr::GetError();
    }
};

// Viewport pixel (x, y), y downward, of a 64 x 64 read-back (GL rows bottom first).
glm::ivec3 At(const std::vector<uint8_t>& pixels, int x, int y)
{
    const uint8_t* p = &pixels[((63 - y) * 64 + x) * 4];
    return {p[0], p[1], p[2]};
}

// The read-back as a picture, top row first, to look at.
kbr_test::Image Picture(const std::vector<uint8_t>& pixels)
{
    kbr_test::Image image{64, 64, {}};
    for (int y = 63; y >= 0; --y)
        for (int x = 0; x < 64; ++x)
            for (int k = 0; k < 4; ++k)
                image.rgba.push_back(k == 3 ? 255 : pixels[(y * 64 + x) * 4 + k]);
    return image;
}

glm::ivec3 Bytes(const glm::vec3& c)
{
    return glm::ivec3(glm::round(c * 255.0f));
}

bool Near(const glm::ivec3& a, const glm::ivec3& b, int tolerance)
{
    return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance && std::abs(a.z - b.z) <= tolerance;
}

std::string Text(const glm::ivec3& c)
{
    return "(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ", " + std::to_string(c.z) + ")";
}

// The length colour map, piecewise linear between the keys of its table.
glm::vec3 MapColour(float t)
{
    const float times[] = {0.0f, 0.01f, 0.09f, 0.36f, 0.64f, 1.0f};
    const glm::vec3 colours[] = {{0, 0, 0.4f}, {0, 0, 0.8f}, {0.5f, 0, 0.5f}, {0.8f, 0, 0}, {0.9f, 0.4f, 0}, {1, 1, 0}};
    for (int i = 0; i < 5; ++i)
        if (t <= times[i + 1])
            return glm::mix(colours[i], colours[i + 1], (t - times[i]) / (times[i + 1] - times[i]));
    return colours[5];
}

const glm::vec3 FIRST_END = glm::vec3(5, 157, 255) / 255.0f;
const glm::vec3 SECOND_END = glm::vec3(214, 44, 54) / 255.0f;

// Horizontal segments from x = 5.5 on rows 10, 20 and 30, of lengths 10, 20
// and 40 pixels: the squared-length ratios of lengths 1, 2 and 4.
const float START = 5.5f;
const float LENGTHS[3] = {10.0f, 20.0f, 40.0f};
const int ROWS[3] = {10, 20, 30};

std::vector<geom::LineSegment2> Segments()
{
    std::vector<geom::LineSegment2> lines;
    for (int i = 0; i < 3; ++i)
        lines.push_back({glm::vec2(START, ROWS[i] + 0.5f), glm::vec2(START + LENGTHS[i], ROWS[i] + 0.5f)});
    return lines;
}

int Middle(int i)
{
    return static_cast<int>(START + LENGTHS[i] / 2.0f);
}

} // namespace

TEST_F(LineFieldRendererTest, ColourModes)
{
    // Renderers share their colour scratch: a larger field of longest-colour
    // segments built first must leave none of its colours behind.
    const LineFieldRenderer larger(std::vector<geom::LineSegment2>(5, {{0, 0}, {63, 63}}));
    LineFieldRenderer renderer(Segments());
    ASSERT_EQ(renderer.GetLineCount(), 3u);
    const glm::vec3 user[3] = {{1, 0, 0}, {0, 1, 0}, {0.2f, 0.3f, 1}};
    std::vector<tesk::Color3f> colours;
    for (const auto& c : user)
        colours.insert(colours.end(), 2, tesk::Color3f(c.r, c.g, c.b));
    const std::size_t userBuffer = renderer.AddColors(colours);
    ASSERT_NE(userBuffer, LineFieldRenderer::NO_BUFFER);
    // Another array's buffer index: what AddColors gave before SetLines.
    LineFieldRenderer stale(Segments());
    const std::size_t staleBuffer = stale.AddColors(colours);
    stale.SetLines(Segments());
    const glm::vec3 styleColour(0.2f, 0.4f, 0.6f);

    const struct
    {
        uint32_t mode;
        uint64_t buffer;
        LineFieldRenderer* renderer;
        glm::vec3 expected[3];
    } cases[] = {
        {0, LineFieldRenderer::NO_BUFFER, &renderer, {styleColour, styleColour, styleColour}},
        // 1/16, 4/16 and 1: the longest is yellow.
        {1, LineFieldRenderer::NO_BUFFER, &renderer, {MapColour(1 / 16.0f), MapColour(0.25f), {1, 1, 0}}},
        {2, userBuffer, &renderer, {user[0], user[1], user[2]}},
        // A buffer the array does not hold draws as mode 0.
        {2, LineFieldRenderer::NO_BUFFER, &renderer, {styleColour, styleColour, styleColour}},
        {2, staleBuffer, &stale, {styleColour, styleColour, styleColour}},
        {7, userBuffer, &renderer, {styleColour, styleColour, styleColour}},
    };
    for (const auto& c : cases)
    {
        LineFieldStyle style;
        style.colorMode = c.mode;
        style.userColorBuffer = c.buffer;
        style.color = tesk::Color3f(styleColour.r, styleColour.g, styleColour.b);
        const auto pixels = orvo_draw_test::Draw2D(*c.renderer, style, SIMPLE_COLOR);
        if (c.mode == 1)
            kbr_test::SaveForViewing(Picture(pixels), "by_length");
        for (int i = 0; i < 3; ++i)
        {
            const glm::ivec3 got = At(pixels, Middle(i), ROWS[i]);
            EXPECT_TRUE(Near(got, Bytes(c.expected[i]), 1))
                << "mode " << c.mode << " segment " << i << ": " << Text(got) << " expected " << Text(Bytes(c.expected[i]));
        }
    }

    // By direction: each pixel next to an end has the colour interpolated at
    // its centre's place along the segment.
    LineFieldStyle byDirection;
    byDirection.colorMode = 3;
    const auto pixels = orvo_draw_test::Draw2D(renderer, byDirection, SIMPLE_COLOR);
    kbr_test::SaveForViewing(Picture(pixels), "by_direction");
    for (int i = 0; i < 3; ++i)
        for (int x : {static_cast<int>(START) + 1, static_cast<int>(START + LENGTHS[i]) - 1})
        {
            const float along = (x + 0.5f - START) / LENGTHS[i];
            const glm::ivec3 expected = Bytes(glm::mix(FIRST_END, SECOND_END, along));
            const glm::ivec3 got = At(pixels, x, ROWS[i]);
            EXPECT_TRUE(Near(got, expected, 2)) << "segment " << i << " x " << x << ": " << Text(got);
        }
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(LineFieldRendererTest, RefusedColourListsAndEmptyLists)
{
    orvo_test::LogRecorder log;
    LineFieldRenderer renderer(std::vector<geom::LineSegment2>{{{1, 1}, {5, 1}}, {{1, 3}, {5, 3}}});
    const std::size_t first = renderer.AddColors(std::vector<tesk::Color3f>(4));
    const std::size_t second = renderer.AddColors(std::vector<tesk::Color3f>(4));
    EXPECT_NE(first, LineFieldRenderer::NO_BUFFER);
    EXPECT_NE(second, LineFieldRenderer::NO_BUFFER);
    EXPECT_NE(first, second);
    EXPECT_EQ(log.Count(), 0u) << log.Dump();
    EXPECT_EQ(renderer.AddColors(std::vector<tesk::Color3f>(5)), 4294967295u);
    EXPECT_EQ(log.Count(utils::LogEntry::Type::Error,
                        "User colors were not added successfully. Expected color array size = 4. Real size = 5.",
                        "orvo::draw::LineFieldRenderer::AddColors"),
              1u)
        << log.Dump();

    // An empty 2D list keeps the lines; an empty 3D list removes them.
    LineFieldStyle style;
    renderer.SetLines(std::vector<geom::LineSegment2>{});
    EXPECT_EQ(renderer.GetLineCount(), 2u);
    EXPECT_NE(At(orvo_draw_test::Draw2D(renderer, style, SIMPLE_COLOR), 3, 1), glm::ivec3(0));
    renderer.SetLines(std::vector<geom::LineSegment3>{});
    EXPECT_EQ(renderer.GetLineCount(), 0u);
    for (bool spatial : {false, true})
    {
        const auto pixels = orvo_draw_test::Draw2D(renderer, style, SIMPLE_COLOR, spatial);
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), 64 * 64 * 4);
    }
    // No vertex to colour.
    EXPECT_EQ(renderer.AddColors({}), 4294967295u);

    LineFieldRenderer none;
    EXPECT_EQ(none.GetLineCount(), 0u);
    const auto pixels = orvo_draw_test::Draw2D(none, style, SIMPLE_COLOR, true);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), 64 * 64 * 4);
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(LineFieldRendererTest, SegmentsLandOnTheirPixelsInTheirOwnPass)
{
    LineFieldStyle style;
    style.color = tesk::Color3f(1, 1, 1);
    // A horizontal and a vertical segment through pixel centres.
    LineFieldRenderer flat(std::vector<geom::LineSegment2>{{{10.5f, 20.5f}, {40.5f, 20.5f}}, {{50.5f, 5.5f}, {50.5f, 60.5f}}});
    LineFieldRenderer spatial(std::vector<geom::LineSegment3>{{{10.5f, 20.5f, 0}, {40.5f, 20.5f, 0}},
                                                              {{50.5f, 5.5f, 0}, {50.5f, 60.5f, 0}}});
    for (auto* renderer : {&flat, &spatial})
    {
        const bool is3D = renderer == &spatial;
        const auto pixels = orvo_draw_test::Draw2D(*renderer, style, SIMPLE_COLOR, is3D);
        // Each end pixel may go either way by the diamond rule; every pixel
        // between them is lit and nothing else.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                const bool on = At(pixels, x, y) == glm::ivec3(255);
                const bool inside = (y == 20 && x > 10 && x < 40) || (x == 50 && y > 5 && y < 60);
                const bool end = (y == 20 && (x == 10 || x == 40)) || (x == 50 && (y == 5 || y == 60));
                if (on != inside && !end)
                    ADD_FAILURE() << (is3D ? "3D" : "2D") << " pixel (" << x << ", " << y << ") " << on;
            }
        // The other pass draws nothing.
        const auto other = orvo_draw_test::Draw2D(*renderer, style, SIMPLE_COLOR, !is3D);
        EXPECT_EQ(std::count(other.begin(), other.end(), 0), 64 * 64 * 4);
    }
    // 3D segments keep a renderer made for 2D segments in the 2D pass.
    flat.SetLines(std::vector<geom::LineSegment3>{{{10.5f, 30.5f, 0}, {40.5f, 30.5f, 0}}});
    EXPECT_EQ(At(orvo_draw_test::Draw2D(flat, style, SIMPLE_COLOR), 25, 30), glm::ivec3(255));
    const auto spatialPass = orvo_draw_test::Draw2D(flat, style, SIMPLE_COLOR, true);
    EXPECT_EQ(std::count(spatialPass.begin(), spatialPass.end(), 0), 64 * 64 * 4);
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(LineFieldRendererTest, WidthIsClampedToHalfAPixelAndFive)
{
    LineFieldRenderer renderer(std::vector<geom::LineSegment2>{{{4.5f, 32.5f}, {60.5f, 32.5f}}});
    const struct
    {
        float width;
        float drawn;
        int rows;
    } cases[] = {{10.0f, 5.0f, 5}, {5.0f, 5.0f, 5}, {3.0f, 3.0f, 3}, {0.1f, 0.5f, 1}, {std::nanf(""), 0.5f, 1}};
    for (const auto& c : cases)
    {
        LineFieldStyle style;
        style.lineWidth = c.width;
        const auto pixels = orvo_draw_test::Draw2D(renderer, style, SIMPLE_COLOR);
        float width = 0.0f;
        glGetFloatv(GL_LINE_WIDTH, &width);
        EXPECT_EQ(width, c.drawn) << c.width;
        int rows = 0;
        for (int y = 0; y < 64; ++y)
            rows += At(pixels, 32, y) != glm::ivec3(0) ? 1 : 0;
        // Aliased wide lines cover whole rows centred on the segment; below one
        // pixel a line is drawn one pixel wide.
        EXPECT_EQ(rows, c.rows) << c.width;
    }
    glLineWidth(1.0f);
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(LineFieldRendererTest, DegenerateSegmentsDrawWithoutFailing)
{
    const float nan = std::nanf("");
    const float inf = INFINITY;
    const std::vector<std::vector<geom::LineSegment3>> sets = {
        // Longest length 0: every segment takes the map's first colour.
        {{{1, 1, 0}, {1, 1, 0}}, {{2, 2, 0}, {2, 2, 0}}},
        {{{1, 1, 0}, {nan, 1, 0}}, {{2, 2, 0}, {5, 2, 0}}},
        {{{1, 1, 0}, {inf, 1, 0}}, {{2, 2, 0}, {5, 2, 0}}},
    };
    orvo_test::LogRecorder log;
    for (const auto& lines : sets)
    {
        LineFieldRenderer renderer(lines);
        LineFieldStyle style;
        style.colorMode = 1;
        orvo_draw_test::Draw2D(renderer, style, SIMPLE_COLOR, true);
        EXPECT_EQ(renderer.GetLineCount(), 2u);
    }
    EXPECT_EQ(log.Count(), 0u) << log.Dump();
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(LineFieldRendererTest, StyleRecordRoundTripAndVersion)
{
    LineFieldStyle style;
    style.lineWidth = 3.5f;
    style.colorMode = 2;
    style.color = tesk::Color3f(0.25f, 0.5f, 1.0f);
    style.userColorBuffer = 0x0102030405060708ull;
    std::stringstream base;
    orvo::draw::Style().WriteToStream(base);
    std::stringstream out;
    style.WriteToStream(out);
    const std::string bytes = out.str();
    const std::size_t body = base.str().size();
    ASSERT_EQ(bytes.size(), body + 32);
    // Version, buffer index, mode, colour, width: little endian, no padding.
    const std::string expected("\1\0\0\0"
                               "\x08\x07\x06\x05\x04\x03\x02\x01"
                               "\2\0\0\0"
                               "\0\0\x80\x3e"
                               "\0\0\0\x3f"
                               "\0\0\x80\x3f"
                               "\0\0\x60\x40",
                               32);
    EXPECT_EQ(bytes.substr(body), expected);

    LineFieldStyle back;
    std::stringstream in(bytes);
    ASSERT_TRUE(back.ReadFromStream(in));
    EXPECT_EQ(back.lineWidth, 3.5f);
    EXPECT_EQ(back.colorMode, 2u);
    EXPECT_EQ(back.userColorBuffer, style.userColorBuffer);
    EXPECT_EQ(back.color.b, 1.0f);

    // Version 2, and a record cut short: refused, own fields unchanged.
    orvo_test::LogRecorder log;
    std::string newer = bytes;
    newer[body] = 2;
    for (const std::string& record : {newer, bytes.substr(0, bytes.size() - 1)})
    {
        LineFieldStyle refused;
        std::stringstream refusedIn(record);
        EXPECT_FALSE(refused.ReadFromStream(refusedIn));
        EXPECT_EQ(refused.lineWidth, 1.0f);
        EXPECT_EQ(refused.colorMode, 0u);
        EXPECT_EQ(refused.userColorBuffer, 4294967295u);
    }
}
