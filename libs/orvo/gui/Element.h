#pragma once

#include <orvo/orvo_export.h>

#include <functional>
#include <string>

namespace CEGUI {
class Window;
}

namespace orvo::gui {

// The framework's handle on one control of a generated panel: the toolkit
// window that shows the value, the caption window of a labelled row (or
// null), the control window's toolkit ID read at construction, and the show
// condition. The windows belong to the toolkit's window tree and are never
// destroyed here. There is no virtual destructor: elements are made with
// std::make_shared of their concrete class and die through it. GUI thread only.
class ORVO_EXPORT Element
{
public:
    // control must not be null; label may be.
    Element(CEGUI::Window* control, CEGUI::Window* label);
    Element(const Element&) = default;
    Element(Element&&) = default;

    virtual bool IsEnabled() const;
    // Both act on the label window too, and only when the control's state changes.
    virtual void Disable();
    virtual void Enable();
    // UTF-8; "" without a label window, where setting does nothing.
    virtual std::string GetLabel() const;
    virtual void SetLabel(const std::string& label) const;

    unsigned int GetId() const;
    // True without a condition.
    bool TestCondition() const;

protected:
    ~Element() = default;
    void SetConditionFuncImpl(std::function<bool()> condition);

    CEGUI::Window* m_window;
    CEGUI::Window* m_label;
    unsigned int m_id;
    std::function<bool()> m_condition;
};

} // namespace orvo::gui
