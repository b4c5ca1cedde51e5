#include <orvo/core/ViewareaLook.h>

namespace orvo {

// The binary form comes with the look records' own reader and writer.
bool ViewareaLook::ReadFromStream(std::istream& /*stream*/)
{
    return false;
}

void ViewareaLook::WriteToStream(std::ostream& /*stream*/) {}

} // namespace orvo
