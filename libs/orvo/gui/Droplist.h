#pragma once

#include <orvo/gui/LinkedElement.h>
#include <orvo/orvo_export.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace CEGUI {
class EventArgs;
}
namespace zelm {
class Combobox;
}

namespace orvo::gui {

// An int-valued choice over a zelm::Combobox ("DarkOrvo/Combobox"): every item
// has a text and a value, which need not be unique or dense; Set and Get speak
// in values, never in positions. Only the user's choice notifies the link and
// the subscribers: the toolkit raises no "accepted" for a selection in code.
class ORVO_EXPORT Droplist : public LinkedElement<int, Droplist>
{
public:
    using OpenCallback = std::function<void(const Droplist*)>;

    Droplist(zelm::Combobox* combobox, CEGUI::Window* label);
    Droplist(const Droplist&) = default;
    Droplist(Droplist&&) = default;

    // Texts are UTF-8.
    Droplist* AddItem(const std::string& text, int value);
    // The value is the number of items before it.
    Droplist* AddItemIndexed(const std::string& text);
    Droplist* AddItems(const std::vector<std::pair<std::string, int>>& items);
    // Values n, n+1, ... from the number of items n before the call.
    Droplist* AddItemsIndexed(const std::vector<std::string>& texts);
    // Removes every item and clears the shown text.
    Droplist* ClearItems();

    // The first item of that value, in list order; no change when none has it.
    Droplist* Set(int value) override;
    // -1 when nothing is selected.
    int Get() const override;
    // "" when nothing is selected.
    std::string GetText() const;

    // Called each time the list drops down, so a caller can refill it just
    // before the user sees it. Every call adds one more; none is removed.
    // callback must not be empty.
    Droplist* SubscribeOnOpen(OpenCallback callback);

private:
    bool OnAccepted(const CEGUI::EventArgs& args);

    zelm::Combobox* m_combobox;
};

} // namespace orvo::gui
