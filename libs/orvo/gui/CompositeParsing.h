#pragma once

// The toolkit's unified dimensions read from text, as the look document writes
// view-area positions and sizes. Note: these toolkit headers define DEBUG in
// builds without NDEBUG.

#include <orvo/orvo_export.h>

#include <CEGUI/Size.h>
#include <CEGUI/UDim.h>
#include <CEGUI/Vector.h>

#include <string>

namespace orvo {

// "scale,offset", each number optionally padded with white space: the scale is
// a fraction of the parent's extent (1 is all of it), the offset pixels.
// Empty fields between commas do not count. Any other shape is logged as an
// Error, a bad number as Critical; both throw a plain std::exception.
ORVO_EXPORT CEGUI::UDim StringToCompositeFloat(const std::string& text);

// "x composite;y composite". Throws as above.
ORVO_EXPORT CEGUI::UVector2 StringToCompositePosition(const std::string& text);

// "width composite;height composite". Throws as above.
ORVO_EXPORT CEGUI::USize StringToCompositeSize(const std::string& text);

} // namespace orvo
