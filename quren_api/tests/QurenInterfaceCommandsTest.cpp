// The device base's feature commands against the simulated control service: a
// read and a write of every feature through GetValue and SetValue, checked
// against the service's request log as Python reads it; the failures of a
// feature request; the local time-out and identity, which send nothing.

#include <quren_api/Common/InterprocessTools/DeviceCommands.h>
#include <quren_api/Common/InterprocessTools/InterprocessCommands.h>
#include <quren_api/Common/InterprocessTools/SettingsCodecs.h>
#include <quren_api/QurenAPI/Quren.h>
#include <quren_api/TavInterprocess2/src/ApiClientIPC.h>

#include "QurenTestDevice.h"
#include "ServiceSimulator.h"
#include "TestUtil.h"

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tav::api;
using Access = tav::api::detail::QurenFeatureAccess;
using quren_test::QurenTestDevice;
using quren_test::ServiceSimulator;

const std::string kDevice = "QRN-SIM-0001";

Json::Value ParseJson(const std::string& text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    Json::parseFromStream(builder, in, &value, &errors);
    return value;
}

std::string JsonText(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// The service's log, one parsed line per request, as the Python reader gives it.
std::vector<Json::Value> LoggedRequests(const ServiceSimulator& sim)
{
    int status = -1;
    const std::string out = quren_test::RunCommand(
        "/usr/bin/python3 " ORVO_TEST_DATA_DIR "/feature_log.py " + quren_test::ShellQuote(sim.LogPath()), &status);
    EXPECT_EQ(status, 0) << out;
    std::vector<Json::Value> lines;
    std::istringstream text(out);
    std::string line;
    while (std::getline(text, line))
        lines.push_back(ParseJson(line));
    return lines;
}

// What AddToRequest puts into "params" for a value.
template <class T>
Json::Value ParamsOf(const T& value)
{
    Json::Value request;
    // The map is only ever read: it has no writer.
    if constexpr (!std::is_same_v<T, QurenReprojectionMap>)
        AddToRequest(value, request);
    const Json::Value& params = static_cast<const Json::Value&>(request)["request"]["params"];
    return params.isNull() ? Json::Value(Json::objectValue) : params;
}

template <class T>
bool Same(const T& a, const T& b)
{
    return a == b;
}

bool Same(const QurenTriggerMode& a, const QurenTriggerMode& b)
{
    return static_cast<QurenTriggerMode::Value>(a) == static_cast<QurenTriggerMode::Value>(b);
}

// A value that differs from what the service holds, where the type has a
// field to change.
template <class T>
void Tweak(T&)
{
}
template <class E>
void Tweak(std::vector<E>& v)
{
    v.push_back(E());
}
void Tweak(std::string& v)
{
    v = "profile-a";
}
void Tweak(QurenSize_<int>& v)
{
    v.Width += 64;
    v.Height += 48;
}
void Tweak(QurenCapturingMode& v)
{
    v.Resolution = QurenSize_<int>(640, 480);
}
void Tweak(QurenCapturingSettings& v)
{
    v.ShutterMultiplier = 3;
    v.MaximumFPS = 7.5;
}
void Tweak(QurenTriggerMode& v)
{
    v = QurenTriggerMode::Software;
}
void Tweak(QurenProcessingSettings& v)
{
    v.Confidence = 0.25;
}
void Tweak(FrameOutputSettings& v)
{
    v.SendTexture = !v.SendTexture;
}
void Tweak(QurenCoordinatesSettings& v)
{
    v.RecognizeMarkers = !v.RecognizeMarkers;
}
void Tweak(QurenCalibrationSettings& v)
{
    v.FocusLength = 12.5;
}
void Tweak(QurenDrevalith& v)
{
    v.LaserPower = 7;
}
void Tweak(QurenDrevalithCameraMode& v)
{
    v.Exposure = 3.5;
}
void Tweak(QurenDrevalithScannerMode& v)
{
    v.ScanMultiplier = 2;
}
void Tweak(QurenProfileContent& v)
{
    v.Name = "p1";
    v.Content = {1, 2, 3};
}
void Tweak(QurenColorSettings& v)
{
    v.Gamma = 1.5;
}
void Tweak(QurenAdditionalCameraCalibration& v)
{
    v.CameraResolution = QurenSize_<int>(1920, 1080);
}

// The answer's value as Python read it, decoded by the library's reader.
template <class T>
T DecodeLogged(const Json::Value& line)
{
    Json::Value answer;
    answer["answer"]["error"] = "";
    answer["answer"]["value"] = line["value"];
    T value = T();
    EXPECT_EQ(ReadFromAnswer(JsonText(answer), value), "");
    return value;
}

// The reprojection map carries its elements after the JSON text: Python gives
// the size and the answer's whole length; the elements are a function of the
// position.
void CheckLoggedMap(const QurenReprojectionMap& map, const Json::Value& line)
{
    const int width = line["value"]["Width"].asInt();
    const int height = line["value"]["Height"].asInt();
    EXPECT_EQ(map.Map.Size, QurenSize_<int>(width, height));
    EXPECT_EQ(line["length"].asUInt64(), line["text_length"].asUInt64() + 1 + std::uint64_t(width) * height * 12);
    for (int r = 0; r < height; r += std::max(1, height - 1))
        for (int c = 0; c < width; c += std::max(1, width - 1))
        {
            EXPECT_EQ(map.Map.At(r, c).x, c);
            EXPECT_EQ(map.Map.At(r, c).y, r);
            EXPECT_EQ(map.Map.At(r, c).z, r * width + c);
        }
}

// What a logged request and its answer must show.
struct Expected
{
    std::string name;
    std::string mode;
    Json::Value params;
    std::string error;
    std::function<void(const Json::Value& line)> checkAnswer;
};

// A read and a write of one feature; expectations for both requests.
template <class T>
void ReadAndWrite(QurenFeature<T>& feature, bool readOnly, std::vector<Expected>& expected)
{
    const std::string name = feature.GetName();
    SCOPED_TRACE(name);
    const T read = feature.GetValue();
    EXPECT_EQ(feature.GetLastErrorMessage(), "");
    EXPECT_TRUE(feature.isInitiated());
    const T stored = feature.GetStoredValue();
    EXPECT_TRUE(Same(read, stored));
    // A read carries the members of a default value.
    expected.push_back({name, "get", ParamsOf(T()), "", [stored, name](const Json::Value& line) {
                            if constexpr (std::is_same_v<T, QurenReprojectionMap>)
                                CheckLoggedMap(stored, line);
                            else
                                EXPECT_TRUE(Same(DecodeLogged<T>(line), stored)) << name << " get";
                        }});

    T sent = read;
    Tweak(sent);
    const bool written = feature.SetValue(sent);
    Json::Value sentParams = ParamsOf(sent);
    if (readOnly)
    {
        const std::string refusal = "feature is read-only: " + name;
        EXPECT_FALSE(written);
        EXPECT_EQ(feature.GetLastErrorMessage(), refusal);
        EXPECT_TRUE(Same(feature.GetStoredValue(), stored));
        EXPECT_TRUE(feature.isInitiated());
        expected.push_back({name, "set", sentParams, refusal, nullptr});
        return;
    }
    EXPECT_TRUE(written);
    EXPECT_EQ(feature.GetLastErrorMessage(), "");
    const T after = feature.GetStoredValue();
    // The service stores what it was sent and answers it.
    EXPECT_TRUE(Same(after, sent)) << name << " set";
    expected.push_back({name, "set", sentParams, "", [after, name](const Json::Value& line) {
                            EXPECT_TRUE(Same(DecodeLogged<T>(line), after)) << name << " set";
                        }});
}

class FeatureCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = quren_test::ScratchFolder();
        setenv("TAV_LOG_FILES_DIR", (folder + "/logs").c_str(), 1);
        unsetenv("TAV_API_LOG_FILES_DIR");
        ApiClientIPC::CreateGlobalInstance();
    }

    // A connected device whose features all run their device operation, with
    // the identity stored locally.
    static void Prepare(QurenTestDevice& device)
    {
        device.SetConnected(true);
        quren_test::EnableAllFeatures(device);
        ASSERT_TRUE(device.HardwareIdentification.SetValue(kDevice));
    }

    // After the service restarted, the client's first call may still go to
    // the old link and fail; the next one connects anew. A call that reaches
    // the service must be answered: its time-out is one a busy machine cannot
    // use up (a call on a dead link ends within a second anyway).
    static void Reconnect()
    {
        bool value = false;
        for (int attempt = 0; attempt < 3 && !CallCommandReturningBool("MinimizeQurenControl", value, 30000); ++attempt)
        {
        }
    }

    std::string folder;
};

TEST_F(FeatureCommands, EveryFeatureReadAndWritten)
{
    ServiceSimulator sim(folder);
    ASSERT_TRUE(sim.Start());
    QurenTestDevice device;
    Prepare(device);

    std::vector<Expected> expected;
    // Registration order; the service refuses writes of what it only reports.
    ReadAndWrite(device.Resolution, false, expected);
    ReadAndWrite(device.CapturingMode, false, expected);
    ReadAndWrite(device.CapturingSettings, false, expected);
    ReadAndWrite(device.TriggerMode, false, expected);
    ReadAndWrite(device.ProcessingSettings, false, expected);
    ReadAndWrite(device.OutputSettings, false, expected);
    ReadAndWrite(device.CoordinatesSettings, false, expected);
    ReadAndWrite(device.CalibrationSettings, false, expected);
    ReadAndWrite(device.TemperaturesReader, false, expected);
    ReadAndWrite(device.Drevalith, false, expected);
    ReadAndWrite(device.DrevalithCameraMode, false, expected);
    ReadAndWrite(device.DrevalithScannerMode, false, expected);
    ReadAndWrite(device.ImportProfile, false, expected);
    ReadAndWrite(device.ExportProfile, false, expected);
    ReadAndWrite(device.CameraBinning, false, expected);
    ReadAndWrite(device.ScanningVolume, true, expected);
    ReadAndWrite(device.ReprojectionMap, true, expected);
    ReadAndWrite(device.ColorSettings, false, expected);
    ReadAndWrite(device.ColorCameraCalibrationSettings, false, expected);
    ReadAndWrite(device.SupportedCapturingModes, true, expected);
    ReadAndWrite(device.SupportedSinglePatternExposures, true, expected);
    ReadAndWrite(device.Profiles, true, expected);
    ReadAndWrite(device.SupportedColorIso, true, expected);
    ReadAndWrite(device.SupportedColorExposure, true, expected);
    ReadAndWrite(device.SupportedColorCapturingModes, true, expected);
    ReadAndWrite(device.SupportedColorWhiteBalancePresets, true, expected);
    ReadAndWrite(device.ActiveProfile, false, expected);
    ReadAndWrite(device.CreateProfile, false, expected);
    ReadAndWrite(device.DeleteProfile, false, expected);
    ReadAndWrite(device.UpdateProfile, false, expected);
    ReadAndWrite(device.StartupProfile, false, expected);
    ASSERT_EQ(expected.size(), 62u);

    ASSERT_TRUE(sim.WaitEvents("answer", expected.size()));
    const std::vector<Json::Value> logged = LoggedRequests(sim);
    ASSERT_EQ(logged.size(), expected.size());
    for (std::size_t i = 0; i < logged.size(); ++i)
    {
        const Expected& e = expected[i];
        const Json::Value& line = logged[i];
        SCOPED_TRACE(e.name + " " + e.mode);
        EXPECT_EQ(line["command"].asString(), e.name);
        EXPECT_EQ(line["mode"].asString(), e.mode);
        EXPECT_EQ(line["hwid"].asString(), kDevice);
        EXPECT_EQ(line["params"], e.params) << JsonText(line["params"]) << "\n" << JsonText(e.params);
        EXPECT_EQ(line["error"].asString(), e.error);
        if (e.checkAnswer)
            e.checkAnswer(line);
    }
    // A write of the profile list or the scanning volume carries nothing but
    // the identity and the mode.
    for (const Json::Value& line : logged)
    {
        if (line["command"] == "Profiles" || line["command"] == "ScanningVolume")
        {
            EXPECT_EQ(line["params"].size(), 0u) << line["command"].asString();
        }
    }
}

// One row per failure of a feature request: the text, and the stored value
// and initiated flag left as they were; the next successful call clears the
// text.
TEST_F(FeatureCommands, Failures)
{
    ServiceSimulator sim(folder);
    ASSERT_TRUE(sim.Start({"--reprojection-fault", "short"}, R"({
        "CapturingSettings": {"text": "not json"},
        "ProcessingSettings": {"error": null, "value": {"Confidence": 1.0}},
        "OutputSettings": {"error": "device busy"},
        "DrevalithScannerMode": {"value": {"ShutterMultiplier": "three"}}
    })"));
    Reconnect();
    QurenTestDevice device;
    Prepare(device);
    ASSERT_TRUE(device.Resolution.SetValue(QurenSize_<int>(2, 1)));

    QurenCapturingSettings capturing;
    capturing.LaserPower = 11;
    Access::SetStoredValue(device.CapturingSettings, capturing);
    QurenProcessingSettings processing;
    processing.Confidence = 0.5;
    Access::SetStoredValue(device.ProcessingSettings, processing);
    FrameOutputSettings output;
    output.SendTexture = false;
    Access::SetStoredValue(device.OutputSettings, output);

    struct Row
    {
        const char* name;
        std::function<void()> call;
        QurenFeatureInterface& feature;
        std::string error; // the whole text, or its beginning when it ends in "..."
        bool initiated;
    };
    const Row rows[] = {
        {"answer not JSON",
         [&] { EXPECT_TRUE(device.CapturingSettings.GetValue() == QurenCapturingSettings()); },
         device.CapturingSettings, "cannot parse answer", true},
        {"null error",
         [&] { EXPECT_TRUE(device.ProcessingSettings.GetValue() == QurenProcessingSettings()); },
         device.ProcessingSettings, "cannot parse answer", true},
        {"the service's own text", [&] { EXPECT_FALSE(device.OutputSettings.SetValue(FrameOutputSettings())); },
         device.OutputSettings, "device busy", true},
        {"corrupt reprojection tail: the default map",
         [&] { EXPECT_EQ(device.ReprojectionMap.GetValue().Map.ElementCount, 0u); }, device.ReprojectionMap,
         "Corrupted binary data", false},
        {"a member of the wrong kind: caught by GetValue",
         [&] { EXPECT_TRUE(device.DrevalithScannerMode.GetValue() == QurenDrevalithScannerMode()); },
         device.DrevalithScannerMode, "Exception in Quren Device.DrevalithScannerMode.GetValue(): ...", false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        row.call();
        const std::string error = row.feature.GetLastErrorMessage();
        if (row.error.size() > 3 && row.error.compare(row.error.size() - 3, 3, "...") == 0)
        {
            const std::string start = row.error.substr(0, row.error.size() - 3);
            EXPECT_EQ(error.rfind(start, 0), 0u) << error;
            EXPECT_GT(error.size(), start.size());
        }
        else
            EXPECT_EQ(error, row.error);
        EXPECT_EQ(row.feature.isInitiated(), row.initiated);
    }
    EXPECT_EQ(device.CapturingSettings.GetStoredValue().LaserPower, 11);
    EXPECT_EQ(device.ProcessingSettings.GetStoredValue().Confidence, 0.5);
    EXPECT_FALSE(device.OutputSettings.GetStoredValue().SendTexture);
    EXPECT_EQ(device.ReprojectionMap.GetStoredValue().Map.ElementCount, 0u);

    // The same calls against a sound service succeed and clear the texts.
    sim.Stop();
    ServiceSimulator sound(folder + "/sound");
    std::filesystem::create_directories(folder + "/sound");
    ASSERT_TRUE(sound.Start());
    Reconnect();
    ASSERT_TRUE(device.Resolution.SetValue(QurenSize_<int>(2, 1)));
    device.CapturingSettings.GetValue();
    device.ProcessingSettings.GetValue();
    EXPECT_TRUE(device.OutputSettings.SetValue(FrameOutputSettings()));
    EXPECT_EQ(device.ReprojectionMap.GetValue().Map.Size, QurenSize_<int>(2, 1));
    device.DrevalithScannerMode.GetValue();
    for (const Row& row : rows)
        EXPECT_TRUE(row.feature.isLastOperationSuccessful()) << row.name << ": " << row.feature.GetLastErrorMessage();
}

// Without the service: the transport's "error", nothing stored.
TEST_F(FeatureCommands, ServiceDown)
{
    QurenTestDevice device;
    Prepare(device);
    QurenDrevalith stored;
    stored.LaserPower = 4;
    Access::SetStoredValue(device.Drevalith, stored);
    EXPECT_TRUE(device.Drevalith.GetValue() == QurenDrevalith());
    EXPECT_EQ(device.Drevalith.GetLastErrorMessage(), "error");
    EXPECT_EQ(device.Drevalith.GetStoredValue().LaserPower, 4);
}

// The time-out and the identity are the library's own: no command.
TEST_F(FeatureCommands, LocalTimeoutAndIdentity)
{
    ServiceSimulator sim(folder);
    ASSERT_TRUE(sim.Start());
    QurenTestDevice device;
    Prepare(device);

    struct Row
    {
        int value;
        bool accepted;
        std::string error;
        int stored;
    };
    const Row rows[] = {
        {0, true, "", 0},
        {-1, true, "", -1},
        {2500, true, "", 2500},
        {QurenTimeout::LastStored, false, "Specific timeout cannot be stored", 2500},
        {QurenTimeout::Default, false, "Specific timeout cannot be stored", 2500},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(device.Timeout.SetValue(QurenTimeout(row.value)), row.accepted);
        EXPECT_EQ(device.Timeout.GetLastErrorMessage(), row.error);
        EXPECT_EQ(static_cast<int>(device.Timeout.GetValue()), row.stored);
        EXPECT_TRUE(device.Timeout.isLastOperationSuccessful());
    }

    // The first identification stays.
    EXPECT_FALSE(device.HardwareIdentification.SetValue("QRN-OTHER"));
    EXPECT_EQ(device.HardwareIdentification.GetLastErrorMessage(), "HardwareIdentification can not be stored");
    EXPECT_EQ(device.HardwareIdentification.GetValue(), kDevice);
    // An empty one leaves room for another.
    QurenTestDevice blank;
    blank.SetConnected(true);
    quren_test::EnableAllFeatures(blank);
    EXPECT_TRUE(blank.HardwareIdentification.SetValue(""));
    EXPECT_TRUE(blank.HardwareIdentification.SetValue("QRN-LATER"));
    EXPECT_EQ(blank.HardwareIdentification.GetStoredValue(), "QRN-LATER");

    // The base's own time-out pair, called directly: a special value cannot
    // be read back, a number is stored.
    QurenTimeout read = device.GetTimeout(device.Timeout);
    EXPECT_EQ(static_cast<int>(read), QurenTimeout::Default);
    EXPECT_EQ(device.Timeout.GetLastErrorMessage(), "Specific value cannot be retrieved");
    EXPECT_EQ(static_cast<int>(device.Timeout.GetStoredValue()), 2500);
    EXPECT_TRUE(device.SetTimeout(QurenTimeout(700), device.Timeout));
    EXPECT_EQ(static_cast<int>(device.Timeout.GetStoredValue()), 700);
    EXPECT_FALSE(device.SetTimeout(QurenTimeout(QurenTimeout::LastStored), device.Timeout));
    EXPECT_EQ(device.Timeout.GetLastErrorMessage(), "Specific value cannot be retrieved");

    EXPECT_TRUE(sim.Events("request").empty());
}

} // namespace
