#pragma once

// Shared by the framework's tests: a started engine on the build's assets, the
// framework window as the X server sees it, and the drawn window read back.

#include <orvo/core/Orvo.h>

#include <kbr/tests/support/GlTest.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace orvo_test {

// An empty folder of that name in the test's build folder.
inline std::string FreshFolder(const std::string& name)
{
    const std::filesystem::path path = std::filesystem::path(ORVO_TEST_BINARY_DIR) / "orvo_test_data" / name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path.string() + "/";
}

// The build's assets, a fresh intermediate folder of that name, then orvo::Initialize.
inline bool StartEngine(const std::string& intermediate, const std::string& look = std::string())
{
    orvo::SetAssetDirectory(ORVO_ASSETS_DIR);
    orvo::SetIntermediateDirectory(FreshFolder(intermediate));
    return orvo::Initialize(look);
}

inline std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The ids of the visible windows titled exactly like the framework's window.
inline std::string FindFrameworkWindows()
{
    return Trimmed(kbr_test::RunCommand("xdotool search --onlyvisible --name '^ORVO v0\\.9\\.0$' 2>/dev/null"));
}

} // namespace orvo_test
