// What the viewer decides without a window: the panel's progress frame by
// frame, the embedded look document as a JSON reader sees it, and where the
// data folder lies.

#include "TestUtil.h"

#include <OrvoViewer/Folders.h>
#include <OrvoViewer/Look.h>
#include <OrvoViewer/OrvoViewer.h>

#include <kbr/tests/support/GlTest.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct ProgressCase
{
    const char* what;
    uint64_t total;
    // done as the worker has it at each frame
    std::vector<uint64_t> done;
    // shown after each frame
    std::vector<float> shown;
};

TEST(ProgressStep, FramesMoveTheShownProgressAsThePanelNeeds)
{
    const ProgressCase cases[] = {
        // Nothing read yet: 100 kB a frame while below the total, and the
        // last step may pass it by less than 100.
        {"steady", 250, {0, 0, 0, 0, 0}, {100, 200, 300, 300, 300}},
        // done ahead: a jump to it, then the 100 kB steps go on from there.
        {"done overtakes", 1000, {0, 450, 450, 700}, {100, 550, 650, 800}},
        // done behind the shown value never pulls it down.
        {"done behind", 1000, {0, 0, 50, 150, 1000}, {100, 200, 300, 400, 1000}},
        // The whole batch read before the first frame: one jump, no step past it.
        {"done at once", 500, {500, 500}, {500, 500}},
        // Small or missing files only.
        {"total 0", 0, {0, 0}, {0, 0}},
    };
    for (const ProgressCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        float shown = 0.0f;
        for (size_t frame = 0; frame < c.done.size(); ++frame)
        {
            const float before = shown;
            shown = orvo_viewer::StepProgress(shown, c.total, c.done[frame]);
            EXPECT_FLOAT_EQ(shown, c.shown[frame]) << "frame " << frame;
            EXPECT_GE(shown, before);
        }
    }
}

TEST(ProgressStep, TheBarShowsOnlyAgainstATotal)
{
    EXPECT_FLOAT_EQ(orvo_viewer::ProgressFraction(100.0f, 400), 0.25f);
    // Passing the total is passed on unchanged.
    EXPECT_FLOAT_EQ(orvo_viewer::ProgressFraction(450.0f, 400), 1.125f);
    // No bar: the fraction is not above 0 (and never 0/0).
    EXPECT_FALSE(orvo_viewer::ProgressFraction(0.0f, 0) > 0.0f);
    EXPECT_FALSE(orvo_viewer::ProgressFraction(300.0f, 0) > 0.0f);
    EXPECT_FALSE(orvo_viewer::ProgressFraction(0.0f, 1) > 0.0f);
}

std::string Jq(const std::string& file, const std::string& filter)
{
    int status = -1;
    std::string out = kbr_test::RunCommand("jq -c '" + filter + "' " + file, &status);
    EXPECT_EQ(status, 0) << filter;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

TEST(EmbeddedLook, IsTheDocumentTheFrameworkIsGiven)
{
    const std::string& look = orvo_viewer::EmbeddedLook();
    EXPECT_EQ(look.size(), 764u);
    ASSERT_FALSE(look.empty());
    EXPECT_EQ(look.front(), '\n');
    EXPECT_NE(look.find("\n    \"orvo\": {\n        \"caption\""), std::string::npos) << "four spaces a level";

    if (!kbr_test::HaveTool("jq"))
        GTEST_SKIP() << "jq is needed";
    const std::string file = viewer_test::ScratchDir() + "/look.json";
    std::ofstream(file) << orvo_viewer::PreparedLook();
    EXPECT_EQ(Jq(file, ".orvo | keys_unsorted"),
              R"(["caption","version","options-enabled","maximized","fullscreen","width","height",)"
              R"("key-shortcuts-enabled","views"])");
    EXPECT_EQ(Jq(file, ".orvo | [.caption, .version, .[\"options-enabled\"], .maximized, .fullscreen, .width, "
                       ".height, .[\"key-shortcuts-enabled\"], (.views | length)]"),
              R"(["OrvoViewer 1.2.0","1.0",true,true,false,800,600,true,1])");
    EXPECT_EQ(Jq(file, ".orvo.views[0]"),
              R"({"position":"0,0;0,0","size":"1,0;1,0","axes":true,"sidebar-enabled":true,"units":[)"
              R"({"id":"WelcomeResource:Welcome","select-enabled":false,"permanent":true,"gui-enabled":false}]})");
    EXPECT_EQ(Jq(file, "keys"), R"(["orvo"])");
}

TEST(EmbeddedLook, ReplacementResumesBehindTheInsertedText)
{
    using orvo_viewer::ReplaceEvery;
    EXPECT_EQ(ReplaceEvery("a${V}b${V}", "${V}", "1.2.0"), "a1.2.0b1.2.0");
    // The inserted text holds the placeholder: not replaced again, no endless loop.
    EXPECT_EQ(ReplaceEvery("${V}${V}", "${V}", "<${V}>"), "<${V}><${V}>");
    EXPECT_EQ(ReplaceEvery("none", "${V}", "x"), "none");
    EXPECT_EQ(orvo_viewer::PreparedLook().find("${"), std::string::npos);
}

// Sets or unsets an environment variable for one scope.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

struct FolderCase
{
    const char* what;
    std::optional<std::string> xdgDataHome;
    std::optional<std::string> home;
    std::string expected;
};

TEST(DataFolder, FollowsTheBaseDirectoryRules)
{
    const FolderCase cases[] = {
        {"XDG_DATA_HOME", "/tmp/xdg", "/home/u", "/tmp/xdg/OrvoViewer/"},
        {"trailing slash kept", "/tmp/xdg/", "/home/u", "/tmp/xdg//OrvoViewer/"},
        {"relative XDG_DATA_HOME is ignored", "rel/xdg", "/home/u", "/home/u/.local/share/OrvoViewer/"},
        {"empty XDG_DATA_HOME", "", "/home/u", "/home/u/.local/share/OrvoViewer/"},
        {"unset XDG_DATA_HOME", std::nullopt, "/home/u", "/home/u/.local/share/OrvoViewer/"},
    };
    for (const FolderCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScopedVariable xdg("XDG_DATA_HOME", c.xdgDataHome);
        ScopedVariable home("HOME", c.home);
        EXPECT_EQ(orvo_viewer::DataFolder(), c.expected);
    }
}

TEST(DataFolder, WithoutHomeTheAccountsHomeIsTaken)
{
    ScopedVariable xdg("XDG_DATA_HOME", std::nullopt);
    ScopedVariable home("HOME", std::nullopt);
    int status = -1;
    std::string account = kbr_test::RunCommand("getent passwd $(id -u) | cut -d: -f6", &status);
    while (!account.empty() && account.back() == '\n')
        account.pop_back();
    if (status != 0 || account.empty())
        GTEST_SKIP() << "this account has no home in the password database";
    EXPECT_EQ(orvo_viewer::DataFolder(), account + "/.local/share/OrvoViewer/");
}

TEST(ExecutableFolder, IsTheFolderOfTheRunningProgram)
{
    const std::string folder = orvo_viewer::ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(std::filesystem::equivalent(folder, ORVO_TEST_BINARY_DIR));
}

} // namespace
