// The global configuration seen from a fresh child each time: the document is
// read once per process. Files are written by Python's json module, so the
// reader is checked against a writer that is not ours.

#include "ApiTraceChildRun.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using quren_test::ChildOptions;
using quren_test::ReportValue;
using quren_test::RunApiTraceChild;
using quren_test::RunCommand;
using quren_test::ScratchFolder;
using quren_test::ShellQuote;
using quren_test::WriteFile;

// Writes the Python value (a Python expression) as JSON.
void WriteJson(const std::string& path, const std::string& pythonValue)
{
    // Python's json.dump writes the eval of the second argument to the path in the first, and both
    // are shell-quoted. A nonzero status fails the assertion, which returns from this helper only.
    int status = -1;
    RunCommand("/usr/bin/python3 -c 'import json,sys; json.dump(eval(sys.argv[2]), open(sys.argv[1], \"w\"))' " +
                   ShellQuote(path) + " " + ShellQuote(pythonValue),
               &status);
    ASSERT_EQ(status, 0) << pythonValue;
}

// Wraps a Python value as the one known setting. For example, Setting("'200'") writes {"api":
// {"isqurencontrolrunning_limitspeed_ms": "200"}}, the number as text.
std::string Setting(const std::string& pythonValue)
{
    return "{'api': {'isqurencontrolrunning_limitspeed_ms': " + pythonValue + "}}";
}

struct IntCase
{
    const char* name;
    std::string json;                  // Python value written as the file; empty: no file
    std::optional<std::string> env;    // the override variable
    std::string key;                   // empty: the known setting
    // The value the child reports, as text.
    std::string expected;
};

TEST(GlobalConfiguration, IntegerSettingFromFileAndEnvironment)
{
    // The result defaults to 50 whenever no usable integer is found, and integers beyond 32 bits
    // are clamped, so 3000000000 becomes 2147483647. A variable that parses after trimming blanks
    // beats the file; "abc" or an empty one leaves the file's 300. In a key, both "/" and "." step
    // down a level, so "api/a.b" finds b inside a and not a member named "a.b".
    const std::vector<IntCase> cases = {
        {"no file", "", std::nullopt, "", "50"},
        {"number", Setting("200"), std::nullopt, "", "200"},
        {"digits text", Setting("'200'"), std::nullopt, "", "200"},
        {"fraction", Setting("12.5"), std::nullopt, "", "50"},
        {"boolean", Setting("True"), std::nullopt, "", "50"},
        {"array", Setting("[1]"), std::nullopt, "", "50"},
        {"object", Setting("{'a': 1}"), std::nullopt, "", "50"},
        {"trailing letters", Setting("'12abc'"), std::nullopt, "", "50"},
        {"above 32 bits", Setting("3000000000"), std::nullopt, "", "2147483647"},
        {"below 32 bits", Setting("-3000000000"), std::nullopt, "", "-2147483648"},
        {"null", Setting("None"), std::nullopt, "", "50"},
        {"api not an object", "{'api': 5}", std::nullopt, "", "50"},
        {"root an array", "[1, 2]", std::nullopt, "", "50"},
        {"environment with blanks", Setting("300"), std::string(" 200 "), "", "200"},
        {"environment negative", Setting("300"), std::string("-7"), "", "-7"},
        {"environment a word", Setting("300"), std::string("abc"), "", "300"},
        {"environment empty", Setting("300"), std::string(""), "", "300"},
        {"environment above 32 bits", "", std::string("99999999999"), "", "2147483647"},
        {"dot inside a key", "{'api': {'a': {'b': 7}}}", std::nullopt, "api/a.b", "7"},
        {"dotted member name is not one name", "{'api': {'a.b': 7}}", std::nullopt, "api/a.b", "50"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string root = ScratchFolder();
        ChildOptions options;
        // When json is empty, no file is written and TAV_CONFIG_FILE stays unset. The variable is
        // set whenever env is present, an empty string included.
        if (!c.json.empty())
        {
            WriteJson(root + "/Settings.json", c.json);
            options.env["TAV_CONFIG_FILE"] = root + "/Settings.json";
        }
        if (c.env)
            options.env["QUREN_ISQURENCONTROLRUNNING_LIMITSPEED"] = *c.env;
        std::vector<std::string> args{"config"};
        if (!c.key.empty())
            args.push_back(c.key);
        const auto result = RunApiTraceChild(root, args, options);
        ASSERT_EQ(result.status, 0) << result.err;
        // The child reports on stderr, and ReportValue picks out the named value.
        EXPECT_EQ(ReportValue(result.err, "value"), c.expected);
        if (!c.json.empty())
        {
            // The loaded message appears for every file that is written, including those whose
            // value is unusable.
            EXPECT_NE(result.out.find(" Configuration loaded properly\n"), std::string::npos) << result.out;
        }
    }
}

TEST(GlobalConfiguration, BrokenFilesAreNotLoaded)
{
    const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})");
    struct Case
    {
        const char* name;
        std::string content;
        std::optional<std::string> env;
        std::string expected;
    };
    // The cases are a truncated object, plain text with the variable's 77 as fallback, and 100000
    // opening brackets. Each must end normally with status 0 and no signal.
    const std::vector<Case> cases = {
        {"not JSON", "{\"api\": {\"isqurencontrolrunning_limitspeed_ms\": 200", std::nullopt, "50"},
        {"not JSON, environment", "api = 200", std::string("77"), "77"},
        {"deep nesting", std::string(100000, '['), std::nullopt, "50"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string root = ScratchFolder();
        const std::string path = root + "/Settings.json";
        WriteFile(path, c.content);
        ChildOptions options;
        options.env["TAV_CONFIG_FILE"] = path;
        if (c.env)
            options.env["QUREN_ISQURENCONTROLRUNNING_LIMITSPEED"] = *c.env;
        const auto result = RunApiTraceChild(root, {"config"}, options);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(ReportValue(result.err, "value"), c.expected);
        // stdout must be exactly one line, a timestamp followed by the load attempt for this path,
        // and nothing else.
        EXPECT_TRUE(std::regex_match(result.out, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )"
                                                            "Trying to load global configuration from: " +
                                                            std::regex_replace(path, std::regex(R"([.^$|()\[\]{}*+?\\])"),
                                                                               R"(\$&)") +
                                                            "\n")))
            << result.out;
        EXPECT_EQ(result.out.find("Configuration loaded properly"), std::string::npos);
    }
}

TEST(GlobalConfiguration, PathFromVariables)
{
    const std::string root = ScratchFolder();
    struct Case
    {
        const char* name;
        std::map<std::string, std::optional<std::string>> env;
        std::string expected;
    };
    // TAV_CONFIG_FILE wins over APPDATA when it is set and non-empty, and an empty one falls
    // through to APPDATA. With no variable given, the expected path lies under root's home folder.
    const std::vector<Case> cases = {
        {"TAV_CONFIG_FILE", {{"TAV_CONFIG_FILE", "/tmp/x/y.json"}, {"APPDATA", "/tmp/a"}}, "/tmp/x/y.json"},
        {"APPDATA", {{"APPDATA", "/tmp/x"}}, "/tmp/x/TarveskoQurenControl/Settings.json"},
        {"empty TAV_CONFIG_FILE", {{"TAV_CONFIG_FILE", ""}, {"APPDATA", "/tmp/x"}},
         "/tmp/x/TarveskoQurenControl/Settings.json"},
        {"XDG_CONFIG_HOME", {{"XDG_CONFIG_HOME", "/tmp/c"}}, "/tmp/c/TarveskoQurenControl/Settings.json"},
        {"HOME", {}, root + "/home/.config/TarveskoQurenControl/Settings.json"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChildOptions options;
        options.env = c.env;
        const auto result = RunApiTraceChild(root, {"config"}, options);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(ReportValue(result.err, "path"), c.expected);
    }
    // With no folder variable at all the file is looked for below the
    // current folder, never at the root.
    ChildOptions bare;
    // nullopt removes HOME from the child's environment.
    bare.env["HOME"] = std::nullopt;
    const auto result = RunApiTraceChild(root, {"config"}, bare);
    ASSERT_EQ(result.status, 0) << result.err;
    // rfind("/", 0) is 0 only when the path begins with "/", so this requires a relative path.
    EXPECT_NE(ReportValue(result.err, "path").rfind("/", 0), 0u) << ReportValue(result.err, "path");
}

TEST(GlobalConfiguration, ConcurrentFirstCallersLoadOnce)
{
    const std::string root = ScratchFolder();
    WriteJson(root + "/Settings.json", Setting("123"));
    ChildOptions options;
    options.env["TAV_CONFIG_FILE"] = root + "/Settings.json";
    // config8 must report 123 eight times, and stdout must show a single load.
    const auto result = RunApiTraceChild(root, {"config8"}, options);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReportValue(result.err, "values"), "123,123,123,123,123,123,123,123,");
    std::size_t loads = 0;
    // Each search resumes one character past the last match, so every "Trying to load" on stdout
    // is counted.
    for (std::size_t at = 0; (at = result.out.find("Trying to load", at)) != std::string::npos; ++at)
        ++loads;
    EXPECT_EQ(loads, 1u) << result.out;
}

} // namespace
