#pragma once

#include <orvo/gui/LinkedElement.h>
#include <orvo/orvo_export.h>

namespace CEGUI {
class EventArgs;
class ToggleButton;
} // namespace CEGUI

namespace orvo::gui {

// A check box ("DarkOrvo/Checkbox") that shows its own caption; every change
// of its state, by the user or by Set, notifies the link and the subscribers.
class ORVO_EXPORT Checkbox : public LinkedElement<bool, Checkbox>
{
public:
    explicit Checkbox(CEGUI::ToggleButton* box);
    Checkbox(const Checkbox&) = default;
    Checkbox(Checkbox&&) = default;

    Checkbox* Set(bool checked) override;
    bool Get() const override;

private:
    bool OnChanged(const CEGUI::EventArgs& args);

    CEGUI::ToggleButton* m_box;
};

} // namespace orvo::gui
