#pragma once

// The version record of the library and of device firmware, and its text forms.

#include <cstddef>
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

    // Reads any of the forms above (and the firmware texts of devices). On
    // failure out is the zero record, never a partial one. Texts longer than
    // kMaxParsedLength are refused before matching: the backtracking engine
    // recurses once per character and would overflow the stack on a long
    // text from a peer. Safe to call from several threads at once.
    static bool Parse(const std::string& text, ApiVersion& out);

    static constexpr std::size_t kMaxParsedLength = 256;
};

// The left operand is a pattern: its empty pre-release, zero build and empty
// commit match anything, so the relation is not symmetric.
bool operator==(const ApiVersion& pattern, const ApiVersion& other);

// Semantic-version precedence of major.minor.patch and the pre-release; build
// and commit take no part. Throws std::out_of_range for a numeric pre-release
// identifier beyond 64 bits.
bool operator<(const ApiVersion& a, const ApiVersion& b);

namespace api {
// The library's own version: the single source of every text that names it.
ApiVersion MakeApiVersion();
} // namespace api

} // namespace tav
