/*
 * Tests the framework's parsers for GUI composites: one percent-and-pixel pair, and a position or
 * size made of two such pairs. Each Case names the parser to run (Op), its text, and either the
 * numbers expected or the one log entry a failure must leave. Parse turns each CEGUI result into a
 * flat float list, so one comparison serves all three parsers. A failing case must throw a plain
 * std::exception and record exactly one entry. A second test covers Trim, SplitString and
 * ConvertFloat round trips.
 */
#include <orvo/gui/CompositeParsing.h>
#include <orvo/gui/TextParsing.h>

#include <kbr/tests/support/LogRecorder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <typeinfo>

namespace {

using Type = utils::LogEntry::Type;

// Selects the parser a case runs; Parse calls one orvo function for each value.
enum class Op
{
    Composite,
    Position,
    Size
};

// What a parse gives: the four numbers (position/size: x/width then y/height;
// a single composite fills the first two), or the one log entry and the
// exception it threw.
struct Case
{
    Op op;
    std::string text;
    std::vector<float> numbers; // empty when it must fail
    Type type = Type::Error;
    // Compared with the entry's caller and message text; a succeeding case leaves both empty.
    std::string source{};
    std::string message{};
};

// Expected log texts, compared whole, so a change to a parser's wording must be made here too.
const std::string kComposite =
    "Composite must have two parameters (percents and pixels) separated by a \",\"";
const std::string kPosition = "Position must contain two composites (x and y) separated by a \";\"";
const std::string kSize = "Size must contain two composites (width and height) separated by a \";\"";
const std::string kConvert = "orvo - ConvertFloat";

// Builds ConvertFloat's message for the rejected text. The error part is empty where stof read
// only a prefix, as for "1.5x" or "1 2".
std::string Cannot(const std::string& text, const std::string& error)
{
    return "Can not convert string \"" + text + "\" to float. " + error;
}

// Scale then offset, x or width before y or height; for example Size "1,-20;0,30" gives {1, -20,
// 0, 30}.
std::vector<float> Parse(Op op, const std::string& text)
{
    switch (op) {
    case Op::Composite: {
        const CEGUI::UDim d = orvo::StringToCompositeFloat(text);
        return {d.d_scale, d.d_offset};
    }
    case Op::Position: {
        const CEGUI::UVector2 v = orvo::StringToCompositePosition(text);
        return {v.d_x.d_scale, v.d_x.d_offset, v.d_y.d_scale, v.d_y.d_offset};
    }
    case Op::Size: {
        const CEGUI::USize s = orvo::StringToCompositeSize(text);
        return {s.d_width.d_scale, s.d_width.d_offset, s.d_height.d_scale, s.d_height.d_offset};
    }
    }
    // Only reached for a value outside the enum; it keeps every path returning.
    return {};
}

TEST(TextParsingTest, CompositesAndTheirFailures)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Empty fields are skipped and whitespace around numbers is trimmed. So ";;0.25, 4;;\n0.75 ,-4
    // ;" keeps two composites and yields 0.25, 4, 0.75, -4.
    const std::vector<Case> cases = {
        {Op::Composite, " 0.5 ,\t10 ", {0.5f, 10}},
        {Op::Size, "1,0;1,0", {1, 0, 1, 0}},
        {Op::Size, "1,-20;0,30", {1, -20, 0, 30}},
        {Op::Position, "0,0;0,0", {0, 0, 0, 0}},
        {Op::Composite, ",1,,0,", {1, 0}},
        {Op::Position, ";;0.25, 4;;\n0.75 ,-4 ;", {0.25f, 4, 0.75f, -4}},
        // What std::stof accepts is accepted: infinity, hexadecimal.
        {Op::Composite, "inf,0", {inf, 0}},
        {Op::Composite, "0x1p3,-0", {8, 0}},
        {Op::Composite, "1", {}, Type::Error, "orvo::StringToCompositeFloat", kComposite},
        {Op::Composite, "1,2,3", {}, Type::Error, "orvo::StringToCompositeFloat", kComposite},
        {Op::Composite, ",,", {}, Type::Error, "orvo::StringToCompositeFloat", kComposite},
        {Op::Position, "0,0", {}, Type::Error, "orvo::StringToCompositePosition", kPosition},
        {Op::Size, "1,0;1,0;1,0", {}, Type::Error, "orvo::StringToCompositeSize", kSize},
        {Op::Size, "", {}, Type::Error, "orvo::StringToCompositeSize", kSize},
        // An inner failure passes through with the inner parser's entry only.
        {Op::Size, "1,0;1", {}, Type::Error, "orvo::StringToCompositeFloat", kComposite},
        {Op::Composite, "abc,0", {}, Type::Critical, kConvert, Cannot("abc", "invalid stof argument")},
        {Op::Composite, "1.5x,0", {}, Type::Critical, kConvert, Cannot("1.5x", "")},
        {Op::Composite, "1e39,0", {}, Type::Critical, kConvert, Cannot("1e39", "stof argument out of range")},
        // std::stof refuses denormals as out of range; kept.
        {Op::Composite,
         "1e-40,0",
         {},
         Type::Critical,
         kConvert,
         Cannot("1e-40", "stof argument out of range")},
        {Op::Composite, " , ", {}, Type::Critical, kConvert, Cannot("", "invalid stof argument")},
        {Op::Position, "0,0;0,1 2", {}, Type::Critical, kConvert, Cannot("1 2", "")},
        {Op::Composite,
         std::string("1\0002,0", 5),
         {},
         Type::Critical,
         kConvert,
         Cannot(std::string("1\0002", 3), "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        // One recorder per case, so counts and messages cover this parse only.
        orvo_test::LogRecorder log;
        if (!c.numbers.empty()) {
            std::vector<float> got;
            ASSERT_NO_THROW(got = Parse(c.op, c.text));
            EXPECT_EQ(got, c.numbers);
            EXPECT_EQ(log.Count(), 0u) << log.Dump();
            continue;
        }
        try {
            Parse(c.op, c.text);
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            // Exactly std::exception: a subclass such as stof's std::invalid_argument must not
            // escape.
            EXPECT_EQ(typeid(e), typeid(std::exception));
        }
        const std::vector<orvo_test::LogMessage> messages = log.Messages();
        // One entry only: an inner failure must not add the outer parser's entry as well.
        ASSERT_EQ(messages.size(), 1u) << log.Dump();
        EXPECT_EQ(messages[0].type, c.type);
        EXPECT_EQ(messages[0].caller, c.source);
        EXPECT_EQ(messages[0].message, c.message);
        EXPECT_EQ(messages[0].category, "Default");
    }
}

TEST(TextParsingTest, TrimAndSplit)
{
    const std::pair<std::string, std::string> trims[] = {
        {"\t x \n", "x"}, {"   ", ""}, {"", ""}, {"\v\f\r a b \r\f\v", "a b"}, {"x", "x"},
    };
    for (const auto& [text, expected] : trims) {
        std::string copy = text;
        // Trim works in place and returns a reference to its own argument.
        std::string& result = orvo::Trim(copy);
        EXPECT_EQ(&result, &copy);
        EXPECT_EQ(copy, expected) << "\"" << text << "\"";
    }

    using Fields = std::vector<std::string>;
    // Every character of the delimiters splits, and empty fields are dropped. Spaces inside fields
    // are kept, and with no delimiters the whole text is one field.
    const std::tuple<std::string, std::string, Fields> splits[] = {
        {"a,,b,", ",", {"a", "b"}}, {",,,", ",", {}}, {"", ",", {}}, {" a;b, c ", ",;", {" a", "b", " c "}},
        {"abc", "", {"abc"}},
    };
    for (const auto& [text, delimiters, expected] : splits)
        EXPECT_EQ(orvo::SplitString(text, delimiters), expected) << "\"" << text << "\"";

    // Every float survives its shortest round trip through ConvertFloat.
    orvo_test::LogRecorder log;
    // Nine significant digits let any float round-trip. The values include the largest finite
    // float and the smallest normal one; -0.0f compares equal to 0, so its sign goes unchecked.
    for (const float value : {0.1f, -3.25e-12f, 3.4028235e38f, 1.17549435e-38f, -0.0f}) {
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
        EXPECT_EQ(orvo::ConvertFloat(text), value) << text;
    }
    // A leading space before nan is accepted, and it must log nothing.
    EXPECT_TRUE(std::isnan(orvo::ConvertFloat(" nan")));
    EXPECT_EQ(log.Count(), 0u) << log.Dump();
}

} // namespace
