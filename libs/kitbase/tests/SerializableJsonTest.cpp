/*
 * Tests the JSON form of IntrinsicParams and ScannerParams. Serialize output is checked as exact
 * text and also read back by Python's json module through RunCommand, and Deserialize is fed text
 * Python wrote, broken text and odd resolution strings. Deserialize reports JSON failures by
 * logging an error and returning false, so the fixture installs a RecordingHandler and tests
 * compare its messages as "caller: message". Validity checks and equality tolerance are covered at
 * the end.
 */
#include "TestUtil.h"

#include <kitbase/IntrinsicParams.h>
#include <kitbase/ScannerParams.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <map>

using kitbase_test::LogStateFixture;
using kitbase_test::RecordingHandler;
using kitbase_test::RunCommand;
using kitbase_test::ScratchPath;

namespace {

// Reads JSON text with Python's own parser and returns its keys in text order
// with each value as Python prints it (repr), one "key=value" per line.
std::vector<std::pair<std::string, std::string>> ReadWithPython(const std::string& text, const std::string& file)
{
    {
        // Written in its own scope so the stream is flushed and closed before Python opens the
        // file.
        std::ofstream out(file, std::ios::binary);
        out << text;
    }
    int status = -1;
    // The script loads the file as UTF-8 and prints one key=repr line per key in file order; a
    // nonzero status fails the test and shows the output.
    const std::string output = RunCommand("/usr/bin/python3 -c 'import json,sys\n"
                                   "d = json.load(open(sys.argv[1], encoding=\"utf-8\"))\n"
                                   "for k, v in d.items(): print(k + \"=\" + repr(v))' " +
                                       file,
                                   &status);
    EXPECT_EQ(status, 0) << output;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& line : kitbase_test::SplitLines(output)) {
        // Split at the first '=' since the field names hold none, while a repr value could.
        const size_t eq = line.find('=');
        pairs.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return pairs;
}

// Python's repr of a float widened to double is the shortest text that reads back
// as the same double; parsing it with strtod therefore recovers the exact value.
double Number(const std::string& repr)
{
    return std::strtod(repr.c_str(), nullptr);
}

// Records every log entry of a test; installed after the base SetUp so it is in place before the
// test body logs anything.
class RecordingFixture : public LogStateFixture
{
protected:
    void SetUp() override
    {
        LogStateFixture::SetUp();
        ulog::InstallHandler(log);
    }
    // Flattens entries to "caller: message" so whole texts, including the function that logged,
    // can be compared.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const auto& m : log->Messages())
            texts.push_back(m.caller + ": " + m.message);
        return texts;
    }
    std::shared_ptr<RecordingHandler> log = std::make_shared<RecordingHandler>();
};

class SerializableJsonTest : public RecordingFixture
{
};

TEST_F(SerializableJsonTest, IntrinsicsReadBackByPython)
{
    const utils::IntrinsicParams params(1.0f, 2.0f, 3.0f, 4.0f);
    const std::string text = params.Serialize();
    // Keys come out sorted, whole floats keep ".0", and there are no spaces.
    EXPECT_EQ(text, R"({"cx":3.0,"cy":4.0,"fx":1.0,"fy":2.0})");

    // Values with no short decimal form check that reading back loses no precision.
    const utils::IntrinsicParams odd(0.1f, 1234.567f, -3.25e-7f, 1e30f);
    const auto pairs = ReadWithPython(odd.Serialize(), ScratchPath("intrinsics.json"));
    ASSERT_EQ(pairs.size(), 4u);
    const std::pair<std::string, float> expected[] = {{"cx", odd.cx}, {"cy", odd.cy}, {"fx", odd.fx}, {"fy", odd.fy}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(pairs[i].first, expected[i].first);
        // Each float is widened to double exactly and written without loss.
        EXPECT_EQ(Number(pairs[i].second), static_cast<double>(expected[i].second)) << pairs[i].second;
    }
}

TEST_F(SerializableJsonTest, ScannerParamsReadBackByPythonAndRestored)
{
    utils::ScannerParams params;
    params.fx = 2300.5f;
    params.fy = 2301.25f;
    params.cx = 960.0f;
    params.cy = 540.0f;
    params.resolution = {1920, 1080};
    params.nearRange = 0.1f;
    const std::string text = params.Serialize();
    // "1920," is five characters, so the only space must be the one after that comma.
    EXPECT_EQ(text.find(' '), text.find("1920, 1080") + 5) << "compact text, space only inside the resolution";

    const auto pairs = ReadWithPython(text, ScratchPath("scanner.json"));
    std::vector<std::string> keys;
    std::map<std::string, std::string> values;
    for (const auto& [key, value] : pairs) {
        keys.push_back(key);
        values[key] = value;
    }
    // Keys are written in alphabetical order under snake_case names.
    EXPECT_EQ(keys, (std::vector<std::string>{"baseline", "camera_angle", "cx", "cy", "far_range", "fx", "fy",
                                              "near_range", "projector_angle", "projector_fovx", "projector_fovy",
                                              "resolution"}));
    // The resolution is stored as a JSON string, not as an array.
    EXPECT_EQ(values["resolution"], "'1920, 1080'");
    EXPECT_EQ(Number(values["near_range"]), static_cast<double>(0.1f));
    // Fields left at their defaults are written too.
    EXPECT_EQ(Number(values["camera_angle"]), 11.75);
    EXPECT_EQ(Number(values["far_range"]), 1118.0);
    EXPECT_EQ(Number(values["fy"]), 2301.25);

    utils::ScannerParams restored;
    ASSERT_TRUE(restored.Deserialize(text));
    EXPECT_EQ(restored, params);
    EXPECT_EQ(restored.resolution.x, 1920u);
    EXPECT_EQ(restored.resolution.y, 1080u);

    // A default record carries the resolution text "0, 0" and comes back equal.
    const utils::ScannerParams defaults;
    EXPECT_NE(defaults.Serialize().find(R"("resolution":"0, 0")"), std::string::npos);
    utils::ScannerParams fromDefaults;
    // Set to nonzero so the test shows that "0, 0" is read and overwrites it.
    fromDefaults.resolution = {5, 5};
    ASSERT_TRUE(fromDefaults.Deserialize(defaults.Serialize()));
    EXPECT_EQ(fromDefaults, defaults);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(SerializableJsonTest, PythonWrittenTextIsRead)
{
    // Python writes the keys in another order, indented, with integers and an extra key;
    // Deserialize accepts all of it, ignores the extra key and reads the integers as floats.
    const std::string text = kitbase_test::RunCommand("/usr/bin/python3 -c 'import json; print(json.dumps("
                                 "{\"fy\": 2, \"fx\": 1.5, \"cx\": 320, \"cy\": 240.25, \"extra\": [1]}, indent=2))'");
    utils::IntrinsicParams params;
    ASSERT_TRUE(params.Deserialize(text));
    EXPECT_EQ(params, utils::IntrinsicParams(1.5f, 2.0f, 320.0f, 240.25f));
}

TEST_F(SerializableJsonTest, AddToJsonNodeKeepsOtherKeysAndRefusesNonObjects)
{
    nlohmann::json node = {{"other", true}, {"fx", "old"}};
    // Only the four fields are written into the node: fx is overwritten and other stays.
    utils::IntrinsicParams(1, 2, 3, 4).AddToJsonNode(node);
    EXPECT_EQ(node.dump(), R"({"cx":3.0,"cy":4.0,"fx":1.0,"fy":2.0,"other":true})");
    nlohmann::json array = nlohmann::json::array();
    // A non-object node throws the JSON library's type_error instead of being logged.
    EXPECT_THROW(utils::IntrinsicParams().AddToJsonNode(array), nlohmann::json::type_error);
}

TEST_F(SerializableJsonTest, FailuresAreLoggedAndReportedFalse)
{
    const std::string prefix = "utils::SerializableJson::Deserialize: Input JSON can not be deserialized: ";
    struct Case
    {
        std::string text;
        std::string whatStart; // start of the JSON library's text after the prefix
    };
    // Empty, cut-off and trailing text, a comment included, fail as parse errors; a missing key, a
    // top-level array and a string where a number belongs fail when the fields are read.
    const Case cases[] = {
        {"", "[json.exception.parse_error.101]"},
        {"{\"fx\":1,", "[json.exception.parse_error.101]"},
        {"{\"fx\":1} // comment", "[json.exception.parse_error.101]"},
        {"{\"fx\":1,\"fy\":2,\"cx\":3} {}", "[json.exception.parse_error.101]"},
        {"{\"fx\":1,\"fy\":2,\"cx\":3}", "[json.exception.out_of_range.403] key 'cy' not found"},
        {"[1,2,3,4]", "[json.exception.type_error.304]"},
        {"{\"fx\":1,\"fy\":\"2\",\"cx\":3,\"cy\":4}", "[json.exception.type_error.302] type must be number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        utils::IntrinsicParams params(9, 9, 9, 9);
        const size_t before = log->Messages().size();
        EXPECT_FALSE(params.Deserialize(c.text));
        const auto messages = Messages();
        ASSERT_EQ(messages.size(), before + 1);
        // rfind at position 0 checks that the message starts with the prefix followed by the
        // library's error text.
        EXPECT_EQ(messages.back().rfind(prefix + c.whatStart, 0), 0u) << messages.back();
        // Each failure is logged once, as an Error.
        EXPECT_EQ(log->Messages().back().type, utils::LogEntry::Error);
    }
    // Fields read before the failing key keep their new values.
    utils::IntrinsicParams partial(9, 9, 9, 9);
    EXPECT_FALSE(partial.Deserialize(R"({"fx":1,"fy":2})"));
    EXPECT_EQ(partial, utils::IntrinsicParams(1, 2, 9, 9));
}

TEST_F(SerializableJsonTest, ResolutionTexts)
{
    utils::ScannerParams base;
    base.fx = base.fy = base.cx = base.cy = 1.0f;
    // Builds otherwise valid JSON from base and swaps in the resolution value, which may be any
    // JSON type.
    auto withResolution = [&](const nlohmann::json& resolution) {
        nlohmann::json node;
        base.AddToJsonNode(node);
        node["resolution"] = resolution;
        return node.dump();
    };

    struct Good
    {
        std::string text;
        uint32_t x, y;
    };
    // The two numbers may be split by a comma or by spaces, with spaces allowed around them; a
    // plus sign and leading zeros are read, "-1" wraps to 4294967295, and a number stops at its
    // first non-digit, so "12abc" gives 12.
    const Good good[] = {{"640,480", 640, 480},     {"640, 480", 640, 480},         {" 640 480 ", 640, 480},
                         {"+7,08", 7, 8},           {"-1, 2", 4294967295u, 2},       {"12abc, 3", 12, 3},
                         {"4294967295, 0", 4294967295u, 0}};
    for (const Good& g : good) {
        utils::ScannerParams params;
        EXPECT_TRUE(params.Deserialize(withResolution(g.text))) << g.text;
        EXPECT_EQ(params.resolution.x, g.x) << g.text;
        EXPECT_EQ(params.resolution.y, g.y) << g.text;
    }
    EXPECT_TRUE(Messages().empty());

    // One number, three numbers, or none at all: each returns false and logs one error naming the
    // resolution.
    for (const std::string text : {"640", "640, 480, 3", "", ", ,"}) {
        utils::ScannerParams params;
        const size_t before = log->Messages().size();
        EXPECT_FALSE(params.Deserialize(withResolution(text))) << text;
        ASSERT_EQ(log->Messages().size(), before + 1);
        EXPECT_EQ(Messages().back(), "korvex::ObjectParams::Deserialize: JSON parameter \"resolution\" value can "
                                     "not be parsed to 2D vector.");
        EXPECT_EQ(params.baseline, 350.0f) << "keys after the resolution stay unread";
    }

    // Number errors are not the JSON library's and reach the caller.
    utils::ScannerParams params;
    // Letters where a number belongs throw std::invalid_argument out of Deserialize instead of
    // being logged.
    try {
        params.Deserialize(withResolution("a, b"));
        ADD_FAILURE() << "no exception";
    }
    catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "invalid stoul argument");
    }
    try {
        // 4294967296 is one past the largest uint32_t, so it is refused rather than wrapped.
        params.Deserialize(withResolution("4294967296, 1"));
        ADD_FAILURE() << "no exception";
    }
    catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "stoul argument out of range");
    }
    // A huge negative is out of range, while "-1" above wrapped.
    EXPECT_THROW(params.Deserialize(withResolution("1, -99999999999999999999")), std::out_of_range);

    const size_t before = log->Messages().size();
    // An array instead of a string is the JSON library's type error, so it is logged under the
    // Deserialize prefix.
    EXPECT_FALSE(params.Deserialize(withResolution(nlohmann::json::array({640, 480}))));
    ASSERT_EQ(log->Messages().size(), before + 1);
    EXPECT_NE(Messages().back().find("Input JSON can not be deserialized: "), std::string::npos);
    EXPECT_NE(Messages().back().find("type must be string, but is array"), std::string::npos);
}

TEST_F(SerializableJsonTest, ScannerValidityReportsEveryFailingField)
{
    // A default record fails on resolution.x, resolution.y and the four intrinsics, and IsValid
    // logs each failing field instead of stopping at the first.
    EXPECT_FALSE(utils::ScannerParams().IsValid());
    const std::string caller = "utils::ScannerParams::IsValid: ";
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              caller + "Scanner parameter \"resolution.x\" can not be zero.",
                              caller + "Scanner parameter \"resolution.y\" can not be zero.",
                              caller + "Scanner parameter \"fx\" must be a positive non-zero value.",
                              caller + "Scanner parameter \"fy\" must be a positive non-zero value.",
                              caller + "Scanner parameter \"cx\" must be a positive non-zero value.",
                              caller + "Scanner parameter \"cy\" must be a positive non-zero value.",
                          }));

    utils::ScannerParams good;
    good.resolution = {1, 1};
    good.fx = good.fy = good.cx = good.cy = 1.0f;
    good.cameraAngle = -5.0f; // angles are not checked
    good.nearRange = 2000.0f; // nor the order of the ranges
    good.baseline = std::nanf(""); // a NaN is not known to be too small
    const size_t before = log->Messages().size();
    EXPECT_TRUE(good.IsValid());
    EXPECT_EQ(log->Messages().size(), before);

    utils::ScannerParams bad = good;
    // Each of these five is rejected: the float epsilon, zero, a negative, negative zero and a
    // tiny positive value all fail as not positive.
    bad.baseline = 1.1920929e-7f;
    bad.projectorFovX = 0.0f;
    bad.projectorFovY = -1.0f;
    bad.nearRange = -0.0f;
    bad.farRange = 1e-8f;
    EXPECT_FALSE(bad.IsValid());
    const auto messages = Messages();
    // Only messages logged after before are compared, in the order the fields are checked.
    EXPECT_EQ(std::vector<std::string>(messages.begin() + long(before), messages.end()),
              (std::vector<std::string>{
                  caller + "Scanner parameter \"baseline\" must be a positive non-zero value.",
                  caller + "Scanner parameter \"projector_fovx\" must be a positive non-zero value.",
                  caller + "Scanner parameter \"projector_fovy\" must be a positive non-zero value.",
                  caller + "Scanner parameter \"near_range\" must be a positive non-zero value.",
                  caller + "Scanner parameter \"far_range\" must be a positive non-zero value.",
              }));
}

TEST(IntrinsicParamsTest, EqualityToleranceAndFieldOfView)
{
    const utils::IntrinsicParams a(500, 500, 500, 250);
    // Fields count as equal within a small tolerance: a difference of 0.00005 is equal and 0.0002
    // is not, at 3.0 as at 1.0.
    EXPECT_TRUE(utils::IntrinsicParams(1.0f, 0, 0, 0) == utils::IntrinsicParams(1.00005f, 0, 0, 0));
    EXPECT_TRUE(utils::IntrinsicParams(1.0f, 0, 0, 0) != utils::IntrinsicParams(1.0002f, 0, 0, 0));
    EXPECT_TRUE(utils::IntrinsicParams(0, 0, 0, 3.0f) != utils::IntrinsicParams(0, 0, 0, 3.0002f));
    const utils::IntrinsicParams nan(std::nanf(""), 0, 0, 0);
    // NaN is never equal to itself, and != is the exact negation of ==.
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(nan != nan);

    // Field of view is 2*atan(cx/fx): 500/500 gives 2*atan(1) = pi/2, and for y 250/500 gives
    // 2*atan(0.5).
    EXPECT_FLOAT_EQ(a.GetFovX(), static_cast<float>(M_PI / 2));
    EXPECT_FLOAT_EQ(a.GetFovY(), 2.0f * std::atan(0.5f));
    EXPECT_TRUE(std::isnan(utils::IntrinsicParams().GetFovX())); // 0/0, no guard
    // fx of 0 gives cx/0 = infinity and 2*atan(infinity) = pi.
    EXPECT_FLOAT_EQ(utils::IntrinsicParams(0, 1, 1, 1).GetFovX(), static_cast<float>(M_PI));

    utils::ScannerParams s1, s2;
    s2.resolution.y = 1;
    // Resolution is compared exactly: a change of 1 in y makes the records differ.
    EXPECT_NE(s1, s2);
    s2 = s1;
    // A farRange change of 0.00005 is within tolerance, while 0.001 on projectorAngle is not.
    s2.farRange += 0.00005f;
    EXPECT_EQ(s1, s2);
    s2.projectorAngle += 0.001f;
    EXPECT_NE(s1, s2);
}

} // namespace
