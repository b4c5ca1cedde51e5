/*
 * An int-valued element over a zelm combobox. The item and selection calls forward to the
 * combobox's value-based helpers, and Get and Set work on item values rather than positions.
 * Accepting a choice in the list calls NotifyChange. SubscribeOnOpen attaches a lambda to the
 * drop-down event that passes this element to the caller's callback.
 */
#include <orvo/gui/Droplist.h>
#include <orvo/gui/detail/ElementImpl.h>

#include <ZELM/src/Combobox.h>

#include <cassert>

namespace orvo::gui {

template class TElement<Droplist>;
template class LinkedElement<int, Droplist>;

Droplist::Droplist(zelm::Combobox* combobox, CEGUI::Window* label)
    : LinkedElement(combobox, label), m_combobox(combobox)
{
    // Only this accepted-selection event notifies; Set never calls NotifyChange itself.
    m_combobox->subscribeEvent(CEGUI::Combobox::EventListSelectionAccepted,
                               CEGUI::Event::Subscriber(&Droplist::OnAccepted, this));
}

Droplist* Droplist::AddItem(const std::string& text, int value)
{
    m_combobox->AddValueItem(text, value);
    return this;
}

Droplist* Droplist::AddItemIndexed(const std::string& text)
{
    m_combobox->AddItem(text);
    return this;
}

Droplist* Droplist::AddItems(const std::vector<std::pair<std::string, int>>& items)
{
    m_combobox->AddValueItems(items);
    return this;
}

Droplist* Droplist::AddItemsIndexed(const std::vector<std::string>& texts)
{
    m_combobox->AddItems(texts);
    return this;
}

Droplist* Droplist::ClearItems()
{
    m_combobox->ClearItems();
    return this;
}

Droplist* Droplist::Set(int value)
{
    m_combobox->SetSelectedByValue(value);
    return this;
}

int Droplist::Get() const
{
    return m_combobox->GetValueOfSelected();
}

std::string Droplist::GetText() const
{
    return m_combobox->GetTextOfSelected();
}

Droplist* Droplist::SubscribeOnOpen(OpenCallback callback)
{
    assert(callback);
    m_combobox->subscribeEvent(CEGUI::Combobox::EventDropListDisplayed,
                               [this, callback](const CEGUI::EventArgs&) {
                                   callback(this);
                                   return true;
                               });
    return this;
}

bool Droplist::OnAccepted(const CEGUI::EventArgs&)
{
    NotifyChange();
    return true;
}

} // namespace orvo::gui
