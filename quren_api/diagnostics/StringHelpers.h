#pragma once

// Text and base64 helpers shared by the subsystems of quren_api. All texts are
// std::string of 8-bit characters; byte strings are std::string too (any byte
// value). None of these functions reports an error.

#include <cstddef>
#include <string>
#include <vector>

namespace tav {

// Standard RFC 4648 alphabet with "=" padding, no line breaks;
// the result has 4 * ((length + 2) / 3) characters.
std::string EncodeBase64(const void* data, std::size_t length);

// EncodeBase64 of the string's bytes.
std::string Base64Encode(const std::string& bytes);

// Empty when the text is empty or its length is not a multiple of 4; callers
// detect a bad text by comparing the result's length with the one they expect.
// Characters outside the alphabet are not rejected: they decode as the value 64,
// whose extra bit carries into the byte before.
std::string Base64Decode(const std::string& text);

// Replaces every occurrence of search, continuing after the inserted
// replacement (which is never searched again). An empty search changes nothing.
void ReplaceAll(std::string& text, const std::string& search, const std::string& replacement);

void ReplaceChar(std::string& text, char from, char to);

// The non-empty runs between separators, in order.
std::vector<std::string> SplitString(const std::string& text, char separator);

// White space is the C locale's six: blank, \t, \n, \v, \f, \r; bytes of 128
// and above never are. Each changes the text in place and returns it.
std::string& TrimLeft(std::string& text);
std::string& TrimRight(std::string& text);
std::string& Trim(std::string& text);

// The platform's wide encoding (UTF-32 here) as UTF-8. Throws
// std::runtime_error ("Conversion failed") for a lone surrogate or a code
// point above U+10FFFF: a path must not silently turn into another one.
std::string WideToUtf8(const std::wstring& text);

// As WideToUtf8, but leaves out what does not convert; for messages only.
std::string WideToUtf8Lossy(const std::wstring& text);

} // namespace tav
