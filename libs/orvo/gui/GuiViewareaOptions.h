#pragma once

#include <orvo/orvo_export.h>

#include <glm/vec3.hpp>

#include <functional>

namespace CEGUI {
class EventArgs;
class Window;
} // namespace CEGUI

namespace orvo {

class Viewarea;

// The small floating window with one view area's options: global axes, the
// ground grid's plane and cell size, the camera's orbit mode, the clipping
// planes and a camera reset. Every change goes straight into the target view
// area, its scene and camera, and the controls are read back so that they
// show what was stored after clamping. The window hides as soon as the mouse
// leaves it. The view control owns one for all view areas and points it at
// the area that was right-clicked. Frame-loop thread only.
class ORVO_EXPORT GuiViewareaOptions
{
public:
    // The orbit axis of each camera mode (item id); mode 0 orbits freely and
    // its axis is not used.
    static const glm::vec3 CameraModeAxis[7];

    // Builds the window from its layout, hidden, as a child of root.
    explicit GuiViewareaOptions(CEGUI::Window* root);
    // Destroys the window.
    ~GuiViewareaOptions();
    GuiViewareaOptions(const GuiViewareaOptions&) = delete;
    GuiViewareaOptions& operator=(const GuiViewareaOptions&) = delete;

    // The grid planes, their values their item ids.
    void FillGroundCombo();
    // The seven camera modes, ids 0 to 6.
    void FillCameraModeCombo();
    void SubscribeEvents();
    // Loads the target's values into the controls and arms the handlers.
    void Refresh();

    // Called, when set, after the window hid itself.
    std::function<void()> closingCallback;
    // Not owned; set before each showing.
    Viewarea* target = nullptr;
    CEGUI::Window* root = nullptr;
    CEGUI::Window* window = nullptr;
    // While false the change handlers do nothing: Refresh's own value
    // changes raise the controls' events and must not be written back.
    bool armed = false;

private:
    bool OnChanged(const CEGUI::EventArgs& args);
    bool OnMouseLeaves(const CEGUI::EventArgs& args);
};

} // namespace orvo
