#pragma once

#include <orvo/gui/BoolFunc.h>
#include <orvo/gui/Element.h>
#include <orvo/orvo_export.h>

#include <functional>
#include <vector>

namespace orvo::gui {

// The element layer with change subscribers, over the concrete control T so
// that every setter returns T* and calls chain. Instantiated in the library for
// the framework's controls only.
template <typename T>
class ORVO_EXPORT TElement : public Element
{
public:
    using Subscriber = std::function<void(const T*)>;

    TElement(CEGUI::Window* control, CEGUI::Window* label);
    TElement(const TElement&) = default;
    TElement(TElement&&) = default;

    // Subscribers run from the last subscribed to the first; an empty one is skipped.
    T* Subscribe(Subscriber callback);
    T* SetConditionFunc(std::function<bool()> condition);
    // The condition reads *flag anew at every test; flag must outlive the element.
    T* SetConditionBool(const bool* flag, BoolFunc mode);

protected:
    ~TElement() = default;
    // Safe for a subscriber that destroys this element: the list is copied
    // first and no member is touched after the last call.
    virtual void NotifyChange() const;

    std::vector<Subscriber> m_subscribers;
};

} // namespace orvo::gui
