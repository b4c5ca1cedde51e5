// Text drawn through the render system's text pass and read back, against the
// image FreeType itself gives for the same font, size and rules
// (freetype_text.py, run with the system's python3-freetype).

#include "RenderTestUtil.h"
#include "TestUtil.h"

#include <orvo_draw/RenderSystem.h>
#include <orvo_draw/TextRenderer.h>

#include <kbr/ProgramList.h>
#include <kbr/Queries.h>
#include <kbr/tests/support/GlTest.h>
#include <kbr/tests/support/LogRecorder.h>

#include <glbinding/gl/gl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>
#include <cstdio>
#include <limits>
#include <fstream>
#include <sstream>

using namespace gl;
using namespace orvo::draw;
using namespace orvo_draw_test;

namespace orvo::draw {
// Reaches the private parts the tests check directly.
struct TextRendererTestAccess
{
    // Runs the text pass alone, outside RenderSystem's frame, so a test can check GL state right
    // after it returns.
    static void Render(TextRenderer& text, kbr::ProgramList* programs, glm::uvec2 size)
    {
        text.Render(programs, size);
    }
    // Where the printer's next line will start.
    static glm::vec2 LineOrigin(const TextPrinter& printer) { return printer.GetCurrentLineOrigin(); }
    static std::string VertexSource() { return TextRenderer::s_vertexSource; }
    static std::string FragmentSource() { return TextRenderer::s_fragmentSource; }
    // Returns the position shifted by the line's extent according to the renderer's current
    // alignment.
    static glm::ivec2 Align(const TextRenderer& text, const std::string& line, glm::ivec2 position)
    {
        return text.AlignCoords(line, position);
    }
    // Number of texts waiting for the next text pass.
    static std::size_t Queued(const TextRenderer& text) { return text.QueuedCount(); }
};
} // namespace orvo::draw

namespace {

// W and H size the render system, the target and the oracle image alike; SameImage requires
// exactly W * H * 3 oracle bytes.
const int W = 96;
const int H = 64;
const std::string FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* PYTHON = "/usr/bin/python3";

// Mirrors one entry of the oracle layout; origin is the scene viewport's top-left corner, and the
// defaults match the renderer's reset state: white, alignment 0, size 12.
struct Print
{
    glm::ivec2 position;
    std::string text;
    int alignment = 0;
    glm::ivec3 colour = glm::ivec3(255);
    glm::ivec2 origin = glm::ivec2(0);
    float size = 12.0f;
};

// The oracle's image, rows top first, RGB.
std::vector<uint8_t> Expected(const std::vector<Print>& prints)
{
    std::ostringstream layout;
    layout << "{\"width\": " << W << ", \"height\": " << H << ", \"background\": [0, 0, 0], \"prints\": [";
    for (size_t i = 0; i < prints.size(); ++i)
    {
        const Print& p = prints[i];
        // The text goes out as a list of byte values rather than a JSON string, so non-UTF-8
        // bytes, tabs, newlines and NULs need no escaping; the cast through unsigned char makes
        // "A\xff" give [65, 255] instead of a negative second value.
        layout << (i ? ", " : "") << "{\"font\": \"" << FONT << "\", \"size\": " << p.size << ", \"x\": "
             << p.position.x << ", \"y\": " << p.position.y << ", \"alignment\": " << p.alignment
             << ", \"colour\": [" << p.colour.r << ", " << p.colour.g << ", " << p.colour.b << "], \"origin\": ["
             << p.origin.x << ", " << p.origin.y << "], \"text\": [";
        for (size_t k = 0; k < p.text.size(); ++k)
            layout << (k ? ", " : "") << static_cast<int>(static_cast<unsigned char>(p.text[k]));
        layout << "]}";
    }
    layout << "]}";
    const std::string layoutPath = ScratchPath("layout.json");
    const std::string outPath = ScratchPath("expected.rgb");
    std::ofstream(layoutPath) << layout.str();
    int status = -1;
    // Standard error is merged so that a failing status prints the script's own messages.
    const std::string output = Run(std::string(PYTHON) + " '" + ORVO_SOURCE_DIR +
                                       "/libs/orvo_draw/tests/freetype_text.py' '" + layoutPath + "' '" + outPath +
                                       "' 2>&1",
                                   &status);
    // EXPECT, not ASSERT: on failure the test goes on, and a short or empty result is then
    // reported by SameImage as a byte count.
    EXPECT_EQ(status, 0) << output;
    std::ifstream in(outPath, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The files are removed whether or not the script succeeded.
    std::remove(layoutPath.c_str());
    std::remove(outPath.c_str());
    return bytes;
}

// Largest per-channel difference, and how many pixels differ by more than 1.
::testing::AssertionResult SameImage(const kbr_test::Image& image, const std::vector<uint8_t>& expected)
{
    // Checked before any indexing, so a missing oracle image cannot be read past its end.
    if (expected.size() != size_t(W * H * 3))
        return ::testing::AssertionFailure() << "oracle gave " << expected.size() << " bytes";
    size_t off = 0;
    int worst = 0;
    size_t inked = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
        {
            const glm::u8vec4 p = image.At(x, y);
            const uint8_t* e = &expected[(y * W + x) * 3];
            int d = 0;
            for (int c = 0; c < 3; ++c)
                d = std::max(d, std::abs(int(p[c]) - int(e[c])));
            worst = std::max(worst, d);
            // A pixel counts as off when any one channel differs by more than 1.
            off += d > 1 ? 1 : 0;
            // Counts oracle pixels that are not black; a comparison with none fails, so two blank
            // images do not pass.
            inked += (e[0] | e[1] | e[2]) ? 1 : 0;
        }
    if (off > 0)
        return ::testing::AssertionFailure() << off << " pixels differ by more than 1 (worst " << worst << ")";
    if (inked == 0)
        return ::testing::AssertionFailure() << "the oracle drew nothing";
    return ::testing::AssertionSuccess() << inked << " inked pixels, worst difference " << worst;
}

class TextRendererTest : public ::testing::Test
{
protected:
    // The GL window and context, and the shader build directory, must exist before SetUp's
    // RenderSystem loads its shaders.
    static void SetUpTestSuite()
    {
        kbr_test::GetWindow();
        kbr::SetShaderBuildDirectory(ShaderDirectory());
    }
    void SetUp() override
    {
        // The result is dropped here so that the GetError checks at the ends of tests cover only
        // that test's own calls.
        kbr::GetError();
        // The fixture keeps the same program list, so RenderRestoresOnlyBlendAndDepthEnables can
        // pass it to the private Render.
        system = std::make_unique<RenderSystem>(glm::uvec2(W, H), programs, RenderSystem::Visualization);
        system->LoadShaders();
        // Owned by system; the pointer is valid only while system lives.
        text = system->GetTextRenderer();
    }

    // Text only, into the test's target cleared to black.
    kbr_test::Image TextFrame(RenderLoad load = RenderLoad::TextOnly)
    {
        // Bind comes before Clear so that the clear and the render both go to the test's target,
        // whose pixels Read then returns.
        target.Bind();
        target.Clear(glm::vec4(0, 0, 0, 1));
        system->Render(load);
        return target.Read();
    }

    std::shared_ptr<kbr::ProgramList> programs = std::make_shared<kbr::ProgramList>();
    std::unique_ptr<RenderSystem> system;
    TextRenderer* text = nullptr;
    kbr_test::Target target{W, H};
};

} // namespace

TEST_F(TextRendererTest, EveryAlignmentMatchesFreeType)
{
    // The first font loaded gets id 0.
    EXPECT_EQ(text->LoadFont(FONT, 12.0f), 0u);
    // Each alignment is drawn in a frame of its own; a frame's text pass empties the queue, so
    // earlier prints do not reappear.
    for (int alignment = 0; alignment <= 9; ++alignment)
    {
        text->SetAlignment(static_cast<TextAlignment>(alignment));
        const Print print{{48, 32}, "Agj|y 7!", alignment};
        text->Print(print.position, print.text);
        const kbr_test::Image image = TextFrame();
        kbr_test::DumpIfFailed(image, "alignment" + std::to_string(alignment));
        if (alignment == 0)
            kbr_test::SaveForViewing(image, "alignment0");
        // The oracle gets the same alignment number as the renderer.
        EXPECT_TRUE(SameImage(image, Expected({print}))) << "alignment " << alignment;
    }
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(TextRendererTest, CharactersWithoutGlyphsPrintTheRest)
{
    text->LoadFont(FONT, 12.0f);
    // Appending '\0' keeps the NUL, which a string built from a char pointer would stop at; "\xff"
    // and "B" are separate literals because a hex escape would otherwise take in the hex digit B.
    const Print print{{4, 20}, std::string("A\x80\xff" "B\tC\nD") + '\0' + "E", 0};
    text->Print(print.position, print.text);
    EXPECT_TRUE(SameImage(TextFrame(), Expected({print})));
    // An empty text is queued and draws nothing.
    text->Print({10, 10}, "");
    const kbr_test::Image empty = TextFrame();
    // Every pixel is still the clear colour.
    EXPECT_EQ(empty.Count(glm::u8vec4(0, 0, 0, 255)), size_t(W * H));
}

TEST_F(TextRendererTest, FontsInIdOrderTextsInPrintOrderColoursAndScenes)
{
    // The same file loaded twice gives two fonts, ids 0 and 1.
    text->LoadFont(FONT, 20.0f);
    text->LoadFont(FONT, 20.0f);
    // Font 1 printed first is still drawn after font 0; within a font, print order.
    text->SetFont(1);
    text->SetColor(tesk::Color4b(255, 0, 0, 255));
    text->Print({6, 10}, "HIM");
    text->SetFont(0);
    text->SetColor(tesk::Color4b(0, 255, 0, 255));
    text->Print({6, 10}, "HIM");
    text->SetColor(tesk::Color4b(0, 0, 255, 255));
    text->Print({6, 10}, "HIM");
    // A scene's texts start at its viewport's top-left corner.
    auto scene = std::make_shared<Scene>(40, 30, 50, 30);
    text->SetSceneContext(scene);
    EXPECT_EQ(text->GetFont(), 0u);
    text->Print({5, 5}, "ok");
    const kbr_test::Image image = TextFrame();
    kbr_test::SaveForViewing(image, "order");
    Print blue{{6, 10}, "HIM", 0, {0, 0, 255}};
    blue.size = 20.0f;
    Print green = blue;
    green.colour = {0, 255, 0};
    Print red = blue;
    red.colour = {255, 0, 0};
    // White, because SetSceneContext brings back the default colour, as PropertiesAndPrinter
    // checks.
    Print scened{{5, 5}, "ok", 0, {255, 255, 255}, {40, 30}};
    scened.size = 20.0f;
    // Expected draw order: font 0's texts in print order (green, blue, then the scene text), then
    // font 1's red, which therefore lies on top.
    EXPECT_TRUE(SameImage(image, Expected({green, blue, scened, red})));
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(TextRendererTest, LoadsAndTheScenelessFrame)
{
    text->LoadFont(FONT, 12.0f);
    const Print print{{10, 10}, "Text", 0};
    text->Print(print.position, print.text);
    // Render(0) without a scene draws nothing, text included; the text waits.
    target.Bind();
    // A magenta clear shows whether Render wrote anything to the target at all.
    target.Clear(glm::vec4(1, 0, 1, 1));
    system->Render(RenderLoad::Everything);
    EXPECT_EQ(target.Read().Count(glm::u8vec4(255, 0, 255, 255)), size_t(W * H));
    // With a scene, Render(1) draws everything but the text.
    auto scene = std::make_shared<Scene>(0, 0, W, H);
    scene->drawAxes = false;
    system->SetBackgroundColor(tesk::palette::BLACK);
    system->AddScene(scene);
    EXPECT_EQ(TextFrame(RenderLoad::NoText).Count(glm::u8vec4(0, 0, 0, 255)), size_t(W * H));
    // That frame dropped the queued text: nothing piles up while no text pass runs.
    EXPECT_EQ(TextRendererTestAccess::Queued(*text), 0u);
    text->Print(print.position, print.text);
    EXPECT_TRUE(SameImage(TextFrame(RenderLoad::Everything), Expected({print})));
    // Drawn once: the queue is empty afterwards.
    EXPECT_EQ(TextFrame(RenderLoad::TextOnly).Count(glm::u8vec4(0, 0, 0, 255)), size_t(W * H));
}

TEST_F(TextRendererTest, PropertiesAndPrinter)
{
    orvo_test::LogRecorder log;
    // With no font loaded, Print queues nothing, so the frame stays black.
    text->Print({10, 10}, "no font: nothing queued");
    EXPECT_EQ(TextFrame().Count(glm::u8vec4(0, 0, 0, 255)), size_t(W * H));

    text->LoadFont(FONT, 12.0f);
    // Only id 0 exists; selecting 1 logs one error and keeps font 0.
    text->SetFont(1);
    EXPECT_EQ(log.Count(utils::LogEntry::Type::Error, "Trying to select a font with invalid id.",
                        "orvo::draw::TextRenderer::SetFont"),
              1u);
    EXPECT_EQ(text->GetFont(), 0u);

    // SetSceneContext and ResetProperties bring back white and alignment 0.
    for (int way = 0; way < 2; ++way)
    {
        text->SetColor(tesk::Color4b(255, 0, 0, 255));
        text->SetAlignment(TextAlignment::RightBaseline);
        if (way == 0)
            text->SetSceneContext(nullptr);
        else
            text->ResetProperties();
        // Expected with colour white and alignment 0 although red and RightBaseline were set
        // before the reset.
        text->Print({20, 20}, "Reset");
        EXPECT_TRUE(SameImage(TextFrame(), Expected({{{20, 20}, "Reset", 0}}))) << way;
    }

    // The printer: lines at (10, 10), (10, 25), (10, 40) in its colours.
    text->SetAlignment(TextAlignment::CenterMiddle);
    // The oracle expects the printer's lines at alignment 0 even though CenterMiddle was set just
    // before.
    TextPrinter printer(text);
    printer.PrintStr("Line");
    printer.PrintBool("On", true);
    printer.PrintBool("Off", false);
    // The lines are 15 pixels apart from y = 10, so after three lines the origin is 10 + 3 * 15 =
    // 55.
    EXPECT_EQ(TextRendererTestAccess::LineOrigin(printer), glm::vec2(10.0f, 55.0f));
    const kbr_test::Image image = TextFrame();
    kbr_test::SaveForViewing(image, "printer");
    EXPECT_TRUE(SameImage(image, Expected({{{10, 10}, "Line", 0, {179, 179, 179}},
                                           {{10, 25}, "On : true", 0, {83, 252, 20}},
                                           {{10, 40}, "Off : false", 0, {214, 44, 54}}})));
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(TextRendererTest, MissingFontFileStillTakesAnId)
{
    orvo_test::LogRecorder log;
    const std::string missing = "/nonexistent/folder/NoSuchFont.ttf";
    // A file that fails to load still uses id 0; printing in it draws nothing, and the next font
    // gets id 1.
    EXPECT_EQ(text->LoadFont(missing, 12.0f), 0u);
    EXPECT_EQ(log.Count(utils::LogEntry::Type::Error, "Failed to load font file " + missing + "\n",
                        "orvo::draw::Font"),
              1u)
        << log.Dump();
    text->Print({10, 10}, "nothing");
    EXPECT_EQ(TextFrame().Count(glm::u8vec4(0, 0, 0, 255)), size_t(W * H));
    EXPECT_EQ(text->LoadFont(FONT, 12.0f), 1u);
    text->SetFont(1);
    EXPECT_EQ(text->GetFont(), 1u);
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(TextRendererTest, RenderRestoresOnlyBlendAndDepthEnables)
{
    text->LoadFont(FONT, 12.0f);
    for (int blend = 0; blend < 2; ++blend)
        for (int depth = 0; depth < 2; ++depth)
        {
            // All four combinations of blend and depth enables, each with the blend factors first
            // set to ONE, ZERO.
            blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
            depth ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
            glBlendFunc(GL_ONE, GL_ZERO);
            text->Print({10, 10}, "x");
            target.Bind();
            TextRendererTestAccess::Render(*text, programs.get(), glm::uvec2(W, H));
            EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, blend == 1);
            EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, depth == 1);
            GLint source = 0;
            glGetIntegerv(GL_BLEND_SRC_RGB, &source);
            // After the pass the enables match what was set, but the source factor is the pass's
            // own SRC_ALPHA.
            EXPECT_EQ(static_cast<GLenum>(source), GL_SRC_ALPHA) << "blend factors are not restored";
        }
    // Leaves blending off for the tests that follow in the same context.
    glDisable(GL_BLEND);
}

TEST_F(TextRendererTest, FixedSourcesCompileWithTheValidatorAndTheDriver)
{
    const std::string vertex = TextRendererTestAccess::VertexSource();
    const std::string fragment = TextRendererTestAccess::FragmentSource();
    // Fixed lengths pin the shader texts: any edit to a source must update its count here.
    EXPECT_EQ(vertex.size(), 323u);
    EXPECT_EQ(fragment.size(), 225u);
    for (const auto& [source, extension] : {std::make_pair(vertex, ".vert"), std::make_pair(fragment, ".frag")})
    {
        const std::string path = ScratchPath(std::string("text") + extension);
        std::ofstream(path) << source;
        int status = -1;
        // glslangValidator picks the shader stage from the file extension; exit status 0 means it
        // accepted the source.
        const std::string output = orvo_draw_test::Run("glslangValidator '" + path + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << output;
        std::remove(path.c_str());
    }
    const auto names = programs->GetAllProgramNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "VIS_TEXT_RENDER"), names.end()) << "the driver linked it";
}

TEST_F(TextRendererTest, AlignmentAtTheEndsOfTheRangeClamps)
{
    text->LoadFont(FONT, 12.0f);
    // Positions at the int limits, where an unclamped shift would overflow.
    const int lo = std::numeric_limits<int>::min();
    const int hi = std::numeric_limits<int>::max();
    struct Case
    {
        int alignment;
        glm::ivec2 position;
        glm::ivec2 expected;
    };
    // 0 left-top, 2 right-top, 4 centre, 8 right-bottom: the width moves x
    // left, the height y down (bottom alignment leaves y alone).
    const Case cases[] = {
        {2, {lo, hi}, {lo, hi}},
        {4, {lo + 1, hi - 1}, {lo, hi}},
        {8, {lo, lo}, {lo, lo}},
        {0, {hi, hi}, {hi, hi}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.alignment);
        text->SetAlignment(static_cast<TextAlignment>(c.alignment));
        // Ten W's make the line several pixels wide, so every shift crosses the limit.
        const glm::ivec2 aligned = TextRendererTestAccess::Align(*text, "WWWWWWWWWW", c.position);
        EXPECT_EQ(aligned.x, c.expected.x);
        EXPECT_EQ(aligned.y, c.expected.y);
    }
}

TEST(TextQueue, AGBufferOnlyFrameDropsTheQueuedTexts)
{
    kbr_test::GetWindow();
    kbr::SetShaderBuildDirectory(ShaderDirectory());
    auto programs = std::make_shared<kbr::ProgramList>();
    // GBufferOnly with a scene: Render(Everything) runs without a text pass, yet each frame must
    // still empty the queue.
    RenderSystem system(glm::uvec2(W, H), programs, RenderSystem::GBufferOnly);
    system.LoadShaders();
    auto scene = std::make_shared<Scene>(0, 0, W, H);
    system.AddScene(scene);
    TextRenderer* text = system.GetTextRenderer();
    text->LoadFont(FONT, 12.0f);
    for (int frame = 0; frame < 3; ++frame)
    {
        text->Print({4, 4}, "queued");
        system.Render(RenderLoad::Everything);
        EXPECT_EQ(TextRendererTestAccess::Queued(*text), 0u) << frame;
    }
}

// A bitmap font (BDF, 1 bit per pixel, no outlines) has rows of another pixel
// mode and pitch than the grey ones a texture takes.
TEST_F(TextRendererTest, ABitmapFontLoadsAndDraws)
{
    // The process id keeps the path distinct between test processes sharing TempDir.
    const std::string path = ::testing::TempDir() + "orvo_text_" + std::to_string(::getpid()) + ".bdf";
    {
        // Scoped so that the stream is flushed and closed before LoadFont opens the file.
        std::ofstream bdf(path);
        bdf << "STARTFONT 2.1\nFONT -test-block-medium-r-normal--12-120-75-75-c-80-iso8859-1\n"
               "SIZE 12 75 75\nFONTBOUNDINGBOX 8 12 0 -2\nSTARTPROPERTIES 2\nFONT_ASCENT 10\nFONT_DESCENT 2\n"
               "ENDPROPERTIES\nCHARS 1\nSTARTCHAR H\nENCODING 72\nSWIDTH 666 0\nDWIDTH 8 0\nBBX 7 10 0 0\n"
               "BITMAP\n82\n82\n82\n82\nFE\n82\n82\n82\n82\n82\nENDCHAR\nENDFONT\n";
    }
    EXPECT_EQ(text->LoadFont(path, 12.0f), 0u);
    text->SetColor(tesk::Color4b(255, 255, 255, 255));
    text->Print({10, 10}, "HH");
    const kbr_test::Image image = TextFrame();
    kbr_test::SaveForViewing(image, "bitmapfont");
    // Two letters of 7 x 10 with 25 set pixels each, drawn pixel for pixel.
    EXPECT_EQ(image.Count(glm::u8vec4(255, 255, 255, 255)), 2u * 25u);
    EXPECT_EQ(image.Count(glm::u8vec4(0, 0, 0, 255)), size_t(W * H) - 2u * 25u);
    EXPECT_EQ(kbr::GetError(), "");
    std::remove(path.c_str());
}

