#pragma once

#include <kbr/kbr_export.h>
#include <kitbase/Version.h>

#include <string>

namespace kbr {

// The queries act on the context current on the calling thread; without one the
// texts are empty and the version is 0.0.0.

// The names of every pending OpenGL error, oldest first, joined by ", " (for
// example "GL_INVALID_ENUM"); empty when none is pending. Clears them.
KBR_EXPORT std::string GetError();
// The driver's own texts.
KBR_EXPORT std::string GetOpenGlVendor();
KBR_EXPORT std::string GetOpenGlRenderer();
KBR_EXPORT std::string GetOpenGlVersion();
// The context's major and minor version; patch 0.
KBR_EXPORT utils::Version GetCurrentOpenGlVersion();

} // namespace kbr
