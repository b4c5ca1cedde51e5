// The aligner and the calibrator against the simulated control service: the
// requests as Python reads them from the service's log (every "d" unpacked
// with struct), the answers the service computes by its documented rules,
// its spoiled answers, devices that cannot be asked, a service that dies on
// the request, and a request of about 34 MB.

#include <quren_api/QurenAPI/QurenAdditionalCamera.h>

#include "FactoryFixture.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using namespace tav::api;
using quren_test::ServiceSimulator;
using FloatMap = Mat2D<Scalar<float>>;

const QurenTimeout kOnce(QurenTimeout::ZeroTimeout);

// Fills the elements in storage order as first, first + step, and so on: Map(4, 3, -1, 0.5) holds
// -1, -0.5, 0 up to 4.5 in its twelve elements, and a step of 0 gives a constant map.
FloatMap Map(int width, int height, float first, float step)
{
    FloatMap map(QurenSize_<int>(width, height));
    for (std::size_t i = 0; i < map.ElementCount; ++i)
        map.Data[i].value = first + step * static_cast<float>(i);
    return map;
}

// Widened to double so a sent map compares by vector equality against the doubles Python's JSON
// gives back; every float converts to double exactly.
std::vector<double> Elements(const FloatMap& map)
{
    std::vector<double> values;
    for (std::size_t i = 0; i < map.ElementCount; ++i)
        values.push_back(map.Data[i].value);
    return values;
}

std::vector<double> Elements(const Mat2D<Scalar<double>>& matrix)
{
    std::vector<double> values;
    for (std::size_t i = 0; i < matrix.ElementCount; ++i)
        values.push_back(matrix.Data[i].value);
    return values;
}

// Reads each entry of a JSON array as a double, in order, for comparison with Elements.
std::vector<double> Numbers(const Json::Value& list)
{
    std::vector<double> values;
    for (const Json::Value& v : list)
        values.push_back(v.asDouble());
    return values;
}

std::vector<std::string> Names(const Json::Value& list)
{
    std::vector<std::string> names;
    for (const Json::Value& v : list)
        names.push_back(v.asString());
    return names;
}

// The "calibration" requests of the log, one per line of Python's reading.
std::vector<Json::Value> CalibrationRequests(const ServiceSimulator& sim)
{
    // Starts at -1 so a run that leaves the status unset fails the check below.
    int status = -1;
    const std::string out = quren_test::RunCommand("/usr/bin/python3 " ORVO_TEST_DATA_DIR "/additional_camera.py log " +
                                                       quren_test::ShellQuote(sim.LogPath()),
                                                   &status);
    // EXPECT rather than ASSERT: the script's output is printed on failure and still parsed.
    EXPECT_EQ(status, 0) << out;
    std::vector<Json::Value> lines;
    std::istringstream text(out);
    std::string line;
    while (std::getline(text, line))
        lines.push_back(quren_test::ParseJsonText(line));
    return lines;
}

// A float matrix as Python unpacked it, against the one that was sent.
void ExpectSent(const Json::Value& python, const FloatMap& sent)
{
    EXPECT_EQ(python["w"].asInt(), sent.Size.Width);
    EXPECT_EQ(python["h"].asInt(), sent.Size.Height);
    // A map without elements is sent without "d", so Python has no values to report and gives null
    // rather than an empty list.
    if (sent.ElementCount == 0)
        EXPECT_TRUE(python["values"].isNull());
    else
        EXPECT_EQ(Numbers(python["values"]), Elements(sent));
}

// Every member differs from a fresh calibration, so the "init" request and the untouched-record
// checks can tell each one apart.
AdditionalCameraCalibration Filled()
{
    AdditionalCameraCalibration c;
    c.CalibrationSettings.CameraMatrix.Resize(QurenSize_<int>(3, 3));
    const double matrix[9] = {800.5, 0, 320.25, 0, 801.75, 240.5, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        c.CalibrationSettings.CameraMatrix.Data[i].value = matrix[i];
    c.CalibrationSettings.DistortionCoefficients = {0.125, -0.25, 0.001, 0.002, -0.5};
    c.CalibrationSettings.FocusLength = 8.5;
    c.CalibrationSettings.PixelSize = QurenSize_<double>(0.004, 0.005);
    const double rotation[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        c.CoordinateTransformation.Rotation.Data[i].value = rotation[i];
    c.CoordinateTransformation.Translation = {-40.5, 12.25, 2.5};
    c.CameraResolution = QurenSize_<int>(640, 480);
    return c;
}

// The calibration's translation z of 2.5 is what the simulated "align" adds to each element, and
// its other members are what the "init" request is checked against below.
TEST(QurenAdditionalCameraService, TheThreeCommands)
{
    const std::string dir = quren_test::ScratchFolder();
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start({"--devices", quren_test::WriteDevices(dir, {{"S1"}})}));
    QurenFactory factory;
    PQuren device = factory.CreateAndConnect("S1", kOnce);
    ASSERT_TRUE(device);

    // "align": every element plus the translation's z (2.5) of the "init".
    const AdditionalCameraCalibration calibration = Filled();
    // The log's first request is the "init" carrying this calibration, ahead of both "align"
    // requests.
    const AdditionalCamera::Aligner aligner(device, calibration);
    const FloatMap sentMap = Map(4, 3, -1.0f, 0.5f);
    FloatMap depth = sentMap;
    ASSERT_TRUE(aligner.GetAlignedDepthMap(depth));
    // The sent map runs from -1 to 4.5, so the aligned one must run from 1.5 to 7 in the same 4 x
    // 3 shape.
    std::vector<double> shifted = Elements(sentMap);
    for (double& v : shifted)
        v += 2.5;
    EXPECT_EQ(depth.Size, QurenSize_<int>(4, 3));
    EXPECT_EQ(Elements(depth), shifted);
    // A map without elements comes back without elements: a success that
    // leaves it alone.
    FloatMap empty;
    // It is still sent: the third logged request is an "align" of a 0 x 0 map.
    EXPECT_TRUE(aligner.GetAlignedDepthMap(empty));
    EXPECT_EQ(empty.ElementCount, 0u);

    // "get": the service's documented calibration of the request's numbers.
    const AdditionalCamera::Calibrator calibrator(device);
    const std::vector<FloatMap> frames = {Map(3, 2, 1.0f, 0.25f), Map(3, 2, -2.0f, 0.5f)};
    const std::vector<FloatMap> images = {Map(5, 4, 0.0f, 1.0f)};
    // The service puts the sum of every sent element in the translation's z: 9.75 for the first
    // frame, -4.5 for the second and 190 for the image, 195.25 in all.
    double sum = 0.0;
    for (const std::vector<FloatMap>* list : {&frames, &images})
        for (const FloatMap& m : *list)
            for (double v : Elements(m))
                sum += v;
    AdditionalCameraCalibration computed;
    // Nines stand where the service's list must go, so an append instead of a replace would show
    // as ten entries.
    computed.CalibrationSettings.DistortionCoefficients = {9, 9, 9, 9, 9};
    // The frame count, the image count and the length of "A1;B2" (5), then 0.5 and -0.25.
    const std::vector<double> serviceCoefficients = {2, 1, 5, 0.5, -0.25};
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_TRUE(calibrator.Calibrate(frames, images, 8.5, 0.0055, "A1;B2", computed));
        // The service's five, not five more each time.
        EXPECT_EQ(computed.CalibrationSettings.DistortionCoefficients, serviceCoefficients);
        // The focal length on the diagonal and half of the 5 x 4 image size, 2.5 and 2, as the
        // centre.
        EXPECT_EQ(Elements(computed.CalibrationSettings.CameraMatrix),
                  (std::vector<double>{8.5, 0, 2.5, 0, 8.5, 2, 0, 0, 1}));
        EXPECT_EQ(computed.CalibrationSettings.FocusLength, 8.5);
        // The one pixel size given becomes both sides; the resolution is the image's.
        EXPECT_EQ(computed.CalibrationSettings.PixelSize, QurenSize_<double>(0.0055, 0.0055));
        EXPECT_EQ(computed.CameraResolution, QurenSize_<int>(5, 4));
        EXPECT_EQ(Elements(computed.CoordinateTransformation.Rotation),
                  (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
        const Point3<double>& t = computed.CoordinateTransformation.Translation;
        // x and y repeat the frame and image counts, 2 and 1; z is the sum above.
        EXPECT_EQ((std::vector<double>{t.x, t.y, t.z}), (std::vector<double>{2, 1, sum}));
    }
    // No frames and an empty marker text: the counts give 0, 1 and 0 as the first three
    // coefficients.
    ASSERT_TRUE(calibrator.Calibrate({}, images, 4.0, 0.25, "", computed));
    EXPECT_EQ(computed.CalibrationSettings.DistortionCoefficients, (std::vector<double>{0, 1, 0, 0.5, -0.25}));

    // The requests, as Python reads them.
    const std::vector<Json::Value> requests = CalibrationRequests(sim);
    // One "init", two "align" and three "get", in that order.
    ASSERT_EQ(requests.size(), 6u);
    const std::vector<std::string> modes = {"init", "align", "align", "get", "get", "get"};
    for (std::size_t i = 0; i < requests.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i]["mode"].asString(), modes[i]);
        // The hardware id each request names is the connected device's stored one, "S1" here.
        EXPECT_EQ(requests[i]["hwid"].asString(), device->HardwareIdentification.GetStoredValue());
        EXPECT_EQ(requests[i]["hwid"].asString(), "S1");
        EXPECT_TRUE(requests[i]["params"].empty()) << quren_test::JsonLine(requests[i]["params"]);
    }

    const Json::Value& init = requests[0];
    EXPECT_EQ(Names(init["top"]), (std::vector<std::string>{"calibration"}));
    const Json::Value& sent = init["calibration"];
    EXPECT_EQ(Numbers(sent["settings"]["matrix"]["values"]), Elements(calibration.CalibrationSettings.CameraMatrix));
    EXPECT_EQ(Numbers(sent["settings"]["distortion_coefficients"]),
              calibration.CalibrationSettings.DistortionCoefficients);
    EXPECT_EQ(sent["settings"]["focus_length"].asDouble(), 8.5);
    EXPECT_EQ(sent["settings"]["size"]["w"].asDouble(), 0.004);
    EXPECT_EQ(sent["settings"]["size"]["h"].asDouble(), 0.005);
    EXPECT_EQ(sent["resolution"]["w"].asInt(), 640);
    EXPECT_EQ(sent["resolution"]["h"].asInt(), 480);
    EXPECT_EQ(Numbers(sent["transformation"]["r"]["values"]), Elements(calibration.CoordinateTransformation.Rotation));
    EXPECT_EQ(sent["transformation"]["t"]["x"].asDouble(), -40.5);
    EXPECT_EQ(sent["transformation"]["t"]["z"].asDouble(), 2.5);

    EXPECT_EQ(Names(requests[1]["top"]), (std::vector<std::string>{"map"}));
    ExpectSent(requests[1]["map"], sentMap);
    // The empty map of the second "align", sent with w and h of 0 and no values.
    ExpectSent(requests[2]["map"], FloatMap());

    // Exactly these five members, in the order the script lists them.
    const std::vector<std::string> getMembers = {"focal_length", "frames", "images", "markers_positions",
                                                 "pixel_size"};
    for (std::size_t i = 3; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        const Json::Value& get = requests[i];
        EXPECT_EQ(Names(get["top"]), getMembers);
        EXPECT_EQ(get["kinds"]["focal_length"].asString(), "number");
        EXPECT_EQ(get["kinds"]["markers_positions"].asString(), "string");
        // Every "get" here sent the single 5 x 4 image.
        ASSERT_EQ(get["images"].size(), 1u);
        ExpectSent(get["images"][0], images[0]);
    }
    // The two rounds, made with the same arguments.
    for (std::size_t i = 3; i < 5; ++i)
    {
        const Json::Value& get = requests[i];
        ASSERT_EQ(get["frames"].size(), 2u);
        ExpectSent(get["frames"][0], frames[0]);
        ExpectSent(get["frames"][1], frames[1]);
        EXPECT_EQ(get["focal_length"].asDouble(), 8.5);
        EXPECT_EQ(get["pixel_size"].asDouble(), 0.0055);
        EXPECT_EQ(get["markers_positions"].asString(), "A1;B2");
    }
    // An empty list goes as null, not as an empty array.
    EXPECT_EQ(requests[5]["kinds"]["frames"].asString(), "null");
    // An empty marker text still goes as a string.
    EXPECT_EQ(requests[5]["markers_positions"].asString(), "");
}

// One service per process: the library's connection outlives a service that
// is stopped, so every row runs as a test of its own.
struct SpoiledCase
{
    // Also the test name's suffix, through the generator at INSTANTIATE_TEST_SUITE_P, so it must
    // be a valid gtest name.
    const char* name;
    // Extra simulator switches, put after the device list.
    std::vector<std::string> switches;
    std::string answers; // the answer table's text, or empty
    bool align;          // whether the row aligns
    bool aligned;        // its result
    bool calibrate;      // whether the row calibrates
    bool calibrated;     // its result
    int parseLines;      // json parse error lines
};

// Test names stay the same from build to build.
void PrintTo(const SpoiledCase& c, std::ostream* out)
{
    *out << c.name;
}

// Wraps the given map object into a whole no-error answer to the "calibration" command, for the
// simulator's answer table.
std::string MapAnswer(const std::string& map)
{
    return R"({"calibration": {"error": "no error", "value": {"map": )" + map + "}}}";
}

// NotJson logs one parse error for the align and one for the calibrate, hence 2; the short fault
// still leaves the calibration readable, the late answer is still waited for, and WidthZero
// succeeds with nothing to take.
const SpoiledCase kSpoiled[] = {
    {"EmptyErrorText", {"--calibration-fault", "empty-error"}, "", true, false, true, false, 0},
    {"AnotherErrorText", {"--calibration-fault", "error"}, "", true, false, true, false, 0},
    {"NotJson", {"--calibration-fault", "not-json"}, "", true, false, true, false, 2},
    {"DataOneFloatShort", {"--calibration-fault", "short"}, "", true, false, true, true, 0},
    {"DataMissing", {}, MapAnswer(R"({"w": 2, "h": 1})"), true, false, false, false, 0},
    {"DataNotBase64", {}, MapAnswer(R"({"w": 2, "h": 1, "d": "AAAA*AAA"})"), true, false, false, false, 0},
    {"WidthZero", {}, MapAnswer(R"({"w": 0, "h": 1})"), true, true, false, false, 0},
    // Longer than the ten seconds of an ordinary command.
    {"AnAnswer11SecondsLate", {"--calibration-delay-ms", "11000"}, "", false, false, true, true, 0},
};

class SpoiledAnswers : public ::testing::TestWithParam<SpoiledCase>
{
};

TEST_P(SpoiledAnswers, FailWithoutTouchingTheResult)
{
    const SpoiledCase& c = GetParam();
    const std::string dir = quren_test::ScratchFolder();
    quren_test::LogCapture capture(dir + "/console.txt");
    ServiceSimulator sim(dir);
    std::vector<std::string> switches = {"--devices", quren_test::WriteDevices(dir, {{"S1"}})};
    switches.insert(switches.end(), c.switches.begin(), c.switches.end());
    // The row's answer table goes to the simulator together with the switches.
    ASSERT_TRUE(sim.Start(switches, c.answers));
    QurenFactory factory;
    PQuren device = factory.CreateAndConnect("S1", kOnce);
    ASSERT_TRUE(device);

    const AdditionalCameraCalibration calibration = Filled();
    if (c.align)
    {
        const AdditionalCamera::Aligner aligner(device, calibration);
        // {1, 2}, which no row may replace, WidthZero's success included.
        FloatMap depth = Map(2, 1, 1.0f, 1.0f);
        EXPECT_EQ(aligner.GetAlignedDepthMap(depth), c.aligned);
        EXPECT_EQ(Elements(depth), (std::vector<double>{1, 2})) << "no row gives a map";
    }
    if (c.calibrate)
    {
        // Starts equal to Filled(), so it stays equal exactly when the call fails.
        AdditionalCameraCalibration record = Filled();
        const bool result =
            AdditionalCamera::Calibrator(device).Calibrate({Map(2, 1, 1.0f, 1.0f)}, {}, 8.5, 0.0055, "", record);
        EXPECT_EQ(result, c.calibrated);
        EXPECT_EQ(record == Filled(), !c.calibrated);
    }
    // Counts the matching lines in the captured console; only NotJson has any.
    EXPECT_EQ(capture.Count(" Calibration command json parse error: "), c.parseLines) << capture.Text(0);
}

INSTANTIATE_TEST_SUITE_P(QurenAdditionalCameraService, SpoiledAnswers, ::testing::ValuesIn(kSpoiled),
                         [](const ::testing::TestParamInfo<SpoiledCase>& info) { return std::string(info.param.name); });

// A device that cannot be asked gets nothing sent: no handle, a device never
// connected, one disconnected.
TEST(QurenAdditionalCameraService, NothingSentWithoutAConnectedDevice)
{
    const std::string dir = quren_test::ScratchFolder();
    ServiceSimulator sim(dir);
    // S2 is listed so a device can be created for it and left unconnected.
    ASSERT_TRUE(sim.Start({"--devices", quren_test::WriteDevices(dir, {{"S1"}, {"S2"}})}));
    QurenFactory factory;
    PQuren disconnected = factory.CreateAndConnect("S1", kOnce);
    ASSERT_TRUE(disconnected);
    ASSERT_TRUE(disconnected->Disconnect(false, true));

    struct Case
    {
        const char* name;
        PQuren device;
    };
    // An empty handle, a created but never connected device, and one that has disconnected.
    const std::vector<Case> cases = {
        {"no device", PQuren()},
        {"never connected", factory.Create("[Quren3DScan]-(S2)")},
        {"disconnected", disconnected},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const AdditionalCameraCalibration calibration = Filled();
        const AdditionalCamera::Aligner aligner(c.device, calibration);
        FloatMap depth = Map(2, 1, 1.0f, 1.0f);
        EXPECT_FALSE(aligner.GetAlignedDepthMap(depth));
        EXPECT_EQ(Elements(depth), (std::vector<double>{1, 2}));
        AdditionalCameraCalibration record = Filled();
        EXPECT_FALSE(AdditionalCamera::Calibrator(c.device).Calibrate({}, {}, 1.0, 1.0, "", record));
        EXPECT_TRUE(record == Filled());
    }
    // Not even the aligner's "init" reached the service for any of the three.
    EXPECT_EQ(quren_test::CountOf(sim, "calibration"), 0u);
}

// The raw entry fails when the service dies on the request: the call ends
// once the service is gone, not after its ten minutes, and leaves "Line: "
// in its level-10 trace.
TEST(QurenAdditionalCameraService, AServiceThatDiesOnTheRequest)
{
    const std::string dir = quren_test::ScratchFolder();
    // A log tree with an "old" folder and a level-10 config, named in the environment before the
    // factory exists, so the call's trace is written under dir.
    std::filesystem::create_directories(dir + "/TarveskoLogFiles/old");
    quren_test::WriteFile(dir + "/TarveskoLogFiles/LogConfig.txt", "10\n");
    ASSERT_EQ(setenv("TAV_API_LOG_FILES_DIR", dir.c_str(), 1), 0);

    ServiceSimulator sim(dir);
    // The simulator exits, with status 3 as checked below, on its first "calibration" command.
    ASSERT_TRUE(sim.Start({"--devices", quren_test::WriteDevices(dir, {{"S1"}}), "--exit-on-command", "calibration"}));
    QurenFactory factory;
    PQuren device = factory.CreateAndConnect("S1", kOnce);
    ASSERT_TRUE(device);

    const AdditionalCamera::Calibrator calibrator(device);
    AdditionalCameraCalibration record = Filled();
    // Run on a thread of its own so the wait below can end the test if the call hangs; record is
    // captured by reference and read only after get().
    std::future<bool> call = std::async(std::launch::async, [&] {
        return calibrator.Calibrate({Map(2, 1, 1.0f, 1.0f)}, {}, 8.5, 0.0055, "", record);
    });
    // A watchdog, far below the call's own ten minutes.
    ASSERT_EQ(call.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    EXPECT_FALSE(call.get());
    EXPECT_TRUE(record == Filled());
    // The raw wait status, decoded with the sys/wait.h macros.
    const int status = sim.WaitExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    // Exactly one request reached it, the one it died on.
    EXPECT_EQ(quren_test::CountOf(sim, "calibration"), 1u);

    // The record of the call, then its "Line: " message.
    const std::string begin = "[BEGIN]QurenAdditionalCamera.cpp : tav::api::AdditionalCamera::Calibrator::Calibrate(";
    std::string found;
    // Every log file is searched, the "old" folder included; a later match replaces an earlier
    // one.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir + "/TarveskoLogFiles"))
    {
        if (!entry.is_regular_file())
            continue;
        const std::string trace = quren_test::ReadFile(entry.path().string());
        const std::size_t at = trace.find(begin);
        if (at != std::string::npos)
            found = trace.substr(at);
    }
    ASSERT_FALSE(found.empty()) << "no trace record of the call";
    const std::size_t line = found.find("Line: ");
    ASSERT_NE(line, std::string::npos) << found;
    // The record's own line ends before "Line: ", so the message sits on a line of its own.
    EXPECT_LT(found.find('\n'), line) << "the line is a message under the record";
    // The digits start six characters past "Line: " and must read as a positive number.
    EXPECT_GT(std::atoi(found.c_str() + line + 6), 0) << found.substr(line, 40);
}

// Four frames and four images of 1032 x 772 floats: 8 x 4.25 MB of Base64,
// one request of about 34 MB, answered.
TEST(QurenAdditionalCameraService, ALargeCalibrationRequest)
{
    const std::string dir = quren_test::ScratchFolder();
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start({"--devices", quren_test::WriteDevices(dir, {{"S1"}})}));
    QurenFactory factory;
    PQuren device = factory.CreateAndConnect("S1", kOnce);
    ASSERT_TRUE(device);

    std::vector<FloatMap> frames, images;
    for (int i = 0; i < 4; ++i)
    {
        // Frame i holds i in every element (step 0); the images are all zero.
        frames.push_back(Map(1032, 772, static_cast<float>(i), 0.0f));
        images.push_back(Map(1032, 772, 0.0f, 0.0f));
    }
    AdditionalCameraCalibration computed;
    ASSERT_TRUE(AdditionalCamera::Calibrator(device).Calibrate(frames, images, 8.5, 0.0055, "board", computed));
    EXPECT_EQ(computed.CameraResolution, QurenSize_<int>(1032, 772));
    // The sum of every element: 1032 x 772 x (0 + 1 + 2 + 3).
    EXPECT_EQ(computed.CoordinateTransformation.Translation.z, 1032.0 * 772.0 * 6.0);

    // The simulator's own record of what arrived, the last being this call.
    const std::vector<Json::Value> requests = sim.Events("request");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back()["command"].asString(), "calibration");
    // 1032 x 772 floats are 3186816 bytes; Base64 turns each 3 bytes into 4 characters, 4249088
    // per matrix, for eight matrices.
    const std::uint64_t base64 = 8ull * 4249088; // 3186816 bytes each, as Base64
    EXPECT_GT(requests.back()["length"].asUInt64(), base64);
    // The rest of the request, its names, sizes and numbers, takes less than 4096 bytes.
    EXPECT_LT(requests.back()["length"].asUInt64(), base64 + 4096);
}

} // namespace
