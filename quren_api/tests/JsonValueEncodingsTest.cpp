/*
 * Checks tav::FromJson and tav::ToJson on matrices, points, sizes and lists, using JSON parsed by
 * jsoncpp and bytes that Python makes and reads. Matrix data travels as base64 of little-endian
 * doubles, which is produced here with Python's struct and base64 rather than with the encoder
 * under test. The reader tables fix which inputs change a matrix, which leave it as it was, and
 * where the library's Json::LogicError escapes. The writer test dumps one document and has Python
 * print it back for an exact comparison.
 */
#include <quren_api/Common/InterprocessTools/JsonValueEncodings.h>

#include "TestUtil.h"

#include <json/reader.h>
#include <json/writer.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using tav::api::Mat2D;
using tav::api::Scalar;

// A parse failure is reported with the error text and the input, and the root is returned as
// parsed.
Json::Value Parse(const std::string& text)
{
    Json::Value root;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors << text;
    return root;
}

// Runs a program through python3 -c with the program shell-quoted, and returns what RunCommand
// gives back.
std::string Python(const std::string& program)
{
    return quren_test::RunCommand("/usr/bin/python3 -c " + quren_test::ShellQuote(program));
}

// base64 of struct.pack(format, *values), made by Python, not by our encoder.
std::string PackedBase64(const std::string& format, const std::string& values)
{
    // For example, "<9d" with *range(1, 10) packs 1.0 to 9.0 as 72 bytes; end='' keeps a newline
    // out of the text.
    std::string text = Python("import base64,struct; print(base64.b64encode(struct.pack('" + format + "', " +
                              values + ")).decode(), end='')");
    EXPECT_FALSE(text.empty());
    return text;
}

Mat2D<Scalar<double>> Filled(int rows, int columns, double first)
{
    // The size is built width first, so Filled(2, 3, x) has 3 columns and 2 rows. Elements take
    // first, first + 1 and so on in storage order, so Filled(2, 2, 100) holds 100 to 103.
    Mat2D<Scalar<double>> matrix(tav::api::QurenSize_<int>(columns, rows));
    for (int i = 0; i < rows * columns; ++i)
        matrix.Data[i].value = first + i;
    return matrix;
}

std::vector<double> Elements(const Mat2D<Scalar<double>>& matrix)
{
    // Element values in storage order, for comparing whole matrices.
    std::vector<double> values;
    for (size_t i = 0; i < matrix.ElementCount; ++i)
        values.push_back(matrix.Data[i].value);
    return values;
}

TEST(JsonValueEncodings, MatrixReaderTable)
{
    const std::string nine = PackedBase64("<9d", "*range(1, 10)");
    const std::string eight = PackedBase64("<8d", "*range(1, 9)");
    struct Case
    {
        const char* name;
        std::string json;
        // A start of 0 leaves the matrix default-constructed.
        int startRows, startColumns; // the matrix before reading, filled 100, 101, ...
        int rows, columns;
        std::vector<double> elements;
    };
    const std::vector<double> zeros(9, 0.0);
    // Positive sizes that fit resize the matrix. A d of exactly w x h doubles fills it, and other
    // lengths leave the elements as they were: fresh zeros after a resize, old values when the
    // size is unchanged. Zero, negative, oversized or overflowing sizes and null members leave the
    // matrix untouched; 65536 x 65537 exceeds int, and 2000000000 squared times 8 bytes exceeds 64
    // bits.
    const std::vector<Case> cases = {
        {"72 bytes fill row by row", R"({"w": 3, "h": 3, "d": ")" + nine + R"("})", 0, 0, 3, 3,
         {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"64 bytes leave the fresh zeros", R"({"w": 3, "h": 3, "d": ")" + eight + R"("})", 0, 0, 3, 3, zeros},
        {"no d leaves the fresh zeros", R"({"w": 3, "h": 3})", 2, 2, 3, 3, zeros},
        {"same count keeps old elements when d is short", R"({"w": 2, "h": 2, "d": "AAAA"})", 2, 2, 2, 2,
         {100, 101, 102, 103}},
        {"w 0 leaves the matrix", R"({"w": 0, "h": 5, "d": ")" + nine + R"("})", 2, 2, 2, 2, {100, 101, 102, 103}},
        {"both negative leave the matrix", R"({"w": -3, "h": -3, "d": ")" + nine + R"("})", 2, 2, 2, 2,
         {100, 101, 102, 103}},
        {"gigabytes refused before allocating", R"({"w": 100000, "h": 100000})", 2, 2, 2, 2, {100, 101, 102, 103}},
        {"int overflow of w x h refused", R"({"w": 65536, "h": 65537})", 2, 2, 2, 2, {100, 101, 102, 103}},
        {"64-bit overflow of the bytes refused", R"({"w": 2000000000, "h": 2000000000})", 2, 2, 2, 2,
         {100, 101, 102, 103}},
        {"null members read as absent", R"({"w": null, "h": 3, "d": null})", 2, 2, 2, 2, {100, 101, 102, 103}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mat2D<Scalar<double>> matrix;
        if (c.startRows > 0)
            matrix = Filled(c.startRows, c.startColumns, 100);
        tav::FromJson(Parse(c.json), matrix);
        EXPECT_EQ(matrix.Size.Height, c.rows);
        EXPECT_EQ(matrix.Size.Width, c.columns);
        EXPECT_EQ(Elements(matrix), c.elements);
    }
}

TEST(JsonValueEncodings, MemberReadersTakeOnlyWhatIsPresent)
{
    // Only members that are present and not null are written, and the rest keep their values. The
    // extra z given to a 2D point is ignored.
    tav::api::Point3<double> point{5, 6, 7};
    tav::FromJson(Parse(R"({"x": 1})"), point);
    EXPECT_EQ(point.x, 1);
    EXPECT_EQ(point.y, 6);
    EXPECT_EQ(point.z, 7);

    tav::api::Point3<float> floats{5, 6, 7};
    tav::FromJson(Parse(R"({"y": 0.5, "z": null})"), floats);
    EXPECT_EQ(floats.x, 5.0f);
    EXPECT_EQ(floats.y, 0.5f);
    EXPECT_EQ(floats.z, 7.0f);

    tav::api::MarkerDot::Point2 flat{5, 6};
    tav::FromJson(Parse(R"({"x": -2, "z": 9})"), flat);
    EXPECT_EQ(flat.x, -2.0f);
    EXPECT_EQ(flat.y, 6.0f);

    // Sizes are read as 64-bit integers; a real is truncated like any
    // integer conversion of the library.
    tav::api::QurenSize_<int> size(7, 8);
    // 640.0 read as a 64-bit integer becomes 640, while a double size keeps 0.25.
    tav::FromJson(Parse(R"({"w": 640.0})"), size);
    EXPECT_EQ(size, tav::api::QurenSize_<int>(640, 8));
    tav::api::QurenSize_<double> scale(1, 1);
    tav::FromJson(Parse(R"({"w": 0.25, "h": 2})"), scale);
    EXPECT_EQ(scale, tav::api::QurenSize_<double>(0.25, 2));
}

TEST(JsonValueEncodings, ListReaders)
{
    std::vector<double> values{7};
    // Lists are appended to and nulls are skipped, so 7 is followed by 1 and 2.5.
    tav::FromJson(Parse("[1, null, 2.5]"), values);
    EXPECT_EQ(values, (std::vector<double>{7, 1, 2.5}));
    // An object's member values come in name order; anything else yields nothing.
    tav::FromJson(Parse(R"({"b": 4, "a": 3})"), values);
    tav::FromJson(Parse(R"("text")"), values);
    tav::FromJson(Parse("12"), values);
    EXPECT_EQ(values, (std::vector<double>{7, 1, 2.5, 3, 4}));

    double nine[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    // A fixed array fills from the start with nulls skipped, so [1, null, 2] writes 1 and 2 and
    // leaves the last seven at -1.
    tav::FromJson(Parse("[1, null, 2]"), nine);
    EXPECT_EQ(std::vector<double>(nine, nine + 9), (std::vector<double>{1, 2, -1, -1, -1, -1, -1, -1, -1}));
    // Further values are ignored; a sentinel after the array shows no write
    // beyond it (the sanitizer tree catches it as well).
    struct
    {
        double values[9];
        double after = 42;
    } guarded{};
    // Only the first nine of the twelve values are written.
    tav::FromJson(Parse("[1,2,3,4,5,6,7,8,9,10,11,12]"), guarded.values);
    EXPECT_EQ(guarded.values[8], 9);
    EXPECT_EQ(guarded.after, 42);
}

TEST(JsonValueEncodings, WrongKindsRaiseTheLibraryError)
{
    tav::api::QurenSize_<int> size;
    // A string size, an array point and a string among list elements each throw.
    EXPECT_THROW(tav::FromJson(Parse(R"({"w": "3"})"), size), Json::LogicError);
    tav::api::Point3<double> point;
    EXPECT_THROW(tav::FromJson(Parse("[1, 2, 3]"), point), Json::LogicError);
    std::vector<double> values;
    EXPECT_THROW(tav::FromJson(Parse(R"([1, "2"])"), values), Json::LogicError);
    // The list keeps the 1 it appended before reaching the bad element.
    EXPECT_EQ(values, (std::vector<double>{1}));
    Mat2D<Scalar<double>> matrix;
    // d given as an array instead of base64 text also throws.
    EXPECT_THROW(tav::FromJson(Parse(R"({"w": 1, "h": 1, "d": [5]})"), matrix), Json::LogicError);
}

// The writers' output, read by Python: members and kinds, and the matrix
// bytes decoded with base64 and struct.
TEST(JsonValueEncodings, WritersReadBackByPython)
{
    Json::Value root;
    // An empty matrix writes only w and h of 0, with no d.
    tav::ToJson(root["empty"], Mat2D<Scalar<double>>());
    tav::ToJson(root["matrix"], Filled(2, 3, 0.5));
    tav::ToJson(root["size"], tav::api::QurenSize_<int>(1280, -1));
    tav::ToJson(root["scale"], tav::api::QurenSize_<double>(0.1, 2));
    tav::ToJson(root["point"], tav::api::Point3<double>{1, -2.5, 1e300});
    tav::ToJson(root["list"], std::vector<double>{3, 0.25});
    tav::ToJson(root["none"], std::vector<double>());
    tav::api::JsonSetInt(root["int"], -7);
    const std::string path = quren_test::ScratchFolder() + "/values.json";
    quren_test::WriteFile(path, Json::writeString(Json::StreamWriterBuilder(), root));

    const std::string result = Python(
        "import base64,json,struct\n"
        "v = json.load(open('" + path + "'))\n"
        "m = v['matrix']\n"
        "print(json.dumps(v['empty'], sort_keys=True))\n"
        "print(m['w'], m['h'], struct.unpack('<6d', base64.b64decode(m['d'])))\n"
        "print(v['size'], v['scale'], v['point'], v['list'], v['none'], v['int'])\n"
        "print(type(v['size']['w']).__name__, type(v['scale']['h']).__name__, type(v['point']['x']).__name__)\n");
    // The matrix comes back with w 3, h 2 and the six doubles in order. Int sizes stay ints in
    // Python, double sizes and point members come back as floats, 1e300 survives, and an empty
    // list writes [].
    EXPECT_EQ(result, "{\"h\": 0, \"w\": 0}\n"
                      "3 2 (0.5, 1.5, 2.5, 3.5, 4.5, 5.5)\n"
                      "{'h': -1, 'w': 1280} {'h': 2.0, 'w': 0.1} {'x': 1.0, 'y': -2.5, 'z': 1e+300} [3.0, 0.25] [] -7\n"
                      "int float float\n");
}

} // namespace
