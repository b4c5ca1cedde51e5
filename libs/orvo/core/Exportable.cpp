/*
 * Thin wrappers over the utils length-prefixed string helpers that return the stream they were
 * given, so calls can be chained and the caller checks the stream state afterwards.
 */
#include <orvo/core/Exportable.h>

#include <tesk/core/SpaceDefinition.h>

namespace orvo {

std::ostream& WriteString(const std::string& text, std::ostream& stream)
{
    // Returns the same stream so that a failed write shows in its state rather than in a return
    // value.
    utils::WriteLengthPrefixedString(text, stream);
    return stream;
}

std::istream& ReadString(std::string& text, std::istream& stream)
{
    // The helper fills the text; success or failure is read from the returned stream's state.
    utils::ReadLengthPrefixedString(text, stream);
    return stream;
}

} // namespace orvo
