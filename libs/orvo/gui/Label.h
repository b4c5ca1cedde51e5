#pragma once

#include <orvo/gui/TElement.h>
#include <orvo/orvo_export.h>

#include <string>

namespace orvo::gui {

// A line of text ("DarkOrvo/Label"); no events.
class ORVO_EXPORT Label : public TElement<Label>
{
public:
    explicit Label(CEGUI::Window* window);

    // UTF-8.
    Label* Set(const std::string& text);
    std::string Get() const;

private:
    CEGUI::Window* m_text;
};

} // namespace orvo::gui
