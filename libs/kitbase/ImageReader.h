#pragma once

#include <kitbase/FileType.h>
#include <kitbase/kitbase_export.h>

#include <cstddef>
#include <set>
#include <string>

namespace utils {

// Decodes a jpg, png or bmp file into an 8-bit pixel buffer that it owns.
// Rows follow each other bottom row first; each pixel has GetBytesPerPixel()
// channels. One thread at a time per reader; separate readers are independent.
class KITBASE_EXPORT ImageReader
{
public:
    ImageReader();
    // A copy owns its own pixels, so two readers never free one buffer.
    ImageReader(const ImageReader& other);
    ImageReader& operator=(const ImageReader& other);
    ~ImageReader();

    static std::set<fs::FileType> GetSupportedFileTypes();

    // channels: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA; 0 keeps those of the file.
    // On failure the reader is left empty (null data, zero sizes), except that an
    // unsupported extension leaves it untouched.
    bool LoadFile(const std::string& path, size_t channels);
    bool LoadFile(const std::string& path);

    const unsigned char* GetData() const { return m_data; }
    size_t GetWidth() const { return m_width; }
    size_t GetHeight() const { return m_height; }
    size_t GetBytesPerPixel() const { return m_bytesPerPixel; }

private:
    void Release();

    unsigned char* m_data = nullptr;
    size_t m_width = 0;
    size_t m_height = 0;
    size_t m_bytesPerPixel = 0;
};

} // namespace utils
