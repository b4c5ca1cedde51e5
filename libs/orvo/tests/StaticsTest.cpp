// The framework's load-time values as one table: the logger's text colours
// through the geometry-data library's constructors, the invalid resource id,
// the settings file names, the look document's version, and the palette
// colours of the borders and lights against a python3 float32 oracle.
#include <orvo/core/LookParser.h>
#include <orvo/core/ResourceId.h>
#include <orvo/core/ViewControl.h>
#include <orvo/core/WindowManager.h>

#include <kitbase/Log.h>
#include <tesk/core/Color.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Bytes(const tesk::Color4b& c)
{
    return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + " " + std::to_string(c.a);
}

std::string Floats(const tesk::Color3f& c)
{
    // Both sides print the widened value at 17 significant digits.
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%.17g %.17g %.17g", static_cast<double>(c.r), static_cast<double>(c.g),
                  static_cast<double>(c.b));
    return buffer;
}

// The oracle's lines, "name r g b", with each channel reprinted at 17 digits.
std::vector<std::string> Oracle()
{
    std::vector<std::string> lines;
    FILE* pipe = popen("/usr/bin/python3 " ORVO_TEST_DATA_DIR "/palette_oracle.py", "r");
    if (pipe == nullptr)
        return lines;
    std::array<char, 512> line{};
    while (fgets(line.data(), static_cast<int>(line.size()), pipe) != nullptr) {
        std::istringstream in(line.data());
        std::string name;
        double r = 0, g = 0, b = 0;
        in >> name >> r >> g >> b;
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, "%s %.17g %.17g %.17g", name.c_str(), r, g, b);
        lines.push_back(buffer);
    }
    pclose(pipe);
    return lines;
}

// Whether parsing that document logged the version refusal.
bool VersionRefused(const std::string& version)
{
    auto pool = std::make_shared<ulog::PoolLogHandler>();
    ulog::InstallHandler(pool);
    orvo::LookParser parser(R"({"orvo": {"version": ")" + version + R"("}})");
    ulog::UninstallHandler(pool);
    bool refused = false;
    pool->ProcessEntries([&refused](const ulog::Entry& entry) {
        refused = refused || entry.GetMessage().find("not supported") != std::string::npos;
    });
    return refused;
}

TEST(StaticsTest, LoadTimeValues)
{
    const orvo::ResourceId invalid = orvo::ResourceId::INVALID;
    const std::vector<std::pair<std::string, std::string>> rows = {
        // The logger builds its colours from its palette entries exactly so.
        {Bytes(tesk::Color4b(tesk::palette::CRIMSON)), "214 44 54 255"},
        {Bytes(tesk::Color4b(tesk::palette::SUNFLOWER)), "252 223 78 255"},
        {Bytes(tesk::Color4b(tesk::palette::GRAY_90)), "230 230 230 255"},
        {Bytes(tesk::Color4b(tesk::Color3f(tesk::Color3b(214, 44, 54)))), "214 44 54 255"},
        {std::to_string(invalid == orvo::ResourceId()) + " '" + invalid.name + "' '" + invalid.type + "'", "1 '' ''"},
        {orvo::ViewControl::GetFileName(), "viewareas.bin"},
        {orvo::WindowManager().GetFileName(), "window.bin"},
        {std::to_string(VersionRefused("1.0")) + std::to_string(VersionRefused("1.1")), "01"},
    };
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].first, rows[i].second) << "row " << i;

    const tesk::Color3f white(tesk::Color3b(255, 255, 255));
    const std::vector<std::string> ours = {
        "border " + Floats(tesk::Color3f(tesk::Color3b(26, 26, 26))),
        "white " + Floats(white),
        "light0 " + Floats(tesk::Color3f(tesk::Color3b(252, 223, 78)).Mix(white, 0.95f)),
        "light1 " + Floats(0.4f * tesk::Color3f(tesk::Color3b(5, 157, 255)).Mix(white, 0.9f)),
        "light2 " + Floats(tesk::Color3f(tesk::Color3b(204, 204, 204))),
    };
    EXPECT_EQ(ours, Oracle());
}

} // namespace
