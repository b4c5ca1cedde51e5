#pragma once

#include <orvo/orvo_export.h>

#include <string>
#include <vector>

namespace orvo {

// Removes space, tab, line feed, carriage return, form feed and vertical tab
// from both ends; a text of white space only becomes empty.
ORVO_EXPORT std::string& Trim(std::string& text);

// The maximal runs of characters that are not delimiters, in text order. Every
// character of delimiters separates on its own, so leading, trailing and
// repeated delimiters give no empty fields. Fields are not trimmed.
ORVO_EXPORT std::vector<std::string> SplitString(const std::string& text, const std::string& delimiters);

// The whole text as a float, read as std::stof reads it (leading white space,
// "inf", "nan" and hexadecimal included, in the process's LC_NUMERIC). No
// number, a value out of float range (denormals too) or anything left over
// after the number is logged as Critical and thrown as a plain std::exception.
ORVO_EXPORT float ConvertFloat(const std::string& text);

} // namespace orvo
