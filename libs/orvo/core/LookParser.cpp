#include <orvo/core/LookParser.h>

#include <stdexcept>

namespace orvo {

// No document form is read yet, so every text is refused the way a malformed
// one is, and start-up goes on with the defaults.
LookParser::LookParser(const std::string& /*text*/)
{
    throw std::runtime_error("Look documents can not be read yet.");
}

} // namespace orvo
