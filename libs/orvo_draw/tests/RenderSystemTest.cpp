// The render system drawn into a small target that the test binds and reads
// back; expected pixels are predicted from each scene's own projection,
// camera and viewport.

#include "GlTestUtil.h"
#include "RenderTestUtil.h"
#include "TestUtil.h"

#include <orvo_draw/RenderSystem.h>

#include <kbr/ProgramList.h>
#include <kbr/Queries.h>
#include <kbr/Texture.h>
#include <kbr/tests/support/GlTest.h>
#include <kbr/tests/support/LogRecorder.h>

#include <glbinding/gl/gl.h>
#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

using namespace gl;
using namespace orvo::draw;
using namespace orvo_draw_test;

namespace {

// Target size in pixels. The pixel counts, byte offsets and viewports below are derived from it.
const int W = 96;
const int H = 64;
// The background is handed to every system as floats and must read back as these bytes wherever
// nothing is drawn.
const tesk::Color3f BACKGROUND(tesk::Color3b(40, 60, 90));
const glm::u8vec4 BACKGROUND_BYTES = Rgb(40, 60, 90);

class RenderSystemTest : public ::testing::Test
{
protected:
    // Runs once for the suite. The shared window supplies the GL context, and LoadShaders finds
    // the program files in the shader directory set here.
    static void SetUpTestSuite()
    {
        kbr_test::GetWindow();
        kbr::SetShaderBuildDirectory(ShaderDirectory());
    }
    // Reads the pending GL error state before each test, so each test's final GetError check
    // starts from its own calls.
    void SetUp() override { kbr::GetError(); }

    // Each system registers its programs into the fixture's shared list during LoadShaders; the
    // program-name checks later read that list.
    std::unique_ptr<RenderSystem> MakeSystem(RenderSystem::Mode mode = RenderSystem::Visualization,
                                             glm::uvec2 size = glm::uvec2(W, H))
    {
        auto system = std::make_unique<RenderSystem>(size, programs, mode);
        system->SetBackgroundColor(BACKGROUND);
        system->LoadShaders();
        return system;
    }

    // The viewport is given as x, y, width and height, and the camera looks at the origin with +y
    // up.
    static std::shared_ptr<Scene> MakeScene(glm::vec3 eye, int x = 0, int y = 0, int w = W, int h = H)
    {
        auto scene = std::make_shared<Scene>(x, y, w, h);
        scene->GetCamera()->SetPositionAndLookAt(eye, glm::vec3(0.0f), glm::vec3(0, 1, 0));
        return scene;
    }

    // One frame into the test's own target, cleared to a marker colour first.
    kbr_test::Image Frame(RenderSystem& system, RenderLoad load = RenderLoad::Everything)
    {
        target.Bind();
        target.Clear(glm::vec4(1.0f, 0.0f, 1.0f, 1.0f));
        system.Render(load);
        return target.Read();
    }

    std::shared_ptr<kbr::ProgramList> programs = std::make_shared<kbr::ProgramList>();
    kbr_test::Target target{W, H};
};

std::shared_ptr<Style> VisibleStyle()
{
    return std::make_shared<Style>();
}

// The texture of a kind (GL_TEXTURE_BINDING_2D_MULTISAMPLE or
// GL_TEXTURE_BINDING_2D) bound to a texture unit.
GLuint BoundTexture(int unit, GLenum binding)
{
    glActiveTexture(static_cast<GLenum>(static_cast<unsigned>(GL_TEXTURE0) + unit));
    GLint name = 0;
    glGetIntegerv(binding, &name);
    glActiveTexture(GL_TEXTURE0);
    return static_cast<GLuint>(name);
}

GLuint BoundMultisample(int unit)
{
    return BoundTexture(unit, GL_TEXTURE_BINDING_2D_MULTISAMPLE);
}

// Leaves nothing bound to the multisample target afterwards.
GLint SamplesOf(GLuint multisampleTexture)
{
    GLint samples = 0;
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, multisampleTexture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_TEXTURE_SAMPLES, &samples);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    return samples;
}

// Looks up the buffer bound at that indexed uniform-buffer binding and reads its whole contents.
std::vector<uint8_t> UniformBufferBytes(GLuint binding)
{
    GLint name = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, binding, &name);
    return ReadBuffer(static_cast<GLuint>(name));
}

// memcpy reads a possibly unaligned value out of the byte vector without treating the bytes as a T
// in place.
template <typename T>
T At(const std::vector<uint8_t>& bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

TEST_F(RenderSystemTest, UnlitFrameShowsBackgroundAxesAndGrids)
{
    auto system = MakeSystem();
    auto scene = MakeScene(glm::vec3(3.0f, 2.5f, 4.0f));
    system->AddScene(scene);

    // Axes only: the background where nothing is drawn, palette bytes on each axis.
    kbr_test::Image image = Frame(*system);
    kbr_test::SaveForViewing(image, "axes");
    const glm::vec3 eye = scene->GetCamera()->GetPosition();
    const glm::mat4& view = scene->GetViewMat().matrix;
    const glm::vec3 backward(view[0][2], view[1][2], view[2][2]);
    // The expected axis length is a quarter of the view's half height at the eye's depth; dot(eye,
    // backward) is the eye's distance along the view axis. For an eye at (0, 0, 5) this is 0.25 x
    // tan(fovY / 2) x 5. Each axis is probed at its midpoint, 0.5 s.
    const float s = 0.25f * std::tan(scene->GetFovY() / 2.0f) * glm::dot(eye, backward);
    const std::array<glm::u8vec4, 3> palette = {Rgb(214, 44, 54), Rgb(31, 140, 69), Rgb(5, 157, 255)};
    for (int axis = 0; axis < 3; ++axis)
    {
        glm::vec3 mid(0.0f);
        mid[axis] = 0.5f * s;
        EXPECT_TRUE(ColourNear(image, ProjectToPixel(*scene, mid), palette[axis])) << "axis " << axis;
    }
    EXPECT_EQ(image.At(2, 2), BACKGROUND_BYTES);
    EXPECT_EQ(image.At(W - 3, H - 3), BACKGROUND_BYTES);
    // More than 80 percent of the 6144 pixels, that is 4915, must remain background when only the
    // axes are drawn.
    EXPECT_GT(image.Count(BACKGROUND_BYTES), size_t(W * H * 8 / 10));

    // Grids of units 0.5: grey on the lines, background between them.
    scene->drawAxes = false;
    struct GridCase
    {
        GroundGrid kind;
        glm::vec3 onLine;
        glm::vec3 between;
    };
    const std::vector<GridCase> grids = {
        {GroundGrid::XY, {0.5f, 0.25f, 0.0f}, {0.25f, 0.25f, 0.0f}},
        {GroundGrid::YZ, {0.0f, 0.5f, 0.25f}, {0.0f, 0.25f, 0.25f}},
        {GroundGrid::ZX, {0.5f, 0.0f, 0.25f}, {0.25f, 0.0f, 0.25f}},
    };
    // Lines fall every 0.5 units: onLine sits on the line at 0.5, and between sits halfway at
    // 0.25.
    scene->gridUnits = 0.5f;
    for (const GridCase& grid : grids)
    {
        scene->groundGrid = grid.kind;
        image = Frame(*system);
        kbr_test::SaveForViewing(image, "grid" + std::to_string(static_cast<int>(grid.kind)));
        EXPECT_TRUE(ColourNear(image, ProjectToPixel(*scene, grid.onLine), Rgb(128, 128, 128)))
            << "kind " << static_cast<int>(grid.kind);
        EXPECT_EQ(image.At(ProjectToPixel(*scene, grid.between).x, ProjectToPixel(*scene, grid.between).y),
                  BACKGROUND_BYTES)
            << "kind " << static_cast<int>(grid.kind);
        // The grid ends at 2.5: nothing grey beyond it.
        glm::vec3 outside = grid.between;
        for (int c = 0; c < 3; ++c)
            if (outside[c] != 0.0f)
                outside[c] = 3.0f;
        const glm::ivec2 p = ProjectToPixel(*scene, outside);
        // The point beyond the grid is checked only when it projects into the image.
        if (p.x >= 0 && p.y >= 0 && p.x < W && p.y < H)
        {
            EXPECT_EQ(image.At(p.x, p.y), BACKGROUND_BYTES);
        }
    }
    EXPECT_EQ(kbr::GetError(), "");
}

// The XY grid seen from straight above: each horizontal line is one pixel
// row, the row that holds the line's projected centre; rasterisation at pixel
// centres predicts every row exactly. The camera sits off the grid's axes so
// that the lines fall at many places within their rows.
TEST_F(RenderSystemTest, GridSeenFromTheTopLandsOnThePredictedRows)
{
    auto system = MakeSystem();
    auto scene = MakeScene(glm::vec3(0.0f, 0.0f, 5.0f));
    const glm::vec3 over(0.013f, 0.042f, 0.0f);
    // An offset of (0.013, 0.042) in x and y shifts every projected line by a non-integer number
    // of rows. The camera sits 7 units above that point and looks straight down.
    scene->GetCamera()->SetPositionAndLookAt(over + glm::vec3(0.0f, 0.0f, 7.0f), over, glm::vec3(0, 1, 0));
    scene->drawAxes = false;
    scene->groundGrid = GroundGrid::XY;
    scene->gridUnits = 0.45f;
    system->AddScene(scene);
    const kbr_test::Image image = Frame(*system);
    kbr_test::SaveForViewing(image, "grid_from_the_top");

    const glm::mat4 toClip = scene->GetProjectionMat().matrix * scene->GetViewMat().matrix;
    // Maps a world point to window y counted from the top: clip to NDC by dividing by w, then (1 -
    // ndc) / 2 scaled by H. The top edge, ndc.y = 1, gives 0.
    const auto windowY = [&](const glm::vec3& world) {
        const glm::vec4 clip = toClip * glm::vec4(world, 1.0f);
        return (1.0f - clip.y / clip.w) * 0.5f * static_cast<float>(H);
    };
    // Halfway between the vertical lines through 0 and one unit.
    const int column = ProjectToPixel(*scene, glm::vec3(0.5f * scene->gridUnits, 0.0f, 0.0f)).x;
    std::set<int> expected;
    int earlyInTheirRow = 0;
    // Eleven candidate lines around the centre; those that project outside the image are skipped.
    for (int k = -5; k <= 5; ++k)
    {
        const float y = windowY(glm::vec3(0.5f * scene->gridUnits, static_cast<float>(k) * scene->gridUnits, 0.0f));
        if (y < 0.0f || y >= static_cast<float>(H))
            continue;
        const float within = y - std::floor(y);
        // A line within 0.05 of a row border could round either way, so the camera placement must
        // keep every line clear of the borders.
        ASSERT_GT(std::min(within, 1.0f - within), 0.05f) << "line " << k << " too near a row edge to predict";
        earlyInTheirRow += within < 0.375f ? 1 : 0;
        // A line whose centre projects to y = 20.3 is expected in row 20.
        expected.insert(static_cast<int>(std::floor(y)));
    }
    // Lines in the upper part of their row are the ones that a sample below
    // the pixel centre (at 0.875 of the row, counted from the top) puts a row up.
    ASSERT_GE(earlyInTheirRow, 2);
    ASSERT_GE(expected.size(), 5u);
    std::set<int> grey;
    // Only the column between vertical lines is scanned, so no vertical line can add a grey row.
    for (int y = 0; y < H; ++y)
        if (image.At(column, y) == Rgb(128, 128, 128))
            grey.insert(y);
    EXPECT_EQ(grey, expected);
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(RenderSystemTest, LayersDecideWhatCoversTheAxes)
{
    auto system = MakeSystem();
    auto scene = MakeScene(glm::vec3(0.0f, 0.0f, 5.0f));
    const glm::vec3 quadColour(10.0f / 255.0f, 200.0f / 255.0f, 100.0f / 255.0f);
    // A 2 by 2 quad at z = 1, in front of the x axis and filling the middle of the view from the
    // eye at z = 5.
    auto quad = std::make_shared<QuadRenderer>(
        std::array<glm::vec3, 4>{glm::vec3(-1, -1, 1), glm::vec3(1, -1, 1), glm::vec3(-1, 1, 1), glm::vec3(1, 1, 1)},
        quadColour);
    auto style = VisibleStyle();
    const int id = scene->AddInstance(quad, style, 0);
    system->AddScene(scene);

    // The same axis-length formula as in the first test, with the eye at distance 5.
    const float s = 0.25f * std::tan(scene->GetFovY() / 2.0f) * 5.0f;
    const glm::ivec2 onXAxis = ProjectToPixel(*scene, glm::vec3(0.5f * s, 0.0f, 0.0f));
    // A point on the quad far from every axis, which must show the quad's own bytes.
    const glm::ivec2 quadOnly = ProjectToPixel(*scene, glm::vec3(-0.8f, -0.8f, 1.0f));
    const glm::u8vec4 crimson = Rgb(214, 44, 54);
    const glm::u8vec4 quadBytes = Rgb(10, 200, 100);

    kbr_test::Image image = Frame(*system);
    kbr_test::SaveForViewing(image, "layer0");
    EXPECT_TRUE(ColourNear(image, onXAxis, crimson)) << "layer 0 lies under the axes' layer 128";
    EXPECT_EQ(image.At(quadOnly.x, quadOnly.y), quadBytes);

    // The layer is the only thing that changes, so any difference at onXAxis comes from layer
    // order alone.
    scene->RemoveInstance(id);
    scene->AddInstance(quad, style, 200);
    image = Frame(*system);
    kbr_test::SaveForViewing(image, "layer200");
    EXPECT_FALSE(ColourNear(image, onXAxis, crimson, 2)) << "layer 200 covers the axes";
    EXPECT_EQ(image.At(onXAxis.x, onXAxis.y), quadBytes);

    // The instance holds the shared style, so hiding it takes effect on the next frame without
    // adding the instance again.
    style->visible = false;
    image = Frame(*system);
    EXPECT_EQ(image.At(quadOnly.x, quadOnly.y), BACKGROUND_BYTES);
    EXPECT_TRUE(ColourNear(image, onXAxis, crimson));
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(RenderSystemTest, ScenesDrawOnlyInsideTheirViewports)
{
    auto system = MakeSystem();
    // One scene over the top 24 rows, one over the 40 below: window rows are
    // measured from the top, GL's from the bottom.
    auto top = MakeScene(glm::vec3(0, 0, 5), 0, 0, W, 24);
    auto bottom = MakeScene(glm::vec3(0, 0, 5), 0, 24, W, 40);
    // Quads of 100 by 100 units overfill each viewport, so any pixel that is neither red nor blue
    // was drawn outside its scene.
    const std::array<glm::vec3, 4> big = {glm::vec3(-50, -50, 0), glm::vec3(50, -50, 0), glm::vec3(-50, 50, 0),
                                          glm::vec3(50, 50, 0)};
    top->drawAxes = false;
    bottom->drawAxes = false;
    top->AddInstance(std::make_shared<QuadRenderer>(big, glm::vec3(1, 0, 0)), VisibleStyle(), 0);
    bottom->AddInstance(std::make_shared<QuadRenderer>(big, glm::vec3(0, 0, 1)), VisibleStyle(), 0);
    system->AddScene(top);
    system->AddScene(bottom);
    const kbr_test::Image image = Frame(*system);
    kbr_test::SaveForViewing(image, "viewports");
    for (int y = 0; y < H; ++y)
    {
        const glm::u8vec4 expected = y < 24 ? Rgb(255, 0, 0) : Rgb(0, 0, 255);
        EXPECT_EQ(image.At(0, y), expected) << y;
        EXPECT_EQ(image.At(W - 1, y), expected) << y;
    }
    // The 96 x 24 = 2304 red and 96 x 40 = 3840 blue pixels together cover all 6144 pixels, so no
    // background remains.
    EXPECT_EQ(image.Count(Rgb(255, 0, 0)), size_t(W * 24));
    EXPECT_EQ(image.Count(Rgb(0, 0, 255)), size_t(W * 40));
}

TEST_F(RenderSystemTest, AFrameWithoutScenesLeavesTheOutputAndItsBinding)
{
    auto system = MakeSystem();
    const kbr_test::Image image = Frame(*system, RenderLoad::Everything);
    // With no scenes, the target keeps its magenta clear everywhere.
    EXPECT_EQ(image.Count(Rgb(255, 0, 255)), size_t(W * H));
    GLint bound = 0;
    // Renders again with the target bound explicitly, to check the draw framebuffer binding that
    // Render leaves behind.
    target.Bind();
    system->Render(RenderLoad::Everything);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), target.GetFramebuffer()) << "the G-buffer must not stay bound";
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(RenderSystemTest, GBufferOnlyModeEndsAfterTheScenePasses)
{
    orvo_test::LogRecorder log;
    auto visual = MakeSystem();
    struct Accessor
    {
        // A member pointer to each accessor, with the exact error text and source the logger must
        // record when that accessor refuses.
        std::shared_ptr<kbr::Texture2D> (RenderSystem::*get)() const;
        const char* message;
        const char* source;
    };
    const std::string deferred =
        "Can not obtain deferred texture. Render system must not be in 'visualization' mode to use this feature.";
    const std::vector<Accessor> accessors = {
        {&RenderSystem::GetPositionsAndShininessTex, deferred.c_str(),
         "orvo::draw::RenderSystem::GetPositionsAndShininessTex"},
        {&RenderSystem::GetNormalsAndSpecularTex, deferred.c_str(),
         "orvo::draw::RenderSystem::GetNormalsAndSpecularTex"},
        {&RenderSystem::GetColorsAndLightingTex, deferred.c_str(),
         "orvo::draw::RenderSystem::GetColorsAndLightingTex"},
        {&RenderSystem::GetLabelTex,
         "Can not obtain label texture. Render system must not be in 'visualization' mode to use this feature.",
         "orvo::draw::RenderSystem::GetLabelTex"},
        {&RenderSystem::GetShadowMaskTex,
         "Can not obtain shadow mask buffer texture. Render system must not be in 'visualization' mode to use "
         "this feature.",
         "orvo::draw::RenderSystem::GetShadowMaskTex"},
        {&RenderSystem::GetShadowmapTex,
         "Can not obtain shadowmap buffer texture. Render system does not have shadowmapping enabled.",
         "orvo::draw::RenderSystem::GetShadowmapTex"},
    };
    for (const Accessor& a : accessors)
    {
        // In visualization mode each accessor returns null and logs its error exactly once.
        EXPECT_EQ(((*visual).*(a.get))(), nullptr) << a.source;
        EXPECT_EQ(log.Count(utils::LogEntry::Type::Error, a.message, a.source), 1u) << a.source << log.Dump();
    }

    auto gOnly = MakeSystem(RenderSystem::GBufferOnly);
    auto scene = MakeScene(glm::vec3(0, 0, 5));
    scene->drawAxes = false;
    scene->AddInstance(std::make_shared<LitQuadRenderer>(1.0f, glm::vec3(0, 0, 1), glm::vec3(1, 1, 1)),
                       VisibleStyle(), 0);
    gOnly->AddScene(scene);
    const kbr_test::Image image = Frame(*gOnly);
    EXPECT_EQ(image.Count(Rgb(255, 0, 255)), size_t(W * H)) << "the output is not touched";
    std::set<GLuint> names;
    // i + 1 < size stops before the shadow map accessor, which needs shadowing enabled. The other
    // five must return five distinct textures.
    for (size_t i = 0; i + 1 < accessors.size(); ++i)
    {
        auto texture = ((*gOnly).*(accessors[i].get))();
        ASSERT_NE(texture, nullptr) << accessors[i].source;
        names.insert(texture->GetID());
    }
    EXPECT_EQ(names.size(), 5u);
    // The lit quad's label and colour bytes are in the G-buffer at the centre.
    auto colours = gOnly->GetColorsAndLightingTex();
    std::vector<uint8_t> bytes(W * H * 4);
    glBindTexture(GL_TEXTURE_2D, colours->GetID());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, bytes.data());
    // Byte offset of pixel (48, 32), the target centre, in the four-byte-per-pixel readback: (32 x
    // 96 + 48) x 4 = 12480.
    const size_t centre = ((H / 2) * W + W / 2) * 4;
    EXPECT_EQ(bytes[centre + 0], 255);
    EXPECT_EQ(bytes[centre + 3], 1) << "scene index 0 + 1: lit";
    // Pixel (0, 0) holds the background, whose red byte is 40.
    EXPECT_EQ(bytes[0], 40);
    EXPECT_EQ(bytes[3], 0) << "the background is unlit";
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(RenderSystemTest, AntiAliasingMethodsAlongASlantedEdge)
{
    auto system = MakeSystem();
    auto scene = MakeScene(glm::vec3(0, 0, 5));
    scene->drawAxes = false;
    const std::array<glm::vec3, 4> slanted = {glm::vec3(-0.7f, -1.2f, 0), glm::vec3(1.2f, -0.5f, 0),
                                              glm::vec3(-1.2f, 0.6f, 0), glm::vec3(0.4f, 1.1f, 0)};
    scene->AddInstance(std::make_shared<QuadRenderer>(slanted, glm::vec3(1, 1, 1)), VisibleStyle(), 0);
    system->AddScene(scene);
    // The origin projects inside the quad, away from its slanted edges.
    const glm::ivec2 interior = ProjectToPixel(*scene, glm::vec3(0.0f));
    const glm::u8vec4 white = Rgb(255, 255, 255);

    struct Case
    {
        AntiAliasing method;
        bool intermediate;
    };
    // Only the method without anti-aliasing is expected to produce nothing but pure white and pure
    // background.
    const std::vector<Case> cases = {{AntiAliasing::None, false},  {AntiAliasing::MSAA2, true},
                                     {AntiAliasing::MSAA4, true},  {AntiAliasing::MSAA8, true},
                                     {AntiAliasing::MSAA16, true}, {AntiAliasing::FXAA, true}};
    for (const Case& c : cases)
    {
        system->SetAntiAliasingMethod(c.method);
        const kbr_test::Image image = Frame(*system);
        const std::string name = "method" + std::to_string(static_cast<int>(c.method));
        kbr_test::SaveForViewing(image, name);
        size_t others = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
            {
                const glm::u8vec4 p = image.At(x, y);
                // Counts pixels blended between the quad and the background.
                others += (p != white && p != BACKGROUND_BYTES) ? 1 : 0;
            }
        EXPECT_EQ(others > 0, c.intermediate) << name << ": " << others << " mixed pixels";
        EXPECT_EQ(image.At(interior.x, interior.y), white) << name;
        EXPECT_EQ(image.At(1, 1), BACKGROUND_BYTES) << name;
        EXPECT_EQ(image.At(W - 2, H - 2), BACKGROUND_BYTES) << name;
    }
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(RenderSystemTest, ChangingTheMethodRebuildsTargetsAndPrograms)
{
    auto system = MakeSystem();
    auto scene = MakeScene(glm::vec3(0, 0, 5));
    system->AddScene(scene);
    // Attachment 2 of the G-buffer, read by the lighting pass, as a plain and
    // as a multisample texture.
    const auto gBufferColours = [&] {
        Frame(*system);
        return std::make_pair(BoundTexture(2, GL_TEXTURE_BINDING_2D), BoundMultisample(2));
    };
    // One sample needs no multisample storage (llvmpipe would grant 4 for it).
    const GLuint first = gBufferColours().first;
    // The default method binds a plain texture at unit 2 and no multisample one. Setting None
    // explicitly must keep the same texture name, which makes None the default here.
    EXPECT_NE(first, 0u);
    EXPECT_EQ(gBufferColours().second, 0u) << "method 0 has no multisample storage";
    system->SetAntiAliasingMethod(AntiAliasing::None);
    EXPECT_EQ(gBufferColours().first, first) << "the same method rebuilds nothing";

    system->SetAntiAliasingMethod(AntiAliasing::MSAA4);
    const GLuint second = gBufferColours().second;
    EXPECT_NE(second, 0u);
    // MSAA4 gives multisample storage with exactly four samples.
    EXPECT_EQ(SamplesOf(second), 4);
    const auto names = programs->GetAllProgramNames();
    // After these switches, the shared list must hold each of these five programs.
    for (const char* name : {"VIS_SIMPLE_COLOR", "VIS_DEFERRED", "AVG_MSAA", "VIS_FXAA", "VIS_TEXT_RENDER"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;

    // The FXAA target's texture is what the last pass reads, at unit 0.
    const auto fxaaTexture = [&] {
        Frame(*system);
        glActiveTexture(GL_TEXTURE0);
        GLint name = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        return static_cast<GLuint>(name);
    };
    system->SetAntiAliasingMethod(AntiAliasing::FXAA);
    const GLuint fxaa1 = fxaaTexture();
    EXPECT_NE(fxaa1, 0u);
    system->SetAntiAliasingMethod(AntiAliasing::MSAA4);
    Frame(*system);
    system->SetAntiAliasingMethod(AntiAliasing::FXAA);
    const GLuint fxaa2 = fxaaTexture();
    EXPECT_NE(fxaa2, 0u);
    // Leaving FXAA and returning to it must build a new FXAA target, seen as a different texture
    // name at unit 0.
    EXPECT_NE(fxaa2, fxaa1) << "switching back makes a new FXAA target";
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(RenderSystemTest, UniformRecordsAfterAFrame)
{
    auto system = MakeSystem();
    // Three viewports tile the 96 x 64 target: 40 x 30 at the top left, 56 x 64 on the right, and
    // 40 x 34 below the first.
    std::vector<std::shared_ptr<Scene>> scenes = {MakeScene(glm::vec3(0, 0, 5), 0, 0, 40, 30),
                                                  MakeScene(glm::vec3(1, 2, 3), 40, 0, 56, 64),
                                                  MakeScene(glm::vec3(-2, 1, 4), 0, 30, 40, 34)};
    scenes[0]->SetLights({3, 1});
    scenes[1]->SetLights({0, 2, 5, 7});
    scenes[2]->SetLights({4, 3, 2, 1, 0, 6});
    // The light lists are read back as four entries each. Two given lights are followed by
    // 0xFFFFFFFF and then 0, four lights are kept as given, and six keep only their first four.
    const std::vector<std::array<uint32_t, 4>> expectedLights = {
        {3, 1, 0xFFFFFFFFu, 0}, {0, 2, 5, 7}, {4, 3, 2, 1}};
    for (const auto& scene : scenes)
        system->AddScene(scene);
    Frame(*system);
    std::vector<uint8_t> cameras = UniformBufferBytes(1);
    std::vector<uint8_t> data = UniformBufferBytes(2);
    // Both buffers must have room for 16 records: 16 x 128 bytes of cameras and 16 x 176 bytes of
    // scene data.
    ASSERT_GE(cameras.size(), 2048u);
    ASSERT_GE(data.size(), 2816u);
    for (size_t i = 0; i < scenes.size(); ++i)
    {
        const auto view = scenes[i]->GetViewMat();
        // Each camera record is 128 bytes, the view followed by its inverse. A tolerance of 0
        // demands the exact matrices.
        EXPECT_TRUE(MatNear(At<glm::mat4>(cameras, i * 128), view.matrix, 0.0f)) << i;
        EXPECT_TRUE(MatNear(At<glm::mat4>(cameras, i * 128 + 64), view.inverse, 0.0f)) << i;
        // Each scene record is 176 bytes: projection at 0, its inverse at 64, index at 128, four
        // light indices at 144, and viewport width and height at 160 and 164. The words at 132 to
        // 140, 168 and 172 are padding and must be zero.
        const size_t r = i * 176;
        EXPECT_TRUE(MatNear(At<glm::mat4>(data, r), scenes[i]->GetProjectionMat().matrix, 0.0f)) << i;
        EXPECT_TRUE(MatNear(At<glm::mat4>(data, r + 64), scenes[i]->GetProjectionMat().inverse, 0.0f)) << i;
        EXPECT_EQ(At<uint32_t>(data, r + 128), i);
        for (size_t k = 0; k < 4; ++k)
            EXPECT_EQ(At<uint32_t>(data, r + 144 + 4 * k), expectedLights[i][k]) << i << " " << k;
        const auto& viewport = scenes[i]->GetViewport();
        EXPECT_EQ(At<int32_t>(data, r + 160), viewport.max.x - viewport.min.x);
        EXPECT_EQ(At<int32_t>(data, r + 164), viewport.max.y - viewport.min.y);
        for (size_t k : {132u, 136u, 140u, 168u, 172u})
            EXPECT_EQ(At<uint32_t>(data, r + k), 0u) << "padding at " << k;
    }

    // The driver's own std140 offsets of the lighting program's block.
    programs->Use("VIS_DEFERRED");
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    ASSERT_NE(program, 0);
    const auto offset = [&](const char* name) {
        const GLuint index = glGetProgramResourceIndex(static_cast<GLuint>(program), GL_UNIFORM, name);
        EXPECT_NE(index, GL_INVALID_INDEX) << name;
        const GLenum property = GL_OFFSET;
        GLint value = -1;
        glGetProgramResourceiv(static_cast<GLuint>(program), GL_UNIFORM, index, 1, &property, 1, nullptr, &value);
        return value;
    };
    // The driver's offsets for the linked block must equal the offsets read above, so the record
    // layout written on the CPU side matches the shader.
    EXPECT_EQ(offset("scenes[0].projection"), 0);
    EXPECT_EQ(offset("scenes[0].inverseProjection"), 64);
    EXPECT_EQ(offset("scenes[0].index"), 128);
    EXPECT_EQ(offset("scenes[0].lights"), 144);
    EXPECT_EQ(offset("scenes[0].viewport"), 160);
    // scenes[1] at 176 confirms the scene record stride, and cameras[1].view at 128 confirms the
    // camera record stride.
    EXPECT_EQ(offset("scenes[1].projection"), 176);
    EXPECT_EQ(offset("cameras[1].view"), 128);
    EXPECT_EQ(offset("cameras[0].inverseView"), 64);
    glUseProgram(0);

    // In G-buffer-only mode the frame ends with the 2D values in place.
    auto gOnly = MakeSystem(RenderSystem::GBufferOnly);
    gOnly->AddScene(scenes[1]);
    Frame(*gOnly);
    cameras = UniformBufferBytes(1);
    data = UniformBufferBytes(2);
    // In G-buffer-only mode the camera record is left at identity, and the projection maps the
    // viewport's 56 x 64 pixels with y pointing down: ortho(0, 56, 64, 0) sends pixel (0, 0) to
    // the top left of NDC.
    EXPECT_TRUE(MatNear(At<glm::mat4>(cameras, 0), glm::mat4(1.0f), 0.0f));
    EXPECT_TRUE(MatNear(At<glm::mat4>(cameras, 64), glm::mat4(1.0f), 0.0f));
    const glm::mat4 ortho = glm::ortho(0.0f, 56.0f, 64.0f, 0.0f, -1.0f, 1.0f);
    EXPECT_TRUE(MatNear(At<glm::mat4>(data, 0), ortho, 0.0f));
    EXPECT_TRUE(MatNear(At<glm::mat4>(data, 64), glm::inverse(ortho), 1e-6f));
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(RenderSystemTest, LightsAreCountedAndLightTheFrontOfWhatTheCameraSees)
{
    orvo_test::LogRecorder log;
    auto system = MakeSystem();
    // The framework's first light: camera space, travelling away from the camera and to the left.
    const orvo::shader::Light light =
        orvo::shader::Light::CreateLight(glm::vec4(-1, 0, -1, 0), tesk::palette::WHITE, 0.0f, true);
    // AddLight returns consecutive indices, 0 to 15, for the sixteen slots.
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(system->AddLight(light), i);
    // A camera at (0, 0, 5) looking at the origin with +y up has an identity rotation, so the
    // light's camera-space direction equals its world direction here.
    auto scene = MakeScene(glm::vec3(0, 0, 5));
    scene->drawAxes = false;
    scene->SetLights({0});
    // A plane facing the light's direction (normal towards (1, 0, 1)) and one turned 60 degrees from it.
    const glm::vec3 facing = glm::normalize(glm::vec3(1, 0, 1));
    const glm::vec3 turned = glm::vec3(glm::rotate(glm::mat4(1.0f), glm::radians(60.0f), glm::vec3(0, 1, 0)) *
                                       glm::vec4(facing, 0.0f));
    auto lit = std::make_shared<LitQuadRenderer>(5.0f, facing, glm::vec3(0.8f, 0.8f, 0.8f));
    scene->AddInstance(lit, VisibleStyle(), 0);
    system->AddScene(scene);
    Frame(*system);
    const std::vector<uint8_t> lights = UniformBufferBytes(3);
    // Sixteen lights of 112 bytes each.
    ASSERT_GE(lights.size(), 16u * 112u);

    // A seventeenth light is refused: AddLight returns 0 and logs one critical message.
    EXPECT_EQ(system->AddLight(orvo::shader::Light()), 0u);
    EXPECT_EQ(log.Count(utils::LogEntry::Type::Critical,
                        "Can not add next light, exceeding maximal light cout which is 16", ""),
              1u)
        << log.Dump();
    system->SetLight(16, orvo::shader::Light());
    EXPECT_EQ(log.Count(utils::LogEntry::Type::Critical, "Can not set light, light index '16'out of bounds.",
                        "orvo::draw::RenderSystem::SetLight"),
              1u)
        << log.Dump();
    Frame(*system);
    // After a frame, the light buffer is byte for byte what it was before the refused calls.
    EXPECT_EQ(UniformBufferBytes(3), lights) << "refused lights change no byte";

    const kbr_test::Image front = Frame(*system);
    kbr_test::SaveForViewing(front, "facing");
    // A second system with only this light, so the turned plane is lit under the same conditions
    // as the facing one.
    auto scene2 = MakeScene(glm::vec3(0, 0, 5));
    auto system2 = MakeSystem();
    system2->AddLight(light);
    scene2->drawAxes = false;
    scene2->SetLights({0});
    scene2->AddInstance(std::make_shared<LitQuadRenderer>(5.0f, turned, glm::vec3(0.8f, 0.8f, 0.8f)),
                        VisibleStyle(), 0);
    system2->AddScene(scene2);
    const kbr_test::Image away = Frame(*system2);
    // Diffuse light on a 0.8 grey: 0.8 x 255 = 204 at full incidence, halved to 102 at 60 degrees,
    // with 2 allowed for rounding.
    const glm::u8vec4 a = front.At(W / 2, H / 2);
    const glm::u8vec4 b = away.At(W / 2, H / 2);
    // cos 0 against cos 60: about 204 against 102.
    EXPECT_NEAR(a.r, 204, 2);
    EXPECT_NEAR(b.r, 102, 2);
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(RenderSystemTest, SceneRegistry)
{
    auto system = MakeSystem();
    std::vector<std::shared_ptr<Scene>> scenes = {MakeScene(glm::vec3(0, 0, 5)), MakeScene(glm::vec3(0, 0, 6)),
                                                  MakeScene(glm::vec3(0, 0, 7))};
    scenes[2]->AddInstance(std::make_shared<LitQuadRenderer>(1.0f, glm::vec3(0, 0, 1), glm::vec3(1)),
                           VisibleStyle(), 0);
    // AddScene returns the index each scene receives, in order of addition.
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(system->AddScene(scenes[i]), i);
    const auto names = programs->GetAllProgramNames();
    EXPECT_NE(std::find(names.begin(), names.end(), LIT_PROGRAM), names.end()) << "AddScene loads the programs";
    // Removing a scene that was never added changes nothing.
    system->RemoveScene(MakeScene(glm::vec3(1)));
    EXPECT_EQ(system->GetScene(2), scenes[2]);
    // Removing the first scene shifts the later scenes down by one index, and indices past the end
    // return null.
    system->RemoveScene(scenes[0]);
    EXPECT_EQ(system->GetScene(0), scenes[1]);
    EXPECT_EQ(system->GetScene(1), scenes[2]);
    EXPECT_EQ(system->GetScene(2), nullptr);
    EXPECT_EQ(system->GetScene(100), nullptr);

    // A null scene is refused, and the frames after it draw.
    orvo_test::LogRecorder log;
    // A null scene is refused with the all-ones unsigned index and one logged error, and no entry
    // is added.
    EXPECT_EQ(system->AddScene(nullptr), static_cast<unsigned>(-1));
    EXPECT_EQ(log.Count(utils::LogEntry::Error, "Scene can not be nullptr.", "orvo::draw::RenderSystem::AddScene"), 1u);
    EXPECT_EQ(system->GetScene(2), nullptr);
    target.Bind();
    system->Render(RenderLoad::Everything);
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(RenderSystemTest, TextOfA2DInstanceIsAskedOncePerProgram)
{
    auto system = MakeSystem();
    auto scene = MakeScene(glm::vec3(0, 0, 5));
    // A quad in 2D, given in viewport pixels from 10 to 30 in both x and y.
    auto quad = std::make_shared<QuadRenderer>(
        std::array<glm::vec3, 4>{glm::vec3(10, 10, 0), glm::vec3(30, 10, 0), glm::vec3(10, 30, 0),
                                 glm::vec3(30, 30, 0)},
        glm::vec3(0, 1, 0));
    quad->in2D = true;
    scene->AddInstance(quad, VisibleStyle(), 0);
    scene->AddInstance(std::make_shared<LitQuadRenderer>(1.0f, glm::vec3(0, 0, 1), glm::vec3(1)), VisibleStyle(),
                       3);
    system->AddScene(scene);
    const kbr_test::Image image = Frame(*system);
    kbr_test::SaveForViewing(image, "quad2d");
    const auto names = programs->GetAllProgramNames();
    // The count is compared with the list size minus one, so the quad is expected to be asked once
    // for every registered program but one. The lit quad at layer 3 brings the lit program into
    // the list.
    const int programsButText = static_cast<int>(names.size()) - 1;
    EXPECT_EQ(quad->textCalls, programsButText);
    // The 2D quad lies in viewport pixels from the top-left corner.
    EXPECT_EQ(image.At(20, 20), Rgb(0, 255, 0));
    EXPECT_EQ(image.At(5, 5), BACKGROUND_BYTES);
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(RenderSystemTest, ShadowingModesBordersAndPass)
{
    orvo_test::LogRecorder log;
    auto system = MakeSystem();
    struct Case
    {
        bool litOutside;
        float border;
    };
    // Lit outside expects a border value of 1 in the first three components, and 0 otherwise; the
    // fourth is 1 either way. The second call enables shadowing again over the first.
    for (const Case c : {Case{true, 1.0f}, Case{false, 0.0f}})
    {
        system->EnableShadowing(glm::uvec2(32, 32), c.litOutside);
        EXPECT_TRUE(system->IsShadowingEnabled());
        auto map = system->GetShadowmapTex();
        ASSERT_NE(map, nullptr);
        float border[4] = {-1, -1, -1, -1};
        glBindTexture(GL_TEXTURE_2D, map->GetID());
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(border[0], c.border);
        EXPECT_EQ(border[1], c.border);
        EXPECT_EQ(border[2], c.border);
        EXPECT_EQ(border[3], 1.0f);
    }

    // A frame with shadowing, every program of this system and the test renderers.
    orvo::shader::Light sun = orvo::shader::Light::CreateLight(glm::vec4(0, 0, -1, 0), tesk::palette::WHITE, 0.1f, false);
    // The light's matrix is an orthographic box 4 x 4 x 20 looking down from z = 5, and it
    // contains both quads.
    sun.lightMatrix = glm::ortho(-2.0f, 2.0f, -2.0f, 2.0f, -10.0f, 10.0f) *
                      glm::lookAt(glm::vec3(0, 0, 5), glm::vec3(0), glm::vec3(0, 1, 0));
    sun.castsShadow = true;
    system->AddLight(sun);
    auto scene = MakeScene(glm::vec3(0, 0, 5));
    scene->SetLights({0});
    scene->groundGrid = GroundGrid::XY;
    scene->AddInstance(std::make_shared<QuadRenderer>(
                           std::array<glm::vec3, 4>{glm::vec3(-1, -1, 0.5f), glm::vec3(1, -1, 0.5f),
                                                    glm::vec3(-1, 1, 0.5f), glm::vec3(1, 1, 0.5f)},
                           glm::vec3(1, 0, 0)),
                       VisibleStyle(), 0);
    scene->AddInstance(std::make_shared<LitQuadRenderer>(1.0f, glm::vec3(0, 0, 1), glm::vec3(1)), VisibleStyle(),
                       0);
    system->AddScene(scene);
    const kbr_test::Image image = Frame(*system);
    kbr_test::SaveForViewing(image, "shadowed");
    EXPECT_EQ(kbr::GetError(), "");

    auto map = system->GetShadowmapTex();
    ASSERT_NE(map, nullptr);
    // Filled with 2 so that values the readback did not write cannot pass as depths below 1.
    std::vector<float> depth(32 * 32, 2.0f);
    glBindTexture(GL_TEXTURE_2D, map->GetID());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_LT(*std::min_element(depth.begin(), depth.end()), 1.0f) << "layer 0 reached the shadow map";

    system->DisableShadowing();
    EXPECT_FALSE(system->IsShadowingEnabled());
    // Cleared so that only the entry logged by the next call is counted.
    log.Clear();
    EXPECT_EQ(system->GetShadowmapTex(), nullptr);
    EXPECT_EQ(log.Count(utils::LogEntry::Type::Error,
                        "Can not obtain shadowmap buffer texture. Render system does not have shadowmapping enabled.",
                        "orvo::draw::RenderSystem::GetShadowmapTex"),
              1u);
}

TEST_F(RenderSystemTest, ZeroSizeIsRaisedToOnePixel)
{
    auto system = MakeSystem();
    // A zero width is raised to 1, while the height stays 600.
    system->SetFramebufferSize(glm::uvec2(0, 600));
    EXPECT_EQ(system->GetFrameBufferSize(), glm::uvec2(1, 600));
    // A 1 x 600 scene over the raised size must render without a GL error.
    system->AddScene(MakeScene(glm::vec3(0, 0, 5), 0, 0, 1, 600));
    Frame(*system);
    EXPECT_EQ(kbr::GetError(), "");
    // The constructor without a program list applies the same rule to both dimensions.
    RenderSystem fresh(glm::uvec2(0, 0), RenderSystem::Visualization);
    EXPECT_EQ(fresh.GetFrameBufferSize(), glm::uvec2(1, 1));
}

} // namespace
