// Graph renderer: grid values for the sample sets the grid rules single out
// (and those they cannot build), a frame read back through the render system
// with its labels against FreeType's own image of them, and the style record.

#include "TextOracle.h"

#include <orvo_draw/RenderSystem.h>
#include <orvo_draw/Scene.h>
#include <orvo_draw/TextRenderer.h>
#include <orvo_draw/renderers/GraphRenderer.h>

#include <kbr/ProgramList.h>
#include <kbr/Queries.h>
#include <kbr/tests/support/GlTest.h>
#include <kbr/tests/support/LogRecorder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

using orvo::draw::GraphRenderer;
using orvo::draw::GraphStyle;
using orvo::draw::RenderSystem;
using orvo::draw::Scene;

namespace orvo::draw {
// Reaches the grid values and the placement the labels use.
struct GraphRendererTestAccess
{
    static const std::vector<float>& Vertical(const GraphRenderer& g) { return g.m_verticalValues; }
    static const std::vector<float>& Horizontal(const GraphRenderer& g) { return g.m_horizontalValues; }
    static glm::vec2 ToScreen(const GraphRenderer& g, glm::vec2 p, const geom::TRect<int>& r)
    {
        return g.GraphToScreen(p, r);
    }
};
} // namespace orvo::draw

namespace {

using Access = orvo::draw::GraphRendererTestAccess;

const int SIZE = 320;
const glm::u8vec4 GOLD(255, 215, 0, 255);
const glm::u8vec4 GREY(153, 153, 153, 255);
const glm::u8vec4 BLACK(0, 0, 0, 255);

std::vector<float> Steps(float first, float step, int count)
{
    std::vector<float> values;
    for (int k = 0; k < count; ++k)
        values.push_back(first + step * k);
    return values;
}

::testing::AssertionResult SameValues(const std::vector<float>& got, const std::vector<float>& expected)
{
    if (got.size() != expected.size())
        return ::testing::AssertionFailure() << got.size() << " values, expected " << expected.size();
    for (size_t i = 0; i < got.size(); ++i)
        if (std::abs(got[i] - expected[i]) > 1e-5f * std::max(1.0f, std::abs(expected[i])))
            return ::testing::AssertionFailure() << "value " << i << " is " << got[i] << ", expected " << expected[i];
    return ::testing::AssertionSuccess();
}

bool AnyNear(const kbr_test::Image& image, glm::ivec2 centre, const glm::u8vec4& colour, int radius = 1)
{
    for (int y = centre.y - radius; y <= centre.y + radius; ++y)
        for (int x = centre.x - radius; x <= centre.x + radius; ++x)
            if (image.At(x, y) == colour)
                return true;
    return false;
}

class GraphRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kbr_test::GetWindow();
        kbr::GetError();
    }

    // One frame of a 320 x 320 scene showing the graph; how many programs the
    // 2D pass offered (each offer also asks for the texts).
    kbr_test::Image Frame(const std::shared_ptr<GraphRenderer>& graph, const std::shared_ptr<GraphStyle>& style,
                          size_t* offers = nullptr)
    {
        auto programs = std::make_shared<kbr::ProgramList>();
        RenderSystem system(glm::uvec2(SIZE), programs, RenderSystem::Visualization);
        kbr::SetShaderBuildDirectory(std::string(ORVO_SOURCE_DIR) + "/assets/shaders");
        system.LoadShaders();
        system.SetBackgroundColor(tesk::palette::BLACK);
        system.GetTextRenderer()->LoadFont(orvo_draw_test::ORACLE_FONT, 12.0f);
        auto scene = std::make_shared<Scene>(0, 0, SIZE, SIZE);
        scene->drawAxes = false;
        scene->AddInstance(graph, style, 0);
        system.AddScene(scene);
        kbr_test::Target target(SIZE, SIZE);
        target.Bind();
        target.Clear(glm::vec4(0, 0, 0, 1));
        system.Render(orvo::draw::RenderLoad::Everything);
        if (offers)
            *offers = programs->GetAllProgramNames().size() - 1;
        return target.Read();
    }
};

TEST_F(GraphRendererTest, GridValues)
{
    std::vector<glm::vec2> eleven, half, four, many, flat, far, zeroStep;
    for (int i = 0; i <= 10; ++i)
    {
        eleven.emplace_back(i, i * 10.0f);
        half.emplace_back(i, i * 0.05f);
        // Floats near 1e8 are 8 apart, the step is 1.6.
        far.emplace_back(1e8f + i * 1.6f, i);
        zeroStep.emplace_back(i, i * 0.03f);
    }
    for (int i = 0; i < 4; ++i)
        four.emplace_back(i, i);
    for (int i = 0; i < 257; ++i)
        many.emplace_back(i, 0.0f);
    for (int i = 0; i < 5; ++i)
        flat.emplace_back(i, 7.0f);

    const struct
    {
        const char* name;
        std::vector<glm::vec2> samples;
        std::vector<float> vertical, horizontal;
    } cases[] = {
        {"x from 0 to 10: step 1", eleven, Steps(0, 1, 11), Steps(0, 10, 11)},
        // 0.05 shown as 0.1: five lines above 0.
        {"y range 0.5", half, Steps(0, 1, 11), Steps(0, 0.1f, 6)},
        {"4 samples: 3 divisions", four, Steps(0, 1, 4), Steps(0, 1, 4)},
        {"257 samples: 10 divisions", many, Steps(0, 25.6f, 11), {}},
        {"no sample", {}, {}, {}},
        {"one sample", {{2, 3}}, {}, {}},
        {"all y equal", flat, Steps(0, 1, 5), {}},
        // 0.03 rounds to 0.0: no step, no lines.
        {"step rounded to 0", zeroStep, Steps(0, 1, 11), {}},
        {"values 3, 5, 4", {{0, 3}, {1, 5}, {2, 4}}, Steps(0, 1, 3), Steps(3, 1, 3)},
    };
    for (const auto& c : cases)
    {
        GraphRenderer graph(c.samples);
        EXPECT_TRUE(SameValues(Access::Vertical(graph), c.vertical)) << c.name << " (vertical)";
        EXPECT_TRUE(SameValues(Access::Horizontal(graph), c.horizontal)) << c.name << " (horizontal)";
    }

    // Far from 0 the grid still ends, with values that grow.
    GraphRenderer graph(far);
    const auto& values = Access::Vertical(graph);
    EXPECT_GE(values.size(), 1u);
    EXPECT_LE(values.size(), 11u);
    for (size_t i = 1; i < values.size(); ++i)
        EXPECT_GT(values[i], values[i - 1]);
    EXPECT_TRUE(SameValues(Access::Horizontal(graph), Steps(0, 1, 11)));
}

TEST_F(GraphRendererTest, PlacementInTheRectangle)
{
    const geom::TRect<int> rect(50, 50, 250, 250);
    GraphRenderer graph(std::vector<float>{3, 5, 4});
    const struct
    {
        glm::vec2 data, pixel;
    } cases[] = {{{0, 3}, {50, 250}}, {{1, 5}, {150, 50}}, {{2, 4}, {250, 150}}, {{0.5f, 4}, {100, 150}}};
    for (const auto& c : cases)
        EXPECT_EQ(Access::ToScreen(graph, c.data, rect), c.pixel) << c.data.x << ", " << c.data.y;
    // An axis without extent places everything at the middle, not at 0/0.
    GraphRenderer one(std::vector<glm::vec2>{{4, 9}});
    EXPECT_EQ(Access::ToScreen(one, {4, 9}, rect), glm::vec2(150, 150));
}

TEST_F(GraphRendererTest, CurveGridAndLabelsInPixels)
{
    auto style = std::make_shared<GraphStyle>();
    style->caption = "Samples";
    auto graph = std::make_shared<GraphRenderer>(std::vector<float>{3, 5, 4});
    size_t offers = 0;
    const kbr_test::Image image = Frame(graph, style, &offers);
    kbr_test::SaveForViewing(image, "graph");
    ASSERT_GE(offers, 1u);

    // Points of size 5 at (50, 250), (150, 50), (250, 150), looked at off the
    // grid lines and the strip through them.
    for (glm::ivec2 p : {glm::ivec2(50, 250), glm::ivec2(150, 50), glm::ivec2(250, 150)})
        EXPECT_EQ(image.At(p.x - 2, p.y + 1), GOLD) << p.x << ", " << p.y;
    // The strip, a quarter of the way along each segment.
    EXPECT_TRUE(AnyNear(image, {75, 200}, GOLD));
    EXPECT_TRUE(AnyNear(image, {175, 75}, GOLD));
    // Grid lines at x = 1 and y = 4, between the curve's pixels.
    EXPECT_TRUE(AnyNear(image, {150, 120}, GREY));
    EXPECT_TRUE(AnyNear(image, {220, 150}, GREY));
    // The grid stays inside the plot: nothing right of it or above it.
    for (glm::ivec2 p : {glm::ivec2(300, 100), glm::ivec2(100, 20), glm::ivec2(150, 258)})
        EXPECT_EQ(image.At(p.x, p.y), BLACK) << p.x << ", " << p.y;

    // Labels: every text once per program the 2D pass offered. Below the
    // plot only the x labels and the caption, left of it only the y labels.
    std::vector<orvo_draw_test::OraclePrint> prints;
    const glm::ivec3 grey(153);
    for (size_t k = 0; k < offers; ++k)
    {
        for (int i = 0; i < 3; ++i)
            prints.push_back({{50 + 100 * i, 270}, std::to_string(i) + ".00", 1, grey});
        for (int i = 0; i < 3; ++i)
            prints.push_back({{30, 250 - 100 * i}, std::to_string(3 + i) + ".00", 5, grey});
        prints.push_back({{150, 300}, "Samples", 4, grey});
    }
    const auto expected = orvo_draw_test::OracleImage(SIZE, SIZE, prints);
    // Each blend may round its own way.
    const int tolerance = static_cast<int>(offers);
    EXPECT_TRUE(orvo_draw_test::SameAsOracle(image, expected, {0, 256}, {SIZE, SIZE}, tolerance));
    EXPECT_TRUE(orvo_draw_test::SameAsOracle(image, expected, {0, 0}, {45, 256}, tolerance));
    EXPECT_EQ(kbr::GetError(), "");

    // Point size 0: the curve without points.
    style->pointSize = 0;
    const kbr_test::Image plain = Frame(graph, style);
    EXPECT_EQ(plain.At(48, 251), BLACK);
    EXPECT_TRUE(AnyNear(plain, {75, 200}, GOLD));
}

TEST_F(GraphRendererTest, SamplesOutOfOrderDrawInAscendingX)
{
    auto style = std::make_shared<GraphStyle>();
    const kbr_test::Image ordered = Frame(std::make_shared<GraphRenderer>(std::vector<float>{3, 5, 4}), style);
    const kbr_test::Image shuffled = Frame(
        std::make_shared<GraphRenderer>(std::vector<glm::vec2>{{2, 4}, {0, 3}, {1, 5}}), style);
    EXPECT_EQ(shuffled.rgba, ordered.rgba);
    // Drawn as given, the strip would run from (2, 4) back to (0, 3) through (150, 200).
    EXPECT_FALSE(AnyNear(ordered, {150, 200}, GOLD, 2));
}

TEST_F(GraphRendererTest, DegenerateSamplesAndStylesDrawWithoutError)
{
    const float nan = std::nanf("");
    const float inf = INFINITY;
    std::vector<glm::vec2> far;
    for (int i = 0; i <= 10; ++i)
        far.emplace_back(1e8f + i * 1.6f, i);
    const std::vector<std::vector<glm::vec2>> sets = {
        {}, {{1, 1}}, {{0, 2}, {1, 2}, {2, 2}}, far, {{0, 1}, {nan, 2}, {2, nan}, {3, 4}}, {{0, 1}, {inf, -inf}},
        {{nan, nan}, {nan, nan}}, {{-3.4e38f, -3.4e38f}, {3.4e38f, 3.4e38f}},
    };
    auto odd = std::make_shared<GraphStyle>();
    odd->pointSize = -3;
    odd->lineWidth = 0;
    odd->plotRect = geom::TRect<int>(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    for (const auto& style : {std::make_shared<GraphStyle>(), odd})
        for (const auto& samples : sets)
        {
            Frame(std::make_shared<GraphRenderer>(samples), style);
            EXPECT_EQ(kbr::GetError(), "") << samples.size() << " samples";
        }
}

TEST(GraphStyleDefaults, CurveColourIsThePalettesGoldToTheBit)
{
    // Every writer of the default record must store the same bytes.
    const GraphStyle style;
    EXPECT_EQ(std::memcmp(&style.curveColor, &tesk::palette::GOLD, sizeof(tesk::Color3f)), 0);
}

TEST_F(GraphRendererTest, StyleRecordRoundTripAndVersion)
{
    std::stringstream base;
    orvo::draw::Style().WriteToStream(base);
    const size_t body = base.str().size();
    for (const std::string& caption : {std::string(), std::string("Caption"), std::string("\xC3\xA9t\xC3\xA9")})
    {
        GraphStyle style;
        style.caption = caption;
        style.gridColor = tesk::Color3f(0.1f, 0.2f, 0.3f);
        style.curveColor = tesk::Color3f(1, 0.5f, 0.25f);
        style.lineWidth = 7;
        style.pointSize = 0;
        style.plotRect = geom::TRect<int>(-5, 10, 300, 400);
        std::stringstream out;
        style.WriteToStream(out);
        const std::string bytes = out.str();
        ASSERT_EQ(bytes.size(), body + 4 + 24 + 8 + 16 + 4 + caption.size());
        int32_t fields[7];
        std::memcpy(fields, bytes.data() + body + 28, sizeof fields);
        EXPECT_EQ(std::vector<int32_t>(fields, fields + 7),
                  (std::vector<int32_t>{7, 0, -5, 10, 300, 400, int32_t(caption.size())}));
        EXPECT_EQ(bytes.substr(bytes.size() - caption.size()), caption);

        GraphStyle back;
        std::stringstream in(bytes);
        ASSERT_TRUE(back.ReadFromStream(in)) << caption;
        std::stringstream again;
        back.WriteToStream(again);
        EXPECT_EQ(again.str(), bytes);
        EXPECT_EQ(back.caption, caption);
        EXPECT_EQ(back.plotRect.right, 300);
        EXPECT_EQ(static_cast<int>(back.plotRect.height), 390);

        // Version 1, a caption cut short and a caption count beyond the record:
        // refused, own fields unchanged.
        orvo_test::LogRecorder log;
        std::string newer = bytes;
        newer[body] = 1;
        std::string lying = bytes.substr(0, bytes.size() - caption.size());
        lying[lying.size() - 1] = '\x7F';
        for (const std::string& record : {newer, bytes.substr(0, bytes.size() - 1), lying})
        {
            GraphStyle refused;
            refused.caption = "kept";
            std::stringstream refusedIn(record);
            EXPECT_FALSE(refused.ReadFromStream(refusedIn));
            EXPECT_EQ(refused.caption, "kept");
            EXPECT_EQ(refused.lineWidth, 2);
            EXPECT_EQ(refused.plotRect.left, 50);
        }
    }
}

} // namespace
