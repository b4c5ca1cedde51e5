// "window.bin" on an X server of the test's own: the window moved and sized
// by xdotool, the file decoded by Python's struct, the next start's window
// measured by xwininfo; damaged files; an iconified window's 0 x 0.
#include "TestUtil.h"

#include <orvo/core/Engine.h>
#include <orvo/core/WindowManager.h>

#include <kbr/tests/support/LogRecorder.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

namespace {

// Version, x, y, width, height, then the maximised byte and the three padding bytes.
const char* const WINDOW_FORMAT = "<Iiiii4B";

// Runs the Python settings helper and returns its trimmed output. A nonzero exit status is
// recorded as a test failure, but the output is still returned.
std::string SettingsFile(const std::string& arguments)
{
    int status = -1;
    const std::string output =
        kbr_test::RunCommand("/usr/bin/python3 " ORVO_TEST_DATA_DIR "/settings_file.py " + arguments, &status);
    EXPECT_EQ(status, 0) << arguments;
    return orvo_test::Trimmed(output);
}

// The folder must end with a separator, because "window.bin" is appended directly. The output
// lists the nine fields separated by spaces, e.g. "0 300 200 900 700 0 0 0 0".
std::string Decoded(const std::string& folder)
{
    return SettingsFile("unpack " + folder + "window.bin '" + WINDOW_FORMAT + "'");
}

// Returns the first capture group of the first match, or an empty string when the pattern does not
// match.
std::string Field(const std::string& text, const std::string& pattern)
{
    std::smatch match;
    return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : std::string();
}

// "x y width height" of the window as the X server shows it.
std::string Geometry(const std::string& id)
{
    // If a field is missing, its part of the result is empty, so the comparison fails instead of
    // matching a stale value.
    const std::string info = kbr_test::RunCommand("xwininfo -id " + id);
    return Field(info, "Absolute upper-left X: +(-?\\d+)") + " " + Field(info, "Absolute upper-left Y: +(-?\\d+)") +
           " " + Field(info, "Width: (\\d+)") + " " + Field(info, "Height: (\\d+)");
}

std::string WindowId()
{
    // The handle as a decimal number, the form that xdotool and xwininfo accept as a window id.
    return std::to_string(static_cast<std::uintptr_t>(orvo::GetWindowHandle()));
}

orvo::WindowManager& Manager()
{
    return orvo::Engine::Instance().state.windowManager;
}

class WindowManagerTest : public ::testing::Test
{
protected:
    // The private display is set up before any window exists. Each test gets a fresh folder named
    // after it, so no test reads another test's window.bin.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(kbr_test::UsePrivateDisplay(&error)) << error;
        if (!kbr_test::HaveTool("xdotool") || !kbr_test::HaveTool("xwininfo"))
            GTEST_SKIP() << "xdotool and xwininfo are needed";
        folder = orvo_test::FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override
    {
        // Terminate runs only when this process made a window; skipped tests and the probe-based
        // test never called Initialize here.
        if (orvo::Engine::Instance().state.window)
            orvo::Terminate();
    }

    // Both directories have to be set before Initialize; the intermediate folder is where
    // window.bin is read and written.
    bool Start(const std::string& look = std::string())
    {
        orvo::SetAssetDirectory(ORVO_ASSETS_DIR);
        orvo::SetIntermediateDirectory(folder);
        return orvo::Initialize(look);
    }

    void Xdotool(const std::string& arguments)
    {
        int status = -1;
        kbr_test::RunCommand("xdotool " + arguments, &status);
        EXPECT_EQ(status, 0) << arguments;
    }

    // Frames until Python reads that from "window.bin".
    [[nodiscard]] bool StoredSoon(const std::string& expected, test_waits::Place where = {})
    {
        // The existence check comes first, so Python is never asked to unpack a missing file while
        // frames run in this process.
        return orvo_test::UpdateUntil(
            [&] { return std::filesystem::exists(folder + "window.bin") && Decoded(folder) == expected; },
            30000, where);
    }

    orvo_test::LogRecorder log;
    std::string folder;
};

// The probe program in the background until the stop file appears; its
// window's id, empty when it did not show within a minute (a framework
// program starts slowly on a loaded machine).
std::string StartProbe(const std::string& folder, const std::string& stop)
{
    // Removing an old stop file keeps a second probe from exiting as soon as it starts.
    std::filesystem::remove(stop);
    // The trailing & makes RunCommand return at once, while the probe's output goes to probe.log.
    kbr_test::RunCommand(std::string(ORVO_WINDOW_PROBE) + " " + folder + " " + stop + " > " + folder +
                         "probe.log 2>&1 &");
    // The search waits until a visible window with exactly this title exists, gives up after 60
    // seconds, and keeps only the first id.
    return orvo_test::Trimmed(
        kbr_test::RunCommand("timeout 60 xdotool search --sync --onlyvisible --name '^ORVO v0\\.9\\.0$' | head -n 1"));
}

bool StopProbe(const std::string& stop)
{
    // The probe polls for this file and terminates when it appears; this function then waits up to
    // 30 s, checking every 50 ms, until no framework window is left.
    std::ofstream(stop) << "stop\n";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        if (orvo_test::FindFrameworkWindows().empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

// Uses separate processes because the placement must outlive one run: the first probe is moved and
// resized, and the second start is measured.
TEST_F(WindowManagerTest, NextStartOpensTheWindowWhereTheUserLeftIt)
{
    const std::string stop = folder + "stop";
    const std::string first = StartProbe(folder, stop);
    ASSERT_FALSE(first.empty()) << kbr_test::RunCommand("cat " + folder + "probe.log");
    Xdotool("windowmove --sync " + first + " 300 200");
    Xdotool("windowsize --sync " + first + " 900 700");
    bool stored = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!stored && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The probe runs its own frames, so this loop only polls the file instead of calling
        // orvo::Update.
        stored = std::filesystem::exists(folder + "window.bin") && Decoded(folder) == "0 300 200 900 700 0 0 0 0";
    }
    EXPECT_TRUE(stored) << Decoded(folder);
    // The first probe has to be gone before the next search, so that head -n 1 can only pick the
    // new window.
    ASSERT_TRUE(StopProbe(stop));

    const std::string second = StartProbe(folder, stop);
    ASSERT_FALSE(second.empty()) << kbr_test::RunCommand("cat " + folder + "probe.log");
    EXPECT_EQ(Geometry(second), "300 200 900 700");
    ASSERT_TRUE(StopProbe(stop));
}

TEST_F(WindowManagerTest, MovingOnlyKeepsTheCreationSize)
{
    ASSERT_TRUE(Start()) << log.Dump();
    Xdotool("windowmove --sync " + WindowId() + " 250 150");
    // Only the position changes; the size stays at the built-in 640 x 480.
    EXPECT_TRUE(StoredSoon("0 250 150 640 480 0 0 0 0")) << Decoded(folder);
}

// A minimised window reports 0 x 0 on some platforms: the size before it stays.
TEST_F(WindowManagerTest, AnIconifiedWindowsZeroSizeIsNotStored)
{
    ASSERT_TRUE(Start()) << log.Dump();
    Xdotool("windowsize --sync " + WindowId() + " 900 700");
    // Waiting until the 900 x 700 size is stored comes first, so the unchanged file checked below
    // shows that the 0 x 0 resize was ignored.
    ASSERT_TRUE(StoredSoon("0 100 100 900 700 0 0 0 0")) << Decoded(folder);
    kbr_test::InjectResize(orvo::GetWindow(), 0, 0);
    // The zero size is dropped right away: nothing is marked dirty, and the stored width and
    // height stay as they were.
    EXPECT_FALSE(Manager().dirty);
    EXPECT_EQ(Manager().width, 900);
    EXPECT_EQ(Manager().height, 700);
    orvo::Update();
    EXPECT_EQ(Decoded(folder), "0 100 100 900 700 0 0 0 0");
}

TEST_F(WindowManagerTest, MaximisingStoresTheFlagAndTheMaximisedSize)
{
    std::string error;
    // Maximising needs a running window manager, so the test is skipped without one.
    if (!kbr_test::StartWindowManager(&error))
        GTEST_SKIP() << error;
    ASSERT_TRUE(Start()) << log.Dump();
    orvo_test::Settle(300);
    int status = -1;
    kbr_test::RunCommand("/usr/bin/python3 " ORVO_TEST_DATA_DIR "/wm_maximize.py " + WindowId(), &status);
    ASSERT_EQ(status, 0);
    // Maximised and no longer dirty means the maximised state has been written to the file.
    ASSERT_TRUE(orvo_test::UpdateUntil([] { return Manager().maximized && !Manager().dirty; }));
    const glm::ivec2 size = orvo::GetWindow().GetUnscaledResolution();
    EXPECT_GT(size.x, 640);
    // The expected file uses the manager's position, the unscaled resolution of the maximised
    // window, and a maximised byte of 1.
    EXPECT_EQ(Decoded(folder), "0 " + std::to_string(Manager().x) + " " + std::to_string(Manager().y) + " " +
                                   std::to_string(size.x) + " " + std::to_string(size.y) + " 1 0 0 0");
}

// Stored files and looks at start-up; each row is a start-up of its own.
struct PlacementCase
{
    // The name is used both for the test's name suffix and for printing the row.
    std::string name;
    // Python struct format and values of "window.bin"; none when empty.
    std::string format;
    std::string values;
    std::string look;
    // "x y width height" as xwininfo shows it; not checked when empty.
    std::string geometry;
    // The expected value of the manager's maximised flag after start-up.
    bool maximized;
};

std::ostream& operator<<(std::ostream& stream, const PlacementCase& c)
{
    return stream << c.name;
}

// A look with the caption "Viewer" and an 800 x 600 size.
const std::string LOOK = R"({"orvo": {"version": "1.0", "caption": "Viewer", "width": 800, "height": 600}})";

// Rows with a zero or negative size, or a version other than 0, fall back to 100 100 640 480.
// MaximisedByte2 expects 2 not to count as maximised, while the stored placement is still used.
// FileOverLook expects the file's 900 x 700 to win over the look's 800 x 600.
const std::vector<PlacementCase> PLACEMENT_CASES = {
    {"NoFile", "", "", "", "100 100 640 480", false},
    {"Stored", WINDOW_FORMAT, "0 300 200 900 700 0 0 0 0", "", "300 200 900 700", false},
    {"WidthZero", WINDOW_FORMAT, "0 300 200 0 700 0 0 0 0", "", "100 100 640 480", false},
    {"HeightZero", WINDOW_FORMAT, "0 300 200 900 0 0 0 0 0", "", "100 100 640 480", false},
    {"WidthNegative", WINDOW_FORMAT, "0 300 200 -5 700 0 0 0 0", "", "100 100 640 480", false},
    {"WrongVersion", WINDOW_FORMAT, "1 300 200 900 700 0 0 0 0", "", "100 100 640 480", false},
    {"CutAfterX", "<Ii", "0 300", "", "300 100 1600 700", false},
    {"CutAfterY", "<Iii", "0 300 200", "", "300 200 1600 700", false},
    {"CutAfterWidth", "<Iiii", "0 300 200 900", "", "300 200 900 700", false},
    // Where a maximised window opens without a window manager is the window system's affair.
    {"CutBeforePadding", "<IiiiiB", "0 300 200 900 700 1", "", "", true},
    {"MaximisedByte2", WINDOW_FORMAT, "0 300 200 900 700 2 0 0 0", "", "300 200 900 700", false},
    {"LookOnly", "", "", LOOK, "100 100 800 600", false},
    {"FileOverLook", WINDOW_FORMAT, "0 300 200 900 700 0 0 0 0", LOOK, "300 200 900 700", false},
};

class WindowPlacementTest : public WindowManagerTest, public ::testing::WithParamInterface<PlacementCase>
{
};

TEST_P(WindowPlacementTest, StartUpTakesTheValidStoredValuesOverTheLookAndTheBuiltInOnes)
{
    const PlacementCase& c = GetParam();
    if (!c.format.empty())
        SettingsFile("pack " + folder + "window.bin '" + c.format + "' -1 " + c.values);
    ASSERT_TRUE(Start(c.look)) << log.Dump();
    // One frame runs before measuring, so the geometry is taken after the first update.
    orvo::Update();
    if (!c.geometry.empty()) {
        EXPECT_EQ(Geometry(WindowId()), c.geometry);
    }
    EXPECT_EQ(Manager().maximized, c.maximized);
    const std::string info = kbr_test::RunCommand("xwininfo -id " + WindowId());
    // The title comes from the look's caption when a look is given; otherwise it is the built-in
    // "ORVO v0.9.0".
    EXPECT_EQ(Field(info, "xwininfo: Window id: \\S+ \"([^\"]*)\""), c.look.empty() ? "ORVO v0.9.0" : "Viewer");
}

// Each instance is named after its row's name field.
INSTANTIATE_TEST_SUITE_P(Rows, WindowPlacementTest, ::testing::ValuesIn(PLACEMENT_CASES),
                         [](const ::testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

} // namespace
