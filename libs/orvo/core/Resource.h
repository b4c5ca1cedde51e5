#pragma once

#include <orvo/core/ResourceId.h>
#include <orvo/orvo_export.h>

#include <memory>

namespace orvo {

class Gadget;

// Something the framework can show: registered once in the engine and shown
// through one gadget per view area that asks for it. Shared between the
// application and the registry; used on the engine's thread.
class ORVO_EXPORT Resource
{
public:
    explicit Resource(const ResourceId& id);
    virtual ~Resource();

    // Called once per full frame with the seconds since the previous frame.
    virtual void Update(float dt);
    virtual std::shared_ptr<Gadget> CreateGadget() = 0;

    // The next frame renders.
    void DrawOnNextUpdate() const;

    ResourceId id;
};

} // namespace orvo
