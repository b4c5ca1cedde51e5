/*
 * Builds a separator element over its window, with no label and no change handling of its own.
 */
#include <orvo/gui/Separator.h>
#include <orvo/gui/detail/ElementImpl.h>

namespace orvo::gui {

template class TElement<Separator>;

Separator::Separator(CEGUI::Window* window) : TElement(window, nullptr), m_separator(window) {}

} // namespace orvo::gui
