/*
 * Implements the stateless window helpers. Theme colours are copied from two parallel constant
 * tables onto button properties, and placement is set in pixels or relative parts. Child listing,
 * with optional auto-window filtering, is what the remove and destroy helpers build on. Selection
 * can be changed with events muted, single-image imagesets are built as XML text, and window
 * trees, properties and UDim values can be dumped for diagnosis. Text to and from the toolkit goes
 * through the UTF-8 converters.
 */
#include <ZELM/src/WindowHelpers.h>

#include <ZELM/src/Text.h>

#include <CEGUI/CEGUI.h>

#include <cstdio>
#include <filesystem>

namespace zelm {

namespace {

// One theme's eight colour strings, in the order of kThemeProperties.
struct Theme
{
    const char* colours[8];
};

// Back colours normal, hovered, pushed, disabled, then the label colours in
// the same order; pushed equals normal in every theme.
const Theme kThemes[] = {
    {{"FF5D5D5D", "FF828282", "FF5D5D5D", "FF5D5D5D", "FFBEBEBE", "FFF0F0F0", "FFBEBEBE", "FF828282"}},
    {{"FFF23C50", "FFFF5B6A", "FFF23C50", "FFB52B3B", "FF000000", "FF5D5D5D", "FF000000", "FF454545"}},
    {{"FF11B252", "FF16DF67", "FF11B252", "FF1F733F", "FF000000", "FF5D5D5D", "FF000000", "FF454545"}},
    {{"FF0098E7", "FF47C1FF", "FF0098E7", "FF435B72", "FF000000", "FF5D5D5D", "FF000000", "FF454545"}},
    {{"FF24AFB1", "FF54D8D4", "FF24AFB1", "FF12757F", "FF000000", "FF5D5D5D", "FF000000", "FF454545"}},
};

// Index i names the property that receives colours[i] of a theme.
const char* const kThemeProperties[8] = {
    "BackColorNormal",  "BackColorHovered",  "BackColorPushed",  "BackColorDisabled",
    "LabelColorNormal", "LabelColorHovered", "LabelColorPushed", "LabelColorDisabled",
};

// Depth-first, each window before its children, each level adding one "|  " prefix; a root at
// depth 0 with one child prints the child on a line starting "|  ".
void PrintLine(const CEGUI::Window* window, std::ostream& out, std::size_t depth)
{
    for (std::size_t i = 0; i < depth; ++i)
        out << "|  ";
    out << ToStdString(window->getName()) << " (" << ToStdString(window->getType()) << ")" << std::endl;
    for (size_t i = 0; i < window->getChildCount(); ++i)
        PrintLine(window->getChildAtIdx(i), out, depth + 1);
}

} // namespace

void SetTheme(PushButtonTheme theme, CEGUI::Window* button)
{
    // The theme value indexes kThemes directly, so the enum must stay 0 to 4 in row order; the
    // check stops other stored int32 values from indexing the array.
    if (theme < Grey || theme > Teal)
        return;
    for (int i = 0; i < 8; ++i)
        button->setProperty(kThemeProperties[i], kThemes[theme].colours[i]);
}

void SetPosition(CEGUI::Window* window, float xScale, float xOffset, float yScale, float yOffset)
{
    window->setPosition(CEGUI::UVector2(CEGUI::UDim(xScale, xOffset), CEGUI::UDim(yScale, yOffset)));
}

void SetSize(CEGUI::Window* window, float widthScale, float widthOffset, float heightScale, float heightOffset)
{
    window->setSize(CEGUI::USize(CEGUI::UDim(widthScale, widthOffset), CEGUI::UDim(heightScale, heightOffset)));
}

// Scale parts are zero, so the parent's size has no effect.
void SetDestRect(CEGUI::Window* window, float x, float y, float width, float height)
{
    window->setPosition(CEGUI::UVector2(CEGUI::UDim(0, x), CEGUI::UDim(0, y)));
    window->setSize(CEGUI::USize(CEGUI::UDim(0, width), CEGUI::UDim(0, height)));
}

// Returns a copy of the pointers, so callers may change the child list while going through it.
std::vector<CEGUI::Window*> GetChildWidgets(CEGUI::Window* window, bool skipAutoWindows)
{
    std::vector<CEGUI::Window*> children;
    for (size_t i = 0; i < window->getChildCount(); ++i) {
        CEGUI::Window* child = window->getChildAtIdx(i);
        if (!(skipAutoWindows && child->isAutoWindow()))
            children.push_back(child);
    }
    return children;
}

void RemoveChildWidgets(CEGUI::Window* window, bool skipAutoWindows)
{
    // Walks the snapshot, because removing from the live list shifts the indices of later
    // children.
    for (CEGUI::Window* child : GetChildWidgets(window, skipAutoWindows))
        window->removeChild(child);
}

void DestroyChildWidgets(CEGUI::Window* window, bool skipAutoWindows)
{
    for (CEGUI::Window* child : GetChildWidgets(window, skipAutoWindows)) {
        window->removeChild(child);
        // Each child is detached first, then handed to the window manager for destruction.
        CEGUI::WindowManager::getSingleton().destroyWindow(child);
    }
}

void SetSelectedMuted(bool selected, CEGUI::ToggleButton* button)
{
    // Mute, change, unmute: the selection change fires no event while muted.
    button->setMutedState(true);
    button->setSelected(selected);
    button->setMutedState(false);
}

bool ImportImage(const std::string& imageName, const std::string& fileName, const glm::uvec2& size)
{
    const std::string group = ToStdString(CEGUI::ImageManager::getImagesetDefaultResourceGroup());
    auto* provider =
        static_cast<CEGUI::DefaultResourceProvider*>(CEGUI::System::getSingleton().getResourceProvider());
    const std::string directory = ToStdString(provider->getResourceGroupDirectory(ToCeguiString(group)));

    std::error_code error;
    // Plain concatenation, so the group directory must end with a separator.
    const std::filesystem::path path(directory + fileName);
    // The error_code overloads do not throw; an exists check that fails counts as a missing file.
    if (!std::filesystem::exists(path, error) || std::filesystem::is_directory(path, error))
        return false;

    std::vector<std::string> parts;
    std::string part;
    // The appended '/' flushes the last part and empty parts are dropped, so "set//img" and
    // "/set/img/" give two parts, while "a/b/c" gives three and fails.
    for (char c : imageName + "/") {
        if (c == '/') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (parts.size() != 2)
        return false;

    // The toolkit reads the attribute "resourceGroup"; the spelling here is
    // ignored, and the default group it then uses is this same folder.
    const std::string text = "<?xml version=\"1.0\"?>\n      <Imageset version = \"2\" name = \"" + parts[0] +
                             "\" imagefile = \"" + fileName + "\" ResourceGroup = \"" + group +
                             "\" >\n      <Image name = \"" + parts[1] + "\" xPos = \"1\" yPos = \"1\" width = \"" +
                             std::to_string(size.x) + "\" height = \"" + std::to_string(size.y) +
                             "\"/>\n      </Imageset>";
    // May throw from the toolkit; true is returned only once the load has returned.
    CEGUI::ImageManager::getSingleton().loadImagesetFromString(ToCeguiString(text));
    return true;
}

void PrintHierarchy(const CEGUI::Window* window, std::ostream& out, std::size_t depth)
{
    PrintLine(window, out, depth);
}

void PrintProperties(const CEGUI::Window* window, std::ostream& out)
{
    CEGUI::PropertySet::PropertyIterator it = window->getPropertyIterator();
    for (; !it.isAtEnd(); ++it) {
        const CEGUI::String& name = it.getCurrentKey();
        out << ToStdString(name) << " = " << ToStdString(window->getProperty(name)) << std::endl;
    }
}

std::string ToString(const CEGUI::UDim& value)
{
    // "%f" of two floats fits well within 256 bytes; UDim(0.5, 10) prints "{0.500000,10.000000}".
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "{%f,%f}", static_cast<double>(value.d_scale),
                  static_cast<double>(value.d_offset));
    return buffer;
}

std::string ToString(const CEGUI::Size<CEGUI::UDim>& value)
{
    // Nested, so a size prints as "{{w-scale,w-offset},{h-scale,h-offset}}".
    return "{" + ToString(value.d_width) + "," + ToString(value.d_height) + "}";
}

std::string ToString(const CEGUI::Vector2<CEGUI::UDim>& value)
{
    return "{" + ToString(value.d_x) + "," + ToString(value.d_y) + "}";
}

} // namespace zelm
