#pragma once

#include <orvo/gui/LinkedElement.h>
#include <orvo/orvo_export.h>

namespace CEGUI {
class EventArgs;
class Slider;
} // namespace CEGUI

namespace orvo::gui {

// A slider ("DarkOrvo/Slider") showing the range from its minimum m to m plus
// the toolkit slider's maximum, which runs from 0. Fresh: 0 to 1 by 0.1. Every
// change of the value, by the user or in code (also a clamp by a new range),
// notifies the link and the subscribers, so set ranges before linking.
class ORVO_EXPORT SlidingFloat : public LinkedElement<float, SlidingFloat>
{
public:
    SlidingFloat(CEGUI::Slider* slider, CEGUI::Window* label);
    SlidingFloat(const SlidingFloat&) = default;
    SlidingFloat(SlidingFloat&&) = default;

    // Clamped into [GetMin, GetMax].
    SlidingFloat* Set(float value) override;
    float Get() const override;

    // The shown value stays where it is, clamped into the new range. SetMin
    // keeps the maximum unless the new minimum passes it (then the range is
    // empty at the old maximum); SetMax below the minimum gives an empty range
    // at the minimum; SetMinMax with minimum above maximum uses the maximum
    // for both.
    SlidingFloat* SetMin(float minimum);
    SlidingFloat* SetMax(float maximum);
    SlidingFloat* SetMinMax(float minimum, float maximum);
    SlidingFloat* SetStep(float step);
    float GetMin() const;
    float GetMax() const;
    float GetStep() const;

private:
    // Minimum and maximum as shown; the value as shown, clamped into them.
    void SetRange(float minimum, float maximum, float value);
    bool OnChanged(const CEGUI::EventArgs& args);

    float m_min = 0;
    CEGUI::Slider* m_slider;
};

} // namespace orvo::gui
