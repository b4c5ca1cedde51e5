/*
 * Runs a file or folder selection through the injected dialog implementation and keeps the chosen
 * paths. Show clears the former choice first, then asks for folders or files depending on the
 * pick-folders flag. The setters only change flags that the next Show reads, and GetFileNames
 * returns what the last Show left.
 */
#include <kitbase/OpenDialog.h>

#include <kitbase/Log.h>

namespace dialog {

OpenDialog::OpenDialog(std::unique_ptr<IDialogInterface> implementation) : FileDialog(std::move(implementation)) {}

OpenDialog::~OpenDialog() = default;

bool OpenDialog::Show(const std::string& defaultPath)
{
    m_fileNames.clear();
    if (!m_implementation) {
        ulog::Fail("The dialog has no implementation.", "dialog::OpenDialog::Show");
        return false;
    }
    return m_pickFolders ? ShowDirectorySelectionDialog(defaultPath) : ShowFileSelectionDialog(defaultPath);
}

bool OpenDialog::ShowDirectorySelectionDialog(const std::string& defaultPath)
{
    std::optional<std::string> path = m_implementation->GetPathFromDirectorySelectionDialog(m_title, defaultPath);
    if (!path)
        return false;
    // A folder dialog yields at most one path, so after success the list holds exactly one
    // element.
    m_fileNames.push_back(std::move(*path));
    return true;
}

bool OpenDialog::ShowFileSelectionDialog(const std::string& defaultPath)
{
    // Filters and the multiselect flag are passed through as they are, and an empty result counts
    // as cancelled.
    m_fileNames = m_implementation->GetPathsFromFileSelectionDialog(m_title, m_filters, m_multiselect, defaultPath);
    return !m_fileNames.empty();
}

void OpenDialog::SetPickFoldersEnabled(bool enabled)
{
    m_pickFolders = enabled;
}

bool OpenDialog::IsPickFoldersEnabled() const
{
    return m_pickFolders;
}

void OpenDialog::SetMultiselectEnabled(bool enabled)
{
    m_multiselect = enabled;
}

bool OpenDialog::IsMultiselectEnabled() const
{
    return m_multiselect;
}

const std::vector<std::string>& OpenDialog::GetFileNames() const
{
    return m_fileNames;
}

} // namespace dialog
