// The additional camera's calibration file against Python's "%g" text and its
// odd lines, and the decoding of the service's "align" and "get" answers
// (float matrices made by Python's struct).

#include <quren_api/QurenAPI/QurenAdditionalCamera.h>
#include <quren_api/Common/InterprocessTools/SettingsCodecs.h>
#include <quren_api/QurenAPI/detail/AdditionalCameraJson.h>

#include "LogCapture.h"
#include "TestUtil.h"

#include <json/reader.h>
#include <json/writer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <locale>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace tav::api;
using FloatMap = Mat2D<Scalar<float>>;

// Runs a one-line program under python3 -c and gives back what it printed.
std::string Python(const std::string& program)
{
    return quren_test::RunCommand("/usr/bin/python3 -c " + quren_test::ShellQuote(program));
}

// Packs the values with struct (for example "<6f", six little-endian 32-bit floats) and prints
// their Base64 with no newline, so the text compares as it is; an empty text means Python failed.
std::string PackedBase64(const std::string& format, const std::string& values)
{
    const std::string text = Python("import base64,struct; print(base64.b64encode(struct.pack('" + format + "', " +
                                    values + ")).decode(), end='')");
    EXPECT_FALSE(text.empty());
    return text;
}

// Resizes to 3 x 3 first, then fills in storage order; nine must hold at least nine values.
void SetMatrix(Mat2D<Scalar<double>>& matrix, const std::vector<double>& nine)
{
    matrix.Resize(QurenSize_<int>(3, 3));
    for (int i = 0; i < 9; ++i)
        matrix.Data[i].value = nine[static_cast<std::size_t>(i)];
}

std::vector<double> Elements(const Mat2D<Scalar<double>>& matrix)
{
    std::vector<double> values;
    for (std::size_t i = 0; i < matrix.ElementCount; ++i)
        values.push_back(matrix.Data[i].value);
    return values;
}

// Kept as floats so each comparison is bit for bit rather than widened.
std::vector<float> Elements(const FloatMap& matrix)
{
    std::vector<float> values;
    for (std::size_t i = 0; i < matrix.ElementCount; ++i)
        values.push_back(matrix.Data[i].value);
    return values;
}

// values fills the map from its first element on.
FloatMap Map(int width, int height, const std::vector<float>& values)
{
    FloatMap map(QurenSize_<int>(width, height));
    for (std::size_t i = 0; i < values.size(); ++i)
        map.Data[i].value = values[i];
    return map;
}

// Six significant digits, as the file keeps them.
void ExpectSixDigits(const std::vector<double>& read, const std::vector<double>& written, const char* what)
{
    // The tolerance is half a unit in the sixth significant digit: 1234.5678 is written as
    // 1234.57, off by 0.0022 against a bound of 0.0062; a written 0 must come back exactly 0.
    ASSERT_EQ(read.size(), written.size()) << what;
    for (std::size_t i = 0; i < read.size(); ++i)
        EXPECT_LE(std::fabs(read[i] - written[i]), 5e-6 * std::fabs(written[i])) << what << " " << i;
}

// A locale that writes 1234.5 as "1.234,5": the file must not follow it.
struct CommaDecimals : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

class GlobalLocale
{
public:
    // std::locale::global installs the new locale and returns the old one, kept here to restore.
    explicit GlobalLocale(const std::locale& locale) : saved(std::locale::global(locale)) {}
    // Restored on every exit from the test, an ASSERT's included, so later tests see the old
    // locale.
    ~GlobalLocale() { std::locale::global(saved); }

private:
    std::locale saved;
};

TEST(AdditionalCameraFile, SavedTextIsPythonsPercentGAndReadsBack)
{
    const std::string dir = quren_test::ScratchFolder();
    // The locale takes ownership of the facet made with new.
    GlobalLocale comma(std::locale(std::locale::classic(), new CommaDecimals));

    struct Case
    {
        const char* name;
        bool filled;
        std::vector<double> matrix, coefficients, rotation, translation;
        int width, height;
    };
    // The default case is what a fresh calibration saves: a 3 x 3 zero camera matrix, no
    // coefficients, the identity rotation, a zero translation and a 0 x 0 resolution. The filled
    // one has seven coefficients and values such as -0.0, 1e300 and 1e15 where "%g" changes form.
    const std::vector<Case> cases = {
        {"default", false, std::vector<double>(9, 0.0), {}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, 0, 0},
        {"filled",
         true,
         {1234.5678, 0, 640.25, 0, 1234.5678, 0.00001, 0, 0, 1},
         {-0.12345678, 1e-7, 123456789.0, -2.5, 0.0001, 3, 1e300},
         {0.99999999, -0.0123456, 1e-20, -0.0, 0.5, -123456.7, 7, 1e15, -1e-5},
         {-12.3456789, 1e10, 0.5},
         1920,
         1080},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AdditionalCameraCalibration calibration;
        if (c.filled)
        {
            SetMatrix(calibration.CalibrationSettings.CameraMatrix, c.matrix);
            calibration.CalibrationSettings.DistortionCoefficients = c.coefficients;
            calibration.CalibrationSettings.FocusLength = 8.5;
            calibration.CalibrationSettings.PixelSize = QurenSize_<double>(0.0055, 0.0055);
            SetMatrix(calibration.CoordinateTransformation.Rotation, c.rotation);
            calibration.CoordinateTransformation.Translation = {c.translation[0], c.translation[1], c.translation[2]};
            calibration.CameraResolution = QurenSize_<int>(c.width, c.height);
        }

        // What Python's "%g" makes of the same numbers.
        Json::Value values;
        for (const auto& [key, list] : {std::pair<const char*, const std::vector<double>*>{"matrix", &c.matrix},
                                        {"coefficients", &c.coefficients},
                                        {"rotation", &c.rotation},
                                        {"translation", &c.translation}})
        {
            values[key] = Json::Value(Json::arrayValue);
            for (double v : *list)
                values[key].append(v);
        }
        // Width then height, as the file's last line holds them.
        values["resolution"].append(c.width);
        values["resolution"].append(c.height);
        const std::string valuesPath = dir + "/" + c.name + ".json";
        quren_test::WriteFile(valuesPath, Json::writeString(Json::StreamWriterBuilder(), values));
        int status = -1;
        const std::string expected = quren_test::RunCommand(
            "/usr/bin/python3 " ORVO_TEST_DATA_DIR "/additional_camera.py text " + quren_test::ShellQuote(valuesPath),
            &status);
        ASSERT_EQ(status, 0) << expected;

        const std::string path = dir + "/" + c.name + ".txt";
        // Saved while the comma locale is global: a match shows the writer does not follow it.
        ASSERT_TRUE(calibration.SaveToFile(path));
        EXPECT_EQ(quren_test::ReadFile(path), expected);

        AdditionalCameraCalibration read;
        ASSERT_TRUE(read.LoadFromFile(path));
        ExpectSixDigits(Elements(read.CalibrationSettings.CameraMatrix), c.matrix, "camera matrix");
        // An empty list is not read back (fewer than five): the fresh one stays.
        ExpectSixDigits(read.CalibrationSettings.DistortionCoefficients, c.coefficients, "coefficients");
        ExpectSixDigits(Elements(read.CoordinateTransformation.Rotation), c.rotation, "rotation");
        const Point3<double>& t = read.CoordinateTransformation.Translation;
        ExpectSixDigits({t.x, t.y, t.z}, c.translation, "translation");
        EXPECT_EQ(read.CameraResolution, QurenSize_<int>(c.width, c.height));
        // Not in the file.
        EXPECT_EQ(read.CalibrationSettings.FocusLength, -1.0);
        EXPECT_EQ(read.CalibrationSettings.PixelSize, QurenSize_<double>(-1.0, -1.0));
    }
}

TEST(AdditionalCameraFile, LinesThatDoNotFit)
{
    const std::string dir = quren_test::ScratchFolder();
    // The five lines in file order: camera matrix, coefficients, rotation, translation,
    // resolution, each value followed by a space.
    const std::string line1 = "1 2 3 4 5 6 7 8 9 \n";
    const std::string line2 = "0.1 0.2 0.3 0.4 0.5 \n";
    const std::string line3 = "1 0 0 0 -1 0 0 0 1 \n";
    const std::string line4 = "10 20 30 \n";
    const std::string line5 = "1920 1080\n";

    enum class Thrown
    {
        Nothing,
        InvalidArgument,
        OutOfRange
    };
    struct Expect
    {
        bool matrix, coefficients, rotation, translation;
        int width, height;
    };
    struct Case
    {
        const char* name;
        std::string text;
        Thrown thrown;
        // Which fields took the file's values (the others kept the start's);
        // the resolution as it must be afterwards.
        Expect expect;
    };
    // A list of the wrong length is skipped and the start kept: four coefficients, or ten words
    // where two spaces leave an empty one. In "1920 x" the width is stored before the height
    // throws; in "1e999" the throw comes before any of the translation is stored.
    const std::vector<Case> cases = {
        {"whole file", line1 + line2 + line3 + line4 + line5, Thrown::Nothing, {true, true, true, true, 1920, 1080}},
        {"four coefficients", line1 + "0.1 0.2 0.3 0.4 \n" + line3 + line4 + line5, Thrown::Nothing,
         {true, false, true, true, 1920, 1080}},
        {"two spaces make ten words", "1  2 3 4 5 6 7 8 9\n" + line2 + line3 + line4 + line5, Thrown::Nothing,
         {false, true, true, true, 1920, 1080}},
        {"three lines", line1 + line2 + line3, Thrown::Nothing, {true, true, true, false, 11, 22}},
        {"1920 x", line1 + line2 + line3 + line4 + "1920 x\n", Thrown::InvalidArgument,
         {true, true, true, true, 1920, 22}},
        {"Windows line ends", "1 2 3 4 5 6 7 8 9 \r\n0.1 0.2 0.3 0.4 0.5 \r\n1 0 0 0 -1 0 0 0 1 \r\n10 20 30 \r\n1920 1080\r\n",
         Thrown::Nothing, {true, true, true, true, 1920, 1080}},
        {"1e999", line1 + line2 + line3 + "1e999 20 30 \n" + line5, Thrown::OutOfRange,
         {true, true, true, false, 11, 22}},
        {"tabs and bytes above 0x7f around the values",
         line1 + line2 + line3 + "\t10 20 30\xa0\n" + "\xff\xfe" + "1920 1080\n", Thrown::InvalidArgument,
         {true, true, true, true, 11, 22}},
        {"empty file: the rotation still becomes 3 x 3", "", Thrown::Nothing, {false, false, false, false, 11, 22}},
    };
    // Start values differ from every file value, so each field shows whether its line was taken.
    const std::vector<double> startMatrix = {9, 9, 9, 9, 9, 9, 9, 9, 9};
    const std::vector<double> startCoefficients = {5, 4, 3, 2, 1};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/calibration.txt";
        quren_test::WriteFile(path, c.text);
        AdditionalCameraCalibration calibration;
        SetMatrix(calibration.CalibrationSettings.CameraMatrix, startMatrix);
        calibration.CalibrationSettings.DistortionCoefficients = startCoefficients;
        // 2 x 2 so the check below shows that every load here, an empty file's too, leaves a 3 x 3
        // rotation.
        calibration.CoordinateTransformation.Rotation.Resize(QurenSize_<int>(2, 2));
        calibration.CoordinateTransformation.Translation = {7, 8, 9};
        calibration.CameraResolution = QurenSize_<int>(11, 22);

        Thrown thrown = Thrown::Nothing;
        bool result = false;
        try
        {
            // A bad number escapes as a standard exception, with the fields read before it already
            // replaced.
            result = calibration.LoadFromFile(path);
        }
        catch (const std::invalid_argument&)
        {
            thrown = Thrown::InvalidArgument;
        }
        catch (const std::out_of_range&)
        {
            thrown = Thrown::OutOfRange;
        }
        EXPECT_EQ(thrown, c.thrown);
        // result keeps false when the load threw, since its assignment never happened.
        EXPECT_EQ(result, c.thrown == Thrown::Nothing);

        const Expect& e = c.expect;
        const std::vector<double> fileMatrix = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        const std::vector<double> fileCoefficients = {0.1, 0.2, 0.3, 0.4, 0.5};
        const std::vector<double> fileRotation = {1, 0, 0, 0, -1, 0, 0, 0, 1};
        const std::vector<double> fileTranslation = {10, 20, 30};
        const std::vector<double> startTranslation = {7, 8, 9};
        EXPECT_EQ(Elements(calibration.CalibrationSettings.CameraMatrix), e.matrix ? fileMatrix : startMatrix);
        EXPECT_EQ(calibration.CalibrationSettings.DistortionCoefficients,
                  e.coefficients ? fileCoefficients : startCoefficients);
        EXPECT_EQ(calibration.CoordinateTransformation.Rotation.Size, QurenSize_<int>(3, 3));
        if (e.rotation)
        {
            EXPECT_EQ(Elements(calibration.CoordinateTransformation.Rotation), fileRotation);
        }
        const Point3<double>& t = calibration.CoordinateTransformation.Translation;
        EXPECT_EQ((std::vector<double>{t.x, t.y, t.z}), e.translation ? fileTranslation : startTranslation);
        EXPECT_EQ(calibration.CameraResolution, QurenSize_<int>(e.width, e.height));
    }

    // A file that cannot be opened: false, nothing changed.
    AdditionalCameraCalibration untouched;
    untouched.CameraResolution = QurenSize_<int>(11, 22);
    // Nothing could be read, so even the resolution keeps its value.
    EXPECT_FALSE(untouched.LoadFromFile(dir + "/missing.txt"));
    EXPECT_EQ(untouched.CameraResolution, QurenSize_<int>(11, 22));
    EXPECT_EQ(untouched.CoordinateTransformation.Rotation.Size, QurenSize_<int>(3, 3));
}

// A save that writes nothing, or not all, says so.
TEST(AdditionalCameraFile, SaveReportsWhatItCouldNotWrite)
{
    const std::string dir = quren_test::ScratchFolder();
    AdditionalCameraCalibration calibration;
    calibration.CameraResolution = QurenSize_<int>(1920, 1080);

    // The missing folder is not created on the way.
    EXPECT_FALSE(calibration.SaveToFile(dir + "/missing/calibration.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/missing"));
    // A path that names a directory cannot be written as a file.
    EXPECT_FALSE(calibration.SaveToFile(dir));
    // A device that takes no byte: the file opens, the writes fail.
    ASSERT_TRUE(std::filesystem::exists("/dev/full"));
    // /dev/full opens for writing, but every write to it fails with no space left.
    EXPECT_FALSE(calibration.SaveToFile("/dev/full"));

    // A camera matrix of another shape is not part of the file: its line
    // stays empty and reads back as "unchanged".
    calibration.CalibrationSettings.CameraMatrix.Resize(QurenSize_<int>(2, 1));
    ASSERT_TRUE(calibration.SaveToFile(dir + "/odd.txt"));
    // The first two lines are empty (the odd matrix, then no coefficients); the identity rotation
    // and zero translation of a fresh calibration follow.
    EXPECT_EQ(quren_test::ReadFile(dir + "/odd.txt"), "\n\n1 0 0 0 1 0 0 0 1 \n0 0 0 \n1920 1080\n");
}

// The float form of the aligner's maps: Python's struct packs what our
// writer must send, and the reader takes a map only when its data holds
// exactly width x height floats.
TEST(AdditionalCameraAnswers, FloatMatrixForm)
{
    const FloatMap map = Map(3, 2, {0.5f, -1.25f, 3e-8f, 1e30f, -0.0f, 7.0f});
    Json::Value written;
    tav::ToJson(written, map);
    EXPECT_EQ(written["w"].asInt(), 3);
    EXPECT_EQ(written["h"].asInt(), 2);
    // An integer JSON value, not a double that happens to be whole.
    EXPECT_TRUE(written["w"].isInt());
    // Base64 of the floats as Python packs them little-endian: 24 bytes for six.
    EXPECT_EQ(written["d"].asString(), PackedBase64("<6f", "0.5, -1.25, 3e-8, 1e30, -0.0, 7.0"));

    FloatMap read;
    EXPECT_TRUE(tav::FromJson(written, read));
    EXPECT_EQ(read.Size, QurenSize_<int>(3, 2));
    // Bit for bit, the negative zero included.
    ASSERT_EQ(read.ElementCount, 6u);
    // memcmp, since == would take -0.0 for 0 and miss a lost sign.
    EXPECT_EQ(std::memcmp(read.Data, map.Data, 6 * sizeof(float)), 0);

    Json::Value empty;
    tav::ToJson(empty, FloatMap());
    // Only h and w, in getMemberNames' sorted order: an empty map sends no "d".
    EXPECT_EQ(empty.getMemberNames(), (std::vector<std::string>{"h", "w"}));
    EXPECT_EQ(empty["w"].asInt(), 0);
}

TEST(AdditionalCameraAnswers, AlignedMapTable)
{
    const std::string dir = quren_test::ScratchFolder();
    quren_test::LogCapture capture(dir + "/console.txt");

    // Six floats are 24 bytes, 32 Base64 characters; five and seven give one float too few and one
    // too many.
    const std::string six = PackedBase64("<6f", "1.5, 2.5, -3.5, 4, 5, 6");
    const std::string five = PackedBase64("<5f", "1.5, 2.5, -3.5, 4, 5");
    const std::string seven = PackedBase64("<7f", "1.5, 2.5, -3.5, 4, 5, 6, 7");
    // The same length as six, but '*' is no Base64 character.
    const std::string notBase64(six.size(), '*');
    // Builds an answer under "answer" from raw JSON text for its error and its value.
    const auto answer = [](const std::string& error, const std::string& value) {
        return R"({"answer": {"error": )" + error + R"(, "value": )" + value + "}}";
    };
    // A no-error answer whose value holds a map with the given members.
    const auto map = [&](const std::string& members) { return answer(R"("no error")", R"({"map": {)" + members + "}}"); };

    const std::vector<float> aligned = {1.5f, 2.5f, -3.5f, 4, 5, 6};
    const std::vector<float> before = {42.0f};
    struct Case
    {
        const char* name;
        std::string answer;
        bool result;
        int width, height; // the map afterwards
        std::vector<float> elements;
    };
    // A map is taken only when its data holds exactly w x h floats; a w of 0, negative sizes or no
    // map succeed and leave the map alone. The error text must be exactly "no error". A w of
    // 4294967296 times 4 asks for about 17 billion floats against the six present. Text after a
    // zero byte is not read.
    const std::vector<Case> cases = {
        {"a 3 x 2 map", map(R"("w": 3, "h": 2, "d": ")" + six + "\""), true, 3, 2, aligned},
        {"a binary tail after a zero byte", map(R"("w": 2, "h": 3, "d": ")" + six + "\"") + std::string(1, '\0') + "xyz",
         true, 2, 3, aligned},
        {"w 0: nothing to take", map(R"("w": 0, "h": 2, "d": ")" + six + "\""), true, 1, 1, before},
        {"both negative: nothing to take", map(R"("w": -1, "h": -1, "d": "AAAAAA==")"), true, 1, 1, before},
        {"no map in the value", answer(R"("no error")", "{}"), true, 1, 1, before},
        {"d one float short", map(R"("w": 3, "h": 2, "d": ")" + five + "\""), false, 1, 1, before},
        {"d one float long", map(R"("w": 3, "h": 2, "d": ")" + seven + "\""), false, 1, 1, before},
        {"d missing", map(R"("w": 3, "h": 2)"), false, 1, 1, before},
        {"d not Base64 but of the right length", map(R"("w": 3, "h": 2, "d": ")" + notBase64 + "\""), false, 1, 1,
         before},
        {"a size of tens of gigabytes over six floats", map(R"("w": 4294967296, "h": 4, "d": ")" + six + "\""), false,
         1, 1, before},
        {"w of the wrong kind", map(R"("w": "3", "h": 2, "d": ")" + six + "\""), false, 1, 1, before},
        {"map of the wrong kind", answer(R"("no error")", R"({"map": [1, 2]})"), false, 1, 1, before},
        {"empty error text", answer(R"("")", R"({"map": {"w": 3, "h": 2, "d": ")" + six + "\"}}"), false, 1, 1,
         before},
        {"another error text", answer(R"("no error ")", R"({"map": {"w": 3, "h": 2, "d": ")" + six + "\"}}"), false, 1,
         1, before},
        {"error of the wrong kind", answer("true", R"({"map": {"w": 3, "h": 2, "d": ")" + six + "\"}}"), false, 1, 1,
         before},
        {"no answer member", R"({"value": 1})", false, 1, 1, before},
        {"an array", "[1, 2]", false, 1, 1, before},
        {"not JSON", "calibration: {not json", false, 1, 1, before},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One 42 in a 1 x 1 map, the state every row that takes nothing must leave.
        FloatMap depth = Map(1, 1, before);
        EXPECT_EQ(detail::ReadAlignedDepthMap(c.answer, depth), c.result);
        EXPECT_EQ(depth.Size, QurenSize_<int>(c.width, c.height));
        EXPECT_EQ(Elements(depth), c.elements);
    }
    // Only the text that is not JSON has a line of its own.
    EXPECT_EQ(capture.WaitCount(" Calibration command json parse error: * Line 1, Column 1", 1), 1) << capture.Text();
}

TEST(AdditionalCameraAnswers, ComputedCalibrationReplacesTheCoefficients)
{
    // Built as the service would answer: the calibration written with
    // AdditionalCameraCalibrationToJson under answer.value.
    AdditionalCameraCalibration sent;
    SetMatrix(sent.CalibrationSettings.CameraMatrix, {800, 0, 320, 0, 800, 240, 0, 0, 1});
    sent.CalibrationSettings.DistortionCoefficients = {0.1, 0.2, 0.3, 0.4, 0.5};
    sent.CalibrationSettings.FocusLength = 8.5;
    sent.CalibrationSettings.PixelSize = QurenSize_<double>(0.004, 0.005);
    sent.CoordinateTransformation.Translation = {1, 2, 3};
    sent.CameraResolution = QurenSize_<int>(640, 480);
    Json::Value root;
    root["answer"]["error"] = "no error";
    AdditionalCameraCalibrationToJson(root["answer"]["value"]["calibration"], sent);
    const std::string answer = Json::writeString(Json::StreamWriterBuilder(), root);

    AdditionalCameraCalibration record;
    // Nines where the answer's five must land; two rounds show they are replaced, not appended to.
    record.CalibrationSettings.DistortionCoefficients = {9, 9, 9, 9, 9};
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(detail::ReadComputedCalibration(answer, record));
        EXPECT_EQ(record.CalibrationSettings.DistortionCoefficients, sent.CalibrationSettings.DistortionCoefficients);
        // The whole record now equals what was sent.
        EXPECT_TRUE(record == sent);
        EXPECT_EQ(record.CalibrationSettings.FocusLength, 8.5);
    }

    // Members the answer leaves out keep their values; the list included.
    ASSERT_TRUE(detail::ReadComputedCalibration(R"({"answer": {"error": "no error", "value": {"calibration":
        {"settings": {"focus_length": 4.25}, "resolution": {"w": 1, "h": 2}}}}})",
                                                record));
    EXPECT_EQ(record.CalibrationSettings.DistortionCoefficients, sent.CalibrationSettings.DistortionCoefficients);
    EXPECT_EQ(record.CalibrationSettings.FocusLength, 4.25);
    EXPECT_EQ(record.CameraResolution, QurenSize_<int>(1, 2));

    // A member of the wrong kind after readable ones: nothing of the answer
    // is kept.
    const AdditionalCameraCalibration kept(record);
    EXPECT_FALSE(detail::ReadComputedCalibration(R"({"answer": {"error": "no error", "value": {"calibration":
        {"settings": {"focus_length": 1, "distortion_coefficients": [1, 2, 3, 4, 5]}, "resolution": "wide"}}}})",
                                                 record));
    EXPECT_TRUE(record == kept);
    EXPECT_EQ(record.CalibrationSettings.DistortionCoefficients, kept.CalibrationSettings.DistortionCoefficients);
    EXPECT_EQ(record.CalibrationSettings.FocusLength, 4.25);
    // An empty error text rejects even a readable calibration.
    EXPECT_FALSE(detail::ReadComputedCalibration(
        R"({"answer": {"error": "", "value": {"calibration": {"settings": {"focus_length": 1}}}}})", record));
    EXPECT_EQ(record.CalibrationSettings.FocusLength, 4.25);
}

} // namespace
