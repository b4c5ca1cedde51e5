#pragma once

#include <tesk/tesk_export.h>

#include <cstdint>
#include <ostream>

namespace tesk {

struct Color3b;
struct Color4b;
struct Color3f;
struct Color4f;
struct Color3hex;
struct Color4hex;

// Colour values. Channels follow each other directly in the order r, g, b, a
// with no padding, so an array of colours can be handed on as an array of
// channels three (four) times as long. Plain values: any thread may use them.
//
// Float to byte conversion multiplies by 255 and truncates, keeping only the
// low eight bits (1.2 gives 50, -0.1 gives 231): the wrap is relied on by files
// and peers and is deliberately not a clamp.

// Three byte channels.
struct TESK_EXPORT Color3b
{
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    Color3b();
    Color3b(uint8_t r, uint8_t g, uint8_t b);
    explicit Color3b(const Color4b& color);
    explicit Color3b(const Color3f& color);
    explicit Color3b(const Color4f& color);
    // The hex text is read as one number: RRGGBB.
    explicit Color3b(const Color3hex& color);
    // RRGGBBAA; the alpha byte is dropped.
    explicit Color3b(const Color4hex& color);

    Color3b(const Color3b&) = default;
    Color3b(Color3b&&) = default;
    Color3b& operator=(const Color3b&) = default;
    Color3b& operator=(Color3b&&) = default;

    // Saturating at 255 and 0.
    Color3b operator+(const Color3b& other) const;
    Color3b& operator+=(const Color3b& other);
    Color3b operator-(const Color3b& other) const;
    Color3b& operator-=(const Color3b& other);

    // Unclamped blend cut to a byte like the float conversion, so t outside
    // [0, 1] wraps around.
    Color3b Mix(const Color3b& other, float t) const;

    uint8_t* GetPtr() { return &r; }
    const uint8_t* GetPtr() const { return &r; }
};

// Four byte channels; alpha 255 is opaque.
struct TESK_EXPORT Color4b
{
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;

    Color4b();
    Color4b(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    explicit Color4b(const Color3b& color);
    explicit Color4b(const Color3f& color);
    explicit Color4b(const Color4f& color);
    explicit Color4b(const Color3hex& color);
    explicit Color4b(const Color4hex& color);

    Color4b(const Color4b&) = default;
    Color4b(Color4b&&) = default;
    Color4b& operator=(const Color4b&) = default;
    Color4b& operator=(Color4b&&) = default;

    Color4b operator+(const Color4b& other) const;
    Color4b& operator+=(const Color4b& other);
    Color4b operator-(const Color4b& other) const;
    Color4b& operator-=(const Color4b& other);

    Color4b Mix(const Color4b& other, float t) const;

    uint8_t* GetPtr() { return &r; }
    const uint8_t* GetPtr() const { return &r; }
};

// Three float channels, nominally 0 to 1; the range is warned about, not enforced.
struct TESK_EXPORT Color3f
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;

    Color3f();
    // Keeps the values as given; logs a warning for values below 0 and one for
    // values above 1.
    Color3f(float r, float g, float b);
    explicit Color3f(const Color3b& color);
    explicit Color3f(const Color4b& color);
    explicit Color3f(const Color4f& color);
    explicit Color3f(const Color3hex& color);
    explicit Color3f(const Color4hex& color);

    Color3f(const Color3f&) = default;
    Color3f(Color3f&&) = default;
    Color3f& operator=(const Color3f&) = default;
    Color3f& operator=(Color3f&&) = default;

    // Results are clamped to [0, 1]; NaN becomes 0.
    Color3f operator+(const Color3f& other) const;
    Color3f& operator+=(const Color3f& other);
    Color3f operator-(const Color3f& other) const;
    Color3f& operator-=(const Color3f& other);
    Color3f& operator*=(float scalar);

    // Not clamped; t outside [0, 1] extrapolates.
    Color3f Mix(const Color3f& other, float t) const;

    float* GetPtr() { return &r; }
    const float* GetPtr() const { return &r; }
};

// Four float channels; alpha 1 is opaque.
struct TESK_EXPORT Color4f
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    Color4f();
    Color4f(float r, float g, float b, float a);
    explicit Color4f(const Color3f& color);
    // The alpha is taken as given, without a range warning.
    Color4f(const Color3f& color, float alpha);
    explicit Color4f(const Color3b& color);
    explicit Color4f(const Color4b& color);
    explicit Color4f(const Color3hex& color);
    explicit Color4f(const Color4hex& color);

    Color4f(const Color4f&) = default;
    Color4f(Color4f&&) = default;
    Color4f& operator=(const Color4f&) = default;
    Color4f& operator=(Color4f&&) = default;

    Color4f operator+(const Color4f& other) const;
    Color4f& operator+=(const Color4f& other);
    Color4f operator-(const Color4f& other) const;
    Color4f& operator-=(const Color4f& other);
    Color4f& operator*=(float scalar);

    Color4f Mix(const Color4f& other, float t) const;

    float* GetPtr() { return &r; }
    const float* GetPtr() const { return &r; }
};

// Six hex digits RRGGBB and a NUL. The text is not validated: characters that
// are not hex digits end the number when it is read.
struct TESK_EXPORT Color3hex
{
    char text[7] = {'0', '0', '0', '0', '0', '0', '\0'};

    Color3hex();
    // Skips one leading '#', copies six characters and upper-cases them; a
    // shorter text ends the copy at its NUL.
    Color3hex(const char* text);
    // The first six characters, RRGGBB.
    explicit Color3hex(const Color4hex& color);
    explicit Color3hex(const Color3b& color);
    explicit Color3hex(const Color4b& color);
    explicit Color3hex(const Color3f& color);
    explicit Color3hex(const Color4f& color);

    Color3hex(const Color3hex& other);
    Color3hex& operator=(const Color3hex& other);
    // Copies six characters exactly as they stand: no '#' skipped, case kept.
    Color3hex& operator=(const char* text);

    const char* GetPtr() const { return text; }
};

// Eight hex digits RRGGBBAA and a NUL; all eight are significant when read.
struct TESK_EXPORT Color4hex
{
    char text[9] = {'0', '0', '0', '0', '0', '0', 'F', 'F', '\0'};

    Color4hex();
    Color4hex(const char* text);
    // Its six characters followed by "FF".
    explicit Color4hex(const Color3hex& color);
    explicit Color4hex(const Color3b& color);
    explicit Color4hex(const Color4b& color);
    explicit Color4hex(const Color3f& color);
    explicit Color4hex(const Color4f& color);

    Color4hex(const Color4hex& other);
    Color4hex& operator=(const Color4hex& other);
    Color4hex& operator=(const char* text);

    const char* GetPtr() const { return text; }
};

TESK_EXPORT bool operator==(const Color3b& lhs, const Color3b& rhs);
TESK_EXPORT bool operator!=(const Color3b& lhs, const Color3b& rhs);
TESK_EXPORT bool operator==(const Color4b& lhs, const Color4b& rhs);
TESK_EXPORT bool operator!=(const Color4b& lhs, const Color4b& rhs);
// Equal when every channel differs by less than 1e-6; NaN is never equal.
TESK_EXPORT bool operator==(const Color3f& lhs, const Color3f& rhs);
TESK_EXPORT bool operator!=(const Color3f& lhs, const Color3f& rhs);
TESK_EXPORT bool operator==(const Color4f& lhs, const Color4f& rhs);
TESK_EXPORT bool operator!=(const Color4f& lhs, const Color4f& rhs);
// Character by character; case counts.
TESK_EXPORT bool operator==(const Color3hex& lhs, const Color3hex& rhs);
TESK_EXPORT bool operator!=(const Color3hex& lhs, const Color3hex& rhs);
TESK_EXPORT bool operator==(const Color4hex& lhs, const Color4hex& rhs);
TESK_EXPORT bool operator!=(const Color4hex& lhs, const Color4hex& rhs);

// Every channel (alpha included) times the scalar, clamped to [0, 1].
TESK_EXPORT Color3f operator*(const Color3f& color, float scalar);
TESK_EXPORT Color3f operator*(float scalar, const Color3f& color);
TESK_EXPORT Color4f operator*(const Color4f& color, float scalar);
TESK_EXPORT Color4f operator*(float scalar, const Color4f& color);

// Channels separated by "," without spaces, for example 255,128,0.
TESK_EXPORT std::ostream& operator<<(std::ostream& stream, const Color3b& color);
TESK_EXPORT std::ostream& operator<<(std::ostream& stream, const Color4b& color);
TESK_EXPORT std::ostream& operator<<(std::ostream& stream, const Color3f& color);
TESK_EXPORT std::ostream& operator<<(std::ostream& stream, const Color4f& color);

// a + (b - a) * t per channel, unclamped; the same as a.Mix(b, t).
TESK_EXPORT Color3f Interpolate(const Color3f& a, const Color3f& b, float t);

// BT.709 luma, unclamped.
TESK_EXPORT float ColorToGray(const Color3f& color);

// A stateless hash of the seed: the same seed always gives the same colour.
TESK_EXPORT Color3f RandomColor(float seed);

// Named colours. Each source file that includes this header holds its own
// copies, built through the byte-to-float conversion so that they equal
// exactly what Color3f(Color3b(r, g, b)) gives anywhere in the process.
namespace palette {
static const Color3f WHITE = Color3f(Color3b(255, 255, 255));
static const Color3f GRAY = Color3f(Color3b(128, 128, 128));
static const Color3f BLACK = Color3f(Color3b(0, 0, 0));
static const Color3f GRAY_90 = Color3f(Color3b(230, 230, 230));
static const Color3f GRAY_80 = Color3f(Color3b(204, 204, 204));
static const Color3f GRAY_70 = Color3f(Color3b(179, 179, 179));
static const Color3f GRAY_60 = Color3f(Color3b(153, 153, 153));
static const Color3f GRAY_50 = Color3f(Color3b(128, 128, 128));
static const Color3f GRAY_40 = Color3f(Color3b(102, 102, 102));
static const Color3f GRAY_30 = Color3f(Color3b(77, 77, 77));
static const Color3f GRAY_20 = Color3f(Color3b(51, 51, 51));
static const Color3f GRAY_10 = Color3f(Color3b(26, 26, 26));
static const Color3f RED = Color3f(Color3b(255, 0, 0));
static const Color3f GREEN = Color3f(Color3b(0, 255, 0));
static const Color3f BLUE = Color3f(Color3b(0, 0, 255));
static const Color3f CRIMSON = Color3f(Color3b(214, 44, 54));
static const Color3f AMBER = Color3f(Color3b(242, 172, 41));
static const Color3f SUNFLOWER = Color3f(Color3b(252, 223, 78));
static const Color3f FOREST_GREEN = Color3f(Color3b(31, 140, 69));
static const Color3f LIME = Color3f(Color3b(83, 252, 20));
static const Color3f EMERALD = Color3f(Color3b(80, 220, 100));
static const Color3f AQUA = Color3f(Color3b(0, 245, 255));
static const Color3f AZURE = Color3f(Color3b(5, 157, 255));
static const Color3f NAVY = Color3f(Color3b(4, 59, 106));
static const Color3f PLUM = Color3f(Color3b(148, 14, 112));
static const Color3f RASPBERRY = Color3f(Color3b(211, 19, 90));
static const Color3f SALMON = Color3f(Color3b(250, 128, 114));
static const Color3f PINK = Color3f(Color3b(242, 131, 166));
static const Color3f GOLD = Color3f(Color3b(255, 215, 0));
static const Color3f CREAM = Color3f(Color3b(255, 252, 209));
static const Color3f DENIM = Color3f(Color3b(34, 83, 120));
static const Color3f TEAL = Color3f(Color3b(23, 150, 164));
static const Color3f TURQUOISE = Color3f(Color3b(85, 203, 199));
static const Color3f PALE_LIME = Color3f(Color3b(243, 255, 226));
static const Color3f TANGERINE = Color3f(Color3b(255, 150, 73));
} // namespace palette

} // namespace tesk
