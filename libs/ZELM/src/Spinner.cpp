/*
 * Makes the spinner take its value from the edit text only when the text is accepted or the field
 * is deactivated. initialiseComponents must call the base first, because the base creates the edit
 * box and the text-changed handling that is then removed and replaced.
 */
#include <ZELM/src/Spinner.h>

#include <CEGUI/widgets/Editbox.h>

namespace zelm {

const CEGUI::String Spinner::WidgetTypeName("DarkOrvo/Spinner");

Spinner::Spinner(const CEGUI::String& type, const CEGUI::String& name) : CEGUI::Spinner(type, name) {}

void Spinner::initialiseComponents()
{
    CEGUI::Spinner::initialiseComponents();
    CEGUI::Editbox* editbox = getEditbox();
    // The toolkit's own subscriber sets the value at every keystroke.
    editbox->removeEvent(CEGUI::Window::EventTextChanged);
    editbox->subscribeEvent(CEGUI::Editbox::EventTextAccepted,
                            CEGUI::Event::Subscriber(&Spinner::handleEditTextAccept, this));
    editbox->subscribeEvent(CEGUI::Window::EventDeactivated,
                            CEGUI::Event::Subscriber(&Spinner::handleEditTextAccept, this));
}

bool Spinner::handleEditTextAccept(const CEGUI::EventArgs&)
{
    CEGUI::Editbox* editbox = getEditbox();
    // Copying the edit text to the spinner first gives getValueFromText the typed text to read.
    setText(editbox->getText());
    setCurrentValue(getValueFromText());
    editbox->setCaretIndex(0);
    return true;
}

} // namespace zelm
