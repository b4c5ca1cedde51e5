/*
 * Builds one resource's panel: its name as title, focus and pin buttons, and a client window,
 * created first because the generator bound to the resource receives it.
 */
#include <orvo/gui/GuiStylingPanel.h>

namespace orvo {

GuiStylingPanel::GuiStylingPanel(const ResourceId& id) : m_resource(id)
{
    // The whole name, path and all.
    SetTitle(m_resource.name);
    SetFocusButtonVisible(true);
    SetPinButtonVisible(true);
    CreateClientWindow("");
    m_generator = std::make_unique<GuiGenerator>(m_resource, GetClientWindow());
}

GuiStylingPanel::~GuiStylingPanel()
{
    m_generator.reset();
}

} // namespace orvo
