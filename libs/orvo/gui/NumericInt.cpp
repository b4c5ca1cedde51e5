/*
 * Adapts a CEGUI spinner to an int element with integer text input. OnChanged forwards each value
 * change to NotifyChange, and each read casts the spinner's double to int, truncating toward zero.
 * Setters return this for chaining.
 */
#include <orvo/gui/NumericInt.h>
#include <orvo/gui/detail/ElementImpl.h>

#include <CEGUI/widgets/Spinner.h>

namespace orvo::gui {

// Explicit instantiations of both bases for this type, their bodies taken from ElementImpl.h.
template class TElement<NumericInt>;
template class LinkedElement<int, NumericInt>;

// The spinner's own range and step stay (-32768 to 32767 by 1).
NumericInt::NumericInt(CEGUI::Spinner* spinner, CEGUI::Window* label)
    : LinkedElement(spinner, label), m_spinner(spinner)
{
    m_spinner->setTextInputMode(CEGUI::Spinner::Integer);
    m_spinner->subscribeEvent(CEGUI::Spinner::EventValueChanged,
                              CEGUI::Event::Subscriber(&NumericInt::OnChanged, this));
}

NumericInt* NumericInt::Set(int value)
{
    m_spinner->setCurrentValue(value);
    return this;
}

int NumericInt::Get() const
{
    return static_cast<int>(m_spinner->getCurrentValue());
}

NumericInt* NumericInt::SetMin(int minimum)
{
    m_spinner->setMinimumValue(minimum);
    return this;
}

NumericInt* NumericInt::SetMax(int maximum)
{
    m_spinner->setMaximumValue(maximum);
    return this;
}

NumericInt* NumericInt::SetMinMax(int minimum, int maximum)
{
    // The minimum is applied before the maximum, and either bound may clamp the current value and
    // notify on its own.
    m_spinner->setMinimumValue(minimum);
    m_spinner->setMaximumValue(maximum);
    return this;
}

NumericInt* NumericInt::SetStep(int step)
{
    m_spinner->setStepSize(step);
    return this;
}

int NumericInt::GetMin() const
{
    return static_cast<int>(m_spinner->getMinimumValue());
}

int NumericInt::GetMax() const
{
    return static_cast<int>(m_spinner->getMaximumValue());
}

int NumericInt::GetStep() const
{
    return static_cast<int>(m_spinner->getStepSize());
}

bool NumericInt::OnChanged(const CEGUI::EventArgs&)
{
    NotifyChange();
    return true;
}

} // namespace orvo::gui
