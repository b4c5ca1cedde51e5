#include <orvo/core/DebuggerGadget.h>

#include <orvo/core/Debugger.h>

namespace orvo {

DebuggerGadget::DebuggerGadget(const Debugger* debugger) : Gadget(debugger) {}

} // namespace orvo
