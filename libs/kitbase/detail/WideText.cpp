/*
 * Converts between wide text and UTF-8 one code point at a time. The width of wchar_t chooses, at
 * compile time, between UTF-16 surrogate handling and one unit per code point. Any invalid input
 * stops the conversion through BadConversion, so no partial result is returned.
 */
#include <kitbase/detail/WideText.h>

#include <stdexcept>

namespace utils::detail {

namespace {

[[noreturn]] void BadConversion()
{
    throw std::range_error("bad conversion");
}

bool IsHighSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// c must be at most 0x10FFFF and not a surrogate; the caller checks this first. Example: U+00E9
// takes the two-byte branch and gives 0xC3 0xA9.
void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string WideToUtf8(const std::wstring& text)
{
    std::string out;
    // A lower bound: ASCII text needs exactly one byte per unit.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = static_cast<uint32_t>(text[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(static_cast<uint32_t>(text[i + 1]))) {
                // Example: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
                ++i;
            }
        }
        // Any surrogate still here is unpaired. On 32-bit wchar_t every surrogate value lands
        // here, and values above 0x10FFFF can only come from there.
        if (IsHighSurrogate(c) || IsLowSurrogate(c) || c > 0x10FFFF)
            BadConversion();
        AppendUtf8(out, c);
    }
    return out;
}

std::wstring Utf8ToWide(const std::string& text)
{
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        uint32_t c;
        size_t length;
        uint32_t minimum;
        if (lead < 0x80) {
            c = lead, length = 1, minimum = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            c = lead & 0x1F, length = 2, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            c = lead & 0x0F, length = 3, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            c = lead & 0x07, length = 4, minimum = 0x10000;
        } else {
            // A continuation byte in lead position, or a byte from 0xF8 up.
            BadConversion();
        }
        // A truncated sequence: "\xE2\x82" claims three bytes with only two left.
        if (text.size() - i < length)
            BadConversion();
        // "\xC0\xAF" passes this loop as 0x2F, but that is below its minimum of 0x80, so the check
        // that follows refuses it.
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                BadConversion();
            c = (c << 6) | (next & 0x3F);
        }
        // Overlong forms would let one character hide behind several spellings.
        if (c < minimum || c > 0x10FFFF || IsHighSurrogate(c) || IsLowSurrogate(c))
            BadConversion();
        // On 16-bit wchar_t, code points above the BMP become a surrogate pair, the reverse of the
        // pairing in WideToUtf8.
        if (sizeof(wchar_t) == 2 && c >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(c);
        }
        i += length;
    }
    return out;
}

} // namespace utils::detail
