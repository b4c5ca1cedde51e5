#pragma once

#include <orvo/core/Resource.h>
#include <orvo/orvo_export.h>

#include <string>

namespace orvo::modules {

// Records and replays camera poses; the engine registers one named "Camera
// Animator" as its first built-in resource. Engine thread only.
class ORVO_EXPORT CameraAnimResource : public Resource
{
public:
    explicit CameraAnimResource(const std::string& name);
    CameraAnimResource(const CameraAnimResource& other);

    std::shared_ptr<Gadget> CreateGadget() override;
};

} // namespace orvo::modules
