/*
 * Whole-number form of SlidingFloat's offset mapping. The toolkit slider holds a float from 0, and
 * values are shifted by m_min and converted at each crossing. The constructor sizes the slider
 * from m_initialMax and subscribes to the slider's value change and to its thumb's drag and
 * release events. Thumb events pass the value through Set, which snaps it to a whole number. The
 * slider's value change runs OnChanged, which redraws and notifies.
 */
#include <orvo/gui/SlidingInt.h>
#include <orvo/gui/detail/ElementImpl.h>

#include <CEGUI/CEGUI.h>

#include <algorithm>
#include <cmath>

namespace orvo::gui {

template class TElement<SlidingInt>;
template class LinkedElement<int, SlidingInt>;

SlidingInt::SlidingInt(CEGUI::Slider* slider, CEGUI::Window* label)
    : LinkedElement(slider, label), m_slider(slider)
{
    // With the fresh m_min of 0 and m_initialMax of 10, the slider's maximum becomes 10. The min
    // keeps it from going negative.
    m_slider->setMaxValue(static_cast<float>(m_initialMax - std::min(m_min, m_initialMax)));
    m_slider->setClickStep(1);
    m_slider->subscribeEvent(CEGUI::Slider::EventValueChanged,
                             CEGUI::Event::Subscriber(&SlidingInt::OnChanged, this));
    // Snapping runs both while dragging and at release, so the thumb does not come to rest between
    // whole numbers.
    CEGUI::Window* thumb = m_slider->getChild("__auto_thumb__");
    thumb->subscribeEvent(CEGUI::Thumb::EventThumbTrackEnded,
                          CEGUI::Event::Subscriber(&SlidingInt::OnThumb, this));
    thumb->subscribeEvent(CEGUI::Thumb::EventThumbPositionChanged,
                          CEGUI::Event::Subscriber(&SlidingInt::OnThumb, this));
}

SlidingInt* SlidingInt::Set(int value)
{
    const int clamped = std::clamp(value, m_min, GetMax());
    m_slider->setCurrentValue(static_cast<float>(clamped - m_min));
    return this;
}

int SlidingInt::Get() const
{
    // lround rounds half away from zero. Example: slider at 2.5 gives 3, so with m_min -4 Get
    // returns -1.
    return static_cast<int>(std::lround(m_slider->getCurrentValue())) + m_min;
}

// As SlidingFloat::SetRange, in whole numbers.
void SlidingInt::SetRange(int minimum, int maximum, int value)
{
    m_min = minimum;
    m_slider->setMaxValue(static_cast<float>(maximum - minimum));
    m_slider->setCurrentValue(static_cast<float>(std::clamp(value, minimum, maximum) - minimum));
}

SlidingInt* SlidingInt::SetMin(int minimum)
{
    const int maximum = GetMax();
    // Get is read before SetRange changes m_min, so the shown value is kept, as in SlidingFloat.
    SetRange(std::min(minimum, maximum), maximum, Get());
    return this;
}

SlidingInt* SlidingInt::SetMax(int maximum)
{
    m_slider->setMaxValue(static_cast<float>(std::max(maximum, m_min) - m_min));
    return this;
}

SlidingInt* SlidingInt::SetMinMax(int minimum, int maximum)
{
    SetRange(std::min(minimum, maximum), maximum, Get());
    return this;
}

SlidingInt* SlidingInt::SetStep(int step)
{
    m_slider->setClickStep(static_cast<float>(step));
    return this;
}

int SlidingInt::GetMin() const
{
    return m_min;
}

int SlidingInt::GetMax() const
{
    // The cast truncates toward zero. Maxima set by this class come from ints, so they are whole.
    return static_cast<int>(m_slider->getMaxValue()) + m_min;
}

int SlidingInt::GetStep() const
{
    return static_cast<int>(m_slider->getClickStep());
}

bool SlidingInt::OnChanged(const CEGUI::EventArgs&)
{
    CEGUI::System::getSingleton().getDefaultGUIContext().markAsDirty();
    NotifyChange();
    return true;
}

// Snaps the dragged or released thumb onto the nearest whole number.
bool SlidingInt::OnThumb(const CEGUI::EventArgs&)
{
    // Example: m_min 2 and slider at 3.6 give lround(5.6) = 6, and Set(6) puts the slider at 4.
    Set(static_cast<int>(std::lround(m_min + m_slider->getCurrentValue())));
    return true;
}

} // namespace orvo::gui
