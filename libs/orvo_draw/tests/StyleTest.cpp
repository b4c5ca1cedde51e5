/*
 * Pins the binary record of Style and the raw stream helpers it is built on. A Style record is a
 * four-byte version, one visibility byte and the transform as ten little-endian floats, 45 bytes
 * in all. ProbeStyle shows how a derived style appends its own version and fields, and how it
 * stops when the base refuses. The tests check the exact default bytes, round trips, each refused
 * or cut record with its single logged error and read position, that Write and Read refuse
 * strings, and the count-prefixed string format.
 */
#include <orvo_draw/RawStream.h>
#include <orvo_draw/Style.h>

#include "TestUtil.h"

#include <glm/gtc/quaternion.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using orvo::draw::Style;
using orvo_draw_test::LogCapture;
using orvo_draw_test::MatNear;

namespace {

// Builds expected bytes independently of the host's byte order by shifting the bit pattern out,
// least significant byte first.
std::string LittleEndianFloats(const std::vector<float>& values)
{
    std::string bytes;
    for (float v : values)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    }
    return bytes;
}

// A derived style as the renderers write theirs: base record, own
// version, own fields.
struct ProbeStyle : Style
{
    // A default that survives a failed read, which the derived-reader test checks.
    float size = 2.5f;

    bool ReadFromStream(std::istream& in) override
    {
        // Returns as soon as the base refuses, so nothing of the derived part is read.
        if (!Style::ReadFromStream(in))
            return false;
        if (!ReadVersion(in, 7))
            return false;
        std_ext::Read(in, size);
        // False when the float read ran past the end of the data.
        return static_cast<bool>(in);
    }
    void WriteToStream(std::ostream& out) override
    {
        Style::WriteToStream(out);
        std_ext::Write(out, uint32_t(7));
        std_ext::Write(out, size);
    }
};

} // namespace

TEST(Style, DefaultRecordIsFortyFiveKnownBytes)
{
    Style style;
    EXPECT_TRUE(style.visible);
    std::stringstream out;
    style.WriteToStream(out);
    const std::string expected = std::string("\x01\x00\x00\x00\x01", 5) +
                                 LittleEndianFloats({0, 0, 0, 0, 0, 0, 1, 1, 1, 1});
    // 5 header bytes plus 10 floats × 4 bytes gives 45.
    ASSERT_EQ(out.str().size(), 45u);
    EXPECT_EQ(out.str(), expected);

    Style read;
    // Non-default values set beforehand prove that the read overwrites them.
    read.visible = false;
    read.transform.SetPosition({9, 9, 9});
    EXPECT_TRUE(read.ReadFromStream(out));
    EXPECT_TRUE(read.visible);
    EXPECT_TRUE(MatNear(read.transform.GetMat4(), glm::mat4(1.0f), 0.0f));
    // Exactly the record is consumed and nothing more.
    EXPECT_EQ(out.tellg(), 45);
}

TEST(Style, RoundTripKeepsVisibilityAndTransform)
{
    Style style;
    style.visible = false;
    style.transform.SetPosition({1.5f, -2.0f, 3.25f});
    style.transform.SetRotation(glm::angleAxis(0.7f, glm::normalize(glm::vec3(1, 2, 3))));
    style.transform.SetScaling({2, 3, 0.5f});
    std::stringstream stream;
    style.WriteToStream(stream);
    // A hidden style writes 0 as its visibility byte.
    EXPECT_EQ(stream.str()[4], '\0');

    Style read;
    EXPECT_TRUE(read.ReadFromStream(stream));
    EXPECT_FALSE(read.visible);
    EXPECT_TRUE(MatNear(read.transform.GetMat4(), style.transform.GetMat4(), 0.0f));

    Style copy(style);
    EXPECT_FALSE(copy.visible);
    EXPECT_TRUE(MatNear(copy.transform.GetMat4(), style.transform.GetMat4(), 0.0f));
}

TEST(Style, RefusedRecords)
{
    std::stringstream valid;
    Style().WriteToStream(valid);
    const std::string good = valid.str();

    std::string version2 = good;
    version2[0] = 2;
    std::string visibleTwo = good;
    visibleTwo[4] = 2;

    struct Case
    {
        const char* name;
        std::string bytes;
        bool result;
        std::streamoff consumed; // -1: the stream is spent
        std::string message;
    };
    // A version other than 1 is refused after only its four bytes are read, so tellg is 4. Cut
    // records leave the stream failed, where tellg reports -1, so no position is checked for them.
    const std::vector<Case> cases = {
        {"version 2", version2, false, 4, "Unsupported style record version 2."},
        {"empty", "", false, -1, "Style record ends before its version."},
        {"three bytes", good.substr(0, 3), false, -1, "Style record ends before its version."},
        {"no visible byte", good.substr(0, 4), false, -1, "Style record is cut short."},
        {"transform cut short", good.substr(0, 30), false, -1, "Style record is cut short."},
        {"visible byte 2 reads as visible", visibleTwo, true, 45, ""},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        std::istringstream in(c.bytes);
        Style style;
        // Starts hidden, so a successful read must set visible.
        style.visible = false;
        EXPECT_EQ(style.ReadFromStream(in), c.result) << c.name;
        if (c.consumed >= 0)
        {
            EXPECT_EQ(in.tellg(), c.consumed) << c.name;
        }
        const auto messages = log.Messages();
        if (c.message.empty())
        {
            EXPECT_TRUE(messages.empty()) << c.name;
            EXPECT_TRUE(style.visible) << c.name;
        }
        else
        {
            ASSERT_EQ(messages.size(), 1u) << c.name;
            EXPECT_EQ(messages[0].message, c.message) << c.name;
            EXPECT_EQ(messages[0].caller, "orvo::draw::Style::ReadFromStream");
            EXPECT_EQ(messages[0].type, utils::LogEntry::Type::Error);
        }
    }
}

TEST(Style, DerivedReaderStopsAtARefusedBaseOrVersion)
{
    ProbeStyle probe;
    probe.size = 4.0f;
    std::stringstream stream;
    probe.WriteToStream(stream);
    // 45 base bytes, then the probe's 4-byte version and its 4-byte float.
    ASSERT_EQ(stream.str().size(), 45u + 4u + 4u);
    ProbeStyle read;
    EXPECT_TRUE(read.ReadFromStream(stream));
    EXPECT_EQ(read.size, 4.0f);

    LogCapture log;
    std::string badBase = stream.str();
    badBase[0] = 2;
    std::istringstream base(badBase);
    ProbeStyle refused;
    EXPECT_FALSE(refused.ReadFromStream(base));
    EXPECT_EQ(base.tellg(), 4) << "the derived reader returns at once";
    EXPECT_EQ(refused.size, 2.5f);

    std::string badVersion = stream.str();
    // Byte 45 is the first byte of the probe's own version, so 6 replaces 7 there.
    badVersion[45] = 6;
    std::istringstream own(badVersion);
    EXPECT_FALSE(refused.ReadFromStream(own));
    EXPECT_EQ(refused.size, 2.5f);

    // 47 bytes hold the full base and only half of the probe's version.
    std::istringstream cut(stream.str().substr(0, 47));
    EXPECT_FALSE(refused.ReadFromStream(cut)) << "a version cut short is no match";
}

TEST(RawStream, FixedWidthValuesAreTheirMemoryImage)
{
    std::stringstream stream;
    std_ext::Write(stream, uint32_t(0x04030201));
    std_ext::Write(stream, -1.5f);
    std_ext::Write(stream, uint8_t(9));
    // The expected bytes are the memory image of a little-endian host: 0x04030201 becomes 01 02 03
    // 04.
    EXPECT_EQ(stream.str(), std::string("\x01\x02\x03\x04", 4) + LittleEndianFloats({-1.5f}) + "\x09");
    uint32_t a = 0;
    float b = 0;
    uint8_t c = 0;
    std_ext::Read(stream, a);
    std_ext::Read(stream, b);
    std_ext::Read(stream, c);
    EXPECT_EQ(a, 0x04030201u);
    EXPECT_EQ(b, -1.5f);
    EXPECT_EQ(c, 9);
}

TEST(RawStream, StringsAreRefusedWithTheirTexts)
{
    std::stringstream stream;
    std::string text = "abc";
    try
    {
        std_ext::Write(stream, text);
        FAIL() << "no exception";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ(e.what(), "Function std_ext::Write() cannot be used for writing strings. Use "
                               "std_ext::WriteString() instead.");
    }
    // The refused write leaves the stream empty.
    EXPECT_TRUE(stream.str().empty());
    try
    {
        std_ext::Read(stream, text);
        FAIL() << "no exception";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ(e.what(), "Function std_ext::Read() cannot be used for reading strings. Use "
                               "std_ext::ReadString() instead.");
    }
    // The refused read leaves the string unchanged.
    EXPECT_EQ(text, "abc");
}

TEST(Style, StringsAreALittleEndianCountAndTheBytes)
{
    const struct
    {
        std::string text, expected;
    } cases[] = {
        {"", std::string("\0\0\0\0", 4)},
        {"Caption", std::string("\7\0\0\0Caption", 11)},
        {"\xC3\xA9t\xC3\xA9", std::string("\5\0\0\0\xC3\xA9t\xC3\xA9", 9)},
    };
    for (const auto& c : cases) {
        std::stringstream out;
        std_ext::WriteString(out, c.text);
        EXPECT_EQ(out.str(), c.expected);
        // Starts non-empty, so the read must replace the text rather than append to it.
        std::string back = "old";
        std::stringstream in(out.str());
        std_ext::ReadString(in, back);
        EXPECT_TRUE(in) << c.text;
        EXPECT_EQ(back, c.text);
    }
    // A count far beyond the data: a failed stream, no huge allocation. The
    // literal is split so that "abc" is not read as more hex digits of \x7F.
    std::stringstream lying(std::string("\xFF\xFF\xFF\x7F" "abc", 7));
    std::string text;
    std_ext::ReadString(lying, text);
    EXPECT_FALSE(lying);
    // The target is left empty when the count cannot be satisfied.
    EXPECT_TRUE(text.empty());
}
