/*
 * Maps a toolkit slider that always runs from 0 onto a shown range starting at m_min. Setters
 * subtract m_min on the way in and getters add it on the way out. SetMin and SetMinMax go through
 * SetRange, which moves the offset and the slider's maximum together and then places the current
 * value again. SetMax changes only the slider's maximum. The slider's value-changed event calls
 * OnChanged, which redraws and then notifies.
 */
#include <orvo/gui/SlidingFloat.h>
#include <orvo/gui/detail/ElementImpl.h>

#include <CEGUI/CEGUI.h>

#include <algorithm>

namespace orvo::gui {

template class TElement<SlidingFloat>;
template class LinkedElement<float, SlidingFloat>;

// The slider's own maximum (1) stays.
SlidingFloat::SlidingFloat(CEGUI::Slider* slider, CEGUI::Window* label)
    : LinkedElement(slider, label), m_slider(slider)
{
    // The click step is set at once, so a fresh slider steps by 0.1.
    m_slider->setClickStep(0.1f);
    m_slider->subscribeEvent(CEGUI::Slider::EventValueChanged,
                             CEGUI::Event::Subscriber(&SlidingFloat::OnChanged, this));
}

SlidingFloat* SlidingFloat::Set(float value)
{
    // Example: with range 2 to 5, Set(7) clamps to 5 and the slider holds 3.
    const float clamped = std::clamp(value, m_min, GetMax());
    m_slider->setCurrentValue(clamped - m_min);
    return this;
}

float SlidingFloat::Get() const
{
    return m_slider->getCurrentValue() + m_min;
}

// The slider itself always starts at 0; m shifts it. The range is computed in
// shown values so that an earlier minimum does not skew it.
void SlidingFloat::SetRange(float minimum, float maximum, float value)
{
    m_min = minimum;
    m_slider->setMaxValue(maximum - minimum);
    m_slider->setCurrentValue(std::clamp(value, minimum, maximum) - minimum);
}

SlidingFloat* SlidingFloat::SetMin(float minimum)
{
    const float maximum = GetMax();
    // Get is read before SetRange moves m_min, so the shown value stays put. Example: range 0 to 1
    // at 0.5, then SetMin(0.2) gives slider maximum 0.8 and slider value 0.3.
    SetRange(std::min(minimum, maximum), maximum, Get());
    return this;
}

SlidingFloat* SlidingFloat::SetMax(float maximum)
{
    m_slider->setMaxValue(std::max(maximum, m_min) - m_min);
    return this;
}

SlidingFloat* SlidingFloat::SetMinMax(float minimum, float maximum)
{
    SetRange(std::min(minimum, maximum), maximum, Get());
    return this;
}

SlidingFloat* SlidingFloat::SetStep(float step)
{
    m_slider->setClickStep(step);
    return this;
}

float SlidingFloat::GetMin() const
{
    return m_min;
}

float SlidingFloat::GetMax() const
{
    return m_slider->getMaxValue() + m_min;
}

float SlidingFloat::GetStep() const
{
    return m_slider->getClickStep();
}

bool SlidingFloat::OnChanged(const CEGUI::EventArgs&)
{
    // Marks the default GUI context for redraw, then NotifyChange writes the link and runs the
    // subscribers.
    CEGUI::System::getSingleton().getDefaultGUIContext().markAsDirty();
    NotifyChange();
    return true;
}

} // namespace orvo::gui
