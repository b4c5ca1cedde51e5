#pragma once

// Shared by the tests that drive the GUI with real X input: xdotool runs in
// another process, so every step waits for the window to see the events.

#include <ZELM/src/GuiSystem.h>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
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

// Feeds the window's events to the GUI until done() holds or the time is up.
inline void Poll(kbr::Window& window, zelm::GuiSystem& gui, const std::function<bool()>& done,
                 int milliseconds = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        window.PollEvents();
        gui.Update(0.01f);
        if (done())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
}

} // namespace zelm_test
