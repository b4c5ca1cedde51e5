// What constructing factories sets up for the process, each case in a fresh
// child program: crash reporting from the environment, the log root and
// folder, the API call trace switch from LogConfig.txt, one dispatcher
// thread however many factories, and a clean return from main.

#include "ChildRun.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace {

using quren_test::ChildOptions;
using quren_test::ChildResult;

// The child's "key=value" lines.
std::map<std::string, std::string> Values(const ChildResult& result)
{
    // Splits the child's stderr at the first '=' of each line, so "a=b=c" gives key "a" with value
    // "b=c"; lines without '=' are skipped, and a key repeated later overwrites the earlier value.
    std::map<std::string, std::string> values;
    std::istringstream lines(result.err);
    std::string line;
    while (std::getline(lines, line))
    {
        const std::size_t at = line.find('=');
        if (at != std::string::npos)
            values[line.substr(0, at)] = line.substr(at + 1);
    }
    return values;
}

ChildResult RunScenario(const std::string& scenario, ChildOptions options)
{
    // Fills in only the variables the caller left out, so a row's own setting, including
    // std::nullopt, wins over these defaults.
    const std::string logs = quren_test::ScratchFolder("logs");
    if (!options.env.count("TAV_LOG_FILES_DIR"))
        options.env["TAV_LOG_FILES_DIR"] = logs;
    if (!options.env.count("TAV_API_LOG_FILES_DIR"))
        options.env["TAV_API_LOG_FILES_DIR"] = std::nullopt;
    if (!options.env.count("HOME"))
        options.env["HOME"] = logs;
    // These two are overridden even when the caller set them, so the crash-dump fallback folder
    // can only come from HOME.
    options.env["PROGRAMDATA"] = std::nullopt;
    options.env["XDG_STATE_HOME"] = std::nullopt;
    return quren_test::RunChild(QUREN_TEST_PROGRAM_FactoryChild, {scenario}, options);
}

TEST(QurenFactorySetUp, CrashReportingFromTheEnvironment)
{
    using Var = std::optional<std::string>;
    struct Row
    {
        Var path, count, type;
        std::string folder;
        std::string max, kind, active;
    };
    const std::string home = quren_test::ScratchFolder("logs");
    // The folder expected whenever TAV_API_CRASHDUMP_PATH is unset or empty, as the first two rows
    // show.
    const std::string fallback = home + "/.local/state/TarveskoQurenControl/CrashDumps";
    // Worked cases: a count of "7x" keeps its leading 7, while "x7" falls back to 5, " -3" gives
    // -3 and "+9" gives 9. A type of "0x20" reads as 0, while "99999999999" and "abc" fall back to
    // 4384. The paths "Disabled", "OFF", "-" and "disable" set active to 0.
    const Row rows[] = {
        {std::nullopt, std::nullopt, std::nullopt, fallback, "5", "4384", "1"},
        {"", "", "", fallback, "5", "4384", "1"},
        {"Disabled", "7x", "12", "Disabled", "7", "12", "0"},
        {"OFF", "x7", "0x20", "OFF", "5", "0", "0"},
        {"-", " -3", "99999999999", "-", "-3", "4384", "0"},
        {"disable", "+9", "abc", "disable", "9", "4384", "0"},
        {"/tmp/dumps", "", " 17 ", "/tmp/dumps", "5", "17", "1"},
        {"/tmp/\xc3\xa4rger", std::nullopt, std::nullopt, "/tmp/U+00E4rger", "5", "4384", "1"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path.value_or("<unset>") + " " + row.count.value_or("<unset>") + " " +
                     row.type.value_or("<unset>"));
        ChildOptions options;
        options.env["TAV_API_CRASHDUMP_PATH"] = row.path;
        options.env["TAV_API_CRASHDUMP_FILE_MAXCOUNT"] = row.count;
        options.env["TAV_API_CRASHDUMP_TYPE"] = row.type;
        // HOME must match the home used to build the fallback path, since RunScenario keeps a HOME
        // the caller has set.
        options.env["HOME"] = home;
        const ChildResult result = RunScenario("crash", options);
        ASSERT_EQ(result.status, 0) << result.err;
        const auto values = Values(result);
        // A disabled reporter keeps the folder as given; it is never used.
        EXPECT_EQ(values.at("folder"), row.folder);
        EXPECT_EQ(values.at("max"), row.max);
        EXPECT_EQ(values.at("type"), row.kind);
        EXPECT_EQ(values.at("active"), row.active);
        // The child reports no messages in any row, whether the reporter is active or not.
        EXPECT_EQ(values.at("messages"), "0");
    }
}

TEST(QurenFactorySetUp, LogRootAndTraceSwitch)
{
    const std::string general = quren_test::ScratchFolder("general");
    const std::string api = quren_test::ScratchFolder("api");
    struct Row
    {
        std::optional<std::string> generalVar, apiVar;
        std::string before, after;
    };
    // Empty or unset variables leave the root at "."; a non-empty API folder replaces the general
    // one after the factory exists, and an empty one does not.
    const Row rows[] = {
        {"", "", ".", "."},
        {general, std::nullopt, general, general},
        {general, api, general, api},
        {std::nullopt, api, ".", api},
        {general, "", general, general},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.generalVar.value_or("<unset>") + " " + row.apiVar.value_or("<unset>"));
        ChildOptions options;
        options.env["TAV_LOG_FILES_DIR"] = row.generalVar;
        options.env["TAV_API_LOG_FILES_DIR"] = row.apiVar;
        const ChildResult result = RunScenario("logroot", options);
        ASSERT_EQ(result.status, 0) << result.err;
        const auto values = Values(result);
        EXPECT_EQ(values.at("before"), row.before);
        EXPECT_EQ(values.at("after"), row.after);
        // rfind with position 0 acts as a starts-with test, so the console log must lie inside the
        // root that is in effect after construction.
        if (row.after != ".")
        {
            EXPECT_EQ(values.at("console").rfind(row.after + "/", 0), 0u) << values.at("console");
        }
        // With no LogConfig.txt present, the trace stays off in every row.
        EXPECT_EQ(values.at("trace"), "0");
    }

    // LogConfig.txt under the log root decides the API call trace.
    for (const auto& [level, on] : {std::pair<std::string, std::string>{"10", "1"}, {"5", "0"}, {"11", "1"}})
    {
        SCOPED_TRACE(level);
        // Each level gets its own root, so an earlier LogConfig.txt cannot decide a later case.
        const std::string root = quren_test::ScratchFolder("level" + level);
        std::filesystem::create_directories(root + "/TarveskoLogFiles");
        quren_test::WriteFile(root + "/TarveskoLogFiles/LogConfig.txt", level + "\n");
        ChildOptions options;
        options.env["TAV_API_LOG_FILES_DIR"] = root;
        // RunScenario sets TAV_LOG_FILES_DIR to its logs folder, so this root comes only from the
        // API variable.
        const ChildResult result = RunScenario("logroot", options);
        ASSERT_EQ(result.status, 0) << result.err;
        // Levels 10 and 11 turn the trace on and 5 leaves it off.
        EXPECT_EQ(Values(result).at("trace"), on);
    }
}

TEST(QurenFactorySetUp, OneDispatcherAndACleanExit)
{
    ChildResult result = RunScenario("dispatcher", ChildOptions());
    ASSERT_EQ(result.status, 0) << result.err;
    auto values = Values(result);
    // The child reports the dispatcher count before and after making factories, so "1" shows that
    // several factories share one thread.
    EXPECT_EQ(values.at("before"), "0");
    EXPECT_EQ(values.at("after"), "1");

    // Returns from main: the dispatcher is released and joined during static
    // destruction, before the watchdog's 30 s.
    result = RunScenario("exit", ChildOptions());
    // A signal here would mean the child was killed, for example by the watchdog, rather than
    // returning from main.
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Values(result).at("made"), "1");
}

} // namespace
