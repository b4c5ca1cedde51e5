/*
 * Implements TinyDialog on top of RunZenity. Each dialog method builds an argument vector from a
 * shortened title, a shortened default path, its mode option and the filter patterns, then runs
 * zenity while holding g_dialogMutex. Filter strings come from ConstructFilterString, and
 * PatternList frees them when the method returns or throws. A multi-selection answer is split at
 * "|" by ParseReturnString. Wide titles and messages are converted to UTF-8 first, which throws
 * std::range_error for invalid wide text; the message functions only print one line each through
 * PrintLine.
 */
#include <kitbase/TinyDialog.h>
#include <kitbase/Zenity.h>

#include <kitbase/FileType.h>
#include <kitbase/Log.h>
#include <kitbase/detail/WideText.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>


namespace utils {

namespace {

// The limits of the native dialogs' path buffers, kept so that behaviour does
// not depend on the platform.
constexpr size_t MAX_PATH_LENGTH = 260;
constexpr size_t MAX_TITLE_BYTES = 259;

// One native dialog at a time in the whole process.
std::mutex g_dialogMutex;

// Frees what ConstructFilterString hands out, also when a conversion throws.
struct PatternList
{
    // An array of count strings, each allocated with new[]; both fields must describe the same
    // allocation, since the destructor frees exactly count entries.
    char** patterns = nullptr;
    size_t count = 0;

    ~PatternList()
    {
        for (size_t i = 0; i < count; ++i)
            delete[] patterns[i];
        delete[] patterns;
    }
};

// Paths of 259 characters or fewer pass unchanged. A longer one is first cut to the first piece
// Split returns for WHITESPACE. It then loses its last "/" or "\" and everything after it until it
// is short enough. With no separator left it becomes empty, and CommonArguments then leaves out
// --filename.
std::string ShortenDefaultPath(std::string path)
{
    if (path.size() >= MAX_PATH_LENGTH) {
        const std::vector<std::string> pieces = Split(path, WHITESPACE);
        path = pieces.empty() ? std::string() : pieces.front();
    }
    while (path.size() >= MAX_PATH_LENGTH) {
        const size_t separator = path.find_last_of("/\\");
        if (separator == std::string::npos)
            path.clear();
        else
            path.erase(separator);
    }
    return path;
}

// At most MAX_TITLE_BYTES, cut before a character rather than inside one.
std::string ShortenTitle(const std::wstring& title)
{
    std::string text = detail::WideToUtf8(title);
    if (text.size() > MAX_TITLE_BYTES) {
        // The byte at end is the first one dropped. Example: a three-byte character at bytes 258
        // to 260 puts a continuation byte at 259, so end falls back to 258 and 258 bytes remain;
        // if byte 259 starts a character, 259 bytes remain.
        size_t end = MAX_TITLE_BYTES;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        text.erase(end);
    }
    return text;
}

std::vector<std::string> CommonArguments(const std::string& title, const std::string& defaultPath)
{
    // The "--option=value" form keeps a value that starts with "-" from being
    // read as an option.
    std::vector<std::string> arguments{"--file-selection"};
    if (!title.empty())
        arguments.push_back("--title=" + title);
    if (!defaultPath.empty())
        arguments.push_back("--filename=" + defaultPath);
    return arguments;
}

// Joins the patterns of all filters with spaces into one --file-filter option: patterns "*.png"
// and "*.jpg" give "--file-filter=*.png *.jpg". With no patterns, no filter option is added.
void AddFilterArgument(std::vector<std::string>& arguments, const PatternList& patterns)
{
    if (patterns.count == 0)
        return;
    // Without a "|" zenity takes the whole text as both label and pattern list.
    std::string filter;
    for (size_t i = 0; i < patterns.count; ++i) {
        if (i > 0)
            filter += ' ';
        filter += patterns.patterns[i];
    }
    arguments.push_back("--file-filter=" + filter);
}

// No separator is put between first and second: ("ShowErrorMessage: ", "Load", "failed") prints
// "ShowErrorMessage: Loadfailed".
void PrintLine(const char* prefix, const std::string& first, const std::string& second)
{
    // One write, so lines of concurrent callers do not interleave.
    std::cout << (prefix + first + second + "\n") << std::flush;
}

} // namespace

TinyDialog::TinyDialog() = default;
TinyDialog::TinyDialog(const TinyDialog& other) = default;
TinyDialog::TinyDialog(TinyDialog&& other) noexcept = default;
TinyDialog& TinyDialog::operator=(const TinyDialog& other) = default;
TinyDialog& TinyDialog::operator=(TinyDialog&& other) noexcept = default;
TinyDialog::~TinyDialog() = default;

std::optional<std::string> TinyDialog::GetPathFromDirectorySelectionDialog(const std::wstring& title,
                                                                           const std::string& defaultPath) const
{
    // Held for the whole call, so a dialog requested on another thread waits until this one
    // closes; RunZenity takes its own lock inside as well.
    std::lock_guard<std::mutex> lock(g_dialogMutex);
    std::vector<std::string> arguments = CommonArguments(ShortenTitle(title), ShortenDefaultPath(defaultPath));
    arguments.push_back("--directory");
    return RunZenity(arguments, "utils::TinyDialog::GetPathFromDirectorySelectionDialog");
}

std::vector<std::string> TinyDialog::GetPathsFromFileSelectionDialog(const std::wstring& title,
                                                                     const std::vector<dialog::FileFilter>& filters,
                                                                     bool multiselect,
                                                                     const std::string& defaultPath) const
{
    // Built before the lock is taken; the PatternList frees the strings whether the call returns
    // or throws.
    PatternList patterns;
    patterns.patterns = ConstructFilterString(filters, patterns.count);

    std::optional<std::string> answer;
    {
        // The block ends the lock before parsing, so the next dialog need not wait for it.
        std::lock_guard<std::mutex> lock(g_dialogMutex);
        std::vector<std::string> arguments = CommonArguments(ShortenTitle(title), ShortenDefaultPath(defaultPath));
        if (multiselect) {
            arguments.push_back("--multiple");
            // ParseReturnString splits at this same character.
            arguments.push_back("--separator=|");
        }
        AddFilterArgument(arguments, patterns);
        answer = RunZenity(arguments, "utils::TinyDialog::GetPathsFromFileSelectionDialog");
    }
    // Cancel, a closed window, an empty answer and a failure to run zenity all give an empty list.
    // Without --multiple, the single path still passes through ParseReturnString and comes back as
    // one piece.
    if (!answer)
        return {};
    return ParseReturnString(*answer);
}

std::optional<std::string> TinyDialog::GetPathFromFileSaveDialog(const std::wstring& title,
                                                                 const std::vector<dialog::FileFilter>& filters,
                                                                 bool /*overwritePrompt*/,
                                                                 const std::string& defaultPath) const
{
    PatternList patterns;
    patterns.patterns = ConstructFilterString(filters, patterns.count);

    std::lock_guard<std::mutex> lock(g_dialogMutex);
    std::vector<std::string> arguments = CommonArguments(ShortenTitle(title), ShortenDefaultPath(defaultPath));
    arguments.push_back("--save");
    AddFilterArgument(arguments, patterns);
    return RunZenity(arguments, "utils::TinyDialog::GetPathFromFileSaveDialog");
}

void TinyDialog::ShowErrorMessage(const std::wstring& first, const std::wstring& second) const
{
    // The wide overloads convert to UTF-8 and forward to the static ones; the conversion throws
    // before anything is printed.
    ShowErrorMessage(detail::WideToUtf8(first), detail::WideToUtf8(second));
}

void TinyDialog::ShowWarningMessage(const std::wstring& first, const std::wstring& second) const
{
    ShowWarningMessage(detail::WideToUtf8(first), detail::WideToUtf8(second));
}

void TinyDialog::ShowInfoMessage(const std::wstring& first, const std::wstring& second) const
{
    ShowInfoMessage(detail::WideToUtf8(first), detail::WideToUtf8(second));
}

bool TinyDialog::ShowConfirmationDialog(const std::wstring& first, const std::wstring& second) const
{
    return ShowConfirmationDialog(detail::WideToUtf8(first), detail::WideToUtf8(second));
}

char** TinyDialog::ConstructFilterString(const std::vector<dialog::FileFilter>& filters, size_t& count) const
{
    std::vector<std::string> pieces;
    for (const dialog::FileFilter& filter : filters)
        for (std::string& piece : filter.GetPatternVector())
            if (piece.size() < MAX_PATH_LENGTH)
                pieces.push_back(std::move(piece));

    // Set before the empty return, so a caller sees 0 together with the null array.
    count = pieces.size();
    if (pieces.empty())
        return nullptr;
    char** list = new char*[pieces.size()];
    for (size_t i = 0; i < pieces.size(); ++i) {
        list[i] = new char[pieces[i].size() + 1];
        std::memcpy(list[i], pieces[i].c_str(), pieces[i].size() + 1);
    }
    return list;
}

// Walks the text from bar to bar, keeping the text between them: "a||b" gives "a", "" and "b", and
// "a|" gives "a" and "".
std::vector<std::string> TinyDialog::ParseReturnString(std::string& text) const
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find('|', start);
        if (bar == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
}

void TinyDialog::ShowErrorMessage(const std::string& first, const std::string& second)
{
    PrintLine("ShowErrorMessage: ", first, second);
}

void TinyDialog::ShowWarningMessage(const std::string& first, const std::string& second)
{
    PrintLine("ShowWarningMessage: ", first, second);
}

void TinyDialog::ShowInfoMessage(const std::string& first, const std::string& second)
{
    PrintLine("ShowInfoMessage: ", first, second);
}

bool TinyDialog::ShowConfirmationDialog(const std::string& first, const std::string& second)
{
    PrintLine("ShowConfirmationDialog: ", first, second);
    return true;
}

} // namespace utils
