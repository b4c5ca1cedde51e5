#include <orvo/core/Debugger.h>

#include <orvo/core/DebuggerGadget.h>

namespace orvo {

Debugger::Debugger(const std::string& name) : Resource(name, "Debugger") {}

std::shared_ptr<Gadget> Debugger::CreateGadget()
{
    return std::make_shared<DebuggerGadget>(this);
}

} // namespace orvo
