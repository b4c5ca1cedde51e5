/*
 * Each override turns one kind of window event into a short text line, such as "keydown 65 1
 * repeat" or "resize 5 6", prefixed by the recorder's name. Tests can then compare a whole
 * sequence with one vector. The after hook runs once the line is logged. This lets a test act on a
 * given event from inside the window's dispatch, for example to remove observers or destroy the
 * window.
 */
#pragma once

// An observer that writes every event it receives, as one line of text, to a
// log shared with other recorders, so tests can check content and order.

#include <kbr/WindowEventObserver.h>

#include <functional>
#include <string>
#include <vector>

namespace kbr_test {

class EventRecorder : public kbr::WindowEventObserver
{
public:
    // Keeps only a pointer to log, which must outlive the recorder. Recorders sharing one log
    // interleave their lines in delivery order.
    EventRecorder(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(&log) {}

    // Called after each event has been recorded, with the event's line.
    std::function<void(const std::string&)> after;

protected:
    void OnMouseMove(double x, double y) override { Add("move " + Number(x) + " " + Number(y)); }
    void OnMouseDown(int button, int mods) override { Add("down " + std::to_string(button) + " " + std::to_string(mods)); }
    void OnMouseUp(int button, int mods) override { Add("up " + std::to_string(button) + " " + std::to_string(mods)); }
    void OnMouseWheel(double x, double y) override { Add("wheel " + Number(x) + " " + Number(y)); }
    // Cast through unsigned char so bytes above 127 print as 128 to 255, e.g. 233, and not as
    // negative numbers.
    void OnCharacter(char c) override { Add("char " + std::to_string(static_cast<unsigned char>(c))); }
    void OnKeyDown(int key, int mods, bool repeat) override
    {
        Add("keydown " + std::to_string(key) + " " + std::to_string(mods) + (repeat ? " repeat" : ""));
    }
    void OnKeyUp(int key, int mods) override { Add("keyup " + std::to_string(key) + " " + std::to_string(mods)); }
    void OnWindowMove(int x, int y) override { Add("windowmove " + std::to_string(x) + " " + std::to_string(y)); }
    void OnWindowRefresh() override { Add("refresh"); }
    void OnWindowResize(int w, int h) override { Add("resize " + std::to_string(w) + " " + std::to_string(h)); }
    void OnContentScale(float x, float y) override { Add("scale " + Number(x) + " " + Number(y)); }
    void OnFramebufferResize(int w, int h) override { Add("framebuffer " + std::to_string(w) + " " + std::to_string(h)); }
    void OnWindowIconify(int iconified) override { Add("iconify " + std::to_string(iconified)); }
    void OnWindowFocus(int focused) override { Add("focus " + std::to_string(focused)); }
    void OnWindowClose() override { Add("close"); }
    void OnFilesDropped(const std::vector<std::string>& paths) override
    {
        std::string line = "drop";
        for (const std::string& path : paths)
            line += " " + path;
        Add(line);
    }

private:
    static std::string Number(double value)
    {
        // to_string gives six decimals. Trailing zeros and then a bare point are cut, so 1.5
        // becomes "1.5" and 2.0 becomes "2".
        std::string text = std::to_string(value);
        text.erase(text.find_last_not_of('0') + 1);
        if (!text.empty() && text.back() == '.')
            text.pop_back();
        return text;
    }

    void Add(const std::string& line)
    {
        // The line is logged before after runs, so a hook that stops later delivery cannot lose
        // this event's own line.
        m_log->push_back(m_name + ": " + line);
        if (after)
            after(line);
    }

    std::string m_name;
    std::vector<std::string>* m_log;
};

} // namespace kbr_test
