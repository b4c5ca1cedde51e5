// The codec is compiled into this library rather than linked from the shared
// libstb, so that sanitizer and fuzzing builds instrument the decoders that read
// outside files. Only the three supported formats are compiled in: a file named
// .png that holds some other format fails cleanly instead of reaching a decoder
// the library never offers.
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
// The decoders allocate through DecoderMalloc, which zeroes (a corrupt JPEG can
// refer to a Huffman table it never defined, and the decoder then reads the
// table from its uninitialised state: found by fuzzing, reads far outside the
// decoder's lookup arrays; a zeroed table holds no codes, so such a file fails
// as corrupt instead) and which refuses sizes beyond what the file being read
// can hold (see DecoderAllocationLimit).
#define STBI_MALLOC(size) utils::detail::DecoderMalloc(size)
#define STBI_REALLOC(pointer, size) utils::detail::DecoderRealloc(pointer, size)
#define STBI_FREE(pointer) free(pointer)
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif

#include "DecoderAllocation.h"

#include <cstdint>
#include <cstdlib>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace utils::detail {

namespace {
thread_local size_t t_allocationLimit = SIZE_MAX;
} // namespace

DecoderAllocationLimit::DecoderAllocationLimit(size_t bytes) : m_previous(t_allocationLimit)
{
    t_allocationLimit = bytes;
}

DecoderAllocationLimit::~DecoderAllocationLimit()
{
    t_allocationLimit = m_previous;
}

void* DecoderMalloc(size_t bytes)
{
    return bytes <= t_allocationLimit ? std::calloc(1, bytes) : nullptr;
}

void* DecoderRealloc(void* pointer, size_t bytes)
{
    return bytes <= t_allocationLimit ? std::realloc(pointer, bytes) : nullptr;
}

} // namespace utils::detail
