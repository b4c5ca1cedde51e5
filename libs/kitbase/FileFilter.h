#pragma once

#include <kitbase/kitbase_export.h>

#include <string>
#include <vector>

namespace dialog {

// A file-type filter of a file dialog: a label and one or more wildcard patterns
// separated by the delimiter ("*.png,*.jpg" with ','). Plain value.
class KITBASE_EXPORT FileFilter
{
public:
    // "All", "*.*", ','.
    static const FileFilter ALL;

    FileFilter(const std::string& name, const std::string& pattern, char delimiter);
    FileFilter(const FileFilter& other);
    FileFilter(FileFilter&& other) noexcept;
    FileFilter& operator=(const FileFilter& other);
    FileFilter& operator=(FileFilter&& other) noexcept;
    ~FileFilter();

    std::string GetName() const;
    std::string GetPattern() const;
    // name + "|" + pattern, for example "All|*.*".
    std::string GetFilterSpec() const;
    // The patterns split at the delimiter; empty pieces are dropped.
    std::vector<std::string> GetPatternVector() const;
    void SetDelimiter(char delimiter);

private:
    std::string m_name;
    std::string m_pattern;
    char m_delimiter;
};

} // namespace dialog
