#pragma once

#include <kitbase/FileFilter.h>
#include <kitbase/IDialogInterface.h>
#include <kitbase/kitbase_export.h>

#include <memory>
#include <string>
#include <vector>

namespace dialog {

// Common part of the open and save dialogs: a title, the file-type filters and
// the implementation that shows the native dialog, which the dialog owns.
// A dialog object belongs to one thread.
class KITBASE_EXPORT FileDialog
{
public:
    explicit FileDialog(std::unique_ptr<IDialogInterface> implementation);
    FileDialog(const FileDialog&) = delete;
    FileDialog& operator=(const FileDialog&) = delete;
    virtual ~FileDialog();

    // Shows the dialog; false when the user cancelled.
    virtual bool Show(const std::string& defaultPath) = 0;

    // UTF-8 in and out; throws std::range_error("bad conversion") for text that
    // is not valid UTF-8.
    void SetTitle(const std::string& title);
    std::string GetTitle() const;

    void SetFilters(const std::vector<FileFilter>& filters);
    const std::vector<FileFilter>& GetFilters() const;
    void ResetFilters();

protected:
    // The filter specs joined by "|": "All|*.*|Images|*.png,*.jpg"; empty without filters.
    std::string GetCombinedFilterWildcard() const;

    std::wstring m_title;
    std::vector<FileFilter> m_filters;
    std::unique_ptr<IDialogInterface> m_implementation;
};

} // namespace dialog
