#pragma once

#include <orvo/gui/TElement.h>
#include <orvo/orvo_export.h>

namespace CEGUI {
class EventArgs;
class ProgressBar;
} // namespace CEGUI

namespace orvo::gui {

// A progress bar ("DarkOrvo/ProgressBar") from 0 to 1; every change of the
// progress, and its reaching 1, notifies the subscribers.
class ORVO_EXPORT ProgressBar : public TElement<ProgressBar>
{
public:
    // label may be null.
    ProgressBar(CEGUI::ProgressBar* bar, CEGUI::Window* label);
    ProgressBar(const ProgressBar&) = default;
    ProgressBar(ProgressBar&&) = default;

    ProgressBar* SetProgress(float progress);
    ProgressBar* SetStep(float step);
    float GetProgress() const;
    float GetStep() const;
    // Progress 0.
    ProgressBar* Clear();
    // Progress plus step.
    ProgressBar* Step();

private:
    bool OnChanged(const CEGUI::EventArgs& args);

    CEGUI::ProgressBar* m_bar;
};

} // namespace orvo::gui
