/*
 * Checks that lists of ScalePreservingTransform, a translation plus an x/y/z/w rotation, survive
 * JSON writing and reading exactly. ToJsonFile writes a document with "version" before
 * "transformation", and FromJsonFile gives the version back through its out parameter.
 * ToJsonString writes only the "transformation" member, and FromJsonString reads it back; the
 * AsPtr readers return the same items as separate pointers. Values are compared by their raw float
 * bits, and a second parser, nlohmann::ordered_json, checks layout, key order and numbers.
 * Malformed or unreachable input is expected to give an empty list and a message on standard
 * output.
 */
#include <tesk/core/ScalePreservingTransformSerializer.h>

#include "TestUtil.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

namespace {

using tesk::ScalePreservingTransform;
using tesk::ScalePreservingTransformSerializer;

// The file of one default item with version 1, as the format documents it.
const char* const EXAMPLE_FILE = R"({
    "version": 1,
    "transformation": [
        {
            "translation": {
                "x": 0.0,
                "y": 0.0,
                "z": 0.0
            },
            "rotation": {
                "x": 0.0,
                "y": 0.0,
                "z": 0.0,
                "w": 1.0
            }
        }
    ]
})";

// Reads the whole file through its buffer; if the file cannot be opened nothing is inserted and
// the result is an empty string.
std::string ReadText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The temporary stream truncates any existing file and is closed at the end of the statement, so
// the text is on disk before the next read.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// Returns the seven floats (translation x, y, z, then rotation x, y, z, w) as raw bit patterns.
// This way 0.0f and -0.0f count as different and a value must come back to the last bit, which ==
// on floats would not check.
std::array<uint32_t, 7> Bits(const ScalePreservingTransform& t)
{
    const float values[7] = {t.translation.x, t.translation.y, t.translation.z, t.rotation.x,
                             t.rotation.y,    t.rotation.z,    t.rotation.w};
    std::array<uint32_t, 7> bits;
    // sizeof(values) is 28 bytes, exactly the seven 32-bit words of the array.
    std::memcpy(bits.data(), values, sizeof(values));
    return bits;
}

void ExpectBitEqual(const std::vector<ScalePreservingTransform>& actual,
                    const std::vector<ScalePreservingTransform>& expected)
{
    // An ASSERT inside this void helper returns only from the helper, so a size mismatch stops the
    // item loop before it could index past the shorter list.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_EQ(Bits(actual[i]), Bits(expected[i])) << "item " << i;
}

// Awkward floats: sub-normals, signed zero, extremes, values with long decimal forms.
std::vector<ScalePreservingTransform> AwkwardList()
{
    // The fixed seed 99 gives the same list on every run, so a failing item number can be
    // reproduced.
    std::mt19937 random(99);
    std::uniform_int_distribution<uint32_t> anyBits;
    // Ten hand-picked values: they fill the first item and the first three values of the second.
    const float fixed[] = {0.1f, -0.0f, 1e-45f, std::numeric_limits<float>::min(), std::numeric_limits<float>::max(),
                           -std::numeric_limits<float>::max(), 1.0f / 3.0f, 16777217.0f, 3.4e-39f, 123456.789f};
    std::vector<float> values(std::begin(fixed), std::end(fixed));
    // Random bit patterns fill up to 280 values, that is 40 items; infinities and NaNs are skipped
    // because JSON numbers cannot express them.
    while (values.size() < 7 * 40) {
        const uint32_t bits = anyBits(random);
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        if (std::isfinite(value))
            values.push_back(value);
    }
    std::vector<ScalePreservingTransform> list;
    // Groups of seven follow the order used by Bits, and 280 values leave no remainder.
    for (size_t i = 0; i + 7 <= values.size(); i += 7) {
        ScalePreservingTransform t;
        t.translation = {values[i], values[i + 1], values[i + 2]};
        t.rotation.x = values[i + 3];
        t.rotation.y = values[i + 4];
        t.rotation.z = values[i + 5];
        t.rotation.w = values[i + 6];
        list.push_back(t);
    }
    return list;
}

// A default item is the identity: zero translation and the unit quaternion with w = 1.
TEST(ScalePreservingTransformTest, DefaultsAreIdentity)
{
    const ScalePreservingTransform t;
    EXPECT_EQ(t.translation, glm::vec3(0, 0, 0));
    EXPECT_EQ(t.rotation.x, 0.0f);
    EXPECT_EQ(t.rotation.y, 0.0f);
    EXPECT_EQ(t.rotation.z, 0.0f);
    EXPECT_EQ(t.rotation.w, 1.0f);
    // The serializable form's default, converted back with To(), must match the plain default bit
    // for bit.
    const tesk::ScalePreservingTransformSerializable mirror;
    EXPECT_EQ(Bits(mirror.To()), Bits(t));
}

// Writing one default item with version 1 must yield EXAMPLE_FILE character for character,
// including indentation, key order and the ".0" spelling of whole numbers.
TEST(ScalePreservingTransformTest, WritesAndReadsTheDocumentedFile)
{
    ScalePreservingTransformSerializer serializer;
    const std::string path = tesk_test::ScratchPath("example.json");
    ASSERT_TRUE(serializer.ToJsonFile({ScalePreservingTransform()}, path, 1));
    EXPECT_EQ(ReadText(path), EXAMPLE_FILE);

    // Reading the constant itself, rather than the file just written, keeps the read check
    // independent of the writer.
    WriteText(path, EXAMPLE_FILE);
    unsigned version = 0;
    const auto list = serializer.FromJsonFile(path, version);
    EXPECT_EQ(version, 1u);
    ExpectBitEqual(list, {ScalePreservingTransform()});
}

// The document is compared after parsing, so only the content counts, not whitespace; the version
// is kept and read back even when there are no items.
TEST(ScalePreservingTransformTest, EmptyListKeepsItsVersion)
{
    ScalePreservingTransformSerializer serializer;
    const std::string path = tesk_test::ScratchPath("empty.json");
    ASSERT_TRUE(serializer.ToJsonFile({}, path, 3));
    const auto document = nlohmann::ordered_json::parse(ReadText(path));
    EXPECT_EQ(document, nlohmann::ordered_json::parse(R"({"version": 3, "transformation": []})"));
    unsigned version = 0;
    EXPECT_TRUE(serializer.FromJsonFile(path, version).empty());
    EXPECT_EQ(version, 3u);
}

// 4000000000 is above the largest signed 32-bit value 2147483647 but fits an unsigned, so the
// version must be written and read as unsigned.
TEST(ScalePreservingTransformTest, FileRoundTripIsBitExactAndReadableByAnotherParser)
{
    const auto list = AwkwardList();
    ScalePreservingTransformSerializer serializer;
    const std::string path = tesk_test::ScratchPath("awkward.json");
    ASSERT_TRUE(serializer.ToJsonFile(list, path, 4000000000u));

    unsigned version = 0;
    ExpectBitEqual(serializer.FromJsonFile(path, version), list);
    EXPECT_EQ(version, 4000000000u);

    // Another JSON library sees the documented layout, each float widened to double.
    const auto document = nlohmann::ordered_json::parse(ReadText(path));
    // Exactly two members, with "version" first.
    ASSERT_EQ(document.size(), 2u);
    EXPECT_EQ(document.begin().key(), "version");
    EXPECT_EQ(document["version"].get<uint64_t>(), 4000000000u);
    const auto& items = document["transformation"];
    ASSERT_EQ(items.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const auto& translation = items[i]["translation"];
        const auto& rotation = items[i]["rotation"];
        // Each item lists "translation" before "rotation".
        EXPECT_EQ(items[i].begin().key(), "translation");
        // Widening a float to double is exact, so the double the other parser reads must have the
        // same bits as the widened float; this holds only if the writer emits enough digits to pin
        // down each float.
        const double expected[7] = {list[i].translation.x, list[i].translation.y, list[i].translation.z,
                                    list[i].rotation.x,    list[i].rotation.y,    list[i].rotation.z,
                                    list[i].rotation.w};
        const double seen[7] = {translation["x"], translation["y"], translation["z"], rotation["x"],
                                rotation["y"],    rotation["z"],    rotation["w"]};
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ(std::memcmp(&seen[k], &expected[k], sizeof(double)), 0) << "item " << i << " value " << k;
    }
}

// The string form has a single member, "transformation", and no version.
TEST(ScalePreservingTransformTest, StringRoundTripIsBitExact)
{
    const auto list = AwkwardList();
    ScalePreservingTransformSerializer serializer;
    const std::string text = serializer.ToJsonString(list);
    const auto document = nlohmann::ordered_json::parse(text);
    ASSERT_EQ(document.size(), 1u);
    EXPECT_EQ(document.begin().key(), "transformation");
    ExpectBitEqual(serializer.FromJsonString(text), list);

    const auto pointers = serializer.FromJsonStringAsPtr(text);
    ASSERT_EQ(pointers.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(Bits(*pointers[i]), Bits(list[i]));
    // The items are separate objects, not one shared pointer.
    EXPECT_NE(pointers[0].get(), pointers[1].get());

    const std::string path = tesk_test::ScratchPath("pointers.json");
    ASSERT_TRUE(serializer.ToJsonFile(list, path, 2));
    unsigned version = 0;
    // The file pointer reader also sets the version from the file.
    const auto filePointers = serializer.FromJsonFileAsPtr(path, version);
    EXPECT_EQ(version, 2u);
    ASSERT_EQ(filePointers.size(), list.size());
    EXPECT_EQ(Bits(*filePointers.back()), Bits(list.back()));
}

// The top-level key is "any key" and both objects list their members out of order. The string
// reader is expected to take the list without checking its name and to find each coordinate by
// name; whole numbers such as 4 are accepted as floats.
TEST(ScalePreservingTransformTest, ItemMembersAreFoundByName)
{
    const std::string text = R"({"any key": [
        {"rotation": {"w": 0.5, "z": 4, "y": 3, "x": 2}, "translation": {"z": -1, "x": 7, "y": 8}}]})";
    ScalePreservingTransformSerializer serializer;
    const auto list = serializer.FromJsonString(text);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].translation, glm::vec3(7, 8, -1));
    EXPECT_EQ(list[0].rotation.x, 2.0f);
    EXPECT_EQ(list[0].rotation.y, 3.0f);
    EXPECT_EQ(list[0].rotation.z, 4.0f);
    EXPECT_EQ(list[0].rotation.w, 0.5f);
}

// One malformed input. versionAfter tells how far the file reader got: 77 means the version was
// never stored, and any other value means it was read before the failure. message is matched as a
// substring of everything printed.
struct BadDocument
{
    const char* name;
    std::string text;
    bool fileForm;             // read with FromJsonFile, else FromJsonString
    std::string message;       // printed text must contain this
    unsigned versionAfter;     // FromJsonFile only; starts at 77
};

// A well-formed item; its first 40 characters stop inside the item object and make the truncated
// case.
const std::string ITEM = R"({"translation": {"x": 1, "y": 2, "z": 3}, "rotation": {"x": 0, "y": 0, "z": 0, "w": 1}})";

TEST(ScalePreservingTransformTest, MalformedDocumentsGiveEmptyLists)
{
    // The file reader takes "version" first and as an unsigned, so a list placed first or a
    // version of -1 leaves 77, while errors inside the list keep the version already read (1, 5,
    // 2). The string reader takes the first member as the list, so a file-form document fails
    // there. The deep cases nest a million brackets, and the printed message shows the reader
    // stopping at 256 levels.
    const std::vector<BadDocument> cases = {
        {"list before version", R"({"transformation": [], "version": 1})", true,
         "rapidjson internal assertion failure: data_.f.flags & kUintFlag", 77},
        {"negative version", R"({"version": -1, "transformation": []})", true,
         "rapidjson internal assertion failure: data_.f.flags & kUintFlag", 77},
        {"rotation without w",
         R"({"version": 1, "transformation": [{"translation": {"x": 1, "y": 2, "z": 3},
            "rotation": {"x": 0, "y": 0, "z": 0}}]})",
         true, "JSON Parsing failed - provided NVP (w) not found", 1},
        {"translation is a number", R"({"version": 5, "transformation": [{"translation": 5, "rotation": {}}]})", true,
         "rapidjson internal assertion failure: IsObject()", 5},
        {"list is an object", R"({"version": 2, "transformation": {}})", true,
         "rapidjson internal assertion failure: IsArray()", 2},
        {"coordinate is text",
         R"({"version": 1, "transformation": [{"translation": {"x": "1", "y": 2, "z": 3}, "rotation": {}}]})", true,
         "rapidjson internal assertion failure: IsNumber()", 1},
        {"truncated", "{\"version\": 1, \"transformation\": [" + ITEM.substr(0, 40), true,
         "rapidjson internal assertion failure: IsObject()", 77},
        {"empty file", "", true, "rapidjson internal assertion failure: IsObject()", 77},
        {"string form read as file", R"({"transformation": [)" + ITEM + "]}", true,
         "rapidjson internal assertion failure: data_.f.flags & kUintFlag", 77},
        {"version only", R"({"version": 9})", true, "No more objects in input", 9},
        {"file form read as string", R"({"version": 1, "transformation": [)" + ITEM + "]}", false,
         "rapidjson internal assertion failure: IsObject()", 0},
        {"not JSON", "transformation", false, "rapidjson internal assertion failure: IsObject()", 0},
        {"deep nesting", R"({"t": )" + std::string(1000000, '['), false, "JSON nesting is deeper than 256 levels.", 0},
        {"deep nesting in file", R"({"version": 1, "t": )" + std::string(1000000, '{'), true,
         "JSON nesting is deeper than 256 levels.", 77},
    };
    ScalePreservingTransformSerializer serializer;
    for (const BadDocument& bad : cases) {
        SCOPED_TRACE(bad.name);
        // Starts with one item so that an empty result proves the reader replaced the list.
        std::vector<ScalePreservingTransform> list{ScalePreservingTransform()};
        unsigned version = 77;
        // Readers report failures on standard output; capturing it lets each case check its
        // message.
        testing::internal::CaptureStdout();
        if (bad.fileForm) {
            const std::string path = tesk_test::ScratchPath("bad.json");
            WriteText(path, bad.text);
            list = serializer.FromJsonFile(path, version);
            EXPECT_EQ(version, bad.versionAfter);
        } else {
            list = serializer.FromJsonString(bad.text);
            // The pointer reader must also give nothing for the same text; its messages land in
            // the same capture.
            EXPECT_TRUE(serializer.FromJsonStringAsPtr(bad.text).empty());
        }
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(list.empty());
        EXPECT_NE(printed.find(bad.message), std::string::npos) << printed;
    }
}

// The folder does not exist, so opening fails both for writing and for reading.
TEST(ScalePreservingTransformTest, UnopenablePathsAreReported)
{
    ScalePreservingTransformSerializer serializer;
    const std::string path = tesk_test::ScratchPath("no such folder/list.json");

    testing::internal::CaptureStdout();
    EXPECT_FALSE(serializer.ToJsonFile({ScalePreservingTransform()}, path, 1));
    // Each failed open prints exactly one line naming the path.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not open file: " + path + "\n");

    unsigned version = 77;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(serializer.FromJsonFile(path, version).empty());
    EXPECT_TRUE(serializer.FromJsonFileAsPtr(path, version).empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Could not open file: " + path + "\n" + "Could not open file: " + path + "\n");
    // A file that cannot be opened leaves the version as it was.
    EXPECT_EQ(version, 77u);
}

// 10000 'x' characters are far longer than the new document, so any left-over byte would show if
// the file were not truncated.
TEST(ScalePreservingTransformTest, ExistingFileIsReplaced)
{
    ScalePreservingTransformSerializer serializer;
    const std::string path = tesk_test::ScratchPath("replace.json");
    WriteText(path, std::string(10000, 'x'));
    ASSERT_TRUE(serializer.ToJsonFile({}, path, 8));
    unsigned version = 0;
    EXPECT_TRUE(serializer.FromJsonFile(path, version).empty());
    EXPECT_EQ(version, 8u);
    EXPECT_EQ(ReadText(path).find('x'), std::string::npos);
}

// Copy- and move-constructed serializers must write the same string as the original, still under
// the "transformation" key.
TEST(ScalePreservingTransformTest, SerializersCopyTheirName)
{
    ScalePreservingTransformSerializer serializer;
    ScalePreservingTransformSerializer copy(serializer);
    ScalePreservingTransformSerializer moved(std::move(copy));
    EXPECT_EQ(moved.ToJsonString({}), serializer.ToJsonString({}));
    EXPECT_NE(serializer.ToJsonString({}).find("\"transformation\""), std::string::npos);
}

} // namespace
