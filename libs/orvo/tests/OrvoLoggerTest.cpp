// The on-screen log: ageing and fading driven step by step, the lines it
// queues, what the window shows, the verbosity button under real X input, and
// messages from many threads while the main thread draws.
#include "TestUtil.h"

#include <orvo/core/Engine.h>
#include <orvo/core/OrvoLogger.h>
#include <orvo/core/ViewControl.h>

#include <orvo_draw/RenderSystem.h>
#include <orvo_draw/Scene.h>
#include <orvo_draw/TextRenderer.h>

#include <kbr/Window.h>

#include <CEGUI/CEGUI.h>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <thread>

namespace orvo {
// Reaches the list and the line collection the tests check directly.
struct OrvoLoggerTestAccess
{
    // Hands out the message list without taking m_listMutex, so it is only used in tests where no
    // worker thread adds messages.
    static std::list<OrvoLogger::OrvoLogEntry>& Entries(OrvoLogger& logger) { return logger.m_messages; }
    // Takes the logger's list mutex, so the count can be read while worker threads are still
    // adding messages in the many-threads test.
    static size_t Count(OrvoLogger& logger)
    {
        std::lock_guard<std::mutex> lock(logger.m_listMutex);
        return logger.m_messages.size();
    }
    // With the default INT_MAX no line is cut off below the window, so every entry's lines come
    // back.
    static auto Lines(const OrvoLogger& logger, int lastY = INT_MAX) { return logger.CollectLines(lastY); }
    // The cut-off test expects this to be the window height plus one line height of 18 pixels.
    static int LastVisibleY() { return OrvoLogger::LastVisibleY(); }
    // Lets the cut-off test draw the same log once with the cut and once without it, and compare
    // the two frames.
    static void SetCutOff(OrvoLogger& logger, bool on) { logger.m_cutBelowWindow = on; }
    // The button tests read its visibility and its Glyph property directly.
    static CEGUI::Window* Button(OrvoLogger& logger) { return logger.m_verbosityButton; }
};
} // namespace orvo

namespace {

using Access = orvo::OrvoLoggerTestAccess;
using Type = utils::LogEntry::Type;
using Verbosity = orvo::OrvoLogger::Verbosity;

// Engine singleton state: the redraw flag, the view control and the window are reached through it.
orvo::EngineState& State()
{
    return orvo::Engine::Instance().state;
}

// The text renderer of the render system; drawOnce in the thread test sets its scene context
// around each log render.
orvo::draw::TextRenderer* Text()
{
    return State().viewControl->renderSystem->GetTextRenderer();
}

// A capture of the framework window as RGB bytes, top row first.
struct Capture
{
    // Taken from the window, not from the image file; CaptureFrame checks the byte count against
    // these two fields.
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    // Three bytes per pixel, rows of width pixels. For example, x 2, y 1 and width 4 give index (1
    // * 4 + 2) * 3 = 18.
    glm::ivec3 At(int x, int y) const
    {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return glm::ivec3(rgb[i], rgb[i + 1], rgb[i + 2]);
    }
    // Whether a pixel of the rectangle lies within tolerance of the colour.
    bool Has(const glm::ivec3& colour, int x0, int y0, int x1, int y1, int tolerance = 1) const
    {
        // Each channel is checked on its own against the tolerance. The scan stops at the first
        // match, and an empty rectangle gives false.
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const glm::ivec3 d = glm::abs(At(x, y) - colour);
                if (d.x <= tolerance && d.y <= tolerance && d.z <= tolerance)
                    return true;
            }
        return false;
    }
    // Whether any pixel of the rectangle differs from the colour.
    bool AnyBut(const glm::ivec3& colour, int x0, int y0, int x1, int y1) const
    {
        // Exact comparison, with no tolerance, so any antialiased or faint pixel counts as a
        // difference.
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (At(x, y) != colour)
                    return true;
        return false;
    }
};

// Saves a PNG of the window, has ImageMagick convert write it as raw 8-bit RGB, reads that file
// whole and deletes it.
Capture CaptureFrame(const std::string& name)
{
    const std::string png = orvo_test::CaptureWindow(name);
    const std::string raw = png + ".rgb";
    kbr_test::RunCommand("convert " + png + " -depth 8 rgb:" + raw);
    Capture capture;
    capture.width = orvo::GetWindow().GetWidth();
    capture.height = orvo::GetWindow().GetHeight();
    std::ifstream file(raw, std::ios::binary);
    capture.rgb.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    std::remove(raw.c_str());
    // On a size mismatch the failure is recorded. The buffer is then refilled with zeros of the
    // expected size, so At and Has stay inside it.
    EXPECT_EQ(capture.rgb.size(), static_cast<size_t>(capture.width) * capture.height * 3) << png;
    if (capture.rgb.size() != static_cast<size_t>(capture.width) * capture.height * 3)
        capture.rgb.assign(static_cast<size_t>(capture.width) * capture.height * 3, 0);
    return capture;
}

// Draws frames until one was presented after the call.
void DrawFrame()
{
    // The swap count is read before the update loop starts, so only a frame presented after this
    // call ends the wait.
    State().redraw = true;
    const uint64_t before = kbr_test::GetSwapCount();
    EXPECT_TRUE(orvo_test::UpdateUntil([&] { return kbr_test::GetSwapCount() > before; }))
        << "no frame was presented";
}

// The window as it shows once two frames in a row look alike: the first frames
// after a change do not always reach the X server whole before the capture.
Capture SettledFrame(const std::string& name)
{
    // At most nine captures. The first pair of consecutive equal captures is returned; after eight
    // tries with no match, a failure is recorded and the last capture is returned.
    DrawFrame();
    Capture previous = CaptureFrame(name);
    for (int i = 0; i < 8; ++i) {
        DrawFrame();
        Capture next = CaptureFrame(name);
        if (next.rgb == previous.rgb)
            return next;
        previous = std::move(next);
    }
    ADD_FAILURE() << name << " does not settle";
    return previous;
}

// A resource, updated before the log in every frame, that gives an entry back
// the frame's time.
class FadeHolder : public orvo::Resource
{
public:
    // The callback gets each frame's dt. WindowShows uses it to set an entry's remaining time
    // before the log subtracts the same dt.
    explicit FadeHolder(std::function<void(float)> hold)
        : orvo::Resource(orvo::ResourceId("fade holder", "test")), m_hold(std::move(hold))
    {
    }
    void Update(float dt) override { m_hold(dt); }
    // No gadget: the resource only exists to run its Update each frame.
    std::shared_ptr<orvo::Gadget> CreateGadget() override { return nullptr; }

private:
    std::function<void(float)> m_hold;
};

class OrvoLoggerTest : public ::testing::Test
{
protected:
    // Order matters: the private display must exist before the engine starts, and the scene needs
    // the started window's size.
    void SetUp() override
    {
        // An X server of the test's own: no other test's window lies over the captures.
        std::string error;
        ASSERT_TRUE(kbr_test::UsePrivateDisplay(&error)) << error;
        ASSERT_TRUE(orvo_test::StartEngine(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Whatever the start-up logged stays out of the way.
        Access::Entries(Logger()).clear();
        // A scene over the whole window, so that every frame starts from its background.
        State().viewControl->renderSystem->AddScene(std::make_shared<orvo::draw::Scene>(
            0, 0, orvo::GetWindow().GetWidth(), orvo::GetWindow().GetHeight()));
    }
    void TearDown() override
    {
        // Handlers installed by a test, such as the thread test's counter, are removed before the
        // engine is stopped.
        ulog::UninstallAllHandlers();
        if (State().window)
            orvo::Terminate();
    }

    static orvo::OrvoLogger& Logger() { return orvo::GetLogger(); }
    static size_t Count() { return Access::Count(Logger()); }
};

// Alpha is 255 until 2 s remain and then falls linearly. After 9 s, 1 s of the last 2 remains, so
// 255 / 2 = 127.5, checked within 1. At exactly 10 s the entry stays with alpha 0, and dt 0 keeps
// it; 0.001 s more removes it.
TEST_F(OrvoLoggerTest, FadesDuringTheLastTwoSecondsAndGoesAtTheFirstUpdatePastTen)
{
    Logger().AddMessage(Type::Warning, "fading");
    struct Step
    {
        float dt;
        bool present;
        int alpha;
    };
    // Elapsed 0, 4, 8, 9, 10 (exactly 0 left), 10 again, then past 10.
    const Step steps[] = {{0.0f, true, 255}, {4.0f, true, 255}, {4.0f, true, 255}, {1.0f, true, 127},
                          {1.0f, true, 0},   {0.0f, true, 0},   {0.001f, false, 0}};
    float elapsed = 0.0f;
    for (const Step& step : steps) {
        // The entry's elapsed time grows only by the dt passed here, and the step table's elapsed
        // sum mirrors it.
        Logger().Update(step.dt);
        elapsed += step.dt;
        ASSERT_EQ(Count(), step.present ? 1u : 0u) << "after " << elapsed << " s";
        if (!step.present)
            continue;
        const auto lines = Access::Lines(Logger());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NEAR(lines[0].colour.a, step.alpha, 1) << "after " << elapsed << " s";
    }
}

// Redraw is cleared before each update, so only the logger can set it. This holds even for Hidden,
// which draws nothing.
TEST_F(OrvoLoggerTest, EveryUpdateAsksForADrawWhileEntriesRemainInEveryVerbosity)
{
    for (Verbosity verbosity : {Verbosity::Hidden, Verbosity::Messages, Verbosity::Detailed}) {
        Logger().SetVerbosity(verbosity);
        Logger().AddMessage(Type::Info, "shown");
        // Elapsed reaches 0, 3 and 10 s; the entry is still present at exactly 10.
        for (float dt : {0.0f, 3.0f, 7.0f}) {
            State().redraw = false;
            Logger().Update(dt);
            EXPECT_TRUE(State().redraw) << static_cast<int>(verbosity) << " dt " << dt;
        }
        // The extra 0.5 s passes 10 s, so the entry is removed in this update, and an update that
        // leaves no entry asks for no draw.
        State().redraw = false;
        Logger().Update(0.5f);
        EXPECT_EQ(Count(), 0u);
        EXPECT_FALSE(State().redraw) << static_cast<int>(verbosity);
    }
}

// With the level at Warning, Debug and Info are dropped. Plain is kept even though it is not a
// severity.
TEST_F(OrvoLoggerTest, LevelDropsLowerTypesAndKeepsPlainLines)
{
    Logger().SetLevel(Type::Warning);
    EXPECT_EQ(Logger().GetLevel(), Type::Warning);
    const struct
    {
        Type type;
        bool kept;
    } cases[] = {{Type::Debug, false},   {Type::Info, false},     {Type::Warning, true},
                 {Type::Error, true},    {Type::Critical, true},  {Type::Plain, true}};
    for (const auto& c : cases) {
        // Count is compared per call, so each case checks only its own message.
        const size_t before = Count();
        Logger().AddMessage(c.type, "m");
        EXPECT_EQ(Count(), before + (c.kept ? 1 : 0)) << "type " << c.type;
    }
}

TEST_F(OrvoLoggerTest, DetailedLineHasLocalTimeEscapedBracketsAndSource)
{
    // A zone away from UTC, so that local time is what is checked.
    ::setenv("TZ", "Asia/Kathmandu", 1);
    ::tzset();
    // Same message and type, with and without a source; only the Detailed format shows the source.
    const orvo::OrvoLogger::OrvoLogEntry withSource(Type::Info, ulog::DEFAULT_CATEGORY, "a[b", "s");
    const orvo::OrvoLogger::OrvoLogEntry withoutSource(Type::Info, ulog::DEFAULT_CATEGORY, "a[b", "");
    const long long seconds =
        std::chrono::duration_cast<std::chrono::seconds>(withSource.GetTime().time_since_epoch()).count();
    const std::string time = orvo_test::Trimmed(kbr_test::RunCommand(
        "/usr/bin/python3 -c \"import time; print(time.strftime('%H:%M:%S', time.localtime(" +
        std::to_string(seconds) + ")))\""));
    // HH:MM:SS has eight characters; anything else means the Python call failed.
    ASSERT_EQ(time.size(), 8u) << time;

    // Only the Detailed form escapes the bracket: the C++ literal holds two backslashes before it.
    // The source follows in parentheses when it is not empty.
    EXPECT_EQ(orvo::OrvoLogger::FormatLogLine(withSource, Verbosity::Detailed), time + ": a\\\\[b (s)");
    EXPECT_EQ(orvo::OrvoLogger::FormatLogLine(withoutSource, Verbosity::Detailed), time + ": a\\\\[b");
    EXPECT_EQ(orvo::OrvoLogger::FormatLogLine(withSource, Verbosity::Messages), "a[b");
    EXPECT_EQ(orvo::OrvoLogger::FormatLogLine(withSource, Verbosity::Hidden), "");
    ::unsetenv("TZ");
    ::tzset();
}

// Lines run down from the newest entry at y 15 in steps of 18. A message with an empty line in it
// gives its two text lines and no blank one, so there are six lines for five messages.
TEST_F(OrvoLoggerTest, LinesGoDownFromTheNewestWithTheColourOfTheirType)
{
    Logger().AddMessage(Type::Plain, "oldest");
    Logger().AddMessage(Type::Critical, "upper\n\nlower");
    Logger().AddMessage(Type::Debug, "debug");
    Logger().AddMessage(Type::Error, "error");
    Logger().AddMessage(Type::Warning, "newest");
    struct Expected
    {
        int y;
        std::string text;
        glm::ivec3 colour;
    };
    // Error and Critical share the red; Debug and Plain share the grey.
    const glm::ivec3 red(214, 44, 54), yellow(252, 223, 78), grey(230, 230, 230);
    const std::vector<Expected> expected = {{15, "newest", yellow}, {33, "error", red},  {51, "debug", grey},
                                            {69, "upper", red},     {87, "lower", red}, {105, "oldest", grey}};
    const auto lines = Access::Lines(Logger());
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].x, 15);
        EXPECT_EQ(lines[i].y, expected[i].y);
        EXPECT_EQ(lines[i].text, expected[i].text);
        EXPECT_EQ(glm::ivec3(lines[i].colour.r, lines[i].colour.g, lines[i].colour.b), expected[i].colour) << i;
        EXPECT_EQ(lines[i].colour.a, 255);
    }
    // Hidden gives no lines at all, though the entries stay in the list.
    Logger().SetVerbosity(Verbosity::Hidden);
    EXPECT_TRUE(Access::Lines(Logger()).empty());
}

TEST_F(OrvoLoggerTest, WindowShowsTheLinesInTheirBandsAndColoursFaded)
{
    // The background of the log's corner, before any text.
    const Capture empty = SettledFrame("logger_empty");
    // Sampled from the settled empty frame, so the later checks compare against the real
    // background of the log corner.
    const glm::ivec3 background = empty.At(200, 40);
    ASSERT_FALSE(empty.AnyBut(background, 10, 2, 400, 140)) << "the corner is not plain";

    Logger().AddMessage(Type::Error, "IIII older");
    Logger().AddMessage(Type::Warning, "IIII newer");
    Logger().AddMessage(Type::Info, "IIII upper\n\nIIII lower");
    // Half faded: held at 1 s left, alpha 127, whatever time the frames take.
    Logger().AddMessage(Type::Error, "IIII faded");
    // The newest entry is at the front of the list. The pointer stays valid because this entry is
    // held at 1 s and is never removed during the test.
    orvo::OrvoLogger::OrvoLogEntry* fading = &Access::Entries(Logger()).front();
    orvo::AddResource(std::make_shared<FadeHolder>([fading](float dt) { fading->remainingTime = 1.0f + dt; }));
    const Capture frame = SettledFrame("logger_lines");

    const glm::ivec3 red(214, 44, 54), yellow(252, 223, 78), grey(230, 230, 230);
    // Linear blend at 127/255 in integer arithmetic. For example, a background channel of 0
    // against red 214 gives 214 * 127 / 255 = 106.
    const glm::ivec3 faded = background + (red - background) * 127 / 255;
    // Bands of 18 pixels from y = 15, newest first: faded, grey, grey, yellow, red.
    const struct
    {
        int top;
        glm::ivec3 colour;
        const char* what;
    } bands[] = {{15, faded, "faded"}, {33, grey, "upper"}, {51, grey, "lower"}, {69, yellow, "newer"},
                 {87, red, "older"}};
    for (const auto& band : bands) {
        // Tolerance 1 allows for rounding of the full colour inside its band.
        EXPECT_TRUE(frame.Has(band.colour, 15, band.top, 300, band.top + 18)) << band.what;
        for (const auto& other : bands) {
            if (other.colour != band.colour && other.colour != faded) {
                // Tolerance 0 here. The faded colour is skipped because its antialiased edges can
                // fall on it.
                EXPECT_FALSE(frame.Has(other.colour, 15, band.top, 300, band.top + 18, 0))
                    << other.what << " in the band of " << band.what;
            }
        }
    }
    // A wide tolerance of 20 around full red: the faded band must hold nothing close to it.
    EXPECT_FALSE(frame.Has(red, 15, 15, 300, 33, 20)) << "the faded line is drawn at full alpha";
    // The band from 105 down would hold a sixth line; the rows above 13 lie above the newest
    // line's band.
    EXPECT_FALSE(frame.AnyBut(background, 10, 105, 400, 140)) << "a sixth line";
    EXPECT_FALSE(frame.AnyBut(background, 10, 2, 400, 13)) << "text above the first line";
}

TEST_F(OrvoLoggerTest, CutOffBelowTheWindowLeavesTheFrameAsItWas)
{
    // Far more lines than fit in the window, so the cut must take effect.
    for (int i = 0; i < 100000; ++i)
        Logger().AddMessage(i % 3 == 0 ? Type::Error : Type::Info, "line " + std::to_string(i) + " -'");
    // Kept at full alpha however long the frames take (a sanitizer build is slow).
    for (orvo::OrvoLogger::OrvoLogEntry& entry : Access::Entries(Logger()))
        entry.remainingTime = 3600.0f;
    const int lastY = Access::LastVisibleY();
    // The last collected line is the first one whose top reaches lastY, so the line partly below
    // the bottom edge is still drawn.
    EXPECT_EQ(lastY, orvo::GetWindow().GetHeight() + 18);
    const auto lines = Access::Lines(Logger(), lastY);
    ASSERT_FALSE(lines.empty());
    EXPECT_LE(lines.back().y, lastY);
    EXPECT_GT(lines.back().y + 18, lastY);

    const Capture cut = SettledFrame("logger_cut");
    Access::SetCutOff(Logger(), false);
    const Capture whole = SettledFrame("logger_whole");
    ASSERT_EQ(cut.rgb.size(), whole.rgb.size());
    // Byte-equal frames show that the lines dropped by the cut would not have been visible anyway.
    EXPECT_TRUE(cut.rgb == whole.rgb);
    // The lines reach the bottom edge.
    const glm::ivec3 background = cut.At(cut.width - 2, cut.height - 2);
    // The bottom 18 rows hold text, so the cut did not stop early.
    EXPECT_TRUE(cut.AnyBut(background, 15, cut.height - 18, 200, cut.height));
}

// Counts every message it receives; the counter is atomic because eight workers call it at once.
class CountingHandler : public ulog::LogHandler
{
public:
    void AddMessage(utils::LogEntry::Type, ulog::Category, const std::string&, const std::string&) override
    {
        ++count;
    }
    std::atomic<size_t> count{0};
};

TEST_F(OrvoLoggerTest, EntriesFromManyThreadsWhileTheMainThreadDraws)
{
    // 8 threads times 20000 gives 160000 messages per burst.
    const int threads = 8;
    const int perThread = 20000;
    auto counter = std::make_shared<CountingHandler>();
    ulog::UninstallAllHandlers();
    ulog::InstallHandler(counter);
    // The counter is installed before the logger, so a message reaches the counter before it
    // reaches the logger.
    orvo::InstallLogger();
    orvo::draw::RenderSystem& renderSystem = *State().viewControl->renderSystem;

    const auto burst = [&](std::atomic<int>& running) {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                for (int i = 0; i < perThread; ++i)
                    ulog::Warn("message " + std::to_string(i), "worker " + std::to_string(t));
                --running;
            });
        return workers;
    };
    const auto drawOnce = [&] {
        // With dt 0 nothing ages, so every message added stays in the list for the counts below.
        Logger().Update(0.0f);
        Text()->SetSceneContext(State().viewControl->windowScene);
        Logger().Render(Text());
        Text()->SetSceneContext(nullptr);
        renderSystem.Render(orvo::draw::RenderLoad::TextOnly);
    };

    std::atomic<int> running{threads};
    std::vector<std::thread> workers = burst(running);
    // Drawing goes on while the workers add messages, which exercises the list lock against
    // rendering.
    while (running > 0)
        drawOnce();
    for (std::thread& worker : workers)
        worker.join();
    drawOnce();
    EXPECT_EQ(Count(), static_cast<size_t>(threads * perThread));
    EXPECT_EQ(counter->count, static_cast<size_t>(threads * perThread));

    // Uninstalled in the middle of a second burst: the rest reach the counter only.
    running = threads;
    workers = burst(running);
    // Waits for 160000 + 80000 = 240000 counted messages, that is, half of the second burst.
    while (counter->count < static_cast<size_t>(threads * perThread + threads * perThread / 2))
        drawOnce();
    orvo::UninstallLogger();
    while (running > 0)
        drawOnce();
    for (std::thread& worker : workers)
        worker.join();
    const size_t kept = Count();
    // Messages already past the counter when it was read may still reach the logger.
    EXPECT_GE(kept, static_cast<size_t>(threads * perThread * 3 / 2 - threads));
    EXPECT_LE(kept, static_cast<size_t>(threads * perThread * 2));
    EXPECT_EQ(counter->count, static_cast<size_t>(2 * threads * perThread));
    ulog::Warn("after", "main");
    // After the logger is uninstalled, a new warning does not change its count.
    EXPECT_EQ(Count(), kept);
}

class OrvoLoggerButtonTest : public OrvoLoggerTest
{
protected:
    void SetUp() override
    {
        // The button tests drive real X pointer input through xdotool, so they are skipped without
        // it.
        if (!kbr_test::HaveTool("xdotool"))
            GTEST_SKIP() << "xdotool is needed";
        OrvoLoggerTest::SetUp();
        // Every press is a first press: the clicks on the button come
        // quicker than the toolkit's double-click time.
        CEGUI::System::getSingleton().getDefaultGUIContext().setMouseButtonMultiClickTimeout(1e-6);
        // xdotool takes the window as a decimal id.
        id = std::to_string(static_cast<std::uintptr_t>(orvo::GetWindowHandle()));
        Xdotool("windowfocus --sync " + id);
    }

    void Xdotool(const std::string& arguments)
    {
        // Starts at -1, so a command that never sets the status fails the check.
        int status = -1;
        kbr_test::RunCommand("xdotool " + arguments, &status);
        EXPECT_EQ(status, 0) << arguments;
        // Everything it sent has been handled when this returns, however
        // late a busy server delivers it.
        orvo_test::HandleSentEvents();
    }
    // With --sync, the call returns only once the pointer has arrived.
    void MoveTo(int x, int y) { Xdotool("mousemove --sync --window " + id + " " + std::to_string(x) + " " + std::to_string(y)); }

    static bool Shown() { return Access::Button(Logger())->isVisible(); }
    static std::string Glyph() { return Access::Button(Logger())->getProperty("Glyph").c_str(); }

    std::string id;
};

// The button shows while the pointer is near the corner at (15, 15) and hides at (60, 60). Each
// click moves Messages to Detailed, Detailed to Hidden and Hidden back to Messages, with the glyph
// matching each step.
TEST_F(OrvoLoggerButtonTest, ShowsNearTheMouseAndCyclesTheVerbosity)
{
    ASSERT_NE(Access::Button(Logger()), nullptr);
    EXPECT_FALSE(Shown());
    MoveTo(15, 15);
    EXPECT_TRUE(Shown());
    MoveTo(60, 60);
    EXPECT_FALSE(Shown());

    MoveTo(15, 15);
    EXPECT_EQ(Glyph(), "Icons18px/list");
    const struct
    {
        Verbosity verbosity;
        const char* glyph;
    } clicks[] = {{Verbosity::Detailed, "Icons18px/list_split"},
                  {Verbosity::Hidden, "Icons18px/list_crossed"},
                  {Verbosity::Messages, "Icons18px/list"}};
    for (const auto& click : clicks) {
        Xdotool("click 1");
        EXPECT_EQ(Logger().GetVerbosity(), click.verbosity);
        EXPECT_EQ(Glyph(), click.glyph);
    }

    // An out-of-range value 3 ends in Messages with its glyph.
    Logger().SetVerbosity(static_cast<Verbosity>(3));
    EXPECT_EQ(Logger().GetVerbosity(), Verbosity::Messages);
    EXPECT_EQ(Glyph(), "Icons18px/list");

    Logger().DisableVerbosityChanging();
    EXPECT_FALSE(Shown());
    // Moving to (16, 16) and back makes real motion events near the corner, yet the disabled
    // button stays hidden.
    MoveTo(16, 16);
    MoveTo(15, 15);
    EXPECT_FALSE(Shown());
    Logger().EnableVerbosityChanging();
    // Enabling shows the button again at once, since the pointer is still at (15, 15).
    EXPECT_TRUE(Shown());
}

} // namespace
