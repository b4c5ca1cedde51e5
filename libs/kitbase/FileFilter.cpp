/*
 * Implements a value type that pairs a filter label with a delimiter-separated pattern string and
 * hands the pattern out whole, joined with the label, or split into single patterns.
 */
#include <kitbase/FileFilter.h>

#include <kitbase/FileType.h>

namespace dialog {

const FileFilter FileFilter::ALL("All", "*.*", ',');

FileFilter::FileFilter(const std::string& name, const std::string& pattern, char delimiter)
    : m_name(name), m_pattern(pattern), m_delimiter(delimiter)
{
}

FileFilter::FileFilter(const FileFilter& other) = default;
FileFilter::FileFilter(FileFilter&& other) noexcept = default;
FileFilter& FileFilter::operator=(const FileFilter& other) = default;
FileFilter& FileFilter::operator=(FileFilter&& other) noexcept = default;
FileFilter::~FileFilter() = default;

std::string FileFilter::GetName() const
{
    return m_name;
}

std::string FileFilter::GetPattern() const
{
    return m_pattern;
}

std::string FileFilter::GetFilterSpec() const
{
    return m_name + "|" + m_pattern;
}

std::vector<std::string> FileFilter::GetPatternVector() const
{
    // Each delimiter separates the text, and empty pieces vanish: "*.png,,*.jpg," with ',' gives
    // "*.png" and "*.jpg".
    return utils::Split(m_pattern, std::string(1, m_delimiter));
}

void FileFilter::SetDelimiter(char delimiter)
{
    // Only the splitting changes; the stored pattern and GetFilterSpec stay the same.
    m_delimiter = delimiter;
}

} // namespace dialog
