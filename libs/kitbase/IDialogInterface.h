#pragma once

#include <kitbase/FileFilter.h>
#include <kitbase/kitbase_export.h>

#include <optional>
#include <string>
#include <vector>

// What the file dialogs ask of a native dialog implementation; exchangeable so
// that applications (and tests) can supply their own. Paths and patterns are
// UTF-8; titles and message texts are wide. An empty optional or an empty
// vector means the user cancelled. Implementations may be called from any thread.
class KITBASE_EXPORT IDialogInterface
{
public:
    virtual ~IDialogInterface();

    virtual std::optional<std::string> GetPathFromDirectorySelectionDialog(const std::wstring& title,
                                                                           const std::string& defaultPath) const = 0;
    virtual std::vector<std::string> GetPathsFromFileSelectionDialog(const std::wstring& title,
                                                                     const std::vector<dialog::FileFilter>& filters,
                                                                     bool multiselect,
                                                                     const std::string& defaultPath) const = 0;
    virtual std::optional<std::string> GetPathFromFileSaveDialog(const std::wstring& title,
                                                                 const std::vector<dialog::FileFilter>& filters,
                                                                 bool overwritePrompt,
                                                                 const std::string& defaultPath) const = 0;
    virtual void ShowErrorMessage(const std::wstring& first, const std::wstring& second) const = 0;
    virtual void ShowWarningMessage(const std::wstring& first, const std::wstring& second) const = 0;
    virtual void ShowInfoMessage(const std::wstring& first, const std::wstring& second) const = 0;
    virtual bool ShowConfirmationDialog(const std::wstring& first, const std::wstring& second) const = 0;
};
