// Whole framework processes watched from outside: the GL calls and swaps that
// apitrace records, the frame time under a stepped wall clock (libfaketime),
// and a program that returns from main without orvo::Terminate.
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace {

std::string Probe(const std::string& arguments, int* status, const std::string& environment = std::string())
{
    return kbr_test::RunCommand(environment + " ORVO_MESSAGE_BOX_LOG_ONLY=1 " ORVO_FRAME_PROBE " " + arguments +
                                    " 2>&1",
                                status);
}

TEST(EngineProcessTest, IdleFramesCallNoGlAndSwapNothingByApitrace)
{
    if (!kbr_test::HaveTool("apitrace") || !kbr_test::HaveTool("xvfb-run"))
        GTEST_SKIP() << "apitrace and xvfb-run are needed";
    const std::string folder = orvo_test::FreshFolder("apitrace");
    int status = -1;
    // A display of its own: idle frames wait for events, so they span about a
    // second, and windows of other tests on a shared display would send the
    // probe's window Expose events, which rightly make it draw.
    const std::string output = kbr_test::RunCommand(
        "ORVO_MESSAGE_BOX_LOG_ONLY=1 xvfb-run -a -s '-screen 0 1280x1024x24' apitrace trace --output=" + folder +
            "idle.trace " ORVO_FRAME_PROBE " idle " + folder + " 2>&1",
        &status);
    ASSERT_EQ(status, 0) << output;
    const std::string dump = kbr_test::RunCommand("apitrace dump --verbose --color=never " + folder + "idle.trace");

    // Phases between the probe's last four markers: the first frame,
    // settling, the 100 idle frames. (--verbose: without it the dump leaves
    // out calls that change nothing, glGetError among them.)
    std::vector<std::vector<std::string>> phases(1);
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("glGetString(name = GL_VENDOR)") != std::string::npos)
            phases.emplace_back();
        else
            phases.back().push_back(line);
    }
    ASSERT_GE(phases.size(), 5u) << "markers missing from the trace";
    const auto count = [](const std::vector<std::string>& phase, const std::string& call) {
        size_t n = 0;
        for (const std::string& l : phase)
            n += l.find(" " + call + "(") != std::string::npos;
        return n;
    };
    const std::vector<std::string>& first = phases[phases.size() - 4];
    const std::vector<std::string>& idle = phases[phases.size() - 2];
    EXPECT_EQ(count(first, "glXSwapBuffers"), 1u);
    EXPECT_EQ(count(first, "glGetError"), 1u) << "a drawn frame checks for errors once";
    EXPECT_EQ(count(idle, "glXSwapBuffers"), 0u);
    // Nothing at all: no error check, no GUI drawing.
    EXPECT_TRUE(idle.empty()) << "GL calls in idle frames, the first: " << idle.front();
}

TEST(EngineProcessTest, FrameTimeIgnoresAWallClockStep)
{
    const std::string library = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
    if (!std::filesystem::exists(library))
        GTEST_SKIP() << "libfaketime is needed";
    const std::string folder = orvo_test::FreshFolder("faketime");
    const std::string stamp = folder + "stamp";
    std::ofstream(stamp) << "+0\n";
    int status = -1;
    const std::string output = Probe("clock " + folder + " " + stamp, &status,
                                     "LD_PRELOAD=" + library + " FAKETIME_TIMESTAMP_FILE=" + stamp +
                                         " FAKETIME_NO_CACHE=1 FAKETIME_DONT_FAKE_MONOTONIC=1");
    ASSERT_EQ(status, 0) << output;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(output, match, std::regex("wall ([0-9.e+-]+) dt ([0-9.e+-]+)"))) << output;
    // The step took: the wall clock moved by an hour across the two frames...
    EXPECT_GT(std::stod(match[1].str()), 3600.0) << output;
    // ...and the frame time did not: it is the 300 ms wait plus a frame, which
    // under the sanitizers on a busy machine took over a second.
    EXPECT_LT(std::stod(match[2].str()), 60.0) << output;
    EXPECT_GT(std::stod(match[2].str()), 0.2) << output;
}

// Also with view areas whose gadgets were never terminated: the engine ends
// them before the notification table goes; and with a resource inspector that
// unsubscribes while the engine is being destroyed.
TEST(EngineProcessTest, ReturningFromMainWithoutTerminateDeletesTheEngineOnce)
{
    for (const std::string mode : {"exit", "exitareas", "exitinspector"}) {
        const std::string folder = orvo_test::FreshFolder(mode);
        const std::string marker = folder + "marker";
        int status = -1;
        const std::string output = Probe(mode + " " + folder + " " + marker, &status);
        EXPECT_EQ(status, 0) << mode << "\n" << output;
        std::ifstream file(marker);
        std::stringstream text;
        text << file.rdbuf();
        EXPECT_EQ(text.str(), "resource deleted\n") << mode;
    }
}

} // namespace
