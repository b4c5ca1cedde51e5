// A started framework seen from outside: the window through the X server's
// tools, the frame loop through the swap counter, the driver check against
// glxinfo. Each test has an X server of its own, so no other test's window
// carries the same title.
#include "TestUtil.h"

#include <orvo/core/Engine.h>
#include <orvo/core/ViewControl.h>

#include <kbr/tests/support/LogRecorder.h>

#include <gtest/gtest.h>

#include <clocale>
#include <regex>

namespace {

using utils::LogEntry;

class EngineStartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(kbr_test::UsePrivateDisplay(&error)) << error;
        if (!kbr_test::HaveTool("xdotool") || !kbr_test::HaveTool("xwininfo"))
            GTEST_SKIP() << "xdotool and xwininfo are needed";
    }

    orvo_test::LogRecorder log;
};

std::string Field(const std::string& text, const std::string& pattern)
{
    std::smatch match;
    return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : std::string();
}

TEST_F(EngineStartTest, WindowOpensWhereAndAsTheWindowSystemReportsAndTerminates)
{
    ASSERT_TRUE(orvo_test::StartEngine("start")) << log.Dump();

    const std::string ids = orvo_test::FindFrameworkWindows();
    ASSERT_FALSE(ids.empty());
    ASSERT_EQ(ids.find('\n'), std::string::npos) << "more than one window: " << ids;
    EXPECT_EQ(std::to_string(static_cast<std::uintptr_t>(orvo::GetWindowHandle())), ids);

    const std::string info = kbr_test::RunCommand("xwininfo -id " + ids);
    EXPECT_EQ(Field(info, "Width: (\\d+)"), "640") << info;
    EXPECT_EQ(Field(info, "Height: (\\d+)"), "480") << info;
    EXPECT_EQ(Field(info, "Absolute upper-left X: +(-?\\d+)"), "100") << info;
    EXPECT_EQ(Field(info, "Absolute upper-left Y: +(-?\\d+)"), "100") << info;

    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
    const tesk::Color3b background = orvo::GetBackgroundColor();
    EXPECT_EQ(background.r, 61);
    EXPECT_EQ(background.g, 61);
    EXPECT_EQ(background.b, 61);
    EXPECT_TRUE(orvo::IsOpen());

    EXPECT_FALSE(orvo::Initialize());
    EXPECT_EQ(log.Count(LogEntry::Type::Error, "Cannot initialize system again, it was initialized already.",
                        "orvo::Initialize"),
              1u);

    const uint64_t before = kbr_test::GetSwapCount();
    orvo::Update();
    EXPECT_EQ(kbr_test::GetSwapCount(), before + 1);

    orvo::Terminate();
    EXPECT_EQ(orvo_test::FindFrameworkWindows(), "");
    EXPECT_FALSE(orvo::Initialize());
    EXPECT_THROW(orvo::Update(), std::logic_error);
    EXPECT_THROW(orvo::GetWindow(), std::logic_error);
    EXPECT_THROW(orvo::Engine::Instance(), std::logic_error);
    EXPECT_EQ(orvo_test::FindFrameworkWindows(), "");
    EXPECT_EQ(orvo::GetVersion(), utils::Version(0, 9, 0));
}

} // namespace
