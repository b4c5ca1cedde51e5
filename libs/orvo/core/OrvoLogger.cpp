/*
 * Keeps a newest-first list of log entries that any thread may add to and that the engine's thread
 * ages, prunes and draws, plus a small GUI button that cycles how much of each entry is shown.
 * AddMessage builds an entry outside the lock and splices it onto the front of the list under
 * m_listMutex. Update subtracts the frame time and pops expired entries from the back. Render
 * collects the visible lines under the lock and prints them after releasing it. Until Initialize
 * makes the button, the glyph and visibility updates return at once.
 */
#include <orvo/core/OrvoLogger.h>

#include <orvo/core/Engine.h>
#include <orvo/core/ViewControl.h>
#include <orvo/gui/TextParsing.h>

#include <orvo_draw/Scene.h>
#include <orvo_draw/TextRenderer.h>

#include <CEGUI/CEGUI.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>

namespace orvo {

namespace {

const tesk::Color4b ERROR_TEXT_COLOR(tesk::palette::CRIMSON);
const tesk::Color4b WARNING_TEXT_COLOR(tesk::palette::SUNFLOWER);
const tesk::Color4b PLAIN_TEXT_COLOR(tesk::palette::GRAY_90);

const int FIRST_LINE_Y = 15;
const int LINE_STEP = 18;
const int LINE_X = 15;
// Square pixels around the button centre within which the mouse shows it.
const float BUTTON_SHOW_DISTANCE_SQUARED = 600.0f;

// Error and Critical share the error colour and Warning has its own; every other type, Debug
// included, is drawn in the plain gray.
const tesk::Color4b& TypeColor(utils::LogEntry::Type type)
{
    switch (type) {
    case utils::LogEntry::Error:
    case utils::LogEntry::Critical:
        return ERROR_TEXT_COLOR;
    case utils::LogEntry::Warning:
        return WARNING_TEXT_COLOR;
    default:
        return PLAIN_TEXT_COLOR;
    }
}

// Full until two seconds are left, then fading linearly to nothing.
uint8_t FadeAlpha(float remainingTime)
{
    // Two seconds left give 2 * 0.5 * 255 = 255 and one second gives 127.5, truncated to 127; any
    // negative time clamps to 0, and anything above two seconds is held at 255.
    const float alpha = std::clamp(remainingTime * 0.5f * 255.0f, 0.0f, 255.0f);
    return static_cast<uint8_t>(alpha);
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The next search starts after the inserted text, so a replacement that contains the searched
    // text is not matched again: for from "[" and to "\[" in "a[b", the search resumes past both
    // inserted characters.
    for (size_t position = text.find(from); position != std::string::npos;
         position = text.find(from, position + to.size()))
        text.replace(position, from.size(), to);
}

} // namespace

OrvoLogger::OrvoLogEntry::OrvoLogEntry(utils::LogEntry::Type type, ulog::Category category,
                                       const std::string& message, const std::string& caller)
    : ulog::Entry(type, std::move(category), message, caller)
{
}

OrvoLogger::OrvoLogger() = default;

OrvoLogger::~OrvoLogger() = default;

// The button is parented to the default context's root window and kept on top; until this runs,
// SetVerbosity and the mouse updates change only fields.
void OrvoLogger::Initialize()
{
    CEGUI::Window* root = CEGUI::System::getSingleton().getDefaultGUIContext().getRootWindow();
    m_verbosityButton = CEGUI::WindowManager::getSingleton().createWindow("DarkOrvo/PushButton", "log_verbosity");
    root->addChild(m_verbosityButton);
    m_verbosityButton->setAlwaysOnTop(true);
    m_verbosityButton->setProperty("RenderBackground", "false");
    m_verbosityButton->setSize(CEGUI::USize(CEGUI::UDim(0.0f, 18.0f), CEGUI::UDim(0.0f, 18.0f)));
    m_verbosityButton->setPosition(CEGUI::UVector2(CEGUI::UDim(0.0f, 6.0f), CEGUI::UDim(0.0f, 6.0f)));
    m_verbosityButton->subscribeEvent(CEGUI::PushButton::EventClicked,
                                      CEGUI::Event::Subscriber([this](const CEGUI::EventArgs&) {
                                          // Each click steps Hidden, Messages, Detailed and back:
                                          // Detailed is 2, 2 + 1 = 3, and 3 % 3 = 0 gives Hidden.
                                          m_verbosity = static_cast<Verbosity>(
                                              (static_cast<int>(m_verbosity) + 1) % 3);
                                          UpdateVerbosityButtonGlyph();
                                          return true;
                                      }));
    const CEGUI::Vector2f position = m_verbosityButton->getPixelPosition();
    // The centre is the pixel position plus half of the 18-pixel size, so a button at 6,6 has its
    // centre at 15,15.
    m_buttonCentreX = position.d_x + 9.0f;
    m_buttonCentreY = position.d_y + 9.0f;
    // Both updates run here because any earlier calls found no button and returned without effect.
    UpdateVerbosityButtonGlyph();
    UpdateVerbosityButtonVisible();
}

void OrvoLogger::Update(float dt)
{
    // The flag is read under the lock but acted on after it, so the engine state is touched
    // without holding the list mutex.
    bool remaining = false;
    {
        std::lock_guard<std::mutex> lock(m_listMutex);
        // Every entry loses the same dt and older ones have lost it more often, so remaining times
        // never rise towards the back and the expired entries form one run there.
        for (OrvoLogEntry& entry : m_messages)
            entry.remainingTime -= dt;
        // Newest first, so the oldest, which goes first, is at the back.
        while (!m_messages.empty() && m_messages.back().remainingTime < 0.0f)
            m_messages.pop_back();
        remaining = !m_messages.empty();
    }
    if (remaining)
        Engine::Instance().state.redraw = true;
}

std::vector<OrvoLogger::Line> OrvoLogger::CollectLines(int lastY) const
{
    std::vector<Line> lines;
    // Hidden collects nothing and takes no lock.
    if (m_verbosity == Verbosity::Hidden)
        return lines;
    std::lock_guard<std::mutex> lock(m_listMutex);
    // With FIRST_LINE_Y 15 and LINE_STEP 18 the rows sit at 15, 33, 51 and so on; collection stops
    // at the first row past lastY.
    int y = FIRST_LINE_Y;
    for (const OrvoLogEntry& entry : m_messages) {
        // Lines only move down from here on.
        if (y > lastY)
            break;
        tesk::Color4b colour = TypeColor(entry.GetType());
        // The fade is set once per entry, so every line of a multi-line entry fades together.
        colour.a = FadeAlpha(entry.remainingTime);
        // An entry whose formatted text holds newlines yields one row per piece, each in the
        // entry's colour.
        for (std::string& text : SplitString(FormatLogLine(entry, m_verbosity), "\n")) {
            if (y > lastY)
                break;
            lines.push_back(Line{LINE_X, y, std::move(text), colour});
            y += LINE_STEP;
        }
    }
    return lines;
}

void OrvoLogger::PrintLines(draw::TextRenderer* textRenderer, const std::vector<Line>& lines) const
{
    if (m_verbosity == Verbosity::Hidden)
        return;
    // Alignment is set once for the whole batch; each line then sets its own colour before
    // printing.
    textRenderer->SetAlignment(draw::TextAlignment::LeftTop);
    for (const Line& line : lines) {
        textRenderer->SetColor(line.colour);
        textRenderer->Print(glm::ivec2(line.x, line.y), line.text);
    }
}

int OrvoLogger::LastVisibleY()
{
    // A line hangs below its y, but a glyph that sits high can reach a few
    // pixels above it; one line step below the edge keeps every lit pixel.
    const ViewControl* viewControl = Engine::Instance().state.viewControl.get();
    // Without a view control or a window scene nothing is cut: the largest int lets every row
    // through.
    if (!viewControl || !viewControl->windowScene)
        return std::numeric_limits<int>::max();
    const geom::TRect<int>& viewport = viewControl->windowScene->GetViewport();
    // A 600-pixel-high viewport gives 618, so a row at y 609 is still printed and one at 627 is
    // not.
    return viewport.max.y - viewport.min.y + LINE_STEP;
}

void OrvoLogger::Render(draw::TextRenderer* textRenderer)
{
    // The text renderer is called only after the list lock is released: a
    // message logged by anything it calls comes back into AddMessage.
    PrintLines(textRenderer, CollectLines(m_cutBelowWindow ? LastVisibleY() : std::numeric_limits<int>::max()));
}

void OrvoLogger::OnMouseMove(double x, double y)
{
    // The position is kept so that enabling changing later can decide visibility without a new
    // move; the float maximum it starts at makes dx squared overflow to infinity, so the button
    // stays hidden until the first move.
    m_mouseX = static_cast<float>(x);
    m_mouseY = static_cast<float>(y);
    UpdateVerbosityButtonVisible();
}

void OrvoLogger::AddMessage(utils::LogEntry::Type type, const std::string& text)
{
    AddMessage(type, ulog::DEFAULT_CATEGORY, text, "OrvoLogger");
}

void OrvoLogger::AddMessage(utils::LogEntry::Type type, ulog::Category category, const std::string& message,
                            const std::string& caller)
{
    // The entry is made outside the lock and only linked in under it, so the
    // main thread waits for a pointer change rather than for string copies.
    if (type < m_level)
        return;
    // Entries below the level were dropped above before any allocation; splicing the one-node list
    // moves its node into m_messages without copying the entry.
    std::list<OrvoLogEntry> node;
    node.emplace_back(type, std::move(category), message, caller);
    std::lock_guard<std::mutex> lock(m_listMutex);
    // Inserting at the front keeps the list newest first, which the pruning from the back in
    // Update depends on.
    m_messages.splice(m_messages.begin(), node);
}

void OrvoLogger::SetLevel(utils::LogEntry::Type level)
{
    m_level = level;
}

utils::LogEntry::Type OrvoLogger::GetLevel() const
{
    return m_level;
}

void OrvoLogger::SetVerbosity(Verbosity verbosity)
{
    // A value above Detailed, which only a cast can produce, and the current value both return
    // without touching the button.
    if (static_cast<uint8_t>(verbosity) > static_cast<uint8_t>(Verbosity::Detailed) || verbosity == m_verbosity)
        return;
    m_verbosity = verbosity;
    UpdateVerbosityButtonGlyph();
}

OrvoLogger::Verbosity OrvoLogger::GetVerbosity() const
{
    return m_verbosity;
}

void OrvoLogger::EnableVerbosityChanging()
{
    m_verbosityChangingEnabled = true;
    // Enabling shows the button only if the last known mouse position is already near it.
    UpdateVerbosityButtonVisible();
}

void OrvoLogger::DisableVerbosityChanging()
{
    m_verbosityChangingEnabled = false;
    // Disabling hides the button at once, wherever the mouse is.
    if (m_verbosityButton)
        m_verbosityButton->setVisible(false);
}

bool OrvoLogger::IsVerbosityChangingEnabled() const
{
    return m_verbosityChangingEnabled;
}

std::string OrvoLogger::FormatLogLine(const OrvoLogEntry& entry, Verbosity verbosity)
{
    switch (verbosity) {
    case Verbosity::Messages:
        return entry.GetMessage();
    case Verbosity::Detailed: {
        using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
        // Ticks are 100-nanosecond units; dividing by ten million keeps whole seconds and drops
        // the fraction.
        const int64_t ticks =
            std::chrono::duration_cast<Ticks>(entry.GetTime().time_since_epoch()).count();
        const std::time_t seconds = static_cast<std::time_t>(ticks / 10000000);
        // localtime's result lives in one buffer shared by every thread.
        std::tm local{};
#ifdef _WIN32
        // Both variants fill the local buffer, so concurrent calls do not share a result.
        localtime_s(&local, &seconds);
#else
        localtime_r(&seconds, &local);
#endif
        char time[16] = {};
        // "HH:MM:SS" needs nine bytes with its terminator, which the sixteen-byte buffer holds.
        std::strftime(time, sizeof(time), "%H:%M:%S", &local);
        std::string text = std::string(time) + ": " + entry.GetMessage();
        // An entry with an empty caller gets no parentheses.
        if (!entry.GetCaller().empty())
            text += " (" + entry.GetCaller() + ")";
        ReplaceAll(text, "[", "\\[");
        ReplaceAll(text, "\\", "\\\\");
        return text;
    }
    default:
        // Hidden, and any value outside the three, give an empty string.
        return std::string();
    }
}

void OrvoLogger::UpdateVerbosityButtonGlyph()
{
    if (!m_verbosityButton)
        return;
    switch (m_verbosity) {
    case Verbosity::Hidden:
        m_verbosityButton->setProperty("Glyph", "Icons18px/list_crossed");
        break;
    case Verbosity::Detailed:
        m_verbosityButton->setProperty("Glyph", "Icons18px/list_split");
        break;
    // Messages, and any value outside the three, use the plain list glyph.
    default:
        m_verbosityButton->setProperty("Glyph", "Icons18px/list");
        break;
    }
}

void OrvoLogger::UpdateVerbosityButtonVisible()
{
    if (!m_verbosityButton)
        return;
    const float dx = m_mouseX - m_buttonCentreX;
    const float dy = m_mouseY - m_buttonCentreY;
    // With the centre at 15,15, the pointer at 30,20 gives 225 + 25 = 250, under 600, so the
    // button shows; at 40,15 it gives 625 and the button hides.
    m_verbosityButton->setVisible(m_verbosityChangingEnabled && dx * dx + dy * dy < BUTTON_SHOW_DISTANCE_SQUARED);
}

} // namespace orvo
