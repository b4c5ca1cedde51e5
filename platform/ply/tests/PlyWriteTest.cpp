/*
 * Checks the writer. Each test creates a handle with ply_create or ply_create_to_file, declares
 * elements and properties, and writes the header. It then feeds every value with ply_write in
 * declaration order, row by row and a list's length before its items, and closes the handle.
 * Results are checked by comparing the file's exact bytes through ReadBytes, or by reading the
 * file back through ReadPly. Other tests cover refusals: values outside their type, bad list
 * lengths, bad definitions, calls out of order, writes past the body, and close reporting a short
 * body or a failed flush.
 */
#include <ply/Ply.h>

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

using namespace ply_test;

// Calls made from C, where an enum parameter can carry any integer.
extern "C" {
// Declared with int parameters so the tests can pass mode and type codes such as 7, 99, -1 or
// 1000, which they expect to be refused.
p_ply PlyCCreate(const char *name, int mode, p_ply_error_cb error_cb);
p_ply PlyCCreateToFile(FILE *fp, int mode, p_ply_error_cb error_cb);
int PlyCAddProperty(p_ply ply, const char *name, int type);
int PlyCAddListProperty(p_ply ply, const char *name, int length_type, int value_type);
}

namespace {

class PlyWriteTest : public ::testing::Test {
protected:
    // Starts each test with an empty error list, so message counts cover only this test.
    void SetUp() override { Errors().clear(); }
};

// The float's four bytes as laid out in memory, used to build the expected body of a little-endian
// file.
std::string LittleEndianFloat(float f) {
    std::string bytes(4, '\0');
    std::memcpy(&bytes[0], &f, 4);
    return bytes;
}

// The int's four bytes as laid out in memory, for the same expected body.
std::string LittleEndianInt(std::int32_t v) {
    std::string bytes(4, '\0');
    std::memcpy(&bytes[0], &v, 4);
    return bytes;
}

TEST_F(PlyWriteTest, HeaderPutsObjInfoFirstAndNamesEveryTypeAsAdded) {
    const std::string path = TempPath("header.ply");
    p_ply ply = ply_create(path.c_str(), PLY_LITTLE_ENDIAN, RecordError, 0, nullptr);
    ASSERT_NE(ply, nullptr);
    // Values go in order: x of both vertices (1.5, -2.25), then the face row. That row's first
    // value, 3.0, is the uchar list length written as byte 3, followed by three ints. 2147483647
    // is the largest value the int item type holds.
    ASSERT_TRUE(ply_add_element(ply, "vertex", 2));
    ASSERT_TRUE(ply_add_property(ply, "x", PLY_FLOAT, PLY_UCHAR, PLY_UCHAR));
    // Object information added after an element still leads the header.
    ASSERT_TRUE(ply_add_obj_info(ply, "Width = 2; Height = 1Ordered"));
    ASSERT_TRUE(ply_add_element(ply, "face", 1));
    ASSERT_TRUE(ply_add_list_property(ply, "vertex_indices", PLY_UCHAR, PLY_INT));
    // An empty obj_info is accepted and written as the bare keyword with no trailing space.
    ASSERT_TRUE(ply_add_obj_info(ply, ""));
    ASSERT_TRUE(ply_write_header(ply));
    for (double v : {1.5, -2.25, 3.0, 0.0, 1.0, 2147483647.0}) {
        ASSERT_TRUE(ply_write(ply, v));
    }
    ASSERT_TRUE(ply_close(ply));

    const std::string expected = std::string("ply\n"
                                             "format binary_little_endian 1.0\n"
                                             "obj_info Width = 2; Height = 1Ordered\n"
                                             "obj_info\n"
                                             "element vertex 2\n"
                                             "property float x\n"
                                             "element face 1\n"
                                             "property list uchar int vertex_indices\n"
                                             "end_header\n") +
                                 LittleEndianFloat(1.5f) + LittleEndianFloat(-2.25f) +
                                 std::string(1, '\3') + LittleEndianInt(0) + LittleEndianInt(1) +
                                 LittleEndianInt(2147483647);
    EXPECT_EQ(ReadBytes(path), expected);
    // A complete write records no errors at all.
    EXPECT_TRUE(Errors().empty());
}

TEST_F(PlyWriteTest, StorageModesWriteTheirFormatLineAndBodies) {
    struct Case {
        e_ply_storage_mode mode;
        std::string format;
        std::string body; // one uint16 0x0102 and one float 1.0
    };
    // 258 is 0x0102, so little endian puts 0x02 first; PLY_DEFAULT writes the same bytes as little
    // endian, and ASCII separates the row's values by a space and ends the row with a newline.
    const std::vector<Case> cases = {
        {PLY_LITTLE_ENDIAN, "binary_little_endian", std::string("\x02\x01\x00\x00\x80\x3f", 6)},
        {PLY_BIG_ENDIAN, "binary_big_endian", std::string("\x01\x02\x3f\x80\x00\x00", 6)},
        {PLY_DEFAULT, "binary_little_endian", std::string("\x02\x01\x00\x00\x80\x3f", 6)},
        {PLY_ASCII, "ascii", "258 1\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        const std::string path = TempPath("mode.ply");
        p_ply ply = ply_create(path.c_str(), c.mode, RecordError, 0, nullptr);
        ASSERT_NE(ply, nullptr);
        ASSERT_TRUE(ply_add_element(ply, "e", 1));
        ASSERT_TRUE(ply_add_property(ply, "a", PLY_USHORT, PLY_UCHAR, PLY_UCHAR));
        ASSERT_TRUE(ply_add_property(ply, "b", PLY_FLOAT32, PLY_UCHAR, PLY_UCHAR));
        ASSERT_TRUE(ply_write_header(ply));
        ASSERT_TRUE(ply_write(ply, 258));
        ASSERT_TRUE(ply_write(ply, 1.0));
        ASSERT_TRUE(ply_close(ply));
        // The header spells each type as it was added: PLY_USHORT as ushort and PLY_FLOAT32 as
        // float32.
        EXPECT_EQ(ReadBytes(path), "ply\nformat " + c.format +
                                       " 1.0\nelement e 1\nproperty ushort a\n"
                                       "property float32 b\nend_header\n" +
                                       c.body);
    }
}

// Every type code, at the edges of its range, survives a write and a read in
// every storage mode with the same value and the same header word.
TEST_F(PlyWriteTest, EveryScalarTypeRoundTripsItsExtremesInEveryMode) {
    // denorm_min gives the smallest subnormal of each floating type, next to the largest finite
    // values, the infinities and NaN.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const float fmax = std::numeric_limits<float>::max();
    const float fmin = std::numeric_limits<float>::denorm_min();
    const double dmax = std::numeric_limits<double>::max();
    const double dmin = std::numeric_limits<double>::denorm_min();
    struct TypeCase {
        e_ply_type type;
        std::vector<double> values;
    };
    const std::vector<TypeCase> types = {
        {PLY_INT8, {-128, 127, 0}},
        {PLY_UINT8, {0, 255, 17}},
        {PLY_INT16, {-32768, 32767, -1}},
        {PLY_UINT16, {0, 65535, 4660}},
        {PLY_INT32, {-2147483648.0, 2147483647.0, -5}},
        {PLY_UIN32, {0, 4294967295.0, 305419896}},
        {PLY_FLOAT32, {-fmax, fmax, fmin, 0.1f, -inf, inf, nan}},
        {PLY_FLOAT64, {-dmax, dmax, dmin, 0.1, 1.0 / 3.0, -inf, nan}},
        {PLY_CHAR, {-128, 127, 1}},
        {PLY_UCHAR, {0, 255, 128}},
        {PLY_SHORT, {-32768, 32767, 2}},
        {PLY_USHORT, {0, 65535, 3}},
        {PLY_INT, {-2147483648.0, 2147483647.0, 4}},
        {PLY_UINT, {0, 4294967295.0, 5}},
        {PLY_FLOAT, {-fmax, fmax, 1e-30f, -0.0}},
        {PLY_DOUBLE, {-dmax, dmax, 1e-300, 2.718281828459045}},
    };
    for (e_ply_storage_mode mode : {PLY_LITTLE_ENDIAN, PLY_BIG_ENDIAN, PLY_ASCII}) {
        SCOPED_TRACE(mode);
        const std::string path = TempPath("types.ply");
        p_ply ply = ply_create(path.c_str(), mode, RecordError, 0, nullptr);
        ASSERT_NE(ply, nullptr);
        for (const TypeCase &t : types) {
            // Each type gets its own element, named t plus the numeric type code, with one
            // property v and one instance per test value.
            const std::string name = std::string("t") + std::to_string(t.type);
            ASSERT_TRUE(ply_add_element(ply, name.c_str(), static_cast<long>(t.values.size())));
            ASSERT_TRUE(ply_add_property(ply, "v", t.type, PLY_UCHAR, PLY_UCHAR));
        }
        ASSERT_TRUE(ply_write_header(ply));
        // Values are written element by element in the order declared above, which is the order
        // the writer fills them.
        for (const TypeCase &t : types) {
            for (double v : t.values) {
                ASSERT_TRUE(ply_write(ply, v)) << "type " << t.type << " value " << v;
            }
        }
        ASSERT_TRUE(ply_close(ply));

        PlyData data = ReadPly(path);
        ASSERT_TRUE(data.body);
        ASSERT_EQ(data.elements.size(), types.size());
        for (std::size_t i = 0; i < types.size(); ++i) {
            const PropertyData &p = data.elements[i].properties.at(0);
            EXPECT_EQ(p.type, types[i].type);
            ASSERT_EQ(p.values.size(), types[i].values.size());
            for (std::size_t k = 0; k < p.values.size(); ++k) {
                const double expected = types[i].values[k];
                // NaN never equals itself, so it is checked with isnan instead of EXPECT_EQ.
                if (std::isnan(expected)) {
                    EXPECT_TRUE(std::isnan(p.values[k]));
                } else {
                    EXPECT_EQ(p.values[k], expected) << "type " << types[i].type;
                    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit is compared
                    // separately; this keeps the -0.0 written as PLY_FLOAT negative.
                    EXPECT_EQ(std::signbit(p.values[k]), std::signbit(expected));
                }
            }
        }
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(PlyWriteTest, ListsOfEveryLengthTypeRoundTripInEveryMode) {
    const std::vector<e_ply_type> length_types = {PLY_INT8,  PLY_UINT8,  PLY_INT16,
                                                  PLY_UINT16, PLY_INT32, PLY_UIN32};
    // One list per row, holding 0, 1, 3 and 5 items; each row repeats its list once for every
    // length type before the scalar tail 0.5.
    const std::vector<std::vector<double>> lists = {{}, {7}, {1, -2, 3}, {4, 5, 6, 7, 8}};
    for (e_ply_storage_mode mode : {PLY_LITTLE_ENDIAN, PLY_BIG_ENDIAN, PLY_ASCII}) {
        SCOPED_TRACE(mode);
        const std::string path = TempPath("lists.ply");
        p_ply ply = ply_create(path.c_str(), mode, RecordError, 0, nullptr);
        ASSERT_NE(ply, nullptr);
        ASSERT_TRUE(ply_add_element(ply, "face", static_cast<long>(lists.size())));
        for (e_ply_type t : length_types) {
            const std::string name = "l" + std::to_string(t);
            ASSERT_TRUE(ply_add_list_property(ply, name.c_str(), t, PLY_INT16));
        }
        ASSERT_TRUE(ply_add_property(ply, "tail", PLY_DOUBLE, PLY_UCHAR, PLY_UCHAR));
        ASSERT_TRUE(ply_write_header(ply));
        for (const std::vector<double> &list : lists) {
            for (std::size_t t = 0; t < length_types.size(); ++t) {
                // The length goes through the same ply_write as the items and must come first.
                ASSERT_TRUE(ply_write(ply, static_cast<double>(list.size())));
                for (double v : list) {
                    ASSERT_TRUE(ply_write(ply, v));
                }
            }
            ASSERT_TRUE(ply_write(ply, 0.5));
        }
        ASSERT_TRUE(ply_close(ply));

        PlyData data = ReadPly(path);
        ASSERT_TRUE(data.body);
        const ElementData &face = data.elements.at(0);
        for (std::size_t t = 0; t < length_types.size(); ++t) {
            const PropertyData &p = face.properties[t];
            EXPECT_EQ(p.type, PLY_LIST);
            EXPECT_EQ(p.length_type, length_types[t]);
            EXPECT_EQ(p.value_type, PLY_INT16);
            // Lengths come back per row and items flattened across rows: 7, then 1 -2 3, then 4 to
            // 8.
            EXPECT_EQ(p.lengths, (std::vector<long>{0, 1, 3, 5}));
            EXPECT_EQ(p.values, (std::vector<double>{7, 1, -2, 3, 4, 5, 6, 7, 8}));
        }
        // The scalar after the lists reads 0.5 in all four rows, so no list length or item shifted
        // the row.
        EXPECT_EQ(face.properties.back().values, (std::vector<double>(4, 0.5)));
    }
}

// A value the property's type can't hold is refused rather than wrapped or
// cut; an accepted value reads back as the type holds it.
TEST_F(PlyWriteTest, ValuesOutsideTheirTypeAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        e_ply_type type;
        double value;
        bool accepted;
        double stored;
    };
    // Fractions are cut toward zero before the range check: 3.7 stores 3, -3.7 stores -3, 255.9
    // stores 255 and -0.5 stores 0, while -1 is refused for uchar. 1e39 lies beyond the float
    // range and is refused, 1e-50 underflows and stores 0, and infinity is accepted for float but
    // not for int.
    const std::vector<Case> cases = {
        {PLY_INT, 2147483647.0, true, 2147483647.0},
        {PLY_INT, 2147483648.0, false, 0},
        {PLY_INT, -2147483649.0, false, 0},
        {PLY_INT, 3.7, true, 3},
        {PLY_INT, -3.7, true, -3},
        {PLY_INT, nan, false, 0},
        {PLY_INT, inf, false, 0},
        {PLY_UINT, 4294967295.0, true, 4294967295.0},
        {PLY_UINT, 4294967296.0, false, 0},
        {PLY_UINT, -1, false, 0},
        {PLY_UCHAR, 255.9, true, 255},
        {PLY_UCHAR, 256, false, 0},
        {PLY_UCHAR, -0.5, true, 0},
        {PLY_UCHAR, -1, false, 0},
        {PLY_CHAR, -129, false, 0},
        {PLY_SHORT, 32768, false, 0},
        {PLY_USHORT, 65536, false, 0},
        {PLY_FLOAT, 1e39, false, 0},
        {PLY_FLOAT, -1e39, false, 0},
        {PLY_FLOAT, 1e-50, true, 0},
        {PLY_FLOAT, inf, true, inf},
        {PLY_DOUBLE, 1e300, true, 1e300},
    };
    for (e_ply_storage_mode mode : {PLY_LITTLE_ENDIAN, PLY_BIG_ENDIAN, PLY_ASCII}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::to_string(mode) + " type " + std::to_string(c.type) + " value " +
                         std::to_string(c.value));
            Errors().clear();
            const std::string path = TempPath("refuse.ply");
            p_ply ply = ply_create(path.c_str(), mode, RecordError, 0, nullptr);
            ASSERT_NE(ply, nullptr);
            ASSERT_TRUE(ply_add_element(ply, "e", 1));
            ASSERT_TRUE(ply_add_property(ply, "v", c.type, PLY_UCHAR, PLY_UCHAR));
            ASSERT_TRUE(ply_write_header(ply));
            EXPECT_EQ(ply_write(ply, c.value), c.accepted ? 1 : 0);
            // A refused value leaves the body short, and closing says so.
            EXPECT_EQ(ply_close(ply), c.accepted ? 1 : 0);
            // A refused case leaves no body to read back, so only the message is checked.
            if (!c.accepted) {
                EXPECT_TRUE(AnyErrorContains("outside the range")) << Errors().size();
                continue;
            }
            PlyData data = ReadPly(path);
            ASSERT_TRUE(data.body);
            EXPECT_EQ(data.elements[0].properties[0].values, std::vector<double>{c.stored});
        }
    }
}

TEST_F(PlyWriteTest, ListLengthsMustBeWholeAndFitTheirType) {
    struct Case {
        e_ply_type length_type;
        double length;
    };
    // The length must be a whole number that fits its length type. 256 and -1 do not fit uchar, -1
    // does not fit char, 2.5 is not whole, and NaN is refused. 2147483648 is refused for uint
    // although a uint32 holds it.
    const std::vector<Case> cases = {{PLY_UCHAR, 256}, {PLY_UCHAR, -1}, {PLY_CHAR, -1},
                                     {PLY_INT, 2.5},   {PLY_UINT, 2147483648.0},
                                     {PLY_INT, std::numeric_limits<double>::quiet_NaN()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        Errors().clear();
        p_ply ply = ply_create(TempPath("listlen.ply").c_str(), PLY_LITTLE_ENDIAN, RecordError, 0,
                               nullptr);
        ASSERT_NE(ply, nullptr);
        ASSERT_TRUE(ply_add_element(ply, "face", 1));
        ASSERT_TRUE(ply_add_list_property(ply, "vertex_indices", c.length_type, PLY_INT));
        ASSERT_TRUE(ply_write_header(ply));
        EXPECT_FALSE(ply_write(ply, c.length));
        EXPECT_TRUE(AnyErrorContains("list length"));
        // The one list the header promised was never written, so close fails.
        EXPECT_FALSE(ply_close(ply));
    }
}

TEST_F(PlyWriteTest, AFailedValueStopsTheBodySoLaterValuesCannotShift) {
    const std::string path = TempPath("stopped.ply");
    p_ply ply = ply_create(path.c_str(), PLY_LITTLE_ENDIAN, RecordError, 0, nullptr);
    ASSERT_NE(ply, nullptr);
    ASSERT_TRUE(ply_add_element(ply, "params", 1));
    ASSERT_TRUE(ply_add_property(ply, "frame_index", PLY_UIN32, PLY_UCHAR, PLY_UCHAR));
    ASSERT_TRUE(ply_add_property(ply, "frame_start_time", PLY_FLOAT, PLY_UCHAR, PLY_UCHAR));
    ASSERT_TRUE(ply_write_header(ply));
    // 5e9 is above the uint32 maximum 4294967295, so the first value is refused.
    EXPECT_FALSE(ply_write(ply, 5e9));
    // Were this accepted, the time would land in frame_index.
    for (int i = 0; i < 100; ++i) {
        // Every later value is refused too, so 1.5 cannot land in frame_index; the refusals add a
        // single extra message, not one per call.
        EXPECT_FALSE(ply_write(ply, 1.5));
    }
    EXPECT_FALSE(ply_close(ply));
    // One refusal, one notice that later values are ignored, one close report.
    EXPECT_EQ(Errors().size(), 3u);
    EXPECT_TRUE(AnyErrorContains("frame_index"));
    EXPECT_TRUE(AnyErrorContains("incomplete"));
}

TEST_F(PlyWriteTest, WritesBeyondTheDeclaredBodyAreRefused) {
    const std::string path = TempPath("beyond.ply");
    p_ply ply = ply_create(path.c_str(), PLY_ASCII, RecordError, 0, nullptr);
    ASSERT_NE(ply, nullptr);
    // A zero-count element has no rows, so the single value 1 fills e and completes the body.
    ASSERT_TRUE(ply_add_element(ply, "empty", 0));
    ASSERT_TRUE(ply_add_element(ply, "e", 1));
    ASSERT_TRUE(ply_add_property(ply, "v", PLY_INT, PLY_UCHAR, PLY_UCHAR));
    ASSERT_TRUE(ply_write_header(ply));
    EXPECT_TRUE(ply_write(ply, 1));
    // The second value has no slot; it is refused without touching the file, and close still
    // succeeds because the body is complete.
    EXPECT_FALSE(ply_write(ply, 2));
    EXPECT_TRUE(AnyErrorContains("past the end"));
    EXPECT_TRUE(ply_close(ply));
    EXPECT_EQ(ReadBytes(path), "ply\nformat ascii 1.0\nelement empty 0\nelement e 1\n"
                               "property int v\nend_header\n1\n");
}

TEST_F(PlyWriteTest, BadDefinitionsAreRefusedWithoutHarmingTheHandle) {
    const std::string path = TempPath("defs.ply");
    p_ply ply = ply_create(path.c_str(), PLY_LITTLE_ENDIAN, RecordError, 0, nullptr);
    ASSERT_NE(ply, nullptr);
    EXPECT_FALSE(ply_add_property(ply, "x", PLY_FLOAT, PLY_UCHAR, PLY_UCHAR)); // no element
    EXPECT_FALSE(ply_add_element(ply, "vertex", -1));
    // 2147483648 is one past the largest accepted count; 2147483647 itself is accepted below.
    EXPECT_FALSE(ply_add_element(ply, "vertex", 2147483648L));
    // Element names with whitespace, empty names and null names are all refused.
    EXPECT_FALSE(ply_add_element(ply, "two words", 1));
    EXPECT_FALSE(ply_add_element(ply, "", 1));
    EXPECT_FALSE(ply_add_element(ply, nullptr, 1));
    EXPECT_FALSE(ply_add_obj_info(ply, "line\nbreak"));
    EXPECT_FALSE(ply_add_obj_info(ply, nullptr));
    EXPECT_FALSE(ply_write(ply, 1.0)); // before the header
    ASSERT_TRUE(ply_add_element(ply, "vertex", 2147483647L));
    EXPECT_FALSE(PlyCAddProperty(ply, "x", 99));
    EXPECT_FALSE(PlyCAddProperty(ply, "x", -1));
    // A list needs an integer length type and an item type that is not itself a list.
    EXPECT_FALSE(PlyCAddListProperty(ply, "l", 1000, PLY_INT));
    EXPECT_FALSE(ply_add_list_property(ply, "l", PLY_FLOAT, PLY_INT));
    EXPECT_FALSE(ply_add_list_property(ply, "l", PLY_UCHAR, PLY_LIST));
    EXPECT_FALSE(ply_add_property(ply, "tab\tname", PLY_FLOAT, PLY_UCHAR, PLY_UCHAR));
    // Fifteen refusals above, exactly one message each, and none leaves a partial element or
    // property behind, as the header checked below shows.
    EXPECT_EQ(Errors().size(), 15u);
    ASSERT_TRUE(ply_add_property(ply, "x", PLY_FLOAT, PLY_UCHAR, PLY_UCHAR));
    ASSERT_TRUE(ply_write_header(ply));
    // Once the header is written, new definitions and a second header are refused.
    EXPECT_FALSE(ply_add_element(ply, "late", 1));
    EXPECT_FALSE(ply_write_header(ply));
    EXPECT_FALSE(ply_close(ply)); // 2147483647 values promised, none written
    // The header reached the file even though close failed.
    EXPECT_EQ(ReadBytes(path), "ply\nformat binary_little_endian 1.0\n"
                               "element vertex 2147483647\nproperty float x\nend_header\n");
}

TEST_F(PlyWriteTest, InvalidStorageModeCreatesNoFile) {
    const std::string path = TempPath("nomode.ply");
    std::remove(path.c_str());
    // An invalid mode is refused before any file is opened, so nothing is created. The other two
    // failures are a null name and a path inside a missing directory, three messages in all.
    EXPECT_EQ(PlyCCreate(path.c_str(), 7, RecordError), nullptr);
    EXPECT_FALSE(std::ifstream(path).good());
    EXPECT_EQ(ply_create(nullptr, PLY_ASCII, RecordError, 0, nullptr), nullptr);
    EXPECT_EQ(ply_create((TempPath("no_such_dir") + "/x.ply").c_str(), PLY_ASCII, RecordError, 0,
                         nullptr),
              nullptr);
    EXPECT_EQ(Errors().size(), 3u);
}

// F_GETFD fails with EBADF only for a descriptor that is not open, so success or any other error
// counts as open.
bool DescriptorIsOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

TEST_F(PlyWriteTest, CreateToFileOwnsTheFileAlsoOnFailure) {
    const std::string path = TempPath("tofile.ply");
    FILE *fp = std::fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    int fd = fileno(fp);
    // Creation fails on the invalid mode, yet the FILE passed in is closed anyway, so the caller
    // must not close it again.
    EXPECT_EQ(PlyCCreateToFile(fp, -1, RecordError), nullptr);
    EXPECT_FALSE(DescriptorIsOpen(fd));

    fp = std::fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    fd = fileno(fp);
    p_ply ply = ply_create_to_file(fp, PLY_ASCII, RecordError, 0, nullptr);
    ASSERT_NE(ply, nullptr);
    ASSERT_TRUE(ply_add_element(ply, "vertex", 1));
    ASSERT_TRUE(ply_add_property(ply, "x", PLY_FLOAT, PLY_UCHAR, PLY_UCHAR));
    ASSERT_TRUE(ply_write_header(ply));
    ASSERT_TRUE(ply_write(ply, 0.25));
    // The descriptor stays open while the handle lives, and ply_close closes it.
    EXPECT_TRUE(DescriptorIsOpen(fd));
    EXPECT_TRUE(ply_close(ply));
    EXPECT_FALSE(DescriptorIsOpen(fd));
    EXPECT_EQ(ReadBytes(path),
              "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nend_header\n0.25\n");
    // A null FILE gives nullptr.
    EXPECT_EQ(ply_create_to_file(nullptr, PLY_ASCII, RecordError, 0, nullptr), nullptr);
}

TEST_F(PlyWriteTest, CloseReportsAFailedFlush) {
    // Writes to /dev/full fail for lack of space, so the buffered values only fail once close
    // flushes them.
    p_ply ply = ply_create("/dev/full", PLY_LITTLE_ENDIAN, RecordError, 0, nullptr);
    if (!ply) {
        GTEST_SKIP() << "/dev/full is not available";
    }
    ASSERT_TRUE(ply_add_element(ply, "vertex", 3));
    ASSERT_TRUE(ply_add_property(ply, "x", PLY_FLOAT, PLY_UCHAR, PLY_UCHAR));
    ASSERT_TRUE(ply_write_header(ply));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(ply_write(ply, i)); // still buffered
    }
    EXPECT_FALSE(ply_close(ply));
    EXPECT_TRUE(AnyErrorContains("ply_close"));
}

TEST_F(PlyWriteTest, ClosingBeforeTheHeaderLeavesAnEmptyFile) {
    const std::string path = TempPath("noheader.ply");
    p_ply ply = ply_create(path.c_str(), PLY_LITTLE_ENDIAN, RecordError, 0, nullptr);
    ASSERT_NE(ply, nullptr);
    ASSERT_TRUE(ply_add_element(ply, "vertex", 3));
    // The header is written only by ply_write_header, so closing before it leaves zero bytes and
    // reports no error, even with an element declared.
    EXPECT_TRUE(ply_close(ply));
    EXPECT_EQ(ReadBytes(path), "");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(PlyWriteTest, WithoutAnErrorCallbackMessagesGoToStandardError) {
    ::testing::internal::CaptureStderr();
    // A null error callback sends messages to standard error, captured here.
    p_ply ply = ply_create(TempPath("stderr.ply").c_str(), PLY_LITTLE_ENDIAN, nullptr, 0, nullptr);
    ASSERT_NE(ply, nullptr);
    ASSERT_TRUE(ply_add_element(ply, "face", 1));
    ASSERT_TRUE(ply_add_list_property(ply, "vertex_indices", PLY_UCHAR, PLY_INT));
    ASSERT_TRUE(ply_write_header(ply));
    EXPECT_TRUE(ply_write(ply, 1));
    // The list length 1 is accepted, then 2147483648, one past the int maximum, is refused; the
    // message must name both the value and the property.
    EXPECT_FALSE(ply_write(ply, 2147483648.0));
    ply_close(ply);
    const std::string text = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("2147483648"), std::string::npos) << text;
    EXPECT_NE(text.find("vertex_indices"), std::string::npos) << text;
}

// Many rows through the buffer: values in each row's last slot and across
// buffer refills land where they belong.
TEST_F(PlyWriteTest, LargeBodiesSurviveBufferRefills) {
    const long count = 300000; // 27 bytes a row: several buffer refills
    const std::string path = TempPath("large.ply");
    p_ply ply = ply_create(path.c_str(), PLY_LITTLE_ENDIAN, RecordError, 0, nullptr);
    ASSERT_NE(ply, nullptr);
    ASSERT_TRUE(ply_add_element(ply, "vertex", count));
    for (const char *name : {"x", "y", "z", "nx", "ny", "nz"}) {
        ASSERT_TRUE(ply_add_property(ply, name, PLY_FLOAT, PLY_UCHAR, PLY_UCHAR));
    }
    for (const char *name : {"red", "green", "blue"}) {
        ASSERT_TRUE(ply_add_property(ply, name, PLY_UCHAR, PLY_UCHAR, PLY_UCHAR));
    }
    ASSERT_TRUE(ply_write_header(ply));
    // Row i writes the floats i, i+0.125 up to i+0.625, then colours (i+k) % 256. i stays below
    // 2^19, so every float sum is exact.
    for (long i = 0; i < count; ++i) {
        for (int k = 0; k < 6; ++k) {
            ASSERT_TRUE(ply_write(ply, static_cast<float>(i) + 0.125f * k));
        }
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(ply_write(ply, (i + k) % 256));
        }
    }
    ASSERT_TRUE(ply_close(ply));
    PlyData data = ReadPly(path);
    ASSERT_TRUE(data.body);
    const ElementData &v = data.elements.at(0);
    // Every 9973rd row is sampled: property 5 is nz, i+0.625, and property 8 is blue, (i+2) % 256.
    for (long i = 0; i < count; i += 9973) {
        EXPECT_EQ(v.properties[0].values[i], static_cast<float>(i));
        EXPECT_EQ(v.properties[5].values[i], static_cast<float>(i) + 0.625f);
        EXPECT_EQ(v.properties[8].values[i], (i + 2) % 256);
    }
    // For the last row, i = 299999, blue is 300001 % 256 = 225, which is (count+1) % 256.
    EXPECT_EQ(v.properties[8].values.back(), (count + 1) % 256);
}

} // namespace
