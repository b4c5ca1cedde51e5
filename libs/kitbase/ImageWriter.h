#pragma once

#include <kitbase/kitbase_export.h>

#include <cstddef>
#include <string>

namespace utils {

// Writes height rows of width pixels of channels (1 to 4) bytes each, bottom row
// first, as png, bmp or jpg chosen by the extension of path. The caller provides
// width * height * channels bytes. False, with a logged error, for another
// extension or when the file cannot be written; a jpg with null data leaves an
// empty file and counts as written.
KITBASE_EXPORT bool WriteImage(const std::string& path, const unsigned char* data, size_t width, size_t height,
                               size_t channels);

} // namespace utils
