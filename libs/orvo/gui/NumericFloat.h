#pragma once

#include <orvo/gui/LinkedElement.h>
#include <orvo/orvo_export.h>

namespace CEGUI {
class EventArgs;
class Spinner;
} // namespace CEGUI

namespace orvo::gui {

// A spinner ("DarkOrvo/Spinner") with a floating-point text field. Its value follows
// the typed text only on Return or when the field is left; every change of
// the value, by the user or in code (also a clamp by a new range), notifies the
// link and the subscribers.
class ORVO_EXPORT NumericFloat : public LinkedElement<float, NumericFloat>
{
public:
    NumericFloat(CEGUI::Spinner* spinner, CEGUI::Window* label);
    NumericFloat(const NumericFloat&) = default;
    NumericFloat(NumericFloat&&) = default;

    NumericFloat* Set(float value) override;
    float Get() const override;

    NumericFloat* SetMin(float minimum);
    NumericFloat* SetMax(float maximum);
    NumericFloat* SetMinMax(float minimum, float maximum);
    NumericFloat* SetStep(float step);
    float GetMin() const;
    float GetMax() const;
    float GetStep() const;

private:
    bool OnChanged(const CEGUI::EventArgs& args);

    CEGUI::Spinner* m_spinner;
};

} // namespace orvo::gui
