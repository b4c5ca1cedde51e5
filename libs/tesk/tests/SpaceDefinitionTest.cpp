/*
 * Checks the space-definition utilities: axis and unit lookup tables, basis matrices built from
 * up, forward and handedness, and conversions that combine an axis change with a unit scale. It
 * also covers the table of standard spaces, the binary record with its older versions,
 * length-prefixed strings and the JSON form. Conversions are checked by mapping sample points.
 * Records are compared byte by byte and read back into targets preset with known values, so the
 * tests show which fields a failed read has already changed. The JSON form is checked by having
 * Python 3 read back the file it writes.
 */
#include <tesk/core/SpaceDefinition.h>

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using utils::Axis;
using utils::BasisDefinition;
using utils::LengthUnit;
using utils::SpaceCategory;
using utils::SpaceDefinition;

// Builds a byte string from small integers so records can be spelled out literally; each value is
// cut to a char, so 0xFF gives byte 255 and 0 stays an embedded zero byte.
std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int v : values)
        bytes.push_back(static_cast<char>(v));
    return bytes;
}

// glm indexes matrices column first, so a failure names the column, then the row; tol bounds each
// element separately.
void ExpectMat(const glm::mat3& expected, const glm::mat3& actual, float tol = 1e-4f)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(expected[c][r], actual[c][r], tol) << "column " << c << " row " << r;
}

TEST(SpaceDefinitionTest, AxesAndUnitTables)
{
    EXPECT_EQ(glm::vec3(1, 0, 0), utils::AxisToVector(Axis::PositiveX));
    EXPECT_EQ(glm::vec3(0, 0, -1), utils::AxisToVector(Axis::NegativeZ));
    EXPECT_TRUE(std::signbit(utils::AxisToVector(Axis::NegativeY).x)) << "negated axes carry negative zeros";
    // An axis value outside the enum maps to the zero vector rather than throwing, unlike the unit
    // name lookup below.
    EXPECT_EQ(glm::vec3(0, 0, 0), utils::AxisToVector(static_cast<Axis>(6)));

    // Index 2 of a unit's names is the short symbol ("mm", "um") and index 1 a word form ("feet").
    EXPECT_EQ("mm", utils::GetLengthUnitNames(LengthUnit::Millimeter)[2]);
    EXPECT_EQ("feet", utils::GetLengthUnitNames(LengthUnit::Foot)[1]);
    EXPECT_EQ("um", utils::GetLengthUnitNames(LengthUnit::Micrometer)[2]);
    // An unknown unit throws std::out_of_range; the conversion and ToJson tests below show the
    // same exception coming back through them.
    EXPECT_THROW(utils::GetLengthUnitNames(static_cast<LengthUnit>(10)), std::out_of_range);
    // Factors are the floats nearest the exact ratios.
    EXPECT_EQ(float(1.0 / 1609.344), utils::GetUnitsPerMeter(LengthUnit::Mile));
    EXPECT_EQ(float(1.0 / 0.3048), utils::GetUnitsPerMeter(LengthUnit::Foot));
    EXPECT_EQ(float(1.0 / 0.0254), utils::GetUnitsPerMeter(LengthUnit::Inch));
    // 1e9 is exactly representable as a float, so the nanometre factor can be compared with 1e9f
    // without rounding.
    EXPECT_EQ(1e9f, utils::GetUnitsPerMeter(LengthUnit::Nanometer));

    // Each component is printed with six decimals and joined by the given separator; the sign of
    // -0.0 is kept.
    EXPECT_EQ("1.000000, -2.500000, -0.000000", utils::Vec3ToString(glm::vec3(1, -2.5f, -0.0f), ", "));
    EXPECT_EQ("0.000000|0.000000|0.000000", utils::Vec3ToString(glm::vec3(0), "|"));
}

TEST(SpaceDefinitionTest, BasisMatricesAndConversions)
{
    // A default-constructed SpaceDefinition has the identity as its basis.
    ExpectMat(glm::mat3(1.0f), SpaceDefinition().GetBasisMatrix());
    // The columns are the basis vectors, so in TESK camera space both x and z point the negative
    // way.
    ExpectMat(glm::mat3(glm::vec3(-1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, -1)),
              utils::TESK_CAMERA_SPACE.GetBasisMatrix());

    // Left-handed bases take the side axis the other way round; only exactly 1 is right-handed.
    BasisDefinition left;
    left.handedness = 0;
    ExpectMat(glm::mat3(glm::vec3(-1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)), left.GetBasisMatrix());
    BasisDefinition odd;
    odd.handedness = 7;
    ExpectMat(left.GetBasisMatrix(), odd.GetBasisMatrix());

    // TESK Camera is in metres (see StandardSpaces), so the magnitude 1000 on the diagonal is the
    // unit scale and the signs are the axis flips. Traced: (1,2,3) becomes (1000,-2000,-3000).
    const glm::mat3 cameraToCamera = utils::TESK_CAMERA_SPACE.GetConversionTo(utils::QUREN_CAMERA_SPACE);
    ExpectMat(glm::mat3(glm::vec3(1000, 0, 0), glm::vec3(0, -1000, 0), glm::vec3(0, 0, -1000)), cameraToCamera);
    const glm::vec3 p = cameraToCamera * glm::vec3(1, 2, 3);
    EXPECT_NEAR(1000.0f, p.x, 1e-3f);
    EXPECT_NEAR(-2000.0f, p.y, 1e-3f);
    EXPECT_NEAR(-3000.0f, p.z, 1e-3f);

    // The reverse direction scales by 1/1000 and also permutes the axes. (1000,2000,3000) ends as
    // (-2,3,-1): Quren y becomes TESK -x, z becomes y and x becomes -z.
    const glm::vec3 marker =
        utils::QUREN_MARKER_SPACE.GetConversionTo(utils::TESK_MARKER_SPACE) * glm::vec3(1000, 2000, 3000);
    EXPECT_NEAR(-2.0f, marker.x, 1e-4f);
    EXPECT_NEAR(3.0f, marker.y, 1e-4f);
    EXPECT_NEAR(-1.0f, marker.z, 1e-4f);

    // Ids never take part; going there and back is the identity.
    SpaceDefinition renamed = utils::TESK_CAMERA_SPACE;
    renamed.id = "elsewhere";
    // This is exact equality, not a tolerance: identical bases and units give exactly the
    // identity.
    EXPECT_EQ(glm::mat3(1.0f), renamed.GetConversionTo(utils::TESK_CAMERA_SPACE));
    // All 16 ordered pairs of standard spaces, self pairs included, must compose to the identity
    // within 1e-4, so each conversion is the inverse of the opposite one.
    for (const auto& from : utils::STANDARD_SPACES)
        for (const auto& to : utils::STANDARD_SPACES)
            ExpectMat(glm::mat3(1.0f), to.second.GetConversionTo(from.second) * from.second.GetConversionTo(to.second));

    SpaceDefinition badUnit;
    badUnit.units = static_cast<LengthUnit>(12);
    // An invalid unit on the source side makes the conversion throw std::out_of_range.
    EXPECT_THROW(badUnit.GetConversionTo(utils::TESK_MARKER_SPACE), std::out_of_range);
}

TEST(SpaceDefinitionTest, StandardSpaces)
{
    // There are exactly four standard spaces, and each is keyed by its own id. "custom" is the
    // default id (see the default record below) and is not among them.
    ASSERT_EQ(4u, utils::STANDARD_SPACES.size());
    for (const auto& entry : utils::STANDARD_SPACES)
        EXPECT_EQ(entry.first, entry.second.id);
    EXPECT_EQ(0u, utils::STANDARD_SPACES.count("custom"));
    const SpaceDefinition& quren = utils::STANDARD_SPACES.at("Quren Marker");
    EXPECT_EQ(Axis::PositiveZ, quren.up);
    EXPECT_EQ(Axis::NegativeX, quren.forward);
    EXPECT_EQ(SpaceCategory::Marker, quren.category);
    EXPECT_EQ(LengthUnit::Millimeter, quren.units);
    EXPECT_EQ(LengthUnit::Meter, utils::STANDARD_SPACES.at("TESK Camera").units);
    EXPECT_EQ(Axis::NegativeY, utils::QUREN_CAMERA_SPACE.up);
}

TEST(SpaceDefinitionTest, RecordsByteByByte)
{
    std::ostringstream out;
    SpaceDefinition().WriteToStream(out);
    // The default record is 17 bytes: a version byte, a 4-byte little-endian id length of 6, the
    // six id bytes, then six one-byte fields.
    EXPECT_EQ(Bytes({1, 6, 0, 0, 0, 'c', 'u', 's', 't', 'o', 'm', 1, 2, 1, 2, 4, 0}), out.str());

    // Units come before the category; the id is counted in bytes.
    std::ostringstream camera;
    utils::QUREN_CAMERA_SPACE.WriteToStream(camera);
    const std::string record = camera.str();
    // 23 = 1 version byte + 4 length bytes + 12 id bytes + 6 one-byte fields.
    ASSERT_EQ(23u, record.size());
    EXPECT_EQ(Bytes({1, 12, 0, 0, 0}), record.substr(0, 5));
    EXPECT_EQ("Quren Camera", record.substr(5, 12));
    EXPECT_EQ(Bytes({4, 2, 1, 2, 4, 1}), record.substr(17));

    std::ostringstream basis;
    BasisDefinition().WriteToStream(basis);
    // The basis record is the first 14 bytes of the default space record; the space record adds
    // three more bytes after it.
    EXPECT_EQ(Bytes({1, 6, 0, 0, 0, 'c', 'u', 's', 't', 'o', 'm', 1, 2, 1}), basis.str());
}

TEST(SpaceDefinitionTest, RecordsRoundTripAndOlderVersionsRead)
{
    for (const auto& entry : utils::STANDARD_SPACES)
    {
        std::stringstream stream;
        entry.second.WriteToStream(stream);
        SpaceDefinition read;
        ASSERT_TRUE(read.ReadFromStream(stream));
        EXPECT_EQ(entry.second.id, read.id);
        EXPECT_EQ(entry.second.up, read.up);
        EXPECT_EQ(entry.second.forward, read.forward);
        EXPECT_EQ(entry.second.handedness, read.handedness);
        EXPECT_EQ(entry.second.category, read.category);
        EXPECT_EQ(entry.second.units, read.units);
        // Peeking EOF shows the reader consumed every byte written and no more.
        EXPECT_EQ(EOF, stream.peek()) << "the record is read exactly";
    }

    struct Case
    {
        const char* name;
        std::string bytes;
        bool ok;
        std::string id;
        LengthUnit units;
        SpaceCategory category;
    };
    // The target starts as id "before", category camera, kilometres.
    const Case cases[] = {
        {"basis v0, space v1: id and category kept", Bytes({0, 4, 5, 1, 1, 3}), true, "before",
         LengthUnit::Centimeter, SpaceCategory::Camera},
        {"space v0 carries the id", Bytes({0, 1, 2, 1, 0, 2, 0, 0, 0, 'i', 'd', 9}), true, "id", LengthUnit::Inch,
         SpaceCategory::Camera},
        {"space v2 reads the category", Bytes({0, 1, 2, 1, 2, 3, 2}), true, "before", LengthUnit::Centimeter,
         SpaceCategory::Marker},
        {"basis v2 refused", Bytes({2, 1, 2, 1}), false, "before", LengthUnit::Kilometer, SpaceCategory::Camera},
        {"space v3 refused", Bytes({0, 1, 2, 1, 3, 4, 2}), false, "before", LengthUnit::Kilometer,
         SpaceCategory::Camera},
        {"cut inside the id", Bytes({1, 9, 0, 0, 0, 'a', 'b'}), false, "before", LengthUnit::Kilometer,
         SpaceCategory::Camera},
        {"cut before the category", Bytes({1, 1, 0, 0, 0, 'x', 1, 2, 1, 2, 4}), false, "x", LengthUnit::Millimeter,
         SpaceCategory::Camera},
        {"empty", "", false, "before", LengthUnit::Kilometer, SpaceCategory::Camera},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // It is created per case, so each read's log entries are counted on their own.
        tesk_test::LogCapture log;
        SpaceDefinition read;
        read.id = "before";
        read.category = SpaceCategory::Camera;
        read.units = LengthUnit::Kilometer;
        std::istringstream stream(c.bytes);
        // The expected fields show partial updates. "cut before the category" has already set id
        // "x" and millimetres when the stream runs out, yet the read still fails.
        EXPECT_EQ(c.ok, read.ReadFromStream(stream));
        EXPECT_EQ(c.id, read.id);
        EXPECT_EQ(c.units, read.units);
        EXPECT_EQ(c.category, read.category);
        // A refused record is reported once, as an error.
        ASSERT_EQ(c.ok ? 0u : 1u, log.Count());
        if (!c.ok)
        {
            // Only the first message is checked; the count above already limits it to one.
            EXPECT_EQ(utils::LogEntry::Type::Error, log.Messages()[0].type);
        }
    }

    // A refused basis version consumes only its version byte.
    tesk_test::LogCapture log;
    std::istringstream stream(Bytes({5, 42}));
    BasisDefinition basis;
    EXPECT_FALSE(basis.ReadFromStream(stream));
    // 42 is still the next byte, so a refused version stops before reading anything else.
    EXPECT_EQ(42, stream.get());
}

TEST(SpaceDefinitionTest, LengthPrefixedTexts)
{
    std::ostringstream out;
    utils::WriteLengthPrefixedString(std::string("ab\0cd", 5), out);
    // The count is written as four little-endian bytes, followed by all five text bytes, the zero
    // included.
    EXPECT_EQ(Bytes({5, 0, 0, 0, 'a', 'b', 0, 'c', 'd'}), out.str());
    std::istringstream in(out.str());
    std::string text = "old";
    utils::ReadLengthPrefixedString(text, in);
    // Only "ab" comes back, because the text ends at the embedded zero, yet the stream stays good.
    EXPECT_EQ("ab", text);
    EXPECT_TRUE(in.good());

    // A count that cannot be read is 0.
    std::istringstream shortCount(Bytes({3, 0}));
    utils::ReadLengthPrefixedString(text, shortCount);
    // text held "ab" before, so the unreadable count clears it rather than leaving it as it was.
    EXPECT_EQ("", text);

    // A count larger than the data fails the stream without allocating the claimed size.
    std::istringstream lying(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c'}));
    text = "old";
    // 0xFFFFFFFF claims about 4.29 billion bytes while only three follow.
    utils::ReadLengthPrefixedString(text, lying);
    EXPECT_TRUE(lying.fail());
    EXPECT_EQ("", text);

    // Longer than one read chunk.
    const std::string big(200000, 'x');
    std::stringstream round;
    utils::WriteLengthPrefixedString(big, round);
    // 200000 bytes span several read chunks, which must be joined in order to match.
    utils::ReadLengthPrefixedString(text, round);
    EXPECT_EQ(big, text);
}

TEST(SpaceDefinitionTest, JsonFormsReadBackByPython)
{
    nlohmann::json json;
    utils::QUREN_CAMERA_SPACE.ToJson(json);
    // ToJson writes its keys into an existing object: "kept" survives and "id" is overwritten.
    nlohmann::json basisJson = {{"kept", 1}, {"id", "overwritten"}};
    BasisDefinition().ToJson(basisJson);

    const std::string path = tesk_test::ScratchPath("space.json");
    std::ofstream(path) << nlohmann::json::array({json, basisJson}).dump();
    const std::string script =
        "import json; s, b = json.load(open('" + path +
        "')); print(repr(s['id']), repr(s['up']), repr(s['forward']), s['handedness'], s['category'], s['units'], "
        "len(s)); print(sorted(b.items()))";
    int status = -1;
    // Runs the system Python 3 on the written file; a nonzero status fails the test and prints
    // whatever the script wrote.
    const std::string output = tesk_test::Run("/usr/bin/python3 -c \"" + script + "\"", &status);
    ASSERT_EQ(0, status) << output;
    // The camera's up vector prints with negative zeros from the negated axes. The space object
    // has exactly six keys, and the basis adds four keys beside "kept".
    EXPECT_EQ("'Quren Camera' '-0.000000, -1.000000, -0.000000' '0.000000, 0.000000, 1.000000' right camera mm 6\n"
              "[('forward', '0.000000, 0.000000, 1.000000'), ('handedness', 'right'), ('id', 'custom'), ('kept', 1), "
              "('up', '0.000000, 1.000000, 0.000000')]\n",
              output);

    // Unknown category: empty text; unknown unit: throws after the other keys are set.
    SpaceDefinition odd;
    odd.category = static_cast<SpaceCategory>(7);
    odd.handedness = 0;
    nlohmann::json oddJson;
    odd.ToJson(oddJson);
    EXPECT_EQ("", oddJson["category"]);
    // Any handedness other than 1 is written as "left", matching the basis matrix rule above.
    EXPECT_EQ("left", oddJson["handedness"]);
    odd.units = static_cast<LengthUnit>(12);
    nlohmann::json partial;
    // Five keys (id, up, forward, handedness, category) are already written when the unit lookup
    // throws.
    EXPECT_THROW(odd.ToJson(partial), std::out_of_range);
    EXPECT_EQ(5u, partial.size());
    EXPECT_FALSE(partial.contains("units"));

    nlohmann::json notAnObject = 3;
    // A default json is null and becomes an object on its first keyed write, as at the top of this
    // test; a number cannot, so nlohmann::json throws type_error.
    EXPECT_THROW(SpaceDefinition().ToJson(notAnObject), nlohmann::json::type_error);
}

} // namespace
