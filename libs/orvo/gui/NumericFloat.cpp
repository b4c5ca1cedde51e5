/*
 * Adapts a CEGUI spinner to a float element. The constructor switches the spinner to
 * floating-point input with range 0 to 1 and step 0.1. Every value change, whether from the user,
 * Set or a range setter, reaches NotifyChange through OnChanged. Getters and setters convert
 * between the spinner's doubles and float, and the setters return this for chaining.
 */
#include <orvo/gui/NumericFloat.h>
#include <orvo/gui/detail/ElementImpl.h>

#include <CEGUI/widgets/Spinner.h>

namespace orvo::gui {

// Explicit instantiations of both bases for this type, their bodies taken from ElementImpl.h.
template class TElement<NumericFloat>;
template class LinkedElement<float, NumericFloat>;

NumericFloat::NumericFloat(CEGUI::Spinner* spinner, CEGUI::Window* label)
    : LinkedElement(spinner, label), m_spinner(spinner)
{
    m_spinner->setTextInputMode(CEGUI::Spinner::FloatingPoint);
    m_spinner->setStepSize(0.1);
    m_spinner->setMinimumValue(0);
    m_spinner->setMaximumValue(1);
    m_spinner->subscribeEvent(CEGUI::Spinner::EventValueChanged,
                              CEGUI::Event::Subscriber(&NumericFloat::OnChanged, this));
}

NumericFloat* NumericFloat::Set(float value)
{
    m_spinner->setCurrentValue(value);
    return this;
}

float NumericFloat::Get() const
{
    return static_cast<float>(m_spinner->getCurrentValue());
}

NumericFloat* NumericFloat::SetMin(float minimum)
{
    m_spinner->setMinimumValue(minimum);
    return this;
}

NumericFloat* NumericFloat::SetMax(float maximum)
{
    m_spinner->setMaximumValue(maximum);
    return this;
}

NumericFloat* NumericFloat::SetMinMax(float minimum, float maximum)
{
    // The minimum is applied before the maximum, and each bound may clamp the current value and
    // raise its own change, so one call may notify twice.
    m_spinner->setMinimumValue(minimum);
    m_spinner->setMaximumValue(maximum);
    return this;
}

NumericFloat* NumericFloat::SetStep(float step)
{
    m_spinner->setStepSize(step);
    return this;
}

float NumericFloat::GetMin() const
{
    return static_cast<float>(m_spinner->getMinimumValue());
}

float NumericFloat::GetMax() const
{
    return static_cast<float>(m_spinner->getMaximumValue());
}

float NumericFloat::GetStep() const
{
    return static_cast<float>(m_spinner->getStepSize());
}

bool NumericFloat::OnChanged(const CEGUI::EventArgs&)
{
    NotifyChange();
    return true;
}

} // namespace orvo::gui
