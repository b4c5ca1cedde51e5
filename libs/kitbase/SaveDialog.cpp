/*
 * Runs a save dialog through the injected implementation and keeps the single chosen path. The
 * overwrite-prompt flag set beforehand is passed to the next Show.
 */
#include <kitbase/SaveDialog.h>

#include <kitbase/Log.h>

namespace dialog {

SaveDialog::SaveDialog(std::unique_ptr<IDialogInterface> implementation) : FileDialog(std::move(implementation)) {}

SaveDialog::~SaveDialog() = default;

bool SaveDialog::Show(const std::string& /*defaultPath*/)
{
    // Without an implementation it logs a failure and returns false, and the former file name
    // stays as it was.
    if (!m_implementation) {
        ulog::Fail("The dialog has no implementation.", "dialog::SaveDialog::Show");
        return false;
    }
    std::optional<std::string> path = m_implementation->GetPathFromFileSaveDialog(m_title, m_filters,
                                                                                  m_overwritePrompt, "");
    if (!path)
        return false;
    m_fileName = std::move(*path);
    return true;
}

void SaveDialog::SetOverwritePromptEnabled(bool enabled)
{
    m_overwritePrompt = enabled;
}

bool SaveDialog::IsOverwritePromptEnabled() const
{
    return m_overwritePrompt;
}

const std::string& SaveDialog::GetFileName() const
{
    return m_fileName;
}

} // namespace dialog
