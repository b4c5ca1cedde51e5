#pragma once

#include <string>

namespace orvo_viewer {

// The folder of the running program, ending with '/'. Throws
// std::filesystem::filesystem_error when /proc/self/exe cannot be read.
std::string ExecutableFolder();

// The user's data folder for this program, ending with "/OrvoViewer/":
// $XDG_DATA_HOME when set and absolute, else $HOME/.local/share, with the home
// from the password database when HOME is unset or empty. Throws
// std::runtime_error when there is no home at all: no log, settings or state
// could be written anywhere sensible.
std::string DataFolder();

} // namespace orvo_viewer
