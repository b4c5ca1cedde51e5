/*
 * Wraps a toolkit push button as a TElement. Each click is forwarded as a change notification, and
 * the caption is converted between UTF-8 and toolkit strings.
 */
#include <orvo/gui/Button.h>
#include <orvo/gui/detail/ElementImpl.h>

#include <ZELM/src/Text.h>

#include <CEGUI/widgets/PushButton.h>

namespace orvo::gui {

// Instantiated here, where ElementImpl.h supplies the member definitions.
template class TElement<Button>;

Button::Button(CEGUI::PushButton* button) : TElement(button, nullptr), m_button(button)
{
    m_button->subscribeEvent(CEGUI::PushButton::EventClicked,
                             CEGUI::Event::Subscriber(&Button::OnClicked, this));
}

Button* Button::SetCaption(const std::string& caption)
{
    m_button->setText(zelm::ToCeguiString(caption));
    return this;
}

std::string Button::GetCaption() const
{
    return zelm::ToStdString(m_button->getText());
}

bool Button::OnClicked(const CEGUI::EventArgs&)
{
    NotifyChange();
    // Returning true marks the click as handled.
    return true;
}

} // namespace orvo::gui
