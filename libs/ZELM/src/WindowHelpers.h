#pragma once

#include <zelm/zelm_export.h>

#include <glm/vec2.hpp>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace CEGUI {
class ToggleButton;
class UDim;
class Window;
template <typename T>
class Size;
template <typename T>
class Vector2;
} // namespace CEGUI

// Free functions on toolkit windows, for the GUI thread; none keeps state.
namespace zelm {

// Colour themes of the scheme's push button.
enum PushButtonTheme : int32_t
{
    Grey = 0,
    Red = 1,
    Green = 2,
    Blue = 3,
    Teal = 4,
};

// Sets the theme's eight back and label colours; a value it does not know sets nothing.
ZELM_EXPORT void SetTheme(PushButtonTheme theme, CEGUI::Window* button);

// Each coordinate as the toolkit's relative part (of the parent) plus pixels.
ZELM_EXPORT void SetPosition(CEGUI::Window* window, float xScale, float xOffset, float yScale, float yOffset);
ZELM_EXPORT void SetSize(CEGUI::Window* window, float widthScale, float widthOffset, float heightScale,
                         float heightOffset);
// Position and size in pixels only.
ZELM_EXPORT void SetDestRect(CEGUI::Window* window, float x, float y, float width, float height);

// The children in child order; skipAutoWindows leaves out the parts a widget
// makes for itself (a combo box's edit box, button and drop list).
ZELM_EXPORT std::vector<CEGUI::Window*> GetChildWidgets(CEGUI::Window* window, bool skipAutoWindows);
// Detaches those children; they live on, the caller's to attach or destroy.
ZELM_EXPORT void RemoveChildWidgets(CEGUI::Window* window, bool skipAutoWindows);
// Detaches and destroys those children.
ZELM_EXPORT void DestroyChildWidgets(CEGUI::Window* window, bool skipAutoWindows);

// Selects or deselects without any event firing. The button's events are
// unmuted afterwards, also when they were muted before.
ZELM_EXPORT void SetSelectedMuted(bool selected, CEGUI::ToggleButton* button);

// Makes the toolkit image "imageset/image" from size.x by size.y pixels of
// fileName, starting at pixel (1, 1), the file in the imagesets' default
// resource folder. False for a missing file, a directory or a name not of
// that form; the toolkit's exceptions (an unreadable picture, an imageset of
// that name already loaded) reach the caller.
ZELM_EXPORT bool ImportImage(const std::string& imageName, const std::string& fileName, const glm::uvec2& size);

// For diagnosis: the window tree, one "name (type)" line per window indented
// by "|  " per level, auto windows included; and one "name = value" line per
// property.
ZELM_EXPORT void PrintHierarchy(const CEGUI::Window* window, std::ostream& out, std::size_t depth);
ZELM_EXPORT void PrintProperties(const CEGUI::Window* window, std::ostream& out);

// "{scale,offset}" with both in printf's "%f" form; pairs as "{first,second}".
ZELM_EXPORT std::string ToString(const CEGUI::UDim& value);
ZELM_EXPORT std::string ToString(const CEGUI::Size<CEGUI::UDim>& value);
ZELM_EXPORT std::string ToString(const CEGUI::Vector2<CEGUI::UDim>& value);

} // namespace zelm
