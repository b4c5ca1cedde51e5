#pragma once

// Process, thread, environment, folder, local-time and JSON helpers of
// quren_api. They keep no state of their own and may be called from any thread.

#include <cstdint>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

// Only ParseJson's callers need the JSON library's headers.
namespace Json {
class Value;
}

namespace tav {

// getpid().
std::uint32_t CurrentProcessId();

// The kernel's id of the calling thread (gettid), as /proc/self/task lists it.
std::uint32_t CurrentThreadId();

// Names a thread for debuggers and tools (/proc/<pid>/task/<tid>/comm shows
// the first 15 bytes, the kernel's limit). The full name is kept for the
// crash report of that thread. Reports nothing.
void SetThreadName(std::thread::native_handle_type threadHandle, const std::string& name);

// The same for a running thread object's id; std::invalid_argument for an id
// that names no thread (a default-constructed id).
void SetThreadName(std::thread::id threadId, const std::string& name);

// The native handle that a thread id names, read back from the id's text form;
// std::invalid_argument for an id that names no thread.
std::uint64_t ThreadIdToNumber(std::thread::id threadId);

// The variable's whole value, empty when it is not set.
std::string GetEnvironmentString(const std::string& name);

// "APPDATA" when set; otherwise $XDG_CONFIG_HOME, else $HOME/.config; empty
// only when none of them is set.
std::string ApplicationDataFolder();

// ApplicationDataFolder() + "/TarveskoQurenControl"; the relative
// "TarveskoQurenControl" when there is no application data folder, never a
// folder at the file system's root.
std::string ControlServiceDataFolder();

// Absolute form (lexical: nothing is resolved on disk); "" gives "".
// Throws std::filesystem::filesystem_error when the current folder is unknown.
std::string FullPath(const std::string& path);

// True when anything exists at the path; throws std::filesystem::filesystem_error
// for errors other than a missing path (a folder that may not be searched).
bool FileExists(const std::string& path);

// Appends to names the entry names (not paths) of folder, in ascending byte
// order. extension "*" or "" takes every entry; "txt" means ".txt"; the
// comparison is case-sensitive. False, names unchanged, when folder is not an
// existing folder; throws std::filesystem::filesystem_error when listing fails.
bool ListDirectory(const std::string& folder, const std::string& extension, std::vector<std::string>& names,
                   bool directoriesOnly = false);

// Apparent size (st_size) of every file below folder. Links are not followed
// (a link to a parent folder would make the walk endless). 0 when any folder
// cannot be listed.
std::uint64_t DirectorySize(const std::string& folder);

// Deletes the folder with everything in it; links inside are removed as links.
// False, having deleted nothing, when a file below is held open by a running
// process; false on any other error.
bool RemoveDirectoryTree(const std::string& path);

// Moves a file or folder. False when the destination exists (a file or an
// empty folder alike), when it lies on another file system, or when the source
// is a folder holding a file that a running process keeps open.
bool MoveLongPath(const std::string& from, const std::string& to);

// Raises the calling thread's nice value above the process's; failure ignored.
void LowerThreadPriority();

struct LocalTime
{
    std::tm calendar{};
    int millisecond = 0; // 0 to 999
};

LocalTime LocalTimeNow();

// strftime of the time; when the format is longer than two characters every
// "%ms" is first replaced by the millisecond in three digits.
std::string FormatLocalTime(const LocalTime& time, const std::string& format);

std::string CurrentDateText();         // "%Y%m%d"
std::string CurrentHourText();         // "%H"
std::string CurrentMinuteSecondText(); // "%M%S"
std::string CurrentTimeText();         // "%H%M%S"

// Parses the text with jsoncpp's default reader settings (text after the first
// complete value is ignored). On success errors is cleared; on failure the
// result is null and errors is never empty. Never throws for bad text.
Json::Value ParseJson(const std::string& text, std::string& errors);

} // namespace tav
