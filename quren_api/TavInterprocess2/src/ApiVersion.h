#pragma once

// The version record of the library and of device firmware, and its text forms.

#include <cstdint>
#include <string>

namespace tav {

struct ApiVersion
{
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
    std::uint32_t build = 0; // 0: none
    std::string preRelease;
    std::string commit;

    // Style 0: "1.11.1", with the commit " - Commit ID: #" + commit.
    // Styles 1 and 2: semantic texts; only style 1 writes the build.
    std::string ToString(bool withCommit, int style) const;
    std::string ToSemanticString(bool withCommit, bool withBuild) const;
};

namespace api {
// The library's own version: the single source of every text that names it.
ApiVersion MakeApiVersion();
} // namespace api

} // namespace tav
