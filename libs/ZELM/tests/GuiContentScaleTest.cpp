// A content scale of 2, set the way a desktop sets it (the X resource
// Xft.dpi, read when the window library starts), on an X server of this
// program's own: the resource stays on its server for every later client.
#include "TestUtil.h"

#include <ZELM/src/GuiSystem.h>
#include <ZELM/src/WindowHelpers.h>

#include <kbr/ProgramList.h>
#include <kbr/Queries.h>
#include <kbr/tests/support/GlTest.h>
#include <kbr/tests/support/LogRecorder.h>

#include <glbinding/gl/gl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <thread>

namespace {

using namespace gl;

TEST(GuiContentScale, GuiLaysOutInLogicalPixelsAndCoversTheWindow)
{
    std::string error;
    // Runs on this program's own X server, so the resource merged below reaches no other display.
    ASSERT_TRUE(kbr_test::UsePrivateDisplay(&error)) << error;
    if (!kbr_test::HaveTool("xrdb") || !kbr_test::HaveTool("xdotool"))
        GTEST_SKIP() << "xrdb or xdotool is not installed";
    int status = -1;
    // Adds Xft.dpi 192 to the server's resources; against the 96 of an unscaled desktop it gives
    // the scale of 2 checked below, and a nonzero status stops the test.
    kbr_test::RunCommand("echo 'Xft.dpi: 192' | xrdb -merge 2>&1", &status);
    ASSERT_EQ(0, status);

    kbr::Window::InitParameters parameters;
    // Unscaled pixels: the window opens at twice this size.
    parameters.width = 800;
    parameters.height = 600;
    parameters.x = 0;
    parameters.y = 0;
    parameters.samples = 0;
    parameters.caption = "zelm scale test";
    std::shared_ptr<kbr::Window> window = kbr_test::GetWindow(parameters);
    // The window library takes the character locale from the environment; it goes back to C before
    // the GUI starts.
    std::setlocale(LC_CTYPE, "C");
    kbr::SetShaderBuildDirectory(ORVO_ASSETS_DIR "shaders/");
    ASSERT_EQ(glm::vec2(2, 2), window->GetContentScaling());
    ASSERT_EQ(1600, window->GetWidth());
    ASSERT_EQ(1200, window->GetHeight());

    orvo_test::LogRecorder log;
    zelm::GuiSystem gui;
    ASSERT_TRUE(gui.Initialize(zelm_test::ResourceDir(), window));
    // The GUI works in logical pixels: 1600 by 1200 divided by the scale of 2 is 800 by 600.
    EXPECT_EQ(CEGUI::Sizef(800, 600), CEGUI::System::getSingleton().getRenderer()->getDisplaySize());

    CEGUI::Window* button = CEGUI::WindowManager::getSingleton().createWindow("DarkOrvo/PushButton", "bar");
    zelm::SetPosition(button, 0, 0, 0, 0);
    zelm::SetSize(button, 1, 0, 0, 30);
    zelm::SetTheme(zelm::Grey, button);
    gui.GetRoot()->addChild(button);
    CEGUI::Vector2f clicked(-1, -1);
    CEGUI::Window* target = CEGUI::WindowManager::getSingleton().createWindow("DefaultWindow", "target");
    // Starts 40 logical pixels down, below the 30-high button, so the click below lands on this
    // window and not on the button.
    zelm::SetDestRect(target, 0, 40, 800, 560);
    target->subscribeEvent(CEGUI::Window::EventMouseButtonDown, [&](const CEGUI::EventArgs& a) {
        clicked = static_cast<const CEGUI::MouseEventArgs&>(a).position;
        return true;
    });
    gui.GetRoot()->addChild(target);

    std::string id = kbr_test::RunCommand("xdotool search --sync --onlyvisible --name '^zelm scale test$' | head -n 1");
    // The search output ends in a newline; trailing newlines and spaces are cut before the id goes
    // into a command.
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    ASSERT_FALSE(id.empty());
    // xdotool clicks at (300, 200) in device pixels; the handler must report half of that, (150,
    // 100).
    kbr_test::RunCommand("xdotool mousemove --sync --window " + id + " 300 200 click 1", &status);
    ASSERT_EQ(0, status);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Events are pumped until the handler writes a non-negative x, for at most 30 seconds.
    while (clicked.d_x < 0 && std::chrono::steady_clock::now() < end) {
        window->PollEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(CEGUI::Vector2f(150, 100), clicked);

    gui.Update(0.016f);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    gui.Draw();
    // GL counts rows from the bottom, so the top 200 rows of the 1200-high framebuffer start at
    // row 1000.
    const kbr_test::Image image = kbr_test::ReadPixels(0, 1200 - 200, 1600, 200);
    kbr_test::DumpIfFailed(image, "top");
    const glm::u8vec4 grey(0x5D, 0x5D, 0x5D, 255);
    // The 30 logical rows of the button are device rows 0 to 59 across all 1600 columns; row 60
    // must be the red clear colour.
    for (int x : {0, 1, 800, 1599})
        for (int y : {0, 1, 30, 58, 59}) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            EXPECT_EQ(grey, image.At(x, y));
        }
    for (int x : {0, 800, 1599})
        EXPECT_EQ(glm::u8vec4(255, 0, 0, 255), image.At(x, 60)) << x;
    EXPECT_EQ("", kbr::GetError());
    for (const auto& m : log.Messages())
        EXPECT_LT(m.type, utils::LogEntry::Error) << m.message;
}

} // namespace
