/*
 * Formats version records as plain or semantic-version text, parses such texts back through one
 * anchored regular expression, and orders and matches records. Parse fills a local record and
 * copies it into out only after every number passes its range checks. operator== treats its left
 * side as a pattern. operator< follows semantic-version precedence over the three numbers and the
 * pre-release only.
 */
#include <quren_api/TavInterprocess2/src/ApiVersion.h>

#include <quren_api/diagnostics/StringHelpers.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <regex>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace tav {

std::string ApiVersion::ToString(bool withCommit, int style) const
{
    std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    // Styles 1 and 2 append "-" and the pre-release; only style 1 adds "+build", and only when the
    // build is nonzero, and the commit then joins with "." instead of "+". E.g. 1.11.1 with build
    // 1474 and commit c gives "1.11.1+1474.sha.c" in style 1 and "1.11.1+sha.c" in style 2.
    if (style == 1 || style == 2)
    {
        if (!preRelease.empty())
            text += "-" + preRelease;
        bool buildWritten = false;
        if (style == 1 && build != 0)
        {
            text += "+" + std::to_string(build);
            buildWritten = true;
        }
        if (withCommit && !commit.empty())
            text += std::string(buildWritten ? "." : "+") + "sha." + commit;
    }
    else if (withCommit)
        text += " - Commit ID: #" + commit;
    return text;
}

std::string ApiVersion::ToSemanticString(bool withCommit, bool withBuild) const
{
    // withBuild picks style 1 and otherwise style 2, so a semantic string never takes the plain
    // style 0 form.
    return ToString(withCommit, withBuild ? 1 : 2);
}

namespace {

// The greedy first match decides where a pre-release ends and a commit
// begins: a commit separator that starts with "." stays in the pre-release.
const std::regex& VersionPattern()
{
    // Group 1 is major, 2 minor, 3 the optional patch, 4 the pre-release, 5 the build digits, and
    // 6 the hex commit after one or more of the separators shown; whitespace around the text is
    // allowed.
    static const std::regex pattern(
        R"(^\s*([\d]+)\.([\d]+)(?:\.([\d]+))?(?:-([A-Za-z0-9-_.]+))?(?:\+([\d]+))?)"
        R"((?:(?:(?:[\.+](?:sha|git)[\.+])| - Commit ID: #| - #)+([0-9a-fA-F]+))?\s*$)",
        std::regex::ECMAScript);
    return pattern;
}

// Decimal digits only (the pattern guarantees it); false beyond 32 bits.
bool ToUInt32(const std::string& digits, std::uint32_t& value)
{
    unsigned long long wide = 0;
    try
    {
        // The pattern lets only decimal digits through, so stoull can fail only by range and only
        // out_of_range is caught.
        wide = std::stoull(digits);
    }
    catch (const std::out_of_range&)
    {
        return false;
    }
    if (wide > std::numeric_limits<std::uint32_t>::max())
        return false;
    value = static_cast<std::uint32_t>(wide);
    return true;
}

bool IsNumericIdentifier(const std::string& identifier)
{
    for (const char c : identifier)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace

bool ApiVersion::Parse(const std::string& text, ApiVersion& out)
{
    // Reset first, so that every early false leaves the zero record.
    out = ApiVersion();
    if (text.size() > kMaxParsedLength)
        return false;
    std::smatch match;
    if (!std::regex_match(text, match, VersionPattern()))
        return false;

    ApiVersion parsed;
    std::uint32_t* const numbers[] = {&parsed.major, &parsed.minor, &parsed.patch};
    // The patch is optional; when unmatched it stays 0, so "1.2" parses as 1.2.0.
    for (int group = 1; group <= 3; ++group)
        if (match[group].matched && !ToUInt32(match[group].str(), *numbers[group - 1]))
            return false;
    if (match[5].matched && !ToUInt32(match[5].str(), parsed.build))
        return false;
    if (match[4].matched)
        parsed.preRelease = match[4].str();
    if (match[6].matched)
        parsed.commit = match[6].str();

    // Any of major, minor or patch above 9999 is refused even though it fits 32 bits; the build
    // has no such cap.
    constexpr std::uint32_t kMaxComponent = 9999;
    if (parsed.major > kMaxComponent || parsed.minor > kMaxComponent || parsed.patch > kMaxComponent)
        return false;
    out = std::move(parsed);
    return true;
}

bool operator==(const ApiVersion& pattern, const ApiVersion& other)
{
    // E.g. the pattern 1.11.1, with an empty pre-release, zero build and empty commit, equals
    // 1.11.1-rc+1474; with the operands swapped, the pattern's "rc" is not empty, so it fails
    // against the plain 1.11.1.
    return pattern.major == other.major && pattern.minor == other.minor && pattern.patch == other.patch &&
           (pattern.preRelease.empty() || pattern.preRelease == other.preRelease) &&
           (pattern.build == 0 || pattern.build == other.build) &&
           (pattern.commit.empty() || pattern.commit == other.commit);
}

bool operator<(const ApiVersion& a, const ApiVersion& b)
{
    const auto aNumbers = std::tie(a.major, a.minor, a.patch);
    const auto bNumbers = std::tie(b.major, b.minor, b.patch);
    if (aNumbers != bNumbers)
        return aNumbers < bNumbers;
    // Equal pre-release strings, both empty included, mean that neither side ranks lower.
    if (a.preRelease == b.preRelease)
        return false;
    // A release ranks above its pre-releases.
    if (a.preRelease.empty())
        return false;
    if (b.preRelease.empty())
        return true;

    const std::vector<std::string> aIds = SplitString(a.preRelease, '.');
    const std::vector<std::string> bIds = SplitString(b.preRelease, '.');
    const std::size_t common = std::min(aIds.size(), bIds.size());
    // Numeric pairs compare by value, so "rc.2" < "rc.10"; other equal-kind pairs compare as text.
    // When every common identifier ties, the shorter list ranks lower, so "alpha" < "alpha.1".
    for (std::size_t i = 0; i < common; ++i)
    {
        const bool aNumeric = IsNumericIdentifier(aIds[i]);
        const bool bNumeric = IsNumericIdentifier(bIds[i]);
        if (aNumeric && bNumeric)
        {
            const unsigned long long aValue = std::stoull(aIds[i]);
            const unsigned long long bValue = std::stoull(bIds[i]);
            if (aValue != bValue)
                return aValue < bValue;
        }
        else if (aNumeric != bNumeric)
            return aNumeric; // numeric identifiers rank below alphanumeric ones
        else if (aIds[i] != bIds[i])
            return aIds[i] < bIds[i];
    }
    return aIds.size() < bIds.size();
}

namespace api {

ApiVersion MakeApiVersion()
{
    ApiVersion version;
    version.major = 1;
    version.minor = 11;
    version.patch = 1;
    version.build = 1474;
    version.commit = "3f9d07a1c5";
    return version;
}

} // namespace api
} // namespace tav
