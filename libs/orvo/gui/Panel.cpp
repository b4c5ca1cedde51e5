/*
 * Wraps a plain window as an element, with no label window.
 */
#include <orvo/gui/Panel.h>
#include <orvo/gui/detail/ElementImpl.h>

namespace orvo::gui {

template class TElement<Panel>;

Panel::Panel(CEGUI::Window* panel) : TElement(panel, nullptr) {}

} // namespace orvo::gui
