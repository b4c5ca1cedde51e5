/*
 * Extends the toolkit's combo box so that each row carries an integer value in its item ID, and
 * each row is a ListboxTextItem with 5 pixels of vertical padding. Every add, clear and drop-list
 * opening runs UpdateSize. UpdateSize sets the drop list's height to the rows' total, caps it at
 * the root window's height and lifts the list when it would pass the root's bottom. While no hook
 * is connected, it also subscribes to the drop list's mouse moves so that hovered rows redraw.
 */
#include <ZELM/src/Combobox.h>

#include <ZELM/src/ListboxTextItem.h>
#include <ZELM/src/Text.h>

#include <CEGUI/GUIContext.h>
#include <CEGUI/System.h>
#include <CEGUI/widgets/ComboDropList.h>
#include <CEGUI/widgets/Editbox.h>

#include <algorithm>
#include <limits>

namespace zelm {

const CEGUI::String Combobox::WidgetTypeName("DarkOrvo/Combobox");

Combobox::Combobox(const CEGUI::String& type, const CEGUI::String& name) : CEGUI::Combobox(type, name)
{
    subscribeEvent(CEGUI::Window::EventDisabled, CEGUI::Event::Subscriber(&Combobox::OnDisabled, this));
    subscribeEvent(CEGUI::Window::EventEnabled, CEGUI::Event::Subscriber(&Combobox::OnEnabled, this));
}

// The value becomes the row's unsigned item ID, and SetSelectedByValue and GetValueOfSelected cast
// it back to int. Resizing after each row keeps the drop list's height in step with its rows.
void Combobox::AddValueItem(const std::string& text, int value)
{
    auto* item = new ListboxTextItem(text, static_cast<unsigned int>(value));
    item->SetVertPadding(5);
    item->setSelectionColours(CEGUI::Colour(67 / 255.0f, 91 / 255.0f, 114 / 255.0f, 1.0f));
    addItem(item);
    UpdateSize();
}

void Combobox::AddItem(const std::string& text)
{
    AddValueItem(text, static_cast<int>(getItemCount()));
}

// Values run on from the row count before the call: with two rows already present, adding "a" and
// "b" gives them 2 and 3.
void Combobox::AddItems(const std::vector<std::string>& texts)
{
    int value = static_cast<int>(getItemCount());
    for (const std::string& text : texts)
        AddValueItem(text, value++);
}

void Combobox::AddValueItems(const std::vector<std::pair<std::string, int>>& items)
{
    for (const auto& item : items)
        AddValueItem(item.first, item.second);
}

// Resizing after the reset brings the drop list back down to the starting total of 8.
void Combobox::ClearItems()
{
    resetList();
    setText("");
    UpdateSize();
}

void Combobox::SetSelectedByText(const std::string& text)
{
    for (size_t i = 0; i < getItemCount(); ++i) {
        CEGUI::ListboxItem* item = getListboxItemFromIndex(i);
        if (ToStdString(item->getText()) == text) {
            setItemSelectState(item, true);
            return;
        }
    }
}

std::string Combobox::GetTextOfSelected() const
{
    const CEGUI::ListboxItem* item = getSelectedItem();
    return item ? ToStdString(item->getText()) : std::string();
}

void Combobox::SetSelectedByValue(int value)
{
    for (size_t i = 0; i < getItemCount(); ++i) {
        CEGUI::ListboxItem* item = getListboxItemFromIndex(i);
        if (static_cast<int>(item->getID()) == value) {
            setItemSelectState(item, true);
            return;
        }
    }
}

int Combobox::GetValueOfSelected() const
{
    const CEGUI::ListboxItem* item = getSelectedItem();
    return item ? static_cast<int>(item->getID()) : -1;
}

// Resizing before the base class shows the list picks up any change in root size since the rows
// were added.
void Combobox::onDropListDisplayed(CEGUI::WindowEventArgs& e)
{
    UpdateSize();
    CEGUI::Combobox::onDropListDisplayed(e);
}

bool Combobox::OnDisabled(const CEGUI::EventArgs&)
{
    CEGUI::Window* edit = getChild(EditboxName);
    edit->setProperty("NormalTextColour", "FF828282");
    edit->setProperty("SelectedTextColour", "FF828282");
    return true;
}

bool Combobox::OnEnabled(const CEGUI::EventArgs&)
{
    CEGUI::Window* edit = getChild(EditboxName);
    edit->setProperty("NormalTextColour", "FFBEBEBE");
    edit->setProperty("SelectedTextColour", "FFF0F0F0");
    return true;
}

bool Combobox::OnDropListMouseMove(const CEGUI::EventArgs&)
{
    // Rows highlight the one under the mouse when drawn; nothing else
    // redraws them when the mouse moves.
    invalidate(true);
    return true;
}

void Combobox::UpdateSize()
{
    // Without a root (a box not yet shown anywhere) nothing limits the list.
    const CEGUI::Window* root = CEGUI::System::getSingleton().getDefaultGUIContext().getRootWindow();
    const float rootHeight = root ? root->getPixelSize().d_height : std::numeric_limits<float>::max();
    // The total starts at 8 and adds each row's height, padding included: three rows of 24 pixels
    // give 80.
    float total = 8;
    for (size_t i = 0; i < getItemCount(); ++i)
        total += getListboxItemFromIndex(i)->getPixelSize().d_height;

    CEGUI::Window* dropList = getChild(DropListName);
    // The list is first put back at 22 so that an earlier upward shift does not add to the next
    // one.
    dropList->setHeight(CEGUI::UDim(0, std::min(rootHeight, total)));
    dropList->setYPosition(CEGUI::UDim(0, 22));
    // With a root 600 high and a list bottom at 650, the new offset is 600 - 650 + 22 = -28, which
    // lifts the list by 50 so that its bottom meets the root's.
    const float bottom = dropList->getPixelPosition().d_y + dropList->getPixelSize().d_height;
    if (bottom > rootHeight)
        dropList->setYPosition(CEGUI::UDim(0, rootHeight - bottom + dropList->getYPosition().d_offset));

    // Once: every added row and every opening comes through here, and each
    // further subscription would only repeat the invalidation.
    if (!m_dropListMove.isValid() || !m_dropListMove->connected())
        m_dropListMove = dropList->subscribeEvent(CEGUI::Window::EventMouseMove,
                                                  CEGUI::Event::Subscriber(&Combobox::OnDropListMouseMove, this));
}

} // namespace zelm
