#pragma once

#include <zelm/zelm_export.h>

#include <CEGUI/widgets/Combobox.h>

#include <string>
#include <utility>
#include <vector>

namespace zelm {

// A combo box whose rows carry integer values (the row's item ID) and whose
// drop list is fitted to its rows and kept inside the root window. Every
// "CEGUI/Combobox" is one of these (see GuiSystem). Created and destroyed by
// the toolkit's window manager; the list owns its rows. GUI thread only.
//
// Callers that tie a combo box to a variable should know: the Set...
// operations select through the toolkit, which raises the list's selection
// change events but no "selection accepted"; and the toolkit's own
// index-based selection throws for an index out of range.
class ZELM_EXPORT Combobox : public CEGUI::Combobox
{
public:
    static const CEGUI::String WidgetTypeName;

    Combobox(const CEGUI::String& type, const CEGUI::String& name);

    // Texts are UTF-8. A row's value may repeat another's.
    void AddValueItem(const std::string& text, int value);
    // Values count up from the number of rows before the call.
    void AddItem(const std::string& text);
    void AddItems(const std::vector<std::string>& texts);
    void AddValueItems(const std::vector<std::pair<std::string, int>>& items);
    // Removes every row and empties the text.
    void ClearItems();

    // The first row, in list order, whose text equals text byte for byte; no
    // change when none does.
    void SetSelectedByText(const std::string& text);
    // Empty when nothing is selected.
    std::string GetTextOfSelected() const;
    // The first row with that value; no change when none has it.
    void SetSelectedByValue(int value);
    // -1 when nothing is selected.
    int GetValueOfSelected() const;

protected:
    void onDropListDisplayed(CEGUI::WindowEventArgs& e) override;

private:
    bool OnDisabled(const CEGUI::EventArgs& args);
    bool OnEnabled(const CEGUI::EventArgs& args);
    bool OnDropListMouseMove(const CEGUI::EventArgs& args);
    void UpdateSize();

    // The drop list's mouse-move handler, subscribed once.
    CEGUI::Event::Connection m_dropListMove;
};

} // namespace zelm
