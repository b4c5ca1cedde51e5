/*
 * A base handle over a control window and an optional caption window. Enabling and disabling act
 * on both windows together, and label text is converted to and from UTF-8. The show condition is a
 * stored function that counts as true when empty.
 */
#include <orvo/gui/Element.h>

#include <ZELM/src/Text.h>

#include <CEGUI/Window.h>

namespace orvo::gui {

Element::Element(CEGUI::Window* control, CEGUI::Window* label)
    : m_window(control), m_label(label), m_id(control->getID())
{
}

bool Element::IsEnabled() const
{
    return !m_window->isDisabled();
}

void Element::Disable()
{
    if (m_window->isDisabled())
        return;
    m_window->disable();
    if (m_label)
        m_label->disable();
}

void Element::Enable()
{
    if (!m_window->isDisabled())
        return;
    m_window->enable();
    if (m_label)
        m_label->enable();
}

std::string Element::GetLabel() const
{
    return m_label ? zelm::ToStdString(m_label->getText()) : std::string();
}

void Element::SetLabel(const std::string& label) const
{
    if (m_label)
        m_label->setText(zelm::ToCeguiString(label));
}

unsigned int Element::GetId() const
{
    return m_id;
}

bool Element::TestCondition() const
{
    return !m_condition || m_condition();
}

void Element::SetConditionFuncImpl(std::function<bool()> condition)
{
    m_condition = std::move(condition);
}

} // namespace orvo::gui
