#pragma once

// Shared by the tests that drive the GUI with real X input: xdotool runs in
// another process, so every step waits for the window to see the events.

#include <ZELM/src/GuiSystem.h>
#include <chrono>
#include <clocale>
#include <functional>
#include <memory>
#include <optional>
#include <gtest/gtest.h>

#include <TestWaits.h>

#include "TestUtil.h"
#include <kbr/ProgramList.h>
#include <kbr/Window.h>
#include <kbr/tests/support/GlTest.h>
#include <string>
#include <thread>

namespace zelm_test {

// xdotool with those arguments; its failure fails the test.
inline void Xdotool(const std::string& arguments)
{
    int status = -1;
    const std::string output = kbr_test::RunCommand("xdotool " + arguments + " 2>&1", &status);
    ASSERT_EQ(status, 0) << arguments << ": " << output;
}

// The X id of the visible window with exactly that caption, "" when none.
inline std::string FindWindowId(const std::string& caption)
{
    int status = -1;
    std::string id = kbr_test::RunCommand(
        "xdotool search --sync --onlyvisible --name '^" + caption + "$' | head -n 1", &status);
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    return id;
}

// The window with those parameters in this program's own X server, the GUI on
// it, and the window's X id; the window is focused with the pointer at (x, y)
// of it. Leaves window empty where xdotool is missing; a failed step fails the
// test.
inline void StartInputWindow(kbr::Window::InitParameters parameters, int x, int y,
                             std::shared_ptr<kbr::Window>& window, std::optional<zelm::GuiSystem>& gui,
                             std::string& id)
{
    std::string error;
    ASSERT_TRUE(kbr_test::UsePrivateDisplay(&error)) << error;
    if (!kbr_test::HaveTool("xdotool"))
        return;
    parameters.samples = 0;
    window = kbr_test::GetWindow(parameters);
    std::setlocale(LC_CTYPE, "C");
    kbr::SetShaderBuildDirectory(ORVO_ASSETS_DIR "shaders/");
    gui.emplace();
    ASSERT_TRUE(gui->Initialize(ResourceDir(), window));
    id = FindWindowId(parameters.caption);
    ASSERT_FALSE(id.empty());
    Xdotool("windowfocus --sync " + id + " mousemove --sync --window " + id + " " + std::to_string(x) + " " +
            std::to_string(y));
}

// Feeds the GUI every event that X clients which have already ended
// (xdotool) caused for the window: the server sent them all before it answers
// a later request of ours, so after a round trip (the window's position is
// asked of the server, not kept) they are queued here and one poll takes them.
inline void HandleSentEvents(kbr::Window& window, zelm::GuiSystem& gui)
{
    window.GetPosition();
    window.PollEvents();
    gui.Update(0.01f);
}

// Feeds the window's events to the GUI until done() holds or the time is up;
// whether it held.
[[nodiscard]] inline bool Poll(kbr::Window& window, zelm::GuiSystem& gui, const std::function<bool()>& done,
                               int milliseconds = 30000, test_waits::Place where = {})
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        window.PollEvents();
        gui.Update(0.01f);
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    test_waits::RanOut(where, milliseconds);
    return false;
}

// Feeds the window's events to the GUI for that long: a pause for the window
// to settle, where there is nothing to wait for.
inline void Pump(kbr::Window& window, zelm::GuiSystem& gui, int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        window.PollEvents();
        gui.Update(0.01f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
}

} // namespace zelm_test
