// Splitting the argument vector into options with their values and positional
// arguments, and the option query.

#include <OrvoViewer/CommandLine.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Options = std::map<std::string, std::vector<std::string>>;
using Strings = std::vector<std::string>;

// Builds an argv shaped like the one main receives: a program path first, then the row's
// arguments, then a null pointer that argc does not count. The char pointers point into storage,
// which lives only for this call.
CommandLine Parse(const Strings& arguments)
{
    // No row expects this first entry among the options or the positionals.
    std::vector<std::string> storage = {"/usr/bin/OrvoViewer"};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : storage)
        argv.push_back(argument.data());
    // The null pointer sits at argv[argc], as it does in main's argv; argc counts only the strings
    // in storage.
    argv.push_back(nullptr);
    return CommandLine(static_cast<int>(storage.size()), argv.data());
}

// One table row: a label for the failure trace, the arguments after the program path, the expected
// map from option name to its values, and the expected positionals in order.
struct SplitCase
{
    const char* what;
    Strings arguments;
    Options options;
    Strings positional;
};

TEST(CommandLine, SplitsOptionsValuesAndPositionals)
{
    // Together the rows show the rules. An argument is an option when it starts with one or two
    // characters that are dashes, blanks or tabs, in any mix, and no third such character follows;
    // those characters are stripped to give the name, so " --x", "---" and "   " stay positional.
    // Later plain arguments become values of the latest named option, and a repeated name starts
    // over with no values. Plain arguments before any option, or after an option with the empty
    // name, are positionals.
    const SplitCase cases[] = {
        {"nothing", {}, {}, {}},
        {"one dash", {"-load-test-models"}, {{"load-test-models", {}}}, {}},
        {"two dashes", {"--load-test-models"}, {{"load-test-models", {}}}, {}},
        {"three dashes make a value", {"---load-test-models"}, {}, {"---load-test-models"}},
        {"dash and digit", {"-5"}, {{"5", {}}}, {}},
        {"leading blank", {" name"}, {{"name", {}}}, {}},
        {"leading tab", {"\tname"}, {{"name", {}}}, {}},
        {"blank and dash mixed", {"- name", "v"}, {{"name", {"v"}}}, {}},
        {"blank and two dashes", {" --x"}, {}, {" --x"}},
        {"repeated option starts empty", {"-a", "x", "y", "-a"}, {{"a", {}}}, {}},
        {"repeated among others", {"-a", "1", "-b", "2", "-a", "3"}, {{"a", {"3"}}, {"b", {"2"}}}, {}},
        {"two dashes alone end the values", {"-a", "x", "--", "y"}, {{"a", {"x"}}, {"", {}}}, {"y"}},
        {"two dashes then a path", {"--", "/data/cloud.ply"}, {{"", {}}}, {"/data/cloud.ply"}},
        {"values follow their option", {"x", "-a", "y", "z"}, {{"a", {"y", "z"}}}, {"x"}},
        {"one dash alone", {"-", "x"}, {{"", {}}}, {"x"}},
        {"blank only", {" "}, {{"", {}}}, {}},
        {"three dashes alone", {"---"}, {}, {"---"}},
        {"four dashes alone", {"----", "x"}, {}, {"----", "x"}},
        {"three blanks alone", {"   "}, {}, {"   "}},
        {"empty argument", {""}, {}, {""}},
        {"empty argument as a value", {"-a", ""}, {{"a", {""}}}, {}},
        {"dash inside a name", {"-a-b", "--c--"}, {{"a-b", {}}, {"c--", {}}}, {}},
        {"paths in order", {"b.ply", "a.ply", "c.tesk"}, {}, {"b.ply", "a.ply", "c.tesk"}},
    };
    for (const SplitCase& c : cases)
    {
        // Adds the row's label to any failure reported inside this iteration.
        SCOPED_TRACE(c.what);
        const CommandLine line = Parse(c.arguments);
        EXPECT_EQ(line.options, c.options);
        EXPECT_EQ(line.positional, c.positional);
    }
}

TEST(CommandLine, TooFewArgumentsLeaveBothEmpty)
{
    char program[] = "OrvoViewer";
    char* argv[] = {program, nullptr};
    // With argc 0 or 1 nothing is split, even though argv[0] still holds a string. This shows that
    // only argv[1] up to argc is read.
    for (int argc : {0, 1})
    {
        const CommandLine line(argc, argv);
        EXPECT_TRUE(line.options.empty());
        EXPECT_TRUE(line.positional.empty());
    }
}

TEST(CommandLine, HasOptionIgnoresLeadingDashesOnly)
{
    const CommandLine line = Parse({"--load-test-models", "x"});
    // A query ignores any number of leading dashes, so three dashes still match. Blanks are not
    // ignored in a query, unlike in parsing. A prefix of a name does not match. The positional "x"
    // is not an option.
    const std::pair<const char*, bool> queries[] = {
        {"load-test-models", true},   {"-load-test-models", true}, {"--load-test-models", true},
        {"---load-test-models", true}, {" load-test-models", false}, {"load-test", false},
        {"", false},                  {"--", false},                {"x", false},
    };
    for (const auto& [query, expected] : queries)
        EXPECT_EQ(line.HasOption(query), expected) << "\"" << query << "\"";

    // The option with the empty name answers to dashes alone.
    const CommandLine unnamed = Parse({"--", "x"});
    // "--" was stored as the option with the empty name, so "" and "---" both reduce to that name.
    // " " keeps its blank and does not match.
    EXPECT_TRUE(unnamed.HasOption(""));
    EXPECT_TRUE(unnamed.HasOption("---"));
    EXPECT_FALSE(unnamed.HasOption(" "));
}

} // namespace
