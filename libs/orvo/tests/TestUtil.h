#pragma once

// Shared by the framework's tests: a started engine on the build's assets, the
// framework window as the X server sees it, and the drawn window read back.

#include <orvo/core/Orvo.h>
#include <orvo/core/Resource.h>

#include <kbr/tests/support/GlTest.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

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

// Runs frames until the condition holds or the time is up; true when it held.
inline bool UpdateUntil(const std::function<bool()>& condition, int milliseconds = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        orvo::Update();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The framework window as the X server shows it (ImageMagick's import), saved
// as "<name>.png" in the test's build folder; the path.
inline std::string CaptureWindow(const std::string& name)
{
    const std::string path = std::string(ORVO_TEST_BINARY_DIR) + "/" + name + ".png";
    std::remove(path.c_str());
    kbr_test::RunCommand("import -window " + std::to_string(static_cast<std::uintptr_t>(orvo::GetWindowHandle())) +
                         " png:" + path + " 2>/dev/null");
    return path;
}

// "RRGGBB" of the captured pixel (x right, y down), read by ImageMagick.
inline std::string PixelHex(const std::string& png, int x, int y)
{
    return Trimmed(kbr_test::RunCommand("convert " + png + " -format '%[hex:p{" + std::to_string(x) + "," +
                                        std::to_string(y) + "}]' info:"));
}

// The distinct colours of a column of the capture, as ImageMagick lists them.
inline std::string ColumnColours(const std::string& png, int x, int height)
{
    return Trimmed(kbr_test::RunCommand("convert " + png + " -crop 1x" + std::to_string(height) + "+" +
                                        std::to_string(x) + "+0 +repage -unique-colors -depth 8 txt:- | "
                                        "grep -o '#[0-9A-F]\\{6\\}' | tr '\\n' ' '"));
}

// A resource that records the time steps it is given.
class RecordingResource : public orvo::Resource
{
public:
    explicit RecordingResource(const std::string& name, const std::string& type = "test")
        : orvo::Resource(orvo::ResourceId(name, type))
    {
    }
    void Update(float dt) override
    {
        steps.push_back(dt);
        std::this_thread::sleep_for(pause);
    }
    std::shared_ptr<orvo::Gadget> CreateGadget() override { return nullptr; }

    std::vector<float> steps;
    // How long each update takes.
    std::chrono::milliseconds pause{0};
};

} // namespace orvo_test
