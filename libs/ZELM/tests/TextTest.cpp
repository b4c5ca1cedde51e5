// Text into the toolkit: UTF-8 decoded by us, every broken sequence replaced.
#include <ZELM/src/Text.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// CEGUI::String stores one UTF-32 unit per character, so indexing yields code points directly.
std::vector<uint32_t> CodePoints(const CEGUI::String& s)
{
    std::vector<uint32_t> points;
    for (size_t i = 0; i < s.length(); ++i)
        points.push_back(s[i]);
    return points;
}

TEST(Text, DecodesUtf8AndReplacesBrokenSequences)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        std::vector<uint32_t> points;
    };
    const uint32_t R = 0xFFFD;
    // Each broken sequence becomes a single U+FFFD: in the truncated-at-the-end case the
    // three-byte lead and its one continuation become one R after 'a', and where an ASCII byte
    // cuts a sequence, that byte is kept.
    const std::vector<Case> cases = {
        {"empty", "", {}},
        {"ascii", "ab", {'a', 'b'}},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {0xE9, 0x20AC, 0x1F600}},
        {"truncated at the end", "a\xE2\x82", {'a', R}},
        {"truncated four-byte name", "photo\xF0\x9F\x98", {'p', 'h', 'o', 't', 'o', R}},
        {"cut by an ascii byte", "\xE2\x82z", {R, 'z'}},
        {"stray continuation", "\x80x", {R, 'x'}},
        {"overlong slash", "\xC0\xAF", {R}},
        {"surrogate", "\xED\xA0\x80", {R}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {R}},
        {"invalid lead", "\xFF", {R}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CEGUI::String s = zelm::ToCeguiString(c.bytes);
        EXPECT_EQ(c.points, CodePoints(s));
    }
}

TEST(Text, RoundTripsThroughTheToolkit)
{
    // Valid UTF-8 must come back unchanged, byte for byte, including the empty text.
    for (const std::string text : {"", "Gr\xC3\xB6\xC3\x9F" "e", "\xE2\x82\xAC 5", "\xF0\x9F\x98\x80"})
        EXPECT_EQ(text, zelm::ToStdString(zelm::ToCeguiString(text)));
    // U+0000 is a character like any other, not the end of the text.
    const std::string withNul("a\0\xC3\xB6", 4);
    EXPECT_EQ(withNul, zelm::ToStdString(zelm::ToCeguiString(withNul)));
    // A code point UTF-8 cannot carry comes back as U+FFFD.
    CEGUI::String wide;
    // 0x110000 lies beyond Unicode and 0xD800 is a surrogate; each comes out as the three-byte
    // UTF-8 form of U+FFFD.
    wide.append(1, static_cast<CEGUI::utf32>(0x110000));
    wide.append(1, static_cast<CEGUI::utf32>(0xD800));
    EXPECT_EQ("\xEF\xBF\xBD\xEF\xBF\xBD", zelm::ToStdString(wide));
}

} // namespace
