/*
 * A bool element over a toolkit toggle button: Set and Get read and write the button's selected
 * state directly, and the element keeps no copy of its own.
 */
#include <orvo/gui/Checkbox.h>
#include <orvo/gui/detail/ElementImpl.h>

#include <CEGUI/widgets/ToggleButton.h>

namespace orvo::gui {

template class TElement<Checkbox>;
template class LinkedElement<bool, Checkbox>;

Checkbox::Checkbox(CEGUI::ToggleButton* box) : LinkedElement(box, nullptr), m_box(box)
{
    // This fires on any state change, including one made by Set, so Set notifies too.
    m_box->subscribeEvent(CEGUI::ToggleButton::EventSelectStateChanged,
                          CEGUI::Event::Subscriber(&Checkbox::OnChanged, this));
}

Checkbox* Checkbox::Set(bool checked)
{
    m_box->setSelected(checked);
    return this;
}

bool Checkbox::Get() const
{
    return m_box->isSelected();
}

bool Checkbox::OnChanged(const CEGUI::EventArgs&)
{
    NotifyChange();
    return true;
}

} // namespace orvo::gui
