// The codec is compiled into this library rather than linked from the shared
// libstb, so that sanitizer and fuzzing builds instrument the decoders that read
// outside files. Only the three supported formats are compiled in: a file named
// .png that holds some other format fails cleanly instead of reaching a decoder
// the library never offers.
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
// Zeroed allocations: a corrupt JPEG can refer to a Huffman table it never
// defined, and the decoder then reads the table from its uninitialised state
// (found by fuzzing: reads far outside the decoder's lookup arrays). A zeroed
// table holds no codes, so such a file fails as corrupt instead.
#define STBI_MALLOC(size) calloc(1, size)
#define STBI_REALLOC(pointer, size) realloc(pointer, size)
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

#include <cstdlib>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
