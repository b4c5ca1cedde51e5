#pragma once

#include <kitbase/kitbase_export.h>

#include <optional>
#include <string>
#include <vector>

namespace utils {

// Runs zenity with exactly these arguments (an argument vector, never a shell,
// so quotes, $() or ; in a text stay plain text) and waits for it to close.
// Returns what it printed, without the line end it adds; empty when the user
// cancelled or closed the window, when it printed nothing, or when it could not
// run (no display, no zenity; logged under caller). One zenity runs at a time
// in the process; other callers wait.
KITBASE_EXPORT std::optional<std::string> RunZenity(const std::vector<std::string>& arguments, const char* caller);

} // namespace utils
