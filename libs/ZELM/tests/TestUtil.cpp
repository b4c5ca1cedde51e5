/*
 * Helpers for widget tests that run the toolkit headless. NullGui boots the system on the null
 * renderer, points every resource kind at one group folder, loads the scheme, registers the widget
 * classes and sets a plain root window; Make then creates windows under that root, and the
 * destructor destroys the whole system. ColourOf turns a colour property into a single hex value
 * or "mixed".
 */
#include "TestUtil.h"

#include <ZELM/src/detail/Toolkit.h>

#include <CEGUI/RendererModules/Null/Renderer.h>

#include <cstdio>

namespace zelm_test {

std::string ResourceDir()
{
    // Joins a build-supplied literal with "resources/"; no separator is added between them, so the
    // macro must end with one.
    return ORVO_ASSETS_DIR "resources/";
}

std::string ColourOf(const CEGUI::Window* window, const char* property)
{
    const CEGUI::ColourRect rect = CEGUI::PropertyHelper<CEGUI::ColourRect>::fromString(window->getProperty(property));
    const CEGUI::argb_t argb = rect.d_top_left.getARGB();
    for (const CEGUI::Colour& c : {rect.d_top_right, rect.d_bottom_left, rect.d_bottom_right})
        if (c.getARGB() != argb)
            return "mixed";
    char text[16];
    // Eight uppercase hex digits, alpha first: argb 0xFF11B252 prints as "FF11B252".
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(argb));
    return text;
}

NullGui::NullGui(const std::string& resourceDir)
{
    // Installed before the system starts, so the system takes this logger instead of making its
    // own.
    zelm::detail::InstallLoggerProxy();
    CEGUI::NullRenderer::bootstrapSystem();
    CEGUI::System& system = CEGUI::System::getSingleton();
    system.notifyDisplaySizeChanged(CEGUI::Sizef(800, 600));
    const CEGUI::String group = "orvo_resource_group";
    static_cast<CEGUI::DefaultResourceProvider*>(system.getResourceProvider())
        ->setResourceGroupDirectory(group, resourceDir.c_str());
    CEGUI::ImageManager::setImagesetDefaultResourceGroup(group);
    CEGUI::Scheme::setDefaultResourceGroup(group);
    CEGUI::Font::setDefaultResourceGroup(group);
    CEGUI::WidgetLookManager::setDefaultResourceGroup(group);
    CEGUI::WindowManager::setDefaultResourceGroup(group);
    CEGUI::SchemeManager::getSingleton().createFromFile("DarkOrvo.scheme", "");
    CEGUI::GUIContext& context = system.getDefaultGUIContext();
    context.setDefaultFont("InriaSans-9-Normal");
    zelm::detail::RegisterWidgetClasses();
    m_root = CEGUI::WindowManager::getSingleton().createWindow("DefaultWindow", "root");
    context.setRootWindow(m_root);
}

NullGui::~NullGui()
{
    // Destroying the system takes the root and every window Make created with it.
    CEGUI::NullRenderer::destroySystem();
}

CEGUI::GUIContext& NullGui::Context() const
{
    return CEGUI::System::getSingleton().getDefaultGUIContext();
}

CEGUI::Window* NullGui::Make(const std::string& type, const std::string& name)
{
    // An empty name lets the window manager generate one.
    CEGUI::Window* window = CEGUI::WindowManager::getSingleton().createWindow(type.c_str(), name.c_str());
    m_root->addChild(window);
    return window;
}

} // namespace zelm_test
