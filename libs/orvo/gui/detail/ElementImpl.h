/*
 * Template bodies of TElement and LinkedElement, for the library sources that instantiate them.
 * TElement keeps the subscriber list and forwards conditions to Element. LinkedElement adds a
 * pointer to an outside value. SetLink pulls that value into the control, and every NotifyChange
 * pushes the control's value out to it before the subscribers run.
 */
#pragma once

// The layers' template bodies, for the library's explicit instantiations only.

#include <orvo/gui/LinkedElement.h>
#include <orvo/gui/TElement.h>

#include <cstring>

namespace orvo::gui {

template <typename T>
TElement<T>::TElement(CEGUI::Window* control, CEGUI::Window* label) : Element(control, label)
{
}

template <typename T>
T* TElement<T>::Subscribe(Subscriber callback)
{
    m_subscribers.push_back(std::move(callback));
    // Every setter casts this to T, which holds only because T derives from TElement<T>.
    return static_cast<T*>(this);
}

template <typename T>
T* TElement<T>::SetConditionFunc(std::function<bool()> condition)
{
    SetConditionFuncImpl(std::move(condition));
    return static_cast<T*>(this);
}

template <typename T>
T* TElement<T>::SetConditionBool(const bool* flag, BoolFunc mode)
{
    SetConditionFuncImpl([flag, mode] {
        // The flag's byte, compared as stored: 1 is true, 0 false.
        unsigned char byte = 0;
        std::memcpy(&byte, flag, 1);
        return mode == BoolFunc::WhenTrue ? byte == 1 : byte == 0;
    });
    return static_cast<T*>(this);
}

template <typename T>
void TElement<T>::NotifyChange() const
{
    const std::vector<Subscriber> subscribers = m_subscribers;
    const T* self = static_cast<const T*>(this);
    for (auto it = subscribers.rbegin(); it != subscribers.rend(); ++it)
        if (*it)
            (*it)(self);
}

template <typename V, typename T>
LinkedElement<V, T>::LinkedElement(CEGUI::Window* control, CEGUI::Window* label) : TElement<T>(control, label)
{
}

template <typename V, typename T>
T* LinkedElement<V, T>::SetLink(V* link)
{
    m_link = link;
    // A null link only detaches. Otherwise the control takes the value, which for the sliders here
    // fires their change handler and so notifies.
    if (m_link)
        Set(*m_link);
    return static_cast<T*>(this);
}

template <typename V, typename T>
void LinkedElement<V, T>::NotifyChange() const
{
    // The link is written before subscribers run, so they already read the new value through it.
    if (m_link)
        *m_link = Get();
    TElement<T>::NotifyChange();
}

} // namespace orvo::gui
