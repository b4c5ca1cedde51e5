#pragma once

#include <orvo/gui/TElement.h>
#include <orvo/orvo_export.h>

namespace orvo::gui {

// A horizontal rule ("DarkOrvo/SeparatorHor"); no events.
class ORVO_EXPORT Separator : public TElement<Separator>
{
public:
    explicit Separator(CEGUI::Window* window);

private:
    CEGUI::Window* m_separator;
};

} // namespace orvo::gui
