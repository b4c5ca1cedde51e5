#include <orvo/modules/CameraAnimResource.h>

#include <orvo/core/Gadget.h>

namespace orvo::modules {

CameraAnimResource::CameraAnimResource(const std::string& name) : Resource(name, "CameraAnimResource") {}

CameraAnimResource::CameraAnimResource(const CameraAnimResource& other) : Resource(other) {}

std::shared_ptr<Gadget> CameraAnimResource::CreateGadget()
{
    return std::make_shared<Gadget>(this);
}

} // namespace orvo::modules
