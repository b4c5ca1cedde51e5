#pragma once

#include <orvo/orvo_export.h>

#include <string>
#include <vector>

namespace orvo::modules {

// The names (not paths) of the entries of one directory that are no
// directories and end with ending (byte by byte, case-sensitive; an empty
// ending keeps every file), sorted by byte order without duplicates.
// Trailing '/' and '\' of directory are ignored. A missing or unreadable
// directory gives an empty list and one warning naming it.
ORVO_EXPORT std::vector<std::string> ListFilesWithExtension(const std::string& directory, const std::string& ending);

} // namespace orvo::modules
