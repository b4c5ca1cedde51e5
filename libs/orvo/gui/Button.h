#pragma once

#include <orvo/gui/TElement.h>
#include <orvo/orvo_export.h>

#include <string>

namespace CEGUI {
class EventArgs;
class PushButton;
} // namespace CEGUI

namespace orvo::gui {

// A push button ("DarkOrvo/PushButton"); every click notifies the subscribers.
class ORVO_EXPORT Button : public TElement<Button>
{
public:
    explicit Button(CEGUI::PushButton* button);
    Button(const Button&) = default;
    Button(Button&&) = default;

    // UTF-8.
    Button* SetCaption(const std::string& caption);
    std::string GetCaption() const;

private:
    bool OnClicked(const CEGUI::EventArgs& args);

    CEGUI::PushButton* m_button;
};

} // namespace orvo::gui
