#pragma once

#include <orvo/gui/LinkedElement.h>
#include <orvo/orvo_export.h>

#include <cstdint>

namespace CEGUI {
class EventArgs;
class Slider;
} // namespace CEGUI

namespace orvo::gui {

// A slider ("DarkOrvo/Slider") over whole numbers: the range from its minimum m
// to m plus the toolkit slider's maximum. Fresh: 0 to 10 by 1. Its thumb snaps
// to whole numbers while dragged and when released. Every change of the
// value, by the user or in code (also a clamp by a new range), notifies the
// link and the subscribers, so set ranges before linking.
class ORVO_EXPORT SlidingInt : public LinkedElement<int, SlidingInt>
{
public:
    SlidingInt(CEGUI::Slider* slider, CEGUI::Window* label);
    SlidingInt(const SlidingInt&) = default;
    SlidingInt(SlidingInt&&) = default;

    // Clamped into [GetMin, GetMax].
    SlidingInt* Set(int value) override;
    // The slider's value rounded half away from zero, plus m.
    int Get() const override;

    // As SlidingFloat's: the shown value stays, clamped into the new range.
    SlidingInt* SetMin(int minimum);
    SlidingInt* SetMax(int maximum);
    SlidingInt* SetMinMax(int minimum, int maximum);
    SlidingInt* SetStep(int step);
    int GetMin() const;
    int GetMax() const;
    int GetStep() const;

private:
    void SetRange(int minimum, int maximum, int value);
    bool OnChanged(const CEGUI::EventArgs& args);
    bool OnThumb(const CEGUI::EventArgs& args);

    int32_t m_min = 0;
    // Only the constructor reads it; later calls read the slider.
    int32_t m_initialMax = 10;
    CEGUI::Slider* m_slider;
};

} // namespace orvo::gui
