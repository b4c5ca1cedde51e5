#pragma once

#include <tesk/core/Color.h>
#include <tesk/tesk_export.h>

#include <glm/glm.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace tesk {

// An RGBA picture of width × height pixels, row by row: pixel (x, y) is at
// index y × width + x, and row 0 is the bottom row of the picture, as the
// image reader and writer of the utilities library store it. A value: copies
// are deep, moves hand the pixels over. One thread at a time.
class TESK_EXPORT Image
{
public:
    // 0 × 0, no pixels.
    Image();
    // Every pixel (0, 0, 0, 0).
    Image(size_t width, size_t height);
    // An image that cannot be read stays 0 × 0 (the reader logs why).
    explicit Image(const std::string& path);
    Image(const Image& other);
    // The source keeps its width and height but has no pixels left.
    Image(Image&& other);
    Image& operator=(const Image& other);
    Image& operator=(Image&& other);
    ~Image();

    // Reads jpg, png or bmp with four channels; on failure the image is unchanged.
    void LoadFromFile(const std::string& path);
    // The utilities' writer logs an unsupported extension; nothing is returned.
    void SaveToFile(const std::string& path) const;

    // Keeps the pixels at their indices (they are not rearranged into the new
    // rows); added pixels are (0, 0, 0, 0).
    void SetResolution(size_t width, size_t height);
    size_t GetWidth() const;
    size_t GetHeight() const;

    // Unchecked: callers keep 0 <= x < width and 0 <= y < height.
    const Color4b& GetPixel(int x, int y) const;
    // Stores the colour with alpha 255; unchecked like GetPixel.
    void SetPixel(int x, int y, const Color3b& color);
    // The pixel nearest to the texture coordinate, wrapping around (exactly
    // so for power-of-two sizes, see the source). An image without pixels
    // answers with a transparent black pixel.
    const Color4b& GetColorAt(const glm::vec2& uv) const;
    const Color4b* GetData() const;

private:
    std::vector<Color4b> pixels;
    size_t width = 0;
    size_t height = 0;
};

} // namespace tesk
