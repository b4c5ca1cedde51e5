#pragma once

#include <orvo/gui/LinkedElement.h>
#include <orvo/orvo_export.h>

namespace CEGUI {
class EventArgs;
class Spinner;
} // namespace CEGUI

namespace orvo::gui {

// A spinner ("DarkOrvo/Spinner") with an integer text field. Its value follows
// the typed text only on Return or when the field is left; every change of
// the value, by the user or in code (also a clamp by a new range), notifies the
// link and the subscribers.
class ORVO_EXPORT NumericInt : public LinkedElement<int, NumericInt>
{
public:
    NumericInt(CEGUI::Spinner* spinner, CEGUI::Window* label);
    NumericInt(const NumericInt&) = default;
    NumericInt(NumericInt&&) = default;

    NumericInt* Set(int value) override;
    int Get() const override;

    NumericInt* SetMin(int minimum);
    NumericInt* SetMax(int maximum);
    NumericInt* SetMinMax(int minimum, int maximum);
    NumericInt* SetStep(int step);
    int GetMin() const;
    int GetMax() const;
    int GetStep() const;

private:
    bool OnChanged(const CEGUI::EventArgs& args);

    CEGUI::Spinner* m_spinner;
};

} // namespace orvo::gui
