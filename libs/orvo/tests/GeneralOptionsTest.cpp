// "options.bin" against Python's struct: files Python writes, read at
// start-up into the render system, the camera controller and the options;
// the first frame's rewrite decoded by Python; damaged files.
#include "TestUtil.h"

#include <orvo/core/CameraController.h>
#include <orvo/core/Engine.h>
#include <orvo/core/GeneralOptions.h>
#include <orvo/core/ViewControl.h>

#include <orvo_draw/RenderSystem.h>

#include <kbr/tests/support/LogRecorder.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>

#include <sys/resource.h>

namespace {

const char* const OPTIONS_FORMAT = "<IBBfBBB";

std::string SettingsFile(const std::string& arguments)
{
    int status = -1;
    const std::string output =
        kbr_test::RunCommand("/usr/bin/python3 " ORVO_TEST_DATA_DIR "/settings_file.py " + arguments, &status);
    EXPECT_EQ(status, 0) << arguments;
    return orvo_test::Trimmed(output);
}

// The stored value as the controller holds it and as it is written back,
// both computed by Python in 32-bit floats.
std::pair<float, float> PythonSensitivity(const std::string& stored)
{
    std::istringstream words(SettingsFile("sensitivity " + stored));
    std::string controller;
    std::string back;
    words >> controller >> back;
    return {static_cast<float>(std::stod(controller)), static_cast<float>(std::stod(back))};
}

orvo::EngineState& State()
{
    return orvo::Engine::Instance().state;
}

std::string OptionsPath()
{
    return State().intermediateDirectory + "options.bin";
}

// A fresh intermediate folder, "options.bin" packed by Python from the values
// (cut to that many bytes unless cut is -1), then start-up.
bool StartWithOptions(const std::string& name, const std::string& values, int cut = -1)
{
    const std::string folder = orvo_test::FreshFolder(name);
    if (!values.empty())
        SettingsFile("pack " + folder + "options.bin '" + OPTIONS_FORMAT + "' " + std::to_string(cut) + " " + values);
    orvo::SetAssetDirectory(ORVO_ASSETS_DIR);
    orvo::SetIntermediateDirectory(folder);
    return orvo::Initialize();
}

struct Expected
{
    int antiAliasing;
    bool white;
    std::string sensitivity; // the stored slider value, as Python reads it
    bool optimized;
    bool shortcuts;
    int preset;
};

const Expected DEFAULTS = {0, false, "0.5", true, true, 0};

void ExpectOptions(const Expected& expected)
{
    const orvo::GeneralOptions& options = *State().generalOptions;
    EXPECT_EQ(static_cast<int>(options.renderSystem->GetAntiAliasingMethod()), expected.antiAliasing);
    EXPECT_EQ(options.whiteBackground, expected.white);
    EXPECT_EQ(options.cameraController->GetCameraSensitivity(), PythonSensitivity(expected.sensitivity).second);
    EXPECT_EQ(options.optimizedRendering, expected.optimized);
    EXPECT_EQ(options.keyShortcutsEnabled, expected.shortcuts);
    EXPECT_EQ(options.layoutPreset, expected.preset);
}

class GeneralOptionsTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (orvo::Engine::Instance().state.window)
            orvo::Terminate();
    }

    // The first frame writes the file; Python decodes it.
    std::string RewrittenFields()
    {
        orvo::Update();
        return SettingsFile("unpack " + OptionsPath() + " '" + OPTIONS_FORMAT + "'");
    }

    orvo_test::LogRecorder log;
};

std::string ExpectedFields(const Expected& e)
{
    std::ostringstream text;
    text << "2 " << e.antiAliasing << " " << (e.white ? 1 : 0) << " " << e.sensitivity << " " << (e.optimized ? 1 : 0)
         << " " << (e.shortcuts ? 1 : 0) << " " << e.preset;
    return text.str();
}

TEST_F(GeneralOptionsTest, PythonWrittenFileReachesRenderSystemControllerAndOptionsAndIsWrittenBack)
{
    ASSERT_TRUE(StartWithOptions("python_written", "2 3 1 0.5 0 0 2")) << log.Dump();
    ExpectOptions({3, true, "0.5", false, false, 2});
    EXPECT_TRUE(State().generalOptions->dirty);
    EXPECT_EQ(RewrittenFields(), "2 3 1 0.5 0 0 2");
    EXPECT_FALSE(State().generalOptions->dirty);
}

TEST_F(GeneralOptionsTest, SensitivityArithmeticIsPythonsIn32BitFloats)
{
    ASSERT_TRUE(StartWithOptions("sensitivity", "")) << log.Dump();
    // The identities the stored value rests on, by Python alone.
    EXPECT_EQ(PythonSensitivity("0.5"), std::make_pair(0.99999994f, 0.5f));
    EXPECT_EQ(PythonSensitivity("0").first, 0.2f);
    EXPECT_NEAR(PythonSensitivity("1").first, 1.8f, 1e-6f);

    // Loaded again and again into the running controller: what it holds and
    // what it writes back agree with Python's float arithmetic bit for bit.
    orvo::GeneralOptions& options = *State().generalOptions;
    for (const std::string stored : {"0.5", "0", "1", "0.25", "0.7"}) {
        SettingsFile("pack " + OptionsPath() + " '" + OPTIONS_FORMAT + "' -1 2 0 0 " + stored + " 1 1 0");
        ASSERT_TRUE(options.Load());
        const std::pair<float, float> python = PythonSensitivity(stored);
        EXPECT_EQ(options.cameraController->GetCameraSensitivity(), python.second) << stored;
        options.Save();
        EXPECT_EQ(std::stof(SettingsFile("unpack " + OptionsPath() + " '<4xxxfxxx'")), python.second) << stored;
    }
}

TEST_F(GeneralOptionsTest, WhiteBackgroundClearsTheWindowWhileTheLookColourIsStillReported)
{
    // A display of its own: the capture reads the screen, where another test's window may lie over ours.
    std::string error;
    ASSERT_TRUE(kbr_test::UsePrivateDisplay(&error)) << error;
    ASSERT_TRUE(StartWithOptions("white", "2 0 1 0.5 1 1 0")) << log.Dump();
    orvo_test::Settle(300);
    State().redraw = true;
    orvo::Update();
    const std::string png = orvo_test::CaptureWindow("GeneralOptionsTest_white");
    EXPECT_EQ(orvo_test::PixelHex(png, 100, 400), "FFFFFF") << png;
    const tesk::Color3b background = orvo::GetBackgroundColor();
    EXPECT_EQ(background.r, 0x3D);
    EXPECT_EQ(background.g, 0x3D);
    EXPECT_EQ(background.b, 0x3D);
}

// The stored preset wins over the stored areas: four looks in "viewareas.bin"
// (two written by Python, each twice) and preset 3 give the three areas of "B Split".
TEST_F(GeneralOptionsTest, StoredPresetArrangesTheStoredLooks)
{
    const std::string folder = orvo_test::FreshFolder("preset3");
    int status = -1;
    kbr_test::RunCommand("/usr/bin/python3 " ORVO_TEST_DATA_DIR "/look_records.py encode " + folder + "one.bin", &status);
    ASSERT_EQ(status, 0);
    kbr_test::RunCommand("/usr/bin/python3 -c \"import struct, sys; d = open(sys.argv[1], 'rb').read(); "
                         "open(sys.argv[2], 'wb').write(struct.pack('<Q', 4) + d * 4)\" " +
                             folder + "one.bin " + folder + "viewareas.bin",
                         &status);
    ASSERT_EQ(status, 0);
    SettingsFile("pack " + folder + "options.bin '" + OPTIONS_FORMAT + "' -1 2 0 0 0.5 1 1 3");
    orvo::SetAssetDirectory(ORVO_ASSETS_DIR);
    orvo::SetIntermediateDirectory(folder);
    ASSERT_TRUE(orvo::Initialize()) << log.Dump();
    const std::vector<orvo::ViewareaLook> looks = State().viewControl->GetLooks();
    ASSERT_EQ(looks.size(), 3u);
    ASSERT_EQ(State().viewControl->viewareas.size(), 3u);
    const std::vector<std::pair<glm::vec4, glm::vec4>> bSplit = {
        {{0, 0, 0, 0}, {0.5f, 0, 1, 0}}, {{0.5f, 0, 0, 0}, {0.5f, 0, 0.5f, 0}}, {{0.5f, 0, 0.5f, 0}, {0.5f, 0, 0.5f, 0}}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(looks[i].position, bSplit[i].first) << i;
        EXPECT_EQ(looks[i].size, bSplit[i].second) << i;
    }
}

TEST_F(GeneralOptionsTest, MissingFileKeepsTheDefaultsAndTheFirstFrameWritesThem)
{
    ASSERT_TRUE(StartWithOptions("missing", "")) << log.Dump();
    EXPECT_FALSE(std::filesystem::exists(OptionsPath()));
    ExpectOptions(DEFAULTS);
    EXPECT_EQ(RewrittenFields(), ExpectedFields(DEFAULTS));
}

// A disk that fills up part-way, made by a file-size limit of 6 bytes: the
// previous file stays whole instead of being cut after its sixth byte.
TEST_F(GeneralOptionsTest, WriteThatFailsPartWayKeepsThePreviousFile)
{
    ASSERT_TRUE(StartWithOptions("part_way", "")) << log.Dump();
    SettingsFile("pack " + OptionsPath() + " '" + OPTIONS_FORMAT + "' -1 2 4 1 0.75 0 1 3");
    const std::string before = SettingsFile("unpack " + OptionsPath() + " '" + OPTIONS_FORMAT + "'");
    orvo::GeneralOptions& options = *State().generalOptions;
    options.dirty = true;
    log.Clear();

    struct rlimit previous = {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = previous;
    limited.rlim_cur = 6;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    options.Save();
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(options.dirty);
    EXPECT_EQ(std::filesystem::file_size(OptionsPath()), 13u);
    EXPECT_EQ(SettingsFile("unpack " + OptionsPath() + " '" + OPTIONS_FORMAT + "'"), before);
    EXPECT_EQ(log.Count(), 0u) << log.Dump();
    // No temporary file left beside it.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(State().intermediateDirectory))
        files += entry.path().filename().string().rfind("options.bin", 0) == 0;
    EXPECT_EQ(files, 1u);
}

TEST_F(GeneralOptionsTest, UnwritableFileClearsTheFlagWithoutAReport)
{
    ASSERT_TRUE(StartWithOptions("unwritable", "")) << log.Dump();
    // A folder in the file's place: neither the temporary file's rename nor a
    // truncating open could replace it.
    std::filesystem::create_directory(OptionsPath());
    log.Clear();
    orvo::Update();
    EXPECT_FALSE(State().generalOptions->dirty);
    EXPECT_TRUE(std::filesystem::is_directory(OptionsPath()));
    for (const orvo_test::LogMessage& m : log.Messages())
        EXPECT_LT(m.type, utils::LogEntry::Type::Warning) << m.caller << ": " << m.message;
}

// Damaged files: every cut, a wrong version, values out of range. Each row is
// a start-up of its own.
struct DamageCase
{
    std::string name;
    std::string values;
    int cut;
    Expected expected;
};

std::ostream& operator<<(std::ostream& stream, const DamageCase& c)
{
    return stream << c.name;
}

const std::string FULL = "2 3 1 0.25 0 0 2";

const std::vector<DamageCase> DAMAGE_CASES = {
    {"EmptyFile", FULL, 0, DEFAULTS},
    {"CutInTheVersion", FULL, 3, DEFAULTS},
    {"CutAt4", FULL, 4, DEFAULTS},
    {"CutAt5", FULL, 5, {3, false, "0.5", true, true, 0}},
    {"CutAt6", FULL, 6, {3, true, "0.5", true, true, 0}},
    {"CutAt7", FULL, 7, {3, true, "0.5", true, true, 0}},
    {"CutAt8", FULL, 8, {3, true, "0.5", true, true, 0}},
    {"CutAt9", FULL, 9, {3, true, "0.5", true, true, 0}},
    {"CutAt10", FULL, 10, {3, true, "0.25", true, true, 0}},
    {"CutAt11", FULL, 11, {3, true, "0.25", false, true, 0}},
    {"CutAt12", FULL, 12, {3, true, "0.25", false, false, 0}},
    {"Whole", FULL, -1, {3, true, "0.25", false, false, 2}},
    {"Version1", "1 3 1 0.25 0 0 2", -1, DEFAULTS},
    {"AntiAliasing9", "2 9 1 0.25 0 0 2", -1, {0, true, "0.25", false, false, 2}},
    {"Preset7", "2 3 1 0.25 0 0 7", -1, {3, true, "0.25", false, false, 0}},
    {"SensitivityNaN", "2 3 1 nan 0 0 2", -1, {3, true, "0.5", false, false, 2}},
    {"SensitivityInfinite", "2 3 1 -inf 0 0 2", -1, {3, true, "0.5", false, false, 2}},
    {"WhiteBackground2", "2 3 2 0.25 0 0 2", -1, {3, false, "0.25", false, false, 2}},
    {"Optimized2AndShortcuts255", "2 3 1 0.25 2 255 2", -1, {3, true, "0.25", true, true, 2}},
};

class GeneralOptionsDamageTest : public GeneralOptionsTest, public ::testing::WithParamInterface<DamageCase>
{
};

TEST_P(GeneralOptionsDamageTest, KeepsWhatIsMissingOrOutOfRangeAndRewritesTheFileWhole)
{
    const DamageCase& c = GetParam();
    ASSERT_TRUE(StartWithOptions("damage_" + c.name, c.values, c.cut)) << log.Dump();
    ExpectOptions(c.expected);
    EXPECT_GE(State().viewControl->viewareas.size(), 1u);
    EXPECT_EQ(RewrittenFields(), ExpectedFields(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Rows, GeneralOptionsDamageTest, ::testing::ValuesIn(DAMAGE_CASES),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

} // namespace
