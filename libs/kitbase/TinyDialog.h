#pragma once

#include <kitbase/IDialogInterface.h>
#include <kitbase/kitbase_export.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace utils {

// The desktop's file and folder dialogs, shown by running zenity with an
// argument vector (never through a shell, so quotes, $() or ; in a path, title
// or pattern stay plain text). One dialog runs at a time in the process; other
// callers wait. Without a display, or when zenity cannot be run, the failure is
// logged and the dialog counts as cancelled. The message functions open no
// window: they print one line on standard output.
class KITBASE_EXPORT TinyDialog : public IDialogInterface
{
public:
    TinyDialog();
    TinyDialog(const TinyDialog& other);
    TinyDialog(TinyDialog&& other) noexcept;
    TinyDialog& operator=(const TinyDialog& other);
    TinyDialog& operator=(TinyDialog&& other) noexcept;
    ~TinyDialog() override;

    std::optional<std::string> GetPathFromDirectorySelectionDialog(const std::wstring& title,
                                                                   const std::string& defaultPath) const override;
    std::vector<std::string> GetPathsFromFileSelectionDialog(const std::wstring& title,
                                                             const std::vector<dialog::FileFilter>& filters,
                                                             bool multiselect,
                                                             const std::string& defaultPath) const override;
    // The native dialog's own overwrite behaviour applies; overwritePrompt is not passed on.
    std::optional<std::string> GetPathFromFileSaveDialog(const std::wstring& title,
                                                         const std::vector<dialog::FileFilter>& filters,
                                                         bool overwritePrompt,
                                                         const std::string& defaultPath) const override;
    void ShowErrorMessage(const std::wstring& first, const std::wstring& second) const override;
    void ShowWarningMessage(const std::wstring& first, const std::wstring& second) const override;
    void ShowInfoMessage(const std::wstring& first, const std::wstring& second) const override;
    // Does not wait for the user: prints its line and returns true.
    bool ShowConfirmationDialog(const std::wstring& first, const std::wstring& second) const override;

    // The patterns of all filters in filter order, each split at its filter's
    // delimiter; pieces of 260 characters or more are left out, and the filter
    // names are not used. count receives the number of strings. The caller owns
    // the result: delete[] each string, then delete[] the array (null when count is 0).
    char** ConstructFilterString(const std::vector<dialog::FileFilter>& filters, size_t& count) const;
    // The pieces of text between "|" separators, empty ones included; a text
    // without "|" (also the empty text) is one piece.
    std::vector<std::string> ParseReturnString(std::string& text) const;

    static void ShowErrorMessage(const std::string& first, const std::string& second);
    static void ShowWarningMessage(const std::string& first, const std::string& second);
    static void ShowInfoMessage(const std::string& first, const std::string& second);
    static bool ShowConfirmationDialog(const std::string& first, const std::string& second);
};

} // namespace utils
