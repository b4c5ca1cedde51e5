/*
 * Exposes a label window's text as UTF-8 strings, converting it through zelm on each Set and Get.
 */
#include <orvo/gui/Label.h>
#include <orvo/gui/detail/ElementImpl.h>

#include <ZELM/src/Text.h>

#include <CEGUI/Window.h>

namespace orvo::gui {

template class TElement<Label>;

// The base gets no separate label window.
Label::Label(CEGUI::Window* window) : TElement(window, nullptr), m_text(window) {}

Label* Label::Set(const std::string& text)
{
    m_text->setText(zelm::ToCeguiString(text));
    return this;
}

std::string Label::Get() const
{
    return zelm::ToStdString(m_text->getText());
}

} // namespace orvo::gui
