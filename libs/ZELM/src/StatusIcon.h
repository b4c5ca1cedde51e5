#pragma once

#include <zelm/zelm_export.h>

#include <CEGUI/Window.h>

#include <cstdint>

namespace zelm {

// A window that shows nothing, a spinning wait symbol, a green check or a red
// cross, drawn by the scheme's "DarkOrvo/StatusIcon" look through its "Image"
// and "Color" properties. It spins only while the toolkit updates it.
// Created and destroyed by the toolkit's window manager; GUI thread only.
class ZELM_EXPORT StatusIcon : public CEGUI::Window
{
public:
    static const CEGUI::String WidgetTypeName;

    enum Status : int32_t
    {
        None = 0,
        Busy = 1,
        Success = 2,
        Failure = 3,
    };

    StatusIcon(const CEGUI::String& type, const CEGUI::String& name);

    // Setting the current status again does nothing. A value outside the
    // enumeration is stored and changes nothing else.
    void SetStatus(Status status);
    Status GetStatus() const;

    void update(float elapsed) override;

private:
    void RotateSelf(float elapsed);

    Status m_status = None;
    // Seconds not yet turned: frames of 2 ms or less add up to one turn, so
    // a fast frame loop does not redraw for invisible steps.
    float m_accumulatedTime = 0;
};

} // namespace zelm
