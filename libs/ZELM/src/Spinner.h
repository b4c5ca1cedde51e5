#pragma once

#include <zelm/zelm_export.h>

#include <CEGUI/widgets/Spinner.h>

namespace zelm {

// A spinner whose value follows its text only when the user accepts it
// (Return) or leaves the field, not at every typed character; the caret then
// goes back to the start. Every "CEGUI/Spinner" is one of these (see
// GuiSystem). Setting the value in code raises the toolkit's value-changed
// event. Created and destroyed by the toolkit's window manager.
class ZELM_EXPORT Spinner : public CEGUI::Spinner
{
public:
    static const CEGUI::String WidgetTypeName;

    Spinner(const CEGUI::String& type, const CEGUI::String& name);

    void initialiseComponents() override;

private:
    bool handleEditTextAccept(const CEGUI::EventArgs& args);
};

} // namespace zelm
