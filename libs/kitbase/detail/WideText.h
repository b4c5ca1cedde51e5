#pragma once

#include <string>

namespace utils::detail {

// Strict conversions between UTF-8 and wide text (UTF-32 where wchar_t has 32
// bits, UTF-16 where it has 16). Text that is not valid in its encoding (an
// unpaired surrogate, an overlong or truncated sequence) throws
// std::range_error("bad conversion"), the failure the dialog callers expect.
std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);

} // namespace utils::detail
