#pragma once

#include <orvo/core/Gadget.h>

namespace orvo {

class Debugger;

// The debugger's gadget in one view area.
class DebuggerGadget : public Gadget
{
public:
    explicit DebuggerGadget(const Debugger* debugger);
};

} // namespace orvo
