// The framework's load-time needs, checked with tools outside the project:
// the loader initialises the geometry-data library first because the
// framework names it as NEEDED (readelf), and a host that links none of our
// libraries can dlopen the framework, make the engine and unload it again
// without Terminate.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace {

std::string RunShell(const std::string& command, int* status)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    std::array<char, 4096> buffer{};
    for (size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        output.append(buffer.data(), n);
    const int raw = pclose(pipe);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

// The dynamic section's entries of that tag, e.g. "NEEDED" or "SONAME".
std::vector<std::string> DynamicEntries(const std::string& file, const std::string& tag)
{
    int status = -1;
    const std::string output = RunShell("readelf -d '" + file + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << output;
    std::vector<std::string> values;
    const std::regex entry("\\(" + tag + "\\)[^\\[]*\\[([^\\]]+)\\]");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), entry); it != std::sregex_iterator(); ++it)
        values.push_back((*it)[1].str());
    return values;
}

TEST(LoadOrderTest, FrameworkNeedsTheGeometryDataLibrary)
{
    const std::vector<std::string> soname = DynamicEntries(TESK_LIBRARY_FILE, "SONAME");
    ASSERT_EQ(soname.size(), 1u);
    const std::vector<std::string> needed = DynamicEntries(ORVO_LIBRARY_FILE, "NEEDED");
    EXPECT_NE(std::find(needed.begin(), needed.end(), soname[0]), needed.end()) << soname[0];
}

TEST(LoadOrderTest, HostWithoutOurLibrariesOpensMakesTheEngineAndUnloads)
{
    int status = -1;
    const std::string output =
        RunShell(std::string(ORVO_LOAD_PROBE) + " '" + ORVO_LIBRARY_FILE + "' '" + ORVO_ASSETS_DIR + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("ERROR: AddressSanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
    EXPECT_NE(output.find("version "), std::string::npos) << output;
    // The library holds GNU unique symbols (readelf -s shows UNIQUE), which
    // keep it mapped after dlclose; its statics then end at exit.
    int symbolsStatus = -1;
    const std::string unique =
        RunShell("readelf -sW --dyn-syms '" + std::string(ORVO_LIBRARY_FILE) + "' | grep -c ' UNIQUE '", &symbolsStatus);
    const bool holdsUnique = std::stoi(unique) > 0;
    EXPECT_NE(output.find(std::string("mapped after dlclose: ") + (holdsUnique ? "yes" : "no")), std::string::npos)
        << output << "unique symbols: " << unique;
}

} // namespace
