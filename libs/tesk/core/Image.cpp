#include <tesk/core/Image.h>

#include <kitbase/ImageReader.h>
#include <kitbase/ImageWriter.h>
#include <kitbase/Log.h>

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace tesk {

// Pixels are handed to the image codecs as a plain byte array.
static_assert(sizeof(Color4b) == 4, "Color4b must be four packed bytes");

namespace {

// Built on first use, so no other source file's initialisation order matters.
const Color4b& TransparentPixel()
{
    static const Color4b pixel(0, 0, 0, 0);
    return pixel;
}

// trunc(size × coordinate) as a signed 32-bit integer, then taken modulo the
// size as an unsigned 64-bit number: a negative coordinate wraps exactly only
// for power-of-two sizes, which texture lookups rely on being this cheap.
// Products outside the 32-bit range (and NaN) become INT32_MIN, as the
// hardware conversion does, instead of being undefined.
uint64_t WrapIndex(float coordinate, size_t size)
{
    const float product = static_cast<float>(size) * coordinate;
    int32_t truncated = INT32_MIN;
    if (product >= -2147483648.0f && product < 2147483648.0f)
        truncated = static_cast<int32_t>(product);
    return static_cast<uint64_t>(static_cast<int64_t>(truncated)) % static_cast<uint64_t>(size);
}

} // namespace

Image::Image() = default;

Image::Image(size_t w, size_t h)
    : pixels(w * h, TransparentPixel())
    , width(w)
    , height(h)
{
}

Image::Image(const std::string& path)
{
    LoadFromFile(path);
}

Image::Image(const Image& other) = default;

Image::Image(Image&& other)
    : pixels(std::move(other.pixels))
    , width(other.width)
    , height(other.height)
{
    other.pixels.clear();
}

Image& Image::operator=(const Image& other)
{
    if (this != &other)
        pixels = other.pixels;
    width = other.width;
    height = other.height;
    return *this;
}

Image& Image::operator=(Image&& other)
{
    if (this != &other)
    {
        pixels = std::move(other.pixels);
        other.pixels.clear();
        width = other.width;
        height = other.height;
    }
    return *this;
}

Image::~Image() = default;

void Image::LoadFromFile(const std::string& path)
{
    utils::ImageReader reader;
    if (!reader.LoadFile(path, 4))
        return;
    if (reader.GetBytesPerPixel() != 4)
    {
        ulog::Fail("Something went wrong during image import: resulting bytes per pixel should be 4 but it is " +
                       std::to_string(reader.GetBytesPerPixel()) + " instead.",
                   "tesk::Image::LoadFromFile");
        return;
    }
    SetResolution(reader.GetWidth(), reader.GetHeight());
    std::memcpy(pixels.data(), reader.GetData(), width * height * 4);
}

void Image::SaveToFile(const std::string& path) const
{
    utils::WriteImage(path, reinterpret_cast<const unsigned char*>(pixels.data()), width, height, 4);
}

void Image::SetResolution(size_t w, size_t h)
{
    pixels.resize(w * h, TransparentPixel());
    width = w;
    height = h;
}

size_t Image::GetWidth() const
{
    return width;
}

size_t Image::GetHeight() const
{
    return height;
}

const Color4b& Image::GetPixel(int x, int y) const
{
    assert(x >= 0 && size_t(x) < width && y >= 0 && size_t(y) < height);
    return pixels[size_t(y) * width + size_t(x)];
}

void Image::SetPixel(int x, int y, const Color3b& color)
{
    assert(x >= 0 && size_t(x) < width && y >= 0 && size_t(y) < height);
    pixels[size_t(y) * width + size_t(x)] = Color4b(color.r, color.g, color.b, 255);
}

const Color4b& Image::GetColorAt(const glm::vec2& uv) const
{
    // A size of 0 has no pixel to wrap onto; a moved-from image keeps its
    // size but not its pixels.
    if (width == 0 || height == 0 || pixels.size() != width * height)
        return TransparentPixel();
    const uint64_t row = WrapIndex(uv.y, height);
    const uint64_t column = WrapIndex(uv.x, width);
    return pixels[row * width + column];
}

const Color4b* Image::GetData() const
{
    return pixels.data();
}

} // namespace tesk
