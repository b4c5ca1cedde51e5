#pragma once

#include <orvo/core/Orvo.h>
#include <orvo/orvo_export.h>

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>

namespace orvo {

class GadgetManager;

// 0 or 1 passed along a view area's gadgets; once a gadget returns 1 the later
// gadgets receive 1.
using EventStatus = uint8_t;

// One rectangular 3D view inside the window, with its gadgets. Held by the
// view control; used on the engine's thread.
class ORVO_EXPORT Viewarea
{
public:
    explicit Viewarea(uint32_t id);

    virtual void KeyPressed(Key key, const ModKeys& mods);
    virtual EventStatus KeyReleased(Key key, const ModKeys& mods);
    virtual EventStatus MouseButtonPressed(MouseButton button, const ModKeys& mods);
    virtual EventStatus MouseButtonReleased(MouseButton button, const ModKeys& mods);
    virtual EventStatus MouseWheel(float offset);
    virtual EventStatus MouseMoved(float x, float y);
    virtual EventStatus ViewResized();

    // Whether the window point (pixels, top-left origin) lies in the area's viewport.
    bool ContainsPoint(const glm::vec2& point) const;
    void TerminateGadgets();

    uint32_t id;
    std::shared_ptr<GadgetManager> gadgetManager;
};

} // namespace orvo
