/*
 * Base of the things the engine shows: it holds the identifier and uses the engine singleton to
 * announce a change or to ask for a redraw.
 */
#include <orvo/core/Resource.h>

#include <orvo/core/Engine.h>
#include <orvo/core/ResourceRegistry.h>

namespace orvo {

Resource::Resource(const std::string& name, const std::string& type) : id(name, type) {}

Resource::Resource(const ResourceId& id_) : id(id_) {}

Resource::Resource(const Resource& other) : id(other.id) {}

Resource::~Resource() = default;

void Resource::Update(float /*dt*/) {}

void Resource::ResetGadgets()
{
    Engine& engine = Engine::Instance();
    // The notification goes out only when a registry exists and holds a resource under this id,
    // which may be another object with an equal id.
    if (engine.state.resourceRegistry && engine.state.resourceRegistry->Get(id))
        engine.Notify(RESOURCE_CHANGED, &id);
}

void Resource::DrawOnNextUpdate() const
{
    Engine::Instance().state.redraw = true;
}

} // namespace orvo
