/*
 * Checks the six tesk colour types: bytes (Color3b, Color4b), floats (Color3f, Color4f) and hex
 * text (Color3hex, Color4hex). The tests pin memory layout and defaults, and every conversion
 * between the types. They also pin the truncating and wrapping float-to-byte rule and how hex text
 * is parsed into channels. Byte arithmetic saturates and float arithmetic clamps, while Mix does
 * neither, and float equality uses a tolerance. The exact range-warning texts, stream output, grey
 * and random colours and the palette are covered too. Where a test creates a LogCapture, it
 * usually also asserts that nothing was logged.
 */
#include <tesk/core/Color.h>

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>

namespace {

using tesk::Color3b;
using tesk::Color3f;
using tesk::Color3hex;
using tesk::Color4b;
using tesk::Color4f;
using tesk::Color4hex;
using utils::LogEntry;

// Builds a float colour without the range warnings of the checking constructor.
Color3f Raw3f(float r, float g, float b)
{
    Color3f c;
    c.r = r;
    c.g = g;
    c.b = b;
    return c;
}

// Takes int expectations so callers can pass shifted and masked integers directly; each channel is
// compared as a number, not as a character.
void ExpectBytes(const Color3b& c, int r, int g, int b)
{
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(g, c.g);
    EXPECT_EQ(b, c.b);
}

// Four-channel variant; alpha is checked like the other channels.
void ExpectBytes(const Color4b& c, int r, int g, int b, int a)
{
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(g, c.g);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(a, c.a);
}

TEST(ColorTest, LayoutAndDefaults)
{
    static_assert(sizeof(Color3b) == 3 && sizeof(Color4b) == 4, "byte colours are packed channels");
    static_assert(sizeof(Color3f) == 12 && sizeof(Color4f) == 16, "float colours are packed channels");
    // Six or eight hex digits plus one terminating byte.
    static_assert(sizeof(Color3hex) == 7 && sizeof(Color4hex) == 9, "hex colours are their text");
    // Standard layout is what lets GetPtr expose the channels as a plain float array.
    static_assert(std::is_standard_layout<Color3f>::value, "colours are handed on as channel arrays");

    const Color3f colors[2] = {Raw3f(0.1f, 0.2f, 0.3f), Raw3f(0.4f, 0.5f, 0.6f)};
    // With no padding, two Color3f in an array form six consecutive floats, so index 3 from the
    // first colour's pointer is the second colour's red, 0.4.
    EXPECT_EQ(0.4f, colors[0].GetPtr()[3]);

    // Byte colours default to black; the four-channel ones get opaque alpha 255, as float alpha
    // defaults to 1 and hex alpha to FF.
    ExpectBytes(Color3b(), 0, 0, 0);
    ExpectBytes(Color4b(), 0, 0, 0, 255);
    EXPECT_EQ(Raw3f(0, 0, 0), Color3f());
    const Color4f c4;
    EXPECT_EQ(1.0f, c4.a);
    EXPECT_STREQ("000000", Color3hex().GetPtr());
    EXPECT_STREQ("000000FF", Color4hex().GetPtr());
}

TEST(ColorTest, FloatToByteTruncatesAndWraps)
{
    struct Case
    {
        float value;
        int byte;
    };
    // Each byte is value times 255, truncated toward zero and reduced modulo 256: 0.5 gives 127.5,
    // then 127; 1.2 gives 306, then 50; -0.1 gives -25.5, then -25, then 231; 2.0 gives 510, then
    // 254. NaN, the infinities and ±1e10 all come out as 0.
    const Case cases[] = {
        {1.0f, 255}, {0.5f, 127}, {0.999f, 254}, {0.0f, 0},   {1.2f, 50},  {-0.1f, 231},
        {2.0f, 254}, {-1.0f, 1},  {NAN, 0},      {1e10f, 0},  {-1e10f, 0}, {INFINITY, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        // Every channel, alpha included, gets the case value, so the same rule is checked through
        // the four- and the three-channel conversion.
        Color4f source;
        source.r = source.g = source.b = source.a = c.value;
        ExpectBytes(Color4b(source), c.byte, c.byte, c.byte, c.byte);
        ExpectBytes(Color3b(Raw3f(c.value, c.value, c.value)), c.byte, c.byte, c.byte);
    }
    // Channels convert independently: red, green and blue land on 255, 127 and 0.
    ExpectBytes(Color3b(Raw3f(1.0f, 0.5f, 0.0f)), 255, 127, 0);
}

TEST(ColorTest, ByteToFloatRoundTripsEveryByte)
{
    // Each byte v becomes v times a fixed step of 0.003921569, close to 1/255, and truncating back
    // gives v again, so all 256 byte values survive a trip through float.
    for (int v = 0; v < 256; ++v)
    {
        const Color3f f(Color3b(uint8_t(v), 0, 0));
        EXPECT_EQ(float(v) * 0.003921569f, f.r);
        EXPECT_EQ(v, Color3b(f).r);
    }
    // At 255 the product must be exactly 1.0, so byte white stays inside the float range.
    EXPECT_EQ(1.0f, Color3f(Color3b(255, 255, 255)).r);
}

TEST(ColorTest, ConversionsBetweenTypes)
{
    // Orange's 0.5 green truncates to 127, written as 7F; a four-digit text from a three-channel
    // source gets FF alpha.
    const Color3f orange = Raw3f(1.0f, 0.5f, 0.0f);
    EXPECT_STREQ("FF7F00", Color3hex(orange).GetPtr());
    EXPECT_STREQ("FF7F00FF", Color4hex(orange).GetPtr());
    // Widening hex text appends FF for alpha; narrowing drops the last two digits.
    EXPECT_STREQ("0A0B0CFF", Color4hex(Color3hex("0A0B0C")).GetPtr());
    EXPECT_STREQ("A1B2C3", Color3hex(Color4hex("A1B2C3D4")).GetPtr());
    EXPECT_STREQ("01020304", Color4hex(Color4b(1, 2, 3, 4)).GetPtr());
    EXPECT_STREQ("010203FF", Color4hex(Color3b(1, 2, 3)).GetPtr());
    EXPECT_STREQ("010203", Color3hex(Color4b(1, 2, 3, 4)).GetPtr());

    ExpectBytes(Color4b(Color3b(1, 2, 3)), 1, 2, 3, 255);
    ExpectBytes(Color4b(orange), 255, 127, 0, 255);
    ExpectBytes(Color3b(Color4b(9, 8, 7, 6)), 9, 8, 7);
    // Float colours built from any three-channel source get alpha 1.
    EXPECT_EQ(1.0f, Color4f(orange).a);
    EXPECT_EQ(1.0f, Color4f(Color3b(1, 2, 3)).a);
    EXPECT_EQ(1.0f, Color4f(Color3hex("102030")).a);
    // The alpha of this constructor is not range-checked.
    tesk_test::LogCapture log;
    EXPECT_EQ(7.0f, Color4f(orange, 7.0f).a);
    EXPECT_EQ(0u, log.Count());
}

// Hex texts are read as one base-16 number, as strtoul reads them; the C
// library is the oracle for the number, the bit ranges cut the channels.
TEST(ColorTest, HexTextsReadLikeStrtoul)
{
    // Eight-character texts covering the forms strtoul treats specially: an invalid digit midway,
    // a leading '#', leading spaces, a minus sign, a 0x prefix, a bare 0X, a plus sign and no
    // digits at all.
    const char* texts4[] = {"FF8000C0", "ffffffff", "12G45678", "#FF80000", "  FF8000", "-0000001",
                            "0x12345A", "0X", "+ABCDEF0", "zzzzzzzz", "00000000", "7F7F7F7F"};
    for (const char* text : texts4)
    {
        SCOPED_TRACE(text);
        Color4hex hex;
        hex = text;  // keeps the characters exactly
        // strtoul reads as far as the text forms a base-16 number; the result is cut to 32 bits,
        // and red is its top byte, alpha its lowest.
        const uint32_t expected = static_cast<uint32_t>(std::strtoul(hex.GetPtr(), nullptr, 16));
        ExpectBytes(Color4b(hex), expected >> 24, (expected >> 16) & 0xFF, (expected >> 8) & 0xFF, expected & 0xFF);
        // Narrowing a four-channel hex colour to bytes keeps the same top three bytes; it does not
        // reread the text as six digits.
        ExpectBytes(Color3b(hex), expected >> 24, (expected >> 16) & 0xFF, (expected >> 8) & 0xFF);
    }
    const char* texts3[] = {"12G456", "#FF000", "ff8000", " 1 2 3", "-00001", "0x1234", "FFFFFF"};
    for (const char* text : texts3)
    {
        SCOPED_TRACE(text);
        Color3hex hex;
        hex = text;
        // A six-digit text fills only 24 bits, so red comes from bits 16 to 23 and anything above
        // is dropped.
        const uint32_t expected = static_cast<uint32_t>(std::strtoul(hex.GetPtr(), nullptr, 16));
        ExpectBytes(Color3b(hex), (expected >> 16) & 0xFF, (expected >> 8) & 0xFF, expected & 0xFF);
    }
    // strtoul stops at the 'G' and reads 0x12 = 18, which lands in the lowest byte, blue.
    ExpectBytes(Color3b(Color3hex("12G456")), 0, 0, 18);
    ExpectBytes(Color4b(Color4hex("FF8000C0")), 255, 128, 0, 192);
    ExpectBytes(Color4b(Color4hex("FFFFFFFF")), 255, 255, 255, 255);
}

TEST(ColorTest, HexConstructionAndAssignmentDiffer)
{
    // The constructor skips '#' and upper-cases.
    const Color3hex constructed("#ff8000");
    EXPECT_STREQ("FF8000", constructed.GetPtr());
    ExpectBytes(Color3b(constructed), 255, 128, 0);

    // Assignment keeps the characters as they stand.
    Color3hex assigned;
    assigned = "#ff8000";
    // The text holds only six characters, so the last '0' is cut; parsing stops at the '#' and
    // gives black.
    EXPECT_STREQ("#ff800", assigned.GetPtr());
    ExpectBytes(Color3b(assigned), 0, 0, 0);

    assigned = "ff8000";
    EXPECT_STREQ("ff8000", assigned.GetPtr());
    ExpectBytes(Color3b(assigned), 255, 128, 0);
    // Equality compares the stored text case-sensitively: the constructed FF8000 differs from the
    // assigned ff8000, while two constructed texts match because both were upper-cased.
    EXPECT_NE(Color3hex("ff8000"), assigned);
    EXPECT_EQ(Color3hex("FF8000"), Color3hex("ff8000"));

    Color4hex four("#a1b2c3d4");
    EXPECT_STREQ("A1B2C3D4", four.GetPtr());
    four = "a1b2c3d4";
    EXPECT_STREQ("a1b2c3d4", four.GetPtr());

    // Short texts stop at their end: nothing past the terminator is read.
    EXPECT_STREQ("AB", Color3hex("#ab").GetPtr());
    EXPECT_STREQ("", Color4hex("").GetPtr());
    // AB is read as the number 0xAB, so it becomes blue 171 with red and green 0.
    ExpectBytes(Color3b(Color3hex("#ab")), 0, 0, 0xAB);
    // Copies carry the text, the terminator stays in place.
    const Color4hex copy(four);
    EXPECT_STREQ("a1b2c3d4", copy.GetPtr());
    // text[8] is the ninth and last byte of a Color4hex.
    EXPECT_EQ('\0', copy.text[8]);
}

TEST(ColorTest, ByteArithmeticSaturatesAndMixWraps)
{
    // Byte sums and differences saturate per channel: 200 + 100 stops at 255, and 50 - 100 stops
    // at 0.
    ExpectBytes(Color3b(200, 100, 50) + Color3b(100, 100, 100), 255, 200, 150);
    ExpectBytes(Color3b(50, 100, 150) - Color3b(100, 50, 200), 0, 50, 0);
    Color4b sum(250, 0, 10, 200);
    sum += Color4b(10, 0, 10, 100);
    ExpectBytes(sum, 255, 0, 20, 255);
    sum -= Color4b(255, 1, 30, 55);
    ExpectBytes(sum, 0, 0, 0, 200);

    // Mix moves from this colour toward the other by the factor and truncates: halfway from 0 to
    // 255 is 127.5, kept as 127. Factors 0 and 1 return the two ends exactly.
    ExpectBytes(Color3b(0, 0, 0).Mix(Color3b(255, 255, 255), 0.5f), 127, 127, 127);
    ExpectBytes(Color3b(10, 20, 30).Mix(Color3b(200, 100, 0), 0.0f), 10, 20, 30);
    ExpectBytes(Color3b(10, 20, 30).Mix(Color3b(200, 100, 0), 1.0f), 200, 100, 0);
    // Extrapolation: 255 * 2 = 510 wraps to 254.
    ExpectBytes(Color4b(0, 0, 0, 0).Mix(Color4b(255, 255, 255, 255), 2.0f), 254, 254, 254, 254);
}

TEST(ColorTest, FloatArithmeticClampsAndMixDoesNot)
{
    // Float +, - and * clamp each channel into 0 to 1: 0.8 + 0.5 becomes 1, and scaling by -1
    // turns every channel into 0.
    EXPECT_EQ(Raw3f(1.0f, 1.0f, 0.7f), Raw3f(0.8f, 0.5f, 0.2f) + Raw3f(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(Raw3f(0.0f, 0.0f, 0.0f), Raw3f(0.8f, 0.5f, 0.2f) * -1.0f);
    EXPECT_EQ(Raw3f(0.4f, 0.0f, 0.1f), Raw3f(0.5f, 0.1f, 0.3f) - Raw3f(0.1f, 0.2f, 0.2f));
    EXPECT_EQ(Raw3f(1.0f, 0.5f, 0.0f), 2.0f * Raw3f(0.6f, 0.25f, 0.0f));
    // A NaN channel also comes out of the clamp as 0.
    Color3f nan = Raw3f(NAN, 0.5f, 0.5f);
    nan *= 1.0f;
    EXPECT_EQ(0.0f, nan.r);

    // Alpha is clamped too: 0.75 × 2 gives 1.
    Color4f alpha;
    alpha.a = 0.75f;
    alpha = alpha * 2.0f;
    EXPECT_EQ(1.0f, alpha.a);

    tesk_test::LogCapture log;
    // Mix extrapolates without clamping: red runs 0 + (1 - 0) × 2 = 2, and blue runs 1 + (0 - 1) ×
    // 2 = -1.
    const Color3f mixed = Raw3f(0.0f, 0.5f, 1.0f).Mix(Raw3f(1.0f, 0.5f, 0.0f), 2.0f);
    EXPECT_FLOAT_EQ(2.0f, mixed.r);
    EXPECT_FLOAT_EQ(-1.0f, mixed.b);
    // Interpolate at 0.25 moves a quarter of the way: red 0.25, green unchanged at 0.5, blue 0.75.
    const Color3f interpolated = tesk::Interpolate(Raw3f(0.0f, 0.5f, 1.0f), Raw3f(1.0f, 0.5f, 0.0f), 0.25f);
    EXPECT_EQ(Raw3f(0.25f, 0.5f, 0.75f), interpolated);
    EXPECT_EQ(0u, log.Count()) << "blending warns about nothing";
}

TEST(ColorTest, FloatEqualityTolerance)
{
    // The tolerance accepts a difference of 5e-7 but not one of 2e-6.
    EXPECT_EQ(Raw3f(0.5f, 0.5f, 0.5f), Raw3f(0.5f, 0.5f, 0.5000005f));
    EXPECT_NE(Raw3f(0.5f, 0.5f, 0.5f), Raw3f(0.5f, 0.5f, 0.500002f));
    // NaN is never equal, not even to itself.
    EXPECT_NE(Raw3f(NAN, 0, 0), Raw3f(NAN, 0, 0));
    // Alpha takes part in the comparison: default alpha 1 against 0.999 is unequal.
    Color4f a, b;
    b.a = 0.999f;
    EXPECT_NE(a, b);
}

TEST(ColorTest, RangeWarningsOfTheCheckingConstructors)
{
    tesk_test::LogCapture log;
    // One call with both faults logs two warnings, the negative one first. The values are stored
    // as given, so the byte conversion wraps them to 50, 231 and 254.
    const Color3f wild(1.2f, -0.1f, 2.0f);
    ExpectBytes(Color3b(wild), 50, 231, 254);
    EXPECT_EQ(-0.1f, wild.g) << "values are kept";
    const auto messages = log.Messages();
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ(LogEntry::Type::Warning, messages[0].type);
    EXPECT_EQ("tesk::Color3f::Color3f", messages[0].caller);
    // The texts are compared exactly, spacing included, so any change to the message format breaks
    // these tests.
    EXPECT_EQ("Float color values in the constructor contain negative values. \n r:1.200000 g:-0.100000b:2.000000",
              messages[0].message);
    EXPECT_EQ("Float color values in the constructor contain values greater than 1.0. \n r:1.200000 g:-0.100000b:2.000000",
              messages[1].message);

    log.Clear();
    (void)Color3f(-0.1f, 0.5f, 0.2f);
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("Float color values in the constructor contain negative values. \n r:-0.100000 g:0.500000b:0.200000",
              log.Messages()[0].message);

    log.Clear();
    (void)Color4f(0.5f, 0.5f, 0.5f, 1.5f);
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("tesk::Color4f::Color4f", log.Messages()[0].caller);
    // Color4f's check covers alpha as well and appends it to the message after a space.
    EXPECT_EQ("Float color values in the constructor contain values greater than 1.0. \n r:0.500000 g:0.500000b:0.500000 "
              "a:1.500000",
              log.Messages()[0].message);

    log.Clear();
    (void)Color3f(NAN, 0.0f, 1.0f);
    (void)Color4f(0.0f, 1.0f, 0.5f, 1.0f);
    // Neither NaN nor values at exactly 0 and 1 cause a warning.
    EXPECT_EQ(0u, log.Count());
}

TEST(ColorTest, StreamOutputGrayAndRandom)
{
    std::ostringstream bytes;
    // Channels print as decimal numbers joined by commas without spaces, alpha last.
    bytes << Color4b(1, 2, 3, 4) << ' ' << Color3b(255, 128, 0);
    EXPECT_EQ("1,2,3,4 255,128,0", bytes.str());
    std::ostringstream floats;
    // Float channels follow the stream's own precision setting.
    floats.precision(2);
    floats << Raw3f(0.5f, 0.25f, 1.0f);
    EXPECT_EQ("0.5,0.25,1", floats.str());

    // ColorToGray weighs red at 0.2126 and green at 0.7152; white maps to 1.
    EXPECT_FLOAT_EQ(1.0f, tesk::ColorToGray(Raw3f(1, 1, 1)));
    EXPECT_FLOAT_EQ(0.2126f, tesk::ColorToGray(Raw3f(1, 0, 0)));
    EXPECT_FLOAT_EQ(0.7152f, tesk::ColorToGray(Raw3f(0, 1, 0)));

    tesk_test::LogCapture log;
    // RandomColor depends only on its seed: the same seed gives bit-identical colours, each
    // channel lies in 0 to 1 for negative and large seeds alike, and nothing is logged.
    for (float seed : {0.0f, 1.0f, -7.5f, 123.25f, 1e5f})
    {
        const Color3f a = tesk::RandomColor(seed);
        const Color3f b = tesk::RandomColor(seed);
        EXPECT_EQ(0, std::memcmp(&a, &b, sizeof(a)));
        for (float channel : {a.r, a.g, a.b})
        {
            EXPECT_GE(channel, 0.0f);
            EXPECT_LE(channel, 1.0f);
        }
    }
    // Seeds 1 and 2 give colours that differ beyond the equality tolerance.
    EXPECT_NE(tesk::RandomColor(1.0f), tesk::RandomColor(2.0f));
    EXPECT_EQ(0u, log.Count());
}

TEST(ColorTest, PaletteEqualsItsByteTriples)
{
    struct Entry
    {
        // Refers to the palette constant itself, so the comparison below checks its stored bits.
        const Color3f& color;
        int r, g, b;
    };
    namespace p = tesk::palette;
    const Entry entries[] = {
        {p::WHITE, 255, 255, 255},     {p::GRAY, 128, 128, 128},      {p::BLACK, 0, 0, 0},
        {p::GRAY_90, 230, 230, 230},   {p::GRAY_80, 204, 204, 204},   {p::GRAY_70, 179, 179, 179},
        {p::GRAY_60, 153, 153, 153},   {p::GRAY_50, 128, 128, 128},   {p::GRAY_40, 102, 102, 102},
        {p::GRAY_30, 77, 77, 77},      {p::GRAY_20, 51, 51, 51},      {p::GRAY_10, 26, 26, 26},
        {p::RED, 255, 0, 0},           {p::GREEN, 0, 255, 0},         {p::BLUE, 0, 0, 255},
        {p::CRIMSON, 214, 44, 54},     {p::AMBER, 242, 172, 41},      {p::SUNFLOWER, 252, 223, 78},
        {p::FOREST_GREEN, 31, 140, 69}, {p::LIME, 83, 252, 20},       {p::EMERALD, 80, 220, 100},
        {p::AQUA, 0, 245, 255},        {p::AZURE, 5, 157, 255},       {p::NAVY, 4, 59, 106},
        {p::PLUM, 148, 14, 112},       {p::RASPBERRY, 211, 19, 90},   {p::SALMON, 250, 128, 114},
        {p::PINK, 242, 131, 166},      {p::GOLD, 255, 215, 0},        {p::CREAM, 255, 252, 209},
        {p::DENIM, 34, 83, 120},       {p::TEAL, 23, 150, 164},       {p::TURQUOISE, 85, 203, 199},
        {p::PALE_LIME, 243, 255, 226}, {p::TANGERINE, 255, 150, 73},
    };
    // Catches an entry dropped from, or added twice to, the table.
    ASSERT_EQ(35u, sizeof(entries) / sizeof(entries[0]));
    for (const Entry& e : entries)
    {
        // Each palette colour must be bit-identical to its byte triple converted to float, and
        // converting back must give the same bytes.
        const Color3f expected(Color3b(uint8_t(e.r), uint8_t(e.g), uint8_t(e.b)));
        EXPECT_EQ(0, std::memcmp(&expected, &e.color, sizeof(Color3f))) << e.r << "," << e.g << "," << e.b;
        ExpectBytes(Color3b(e.color), e.r, e.g, e.b);
    }
}

} // namespace
