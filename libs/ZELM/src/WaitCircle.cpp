/*
 * Turns the window about the z axis on every toolkit update at a speed set per class, and marks
 * the default GUI context dirty so the turn gets drawn.
 */
#include <ZELM/src/WaitCircle.h>

#include <CEGUI/GUIContext.h>
#include <CEGUI/Quaternion.h>
#include <CEGUI/System.h>

namespace zelm {

const CEGUI::String WaitCircle::WidgetTypeName("WaitCircle");
const CEGUI::String WaitCircleLarge::WidgetTypeName("WaitCircleLarge");

WaitCircle::WaitCircle(const CEGUI::String& type, const CEGUI::String& name) : WaitCircle(type, name, 10) {}

WaitCircle::WaitCircle(const CEGUI::String& type, const CEGUI::String& name, float speed)
    : CEGUI::Window(type, name), m_speed(speed)
{
}

void WaitCircle::update(float elapsed)
{
    CEGUI::Window::update(elapsed);
    // At speed 10, a 16 ms frame turns 0.16 rad.
    setRotation(getRotation() * CEGUI::Quaternion::eulerAnglesRadians(0, 0, elapsed * m_speed));
    m_accumulatedTime += elapsed;
    // A redraw is requested only once more than 2 ms has gathered.
    if (m_accumulatedTime > 0.002f) {
        CEGUI::System::getSingleton().getDefaultGUIContext().markAsDirty();
        m_accumulatedTime = 0;
    }
}

WaitCircleLarge::WaitCircleLarge(const CEGUI::String& type, const CEGUI::String& name) : WaitCircle(type, name, 5) {}

} // namespace zelm
