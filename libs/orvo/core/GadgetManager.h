#pragma once

#include <orvo/core/ResourceId.h>
#include <orvo/orvo_export.h>

#include <map>
#include <memory>

namespace orvo::draw {
class Scene;
}

namespace orvo {

class Gadget;

// One view area's scene and its gadgets, one per resource, in identifier order.
class ORVO_EXPORT GadgetManager
{
public:
    std::shared_ptr<draw::Scene> scene;
    std::map<ResourceId, std::shared_ptr<Gadget>> gadgets;
};

} // namespace orvo
