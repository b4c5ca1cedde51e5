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
    Resource(const std::string& name, const std::string& type);
    explicit Resource(const ResourceId& id);
    Resource(const Resource& other);
    virtual ~Resource();

    // Called once per full frame with the seconds since the previous frame.
    virtual void Update(float dt);
    virtual std::shared_ptr<Gadget> CreateGadget() = 0;

    // Every view area rebuilds its gadget for this resource (notification
    // kind 1); nothing when the resource is not registered.
    void ResetGadgets();

    ResourceId id;

protected:
    // The next frame renders.
    void DrawOnNextUpdate() const;
};

} // namespace orvo
