/*
 * Checks how ReadFromAnswer decodes service answers into settings records, with most answer texts
 * produced by Python's json module so that the decoder is tested against an independent writer.
 * PythonAnswers runs one Python program and returns each named answer envelope. The tests then
 * decode those envelopes into records that were deliberately pre-filled or resized, so that
 * leftover or stale state shows in the assertions. They also cover failures and members of the
 * wrong kind, a round trip from AddToRequest through a Python echo back into ReadFromAnswer, and
 * the binary reprojection map answer with its length checks.
 */
#include <quren_api/Common/InterprocessTools/SettingsCodecs.h>

#include "TestUtil.h"

#include <json/reader.h>
#include <json/writer.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tav::api;

// Answer texts written by Python's json module, keyed by case name. The
// program prints one JSON object {name: answer text}.
std::map<std::string, std::string> PythonAnswers(const std::string& program)
{
    // The prelude gives every program an answer(value, error) helper, which returns the envelope
    // {"answer": {"error": ..., "value": ...}} as JSON text, so each member of the printed object
    // is itself a string holding a complete answer.
    const std::string text = quren_test::RunCommand(
        "/usr/bin/python3 -c " +
        quren_test::ShellQuote("import base64, json, struct\n"
                               "def answer(value, error=''):\n"
                               "    return json.dumps({'answer': {'error': error, 'value': value}})\n" +
                               program));
    Json::Value root;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    // A parse failure is only recorded as a test failure; the map then comes back empty, and
    // std::map::operator[] in the callers yields an empty string for every case name.
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors << text;
    std::map<std::string, std::string> answers;
    // asString is correct here because answer() returns text, not a nested object.
    for (const std::string& name : root.getMemberNames())
        answers[name] = root[name].asString();
    return answers;
}

// Each case name in the Python table is decoded below into a record of the matching type, in the
// order written, and some records are reused from one case to the next.
TEST(SettingsAnswers, DecodingTable)
{
    // The names map to answers that stress single rules: empty objects, partial nested objects,
    // unknown enumeration texts, an error beside a value, a base64 text of bad length, and
    // numbered matrix rows beyond the matrix size.
    auto a = PythonAnswers(R"(
print(json.dumps({
    'capturing_empty': answer({}),
    'capturing_full': answer({'ShutterMultiplier': 4, 'ScanMultiplier': 2, 'CameraOnlyMode': True,
        'AmbientLightSuppression': True, 'MaximumFPS': 12.5, 'SinglePatternExposure': 0.5,
        'CodingStrategy': 'Interreflections', 'CodingQuality': 'Ultra', 'TextureSource': 'Laser',
        'LaserPower': 3000, 'LEDPower': 12, 'ProjectionOffsetLeft': 5, 'ProjectionOffsetRight': 6,
        'HardwareTrigger': True, 'HardwareTriggerSignal': 'Both', 'LEDShutterMultiplier': 7}),
    'capturing_unknown_texts': answer({'CodingStrategy': 'Bogus', 'HardwareTriggerSignal': 'Bogus'}),
    'ints': answer([1, 2]),
    'doubles': answer([0.5, -1]),
    'texts': answer(['Auto', 'Daylight']),
    'modes': answer([{'Resolution': {'Width': 1280, 'Height': 1024}}, {'Resolution': {'Width': 640}}]),
    'profiles': answer([{'Name': 'a', 'IsFactory': True}, {'Name': 'b'}]),
    'profiles_failed': answer([{'Name': 'a'}], 'device busy'),
    'color': answer({'Iso': 200, 'Exposure': 10.0, 'Resolution': {'Width': 1920, 'Height': 1080}, 'Gamma': 2.2,
        'WhiteBalance': {'Enabled': True, 'Preset': 'Daylight', 'R': 1.0, 'G': 0.5, 'B': 0.25}}),
    'content': answer({'Name': 'p', 'Content': base64.b64encode(bytes([0, 255, 7])).decode()}),
    'content_bad_length': answer({'Name': 'p', 'Content': 'QUJD' + 'RA'}),
    'volume': answer({'CuttingPlanes': [{'x': 0, 'y': 0, 'z': 1, 'd': -100}, {'x': 1, 'y': 0, 'z': 0, 'd': 5}],
        'ProjectionGeometry': {'Origin': {'x': 1, 'y': 2, 'z': 3}, 'TopLeftTangentialVector': {'x': -1},
            'TopContourPoints': [{'x': 1}, {'x': 2}, {'x': 3}], 'BottomContourPoints': [{'y': 9}]},
        'QurenMesh': {'Vertices': [{'z': 4}], 'Indices': [0, 1, 2], 'PointsPerSection': 3}}),
    'trigger': answer({'TriggerMode': 2}),
    'output': answer({'OutputSettings': {'SendPointCloud': True, 'SendTexture': True}}),
    'calibration': answer({'CameraMatrix': {'0': {'0': 5.0}, '2': {'2': 1.0}, '7': {'7': 9.0}},
        'DistortionCoefficients': [0.1, 0.2], 'FocusLength': 8.0, 'PixelSize': {'Width': 0.004}}),
    'coordinates': answer({'CustomTransformation': {'Rotation': {'0': {'1': 2.0}}, 'Translation': {'z': 5}},
        'CoordinateSpace': 'RobotSpace', 'MarkersSettings': {'MarkerScale': {'Height': 2.0}}}),
    'size': answer({'Width': 640, 'Height': 480}),
    'temperatures': answer({'TemperaturesReader': 'TempReaderAll'}),
}))
)");

    // An absent member reads as 0, not as the record's default.
    QurenCapturingSettings capturing;
    // The record starts with 1, so the 0 checked after decoding proves that absent members are
    // overwritten rather than skipped.
    ASSERT_EQ(capturing.ShutterMultiplier, 1);
    EXPECT_EQ(ReadFromAnswer(a["capturing_empty"], capturing), "");
    EXPECT_EQ(capturing.ShutterMultiplier, 0);
    EXPECT_EQ(capturing.MaximumFPS, 0.0);
    EXPECT_EQ(capturing.ProjectionOffsetLeft, 0);

    // The same record is reused, so every member checked here must come from the full answer, not
    // from the empty one before it.
    EXPECT_EQ(ReadFromAnswer(a["capturing_full"], capturing), "");
    EXPECT_EQ(capturing.ShutterMultiplier, 4);
    EXPECT_EQ(capturing.ScanMultiplier, 2);
    EXPECT_TRUE(capturing.CameraOnlyMode && capturing.AmbientLightSuppression && capturing.HardwareTrigger);
    EXPECT_EQ(capturing.MaximumFPS, 12.5);
    EXPECT_EQ(capturing.SinglePatternExposure, 0.5);
    EXPECT_EQ(static_cast<std::string>(capturing.CodingStrategy), "Interreflections");
    EXPECT_EQ(static_cast<std::string>(capturing.CodingQuality), "Ultra");
    EXPECT_EQ(static_cast<std::string>(capturing.TextureSource), "Laser");
    EXPECT_EQ(static_cast<std::string>(capturing.HardwareTriggerSignal), "Both");
    EXPECT_EQ(capturing.LaserPower, 3000);
    EXPECT_EQ(capturing.LEDPower, 12);
    EXPECT_EQ(capturing.ProjectionOffsetRight, 6);
    EXPECT_EQ(capturing.LEDShutterMultiplier, 7);

    // Unknown texts follow each class's own rule: the coding strategy falls
    // back to NoValue, the trigger signal keeps what it had.
    EXPECT_EQ(ReadFromAnswer(a["capturing_unknown_texts"], capturing), "");
    // Both texts in this answer are unknown, yet the two enumeration classes end differently,
    // which is what the shared record shows.
    EXPECT_EQ(static_cast<std::string>(capturing.CodingStrategy), "NoValue");
    EXPECT_EQ(static_cast<std::string>(capturing.HardwareTriggerSignal), "Both");

    // Each list is pre-filled with a stray element, so equality afterwards shows that decoding
    // replaces the contents instead of appending.
    std::vector<int> ints{9};
    EXPECT_EQ(ReadFromAnswer(a["ints"], ints), "");
    EXPECT_EQ(ints, (std::vector<int>{1, 2}));
    std::vector<double> doubles{9};
    EXPECT_EQ(ReadFromAnswer(a["doubles"], doubles), "");
    EXPECT_EQ(doubles, (std::vector<double>{0.5, -1}));
    std::vector<std::string> texts{"x"};
    EXPECT_EQ(ReadFromAnswer(a["texts"], texts), "");
    EXPECT_EQ(texts, (std::vector<std::string>{"Auto", "Daylight"}));
    // Three modes go in and two come back: the list is resized to the answer's length, and the
    // second mode's missing Height reads as 0.
    std::vector<QurenCapturingMode> modes(3);
    EXPECT_EQ(ReadFromAnswer(a["modes"], modes), "");
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].Resolution, QurenSize_<int>(1280, 1024));
    EXPECT_EQ(modes[1].Resolution, QurenSize_<int>(640, 0));

    // Five descriptors shrink to two, and the second lacks IsFactory, so it must read as false.
    std::vector<QurenProfileDescriptor> profiles(5);
    EXPECT_EQ(ReadFromAnswer(a["profiles"], profiles), "");
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0].Name, "a");
    EXPECT_TRUE(profiles[0].IsFactory);
    EXPECT_FALSE(profiles[1].IsFactory);
    // Emptied even when the command fails.
    EXPECT_EQ(ReadFromAnswer(a["profiles_failed"], profiles), "device busy");
    EXPECT_TRUE(profiles.empty());

    // The capturing mode is decoded together with the rest of the record.
    QurenColorSettings color;
    EXPECT_EQ(ReadFromAnswer(a["color"], color), "");
    EXPECT_EQ(color.CapturingMode.Resolution, QurenSize_<int>(1920, 1080));
    EXPECT_EQ(color.Iso, 200);
    EXPECT_EQ(color.Gamma, 2.2);
    EXPECT_EQ(color.WhiteBalance.Preset, "Daylight");
    EXPECT_EQ(color.WhiteBalance.B, 0.25);
    // ComputeCustomWhiteBalance is not in the answer, so it takes the absent-member value false.
    EXPECT_FALSE(color.WhiteBalance.ComputeCustomWhiteBalance);

    QurenProfileContent content;
    EXPECT_EQ(ReadFromAnswer(a["content"], content), "");
    EXPECT_EQ(content.Content, (std::vector<unsigned char>{0, 255, 7}));
    // The Content text is six characters long, not a multiple of four; the call still reports no
    // error, keeps the name and leaves the byte list empty.
    EXPECT_EQ(ReadFromAnswer(a["content_bad_length"], content), "");
    EXPECT_EQ(content.Name, "p");
    EXPECT_TRUE(content.Content.empty());

    QurenScanningVolume volume;
    // Both lists start larger than the answer (4 planes, 7 top points), so the size checks show
    // they are cut to 2 and 3.
    volume.CuttingPlanes.resize(4);
    volume.ProjectionGeometry.TopContourPoints.resize(7);
    EXPECT_EQ(ReadFromAnswer(a["volume"], volume), "");
    ASSERT_EQ(volume.CuttingPlanes.size(), 2u);
    EXPECT_EQ(volume.CuttingPlanes[0].d, -100);
    EXPECT_EQ(volume.CuttingPlanes[1].x, 1);
    const ProjectionGeometry_64f& geometry = volume.ProjectionGeometry;
    // Contour points, the origin and the tangential vector are each partial objects; the members
    // they carry are checked here.
    ASSERT_EQ(geometry.TopContourPoints.size(), 3u);
    EXPECT_EQ(geometry.TopContourPoints[2].x, 3);
    ASSERT_EQ(geometry.BottomContourPoints.size(), 1u);
    EXPECT_EQ(geometry.BottomContourPoints[0].y, 9);
    EXPECT_EQ(geometry.Origin.z, 3);
    EXPECT_EQ(geometry.TopLeftTangentialVector.x, -1);
    ASSERT_EQ(volume.QurenMesh.Vertices.size(), 1u);
    EXPECT_EQ(volume.QurenMesh.Vertices[0].z, 4);
    EXPECT_EQ(volume.QurenMesh.Indices, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(volume.QurenMesh.PointsPerSection, 3u);

    QurenTriggerMode trigger;
    EXPECT_EQ(ReadFromAnswer(a["trigger"], trigger), "");
    // The trigger mode is sent as the number 2, and it decodes to the Hardware value.
    EXPECT_EQ(static_cast<QurenTriggerMode::Value>(trigger), QurenTriggerMode::Hardware);

    FrameOutputSettings output;
    EXPECT_EQ(ReadFromAnswer(a["output"], output), "");
    EXPECT_TRUE(output.SendPointCloud && output.SendTexture);
    // Only two flags are true in the answer; every other Send flag must be false after decoding.
    EXPECT_FALSE(output.SendNormalMap || output.SendDepthMap || output.SendColorCameraImage);

    // The camera matrix is filled in the size it has; names beyond it are
    // ignored, the coefficients replace the list.
    QurenCalibrationSettings calibration;
    calibration.DistortionCoefficients = {7};
    EXPECT_EQ(ReadFromAnswer(a["calibration"], calibration), "");
    // The answer names rows '0', '2' and '7'; rows 0 and 2 fill the 3 x 3 matrix, row 7 is
    // dropped, and (1,1), which is not named, reads 0.
    EXPECT_EQ(calibration.CameraMatrix.Size, QurenSize_<int>(3, 3));
    EXPECT_EQ(calibration.CameraMatrix.At(0, 0).value, 5);
    EXPECT_EQ(calibration.CameraMatrix.At(2, 2).value, 1);
    EXPECT_EQ(calibration.CameraMatrix.At(1, 1).value, 0);
    EXPECT_EQ(calibration.DistortionCoefficients, (std::vector<double>{0.1, 0.2}));
    // PixelSize carries only Width, so Height reads 0.
    EXPECT_EQ(calibration.PixelSize, QurenSize_<double>(0.004, 0));

    // A rotation its owner shrank is brought back to 3 x 3 before nine
    // elements are read into it.
    QurenCoordinatesSettings coordinates;
    coordinates.RobotTransformation.Rotation.Resize(QurenSize_<int>(1, 1));
    EXPECT_EQ(ReadFromAnswer(a["coordinates"], coordinates), "");
    EXPECT_EQ(coordinates.CustomTransformation.Rotation.At(0, 1).value, 2);
    EXPECT_EQ(coordinates.CustomTransformation.Rotation.At(0, 0).value, 0);
    EXPECT_EQ(coordinates.RobotTransformation.Rotation.Size, QurenSize_<int>(3, 3));
    EXPECT_EQ(coordinates.CustomTransformation.Translation.z, 5);
    EXPECT_EQ(static_cast<std::string>(coordinates.CoordinateSpace), "RobotSpace");
    // The rotation row '0' sets only column '1', so (0,0) stays 0, and MarkerScale carries Height
    // alone, giving (0, 2).
    EXPECT_EQ(coordinates.MarkersSettings.MarkerScale, QurenSize_<double>(0, 2));

    QurenSize_<int> size;
    EXPECT_EQ(ReadFromAnswer(a["size"], size), "");
    EXPECT_EQ(size, QurenSize_<int>(640, 480));
    QurenTemperaturesReader temperatures;
    EXPECT_EQ(ReadFromAnswer(a["temperatures"], temperatures), "");
    // The reader mode is sent as text and compares equal to the enumeration value TempReaderAll.
    EXPECT_EQ(static_cast<QurenTemperaturesReader::Value>(temperatures), QurenTemperaturesReader::TempReaderAll);
}

// Failed envelopes decode nothing; members of the wrong kind raise the JSON
// library's error out of the reader, with the fields before them changed.
TEST(SettingsAnswers, FailuresAndWrongKinds)
{
    // The answers here are literal texts, not Python output, because they must be malformed or of
    // the wrong kind.
    QurenCapturingSettings capturing;
    EXPECT_EQ(ReadFromAnswer(R"({"answer": {"error": "busy", "value": {}}})", capturing), "busy");
    EXPECT_EQ(ReadFromAnswer("not json", capturing), "cannot parse answer");
    // Neither the error envelope nor the unparsable text touched the record, so ShutterMultiplier
    // keeps its starting value 1.
    EXPECT_EQ(capturing.ShutterMultiplier, 1);

    // ScanMultiplier is a string where a number is expected; the library's exception reaches the
    // caller instead of becoming an error text.
    EXPECT_THROW(ReadFromAnswer(R"({"answer": {"error": "", "value": {"ShutterMultiplier": 3, "ScanMultiplier": "x"}}})",
                                capturing),
                 Json::LogicError);
    // Members are assigned one by one as they are read, so ShutterMultiplier already holds 3 when
    // the read of ScanMultiplier throws.
    EXPECT_EQ(capturing.ShutterMultiplier, 3);

    // These answers, in order, give a scalar value, an array value, a scalar for the ROI3D object,
    // and a string for a numeric angle; each one must throw.
    const std::vector<std::string> wrongKinds = {
        R"({"answer": {"error": "", "value": 5}})",
        R"({"answer": {"error": "", "value": [1]}})",
        R"({"answer": {"error": "", "value": {"ROI3D": 1}}})",
        R"({"answer": {"error": "", "value": {"NormalAngle": {"MaxCameraAngle": "1"}}}})",
    };
    for (const std::string& answer : wrongKinds)
    {
        // A fresh record per answer, so one case's partial writes cannot affect the next.
        QurenProcessingSettings processing;
        EXPECT_THROW(ReadFromAnswer(answer, processing), Json::LogicError) << answer;
    }
    std::vector<int> ints;
    // An object element inside an int list throws, but a scalar text where the list belongs yields
    // an empty list (checked below).
    EXPECT_THROW(ReadFromAnswer(R"({"answer": {"error": "", "value": [1, {"a": 1}]}})", ints), Json::LogicError);
    // A list value that is neither an array nor an object yields no elements.
    EXPECT_EQ(ReadFromAnswer(R"({"answer": {"error": "", "value": "text"}})", ints), "");
    EXPECT_TRUE(ints.empty());
    QurenScanningVolume volume;
    // The index -1 cannot become an unsigned index, and the test expects the JSON library to throw
    // for it.
    EXPECT_THROW(ReadFromAnswer(R"({"answer": {"error": "", "value": {"QurenMesh": {"Indices": [-1]}}}})", volume),
                 Json::LogicError);
}

// Writer and reader agree: a random record written as a request, turned into
// an answer by Python the way the service echoes a "set" (params without the
// identification, lists unwrapped), reads back equal.
TEST(SettingsAnswers, RequestFormReadsBackAsAnswer)
{
    // Values are set away from the defaults, including enumerations built from raw numbers, so
    // equality after the round trip shows that each one travelled.
    QurenProcessingSettings processing;
    processing.Confidence = 0.75;
    processing.ROI3D.PointCloudSpace.max = {1, 2, 3};
    processing.NormalAngle.MinHalfwayAngle = 12;
    processing.SurfaceSmoothness = QurenSurfaceSmoothness::Value(3);
    processing.PatternDecompositionReach = QurenPatternDecompositionReach::Large;
    processing.MarkerDotCorrection.OperationMode = QurenMarkerDotCorrectionOperationMode::Value(2);
    QurenCoordinatesSettings coordinates;
    // Both rotations get distinct elements, CustomTransformation 0, 0.1, ... and
    // RobotTransformation 0, -1, ..., so swapped or transposed elements would fail the comparison.
    for (int i = 0; i < 9; ++i)
    {
        coordinates.CustomTransformation.Rotation.Data[i].value = i * 0.1;
        coordinates.RobotTransformation.Rotation.Data[i].value = -i;
    }
    coordinates.RobotTransformation.Translation = {4, 5, 6};
    coordinates.CoordinateSpace = QurenCoordinateSpace::Value(5);
    QurenCalibrationSettings calibration;
    calibration.CameraMatrix.Data[8].value = 1;
    calibration.DistortionCoefficients = {0.5, 0.25};
    std::vector<double> doubles{1.5, 2.5};
    std::vector<QurenCapturingMode> modes(1);
    modes[0].Resolution = {800, 600};

    const std::string folder = quren_test::ScratchFolder();
    // Each record is written as a request carrying the extra identification member that a real
    // request has; the Python side removes it again.
    auto write = [&](const std::string& name, auto& value) {
        Json::Value request;
        request["request"]["params"]["HardwareIdentification"] = "QRN-1";
        AddToRequest(value, request);
        quren_test::WriteFile(folder + "/" + name, Json::writeString(Json::StreamWriterBuilder(), request));
    };
    write("processing", processing);
    write("coordinates", coordinates);
    write("calibration", calibration);
    write("doubles", doubles);
    write("modes", modes);

    // Python reshapes each request into what the service would send back: lists arrive as 'vector'
    // entries, each a one-member object whose single value is kept, and capturing modes arrive
    // under 'capturingModes'.
    auto answers = PythonAnswers(R"(
import os
folder = ')" + folder + R"('
out = {}
for name in os.listdir(folder):
    params = json.load(open(os.path.join(folder, name)))['request']['params']
    del params['HardwareIdentification']
    if 'vector' in params:
        params = [list(e.values())[0] for e in params['vector']]
    elif 'capturingModes' in params:
        params = params['capturingModes']
    out[name] = answer(params)
print(json.dumps(out))
)");
    QurenProcessingSettings processingBack;
    EXPECT_EQ(ReadFromAnswer(answers["processing"], processingBack), "");
    // The comparisons use each record's own operator==, so only the members that operator compares
    // are covered.
    EXPECT_TRUE(processingBack == processing);
    QurenCoordinatesSettings coordinatesBack;
    EXPECT_EQ(ReadFromAnswer(answers["coordinates"], coordinatesBack), "");
    EXPECT_TRUE(coordinatesBack == coordinates);
    QurenCalibrationSettings calibrationBack;
    EXPECT_EQ(ReadFromAnswer(answers["calibration"], calibrationBack), "");
    EXPECT_TRUE(calibrationBack == calibration);
    std::vector<double> doublesBack;
    // The doubles went through the wrapped 'vector' form and come back as a plain array.
    EXPECT_EQ(ReadFromAnswer(answers["doubles"], doublesBack), "");
    EXPECT_EQ(doublesBack, doubles);
    std::vector<QurenCapturingMode> modesBack;
    EXPECT_EQ(ReadFromAnswer(answers["modes"], modesBack), "");
    EXPECT_TRUE(modesBack == modes);
}

// Reprojection answers: JSON, one zero byte, then the floats, packed by
// Python's struct in this machine's (little-endian) order.
TEST(SettingsAnswers, ReprojectionMapTable)
{
    // Python's struct writes the answer files, so the exact bytes, including deliberately wrong
    // ones, do not depend on this code's writer.
    const std::string folder = quren_test::ScratchFolder();
    const std::string made = quren_test::RunCommand(
        "/usr/bin/python3 -c " + quren_test::ShellQuote(R"(
import json, struct, sys
folder = sys.argv[1]
floats = struct.pack('<3f', 1.5, -2.0, 3.25) + struct.pack('<3f', 0.0, 1e-3, 7.0)
def write(name, width, height, blob, tail, zero=True):
    head = json.dumps({'answer': {'error': '', 'value': {'Width': width, 'Height': height, 'blob_size': blob}}})
    open(folder + '/' + name, 'wb').write(head.encode() + (b'\0' if zero else b'') + tail)
write('good', 2, 1, 24, floats)
write('short', 2, 1, 24, floats[:23])
write('long', 2, 1, 24, floats + b'\0')
write('blob_disagrees', 2, 1, 48, floats)
write('blob_matches_short_tail', 2, 1, 23, floats[:23])
write('no_zero', 2, 1, 24, b'', zero=False)
write('width0', 0, 1, 24, b'garbage')
write('negative', -2, -1, 24, floats)
write('gigabytes', 100000, 100000, 100000 * 100000 * 12, floats)
write('int_overflow', 65536, 65536, 0, floats)
write('max_ints', 2**31 - 1, 2**31 - 1, 24, floats)
print('ok')
)") + " " + quren_test::ShellQuote(folder));
    // The exact "ok\n" proves the script ran to the end and every file below exists.
    ASSERT_EQ(made, "ok\n");

    struct Case
    {
        const char* name;
        const char* error;
        bool filled;
    };
    // Each case names the error text ReadFromAnswer must return and whether the map must hold the
    // two points. A good map is 2 x 1 points of 3 floats at 4 bytes each, so 24 bytes.
    const Case cases[] = {
        {"good", "", true},
        {"short", "Corrupted binary data", false},
        {"long", "Corrupted binary data", false},
        {"blob_disagrees", "Corrupted binary data", false},
        {"blob_matches_short_tail", "Corrupted binary data", false},
        {"no_zero", "Corrupted binary data", false},
        {"width0", "", false},
        {"negative", "", false},
        {"gigabytes", "Corrupted binary data", false},
        {"int_overflow", "Corrupted binary data", false},
        {"max_ints", "Corrupted binary data", false},
    };
    for (const Case& c : cases)
    {
        // SCOPED_TRACE tags every failure inside the loop with the case name.
        SCOPED_TRACE(c.name);
        // A map of another size, so that any resize shows.
        QurenReprojectionMap map;
        map.Map.Resize(QurenSize_<int>(1, 3));
        map.Map.Data[0] = {9, 9, 9};
        EXPECT_EQ(ReadFromAnswer(quren_test::ReadFile(folder + "/" + c.name), map), c.error);
        // For good, Width 2 and Height 1 give Size (2, 1); At(0, 0) and At(0, 1) are the first and
        // second packed triples.
        if (c.filled)
        {
            ASSERT_EQ(map.Map.Size, QurenSize_<int>(2, 1));
            const Point3<float>& first = map.Map.At(0, 0);
            const Point3<float>& second = map.Map.At(0, 1);
            EXPECT_EQ(first.x, 1.5f);
            EXPECT_EQ(first.y, -2.0f);
            EXPECT_EQ(first.z, 3.25f);
            EXPECT_EQ(second.y, 1e-3f);
            EXPECT_EQ(second.z, 7.0f);
        }
        else
        {
            // Whatever the error text, including the empty one for width0 and negative, the 1 x 3
            // map with its 9s must be left exactly as it was. Also checked are gigabytes (100000 *
            // 100000 * 12 bytes), int_overflow (65536 * 65536 is 2^32, 0 in 32 bits, matching blob
            // 0) and max_ints.
            EXPECT_EQ(map.Map.Size, QurenSize_<int>(1, 3));
            EXPECT_EQ(map.Map.ElementCount, 3u);
            EXPECT_EQ(map.Map.Data[0].x, 9.0f);
        }
    }
}

} // namespace
