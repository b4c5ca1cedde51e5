#include <orvo_draw/RawStream.h>

#include <tesk/core/SpaceDefinition.h>

namespace std_ext {

// One encoding of length-prefixed strings in the project: the space
// definitions' records use the same one.
void WriteString(std::ostream& stream, const std::string& text)
{
    utils::WriteLengthPrefixedString(text, stream);
}

void ReadString(std::istream& stream, std::string& text)
{
    utils::ReadLengthPrefixedString(text, stream);
}

} // namespace std_ext
