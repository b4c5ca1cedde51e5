#pragma once

#include <orvo/orvo_export.h>

#include <istream>
#include <ostream>
#include <string>

namespace orvo {

// A record that reads and writes its own binary body.
class ORVO_EXPORT Exportable
{
public:
    virtual ~Exportable() = default;
    virtual bool ReadFromStream(std::istream& stream) = 0;
    virtual void WriteToStream(std::ostream& stream) = 0;
};

// A string as an unsigned 32-bit little-endian byte count, then the bytes, no
// terminator.
ORVO_EXPORT std::ostream& WriteString(const std::string& text, std::ostream& stream);
// The reverse of WriteString. The text keeps the bytes up to the first zero
// byte among them. The count comes from a file: a count beyond the stream's
// end fails the stream and leaves the text empty, without allocating the
// count. The caller checks the stream.
ORVO_EXPORT std::istream& ReadString(std::string& text, std::istream& stream);

} // namespace orvo
