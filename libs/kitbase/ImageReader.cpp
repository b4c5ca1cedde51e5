#include <kitbase/ImageReader.h>

#include <kitbase/Log.h>

#include "detail/DecoderAllocation.h"

#include <stb/stb_image.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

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

// The largest single allocation a decoder needs for a valid file: each buffer
// is a picture of the header's size (up to 4 channels of 16 bits, rows padded to
// whole JPEG blocks, a PNG filter byte per row) or a copy of the file's data,
// and a growing buffer at most doubles past what it needs. The decoders' own
// records fit in the allowance.
uint64_t DecoderAllocationBound(uint64_t width, uint64_t height, uint64_t fileBytes)
{
    const uint64_t picture = (width + 32u) * (height + 32u) * 4u * 2u;
    return 2u * (picture > fileBytes ? picture : fileBytes) + MIN_DECODED_ALLOWANCE;
}

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The whole file, or nothing when it cannot be read or is beyond what the
// decoder's int lengths can address.
std::optional<std::vector<unsigned char>> ReadFile(const std::string& path)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return std::nullopt;
    std::vector<unsigned char> bytes;
    unsigned char chunk[1 << 16];
    size_t read;
    while ((read = std::fread(chunk, 1, sizeof(chunk), file.get())) > 0) {
        if (bytes.size() + read > size_t(INT_MAX))
            return std::nullopt;
        bytes.insert(bytes.end(), chunk, chunk + read);
    }
    if (std::ferror(file.get()))
        return std::nullopt;
    return bytes;
}

// The JPEG decoder writes a Huffman table's code lengths into a fixed array of
// 257 entries without checking that the table defines at most 256 codes, so a
// crafted table overwrites the decoder's own state. Such tables are refused
// here. The walk visits every place where the decoder takes a marker: segments
// are skipped by their length, and between them (entropy-coded data, padding)
// every 0xFF that is neither a stuffed byte nor a restart marker starts one.
// Where the marker segments of a JPEG begin (after its start-of-image marker,
// which like any marker may follow fill bytes), or 0 when the decoder would not
// take the data for a JPEG.
size_t JpegBody(const std::vector<unsigned char>& d)
{
    if (d.empty() || d[0] != 0xFF)
        return 0;
    size_t i = 0;
    while (i < d.size() && d[i] == 0xFF)
        ++i;
    return i < d.size() && d[i] == 0xD8 ? i + 1 : 0;
}

bool JpegHuffmanTablesFit(const std::vector<unsigned char>& d, size_t body)
{
    const size_t n = d.size();
    size_t i = body;
    while (i < n) {
        if (d[i] != 0xFF) {
            ++i;
            continue;
        }
        while (i < n && d[i] == 0xFF) // fill bytes
            ++i;
        if (i >= n)
            break;
        const unsigned char marker = d[i++];
        if (marker == 0xD9) // end of image: the decoder reads no further
            break;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue; // no length field
        if (i + 2 > n)
            break;
        const size_t length = size_t(d[i]) << 8 | d[i + 1];
        if (length < 2)
            break; // the decoder refuses the segment
        if (marker == 0xC4) {
            // The decoder reads bytes beyond the end of the file as zeros.
            const auto at = [&](size_t k) -> unsigned { return k < n ? d[k] : 0u; };
            size_t pos = i + 2;
            long remaining = long(length) - 2;
            while (remaining > 0 && pos < n) {
                if ((at(pos) >> 4) > 1 || (at(pos) & 15) > 3)
                    break; // refused by the decoder itself
                size_t codes = 0;
                for (size_t k = 1; k <= 16; ++k)
                    codes += at(pos + k);
                if (codes > 256)
                    return false;
                pos += 17 + codes;
                remaining -= long(17 + codes);
            }
        }
        i += length;
    }
    return true;
}

// The decoders allocate the whole picture before they see whether the data is
// there, so a header that claims more pixels than its file can hold is refused
// up front rather than costing gigabytes. For a plausible file, the largest
// allocation its decoding may make.
std::optional<size_t> IsPlausible(const std::vector<unsigned char>& bytes)
{
    if (bytes.size() < 2)
        return std::nullopt;
    // The decoder is chosen by content, not by name, so the checks are too.
    const bool bmp = bytes[0] == 'B' && bytes[1] == 'M';
    const size_t jpegBody = JpegBody(bytes);
    const bool jpeg = jpegBody != 0;
    // Before any header parsing, which already builds the Huffman tables.
    if (jpeg && !JpegHuffmanTablesFit(bytes, jpegBody))
        return std::nullopt;
    int width = 0, height = 0, components = 0;
    if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &width, &height, &components) || width <= 0 ||
        height <= 0)
        return std::nullopt;
    const uint64_t perFileByte =
        bmp ? MAX_BMP_BYTES_PER_FILE_BYTE : jpeg ? MAX_JPEG_BYTES_PER_FILE_BYTE : MAX_PNG_BYTES_PER_FILE_BYTE;
    const uint64_t decoded = uint64_t(width) * uint64_t(height) * 4u;
    if (decoded > uint64_t(bytes.size()) * perFileByte + MIN_DECODED_ALLOWANCE)
        return std::nullopt;
    return size_t(DecoderAllocationBound(uint64_t(width), uint64_t(height), bytes.size()));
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
        const std::optional<std::vector<unsigned char>> bytes = ReadFile(path);
        const std::optional<size_t> allocationBound = bytes ? IsPlausible(*bytes) : std::nullopt;
        if (allocationBound) {
            // A chunk or stream that claims more than this cannot be in the file.
            const detail::DecoderAllocationLimit limit(*allocationBound);
            data = stbi_load_from_memory(bytes->data(), int(bytes->size()), &width, &height, &fileChannels,
                                         static_cast<int>(channels));
        }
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
