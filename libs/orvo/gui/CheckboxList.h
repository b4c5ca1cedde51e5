#pragma once

#include <orvo/gui/TElement.h>
#include <orvo/orvo_export.h>

#include <tesk/core/Color.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace CEGUI {
class EventArgs;
}
namespace zelm {
class ArrayPanel;
}

namespace orvo::gui {

// A list of check boxes, each with a colour stripe, under a "Select all" and
// an "Unselect all" button, in a zelm::ArrayPanel ("DarkOrvo/ArrayPanel"). A
// box's toggle, by the user, by the two buttons or in code, calls the item
// callbacks (first to last) with the item's id and state, then the
// subscribers. The item windows belong to the panel.
class ORVO_EXPORT CheckboxList : public TElement<CheckboxList>
{
public:
    using ItemCallback = std::function<void(unsigned int id, bool checked)>;

    explicit CheckboxList(zelm::ArrayPanel* panel);
    CheckboxList(const CheckboxList&) = default;
    CheckboxList(CheckboxList&&) = default;

    // The item's id: index when given, else the number of items before the
    // call. text is UTF-8. Ids are the callers' to keep unique.
    unsigned int AddItem(const std::string& text, bool checked,
                         std::optional<unsigned int> index = std::nullopt);
    // position counts items in the order they were added, whatever their ids;
    // it must be less than the number of items.
    CheckboxList* SetItemColor(unsigned int position, const tesk::Color3f& color);
    CheckboxList* SubscribeItems(ItemCallback callback);

private:
    struct Item
    {
        CEGUI::Window* window;
        CEGUI::Window* checkbox;
        CEGUI::Window* stripe;
    };

    void SetAll(bool checked);
    bool OnSelectAll(const CEGUI::EventArgs& args);
    bool OnUnselectAll(const CEGUI::EventArgs& args);
    bool OnToggled(const CEGUI::EventArgs& args);

    std::vector<Item> m_items;
    std::vector<ItemCallback> m_itemCallbacks;
    zelm::ArrayPanel* m_panel;
};

} // namespace orvo::gui
