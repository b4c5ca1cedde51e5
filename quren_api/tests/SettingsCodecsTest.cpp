/*
 * Tests the writing side of the settings codecs. Requests are built with AddToRequest, and the
 * calibration JSON is built and read with AdditionalCameraCalibrationToJson and
 * AdditionalCameraCalibrationFromJson. A fixed-seed Random fills records with values away from
 * their defaults, and Writers wraps every record type as a request writer keyed by its table name.
 * One test writes all request texts to a scratch folder and lets a Python script check them
 * against a member table; the others check single values through Python's base64, struct and repr
 * so that encodings are compared with an independent implementation. The reader tests cover
 * partial input, null members, appended coefficients and round trips through the writer.
 */
#include <quren_api/Common/InterprocessTools/JsonValueEncodings.h>
#include <quren_api/Common/InterprocessTools/SettingsCodecs.h>

#include "TestUtil.h"

#include <json/reader.h>
#include <json/writer.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tav::api;

// A parse failure is recorded as a test failure and returns whatever root holds, so later checks
// on it fail visibly.
Json::Value ParseText(const std::string& text)
{
    Json::Value root;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors << text;
    return root;
}

std::string WriteText(const Json::Value& value)
{
    return Json::writeString(Json::StreamWriterBuilder(), value);
}

// The program is shell-quoted as a single argument, so multi-line Python with quotes passes
// through unchanged.
std::string RunPython(const std::string& program)
{
    return quren_test::RunCommand("/usr/bin/python3 -c " + quren_test::ShellQuote(program));
}

// Values drawn from a fixed seed, so a failure repeats.
struct Random
{
    // Every Random starts at the same seed, so two instances produce the same sequence, which
    // Writers relies on for repeatable random requests.
    std::mt19937 engine{20261214};
    // Both bounds are inclusive, so Int(0, 1) gives 0 or 1 and Int() spans -1000 to 1000.
    int Int(int low = -1000, int high = 1000) { return std::uniform_int_distribution<int>(low, high)(engine); }
    double Real() { return std::uniform_real_distribution<double>(-1e3, 1e3)(engine); }
    bool Bool() { return Int(0, 1) == 1; }
    // The "t" prefix keeps each text non-empty and not purely numeric; the number runs from 0 to
    // 1048576.
    std::string Text() { return "t" + std::to_string(Int(0, 1 << 20)); }
    Point3<double> Point() { return {Real(), Real(), Real()}; }
    // Width and height may come out negative or zero, since they use the default Int range.
    QurenSize_<int> Size() { return {Int(), Int()}; }
};

// The enumeration members are set from small integers within the ranges used here; the rest take
// full-range values.
QurenCapturingSettings RandomCapturing(Random& r)
{
    QurenCapturingSettings v;
    v.ShutterMultiplier = r.Int();
    v.ScanMultiplier = r.Int();
    v.CameraOnlyMode = r.Bool();
    v.AmbientLightSuppression = r.Bool();
    v.MaximumFPS = r.Real();
    v.SinglePatternExposure = r.Real();
    // Ranges such as 0 to 2 match the enumeration value counts the test assumes; a value outside
    // the class's range would test something else.
    v.CodingStrategy = r.Int(0, 2);
    v.CodingQuality = r.Int(0, 3);
    v.TextureSource = r.Int(0, 4);
    v.LaserPower = r.Int();
    v.LEDPower = r.Int();
    v.ProjectionOffsetLeft = r.Int();
    v.ProjectionOffsetRight = r.Int();
    v.HardwareTrigger = r.Bool();
    v.HardwareTriggerSignal = r.Int(0, 2);
    v.LEDShutterMultiplier = r.Int();
    return v;
}

QurenProcessingSettings RandomProcessing(Random& r)
{
    QurenProcessingSettings v;
    v.Confidence = r.Real();
    v.ROI3D.CameraSpace.min = r.Point();
    v.ROI3D.CameraSpace.max = r.Point();
    v.ROI3D.PointCloudSpace.min = r.Point();
    v.ROI3D.PointCloudSpace.max = r.Point();
    v.NormalAngle.MaxCameraAngle = r.Real();
    v.NormalAngle.MaxProjectorAngle = r.Real();
    v.NormalAngle.MinHalfwayAngle = r.Real();
    v.NormalAngle.MaxHalfwayAngle = r.Real();
    v.SurfaceSmoothness = r.Int(0, 3);
    v.CalibrationVolumeOnly = r.Bool();
    v.NormalsEstimationRadius = r.Int();
    v.InterreflectionsFiltering = r.Bool();
    v.InterreflectionFilterStrength = r.Real();
    v.PatternDecompositionReach = r.Int(0, 3);
    v.SignalContrastThreshold = r.Real();
    v.MarkerDotCorrection.OperationMode = r.Int(0, 2);
    v.MarkerDotCorrection.MaxMarkerShift = r.Real();
    return v;
}

// All nine rotation elements are filled, which assumes the rotation still has its 3 x 3 storage.
void RandomTransformation(Random& r, QurenCoordinateTransformation& t)
{
    for (int i = 0; i < 9; ++i)
        t.Rotation.Data[i].value = r.Real();
    t.Translation = r.Point();
}

QurenCoordinatesSettings RandomCoordinates(Random& r)
{
    QurenCoordinatesSettings v;
    RandomTransformation(r, v.CustomTransformation);
    RandomTransformation(r, v.RobotTransformation);
    v.MarkersSettings.InvertedMarkers = r.Bool();
    v.MarkersSettings.MarkerScale = QurenSize_<double>(r.Real(), r.Real());
    v.CoordinateSpace = r.Int(0, 3);
    v.RecognizeMarkers = r.Bool();
    v.SaveTransformations = r.Bool();
    return v;
}

QurenCalibrationSettings RandomCalibration(Random& r)
{
    QurenCalibrationSettings v;
    for (int i = 0; i < 9; ++i)
        v.CameraMatrix.Data[i].value = r.Real();
    // Between 1 and 8 coefficients are appended to whatever the record already holds.
    for (int i = r.Int(1, 8); i > 0; --i)
        v.DistortionCoefficients.push_back(r.Real());
    v.FocusLength = r.Real();
    v.PixelSize = QurenSize_<double>(r.Real(), r.Real());
    return v;
}

QurenColorSettings RandomColor(Random& r)
{
    QurenColorSettings v;
    v.Iso = r.Int();
    v.Exposure = r.Real();
    v.CapturingMode.Resolution = r.Size();
    v.Gamma = r.Real();
    v.WhiteBalance.Enabled = r.Bool();
    v.WhiteBalance.Preset = r.Text();
    v.WhiteBalance.R = r.Real();
    v.WhiteBalance.G = r.Real();
    v.WhiteBalance.B = r.Real();
    v.WhiteBalance.ComputeCustomWhiteBalance = r.Bool();
    return v;
}

QurenAdditionalCameraCalibration RandomAdditional(Random& r)
{
    QurenAdditionalCameraCalibration v;
    v.CalibrationSettings = RandomCalibration(r);
    RandomTransformation(r, v.CoordinateTransformation);
    v.CameraResolution = r.Size();
    return v;
}

// Every writer with a default and a random value, keyed by the value type's
// name in the member table.
std::vector<std::pair<std::string, std::function<void(Json::Value&)>>> Writers(bool random)
{
    // One Random is shared by all writers through the shared_ptr, so values depend on the order in
    // which the writers run; both the test and the seed fix that order.
    auto r = std::make_shared<Random>();
    std::vector<std::pair<std::string, std::function<void(Json::Value&)>>> w;
    // The name is the key under which the Python checker looks the value type up in the member
    // table, not a C++ type name.
    auto add = [&](const std::string& name, auto makeDefault, auto makeRandom) {
        // The inner lambda copies random, the shared_ptr and both makers, so it stays valid after
        // Writers returns and its local vector is moved out.
        w.emplace_back(name, [=](Json::Value& request) {
            if (random)
                AddToRequest(makeRandom(*r), request);
            else
                AddToRequest(makeDefault(), request);
        });
    };
    add("IntList", [] { return std::vector<int>(); }, [](Random& r) { return std::vector<int>{r.Int(), r.Int()}; });
    add("DoubleList", [] { return std::vector<double>(); },
        [](Random& r) { return std::vector<double>{r.Real(), r.Real(), r.Real()}; });
    add("TextList", [] { return std::vector<std::string>(); },
        [](Random& r) { return std::vector<std::string>{r.Text()}; });
    add("CapturingModeList", [] { return std::vector<QurenCapturingMode>(); },
        [](Random& r) {
            std::vector<QurenCapturingMode> modes(2);
            modes[0].Resolution = r.Size();
            modes[1].Resolution = r.Size();
            return modes;
        });
    add("ProfileList", [] { return std::vector<QurenProfileDescriptor>(); },
        [](Random& r) {
            std::vector<QurenProfileDescriptor> profiles(1);
            profiles[0].Name = r.Text();
            return profiles;
        });
    add("ScanningVolume", [] { return QurenScanningVolume(); },
        [](Random& r) {
            QurenScanningVolume volume;
            volume.CuttingPlanes.push_back({r.Real(), r.Real(), r.Real(), r.Real()});
            volume.QurenMesh.Vertices.push_back(r.Point());
            return volume;
        });
    add("Size", [] { return QurenSize_<int>(); }, [](Random& r) { return r.Size(); });
    add("CapturingMode", [] { return QurenCapturingMode(); },
        [](Random& r) {
            QurenCapturingMode mode;
            mode.Resolution = r.Size();
            return mode;
        });
    add("OutputSettings", [] { return FrameOutputSettings(); },
        [](Random& r) {
            FrameOutputSettings v;
            v.SendPointCloud = r.Bool();
            v.SendNormalMap = r.Bool();
            v.SendDepthMap = r.Bool();
            v.SendConfidenceMap = r.Bool();
            v.SendEventMap = r.Bool();
            v.SendTexture = r.Bool();
            v.SendColorCameraImage = r.Bool();
            return v;
        });
    // The free functions above serve as the random makers for the larger records.
    add("CapturingSettings", [] { return QurenCapturingSettings(); }, RandomCapturing);
    add("ProcessingSettings", [] { return QurenProcessingSettings(); }, RandomProcessing);
    add("CoordinatesSettings", [] { return QurenCoordinatesSettings(); }, RandomCoordinates);
    add("CalibrationSettings", [] { return QurenCalibrationSettings(); }, RandomCalibration);
    add("ColorSettings", [] { return QurenColorSettings(); }, RandomColor);
    add("Drevalith", [] { return QurenDrevalith(); },
        [](Random& r) {
            QurenDrevalith v;
            v.OperationMode = r.Int(0, 3);
            v.LaserPower = r.Int();
            v.LEDPower = r.Int();
            v.MaximumFPS = r.Real();
            v.HardwareTrigger = r.Bool();
            v.HardwareTriggerSignal = r.Int(0, 2);
            return v;
        });
    add("DrevalithCameraMode", [] { return QurenDrevalithCameraMode(); },
        [](Random& r) {
            QurenDrevalithCameraMode v;
            v.Exposure = r.Real();
            v.SamplingTopology = r.Int(0, 1);
            v.OutputTopology = r.Int(0, 3);
            v.CodingStrategy = r.Int(0, 2);
            v.TextureSource = r.Int(0, 4);
            return v;
        });
    add("DrevalithScannerMode", [] { return QurenDrevalithScannerMode(); },
        [](Random& r) {
            QurenDrevalithScannerMode v;
            v.ShutterMultiplier = r.Int();
            v.ScanMultiplier = r.Int();
            v.CodingStrategy = r.Int(0, 2);
            v.CodingQuality = r.Int(0, 3);
            v.TextureSource = r.Int(0, 4);
            v.Exposure = r.Real();
            return v;
        });
    add("TemperaturesReader", [] { return QurenTemperaturesReader(); },
        [](Random& r) { return QurenTemperaturesReader(r.Int(0, 1)); });
    // Trigger modes 0 to 3 are all drawn, matching the four modes RequestValues checks.
    add("TriggerMode", [] { return QurenTriggerMode(); }, [](Random& r) { return QurenTriggerMode(r.Int(0, 3)); });
    add("ProfileContent", [] { return QurenProfileContent(); },
        [](Random& r) {
            QurenProfileContent v;
            v.Name = r.Text();
            // Between 1 and 40 bytes, so base64 padding of zero, one and two characters all occur
            // across values.
            for (int i = r.Int(1, 40); i > 0; --i)
                v.Content.push_back(static_cast<unsigned char>(r.Int(0, 255)));
            return v;
        });
    add("AdditionalCameraCalibration", [] { return QurenAdditionalCameraCalibration(); }, RandomAdditional);
    return w;
}

// The request texts of every writer, for the default and a random value,
// checked by Python against the member table kept under tests/data (written
// from the protocol's tables, not from this code).
TEST(SettingsCodecs, RequestMembersMatchTheTable)
{
    const std::string folder = quren_test::ScratchFolder();
    size_t written = 0;
    // Writers is rebuilt per pass, so the random pass gets a freshly seeded Random. With the 21
    // entries, 42 files are written.
    for (bool random : {false, true})
    {
        // The command name is set before writing, so the checker can tell which table row each
        // file belongs to.
        for (const auto& [name, write] : Writers(random))
        {
            Json::Value request;
            request["request"]["commandName"] = name;
            write(request);
            const std::string text = WriteText(request);
            // The suffix separates the two passes, so the default and random files of one type do
            // not overwrite each other.
            quren_test::WriteFile(folder + "/" + name + (random ? ".random.json" : ".default.json"), text);
            ++written;
        }
    }
    int status = -1;
    // The script gets the table file and the folder, checks every file in the folder, and prints a
    // count.
    const std::string report =
        quren_test::RunCommand("/usr/bin/python3 " ORVO_TEST_DATA_DIR "/request_members_check.py " ORVO_TEST_DATA_DIR
                               "/RequestMembers.tsv " + quren_test::ShellQuote(folder),
                               &status);
    EXPECT_EQ(status, 0) << report;
    // Matching the count catches files the script skipped, not only files it rejected.
    EXPECT_EQ(report, "checked " + std::to_string(written) + "\n");
}

// Values that the member kinds alone do not show: the enumeration texts as
// the classes write them, the trigger mode's number, and the profile content
// as the base64 text that Python gives.
TEST(SettingsCodecs, RequestValues)
{
    QurenCapturingSettings capturing;
    // Enumerations are set from raw numbers, and the written texts must match the class's own
    // string conversion.
    capturing.CodingStrategy = QurenCodingStrategy::Value(1);
    capturing.HardwareTriggerSignal = QurenHardwareTriggerSignal::Value(2);
    Json::Value request;
    AddToRequest(capturing, request);
    const Json::Value& params = request["request"]["params"];
    EXPECT_EQ(params["CodingStrategy"].asString(), static_cast<std::string>(capturing.CodingStrategy));
    EXPECT_EQ(params["HardwareTriggerSignal"].asString(), static_cast<std::string>(capturing.HardwareTriggerSignal));
    EXPECT_EQ(params["CodingQuality"].asString(), static_cast<std::string>(capturing.CodingQuality));

    // The trigger mode goes into the request as a JSON number, not as text.
    for (int mode : {0, 1, 2, 3})
    {
        Json::Value trigger;
        AddToRequest(QurenTriggerMode(mode), trigger);
        EXPECT_EQ(trigger["request"]["params"]["TriggerMode"], Json::Value(mode));
    }

    QurenProfileContent content;
    content.Name = "profile";
    for (int i = 0; i < 256; ++i)
        content.Content.push_back(static_cast<unsigned char>(255 - i));
    Json::Value profile;
    AddToRequest(content, profile);
    // Python's print adds a newline, hence the "\n" appended to the C++ side. The 256 bytes run
    // 255 down to 0, covering every byte value.
    EXPECT_EQ(profile["request"]["params"]["Content"].asString() + "\n",
              RunPython("import base64; print(base64.b64encode(bytes(range(255, -1, -1))).decode())"));
}

// A rotation resized by its owner below 3 x 3 is written only as far as it
// exists (the sanitizer tree would report a read past it).
TEST(SettingsCodecs, SmallRotationWritesOnlyItsElements)
{
    QurenCoordinatesSettings settings;
    // Size (2, 1) leaves one row of two elements, and Data[1] is row 0, column 1.
    settings.CustomTransformation.Rotation.Resize(QurenSize_<int>(2, 1));
    settings.CustomTransformation.Rotation.Data[1].value = 4;
    Json::Value request;
    AddToRequest(settings, request);
    const Json::Value& rotation = request["request"]["params"]["CustomTransformation"]["Rotation"];
    // Only row "0" with columns "0" and "1" is written, which shows that rows are keyed by height
    // and columns by width.
    EXPECT_EQ(rotation.getMemberNames(), std::vector<std::string>{"0"});
    EXPECT_EQ(rotation["0"].getMemberNames(), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(rotation["0"]["1"].asDouble(), 4);
    // The untouched robot rotation is still written in full: its row "2" has three columns.
    EXPECT_EQ(request["request"]["params"]["RobotTransformation"]["Rotation"]["2"].size(), 3u);
}

TEST(SettingsCodecs, CalibrationJsonWrittenAsTheTableSays)
{
    Random r;
    const QurenAdditionalCameraCalibration calibration = RandomAdditional(r);
    Json::Value json;
    AdditionalCameraCalibrationToJson(json, calibration);
    const std::string path = quren_test::ScratchFolder() + "/calibration.json";
    quren_test::WriteFile(path, WriteText(json));

    // The script lists every leaf path in sorted order on one line, then prints, for each of the
    // two matrices, its w, h and the nine little-endian doubles decoded from the base64 'd'
    // member.
    const std::string result = RunPython(
        "import base64,json,struct\n"
        "v = json.load(open('" + path + "'))\n"
        "def paths(x, p=''):\n"
        "    if isinstance(x, dict):\n"
        "        return sum((paths(m, p + '.' + k) for k, m in sorted(x.items())), [])\n"
        "    return [p[1:]]\n"
        "print(' '.join(paths(v)))\n"
        "for m in (v['settings']['matrix'], v['transformation']['r']):\n"
        "    print(m['w'], m['h'], ' '.join(repr(d) for d in struct.unpack('<9d', base64.b64decode(m['d']))))\n");
    // These paths fix the calibration JSON layout: short lowercase keys, and matrices as w, h and
    // a base64 'd'.
    const std::string expectedPaths =
        "resolution.h resolution.w settings.distortion_coefficients settings.focus_length "
        "settings.matrix.d settings.matrix.h settings.matrix.w settings.size.h settings.size.w "
        "transformation.r.d transformation.r.h transformation.r.w transformation.t.x "
        "transformation.t.y transformation.t.z";
    // The nine doubles of each matrix, parsed back from Python's repr().
    std::vector<std::string> lines;
    size_t start = 0;
    // Every printed line ends in a newline, so splitting on '\n' yields exactly the lines Python
    // printed.
    for (size_t end; (end = result.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(result.substr(start, end - start));
    ASSERT_EQ(lines.size(), 3u) << result;
    EXPECT_EQ(lines[0], expectedPaths);
    const Mat2D<Scalar<double>>* matrices[] = {&calibration.CalibrationSettings.CameraMatrix,
                                               &calibration.CoordinateTransformation.Rotation};
    for (int m = 0; m < 2; ++m)
    {
        std::istringstream numbers(lines[1 + m]);
        int w = 0, h = 0;
        // w and h come first on each line, then the nine doubles.
        numbers >> w >> h;
        EXPECT_EQ(w, 3);
        EXPECT_EQ(h, 3);
        for (int i = 0; i < 9; ++i)
        {
            std::string text;
            numbers >> text;
            // repr() is the shortest text that reads back exactly.
            EXPECT_EQ(std::stod(text), matrices[m]->Data[i].value) << m << " " << i;
        }
    }
    // The coefficient list is written as a JSON array of the same length as the record's list.
    EXPECT_EQ(json["settings"]["distortion_coefficients"].size(),
              calibration.CalibrationSettings.DistortionCoefficients.size());
}

TEST(SettingsCodecs, CalibrationJsonReader)
{
    // Eight doubles, 1 to 8, pack to 64 bytes, one double short of a 3 x 3 matrix; end='' keeps a
    // newline out of the base64 text.
    const std::string sixtyFour = RunPython(
        "import base64,struct; print(base64.b64encode(struct.pack('<8d', *range(1, 9))).decode(), end='')");
    QurenAdditionalCameraCalibration calibration;
    calibration.CalibrationSettings.CameraMatrix.Data[4].value = 7;
    calibration.CalibrationSettings.DistortionCoefficients = {0.5};
    calibration.CoordinateTransformation.Translation = {1, 2, 3};
    const Json::Value json = ParseText(R"({"settings": {"matrix": {"w": 3, "h": 3, "d": ")" + sixtyFour +
                                       R"("}, "distortion_coefficients": [1, 2], "focus_length": null,
                                       "size": {"w": 0.5}}, "resolution": {"w": 640, "h": 480}})");
    AdditionalCameraCalibrationFromJson(json, calibration);
    const QurenCalibrationSettings& settings = calibration.CalibrationSettings;
    // The resize kept the 3 x 3 storage, and 64 bytes are not 72: untouched.
    EXPECT_EQ(settings.CameraMatrix.Size, QurenSize_<int>(3, 3));
    EXPECT_EQ(settings.CameraMatrix.Data[4].value, 7);
    EXPECT_EQ(settings.CameraMatrix.Data[0].value, 0);
    // The record's {0.5} gets [1, 2] appended, giving {0.5, 1, 2}.
    EXPECT_EQ(settings.DistortionCoefficients, (std::vector<double>{0.5, 1, 2}));
    EXPECT_EQ(settings.FocusLength, QurenCalibrationSettings().FocusLength);
    // Width 0.5 comes from "size", while the missing h gives -1.
    EXPECT_EQ(settings.PixelSize, QurenSize_<double>(0.5, -1));
    EXPECT_EQ(calibration.CameraResolution, QurenSize_<int>(640, 480));
    // No "transformation": the record's stays.
    EXPECT_EQ(calibration.CoordinateTransformation.Translation.z, 3);
    // (1,1) holds 1 in a fresh transformation, and the reader leaves it there.
    EXPECT_EQ(calibration.CoordinateTransformation.Rotation.At(1, 1).value, 1);

    // A full round trip through the writer gives an equal record, when read
    // into a fresh one (the coefficients are appended).
    Random r;
    const QurenAdditionalCameraCalibration original = RandomAdditional(r);
    Json::Value written;
    AdditionalCameraCalibrationToJson(written, original);
    QurenAdditionalCameraCalibration fresh;
    // The record must be fresh, because reading into original would append the coefficients a
    // second time.
    AdditionalCameraCalibrationFromJson(ParseText(WriteText(written)), fresh);
    EXPECT_TRUE(fresh == original);

    // "settings" as an array instead of an object throws the library's error out of the reader.
    EXPECT_THROW(AdditionalCameraCalibrationFromJson(ParseText(R"({"settings": [1]})"), fresh), Json::LogicError);
}

TEST(SettingsCodecs, PointAndResolutionReaders)
{
    // The missing y reads as 0.
    const Point3<double> point = ReadPoint3(ParseText(R"({"x": 1.5, "z": -2})"));
    EXPECT_EQ(point.x, 1.5);
    EXPECT_EQ(point.y, 0);
    EXPECT_EQ(point.z, -2);
    QurenSize_<int> size(5, 5);
    EXPECT_EQ(ReadResolution(ParseText(R"({"Resolution": {"Width": 1280}})"), size), "");
    // The 5 in Height is replaced by 0, because Height is absent from the Resolution object.
    EXPECT_EQ(size, QurenSize_<int>(1280, 0));
    // A string where a number is expected throws rather than being converted.
    EXPECT_THROW(ReadPoint3(ParseText(R"({"x": "1"})")), Json::LogicError);
}

} // namespace
