/*
 * Converts between UTF-8 std::string and the toolkit's UTF-32 String by hand in both directions.
 * ToCeguiString decodes one sequence per loop pass and ToStdString encodes one code point per
 * pass. Each side writes U+FFFD for what it cannot represent instead of failing.
 */
#include <ZELM/src/Text.h>

#include <cstdint>

namespace zelm {

CEGUI::String ToCeguiString(const std::string& utf8)
{
    constexpr CEGUI::utf32 kReplacement = 0xFFFD;
    CEGUI::String result;
    const size_t size = utf8.size();
    size_t i = 0;
    while (i < size) {
        // The lead byte's high bits pick the sequence length and keep its payload bits. minimum is
        // the smallest code point that length may carry, so overlong forms fail later. Bytes 0x80
        // to 0xBF and 0xF8 to 0xFF match no branch.
        const auto lead = static_cast<uint8_t>(utf8[i]);
        size_t length = 0;
        uint32_t code = 0;
        uint32_t minimum = 0;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1Fu;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0Fu;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07u;
            minimum = 0x10000;
        }
        if (length == 0) {
            // A stray continuation byte or an invalid lead: one replacement each.
            result.append(1, kReplacement);
            ++i;
            continue;
        }
        size_t taken = 1;
        // Takes continuation bytes (10xxxxxx) while they last, six bits each: C3 A9 gives 0x03,
        // then (0x03 << 6) | 0x29 = 0xE9.
        while (taken < length && i + taken < size && (static_cast<uint8_t>(utf8[i + taken]) & 0xC0) == 0x80) {
            code = (code << 6) | (static_cast<uint8_t>(utf8[i + taken]) & 0x3Fu);
            ++taken;
        }
        const bool complete = taken == length;
        // Overlong C0 80 decodes to 0, below minimum 0x80, and becomes U+FFFD; leads F5 to F7 fail
        // the 0x10FFFF bound.
        const bool valid = complete && code >= minimum && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        result.append(1, valid ? static_cast<CEGUI::utf32>(code) : kReplacement);
        // A sequence cut short resumes at the byte that broke it.
        i += taken;
    }
    return result;
}

std::string ToStdString(const CEGUI::String& text)
{
    // Encoded here rather than through c_str(), whose terminator makes a
    // U+0000 the end of the text; a code point that UTF-8 cannot carry
    // becomes U+FFFD.
    std::string result;
    // One byte per code point, exact only for ASCII text.
    result.reserve(text.length());
    for (CEGUI::String::size_type i = 0; i < text.length(); ++i) {
        uint32_t code = text[i];
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            code = 0xFFFD;
        if (code < 0x80) {
            result += static_cast<char>(code);
        } else if (code < 0x800) {
            result += static_cast<char>(0xC0 | (code >> 6));
            result += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            // U+20AC gives E2, then (0x20AC >> 6) & 0x3F = 0x02 written as 0x82, then 0x2C written
            // as 0xAC.
            result += static_cast<char>(0xE0 | (code >> 12));
            result += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            result += static_cast<char>(0xF0 | (code >> 18));
            result += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            result += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return result;
}

} // namespace zelm
