#pragma once

#include <orvo/orvo_export.h>

#include <kitbase/Log.h>
#include <tesk/core/Color.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <list>
#include <mutex>
#include <string>
#include <vector>

namespace CEGUI {
class Window;
}

namespace orvo::draw {
class TextRenderer;
}

namespace orvo {

// The on-screen log: a log handler that shows the latest entries in the top
// left corner of the window, each for ten seconds, fading out during the last
// two, with a small button near the corner that cycles the verbosity.
// AddMessage runs on any thread; everything else runs on the engine's thread.
class ORVO_EXPORT OrvoLogger : public ulog::LogHandler
{
public:
    class ORVO_EXPORT OrvoLogEntry : public ulog::Entry
    {
    public:
        OrvoLogEntry(utils::LogEntry::Type type, ulog::Category category, const std::string& message,
                     const std::string& caller);

        // Seconds until the entry goes.
        float remainingTime = 10.0f;
    };

    enum class Verbosity : uint8_t
    {
        Hidden = 0,
        Messages = 1,
        Detailed = 2,
    };

    OrvoLogger();
    ~OrvoLogger() override;

    // Makes the verbosity button; needs the GUI system's default context.
    void Initialize();
    // Ages the entries and removes those whose time ran out; asks for the next
    // frame to be drawn while any remain.
    void Update(float dt);
    // Queues the text of the entries, newest first, from the top left corner.
    void Render(draw::TextRenderer* textRenderer);
    void OnMouseMove(double x, double y);

    // The application's own way in: category "Default", source "OrvoLogger".
    void AddMessage(utils::LogEntry::Type type, const std::string& text);
    void AddMessage(utils::LogEntry::Type type, ulog::Category category, const std::string& message,
                    const std::string& caller) override;

    // Entries of a lower type are dropped on arrival.
    void SetLevel(utils::LogEntry::Type level);
    utils::LogEntry::Type GetLevel() const;

    // A value outside the three verbosities is ignored.
    void SetVerbosity(Verbosity verbosity);
    Verbosity GetVerbosity() const;

    void EnableVerbosityChanging();
    void DisableVerbosityChanging();
    bool IsVerbosityChangingEnabled() const;

    // The text shown for one entry: the message alone, or with local time and
    // source; empty for Hidden.
    static std::string FormatLogLine(const OrvoLogEntry& entry, Verbosity verbosity);

private:
    friend struct OrvoLoggerTestAccess;

    // One line as it is printed: position in pixels, y down, and its colour.
    struct Line
    {
        int x = 0;
        int y = 0;
        std::string text;
        tesk::Color4b colour;
    };

    // The lines of the entries, newest first, whose y is not greater than
    // lastY; taken under the list lock.
    std::vector<Line> CollectLines(int lastY) const;
    void PrintLines(draw::TextRenderer* textRenderer, const std::vector<Line>& lines) const;
    // The last line position worth printing: one line step below the bottom of
    // the window scene's viewport.
    static int LastVisibleY();

    void UpdateVerbosityButtonGlyph();
    void UpdateVerbosityButtonVisible();

    // Declared before the list so that the entries go first on destruction.
    // Guards the list: the handler base's own mutex belongs to the
    // dispatcher, and Update and Render walk the list while another thread
    // may be adding to it.
    mutable std::mutex m_listMutex;
    // Newest first.
    std::list<OrvoLogEntry> m_messages;
    // Read by every arriving message, on any thread.
    std::atomic<utils::LogEntry::Type> m_level{utils::LogEntry::Debug};
    Verbosity m_verbosity = Verbosity::Messages;
    bool m_verbosityChangingEnabled = true;
    float m_mouseX = std::numeric_limits<float>::max();
    float m_mouseY = std::numeric_limits<float>::max();
    float m_buttonCentreX = 0.0f;
    float m_buttonCentreY = 0.0f;
    CEGUI::Window* m_verbosityButton = nullptr;
    // Lines below the window are not printed; off only where a comparison
    // with the uncut frame needs it.
    bool m_cutBelowWindow = true;
};

} // namespace orvo
