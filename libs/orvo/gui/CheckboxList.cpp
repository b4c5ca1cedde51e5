/*
 * Builds a check-box list inside an array panel: first a row with two buttons, then one row per
 * added item holding a colour stripe and a check box. Each item's box carries its id as its
 * toolkit window ID. The shared toggle handler reads that ID back to learn which item changed and
 * its state, then runs the item callbacks and NotifyChange. The two buttons only set every box and
 * rely on those same toggle events to report the change.
 */
#include <orvo/gui/CheckboxList.h>
#include <orvo/gui/detail/ElementImpl.h>

#include <ZELM/src/ArrayPanel.h>
#include <ZELM/src/Text.h>

#include <CEGUI/CEGUI.h>

#include <cassert>
#include <cstdio>

namespace orvo::gui {

// Explicit instantiation of TElement for this class, whose member definitions come from the detail
// header included above.
template class TElement<CheckboxList>;

namespace {

// Placed before it is added: the panel refuses a child of relative height.
CEGUI::Window* Create(const char* type, const char* name, CEGUI::Window* parent,
                      const CEGUI::UVector2& position, const CEGUI::USize& size)
{
    CEGUI::Window* window = CEGUI::WindowManager::getSingleton().createWindow(type, name);
    window->setPosition(position);
    window->setSize(size);
    parent->addChild(window);
    return window;
}

const CEGUI::UVector2 kAtOrigin(CEGUI::UDim(0, 0), CEGUI::UDim(0, 0));

} // namespace

CheckboxList::CheckboxList(zelm::ArrayPanel* panel) : TElement(panel, nullptr), m_panel(panel)
{
    m_panel->SetElementSpacing(10);
    CEGUI::Window* wrapper = Create("DefaultWindow", "button-control-wrapper", m_panel, kAtOrigin,
                                    CEGUI::USize(CEGUI::UDim(1, 0), CEGUI::UDim(0, 25)));

    // Each button is half the width less 1 px, and the second starts 1 px past the middle. In a
    // 200 px wrapper the first covers 0 to 99 and the second 101 to 200, leaving a 2 px gap.
    const CEGUI::USize half(CEGUI::UDim(0.5f, -1), CEGUI::UDim(1, 0));
    CEGUI::Window* all = Create("DarkOrvo/PushButton", "sel-all", wrapper, kAtOrigin, half);
    all->setText("Select all");
    all->subscribeEvent(CEGUI::PushButton::EventClicked,
                        CEGUI::Event::Subscriber(&CheckboxList::OnSelectAll, this));

    CEGUI::Window* none = Create("DarkOrvo/PushButton", "unsel-all", wrapper,
                                 CEGUI::UVector2(CEGUI::UDim(0.5f, 1), CEGUI::UDim(0, 0)), half);
    none->setText("Unselect all");
    none->subscribeEvent(CEGUI::PushButton::EventClicked,
                         CEGUI::Event::Subscriber(&CheckboxList::OnUnselectAll, this));
}

unsigned int CheckboxList::AddItem(const std::string& text, bool checked, std::optional<unsigned int> index)
{
    // Without index, the id is the number of items so far: after three AddItem calls the next id
    // is 3. A given index is used exactly as passed.
    const unsigned int id = index ? *index : static_cast<unsigned int>(m_items.size());
    const std::string name = "item-" + std::to_string(id);
    CEGUI::Window* window = Create("DefaultWindow", name.c_str(), m_panel, kAtOrigin,
                                   CEGUI::USize(CEGUI::UDim(1, 0), CEGUI::UDim(0, 15)));

    // The box is shifted 18 px right to clear the 8 px stripe at x 0, and its width is half the
    // row less 3 px.
    auto* box = static_cast<CEGUI::ToggleButton*>(Create(
        "DarkOrvo/Checkbox", "checkbox", window, CEGUI::UVector2(CEGUI::UDim(0, 18), CEGUI::UDim(0, 0)),
        CEGUI::USize(CEGUI::UDim(0.5f, -3), CEGUI::UDim(1, 0))));
    // The id travels on the box's window ID, and OnToggled reads it back from there.
    box->setID(id);
    box->setText(zelm::ToCeguiString(text));
    // The state is set before the subscription below, so the initial state raises no item callback
    // or notification.
    box->setSelected(checked);

    CEGUI::Window* stripe = Create("DarkOrvo/ColorRect", "colorstripe", window, kAtOrigin,
                                   CEGUI::USize(CEGUI::UDim(0, 8), CEGUI::UDim(1, 0)));

    // Items are appended in call order, and that order is what SetItemColor's position indexes,
    // whatever the ids.
    m_items.push_back({window, box, stripe});
    box->subscribeEvent(CEGUI::ToggleButton::EventSelectStateChanged,
                        CEGUI::Event::Subscriber(&CheckboxList::OnToggled, this));
    return id;
}

CheckboxList* CheckboxList::SetItemColor(unsigned int position, const tesk::Color3f& color)
{
    assert(position < m_items.size());
    // The toolkit's packing: alpha, red, green, blue, each channel times 255
    // truncated, as tesk::Color4b makes them.
    const tesk::Color4b bytes(color);
    // Eight hex digits plus the terminating null.
    char text[9];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", unsigned(bytes.a), unsigned(bytes.r),
                  unsigned(bytes.g), unsigned(bytes.b));
    m_items[position].stripe->setProperty("Color", text);
    return this;
}

CheckboxList* CheckboxList::SubscribeItems(ItemCallback callback)
{
    m_itemCallbacks.push_back(std::move(callback));
    return this;
}

void CheckboxList::SetAll(bool checked)
{
    // Each box whose state changes raises its own toggle, which notifies.
    const std::vector<Item> items = m_items;
    for (const Item& item : items)
        static_cast<CEGUI::ToggleButton*>(item.checkbox)->setSelected(checked);
}

bool CheckboxList::OnSelectAll(const CEGUI::EventArgs&)
{
    SetAll(true);
    return true;
}

bool CheckboxList::OnUnselectAll(const CEGUI::EventArgs&)
{
    SetAll(false);
    return true;
}

bool CheckboxList::OnToggled(const CEGUI::EventArgs& args)
{
    // The toolkit passes WindowEventArgs whose window is the toggled box; both casts rely on this
    // handler being subscribed only to item boxes.
    const auto* box =
        static_cast<const CEGUI::ToggleButton*>(static_cast<const CEGUI::WindowEventArgs&>(args).window);
    const unsigned int id = box->getID();
    const bool checked = box->isSelected();
    // The list is copied so a callback can add more callbacks without invalidating the loop;
    // callbacks added this way first run on the next toggle.
    const std::vector<ItemCallback> callbacks = m_itemCallbacks;
    for (const ItemCallback& callback : callbacks)
        if (callback)
            callback(id, checked);
    // Subscribers run after all item callbacks, once per toggled box: Select all over five
    // unchecked boxes notifies five times.
    NotifyChange();
    return true;
}

} // namespace orvo::gui
