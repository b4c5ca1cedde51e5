#include <kitbase/ImageReader.h>

#include <kitbase/Log.h>

#include <stb/stb_image.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace utils {

namespace {

// The decoders allocate the whole picture before they see whether the data is
// there, so a header that claims more pixels than its file can hold is refused up
// front rather than costing gigabytes. The bounds are the most decoded bytes (at
// four channels) that one byte of a valid file can yield: an uncompressed 1-bit
// BMP gives 8 pixels per byte; a JPEG needs at least one bit per 8x8 block; PNG's
// deflate expands at most 1032:1 and a 1-bit pixel becomes up to 4 bytes.
constexpr uint64_t MAX_BMP_BYTES_PER_FILE_BYTE = 8u * 4u;
constexpr uint64_t MAX_JPEG_BYTES_PER_FILE_BYTE = 8u * 64u * 4u;
constexpr uint64_t MAX_PNG_BYTES_PER_FILE_BYTE = 1032u * 8u * 4u;
// Headers take bytes of their own; tiny but valid pictures must still pass.
constexpr uint64_t MIN_DECODED_ALLOWANCE = 1u << 20;

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

bool IsPlausibleSize(std::FILE* file)
{
    int width = 0, height = 0, components = 0;
    if (!stbi_info_from_file(file, &width, &height, &components) || width <= 0 || height <= 0)
        return false;
    // The decoder is chosen by content, not by name, so the bound is too.
    unsigned char magic[2] = {0, 0};
    if (std::fread(magic, 1, 2, file) != 2 || std::fseek(file, 0, SEEK_END) != 0)
        return false;
    const long size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0)
        return false;
    const uint64_t perFileByte = magic[0] == 'B' && magic[1] == 'M'   ? MAX_BMP_BYTES_PER_FILE_BYTE
                                 : magic[0] == 0xFF && magic[1] == 0xD8 ? MAX_JPEG_BYTES_PER_FILE_BYTE
                                                                        : MAX_PNG_BYTES_PER_FILE_BYTE;
    const uint64_t decoded = uint64_t(width) * uint64_t(height) * 4u;
    return decoded <= uint64_t(size) * perFileByte + MIN_DECODED_ALLOWANCE;
}

} // namespace

ImageReader::ImageReader() = default;

ImageReader::ImageReader(const ImageReader& other)
{
    *this = other;
}

ImageReader& ImageReader::operator=(const ImageReader& other)
{
    if (this == &other)
        return *this;
    unsigned char* copy = nullptr;
    if (other.m_data) {
        const size_t bytes = other.m_width * other.m_height * other.m_bytesPerPixel;
        // malloc because the buffer is released with the decoder's free.
        copy = static_cast<unsigned char*>(std::malloc(bytes));
        if (!copy) {
            ulog::Fail("Out of memory copying an image.", "utils::ImageReader::operator=");
            Release();
            return *this;
        }
        std::memcpy(copy, other.m_data, bytes);
    }
    Release();
    m_data = copy;
    m_width = other.m_width;
    m_height = other.m_height;
    m_bytesPerPixel = other.m_bytesPerPixel;
    return *this;
}

ImageReader::~ImageReader()
{
    Release();
}

void ImageReader::Release()
{
    stbi_image_free(m_data);
    m_data = nullptr;
    m_width = 0;
    m_height = 0;
    m_bytesPerPixel = 0;
}

std::set<fs::FileType> ImageReader::GetSupportedFileTypes()
{
    return {fs::FileType::JPG, fs::FileType::PNG, fs::FileType::BMP};
}

bool ImageReader::LoadFile(const std::string& path)
{
    return LoadFile(path, 0);
}

bool ImageReader::LoadFile(const std::string& path, size_t channels)
{
    const std::optional<fs::FileType> type = fs::GetFileType(path);
    if (!type || GetSupportedFileTypes().count(*type) == 0) {
        ulog::Fail("Unsupported extension \"" + fs::GetExtension(path) + "\" for image reading.",
                   "utils::ImageReader::LoadFile");
        return false;
    }

    // The buffer starts with the bottom row, as the rest of the system expects.
    stbi_set_flip_vertically_on_load(1);

    int width = 0, height = 0, fileChannels = 0;
    unsigned char* data = nullptr;
    if (channels <= 4) {
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
        if (file && IsPlausibleSize(file.get()))
            data = stbi_load_from_file(file.get(), &width, &height, &fileChannels, static_cast<int>(channels));
    }

    // The old picture goes either way; a failed load leaves an empty reader rather
    // than sizes that no longer describe any data.
    Release();
    if (!data || width <= 0 || height <= 0) {
        stbi_image_free(data);
        ulog::Fail("Unable to load image from file \"" + path + "\".", "utils::ImageReader::LoadFile");
        return false;
    }
    m_data = data;
    m_width = static_cast<size_t>(width);
    m_height = static_cast<size_t>(height);
    m_bytesPerPixel = channels != 0 ? channels : static_cast<size_t>(fileChannels);
    return true;
}

} // namespace utils
