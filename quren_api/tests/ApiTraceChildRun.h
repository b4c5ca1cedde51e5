#pragma once

// Starts a child program of the API tests (the configuration and trace child
// by default) with its log root and settings variables under the test's
// control, and finds its console log.

#include "ChildRun.h"
#include "TestUtil.h"

#include <filesystem>
#include <regex>
#include <string>
#include <utility>

namespace quren_test {

// The variables a case does not name are removed, so the caller's
// environment cannot leak a settings file or an override into the child.
inline ChildResult RunApiChild(const std::string& program, const std::string& root,
                               const std::vector<std::string>& args, ChildOptions options = {})
{
    for (const char* name : {"TAV_CONFIG_FILE", "QUREN_ISQURENCONTROLRUNNING_LIMITSPEED", "APPDATA", "XDG_CONFIG_HOME"})
        options.env.emplace(name, std::nullopt);
    options.env.emplace("HOME", root + "/home");
    options.env.emplace("TAV_LOG_FILES_DIR", root);
    options.env.emplace("TAV_API_LOG_FILES_DIR", std::nullopt);
    return RunChild(program, args, options);
}

inline ChildResult RunApiTraceChild(const std::string& root, const std::vector<std::string>& args,
                                    ChildOptions options = {})
{
    return RunApiChild(QUREN_TEST_PROGRAM_ApiTraceChild, root, args, std::move(options));
}

// The run's console log, or a text naming how many were found.
inline std::string ApiConsoleLog(const std::string& root)
{
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    const std::regex pattern(R"(TarveskoLogFiles/ConsoleOutput/\d{8}/\d{6}/Log\.txt)");
    if (fs::exists(root))
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (std::regex_match(fs::relative(entry.path(), root).string(), pattern))
                found.push_back(entry.path().string());
    return found.size() == 1 ? ReadFile(found[0]) : "<" + std::to_string(found.size()) + " console logs>";
}

} // namespace quren_test
