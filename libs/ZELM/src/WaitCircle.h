#pragma once

#include <zelm/zelm_export.h>

#include <CEGUI/Window.h>

namespace zelm {

// A window that turns about its centre at every toolkit update, drawn by the
// scheme's "DarkOrvo/WaitCircle" look. Made only by its window factory;
// destroyed by the toolkit's window manager; GUI thread only.
class ZELM_EXPORT WaitCircle : public CEGUI::Window
{
public:
    static const CEGUI::String WidgetTypeName;

    WaitCircle(const CEGUI::String& type, const CEGUI::String& name);

    void update(float elapsed) override;

protected:
    WaitCircle(const CEGUI::String& type, const CEGUI::String& name, float speed);

private:
    // Radians per second.
    float m_speed;
    // Seconds since the GUI was last marked for a redraw.
    float m_accumulatedTime = 0;
};

// The loading screen's wait circle: larger in its look, half as fast.
class ZELM_EXPORT WaitCircleLarge : public WaitCircle
{
public:
    static const CEGUI::String WidgetTypeName;

    WaitCircleLarge(const CEGUI::String& type, const CEGUI::String& name);
};

} // namespace zelm
