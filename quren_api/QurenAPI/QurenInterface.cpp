#include <quren_api/QurenAPI/QurenInterface.h>

namespace tav::api {

QurenInterface::QurenInterface() : Name("Quren Device")
{
}

// A copy is an empty object: nothing of the source's identity or state.
QurenInterface::QurenInterface(const QurenInterface&)
{
}

QurenInterface& QurenInterface::operator=(const QurenInterface&)
{
    return *this;
}

QurenInterface::~QurenInterface() = default;

std::string QurenInterface::GetName() const
{
    return Name;
}

void QurenInterface::SetName(const std::string& name)
{
    Name = name;
}

bool QurenInterface::isConnected_internal()
{
    return Status.Connected;
}

} // namespace tav::api
