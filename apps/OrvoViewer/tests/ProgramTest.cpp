// The program itself, started as a user starts it, on an X server of the
// test's own with its data folder in a scratch folder: the log, the window,
// the welcome lines, the command line, a missing asset folder and closing.

#include "TestUtil.h"

#include <kbr/tests/support/GlTest.h>

#include <gtest/gtest.h>

#include <TestWaits.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The process environment, which Start copies for the child with two variables replaced.
extern char** environ;

namespace {

// Single-quoted so the shell passes it to xdotool unchanged; anchored with escaped dots, so only
// the title "OrvoViewer 1.2.0" matches.
const char* const WINDOW_NAME = "'^OrvoViewer 1\\.2\\.0$'";
// Matches the parenthesised timestamp of a log line: a four-digit year, then two-digit fields for
// the rest of the date and the time.
const char* const LINE_START = R"(\(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\))";

// Only trailing newlines and spaces are dropped, so command output "12345\n" gives "12345" and
// leading blanks stay.
std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The file is read afresh on each call, so callers see what the program has logged so far; a
// missing file gives an empty vector.
std::vector<std::string> Lines(const std::string& path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// The condition is checked at least once even with 0 seconds, then every 50 ms; on timeout RanOut
// gets the bound in milliseconds, e.g. 60 s gives 60000.
[[nodiscard]] bool Eventually(const std::function<bool()>& condition, int seconds = 60,
                              test_waits::Place where = {})
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    do
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end);
    test_waits::RanOut(where, seconds * 1000LL);
    return false;
}

// RGB pixels of a window as the X server shows it, top row first.
struct Capture
{
    int width = 0;
    int height = 0;
    // Three bytes per pixel, row by row, so pixel (x, y) starts at (y * width + x) * 3.
    std::vector<uint8_t> rgb;

    // Pixels within 8 per channel of the colour: (x0, y0, x1, y1, count).
    std::vector<int> Box(int r, int g, int b, int y0 = 0, int y1 = -1) const
    {
        // The tolerance is inclusive and the bytes are promoted to int, so the subtraction is
        // signed; y1 of -1 means up to the last row.
        return BoxOf([&](const uint8_t* p) {
            return std::abs(p[0] - r) <= 8 && std::abs(p[1] - g) <= 8 && std::abs(p[2] - b) <= 8;
        }, y0, y1);
    }

    // Light grey to white pixels, as points are drawn by default.
    std::vector<int> BrightBox(int y0) const
    {
        // All channels above 128 and neighbouring channels within 16 of each other; the yellow
        // welcome colour (252, 223, 78) fails on its low blue.
        return BoxOf(
            [](const uint8_t* p) {
                return p[0] > 0x80 && p[1] > 0x80 && p[2] > 0x80 && std::abs(p[0] - p[1]) < 16 &&
                       std::abs(p[1] - p[2]) < 16;
            },
            y0);
    }

    // The box starts at min (width, height) and max -1, so with no match the count is 0 and min
    // lies past max; callers check box[4] before using the corners. Rows y0 up to y1 (exclusive)
    // must lie within the capture.
    std::vector<int> BoxOf(const std::function<bool(const uint8_t*)>& match, int y0 = 0, int y1 = -1) const
    {
        std::vector<int> box = {width, height, -1, -1, 0};
        if (y1 < 0)
            y1 = height;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < width; ++x)
            {
                const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
                if (match(p))
                {
                    box[0] = std::min(box[0], x);
                    box[1] = std::min(box[1], y);
                    box[2] = std::max(box[2], x);
                    box[3] = std::max(box[3], y);
                    ++box[4];
                }
            }
        return box;
    }
};

// Each test gets its own display and scratch data folder; Start forks the program and keeps its
// pid in child until WaitForExit reaps it.
class ProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        // A fatal failure or skip in SetUp keeps gtest from running the test body.
        ASSERT_TRUE(kbr_test::UsePrivateDisplay(&error)) << error;
        // xdotool finds and clicks windows, import captures them, convert turns the PNG into raw
        // RGB and python3 runs the close helper.
        for (const char* tool : {"xdotool", "import", "convert", "python3"})
            if (!kbr_test::HaveTool(tool))
                GTEST_SKIP() << tool << " is needed";
        // ScratchDir is emptied per test, so each test's first start finds an empty data folder.
        scratch = viewer_test::ScratchDir() + "/";
        data = scratch + "data";
        log = data + "/OrvoViewer/logs/last_run.log";
    }
    // WaitForExit sets child to -1 once it has reaped it, so a program that ended normally is not
    // signalled; waitpid reaps the killed one.
    void TearDown() override
    {
        // A program left running by a failed test is ours to end.
        if (child > 0)
        {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }

    // Inherited XDG_DATA_HOME and ORVO_MESSAGE_BOX_LOG_ONLY are left out before the test's own are
    // added, so the child sees one of each.
    void Start(const std::vector<std::string>& arguments, const std::string& program = ORVO_VIEWER_PROGRAM)
    {
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("XDG_DATA_HOME=", 0) != 0 &&
                std::string(*e).rfind("ORVO_MESSAGE_BOX_LOG_ONLY=", 0) != 0)
                environment.push_back(*e);
        // The program's data folder, log and intermediate files included, then lies in the test's
        // scratch folder.
        environment.push_back("XDG_DATA_HOME=" + data);
        environment.push_back("ORVO_MESSAGE_BOX_LOG_ONLY=1");
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // These point into the strings of argv and environment, so neither vector may change until
        // execve has run.
        std::vector<char*> argp, envp;
        for (std::string& a : argv)
            argp.push_back(a.data());
        argp.push_back(nullptr);
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        // Opened for appending, so every start in one test adds to the same console.txt, which
        // Console prints.
        const int out = ::open((scratch + "console.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        // Everything is allocated before the fork, so the child only calls dup2, execve and _exit.
        child = ::fork();
        if (child == 0)
        {
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execve(program.c_str(), argp.data(), envp.data());
            ::_exit(127);
        }
        ::close(out);
    }

    // The exit code; -1 when the program did not end within the bound (it is
    // then ended here). With a window, the close request is sent once first.
    int WaitForExit(const std::string& window = std::string(), int seconds = 120,
                    test_waits::Place where = {})
    {
        // The close request is sent only once; a program that ignores it gives -1 after the bound.
        if (!window.empty())
            Close(window);
        int status = 0;
        // WNOHANG makes waitpid return at once; it returns the pid only once the child has ended.
        const bool ended =
            Eventually([&] { return ::waitpid(child, &status, WNOHANG) == child; }, seconds, where);
        // child keeps its pid here, so TearDown kills and reaps the hung program.
        if (!ended)
        {
            // Where it hangs, for the failure message.
            hangStacks = kbr_test::RunCommand("gdb -p " + std::to_string(child) +
                                              " -batch -ex 'thread apply all bt 25' 2>&1 | grep '^#\\|^Thread'");
            return -1;
        }
        child = -1;
        // A signal gives 128 plus its number, as shells report it, e.g. SIGSEGV (11) gives 139.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // --sync waits for a visible window with that title, bounded by timeout 60; only the first id
    // is kept, and an empty string means none was found.
    std::string FindWindow()
    {
        return Trimmed(kbr_test::RunCommand(std::string("timeout 60 xdotool search --sync --onlyvisible --name ") +
                                            WINDOW_NAME + " 2>/dev/null | head -n 1"));
    }

    // Runs the helper script with the window id; its output is discarded.
    void Close(const std::string& window)
    {
        // Fails harmlessly once the window is gone.
        kbr_test::RunCommand("/usr/bin/python3 " ORVO_SOURCE_DIR "/libs/orvo/tests/data/wm_delete.py " + window +
                             " > /dev/null 2>&1");
    }

    // import writes a PNG, identify reads its size and convert writes raw 8-bit RGB; a raw file
    // not exactly width * height * 3 bytes long, as after a failed capture, gives an empty Capture
    // with width 0.
    Capture Grab(const std::string& window, const std::string& name)
    {
        const std::string png = scratch + name + ".png";
        const std::string raw = scratch + name + ".rgb";
        kbr_test::RunCommand("import -window " + window + " png:" + png + " 2>/dev/null");
        Capture capture;
        std::istringstream size(kbr_test::RunCommand("identify -format '%w %h' " + png + " 2>/dev/null"));
        size >> capture.width >> capture.height;
        kbr_test::RunCommand("convert " + png + " -depth 8 rgb:" + raw + " 2>/dev/null");
        std::ifstream file(raw, std::ios::binary);
        capture.rgb.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (capture.rgb.size() != size_t(capture.width) * size_t(capture.height) * 3)
            capture = Capture();
        return capture;
    }

    // Substring match on any line of the log as it stands now.
    bool LogHas(const std::string& text)
    {
        for (const std::string& line : Lines(log))
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Each entry keeps the text from the message on, without the level and timestamp, in log
    // order.
    std::vector<std::string> ImportFailures()
    {
        std::vector<std::string> failures;
        for (const std::string& line : Lines(log))
        {
            const size_t at = line.find("Can not import file ");
            if (at != std::string::npos)
                failures.push_back(line.substr(at));
        }
        return failures;
    }

    // Console output, the log and any gdb stacks joined for failure messages; missing files print
    // nothing.
    std::string Console()
    {
        return kbr_test::RunCommand("cat " + scratch + "console.txt " + log + " 2>/dev/null") + hangStacks;
    }

    // Ends with '/', so file names are appended directly.
    std::string scratch;
    std::string data;
    std::string log;
    // -1 when no started program is still unreaped.
    pid_t child = -1;
    std::string hangStacks;
};

TEST_F(ProgramTest, FirstStartGreetsTheUserTheSecondDoesNot)
{
    Start({});
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << Console();
    // The library-version line is waited for before the log is read.
    ASSERT_TRUE(Eventually([&] { return LogHas("Using ORVO library of version "); })) << Console();

    const std::vector<std::string> lines = Lines(log);
    ASSERT_FALSE(lines.empty());
    // The first log line must be exactly the Info line naming version 1.2.0, after a space-padded
    // level and the timestamp.
    const std::regex first(std::string(R"(^\[Info\] +)") + LINE_START + " : Running OrvoViewer version 1\\.2\\.0$");
    EXPECT_TRUE(std::regex_match(lines[0], first)) << lines[0];
    const std::regex second(std::string(R"(^\[Info\] +)") + LINE_START + " : Using ORVO library of version 0\\.9\\.0$");
    size_t using_ = 0;
    for (size_t i = 1; i < lines.size(); ++i)
        if (std::regex_match(lines[i], second))
            using_ = i;
    EXPECT_GT(using_, 0u) << Console();

    // Two lines in the welcome colour, one above the other, centred on one x.
    Capture welcome;
    std::vector<int> box;
    // Grabbed again until more than 60 pixels show the welcome colour, as drawing may lag behind
    // the window appearing.
    ASSERT_TRUE(Eventually([&] {
        welcome = Grab(window, "welcome");
        box = welcome.Box(252, 223, 78);
        return box[4] > 60;
    })) << "no welcome lines";
    // Splits the box into halves by row: with rows 290 to 310, middle is 300, the top half takes
    // 290 to 299 and the bottom 300 to 310.
    const int middle = (box[1] + box[3]) / 2;
    const std::vector<int> top = welcome.Box(252, 223, 78, box[1], middle);
    const std::vector<int> bottom = welcome.Box(252, 223, 78, middle, box[3] + 1);
    ASSERT_GT(top[4], 20);
    ASSERT_GT(bottom[4], 20);
    EXPECT_GT(bottom[2] - bottom[0], top[2] - top[0]) << "the second line is the longer one";
    EXPECT_NEAR((top[0] + top[2]) / 2.0, (bottom[0] + bottom[2]) / 2.0, 3.0);
    // The pair's vertical centre must lie within 12 px of a point 7 px below the window's middle.
    EXPECT_NEAR((box[1] + box[3]) / 2.0, welcome.height / 2.0 + 7.0, 12.0);

    // A click in the view area hides them for good.
    kbr_test::RunCommand("xdotool mousemove --window " + window + " 100 450 click 1");
    // Grabbed again until no pixel of the welcome colour is left.
    EXPECT_TRUE(Eventually([&] { return Grab(window, "clicked").Box(252, 223, 78)[4] == 0; }));

    // The view-area file in the data folder is waited for before closing; the second start below
    // expects no welcome lines.
    ASSERT_TRUE(Eventually([&] { return std::filesystem::is_regular_file(data + "/OrvoViewer/intermediate/viewareas.bin"); }));
    ASSERT_EQ(WaitForExit(window), 0) << Console();

    Start({});
    const std::string again = FindWindow();
    ASSERT_FALSE(again.empty()) << Console();
    ASSERT_TRUE(Eventually([&] { return LogHas("Using ORVO library of version "); })) << Console();
    // Drawn (the view area's grey is there), without the welcome lines.
    Capture drawn;
    ASSERT_TRUE(Eventually([&] {
        drawn = Grab(again, "again");
        // More than 10000 grey pixels show the view area was drawn, so no welcome colour below is
        // not just an undrawn window.
        return drawn.width > 0 && drawn.Box(0x3D, 0x3D, 0x3D)[4] > 10000;
    }));
    EXPECT_EQ(drawn.Box(252, 223, 78)[4], 0);
    // The log of this start only.
    size_t starts = 0;
    // Exactly one start line means the log holds only this run, unlike console.txt, which grows.
    for (const std::string& line : Lines(log))
        starts += line.find("Running OrvoViewer version") != std::string::npos ? 1 : 0;
    EXPECT_EQ(starts, 1u);
    EXPECT_EQ(WaitForExit(again), 0) << Console();
}

TEST_F(ProgramTest, WithoutAssetsTheProgramEndsWithOne)
{
    const std::string folder = scratch + "copy/";
    std::filesystem::create_directories(folder);
    // The copy runs from a folder holding nothing else, away from the built program's folder.
    std::filesystem::copy_file(ORVO_VIEWER_PROGRAM, folder + "OrvoViewer");
    // Owner read, write and execute, so the copy can be started.
    std::filesystem::permissions(folder + "OrvoViewer", std::filesystem::perms::owner_all);
    Start({}, folder + "OrvoViewer");
    // No window is expected, so no close request is sent; the exit code must be 1.
    ASSERT_EQ(WaitForExit(), 1) << Console();
    const std::vector<std::string> lines = Lines(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().find("Running OrvoViewer version 1.2.0") != std::string::npos, true);
    const std::regex last(std::string(R"(^\[Critical\] +)") + LINE_START +
                          R"( +\[OrvoViewer\] +: Can not call orvo functions before it is initialized\.$)");
    // The run must end on this Critical line, after a space-padded level, the timestamp and the
    // [OrvoViewer] tag.
    EXPECT_TRUE(std::regex_match(lines.back(), last)) << lines.back();
}

struct CommandLineCase
{
    const char* what;
    std::vector<std::string> arguments;
    // Files (under the scratch folder unless they start with "models/") whose
    // import fails, in the order logged.
    std::vector<std::string> failures;
};

TEST_F(ProgramTest, TheCommandLineNamesWhatIsImported)
{
    // The test-model files in the order their failures are logged, relative to the program's
    // folder.
    const std::vector<std::string> models = {"models/geo.png",    "models/checker.png", "models/frog.tesk",
                                             "models/cog.fbx",    "models/monkey.fbx",  "models/skull.fbx",
                                             "models/head.obj",   "models/plane.fbx"};
    std::vector<std::string> modelsThenZ = models;
    modelsThenZ.push_back("z.ply");
    const std::string s = scratch;
    // In the second case "-x" takes a.ply as its value, so only z.ply is imported; the fourth
    // expects the model failures before z.ply though z.ply is named first; the third uses a single
    // dash.
    const CommandLineCase cases[] = {
        {"two files, one batch in order", {s + "b.ply", s + "a.png"}, {"b.ply", "a.png"}},
        // "--" ends the option: what follows is positional again.
        {"an option's value is not imported", {"-x", s + "a.ply", "--", s + "z.ply"}, {"z.ply"}},
        {"test models", {"-load-test-models"}, models},
        {"test models and files: both batches", {s + "z.ply", "--load-test-models"}, modelsThenZ},
    };
    // The models/ paths are checked against the built program's folder.
    const std::string programFolder =
        std::filesystem::path(ORVO_VIEWER_PROGRAM).parent_path().string() + "/";
    for (const CommandLineCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        Start(c.arguments);
        const std::string window = FindWindow();
        ASSERT_FALSE(window.empty()) << Console();
        // Waits until enough failures are logged before closing; the exact count is checked after
        // exit.
        ASSERT_TRUE(Eventually([&] { return ImportFailures().size() >= c.failures.size(); })) << Console();
        ASSERT_EQ(WaitForExit(window), 0) << Console();
        const std::vector<std::string> failures = ImportFailures();
        ASSERT_EQ(failures.size(), c.failures.size()) << Console();
        for (size_t i = 0; i < failures.size(); ++i)
        {
            // "models/cog.fbx" is checked under the program's folder and "b.ply" under the scratch
            // folder; each message must start with "Can not import file <path>.".
            const std::string path = (c.failures[i].rfind("models/", 0) == 0 ? programFolder : s) + c.failures[i];
            EXPECT_EQ(failures[i].rfind("Can not import file " + path + ".", 0), 0u) << failures[i];
            EXPECT_NE(failures[i].find("File does not exist."), std::string::npos) << failures[i];
        }
    }
}

// A cloud written by Open3D, named on the command line, stands framed in the
// view: its points fill much of the view area around its middle.
TEST_F(ProgramTest, ACloudNamedOnTheCommandLineIsShownFramed)
{
    const std::string file = scratch + "ring.ply";
    int status = -1;
    // Writes a ring of 20000 points of radius 5 around (100, -40), its z swinging between -1 and
    // 1; status is nonzero when python3, numpy or open3d is missing or the write fails.
    kbr_test::RunCommand("/usr/bin/python3 -c \"\n"
                         "import numpy as np, open3d as o3d\n"
                         "t = np.linspace(0, 2 * np.pi, 20000)\n"
                         "p = np.c_[np.cos(t) * 5 + 100, np.sin(t) * 5 - 40, np.sin(7 * t)]\n"
                         "c = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(p))\n"
                         "assert o3d.io.write_point_cloud('" + file + "', c)\n\" > /dev/null 2>&1",
                         &status);
    if (status != 0)
        GTEST_SKIP() << "python3 with open3d is needed";
    Start({file});
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << Console();
    Capture shown;
    std::vector<int> box;
    // Light points below the row of the sidebar's light buttons (the welcome
    // lines are yellow, the axes coloured). The cloud is drawn once before the
    // camera turns to it, so this waits for the framed frame.
    EXPECT_TRUE(Eventually([&] {
        shown = Grab(window, "framed");
        // Rows above 40 are skipped; an empty capture gives a zero box, so the condition fails.
        box = shown.width > 0 ? shown.BrightBox(40) : std::vector<int>{0, 0, 0, 0, 0};
        // More than 500 light pixels spanning over a third of the height, centred within an eighth
        // of it: for a height of 600, a span above 200 and a centre within 75 of row 300.
        return box[4] > 500 && box[3] - box[1] > shown.height / 3 &&
               std::abs((box[1] + box[3]) / 2.0 - shown.height / 2.0) < shown.height / 8.0;
    })) << "points " << box[4] << ", from " << box[1] << " to " << box[3];
    EXPECT_EQ(WaitForExit(window), 0) << Console();
    // The import must have logged no error line.
    EXPECT_FALSE(LogHas("[Error]")) << Console();
}

// The worker may still be reading when the window closes: the program waits
// for it, hands nothing over and ends normally.
TEST_F(ProgramTest, ClosingDuringALargeImportEndsNormally)
{
    // A 3000000-point file, with the close request sent as soon as the window shows.
    const std::string file = viewer_test::WritePly(scratch + "large.ply", 3000000);
    Start({file});
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << Console();
    EXPECT_EQ(WaitForExit(window), 0) << Console();
    EXPECT_FALSE(LogHas("[Critical]")) << Console();
}

} // namespace
