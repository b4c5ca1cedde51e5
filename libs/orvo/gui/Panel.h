#pragma once

#include <orvo/gui/TElement.h>
#include <orvo/orvo_export.h>

namespace orvo::gui {

// A nested panel of a generator ("DarkOrvo/ArrayPanel" as a plain window),
// there for its show condition; no events.
class ORVO_EXPORT Panel : public TElement<Panel>
{
public:
    explicit Panel(CEGUI::Window* panel);
};

} // namespace orvo::gui
