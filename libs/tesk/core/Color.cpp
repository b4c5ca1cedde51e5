/*
 * Converts between six colour forms (three or four byte channels, three or four float channels,
 * six- or eight-character hex text) and gives them saturating or clamped arithmetic, blending,
 * comparison and printing. All conversions run through a few helpers. Float to byte multiplies by
 * 255 and truncates with an eight-bit wrap. Byte to float multiplies by the float nearest 1/255.
 * Hex text is read as one base-16 number whose bytes are shifted out. Hex-to-float constructors go
 * through the byte types, so every path shares one rounding. Only the float constructors taking
 * raw channels log range warnings, which is why the operators build their results field by field.
 */
#include <tesk/core/Color.h>

#include <kitbase/Log.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace tesk {
namespace {

// The single-precision value nearest 1/255; 255 times it rounds to exactly 1.
constexpr float BYTE_TO_FLOAT = 0.003921569f;

// Truncates toward zero and keeps the low eight bits, like a cast through a
// signed 32-bit integer; values that such a cast cannot hold (NaN, beyond
// 2^31) give 0 instead of undefined behaviour.
uint8_t CutToByte(float value)
{
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return 0;
    // Example: -0.1 * 255 is -25.5, which truncates to -25; as a uint32 that is 0xFFFFFFE7, and
    // its low byte 0xE7 is 231.
    return static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(value)) & 0xFFu);
}

// Example: 0.5 gives 127.5, which truncates to 127; 1.0 gives 255; 1.2 gives 306, which keeps its
// low byte 50.
uint8_t F2B(float channel)
{
    return CutToByte(channel * 255.0f);
}

// 255 maps to exactly 1.0 and 0 to 0; 128 gives about 0.50196.
float B2F(uint8_t channel)
{
    return static_cast<float>(channel) * BYTE_TO_FLOAT;
}

uint8_t AddSaturated(uint8_t x, uint8_t y)
{
    // The sum is taken in int and cut to eight bits, so a wrapped result is smaller than x exactly
    // when the true sum passed 255: 200 + 100 gives 44 < 200, hence 255.
    const uint8_t sum = static_cast<uint8_t>(x + y);
    return sum < x ? 255 : sum;
}

uint8_t SubtractSaturated(uint8_t x, uint8_t y)
{
    // When y exceeds x the difference wraps above x: 50 - 100 gives 206 > 50, hence 0; otherwise
    // the difference is at most x.
    const uint8_t difference = static_cast<uint8_t>(x - y);
    return difference > x ? 0 : difference;
}

uint8_t MixByte(uint8_t from, uint8_t to, float t)
{
    // The difference is taken in int so a falling channel stays negative. Example: from 10, to
    // 250, t 0.5 gives 240 * 0.5 + 10 = 130; t 2 gives 490, which wraps to 234.
    const float delta = static_cast<float>(static_cast<int>(to) - static_cast<int>(from));
    return CutToByte(delta * t + static_cast<float>(from));
}

// Clamps to [0, 1]; the comparisons are written so that NaN ends up as 0.
float Clamp01(float value)
{
    // For NaN, value > 0 is false, so the first step already gives 0.
    value = value > 0.0f ? value : 0.0f;
    return value < 1.0f ? value : 1.0f;
}

bool NearlyEqual(float x, float y)
{
    // An absolute tolerance, so it is equally tight near 0 and near 1; a NaN difference fails the
    // comparison.
    return std::fabs(x - y) < 1e-6f;
}

// Reads the stored text as one base-16 number the way strtoul does (leading
// white space, a sign, a 0x prefix), but without depending on the C locale;
// the result wraps modulo 2^32. Nothing is reported for non-digits: the number
// simply ends there.
uint32_t ReadHex(const char* text)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;
    bool negative = false;
    // A '-' negates the parsed number modulo 2^32, so "-1" becomes 0xFFFFFFFF and reads as white
    // in Color3b.
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    auto digitValue = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    // "0x" counts as a prefix only when a digit follows; otherwise the 0 is the number.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digitValue(p[2]) >= 0)
        p += 2;
    // With more than eight digits the leading ones are shifted out, so the last eight win; text
    // with no digit at all reads as 0.
    uint32_t value = 0;
    for (; digitValue(*p) >= 0; ++p)
        value = value * 16u + static_cast<uint32_t>(digitValue(*p));
    return negative ? 0u - value : value;
}

// Copies up to count characters and stops at a NUL, padding the rest with
// NULs, so a short text never makes us read past its end.
void CopyText(char* target, const char* source, size_t count)
{
    size_t i = 0;
    for (; i < count && source[i] != '\0'; ++i)
        target[i] = source[i];
    for (; i < count; ++i)
        target[i] = '\0';
}

void UpperCase(char* text, size_t count)
{
    for (size_t i = 0; i < count && text[i] != '\0'; ++i)
        if (text[i] >= 'a' && text[i] <= 'z')
            text[i] = static_cast<char>(text[i] - 'a' + 'A');
}

void FromHexInput(char* target, const char* source, size_t count)
{
    if (source == nullptr)
        return;
    // Only one '#' is skipped; a second one stops the number at once and the text reads as 0.
    if (source[0] == '#')
        ++source;
    // Only count characters are written; the terminator at index count is the member's default
    // NUL, which nothing here overwrites.
    CopyText(target, source, count);
    UpperCase(target, count);
}

void WriteHex(char* target, size_t size, uint8_t r, uint8_t g, uint8_t b)
{
    // The size passed is sizeof(text), 7 or 9, which holds exactly the digits plus the NUL that
    // snprintf writes.
    std::snprintf(target, size, "%02X%02X%02X", r, g, b);
}

void WriteHex(char* target, size_t size, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    std::snprintf(target, size, "%02X%02X%02X%02X", r, g, b, a);
}

std::string FormatChannel(const char* label, float value)
{
    char buffer[64];
    // %f prints six decimals, for example " g:0.500000"; very large values are cut at the 64-byte
    // buffer.
    std::snprintf(buffer, sizeof(buffer), "%s%f", label, static_cast<double>(value));
    return buffer;
}

// Both checks are independent: a colour can earn both warnings, negative first.
void WarnOutOfRange(const float* channels, size_t count, const char* source)
{
    bool negative = false;
    bool aboveOne = false;
    // NaN channels set neither flag, so they are never warned about; the first three channels are
    // always printed, the fourth only when count is 4.
    for (size_t i = 0; i < count; ++i)
    {
        negative = negative || channels[i] < 0.0f;
        aboveOne = aboveOne || channels[i] > 1.0f;
    }
    if (!negative && !aboveOne)
        return;
    // The missing space before "b:" is part of the established message.
    std::string values = FormatChannel(" \n r:", channels[0]) + FormatChannel(" g:", channels[1]) +
                         FormatChannel("b:", channels[2]);
    if (count == 4)
        values += FormatChannel(" a:", channels[3]);
    if (negative)
        ulog::Warn("Float color values in the constructor contain negative values." + values, source);
    if (aboveOne)
        ulog::Warn("Float color values in the constructor contain values greater than 1.0." + values, source);
}

} // namespace

// ---- Color3b ---------------------------------------------------------------

Color3b::Color3b() = default;

Color3b::Color3b(uint8_t r_, uint8_t g_, uint8_t b_)
    : r(r_), g(g_), b(b_)
{
}

Color3b::Color3b(const Color4b& c)
    : r(c.r), g(c.g), b(c.b)
{
}

Color3b::Color3b(const Color3f& c)
    : r(F2B(c.r)), g(F2B(c.g)), b(F2B(c.b))
{
}

Color3b::Color3b(const Color4f& c)
    : r(F2B(c.r)), g(F2B(c.g)), b(F2B(c.b))
{
}

Color3b::Color3b(const Color3hex& c)
{
    // Example: "FF8000" reads as 0xFF8000, giving 255, 128, 0. A short text such as "FF"
    // (NUL-padded) reads as 0xFF and gives 0, 0, 255.
    const uint32_t v = ReadHex(c.text);
    r = static_cast<uint8_t>(v >> 16);
    g = static_cast<uint8_t>(v >> 8);
    b = static_cast<uint8_t>(v);
}

Color3b::Color3b(const Color4hex& c)
{
    // The number is 0xRRGGBBAA, so each channel sits one byte higher than in Color3hex and the low
    // alpha byte is simply not taken.
    const uint32_t v = ReadHex(c.text);
    r = static_cast<uint8_t>(v >> 24);
    g = static_cast<uint8_t>(v >> 16);
    b = static_cast<uint8_t>(v >> 8);
}

Color3b Color3b::operator+(const Color3b& o) const
{
    // Each channel saturates on its own: (200, 10, 0) + (100, 10, 0) gives (255, 20, 0).
    return Color3b(AddSaturated(r, o.r), AddSaturated(g, o.g), AddSaturated(b, o.b));
}

Color3b& Color3b::operator+=(const Color3b& o)
{
    // Assigning from the binary operator keeps the saturation rule in one place.
    return *this = *this + o;
}

Color3b Color3b::operator-(const Color3b& o) const
{
    return Color3b(SubtractSaturated(r, o.r), SubtractSaturated(g, o.g), SubtractSaturated(b, o.b));
}

Color3b& Color3b::operator-=(const Color3b& o)
{
    return *this = *this - o;
}

Color3b Color3b::Mix(const Color3b& o, float t) const
{
    return Color3b(MixByte(r, o.r, t), MixByte(g, o.g, t), MixByte(b, o.b, t));
}

// ---- Color4b ---------------------------------------------------------------

Color4b::Color4b() = default;

Color4b::Color4b(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_)
    : r(r_), g(g_), b(b_), a(a_)
{
}

// A three-channel source has no alpha, so it becomes opaque.
Color4b::Color4b(const Color3b& c)
    : r(c.r), g(c.g), b(c.b), a(255)
{
}

Color4b::Color4b(const Color3f& c)
    : r(F2B(c.r)), g(F2B(c.g)), b(F2B(c.b)), a(255)
{
}

Color4b::Color4b(const Color4f& c)
    : r(F2B(c.r)), g(F2B(c.g)), b(F2B(c.b)), a(F2B(c.a))
{
}

// Delegates through Color3b so six-digit parsing lives in one constructor; alpha ends up 255.
Color4b::Color4b(const Color3hex& c)
    : Color4b(Color3b(c))
{
}

Color4b::Color4b(const Color4hex& c)
{
    const uint32_t v = ReadHex(c.text);
    r = static_cast<uint8_t>(v >> 24);
    g = static_cast<uint8_t>(v >> 16);
    b = static_cast<uint8_t>(v >> 8);
    // Example: "FF800080" gives alpha 128.
    a = static_cast<uint8_t>(v);
}

Color4b Color4b::operator+(const Color4b& o) const
{
    return Color4b(AddSaturated(r, o.r), AddSaturated(g, o.g), AddSaturated(b, o.b), AddSaturated(a, o.a));
}

Color4b& Color4b::operator+=(const Color4b& o)
{
    return *this = *this + o;
}

Color4b Color4b::operator-(const Color4b& o) const
{
    return Color4b(SubtractSaturated(r, o.r), SubtractSaturated(g, o.g), SubtractSaturated(b, o.b),
                   SubtractSaturated(a, o.a));
}

Color4b& Color4b::operator-=(const Color4b& o)
{
    return *this = *this - o;
}

Color4b Color4b::Mix(const Color4b& o, float t) const
{
    return Color4b(MixByte(r, o.r, t), MixByte(g, o.g, t), MixByte(b, o.b, t), MixByte(a, o.a, t));
}

// ---- Color3f ---------------------------------------------------------------

Color3f::Color3f() = default;

Color3f::Color3f(float r_, float g_, float b_)
    : r(r_), g(g_), b(b_)
{
    // The values are stored unchanged even when warned about; the array lets three and four
    // channels share one warning routine.
    const float channels[3] = {r, g, b};
    WarnOutOfRange(channels, 3, "tesk::Color3f::Color3f");
}

Color3f::Color3f(const Color3b& c)
    : r(B2F(c.r)), g(B2F(c.g)), b(B2F(c.b))
{
}

Color3f::Color3f(const Color4b& c)
    : r(B2F(c.r)), g(B2F(c.g)), b(B2F(c.b))
{
}

// The alpha is dropped and the channels are copied as they are, unclamped.
Color3f::Color3f(const Color4f& c)
    : r(c.r), g(c.g), b(c.b)
{
}

Color3f::Color3f(const Color3hex& c)
    : Color3f(Color3b(c))
{
}

Color3f::Color3f(const Color4hex& c)
    : Color3f(Color3b(c))
{
}

Color3f Color3f::operator+(const Color3f& o) const
{
    Color3f result;
    // Each channel is clamped after the addition: 0.7 + 0.6 gives 1; channels that were already
    // out of range are clamped too.
    result.r = Clamp01(r + o.r);
    result.g = Clamp01(g + o.g);
    result.b = Clamp01(b + o.b);
    return result;
}

Color3f& Color3f::operator+=(const Color3f& o)
{
    return *this = *this + o;
}

Color3f Color3f::operator-(const Color3f& o) const
{
    Color3f result;
    result.r = Clamp01(r - o.r);
    result.g = Clamp01(g - o.g);
    result.b = Clamp01(b - o.b);
    return result;
}

Color3f& Color3f::operator-=(const Color3f& o)
{
    return *this = *this - o;
}

Color3f& Color3f::operator*=(float s)
{
    // The free operator* does the work, so the compound form clamps the same way.
    return *this = *this * s;
}

Color3f Color3f::Mix(const Color3f& o, float t) const
{
    // Built field by field: extrapolated blends must not trigger range warnings.
    Color3f result;
    // t 0 gives this colour exactly; t 1 gives the other one up to float rounding; t 2 overshoots
    // by the full difference.
    result.r = (o.r - r) * t + r;
    result.g = (o.g - g) * t + g;
    result.b = (o.b - b) * t + b;
    return result;
}

// ---- Color4f ---------------------------------------------------------------

Color4f::Color4f() = default;

Color4f::Color4f(float r_, float g_, float b_, float a_)
    : r(r_), g(g_), b(b_), a(a_)
{
    const float channels[4] = {r, g, b, a};
    WarnOutOfRange(channels, 4, "tesk::Color4f::Color4f");
}

// A colour without alpha becomes opaque.
Color4f::Color4f(const Color3f& c)
    : r(c.r), g(c.g), b(c.b), a(1.0f)
{
}

// Unlike the four-float constructor, nothing here is range-checked.
Color4f::Color4f(const Color3f& c, float alpha)
    : r(c.r), g(c.g), b(c.b), a(alpha)
{
}

Color4f::Color4f(const Color3b& c)
    : r(B2F(c.r)), g(B2F(c.g)), b(B2F(c.b)), a(1.0f)
{
}

Color4f::Color4f(const Color4b& c)
    : r(B2F(c.r)), g(B2F(c.g)), b(B2F(c.b)), a(B2F(c.a))
{
}

Color4f::Color4f(const Color3hex& c)
    : Color4f(Color3b(c))
{
}

// Goes through Color4b, so the alpha comes from the last two hex digits.
Color4f::Color4f(const Color4hex& c)
    : Color4f(Color4b(c))
{
}

Color4f Color4f::operator+(const Color4f& o) const
{
    Color4f result;
    result.r = Clamp01(r + o.r);
    result.g = Clamp01(g + o.g);
    result.b = Clamp01(b + o.b);
    // Alpha is clamped too, so adding two half-transparent colours gives alpha 1.
    result.a = Clamp01(a + o.a);
    return result;
}

Color4f& Color4f::operator+=(const Color4f& o)
{
    return *this = *this + o;
}

Color4f Color4f::operator-(const Color4f& o) const
{
    Color4f result;
    result.r = Clamp01(r - o.r);
    result.g = Clamp01(g - o.g);
    result.b = Clamp01(b - o.b);
    result.a = Clamp01(a - o.a);
    return result;
}

Color4f& Color4f::operator-=(const Color4f& o)
{
    return *this = *this - o;
}

Color4f& Color4f::operator*=(float s)
{
    return *this = *this * s;
}

Color4f Color4f::Mix(const Color4f& o, float t) const
{
    Color4f result;
    result.r = (o.r - r) * t + r;
    result.g = (o.g - g) * t + g;
    result.b = (o.b - b) * t + b;
    result.a = (o.a - a) * t + a;
    return result;
}

// ---- Color3hex -------------------------------------------------------------

Color3hex::Color3hex() = default;

Color3hex::Color3hex(const char* source)
{
    // A null source leaves the default "000000" in place.
    FromHexInput(text, source, 6);
}

Color3hex::Color3hex(const Color4hex& c)
{
    // Copies RRGGBB; the trailing NUL stays from the default member value.
    std::memcpy(text, c.text, 6);
}

Color3hex::Color3hex(const Color3b& c)
{
    WriteHex(text, sizeof(text), c.r, c.g, c.b);
}

Color3hex::Color3hex(const Color4b& c)
{
    WriteHex(text, sizeof(text), c.r, c.g, c.b);
}

Color3hex::Color3hex(const Color3f& c)
{
    // Float channels wrap rather than clamp: a red of 1.2 is written as "32", the hex of 50.
    WriteHex(text, sizeof(text), F2B(c.r), F2B(c.g), F2B(c.b));
}

Color3hex::Color3hex(const Color4f& c)
{
    WriteHex(text, sizeof(text), F2B(c.r), F2B(c.g), F2B(c.b));
}

Color3hex::Color3hex(const Color3hex& other)
{
    // Only the six digits are copied; index 6 keeps its default NUL.
    std::memcpy(text, other.text, 6);
}

Color3hex& Color3hex::operator=(const Color3hex& other)
{
    std::memcpy(text, other.text, 6);
    return *this;
}

Color3hex& Color3hex::operator=(const char* source)
{
    // Null leaves the text unchanged. "#ff8000" is stored as "#ff800", reads as 0 and compares
    // unequal to Color3hex("#ff8000").
    if (source != nullptr)
        CopyText(text, source, 6);
    return *this;
}

// ---- Color4hex -------------------------------------------------------------

Color4hex::Color4hex() = default;

Color4hex::Color4hex(const char* source)
{
    FromHexInput(text, source, 8);
}

Color4hex::Color4hex(const Color3hex& c)
{
    // Alpha digits are forced to "FF", opaque, whatever the source was.
    std::memcpy(text, c.text, 6);
    text[6] = 'F';
    text[7] = 'F';
}

Color4hex::Color4hex(const Color3b& c)
{
    // Byte sources without alpha are written with "FF" as their last two digits.
    WriteHex(text, sizeof(text), c.r, c.g, c.b, 255);
}

Color4hex::Color4hex(const Color4b& c)
{
    WriteHex(text, sizeof(text), c.r, c.g, c.b, c.a);
}

Color4hex::Color4hex(const Color3f& c)
{
    WriteHex(text, sizeof(text), F2B(c.r), F2B(c.g), F2B(c.b), 255);
}

Color4hex::Color4hex(const Color4f& c)
{
    WriteHex(text, sizeof(text), F2B(c.r), F2B(c.g), F2B(c.b), F2B(c.a));
}

Color4hex::Color4hex(const Color4hex& other)
{
    std::memcpy(text, other.text, 8);
}

Color4hex& Color4hex::operator=(const Color4hex& other)
{
    std::memcpy(text, other.text, 8);
    return *this;
}

Color4hex& Color4hex::operator=(const char* source)
{
    if (source != nullptr)
        CopyText(text, source, 8);
    return *this;
}

// ---- Free functions --------------------------------------------------------

bool operator==(const Color3b& l, const Color3b& r)
{
    return l.r == r.r && l.g == r.g && l.b == r.b;
}

bool operator!=(const Color3b& l, const Color3b& r)
{
    return !(l == r);
}

bool operator==(const Color4b& l, const Color4b& r)
{
    return l.r == r.r && l.g == r.g && l.b == r.b && l.a == r.a;
}

bool operator!=(const Color4b& l, const Color4b& r)
{
    return !(l == r);
}

bool operator==(const Color3f& l, const Color3f& r)
{
    // Each channel must pass the tolerance on its own; a NaN in any channel makes the colours
    // unequal, even to themselves.
    return NearlyEqual(l.r, r.r) && NearlyEqual(l.g, r.g) && NearlyEqual(l.b, r.b);
}

bool operator!=(const Color3f& l, const Color3f& r)
{
    return !(l == r);
}

bool operator==(const Color4f& l, const Color4f& r)
{
    return NearlyEqual(l.r, r.r) && NearlyEqual(l.g, r.g) && NearlyEqual(l.b, r.b) && NearlyEqual(l.a, r.a);
}

bool operator!=(const Color4f& l, const Color4f& r)
{
    return !(l == r);
}

bool operator==(const Color3hex& l, const Color3hex& r)
{
    // Compares the digits only, so "ff8000" and "FF8000" differ although they read as the same
    // colour.
    return std::memcmp(l.text, r.text, 6) == 0;
}

bool operator!=(const Color3hex& l, const Color3hex& r)
{
    return !(l == r);
}

bool operator==(const Color4hex& l, const Color4hex& r)
{
    return std::memcmp(l.text, r.text, 8) == 0;
}

bool operator!=(const Color4hex& l, const Color4hex& r)
{
    return !(l == r);
}

Color3f operator*(const Color3f& c, float s)
{
    Color3f result;
    // Example: 0.6 * 2 gives 1.2, clamped to 1; any negative scalar turns positive channels into
    // 0.
    result.r = Clamp01(c.r * s);
    result.g = Clamp01(c.g * s);
    result.b = Clamp01(c.b * s);
    return result;
}

Color3f operator*(float s, const Color3f& c)
{
    return c * s;
}

Color4f operator*(const Color4f& c, float s)
{
    Color4f result;
    result.r = Clamp01(c.r * s);
    result.g = Clamp01(c.g * s);
    result.b = Clamp01(c.b * s);
    result.a = Clamp01(c.a * s);
    return result;
}

Color4f operator*(float s, const Color4f& c)
{
    return c * s;
}

std::ostream& operator<<(std::ostream& stream, const Color3b& c)
{
    // The unsigned casts print bytes as numbers; uint8_t alone would be streamed as a character.
    return stream << unsigned(c.r) << ',' << unsigned(c.g) << ',' << unsigned(c.b);
}

std::ostream& operator<<(std::ostream& stream, const Color4b& c)
{
    return stream << unsigned(c.r) << ',' << unsigned(c.g) << ',' << unsigned(c.b) << ',' << unsigned(c.a);
}

std::ostream& operator<<(std::ostream& stream, const Color3f& c)
{
    // Uses the stream's current float formatting, so precision and notation follow the caller's
    // settings.
    return stream << c.r << ',' << c.g << ',' << c.b;
}

std::ostream& operator<<(std::ostream& stream, const Color4f& c)
{
    return stream << c.r << ',' << c.g << ',' << c.b << ',' << c.a;
}

Color3f Interpolate(const Color3f& a, const Color3f& b, float t)
{
    return a.Mix(b, t);
}

float ColorToGray(const Color3f& c)
{
    // The weights 0.2126, 0.7152 and 0.0722 sum to 1, so white gives 1 and black 0; out-of-range
    // channels pass straight through.
    const float partial = 0.7152f * c.g + 0.2126f * c.r;
    return partial + 0.0722f * c.b;
}

Color3f RandomColor(float seed)
{
    auto channel = [](float phase) {
        // Each channel takes the fractional part of a scaled sine at its own offset from the seed.
        // For a finite seed this lies in [0, 1), so the range warning stays silent.
        const float v = std::sin(phase) * 43758.546875f;
        return v - std::floor(v);
    };
    return Color3f(channel(seed + 1.0f), channel(seed + 3.59f), channel(seed + 6.7f));
}

} // namespace tesk
