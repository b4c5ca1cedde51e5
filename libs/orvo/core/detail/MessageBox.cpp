/*
 * Records every message box request in a process-wide list guarded by a mutex, then shows it
 * through zenity or, without a usable desktop, only logs it. GetMessageBoxRequests hands out a
 * copy of that list.
 */
#include <orvo/core/Engine.h>

#include <kitbase/Log.h>
#include <kitbase/Zenity.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>

namespace orvo::detail {

namespace {

std::mutex g_requestsMutex;
std::vector<MessageBoxRequest> g_requests;

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    // An empty value counts as unset, so DISPLAY set to "" sends the box to the log.
    return value != nullptr && *value != '\0';
}

bool HaveZenity()
{
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return false;
    std::stringstream folders(path);
    std::string folder;
    std::error_code error;
    // Splits PATH on ':' and skips empty entries. The error_code overload makes an unreadable
    // folder count as a miss instead of throwing.
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && std::filesystem::is_regular_file(std::filesystem::path(folder) / "zenity", error))
            return true;
    return false;
}

} // namespace

void ShowMessageBox(MessageBoxKind kind, const std::string& caption, const std::string& text)
{
    {
        std::lock_guard<std::mutex> lock(g_requestsMutex);
        // Recorded before the show-or-log decision, so boxes that only reach the log are listed
        // too.
        g_requests.push_back(MessageBoxRequest{kind, caption, text});
    }
    const char* const source = "orvo::detail::ShowMessageBox";
    const char* const kindText = kind == MessageBoxKind::ERROR_BOX ? "error" : "warning";
    // Tests and machines without a desktop get the box in the log only: a box
    // nobody can close would stop the program.
    if (IsSet("ORVO_MESSAGE_BOX_LOG_ONLY") || !IsSet("DISPLAY") || !HaveZenity()) {
        ulog::Info(std::string("Not shown (") + kindText + " box) \"" + caption + "\": " + text, source);
        return;
    }
    // --no-markup: a driver string holding '<' or '&' shows as written.
    utils::RunZenity({kind == MessageBoxKind::ERROR_BOX ? "--error" : "--warning", "--title=" + caption,
                      "--text=" + text, "--no-markup"},
                     source);
}

std::vector<MessageBoxRequest> GetMessageBoxRequests()
{
    std::lock_guard<std::mutex> lock(g_requestsMutex);
    // Returns a copy made under the lock, so the caller can go through it without holding the
    // mutex.
    return g_requests;
}

} // namespace orvo::detail
