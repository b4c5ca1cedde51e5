#include <quren_api/diagnostics/StringHelpers.h>

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using quren_test::ReadFile;
using quren_test::RunCommand;
using quren_test::ShellQuote;
using quren_test::WriteFile;

struct Base64Case
{
    std::string bytes;
    std::string text;
};

// RFC 4648 section 10, plus all byte values around the padding boundaries.
const Base64Case RFC_VECTORS[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {std::string("\xff\xfe\x00", 3), "//4A"},
};

TEST(Base64, RfcVectorsBothWays)
{
    for (const auto& c : RFC_VECTORS)
    {
        EXPECT_EQ(tav::Base64Encode(c.bytes), c.text) << c.text;
        EXPECT_EQ(tav::EncodeBase64(c.bytes.data(), c.bytes.size()), c.text) << c.text;
        EXPECT_EQ(tav::Base64Decode(c.text), c.bytes) << c.text;
    }
}

TEST(Base64, DecodeLengthAndPaddingRules)
{
    struct Case
    {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"Zm9vY", ""},           // 5 characters: not a multiple of 4
        {"Zm8", ""},             // 3 characters
        {"Zm8=", "fo"},          // a group ending in "=" gives two bytes
        {"Zg==", "f"},           // two "=" give one byte
        {"Zm9vYmFyZg==", "foobarf"},
        // A foreign character is not rejected: it counts 64, whose extra bit
        // carries into the byte before it ('f' becomes 'h').
        {"Z*==", "h"},
        {"Z*8A", std::string("\x68\x0f\x00", 3)}, // ((25*64+64)*64+60)*64+0
    };
    for (const auto& c : cases)
        EXPECT_EQ(tav::Base64Decode(c.text), c.bytes) << c.text;
}

// Bytes of 0x80 and above must index the table as 0-255 (a signed char index
// would read before it, which the sanitizer build reports).
TEST(Base64, HighTextBytesDecodeAsForeignCharacters)
{
    const std::string high("\x80\xff\xc3\xa9", 4);
    const std::string same("!!!!", 4); // any foreign character decodes as 64
    EXPECT_EQ(tav::Base64Decode(high), tav::Base64Decode(same));
    EXPECT_EQ(tav::Base64Decode(high).size(), 3u);
}

// GNU coreutils' base64 is the oracle: random byte strings of 0 to 1000 bytes,
// every byte value, both directions.
TEST(Base64, AgreesWithCoreutils)
{
    const std::string folder = quren_test::ScratchFolder();
    std::mt19937 random(17);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<size_t> lengths = {0, 1, 2, 3, 4, 255, 256, 257, 999, 1000};
    std::uniform_int_distribution<size_t> anyLength(0, 1000);
    for (int i = 0; i < 10; ++i)
        lengths.push_back(anyLength(random));
    for (size_t length : lengths)
    {
        std::string bytes;
        for (size_t i = 0; i < length; ++i)
            bytes += static_cast<char>(byte(random));
        if (length == 256)
            for (size_t i = 0; i < 256; ++i)
                bytes[i] = static_cast<char>(i);

        const std::string binary = folder + "/bytes.bin";
        const std::string text = folder + "/ours.b64";
        WriteFile(binary, bytes);
        WriteFile(text, tav::Base64Encode(bytes));
        int status = 0;
        RunCommand("base64 -d " + ShellQuote(text) + " > " + ShellQuote(folder + "/back.bin"), &status);
        ASSERT_EQ(status, 0) << length;
        EXPECT_EQ(ReadFile(folder + "/back.bin"), bytes) << "coreutils decoding ours, length " << length;

        const std::string theirs = RunCommand("base64 -w0 " + ShellQuote(binary), &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(tav::Base64Decode(theirs), bytes) << "decoding coreutils' text, length " << length;
    }
}

TEST(TextHelpers, Table)
{
    enum Op { REPLACE_ALL, REPLACE_CHAR, SPLIT, TRIM, TRIM_LEFT, TRIM_RIGHT };
    struct Case
    {
        Op op;
        std::string text;
        std::string a, b; // search/replacement, from/to or separator
        std::string expected; // for SPLIT: the parts joined by "|"
    } cases[] = {
        {REPLACE_ALL, "aaa", "a", "aa", "aaaaaa"},
        {REPLACE_ALL, "abc", "", "x", "abc"},
        {REPLACE_ALL, "%ms.%ms", "%ms", "045", "045.045"},
        {REPLACE_ALL, "abab", "ab", "", ""},
        {REPLACE_ALL, "xyz", "q", "r", "xyz"},
        {REPLACE_CHAR, "a.b.c", ".", "/", "a/b/c"},
        {REPLACE_CHAR, "", ".", "/", ""},
        {SPLIT, ",a,,b", ",", "", "a|b"},
        {SPLIT, ",,,", ",", "", ""},
        {SPLIT, "", ",", "", ""},
        {SPLIT, "one", ",", "", "one"},
        {SPLIT, "a b c ", " ", "", "a|b|c"},
        {TRIM, " \t\n\v\f\r", "", "", ""},
        {TRIM, "  in side \r\n", "", "", "in side"},
        {TRIM, "\xa0x\xa0", "", "", "\xa0x\xa0"}, // bytes of 128 and above stay
        {TRIM, "", "", "", ""},
        {TRIM_LEFT, " \t a b ", "", "", "a b "},
        {TRIM_LEFT, "   ", "", "", ""},
        {TRIM_RIGHT, " a b \n", "", "", " a b"},
        {TRIM_RIGHT, "\r\n", "", "", ""},
    };
    for (const auto& c : cases)
    {
        std::string text = c.text;
        std::string result;
        switch (c.op)
        {
        case REPLACE_ALL:
            tav::ReplaceAll(text, c.a, c.b);
            result = text;
            break;
        case REPLACE_CHAR:
            tav::ReplaceChar(text, c.a[0], c.b[0]);
            result = text;
            break;
        case SPLIT:
            for (const auto& part : tav::SplitString(text, c.a[0]))
                result += (result.empty() ? "" : "|") + part;
            break;
        case TRIM:
            EXPECT_EQ(&tav::Trim(text), &text);
            result = text;
            break;
        case TRIM_LEFT:
            result = tav::TrimLeft(text);
            EXPECT_EQ(text, result); // in place, and returned
            break;
        case TRIM_RIGHT:
            result = tav::TrimRight(text);
            EXPECT_EQ(text, result);
            break;
        }
        EXPECT_EQ(result, c.expected) << "case " << (&c - cases) << " \"" << c.text << "\"";
    }
}

} // namespace
