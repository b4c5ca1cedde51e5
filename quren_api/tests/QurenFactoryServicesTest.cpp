// Factory services that a process sets up once, each case in fresh children
// of programs/FactoryServicesChild.cpp: the probe spacing from the
// environment and the configuration, the probes' spacing, the console's
// access code (standard output on a pseudo-terminal), and the service
// commands without a service.

#include "ChildRun.h"
#include "TestUtil.h"

#include <ipc/ipc.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace {

using quren_test::ChildOptions;
using quren_test::ChildResult;

// Splits the child's standard error into key/value pairs at each line's first '=', so "spacing=20"
// gives key "spacing" and value "20". Lines without '=' are skipped, and a repeated key keeps its
// last value. A key the child never printed reads back as an empty string through operator[], so
// the comparison fails rather than throwing.
std::map<std::string, std::string> Values(const ChildResult& result)
{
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

// A child with its own folders and a name scope where no service runs; the
// configuration file only when given.
ChildResult RunScenario(const std::vector<std::string>& args, ChildOptions options,
                        const std::optional<std::string>& configuration = std::nullopt)
{
    // The count is shared by every test in the process, so each call gets its own folder and scope
    // name; the third call uses "run3" and a scope ending in "r3".
    static int runs = 0;
    const std::string dir = quren_test::ScratchFolder("run" + std::to_string(++runs));
    // Home and log folders point into the scratch folder, and the other location variables are
    // given as nullopt, so the child finds no settings or logs from elsewhere.
    options.env["HOME"] = dir;
    options.env["TAV_LOG_FILES_DIR"] = dir;
    options.env["TAV_API_LOG_FILES_DIR"] = std::nullopt;
    options.env["PROGRAMDATA"] = std::nullopt;
    options.env["XDG_STATE_HOME"] = std::nullopt;
    options.env["XDG_CONFIG_HOME"] = std::nullopt;
    // The scope joins the process id (mod 100000) and the run number; pid 123456 on run 2 gives
    // "svc23456r2". No service of another run or process shares that scope.
    options.env[ipc::kScopeVariable] = "svc" + std::to_string(getpid() % 100000) + "r" + std::to_string(runs);
    // Without a configuration, the path still points into the scratch folder, at a file this code
    // never writes.
    if (configuration)
    {
        quren_test::WriteFile(dir + "/Settings.json", *configuration);
        options.env["TAV_CONFIG_FILE"] = dir + "/Settings.json";
    }
    else
        options.env["TAV_CONFIG_FILE"] = dir + "/absent.json";
    return quren_test::RunChild(QUREN_TEST_PROGRAM_FactoryServicesChild, args, options);
}

TEST(QurenFactoryServices, ProbeSpacingFromTheSettings)
{
    struct Row
    {
        std::optional<std::string> variable;
        std::optional<std::string> configured; // the JSON value of the key
        long spacing;
    };
    // A variable that reads as a whole number once spaces are trimmed wins over the configuration,
    // even "0" or "-5". "20ms", "abc" or an empty variable falls through to the key, which takes a
    // number or a quoted number. 30.5, true, an object, null or no key at all leave 50.
    const Row rows[] = {
        {" 20 ", std::nullopt, 20},
        {"\t20\n", "30", 20},
        {"20ms", std::nullopt, 50},
        {"20ms", "30", 30},
        {"", std::nullopt, 50},
        {"", "\"30\"", 30},
        {"abc", std::nullopt, 50},
        {"0", std::nullopt, 0},
        {"-5", "30", -5},
        {std::nullopt, "30", 30},
        {std::nullopt, "\"30\"", 30},
        {std::nullopt, "30.5", 50},
        {std::nullopt, "true", 50},
        {std::nullopt, "{\"ms\": 30}", 50},
        {std::nullopt, "null", 50},
        {std::nullopt, std::nullopt, 50},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE((row.variable ? "variable [" + *row.variable + "]" : std::string("no variable")) + ", " +
                     (row.configured ? "configured " + *row.configured : std::string("not configured")));
        ChildOptions options;
        // Assigned as it stands, so a nullopt row leaves the variable out, matching the "no
        // variable" trace.
        options.env["QUREN_ISQURENCONTROLRUNNING_LIMITSPEED"] = row.variable;
        std::optional<std::string> document;
        if (row.configured)
            document = "{\"api\": {\"isqurencontrolrunning_limitspeed_ms\": " + *row.configured + "}}";
        // The document exists only for configured rows; the others run against the absent file.
        const ChildResult result = RunScenario({"spacing"}, options, document);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(Values(result)["spacing"], std::to_string(row.spacing));
    }
}

// A lower bound only: the second probe starts the spacing after the first
// one's end, so both together take at least that long.
TEST(QurenFactoryServices, ASecondProbeWaitsTheSpacing)
{
    ChildOptions options;
    options.env["QUREN_ISQURENCONTROLRUNNING_LIMITSPEED"] = "200";
    const ChildResult result = RunScenario({"probe"}, options);
    ASSERT_EQ(result.status, 0) << result.err;
    std::map<std::string, std::string> values = Values(result);
    // Both probes must also report "0", since no service runs in this child's scope.
    EXPECT_GE(std::stod(values["elapsed"]), 200.0);
    EXPECT_EQ(values["first"], "0");
    EXPECT_EQ(values["second"], "0");
}

TEST(QurenFactoryServices, TheConsoleOpensForItsAccessCodeOnly)
{
    struct Row
    {
        std::optional<std::string> setting;
        std::vector<std::string> codes;
        bool opens;
    };
    // With no setting or an empty one, "Velkt-Ry" is the code, and it must match exactly, case
    // included. A non-empty setting replaces it, so "Velkt-Ry" no longer opens. Giving the right
    // code twice still opens.
    const Row rows[] = {
        {std::nullopt, {"Velkt-Ry"}, true},
        {std::nullopt, {"Velkt-Ry", "Velkt-Ry"}, true},
        {std::nullopt, {"velkt-ry"}, false},
        {std::nullopt, {"VELKT-RY"}, false},
        {std::nullopt, {"Velkt-Ryx"}, false},
        {std::nullopt, {"Velkt-R"}, false},
        {std::nullopt, {""}, false},
        {"", {"Velkt-Ry"}, true},
        {"", {""}, false},
        {"Other code 7", {"Velkt-Ry"}, false},
        {"Other code 7", {"Other code 7"}, true},
        {"Other code 7", {"Other code"}, false},
    };
    for (const Row& row : rows)
    {
        std::string what = row.setting ? "setting [" + *row.setting + "]:" : std::string("no setting:");
        for (const std::string& code : row.codes)
            what += " [" + code + "]";
        SCOPED_TRACE(what);
        ChildOptions options;
        options.terminal = true;
        options.env["TAV_API_CONSOLE_ACCESS_CODE"] = row.setting;
        std::vector<std::string> args{"console"};
        args.insert(args.end(), row.codes.begin(), row.codes.end());
        const ChildResult result = RunScenario(args, options);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(Values(result)["debug"], row.opens ? "1" : "0");
        // The console's output line must appear exactly when the child reports debug as "1".
        EXPECT_EQ(result.out.find("QurenSynchronizationContext is null.") != std::string::npos, row.opens)
            << result.out;
        // The code is never written out.
        for (const std::string& code : row.codes)
        {
            // An empty code is skipped because find("") matches at position 0 in any output.
            if (!code.empty())
            {
                EXPECT_EQ(result.out.find(code), std::string::npos);
            }
        }
    }
}

// Every command waits out the client's connection attempt (10 s) first.
TEST(QurenFactoryServices, WithoutAService)
{
    // Every value except the API version is the fallback a command gives when no service answers:
    // empty lists, zero flags, status 100 and the communication error text.
    const ChildResult result = RunScenario({"noservice"}, ChildOptions());
    ASSERT_EQ(result.status, 0) << result.err;
    std::map<std::string, std::string> values = Values(result);
    EXPECT_EQ(values["api"], "1.11.1");
    EXPECT_EQ(values["service"], "[]");
    EXPECT_EQ(values["status"], "100");
    EXPECT_EQ(values["labelcode"], "19");
    EXPECT_EQ(values["label"], "Unknown error!");
    EXPECT_EQ(values["message"], "Communication channels not working");
    EXPECT_EQ(values["texture"], "[]");
    EXPECT_EQ(values["cancel"], "0");
    EXPECT_EQ(values["reboot"], "0");
    EXPECT_EQ(values["minimize"], "0");
    EXPECT_EQ(values["running"], "0");
}

} // namespace
