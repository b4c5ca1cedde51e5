#pragma once

#include <orvo/core/Resource.h>
#include <orvo/orvo_export.h>

#include <string>

namespace orvo {

// The built-in resource through which any code draws transient helpers into
// every view area. Registered by the engine at start-up as "Debugger"; shown
// by one gadget per view area. Engine thread only.
class ORVO_EXPORT Debugger : public Resource
{
public:
    explicit Debugger(const std::string& name);

    std::shared_ptr<Gadget> CreateGadget() override;
};

} // namespace orvo
