#pragma once

// Shared by the widget tests: the built resource folder and the toolkit on its
// null renderer with the scheme loaded and the widget classes registered.

#include <CEGUI/CEGUI.h>

#include <string>

namespace zelm_test {

// The colour a colour property holds, as "AARRGGBB" text, when its four
// corners agree ("mixed" otherwise): the toolkit reads colours back in its
// four-corner form, whatever text set them.
std::string ColourOf(const CEGUI::Window* window, const char* property);

// <build>/assets/resources/
std::string ResourceDir();

// Starts the toolkit on the null renderer the way the GUI system does (the
// log proxy, the resource group, the scheme, the widget classes, a
// "DefaultWindow" root of 800 by 600), and stops it again.
class NullGui
{
public:
    explicit NullGui(const std::string& resourceDir = ResourceDir());
    ~NullGui();
    NullGui(const NullGui&) = delete;
    NullGui& operator=(const NullGui&) = delete;

    CEGUI::Window* Root() const { return m_root; }
    CEGUI::GUIContext& Context() const;
    // A window of that type, attached to the root.
    CEGUI::Window* Make(const std::string& type, const std::string& name = "");

private:
    CEGUI::Window* m_root = nullptr;
};

} // namespace zelm_test
