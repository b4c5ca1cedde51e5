#pragma once

#include <kitbase/FileDialog.h>

namespace dialog {

// Asks for the path of a file to write.
class KITBASE_EXPORT SaveDialog : public FileDialog
{
public:
    explicit SaveDialog(std::unique_ptr<IDialogInterface> implementation);
    ~SaveDialog() override;

    // The implementation always starts without a default path; the argument is
    // accepted for the common interface only. A cancelled dialog keeps the
    // former file name.
    bool Show(const std::string& defaultPath) override;

    void SetOverwritePromptEnabled(bool enabled);
    bool IsOverwritePromptEnabled() const;
    const std::string& GetFileName() const;

private:
    std::string m_fileName;
    bool m_overwritePrompt = false;
};

} // namespace dialog
