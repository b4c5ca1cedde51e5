// Outside bytes (file names, typed text, log lines) on their way into the GUI
// toolkit and back.
#include <ZELM/src/Text.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Well-formed UTF-8 as the Unicode standard tabulates it (Table 3-7, byte
// ranges per lead), written apart from the decoder under test.
bool IsWellFormed(const uint8_t* p, size_t n)
{
    size_t i = 0;
    while (i < n) {
        const uint8_t b = p[i];
        auto in = [&](size_t k, uint8_t lo, uint8_t hi) {
            return i + k < n && p[i + k] >= lo && p[i + k] <= hi;
        };
        if (b <= 0x7F) {
            i += 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            if (!in(1, 0x80, 0xBF))
                return false;
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            const uint8_t lo = b == 0xE0 ? 0xA0 : 0x80;
            const uint8_t hi = b == 0xED ? 0x9F : 0xBF;
            if (!in(1, lo, hi) || !in(2, 0x80, 0xBF))
                return false;
            i += 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            const uint8_t lo = b == 0xF0 ? 0x90 : 0x80;
            const uint8_t hi = b == 0xF4 ? 0x8F : 0xBF;
            if (!in(1, lo, hi) || !in(2, 0x80, 0xBF) || !in(3, 0x80, 0xBF))
                return false;
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size heap copy, so a read past the input is a read past the block.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const CEGUI::String text = zelm::ToCeguiString(bytes);
    // At most one code point per byte, each one a Unicode scalar value.
    if (text.length() > size)
        std::abort();
    for (size_t i = 0; i < text.length(); ++i)
        if (text[i] > 0x10FFFF || (text[i] >= 0xD800 && text[i] <= 0xDFFF))
            std::abort();
    const std::string back = zelm::ToStdString(text);
    const auto* backBytes = reinterpret_cast<const uint8_t*>(back.data());
    if (!IsWellFormed(backBytes, back.size()))
        std::abort();
    if (IsWellFormed(data, size) && back != bytes)
        std::abort();
    return 0;
}
