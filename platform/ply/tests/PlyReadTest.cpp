/*
 * Checks the reader against PLY bytes built by hand or by the writer. Each test writes a file with
 * WriteBytes or ply_create, then either reads it whole through ReadPly into PlyData, or drives the
 * handle itself: ply_open, ply_read_header, ply_set_read_cb, ply_read, and ply_close, in that
 * order. A CallbackLog collects every callback's arguments when the handle is driven directly. The
 * byte helpers lay out binary bodies in a fixed byte order whatever the host. Failures are
 * observed through the messages RecordError leaves in Errors(), which the fixture empties before
 * each test and each loop empties before each case.
 */
#include <ply/Ply.h>

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ply_test;

namespace {

class PlyReadTest : public ::testing::Test {
protected:
    // Starts each test with an empty error list, so counts and searches of Errors() see only this
    // test's messages.
    void SetUp() override { Errors().clear(); }
};

// Puts the high byte first: 300 is 0x012C and becomes bytes 0x01, 0x2C, while 0xfffe becomes 0xff,
// 0xfe, which an int16 reads back as -2.
std::string BigEndian16(std::uint16_t v) {
    return {static_cast<char>(v >> 8), static_cast<char>(v & 0xff)};
}

// Shifts by value rather than copying memory, so the most significant byte comes first on any
// host.
std::string BigEndian32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xff),
            static_cast<char>((v >> 8) & 0xff), static_cast<char>(v & 0xff)};
}

// Least significant byte first: 1 becomes 0x01 followed by three zero bytes.
std::string LittleEndian32(std::uint32_t v) {
    return {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
            static_cast<char>((v >> 16) & 0xff), static_cast<char>(v >> 24)};
}

// Copies the float's bit pattern into an integer with memcpy, then lets the integer helpers order
// the bytes, so the result does not depend on the host's order.
std::string FloatBits(float f, bool big) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return big ? BigEndian32(u) : LittleEndian32(u);
}

// Written by hand, byte by byte, so that the reader is checked against the
// format rather than against our own writer.
TEST_F(PlyReadTest, ReadsAHandWrittenBigEndianFileWithCrlfHeaderAndComments) {
    // Each vertex row is a float, an int16 and a uchar (4+2+1 bytes), so 0xfffe reads as -2 and
    // 0xff as 255. The face row is a uint16 length of 3 followed by three uint32 items, the middle
    // one above the int32 range. The first obj_info line has three spaces after the keyword and
    // the expected text has two, so the reader drops one separator and keeps the rest. Comment
    // lines, even between properties, are not collected.
    const std::string path = TempPath("be.ply");
    WriteBytes(path, "ply\r\n"
                     "format binary_big_endian 1.0\r\n"
                     "comment\r\n"
                     "comment made by hand\r\n"
                     "obj_info   two leading spaces kept\r\n"
                     "element vertex 2\r\n"
                     "property float x\r\n"
                     "property int16 t\r\n"
                     "comment between properties\r\n"
                     "property uchar red\r\n"
                     "element face 1\r\n"
                     "property list uint16 uint32 vertex_indices\r\n"
                     "obj_info\r\n"
                     "end_header\r\n" +
                         FloatBits(1.5f, true) + BigEndian16(0xfffe) + "\xff" +
                         FloatBits(-0.25f, true) + BigEndian16(300) + "\x07" + BigEndian16(3) +
                         BigEndian32(0) + BigEndian32(4000000000u) + BigEndian32(2));
    PlyData data = ReadPly(path);
    // Streams the first recorded error into the failure message, so a broken read shows why.
    ASSERT_TRUE(data.body) << (Errors().empty() ? "" : Errors().front());
    // The bare obj_info line reads back as an empty string, and the order follows the header.
    EXPECT_EQ(data.obj_infos, (std::vector<std::string>{"  two leading spaces kept", ""}));
    ASSERT_EQ(data.elements.size(), 2u);
    const ElementData &vertex = data.elements[0];
    EXPECT_EQ(vertex.name, "vertex");
    EXPECT_EQ(vertex.count, 2);
    ASSERT_EQ(vertex.properties.size(), 3u);
    EXPECT_EQ(vertex.properties[0].type, PLY_FLOAT);
    EXPECT_EQ(vertex.properties[1].type, PLY_INT16);
    EXPECT_EQ(vertex.properties[2].type, PLY_UCHAR);
    EXPECT_EQ(vertex.properties[0].values, (std::vector<double>{1.5, -0.25}));
    EXPECT_EQ(vertex.properties[1].values, (std::vector<double>{-2, 300}));
    EXPECT_EQ(vertex.properties[2].values, (std::vector<double>{255, 7}));
    const PropertyData &indices = data.elements[1].properties.at(0);
    EXPECT_EQ(indices.type, PLY_LIST);
    EXPECT_EQ(indices.length_type, PLY_UINT16);
    EXPECT_EQ(indices.value_type, PLY_UIN32);
    EXPECT_EQ(indices.lengths, std::vector<long>{3});
    // 4000000000 fits a uint32 but not an int32, and a double holds it exactly, so the comparison
    // can be exact.
    EXPECT_EQ(indices.values, (std::vector<double>{0, 4000000000.0, 2}));
}

TEST_F(PlyReadTest, AsciiBodiesIgnoreLineStructureAndAcceptCrlfAndSigns) {
    // The body tokens are +1.5 2 -3 4 -128 -2e-3 0 +127 nan 1 -1 0, taken in order whatever the
    // line breaks, tabs or CRs. Row 0 is a=1.5, a list of two items (-3, 4) and c=-128. Row 1 is
    // a=-0.002, an empty list and c=127. Row 2 is a=NaN, a list holding -1 and c=0, spread over
    // three lines.
    const std::string path = TempPath("ascii.ply");
    WriteBytes(path, "ply\nformat ascii 1.0\nelement v 3\nproperty double a\n"
                     "property list uchar short l\nproperty char c\nend_header\r\n"
                     "+1.5 2 -3 4 -128\r\n"
                     "  -2e-3\t0 +127\n"
                     "nan 1\n -1\n 0\n");
    PlyData data = ReadPly(path);
    ASSERT_TRUE(data.body) << (Errors().empty() ? "" : Errors().front());
    const ElementData &v = data.elements[0];
    EXPECT_EQ(v.properties[0].values[0], 1.5);
    EXPECT_EQ(v.properties[0].values[1], -2e-3);
    // NaN never compares equal, so it is checked with isnan.
    EXPECT_TRUE(std::isnan(v.properties[0].values[2]));
    EXPECT_EQ(v.properties[1].lengths, (std::vector<long>{2, 0, 1}));
    EXPECT_EQ(v.properties[1].values, (std::vector<double>{-3, 4, -1}));
    EXPECT_EQ(v.properties[2].values, (std::vector<double>{-128, 127, 0}));
}

// Records every call a read callback receives; the log travels as the callback's user data, so
// several properties can share one.
struct CallbackLog {
    struct Call {
        long instance;
        long length;
        long value_index;
        double value;
        long idata;
        p_ply_element element;
        p_ply_property property;
    };
    std::vector<Call> calls;
    int stop_after = -1; // return 0 on this call number
};

// Gathers every argument accessor for one call into a Call and appends it. The size after
// appending is the 1-based call number, so with stop_after 5 the fifth call returns 0. The default
// -1 is never reached, so every call returns 1.
int LogCall(p_ply_argument argument) {
    void *pdata = nullptr;
    long idata = 0;
    CallbackLog::Call call{};
    EXPECT_TRUE(ply_get_argument_user_data(argument, &pdata, &idata));
    EXPECT_TRUE(ply_get_argument_element(argument, &call.element, &call.instance));
    EXPECT_TRUE(ply_get_argument_property(argument, &call.property, &call.length,
                                          &call.value_index));
    call.value = ply_get_argument_value(argument);
    call.idata = idata;
    auto *log = static_cast<CallbackLog *>(pdata);
    log->calls.push_back(call);
    return static_cast<int>(log->calls.size()) == log->stop_after ? 0 : 1;
}

// Two vertices (0,1) and (2,3), then two faces: the first has a list of three items 10, 11, 12 and
// flag 1, the second an empty list and flag 9.
std::string MeshFile() {
    return "ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nproperty float y\n"
           "element face 2\nproperty list uchar int vertex_indices\nproperty uchar flag\n"
           "end_header\n"
           "0 1\n2 3\n"
           "3 10 11 12 1\n"
           "0 9\n";
}

TEST_F(PlyReadTest, ListCallbacksGetTheLengthFirstWithValueIndexMinusOne) {
    const std::string path = TempPath("cb.ply");
    WriteBytes(path, MeshFile());
    p_ply ply = ply_open(path.c_str(), RecordError, 0, nullptr);
    ASSERT_NE(ply, nullptr);
    ASSERT_TRUE(ply_read_header(ply));
    CallbackLog faces;
    CallbackLog ys;
    // A match returns the element's instance count, 2 here; an unknown property or element returns
    // 0 and registers nothing, so ys receives only the y calls.
    EXPECT_EQ(ply_set_read_cb(ply, "face", "vertex_indices", LogCall, &faces, 42), 2);
    EXPECT_EQ(ply_set_read_cb(ply, "vertex", "y", LogCall, &ys, 7), 2);
    EXPECT_EQ(ply_set_read_cb(ply, "vertex", "z", LogCall, &ys, 7), 0);
    EXPECT_EQ(ply_set_read_cb(ply, "edge", "x", LogCall, &ys, 7), 0);
    ASSERT_TRUE(ply_read(ply));

    // Passing nullptr starts the iteration; y is the second property of vertex, and asking past
    // the last element gives nullptr.
    p_ply_element vertex = ply_get_next_element(ply, nullptr);
    p_ply_element face = ply_get_next_element(ply, vertex);
    p_ply_property y = ply_get_next_property(vertex, ply_get_next_property(vertex, nullptr));
    p_ply_property indices = ply_get_next_property(face, nullptr);
    EXPECT_EQ(ply_get_next_element(ply, face), nullptr);

    // A scalar property gets one call per instance, with length 1 and value_index 0; the second y
    // value is 3.
    ASSERT_EQ(ys.calls.size(), 2u);
    for (long i = 0; i < 2; ++i) {
        EXPECT_EQ(ys.calls[i].instance, i);
        EXPECT_EQ(ys.calls[i].length, 1);
        EXPECT_EQ(ys.calls[i].value_index, 0);
        EXPECT_EQ(ys.calls[i].idata, 7);
        EXPECT_EQ(ys.calls[i].element, vertex);
        EXPECT_EQ(ys.calls[i].property, y);
    }
    EXPECT_EQ(ys.calls[1].value, 3);

    struct Expected {
        long instance, length, value_index;
        double value;
    };
    // A list first reports its length, with value_index -1 and the length as value, then makes one
    // call per item with index 0 upward. The empty second list yields only its length call.
    const std::vector<Expected> expected = {
        {0, 3, -1, 3}, {0, 3, 0, 10}, {0, 3, 1, 11}, {0, 3, 2, 12}, {1, 0, -1, 0}};
    ASSERT_EQ(faces.calls.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(faces.calls[k].instance, expected[k].instance) << k;
        EXPECT_EQ(faces.calls[k].length, expected[k].length) << k;
        EXPECT_EQ(faces.calls[k].value_index, expected[k].value_index) << k;
        EXPECT_EQ(faces.calls[k].value, expected[k].value) << k;
        EXPECT_EQ(faces.calls[k].idata, 42);
        EXPECT_EQ(faces.calls[k].element, face);
        EXPECT_EQ(faces.calls[k].property, indices);
    }
    // The body is spent: a second read is refused.
    EXPECT_FALSE(ply_read(ply));
    EXPECT_TRUE(AnyErrorContains("already read"));
    EXPECT_TRUE(ply_close(ply));
}

TEST_F(PlyReadTest, ACallbackReturningZeroAbortsTheRead) {
    for (e_ply_storage_mode mode : {PLY_ASCII, PLY_LITTLE_ENDIAN}) {
        SCOPED_TRACE(mode);
        // Cleared on each pass so the message check below sees only this mode's errors.
        Errors().clear();
        // The same rows in the mode under test, with a fixed-size binary row.
        const std::string path = TempPath("abort.ply");
        p_ply out = ply_create(path.c_str(), mode, RecordError, 0, nullptr);
        ASSERT_NE(out, nullptr);
        ASSERT_TRUE(ply_add_element(out, "vertex", 100));
        ASSERT_TRUE(ply_add_property(out, "x", PLY_FLOAT, PLY_UCHAR, PLY_UCHAR));
        ASSERT_TRUE(ply_add_property(out, "y", PLY_FLOAT, PLY_UCHAR, PLY_UCHAR));
        ASSERT_TRUE(ply_write_header(out));
        // Values are consumed in declaration order, x then y in each of the 100 rows, so value i
        // goes to slot i.
        for (int i = 0; i < 200; ++i) {
            ASSERT_TRUE(ply_write(out, i));
        }
        ASSERT_TRUE(ply_close(out));

        p_ply ply = ply_open(path.c_str(), RecordError, 0, nullptr);
        ASSERT_TRUE(ply && ply_read_header(ply));
        CallbackLog xs;
        CallbackLog ys;
        // Calls come in row order, x0, y0, x1, y1 and so on, so the fifth x call, which returns 0,
        // follows only four y calls.
        xs.stop_after = 5;
        ply_set_read_cb(ply, "vertex", "x", LogCall, &xs, 0);
        ply_set_read_cb(ply, "vertex", "y", LogCall, &ys, 0);
        EXPECT_FALSE(ply_read(ply));
        EXPECT_EQ(xs.calls.size(), 5u);
        EXPECT_EQ(ys.calls.size(), 4u); // nothing after the refusing call
        EXPECT_TRUE(AnyErrorContains("stopped the read"));
        ply_close(ply);
    }
}

// Throws instead of returning, so the read must turn the exception into a recorded error and a
// false result.
int Throwing(p_ply_argument) {
    throw std::runtime_error("callback failure");
}

TEST_F(PlyReadTest, AnExceptionFromACallbackFailsTheReadInsteadOfEscaping) {
    const std::string path = TempPath("throw.ply");
    WriteBytes(path, MeshFile());
    p_ply ply = ply_open(path.c_str(), RecordError, 0, nullptr);
    ASSERT_TRUE(ply && ply_read_header(ply));
    ply_set_read_cb(ply, "vertex", "x", Throwing, nullptr, 0);
    EXPECT_FALSE(ply_read(ply));
    EXPECT_TRUE(AnyErrorContains("callback failure"));
    EXPECT_TRUE(ply_close(ply));
}

// The step at which a bad file is expected to fail: ply_open, ply_read_header, or the body read.
enum class Stage { Open, Header, Body };

// One malformed input: a label for the trace, the exact bytes, the failing stage and a fragment
// the last error must contain.
struct BadCase {
    const char *name;
    std::string bytes;
    Stage fails;
    const char *message;
};

// Shared first two lines of every binary case; each case appends its own elements and body.
const std::string BINARY_HEAD = "ply\nformat binary_little_endian 1.0\n";

// Some traces. 2147483648 is one past the largest int32 count. Three floats need 12 body bytes but
// get 10. A uchar length of 3 needs 12 item bytes but gets 8. A uint length of 2000000000 passes
// the count limit yet runs past the 8 data bytes, while 4000000000 breaks the 2147483647 limit. A
// char length byte 0xff is -1, 1e39 exceeds the float range, and 1000 unread doubles need 8000
// bytes where 100 are present.
std::vector<BadCase> BadCases() {
    return {
        {"empty file", "", Stage::Open, "not a PLY file"},
        {"wrong magic", "plx\nformat ascii 1.0\nend_header\n", Stage::Open, "not a PLY file"},
        {"magic without line end", "ply", Stage::Open, "not a PLY file"},
        {"no format", "ply\nelement v 1\nproperty int a\nend_header\n1\n", Stage::Header,
         "no format"},
        {"unknown storage", "ply\nformat binary_middle_endian 1.0\nend_header\n", Stage::Header,
         "unknown storage"},
        {"other version", "ply\nformat ascii 2.0\nend_header\n", Stage::Header, "version"},
        {"unknown type", "ply\nformat ascii 1.0\nelement v 1\nproperty flaot a\nend_header\n",
         Stage::Header, "unknown type"},
        {"float list length",
         "ply\nformat ascii 1.0\nelement f 1\nproperty list float int i\nend_header\n",
         Stage::Header, "not an integer type"},
        {"list of lists",
         "ply\nformat ascii 1.0\nelement f 1\nproperty list uchar list i\nend_header\n",
         Stage::Header, "unknown type"},
        {"property before element", "ply\nformat ascii 1.0\nproperty int a\nend_header\n",
         Stage::Header, "before any element"},
        {"negative count", "ply\nformat ascii 1.0\nelement v -1\nend_header\n", Stage::Header,
         "whole number"},
        {"count past 32 bits", "ply\nformat ascii 1.0\nelement v 2147483648\nend_header\n",
         Stage::Header, "2147483647"},
        {"huge count", "ply\nformat ascii 1.0\nelement v 99999999999999999999\nend_header\n",
         Stage::Header, "whole number"},
        {"unknown keyword", "ply\nformat ascii 1.0\nelemnt v 1\nend_header\n", Stage::Header,
         "unknown header keyword"},
        {"no end_header", "ply\nformat ascii 1.0\nelement v 1\n", Stage::Header,
         "before \"end_header\""},
        {"endless header line", "ply\nformat ascii 1.0\ncomment " + std::string(70000, 'x'),
         Stage::Header, "longer than"},
        {"truncated binary body",
         BINARY_HEAD + "element v 3\nproperty float a\nend_header\n" + std::string(10, '\0'),
         Stage::Body, "ends before"},
        {"truncated list items",
         BINARY_HEAD + "element f 1\nproperty list uchar int i\nend_header\n\x03" +
             std::string(8, '\0'),
         Stage::Body, "ends before"},
        {"list count past the data",
         BINARY_HEAD + "element f 1\nproperty list uint int i\nend_header\n" +
             LittleEndian32(2000000000u) + std::string(8, '\0'),
         Stage::Body, "ends before"},
        {"list count past 32 bits",
         BINARY_HEAD + "element f 1\nproperty list uint int i\nend_header\n" +
             LittleEndian32(4000000000u),
         Stage::Body, "2147483647"},
        {"negative list count",
         BINARY_HEAD + "element f 1\nproperty list char int i\nend_header\n\xff",
         Stage::Body, "outside 0"},
        {"garbage in ascii", "ply\nformat ascii 1.0\nelement v 2\nproperty float a\nend_header\n"
                             "1.0 one\n",
         Stage::Body, "\"one\" is not a valid float"},
        {"fraction for an integer",
         "ply\nformat ascii 1.0\nelement v 1\nproperty int a\nend_header\n1.5\n", Stage::Body,
         "not a valid int"},
        {"ascii value out of range",
         "ply\nformat ascii 1.0\nelement v 1\nproperty uchar a\nend_header\n256\n", Stage::Body,
         "not a valid uchar"},
        {"ascii float past float32",
         "ply\nformat ascii 1.0\nelement v 1\nproperty float a\nend_header\n1e39\n",
         Stage::Body, "not a valid float"},
        {"endless ascii value",
         "ply\nformat ascii 1.0\nelement v 1\nproperty float a\nend_header\n" +
             std::string(5000, '1'),
         Stage::Body, "longer than"},
        {"short ascii body",
         "ply\nformat ascii 1.0\nelement v 3\nproperty float a\nend_header\n1 2\n", Stage::Body,
         "ends before"},
        {"truncated skipped element",
         BINARY_HEAD + "element skip 1000\nproperty double a\nelement v 1\nproperty float x\n"
                       "end_header\n" +
             std::string(100, '\0'),
         Stage::Body, "ends before"},
    };
}

TEST_F(PlyReadTest, BadInputFailsCleanlyAtTheRightStage) {
    for (const BadCase &c : BadCases()) {
        SCOPED_TRACE(c.name);
        Errors().clear();
        const std::string path = TempPath("bad.ply");
        WriteBytes(path, c.bytes);
        PlyData data = ReadPly(path);
        // The file must open unless the case fails at Open, and the header must be read only when
        // the case fails in the body; the body never succeeds.
        EXPECT_EQ(data.opened, c.fails != Stage::Open);
        EXPECT_EQ(data.header, c.fails == Stage::Body);
        EXPECT_FALSE(data.body);
        ASSERT_FALSE(Errors().empty());
        // The last recorded message must contain the case's fragment; the whole message is printed
        // on mismatch.
        EXPECT_NE(Errors().back().find(c.message), std::string::npos) << Errors().back();
    }
}

TEST_F(PlyReadTest, MissingFilesAndMisuseAreReported) {
    // A missing path, a null name and an unreadable path each make ply_open return nullptr.
    EXPECT_EQ(ply_open(TempPath("does_not_exist.ply").c_str(), RecordError, 0, nullptr), nullptr);
    EXPECT_TRUE(AnyErrorContains("cannot open"));
    EXPECT_EQ(ply_open(nullptr, RecordError, 0, nullptr), nullptr);
    // The path named by ORVO_TEST_BINARY_DIR is expected to fail with a "cannot read" message.
    EXPECT_EQ(ply_open(ORVO_TEST_BINARY_DIR, RecordError, 0, nullptr), nullptr);
    EXPECT_TRUE(AnyErrorContains("cannot read"));

    const std::string path = TempPath("misuse.ply");
    WriteBytes(path, MeshFile());
    p_ply ply = ply_open(path.c_str(), RecordError, 0, nullptr);
    ASSERT_NE(ply, nullptr);
    // Cleared after opening so that exactly three errors are counted: reading the body before the
    // header, and defining or writing on a handle opened for reading.
    Errors().clear();
    EXPECT_FALSE(ply_read(ply)); // header not read yet
    EXPECT_FALSE(ply_add_element(ply, "v", 1));
    EXPECT_FALSE(ply_write(ply, 1.0));
    EXPECT_EQ(Errors().size(), 3u);
    ASSERT_TRUE(ply_read_header(ply));
    // A second header read is refused, yet the handle still reads its body afterwards.
    EXPECT_FALSE(ply_read_header(ply));
    EXPECT_TRUE(ply_read(ply));
    EXPECT_TRUE(ply_close(ply));
}

// Elements nobody listens to are stepped over, lists and all, and an element
// without properties takes no bytes whatever its count.
TEST_F(PlyReadTest, UnreadElementsAreSkippedAndEmptyOnesCostNothing) {
    // Each face row is a uchar 2, two ints and a uchar tag: 1+4+4+1 = 10 bytes, 30 for three rows,
    // then the 4-byte vertex float. The element "nothing" has 2147483647 instances but no
    // properties, so it adds zero bytes.
    const std::string path = TempPath("skip.ply");
    std::string body;
    for (int i = 0; i < 3; ++i) {
        body += "\x02" + LittleEndian32(1) + LittleEndian32(2) + "\x09";
    }
    body += FloatBits(6.5f, false);
    WriteBytes(path, BINARY_HEAD +
                         "element nothing 2147483647\n"
                         "element face 3\nproperty list uchar int i\nproperty uchar tag\n"
                         "element vertex 1\nproperty float x\nend_header\n" +
                         body);
    p_ply ply = ply_open(path.c_str(), RecordError, 0, nullptr);
    ASSERT_TRUE(ply && ply_read_header(ply));
    CallbackLog xs;
    ply_set_read_cb(ply, "vertex", "x", LogCall, &xs, 0);
    EXPECT_TRUE(ply_read(ply));
    ASSERT_EQ(xs.calls.size(), 1u);
    EXPECT_EQ(xs.calls[0].value, 6.5);
    ply_close(ply);

    // Bytes that nobody reads must still be there.
    WriteBytes(path, BINARY_HEAD + "element skip 1000\nproperty double a\n"
                                   "element v 1\nproperty float x\nend_header\n" +
                         std::string(100, '\0'));
    ply = ply_open(path.c_str(), RecordError, 0, nullptr);
    ASSERT_TRUE(ply && ply_read_header(ply));
    ply_set_read_cb(ply, "v", "x", LogCall, &xs, 0);
    EXPECT_FALSE(ply_read(ply));
    EXPECT_TRUE(AnyErrorContains("ends inside"));
    ply_close(ply);
}

} // namespace
