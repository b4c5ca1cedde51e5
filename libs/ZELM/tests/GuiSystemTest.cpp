// The GUI system on a real window: start-up, the composite's pixels whatever
// state the pass before left, resizes, the idle GUI and the dead pool.
#include "TestUtil.h"

#include <ZELM/src/GuiSystem.h>
#include <ZELM/src/WindowHelpers.h>

#include <kbr/ProgramList.h>
#include <kbr/Queries.h>
#include <kbr/ShaderPipeline.h>
#include <kbr/tests/support/GlTest.h>
#include <kbr/tests/support/LogRecorder.h>

#include <glbinding/gl/gl.h>

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <regex>

#include <unistd.h>

namespace {

using namespace gl;
using Colour = glm::u8vec4;

// The clear colour of ClearRed, expected wherever the GUI draws nothing.
const Colour kRed{255, 0, 0, 255};
// The fill of a Grey push button, expected inside its frame.
const Colour kButton{0x5D, 0x5D, 0x5D, 255};

class GuiSystemTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        kbr::Window::InitParameters parameters;
        parameters.width = 640;
        parameters.height = 480;
        parameters.samples = 0;
        parameters.swapInterval = 0;
        // Makes the 640 by 480 window with no multisampling; each test's SetUp then asks
        // GetWindow() without parameters for it.
        kbr_test::GetWindow(parameters);
        // The window library sets the character locale from the environment;
        // the engine puts it back before the GUI starts, and so do we.
        std::setlocale(LC_CTYPE, "C");
        kbr::SetShaderBuildDirectory(ORVO_ASSETS_DIR "shaders/");
    }

    void SetUp() override
    {
        window = kbr_test::GetWindow();
        // Each test starts with the viewport covering the whole window, whatever the test before
        // set.
        glViewport(0, 0, 640, 480);
    }

    void Start()
    {
        ASSERT_TRUE(gui.Initialize(zelm_test::ResourceDir(), window)) << log.Dump();
    }

    // A widget of that type at (x, y), w by h, with that text, as a child of the root.
    CEGUI::Window* Add(const char* type, float x, float y, float w, float h, const char* text = "")
    {
        CEGUI::Window* child = CEGUI::WindowManager::getSingleton().createWindow(type);
        zelm::SetDestRect(child, x, y, w, h);
        child->setText(text);
        gui.GetRoot()->addChild(child);
        return child;
    }

    static void ClearRed()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // glClear honours the colour mask, so a mask a test left would keep a channel from being
        // cleared.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    static kbr_test::Image Read() { return kbr_test::ReadPixels(0, 0, 640, 480); }

    // The standard scene: a Grey push button at (20, 20), 100 by 30, and a
    // label whose glyphs are uploaded during the first draw.
    void MakeScene()
    {
        CEGUI::Window* button = Add("DarkOrvo/PushButton", 20, 20, 100, 30);
        zelm::SetTheme(zelm::Grey, button);
        Add("DarkOrvo/Label", 200, 300, 200, 30, "Text 0123 Hg");
    }

    void ExpectNoErrors()
    {
        // Any recorded message at Error level or above fails the test, naming its caller.
        for (const auto& m : log.Messages())
            EXPECT_LT(m.type, utils::LogEntry::Error) << m.caller << ": " << m.message;
    }

    // Declared before gui, and members are destroyed in reverse order: the GUI goes first and its
    // teardown still lands in the log.
    orvo_test::LogRecorder log;
    std::shared_ptr<kbr::Window> window;
    zelm::GuiSystem gui;
};

TEST_F(GuiSystemTest, ButtonOverTheWindowUprightWithItsExactColour)
{
    Start();
    MakeScene();
    ClearRed();
    gui.Draw();
    EXPECT_EQ("", kbr::GetError());
    const kbr_test::Image image = Read();
    kbr_test::SaveForViewing(image, "scene");
    // Counts pixels off their expected colour: the button's inside, 2 pixels in from its edges (x
    // 22 to 117, y 22 to 47), must be kButton, and everything outside a 2-pixel margin round the
    // button and the label must be red; those edges and the label are not counted.
    size_t wrong = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool inButton = x >= 20 && x < 120 && y >= 20 && y < 50;
            const bool nearButton = x >= 18 && x < 122 && y >= 18 && y < 52;
            const bool nearLabel = x >= 198 && x < 402 && y >= 298 && y < 332;
            if (inButton && x >= 22 && x < 118 && y >= 22 && y < 48)
                wrong += image.At(x, y) != kButton;
            else if (!nearButton && !nearLabel)
                wrong += image.At(x, y) != kRed;
        }
    EXPECT_EQ(0u, wrong);
    // The label drew something.
    size_t label = 0;
    for (int y = 300; y < 330; ++y)
        for (int x = 200; x < 400; ++x)
            label += image.At(x, y) != kRed;
    EXPECT_GT(label, 50u);
    ExpectNoErrors();
}

TEST_F(GuiSystemTest, StateLeftByTheLastPassChangesNoPixel)
{
    Start();
    MakeScene();

    // A foreign program and vertex array, as a 3D pass would leave them.
    kbr::ProgramList programs;
    kbr::ShaderPipeline pipeline;
    // Its only job is to be the bound program when the GUI draws.
    pipeline.SetVert("#version 430 core\nvoid main() { gl_Position = vec4(0.0); }\n");
    pipeline.SetFrag("#version 430 core\nout vec4 c;\nvoid main() { c = vec4(0.0, 1.0, 0.0, 1.0); }\n");
    programs.AddFromSource("foreign", pipeline, {});
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    // With a mipmapped minifying filter, a texture without mipmaps on unit 0 is incomplete while
    // this sampler stays bound there.
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);

    ClearRed();
    programs.Use("foreign");
    glBindVertexArray(vao);
    glActiveTexture(GL_TEXTURE3);
    glBindSampler(0, sampler);
    // A row length of 7 would skew any pixel upload that does not set its own.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
    glEnable(GL_DEPTH_TEST);
    glBlendEquation(GL_MAX);
    // Writes to green are off; a GUI draw under this mask would leave green as the clear left it.
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
    glEnable(GL_STENCIL_TEST);
    glEnable(GL_FRAMEBUFFER_SRGB);
    // The first draw of a fresh toolkit uploads the glyphs under this state.
    gui.Draw();
    EXPECT_EQ("", kbr::GetError());
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glBlendEquation(GL_FUNC_ADD);
    const kbr_test::Image dirty = Read();

    // The reference draw runs with default state, after the glyphs went up in the first draw.
    glBindSampler(0, 0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(0);
    ClearRed();
    gui.Draw();
    const kbr_test::Image clean = Read();
    kbr_test::DumpIfFailed(dirty, "dirty");
    // Byte-for-byte equality means the foreign state changed no pixel.
    EXPECT_TRUE(clean.rgba == dirty.rgba);
    // The reference must itself show the button's colour at its middle, so two equally broken
    // images do not pass.
    EXPECT_EQ(kButton, clean.At(60, 35));
    kbr_test::DumpIfFailed(clean, "clean");
    glDeleteSamplers(1, &sampler);
    glDeleteVertexArrays(1, &vao);
    EXPECT_EQ("", kbr::GetError());
    ExpectNoErrors();
}

TEST_F(GuiSystemTest, MissingSchemeFailsWithItsMessage)
{
    // A new empty directory, named by the process id, holds no scheme file.
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("zelm_empty_" + std::to_string(::getpid()))).string() + "/";
    std::filesystem::create_directories(dir);
    EXPECT_FALSE(gui.Initialize(dir, window));
    std::filesystem::remove_all(dir);

    // Fixed parts exactly; the toolkit's file name and message by pattern.
    const std::string fixed = "Invalid resource path specified for ORVO.\nScheme files 'DarkOrvo.scheme' cannot be "
                              "found in directory " + dir + "\n\nFile: ";
    // Each '.' of the fixed text is escaped for the regex; the toolkit's file name and message
    // each match one line of anything but a newline.
    const std::regex text(std::regex_replace(fixed, std::regex("[.]"), "\\.") + "[^\n]+\nMessage: [^\n]+");
    size_t ours = 0;
    size_t toolkit = 0;
    for (const auto& m : log.Messages()) {
        if (m.type != utils::LogEntry::Error)
            continue;
        // Only errors count: ours must match the whole pattern and name the scheme file again in
        // the toolkit's message part.
        if (m.caller == "ORVO Gui Control") {
            ++ours;
            EXPECT_TRUE(std::regex_match(m.message, text)) << m.message;
            EXPECT_NE(std::string::npos, m.message.find("DarkOrvo.scheme", m.message.find("\nMessage: ")))
                << m.message;
        }
        toolkit += m.caller == "CEGUI";
    }
    // Exactly one error from our own caller, at least one from CEGUI.
    EXPECT_EQ(1u, ours) << log.Dump();
    EXPECT_GE(toolkit, 1u) << log.Dump();
}

TEST_F(GuiSystemTest, ResizesRebuildTheFrameBufferAtLeastOnePixelLarge)
{
    Start();
    CEGUI::Renderer* renderer = CEGUI::System::getSingleton().getRenderer();
    EXPECT_EQ(CEGUI::Sizef(640, 480), renderer->getDisplaySize());
    // A 0 by 0 resize gives the renderer a 1 by 1 display, and drawing at that size must raise no
    // GL error.
    kbr_test::InjectResize(*window, 0, 0);
    EXPECT_EQ(CEGUI::Sizef(1, 1), renderer->getDisplaySize());
    MakeScene();
    ClearRed();
    gui.Draw();
    EXPECT_EQ("", kbr::GetError());
    // Back at full size, the button's middle at (60, 35) must again be its fill colour.
    kbr_test::InjectResize(*window, 640, 480);
    EXPECT_EQ(CEGUI::Sizef(640, 480), renderer->getDisplaySize());
    ClearRed();
    gui.Draw();
    EXPECT_EQ(kButton, Read().At(60, 35));
    ExpectNoErrors();
}

TEST_F(GuiSystemTest, StaticGuiStaysCleanAndDestroyedWindowsAreFreedAtDraw)
{
    Start();
    CEGUI::Window* panel = Add("DarkOrvo/Panel", 10, 10, 300, 200);
    CEGUI::Window* button = CEGUI::WindowManager::getSingleton().createWindow("DarkOrvo/PushButton");
    zelm::SetDestRect(button, 10, 10, 100, 30);
    button->setText("Static");
    panel->addChild(button);
    // One frame as the engine runs it: the toolkit's first pulse finds the
    // window under the mouse and makes the default tooltip, a one-off change.
    gui.Update(0.016f);
    gui.Draw();
    // After that first frame, 100 more idle updates of 16 ms each must not mark the GUI dirty.
    for (int i = 0; i < 100; ++i) {
        gui.Update(0.016f);
        ASSERT_FALSE(gui.IsDirty()) << i;
    }
    // Destroyed windows wait in the toolkit's dead pool until the next draw empties it.
    zelm::DestroyChildWidgets(gui.GetRoot(), false);
    EXPECT_FALSE(CEGUI::WindowManager::getSingleton().isDeadPoolEmpty());
    gui.Draw();
    EXPECT_TRUE(CEGUI::WindowManager::getSingleton().isDeadPoolEmpty());
    ExpectNoErrors();
}

TEST_F(GuiSystemTest, ThemeOfADisabledButtonInThePixels)
{
    Start();
    CEGUI::Window* button = Add("DarkOrvo/PushButton", 20, 20, 160, 40, "Blue Blue");
    zelm::SetTheme(zelm::Blue, button);
    button->disable();
    ClearRed();
    gui.Draw();
    const kbr_test::Image image = Read();
    kbr_test::SaveForViewing(image, "blue_disabled");
    size_t back = 0;
    // Starts at white so the first darker pixel replaces it; darkness is the sum of the three
    // channels.
    Colour darkest{255, 255, 255, 255};
    for (int y = 22; y < 58; ++y)
        for (int x = 22; x < 178; ++x) {
            const Colour c = image.At(x, y);
            back += c == Colour(0x43, 0x5B, 0x72, 255);
            if (c.r + c.g + c.b < darkest.r + darkest.g + darkest.b)
                darkest = c;
        }
    // More than half of the 156 by 36 inset, 2808 pixels, must be exactly the colour 0x435B72.
    EXPECT_GT(back, 156u * 36u / 2);
    // The darkest pixel must be a grey within 8 of 0x45 in each channel.
    EXPECT_NEAR(0x45, darkest.r, 8);
    EXPECT_NEAR(0x45, darkest.g, 8);
    EXPECT_NEAR(0x45, darkest.b, 8);
}

TEST_F(GuiSystemTest, LargeWaitCircleTurnsBetweenDraws)
{
    Start();
    Add("DarkOrvo/WaitCircleLarge", 100, 100, 60, 60);
    ClearRed();
    gui.Draw();
    const kbr_test::Image before = Read();
    // A tenth of a second turns the circle, which must mark the GUI dirty.
    gui.Update(0.1f);
    EXPECT_TRUE(gui.IsDirty());
    ClearRed();
    gui.Draw();
    const kbr_test::Image after = Read();
    size_t changed = 0;
    // Steps 4 bytes per RGBA pixel and compares red and green; more than 50 pixels must have
    // changed.
    for (size_t i = 0; i < before.rgba.size(); i += 4)
        changed += before.rgba[i] != after.rgba[i] || before.rgba[i + 1] != after.rgba[i + 1];
    EXPECT_GT(changed, 50u);
    kbr_test::SaveForViewing(after, "wait_circle");
}

} // namespace
