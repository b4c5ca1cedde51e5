#pragma once

#include <string>

namespace orvo_viewer {

// The viewer's own version; the window caption and the log's first line carry it.
extern const char* const VERSION;

// The look document the program hands to the framework, as it is carried,
// with "${ORVOVIEWER_VERSION}" where the version goes.
const std::string& EmbeddedLook();

// Every occurrence of what replaced by with, each search resuming behind the
// inserted text (so a replacement that contains what is not replaced again).
std::string ReplaceEvery(std::string text, const std::string& what, const std::string& with);

// The embedded look with the version filled in.
std::string PreparedLook();

} // namespace orvo_viewer
