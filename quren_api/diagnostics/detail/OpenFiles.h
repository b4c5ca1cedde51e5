#pragma once

#include <string>

namespace tav::detail {

// True when a running process (this one included) holds open a file at or
// below the folder, judged from /proc/<pid>/fd of every process this one may
// read. Windows refuses to move or delete such a folder; Linux would not.
bool IsAnyFileBelowOpen(const std::string& folder);

} // namespace tav::detail
