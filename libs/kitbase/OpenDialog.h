#pragma once

#include <kitbase/FileDialog.h>

namespace dialog {

// Asks for one or more existing files, or for a folder. Starts with folder
// picking and multiple selection on.
class KITBASE_EXPORT OpenDialog : public FileDialog
{
public:
    explicit OpenDialog(std::unique_ptr<IDialogInterface> implementation);
    ~OpenDialog() override;

    // Forgets the former choice; true when at least one path was chosen.
    bool Show(const std::string& defaultPath) override;

    void SetPickFoldersEnabled(bool enabled);
    bool IsPickFoldersEnabled() const;
    void SetMultiselectEnabled(bool enabled);
    bool IsMultiselectEnabled() const;
    const std::vector<std::string>& GetFileNames() const;

private:
    bool ShowDirectorySelectionDialog(const std::string& defaultPath);
    bool ShowFileSelectionDialog(const std::string& defaultPath);

    std::vector<std::string> m_fileNames;
    bool m_pickFolders = true;
    bool m_multiselect = true;
};

} // namespace dialog
