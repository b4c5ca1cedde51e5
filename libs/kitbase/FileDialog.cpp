/*
 * Holds the state shared by the open and save dialogs: the title, kept wide because the native
 * interface takes wide titles, a copied list of filters that subclasses can join into one wildcard
 * string, and the owned implementation.
 */
#include <kitbase/FileDialog.h>

#include <kitbase/detail/WideText.h>

IDialogInterface::~IDialogInterface() = default;

namespace dialog {

FileDialog::FileDialog(std::unique_ptr<IDialogInterface> implementation)
    : m_implementation(std::move(implementation))
{
}

FileDialog::~FileDialog() = default;

void FileDialog::SetTitle(const std::string& title)
{
    m_title = utils::detail::Utf8ToWide(title);
}

std::string FileDialog::GetTitle() const
{
    // Converted back to UTF-8 on every call.
    return utils::detail::WideToUtf8(m_title);
}

void FileDialog::SetFilters(const std::vector<FileFilter>& filters)
{
    m_filters = filters;
}

const std::vector<FileFilter>& FileDialog::GetFilters() const
{
    return m_filters;
}

void FileDialog::ResetFilters()
{
    m_filters.clear();
}

std::string FileDialog::GetCombinedFilterWildcard() const
{
    std::string combined;
    // A '|' goes only between specs, so the result has none at either end.
    for (const FileFilter& filter : m_filters) {
        if (!combined.empty())
            combined += '|';
        combined += filter.GetFilterSpec();
    }
    return combined;
}

} // namespace dialog
