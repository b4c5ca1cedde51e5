#include <orvo/core/Resource.h>

#include <orvo/core/Engine.h>

namespace orvo {

Resource::Resource(const ResourceId& id_) : id(id_) {}

Resource::~Resource() = default;

void Resource::Update(float /*dt*/) {}

void Resource::DrawOnNextUpdate() const
{
    Engine::Instance().state.redraw = true;
}

} // namespace orvo
