#pragma once

#include <functional>
#include <ostream>
#include <string>

namespace orvo::detail {

// Writes a whole file or nothing: write fills a temporary file beside path,
// which replaces path only when the stream reported no failure up to and
// including its close. False leaves path as it was. Readers of a settings or
// state file then never see a half-written one.
bool WriteFileAtomically(const std::string& path, const std::function<void(std::ostream&)>& write);

} // namespace orvo::detail
