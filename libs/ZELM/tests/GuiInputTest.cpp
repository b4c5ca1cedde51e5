// Real X input (xdotool, another process) through the window into the GUI, in
// an X server of this program's own so the pointer and focus are ours alone.
#include "GuiInputUtil.h"
#include "TestUtil.h"

#include <ZELM/src/Combobox.h>
#include <ZELM/src/GuiSystem.h>
#include <ZELM/src/WindowHelpers.h>

#include <kbr/ProgramList.h>
#include <kbr/tests/support/GlTest.h>
#include <kbr/tests/support/LogRecorder.h>

#include <glbinding/gl/gl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <functional>
#include <optional>
#include <thread>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace {

using zelm_test::Xdotool;

using Lines = std::vector<std::string>;
using namespace gl;

class GuiInputTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        kbr::Window::InitParameters parameters;
        parameters.caption = "zelm input test";
        zelm_test::StartInputWindow(parameters, 300, 200, window, gui, id);
        if (!window || HasFatalFailure())
            return;
        zelm_test::Pump(*window, *gui, 300);

        // Every key, button, wheel and character event any window receives.
        CEGUI::GlobalEventSet& global = CEGUI::GlobalEventSet::getSingleton();
        auto key = [](const char* kind) {
            return [kind](const CEGUI::EventArgs& a) {
                const auto& k = static_cast<const CEGUI::KeyEventArgs&>(a);
                Record(k.window, std::string(kind) + " " + std::to_string(static_cast<int>(k.scancode)));
                return false;
            };
        };
        global.subscribeEvent("Window/" + CEGUI::Window::EventKeyDown, key("keydown"));
        global.subscribeEvent("Window/" + CEGUI::Window::EventKeyUp, key("keyup"));
        global.subscribeEvent("Window/" + CEGUI::Window::EventCharacterKey, [](const CEGUI::EventArgs& a) {
            const auto& k = static_cast<const CEGUI::KeyEventArgs&>(a);
            Record(k.window, "char " + std::to_string(k.codepoint));
            return false;
        });
        global.subscribeEvent("Window/" + CEGUI::Window::EventMouseButtonDown, [](const CEGUI::EventArgs& a) {
            const auto& m = static_cast<const CEGUI::MouseEventArgs&>(a);
            Record(m.window, "button " + std::to_string(static_cast<int>(m.button)));
            return false;
        });
        global.subscribeEvent("Window/" + CEGUI::Window::EventMouseWheel, [](const CEGUI::EventArgs& a) {
            const auto& m = static_cast<const CEGUI::MouseEventArgs&>(a);
            Record(m.window, "wheel " + std::to_string(static_cast<int>(m.wheelChange)));
            return false;
        });
        target = CEGUI::WindowManager::getSingleton().createWindow("DefaultWindow", "target");
        zelm::SetDestRect(target, 0, 0, 640, 400);
        gui->GetRoot()->addChild(target);
    }

    static void TearDownTestSuite()
    {
        gui.reset();
        // The window must go before the private server does.
        window.reset();
    }

    void SetUp() override
    {
        if (!window)
            GTEST_SKIP() << "xdotool is not installed";
        target->activate();
        Settle();
        log.clear();
    }

    static void Record(const CEGUI::Window* w, const std::string& line)
    {
        // Unhandled input bubbles to the parents; the first window is enough.
        log.push_back(std::string(w->getName().c_str()) + ": " + line);
    }

    [[nodiscard]] static bool Poll(const std::function<bool()>& done, int milliseconds = 30000,
                                   test_waits::Place where = {})
    {
        return zelm_test::Poll(*window, *gui, done, milliseconds, where);
    }
    static void Settle() { zelm_test::Pump(*window, *gui, 100); }
    static void HandleSentEvents() { zelm_test::HandleSentEvents(*window, *gui); }

    static bool Has(const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); }
    static Lines Of(const std::string& window, const std::string& kind)
    {
        Lines lines;
        for (const std::string& line : log)
            if (line.rfind(window + ": " + kind, 0) == 0)
                lines.push_back(line.substr(window.size() + 2));
        return lines;
    }

    static std::shared_ptr<kbr::Window> window;
    static std::optional<zelm::GuiSystem> gui;
    static std::string id;
    static CEGUI::Window* target;
    static Lines log;
};

std::shared_ptr<kbr::Window> GuiInputTest::window;
std::optional<zelm::GuiSystem> GuiInputTest::gui;
std::string GuiInputTest::id;
CEGUI::Window* GuiInputTest::target = nullptr;
Lines GuiInputTest::log;

TEST_F(GuiInputTest, KeysArriveAsTheirScanCodes)
{
    struct Case
    {
        const char* key;
        int scan;
    };
    const Case cases[] = {
        {"0", 82},       {"9", 91},        {"a", 30},         {"z", 55},        {"Escape", 1},
        {"Return", 28},  {"Tab", 15},      {"BackSpace", 14}, {"Insert", 210},  {"Delete", 211},
        {"Right", 205},  {"Left", 203},    {"Down", 208},     {"Up", 200},      {"Prior", 201},
        {"Next", 209},   {"Home", 199},    {"End", 207},      {"F1", 59},       {"F12", 70},
        {"KP_Enter", 156}, {"Shift_L", 42}, {"Shift_R", 54},  {"Control_L", 29}, {"Control_R", 157},
        {"Alt_L", 56},   {"Alt_R", 184},   {"semicolon", 151},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        log.clear();
        Xdotool(std::string("key --window ") + id + " " + c.key);
        const std::string up = "target: keyup " + std::to_string(c.scan);
        EXPECT_TRUE(Poll([&] { return Has(up); }));
        // A modifier xdotool pressed along may be released after the key:
        // all it sent belongs to this row.
        HandleSentEvents();
        // xdotool presses the left-hand modifier along with a right-hand
        // one on Xvfb's keymap; each key still gives its own code.
        const Lines keys = Of("target", "key");
        const auto down = std::find(keys.begin(), keys.end(), "keydown " + std::to_string(c.scan));
        const auto upLine = std::find(keys.begin(), keys.end(), "keyup " + std::to_string(c.scan));
        EXPECT_TRUE(down < upLine && upLine != keys.end()) << ::testing::PrintToString(keys);
        EXPECT_LE(keys.size(), 4u) << ::testing::PrintToString(keys);
    }
}

TEST_F(GuiInputTest, MouseButtonsAndTheWheel)
{
    struct Case
    {
        int xButton;
        Lines expected;
    };
    // CEGUI: 0 left, 1 right, 2 middle, 5 no button.
    const std::vector<Case> cases = {
        {1, {"button 0"}}, {2, {"button 2"}}, {3, {"button 1"}},
        // Sideways scrolling reaches the toolkit as a vertical change of 0.
        {4, {"wheel 1"}},  {5, {"wheel -1"}}, {6, {"wheel 0"}}, {7, {"wheel 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xButton);
        log.clear();
        Xdotool("click --window " + id + " " + std::to_string(c.xButton));
        EXPECT_TRUE(Poll([&] { return !log.empty(); }));
        Lines got = Of("target", "button");
        for (const std::string& wheel : Of("target", "wheel"))
            got.push_back(wheel);
        EXPECT_EQ(c.expected, got);
    }

    // X button 8 is the window library's button 3. Not every server has
    // eight buttons; then it goes in through the window's own callback.
    log.clear();
    int status = -1;
    kbr_test::RunCommand("xdotool click --window " + id + " 8 2>&1", &status);
    HandleSentEvents();
    if (log.empty()) {
        GLFWwindow* handle = window->GetWindowPtr();
        const GLFWmousebuttonfun callback = glfwSetMouseButtonCallback(handle, nullptr);
        glfwSetMouseButtonCallback(handle, callback);
        ASSERT_NE(nullptr, callback);
        callback(handle, 3, GLFW_PRESS, 0);
        callback(handle, 3, GLFW_RELEASE, 0);
    }
    // The toolkit would index its click trackers with CEGUI::NoButton, past
    // their end; such buttons are not passed on, and the toolkit's memory
    // stays whole (its teardown at the end walks its maps).
    Settle();
    EXPECT_EQ(Lines{}, Of("target", "button"));
}

TEST_F(GuiInputTest, TypedLatinOneLettersReachAnEditBoxIntact)
{
    CEGUI::Window* edit = CEGUI::WindowManager::getSingleton().createWindow("DarkOrvo/Editbox", "typed");
    zelm::SetDestRect(edit, 10, 410, 200, 24);
    gui->GetRoot()->addChild(edit);
    Xdotool("mousemove --sync --window " + id + " 50 420 click 1");
    ASSERT_TRUE(Poll([&] { return edit->isActive(); }));
    log.clear();
    Xdotool("type --window " + id + " --delay 50 'x\xC3\xA9\xE2\x82\xAC'");
    // Every key typed has been handled: what has not arrived never will.
    HandleSentEvents();
    if (!Has("typed: char 233")) {
        // Xvfb's keymap has no key for them and xdotool's stand-in key does
        // not reach the window library's text input; they go in through the
        // character callback the window gave it.
        GLFWwindow* handle = window->GetWindowPtr();
        const GLFWcharfun callback = glfwSetCharCallback(handle, nullptr);
        glfwSetCharCallback(handle, callback);
        ASSERT_NE(nullptr, callback);
        callback(handle, 0xE9);
        callback(handle, 0x20AC);
    }
    Settle();
    EXPECT_EQ("x\xC3\xA9", std::string(edit->getText().c_str()));
    EXPECT_EQ((Lines{"char 120", "char 233"}), Of("typed", "char"));
    CEGUI::WindowManager::getSingleton().destroyWindow(edit);
    Xdotool("mousemove --sync --window " + id + " 300 200");
}

TEST_F(GuiInputTest, ControlShortcutsSelectCopyAndPaste)
{
    CEGUI::WindowManager& wm = CEGUI::WindowManager::getSingleton();
    CEGUI::Window* from = wm.createWindow("DarkOrvo/Editbox", "from");
    CEGUI::Window* to = wm.createWindow("DarkOrvo/Editbox", "to");
    zelm::SetDestRect(from, 10, 410, 200, 24);
    zelm::SetDestRect(to, 220, 410, 200, 24);
    from->setText("copy me");
    gui->GetRoot()->addChild(from);
    gui->GetRoot()->addChild(to);

    Xdotool("mousemove --sync --window " + id + " 50 420 click 1");
    ASSERT_TRUE(Poll([&] { return from->isActive(); }));
    log.clear();
    Xdotool("key --window " + id + " ctrl+a ctrl+c");
    EXPECT_TRUE(Poll([&] { return Has("from: keyup 32") && Has("from: keyup 29"); }));
    const Lines keys = Of("from", "key");
    const auto control = std::find(keys.begin(), keys.end(), "keydown 29");
    const auto a = std::find(keys.begin(), keys.end(), "keydown 30");
    EXPECT_TRUE(control < a && a != keys.end()) << ::testing::PrintToString(keys);
    EXPECT_EQ(0u, static_cast<CEGUI::Editbox*>(from)->getSelectionStartIndex());
    EXPECT_EQ(7u, static_cast<CEGUI::Editbox*>(from)->getSelectionLength());

    Xdotool("mousemove --sync --window " + id + " 300 420 click 1");
    ASSERT_TRUE(Poll([&] { return to->isActive(); }));
    Xdotool("key --window " + id + " ctrl+v");
    EXPECT_TRUE(Poll([&] { return Has("to: keyup 51"); }));
    EXPECT_EQ("copy me", std::string(to->getText().c_str()));
    // Copy and paste went as requests: their letters' key-downs never
    // arrived, their key-ups did.
    EXPECT_FALSE(Has("from: keydown 32"));
    EXPECT_TRUE(Has("from: keyup 32"));
    EXPECT_FALSE(Has("to: keydown 51"));
    EXPECT_TRUE(Has("to: keyup 51"));
    wm.destroyWindow(from);
    wm.destroyWindow(to);
    Xdotool("mousemove --sync --window " + id + " 300 200");
}

TEST_F(GuiInputTest, OpenListHighlightsTheRowUnderTheMouse)
{
    CEGUI::WindowManager& wm = CEGUI::WindowManager::getSingleton();
    auto* box = static_cast<zelm::Combobox*>(wm.createWindow("DarkOrvo/Combobox", "box"));
    zelm::SetDestRect(box, 20, 20, 200, 200);
    box->setReadOnly(true);
    box->AddItems({"Hello one", "Hello two", "Hello three"});
    gui->GetRoot()->addChild(box);
    Xdotool("mousemove --sync --window " + id + " 100 30 click 1");
    CEGUI::Window* list = box->getChild(CEGUI::Combobox::DropListName);
    ASSERT_TRUE(Poll([&] { return list->isVisible(); }));
    const CEGUI::Rectf area = list->getUnclippedOuterRect().get();
    const float row = box->getListboxItemFromIndex(0)->getPixelSize().d_height;
    // The list's own frame is a few pixels at most; the middle of the second
    // row is well inside it either way.
    const int mouseY = static_cast<int>(area.top() + 4 + 1.5f * row);
    Xdotool("mousemove --sync --window " + id + " 100 " + std::to_string(mouseY));
    HandleSentEvents();
    zelm_test::Pump(*window, *gui, 200);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    gui->Draw();
    const int width = window->GetWidth();
    const int height = window->GetHeight();
    const kbr_test::Image image = kbr_test::ReadPixels(0, 0, width, height);
    kbr_test::SaveForViewing(image, "open_list");
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        const int top = static_cast<int>(area.top() + 4 + r * row) + 2;
        const int bottom = static_cast<int>(area.top() + 4 + (r + 1) * row) - 2;
        int brightest = 0;
        int leftmost = width;
        for (int y = top; y < bottom; ++y)
            for (int x = static_cast<int>(area.left()); x < static_cast<int>(area.right()) - 20; ++x) {
                const glm::u8vec4 c = image.At(x, y);
                const int level = std::max({c.r, c.g, c.b});
                // Glyph pixels are grey and brighter than any field colour.
                if (level > 0x90 && c.r == c.g && c.g == c.b) {
                    brightest = std::max(brightest, level);
                    leftmost = std::min(leftmost, x);
                }
            }
        EXPECT_NEAR(r == 1 ? 0xF0 : 0xBE, brightest, 8);
        EXPECT_GE(leftmost, static_cast<int>(area.left()) + 5);
    }
    wm.destroyWindow(box);
    Xdotool("mousemove --sync --window " + id + " 300 200");
}

TEST_F(GuiInputTest, ResizedWindowRebuildsTheGui)
{
    Xdotool("windowsize --sync " + id + " 800 600");
    EXPECT_TRUE(Poll([] { return window->GetWidth() == 800 && window->GetHeight() == 600; }));
    EXPECT_EQ(CEGUI::Sizef(800, 600), CEGUI::System::getSingleton().getRenderer()->getDisplaySize());
    Xdotool("windowsize --sync " + id + " 640 480");
    // Back to the size the other tests place their windows in.
    EXPECT_TRUE(Poll([] { return window->GetWidth() == 640; }));
}

} // namespace
