// The controls under real X input (xdotool, another process) through the GUI
// system, in an X server of this program's own.
#include <orvo/gui/Checkbox.h>
#include <orvo/gui/CheckboxList.h>
#include <orvo/gui/NumericInt.h>
#include <orvo/gui/SlidingInt.h>

#include <ZELM/src/ArrayPanel.h>
#include <ZELM/src/GuiSystem.h>
#include <ZELM/src/WindowHelpers.h>
#include <ZELM/tests/GuiInputUtil.h>
#include <ZELM/tests/TestUtil.h>

#include <kbr/ProgramList.h>
#include <kbr/tests/support/GlTest.h>

#include <CEGUI/CEGUI.h>

#include <glbinding/gl/gl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using zelm_test::Xdotool;

using namespace orvo::gui;

// The fixture keeps one window, GUI system and window id for the whole suite, so each test sees
// the root left by the one before and destroys what it placed.
class ControlsInputTest : public ::testing::Test
{
protected:
    // StartInputWindow fills window, gui and id; when it leaves window empty or has failed
    // fatally, the pump is skipped and SetUp then skips each test.
    static void SetUpTestSuite()
    {
        kbr::Window::InitParameters parameters;
        parameters.caption = "orvo controls input test";
        zelm_test::StartInputWindow(parameters, 600, 400, window, gui, id);
        if (!window || HasFatalFailure())
            return;
        zelm_test::Pump(*window, *gui, 300);
    }

    static void TearDownTestSuite()
    {
        // The GUI system is released before the window it was started with.
        gui.reset();
        // The window must go before the private server does.
        window.reset();
    }

    void SetUp() override
    {
        if (!window)
            GTEST_SKIP() << "xdotool is not installed";
    }

    // A window of that type at that pixel rectangle of the root.
    static CEGUI::Window* Place(const char* type, int x, int y, int width, int height)
    {
        // Settle runs after the child is added, so layout has placed it before a caller reads its
        // pixel geometry.
        CEGUI::Window* w = CEGUI::WindowManager::getSingleton().createWindow(type);
        zelm::SetDestRect(w, x, y, width, height);
        gui->GetRoot()->addChild(w);
        Settle();
        return w;
    }

    static void MoveTo(float x, float y)
    {
        // Coordinates are rounded to whole pixels of the window; --sync makes xdotool wait until
        // the pointer has arrived before the events are handled.
        Xdotool("mousemove --sync --window " + id + " " + std::to_string(std::lround(x)) + " " +
                std::to_string(std::lround(y)));
        HandleSentEvents();
    }

    // Everything xdotool sent has been handled when this returns, however
    // late a busy server delivers it.
    static void HandleSentEvents() { zelm_test::HandleSentEvents(*window, *gui); }

    // The result must be checked, since a timeout only shows up as false; the default wait is
    // 30000 ms.
    [[nodiscard]] static bool Poll(const std::function<bool()>& done, int milliseconds = 30000,
                                   test_waits::Place where = {})
    {
        return zelm_test::Poll(*window, *gui, done, milliseconds, where);
    }
    static void Settle() { zelm_test::Pump(*window, *gui, 150); }

    static std::shared_ptr<kbr::Window> window;
    static std::optional<zelm::GuiSystem> gui;
    // The X window id as a string, passed to each xdotool command after --window.
    static std::string id;
};

std::shared_ptr<kbr::Window> ControlsInputTest::window;
std::optional<zelm::GuiSystem> ControlsInputTest::gui;
std::string ControlsInputTest::id;

TEST_F(ControlsInputTest, DraggedThumbSnapsToWholeNumbers)
{
    auto* slider = static_cast<CEGUI::Slider*>(Place("DarkOrvo/Slider", 40, 40, 400, 20));
    SlidingInt element(slider, nullptr);
    // A fresh SlidingInt ranges over 0..10, which the 0.36 below depends on.
    ASSERT_EQ(element.GetMax(), 10);

    // Where the toolkit puts the thumb's centre for 0 and for 10.
    CEGUI::Thumb* thumb = slider->getThumb();
    // Each call moves the thumb to that value and reads its centre in root pixels; centre(0) runs
    // last, so the drag below starts with the slider at 0.
    auto centre = [&](int value) {
        element.Set(value);
        Settle();
        const CEGUI::Rectf rect = thumb->getUnclippedOuterRect().get();
        return std::make_pair((rect.d_min.d_x + rect.d_max.d_x) / 2, (rect.d_min.d_y + rect.d_max.d_y) / 2);
    };
    const auto [end, endY] = centre(10);
    const auto [x, y] = centre(0);
    // At least 100 px of travel, so the rounded pointer position stays well inside the band that
    // rounds to 4.
    ASSERT_GT(end - x, 100);

    int linked = 0;
    std::vector<std::pair<int, int>> seen; // (Get, link) per notification
    // Each notification records Get and the link side by side, showing the link is written before
    // subscribers run.
    element.SetLink(&linked)->Subscribe([&](const SlidingInt* e) { seen.emplace_back(e->Get(), linked); });

    MoveTo(x, y);
    Xdotool("mousedown --window " + id + " 1");
    HandleSentEvents();
    // 0.36 of the way from 0 to 10 is a raw 3.6, which the control rounds to 4 during the drag.
    MoveTo(x + 0.36f * (end - x), y);
    // While dragged the slider already sits on 4, not on 3.6.
    EXPECT_FLOAT_EQ(slider->getCurrentValue(), 4);
    EXPECT_EQ(linked, 4);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), std::make_pair(4, 4));

    Xdotool("mouseup --window " + id + " 1");
    HandleSentEvents();
    EXPECT_FLOAT_EQ(slider->getCurrentValue(), 4);
    EXPECT_EQ(linked, 4);
    EXPECT_EQ(seen.back(), std::make_pair(4, 4));
    // At no notification did the link lag behind Get.
    for (const auto& [value, link] : seen)
        EXPECT_EQ(value, link);
    CEGUI::WindowManager::getSingleton().destroyWindow(slider);
}

TEST_F(ControlsInputTest, ClickTicksTheLinkedBox)
{
    // The box spans y 100..120, so the pointer at (50, 110) lands near its left end at mid-height.
    auto* box = static_cast<CEGUI::ToggleButton*>(Place("DarkOrvo/Checkbox", 40, 100, 200, 20));
    box->setText("Tick");
    Checkbox element(box);
    bool linked = false;
    std::vector<bool> seen;
    element.SetLink(&linked)->Subscribe([&](const Checkbox*) { seen.push_back(linked); });

    MoveTo(50, 110);
    Xdotool("click --window " + id + " 1");
    // The click arrives from another process, so the test waits for the first notification rather
    // than for a fixed time.
    EXPECT_TRUE(Poll([&] { return !seen.empty(); }));
    // Exactly one notification, and the link was already true when it came.
    EXPECT_EQ(seen, std::vector<bool>{true});
    EXPECT_TRUE(element.Get());
    CEGUI::WindowManager::getSingleton().destroyWindow(box);
}

TEST_F(ControlsInputTest, TypedNumberCountsOnReturn)
{
    // The spinner spans y 160..184; the click at (60, 172) lands in its text at mid-height.
    auto* spinner = static_cast<CEGUI::Spinner*>(Place("DarkOrvo/Spinner", 40, 160, 200, 24));
    NumericInt element(spinner, nullptr);
    int linked = 0;
    std::vector<int> seen;
    element.SetLink(&linked)->Subscribe([&](const NumericInt* e) { seen.push_back(e->Get()); });

    MoveTo(60, 172);
    Xdotool("click --window " + id + " 1");
    Settle();
    // End and three BackSpaces clear the text already in the edit box before 12 is typed.
    Xdotool("key --window " + id + " End BackSpace BackSpace BackSpace");
    Xdotool("type --window " + id + " 12");
    HandleSentEvents();
    // Typing only edits the text; value, link and subscribers are untouched until Return.
    EXPECT_EQ(element.Get(), 0);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(spinner->getChild("__auto_editbox__")->getText(), "12");

    Xdotool("key --window " + id + " Return");
    EXPECT_TRUE(Poll([&] { return !seen.empty(); }));
    EXPECT_EQ(element.Get(), 12);
    EXPECT_EQ(linked, 12);
    EXPECT_EQ(seen, std::vector<int>{12});
    CEGUI::WindowManager::getSingleton().destroyWindow(spinner);
}

// The colour stripes as drawn, where the list's layout puts them: the button
// row (25 px), then 15 px items, 10 px apart.
TEST_F(ControlsInputTest, StripesShowTheirColours)
{
    // The panel's top at y 40 is the 40 in the row arithmetic below.
    auto* panel = static_cast<zelm::ArrayPanel*>(Place("DarkOrvo/ArrayPanel", 300, 40, 240, 100));
    CheckboxList list(panel);
    const tesk::Color3f colours[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const char* text : {"red", "green", "blue"})
        list.AddItem(text, true);
    for (unsigned i = 0; i < 3; ++i)
        list.SetItemColor(i, colours[i]);
    Settle();

    // The default framebuffer is cleared to opaque black, so a pixel the stripes miss cannot pass
    // as a stripe colour.
    gl::glBindFramebuffer(gl::GL_FRAMEBUFFER, 0);
    gl::glClearColor(0, 0, 0, 1);
    gl::glClear(gl::GL_COLOR_BUFFER_BIT);
    gui->Draw();
    const CEGUI::Sizef size = gui->GetRoot()->getPixelSize();
    const kbr_test::Image image = kbr_test::ReadPixels(0, 0, int(size.d_width), int(size.d_height));
    kbr_test::SaveForViewing(image, "checkbox_list");
    const glm::u8vec4 expected[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    for (int i = 0; i < 3; ++i) {
        // Each row is 15 px plus 10 px spacing, 25 in all; for i = 1 the stripe starts at 40 + 25
        // + 10 + 25 = 100.
        const int top = 40 + 25 + 10 + i * 25;
        // Both samples, 1 px and 6 px in from the panel's left edge and 1 px and 13 px below the
        // stripe top, fall inside the 15 px stripe.
        for (const auto& [x, y] : {std::pair{301, top + 1}, std::pair{306, top + 13}}) {
            const glm::u8vec4 pixel = image.At(x, y);
            EXPECT_EQ(pixel, expected[i]) << "item " << i << " at " << x << "," << y << ": " << int(pixel.r)
                                          << " " << int(pixel.g) << " " << int(pixel.b);
        }
    }
    CEGUI::WindowManager::getSingleton().destroyWindow(panel);
}

} // namespace
