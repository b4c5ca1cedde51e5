#include <orvo/core/Viewarea.h>

#include <orvo/core/Gadget.h>
#include <orvo/core/GadgetManager.h>

#include <orvo_draw/Scene.h>

namespace orvo {

Viewarea::Viewarea(uint32_t id_) : id(id_), gadgetManager(std::make_shared<GadgetManager>()) {}

// Routing to the gadgets comes with the view area's own behaviour.
void Viewarea::KeyPressed(Key /*key*/, const ModKeys& /*mods*/) {}

EventStatus Viewarea::KeyReleased(Key /*key*/, const ModKeys& /*mods*/)
{
    return 0;
}

EventStatus Viewarea::MouseButtonPressed(MouseButton /*button*/, const ModKeys& /*mods*/)
{
    return 0;
}

EventStatus Viewarea::MouseButtonReleased(MouseButton /*button*/, const ModKeys& /*mods*/)
{
    return 0;
}

EventStatus Viewarea::MouseWheel(float /*offset*/)
{
    return 0;
}

EventStatus Viewarea::MouseMoved(float /*x*/, float /*y*/)
{
    return 0;
}

EventStatus Viewarea::ViewResized()
{
    return 0;
}

bool Viewarea::ContainsPoint(const glm::vec2& point) const
{
    if (!gadgetManager->scene)
        return false;
    const auto& viewport = gadgetManager->scene->GetViewport();
    const int x = static_cast<int>(point.x);
    const int y = static_cast<int>(point.y);
    return viewport.left <= x && x < viewport.right && viewport.top <= y && y < viewport.bottom;
}

void Viewarea::TerminateGadgets()
{
    for (auto& entry : gadgetManager->gadgets)
        entry.second->Terminate();
}

} // namespace orvo
