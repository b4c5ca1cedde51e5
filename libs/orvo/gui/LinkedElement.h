#pragma once

#include <orvo/gui/TElement.h>
#include <orvo/orvo_export.h>

namespace orvo::gui {

// The element layer bound to a caller's variable of type V: every change of
// the control is written into the variable before the subscribers run.
// Instantiated in the library for the framework's controls only.
template <typename V, typename T>
class ORVO_EXPORT LinkedElement : public TElement<T>
{
public:
    LinkedElement(CEGUI::Window* control, CEGUI::Window* label);
    LinkedElement(const LinkedElement&) = default;
    LinkedElement(LinkedElement&&) = default;

    virtual T* Set(V value) = 0;
    virtual V Get() const = 0;

    // Shows *link at once (Set); null unlinks and leaves the control alone.
    // The variable must outlive the element. The control may clamp the value;
    // the change it raises then writes the clamped value back into *link.
    T* SetLink(V* link);

protected:
    ~LinkedElement() = default;
    void NotifyChange() const override;

    V* m_link = nullptr;
};

} // namespace orvo::gui
