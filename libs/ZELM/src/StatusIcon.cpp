/*
 * A window that shows an image and colour for each status and, while Busy, turns itself on every
 * update. SetStatus ignores a repeat of the current status. Busy resets the rotation timer and
 * keeps whatever rotation the icon has, while None, Success and Failure reset it to identity.
 */
#include <ZELM/src/StatusIcon.h>

#include <CEGUI/GUIContext.h>
#include <CEGUI/Quaternion.h>
#include <CEGUI/System.h>

namespace zelm {

const CEGUI::String StatusIcon::WidgetTypeName("DarkOrvo/StatusIcon");

StatusIcon::StatusIcon(const CEGUI::String& type, const CEGUI::String& name) : CEGUI::Window(type, name) {}

void StatusIcon::SetStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    switch (status) {
    case None:
        setProperty("Image", "");
        break;
    case Busy:
        m_accumulatedTime = 0;
        setProperty("Image", "DarkOrvoImg/WaitCircle");
        setProperty("Color", "FFFFFFFF");
        return;
    case Success:
        setProperty("Image", "Icons18px/check");
        setProperty("Color", "FF11B252");
        break;
    case Failure:
        setProperty("Image", "Icons18px/close");
        setProperty("Color", "FFF23C50");
        break;
    default:
        return;
    }
    setRotation(CEGUI::Quaternion::IDENTITY);
}

StatusIcon::Status StatusIcon::GetStatus() const
{
    return m_status;
}

void StatusIcon::update(float elapsed)
{
    CEGUI::Window::update(elapsed);
    if (m_status == Busy)
        RotateSelf(elapsed);
}

void StatusIcon::RotateSelf(float elapsed)
{
    m_accumulatedTime += elapsed;
    // Once more than 0.002 s has built up, the icon turns by 10 radians per second of the total:
    // 0.016 s turns it 0.16 radians. The context is then marked dirty so the new angle is drawn.
    if (m_accumulatedTime > 0.002f) {
        setRotation(getRotation() * CEGUI::Quaternion::eulerAnglesRadians(0, 0, m_accumulatedTime * 10));
        CEGUI::System::getSingleton().getDefaultGUIContext().markAsDirty();
        m_accumulatedTime = 0;
    }
}

} // namespace zelm
