#pragma once

#include <zelm/zelm_export.h>

#include <CEGUI/String.h>

#include <string>

namespace zelm {

// Text crossing into the toolkit. The toolkit's own const char* constructor
// reads Latin-1, and its UTF-8 one reads past the end of a truncated
// sequence; this decodes UTF-8 itself and puts U+FFFD in place of every
// invalid, overlong, surrogate or truncated sequence. Use it for every text
// from outside (file names, typed text, log messages).
ZELM_EXPORT CEGUI::String ToCeguiString(const std::string& utf8);

// The toolkit's text as UTF-8.
ZELM_EXPORT std::string ToStdString(const CEGUI::String& text);

} // namespace zelm
