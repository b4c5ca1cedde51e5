/*
 * Adapts a CEGUI progress bar to an element whose subscribers hear of every progress change. Clear
 * and Step are shortcuts over setProgress, and each setter returns this for chaining.
 */
#include <orvo/gui/ProgressBar.h>
#include <orvo/gui/detail/ElementImpl.h>

#include <CEGUI/widgets/ProgressBar.h>

namespace orvo::gui {

template class TElement<ProgressBar>;

ProgressBar::ProgressBar(CEGUI::ProgressBar* bar, CEGUI::Window* label) : TElement(bar, label), m_bar(bar)
{
    // One subscriber object per event: each event deletes the functor of its own.
    m_bar->subscribeEvent(CEGUI::ProgressBar::EventProgressChanged,
                          CEGUI::Event::Subscriber(&ProgressBar::OnChanged, this));
    // Reaching 1 raises this event after the change event, so subscribers run twice for that step.
    m_bar->subscribeEvent(CEGUI::ProgressBar::EventProgressDone,
                          CEGUI::Event::Subscriber(&ProgressBar::OnChanged, this));
}

ProgressBar* ProgressBar::SetProgress(float progress)
{
    m_bar->setProgress(progress);
    return this;
}

ProgressBar* ProgressBar::SetStep(float step)
{
    m_bar->setStepSize(step);
    return this;
}

float ProgressBar::GetProgress() const
{
    return m_bar->getProgress();
}

float ProgressBar::GetStep() const
{
    return m_bar->getStepSize();
}

ProgressBar* ProgressBar::Clear()
{
    m_bar->setProgress(0);
    return this;
}

ProgressBar* ProgressBar::Step()
{
    // Example: progress 0.95 with step 0.1 asks for 1.05, which the bar caps at 1, raising both
    // events.
    m_bar->setProgress(m_bar->getProgress() + m_bar->getStepSize());
    return this;
}

bool ProgressBar::OnChanged(const CEGUI::EventArgs&)
{
    NotifyChange();
    return true;
}

} // namespace orvo::gui
