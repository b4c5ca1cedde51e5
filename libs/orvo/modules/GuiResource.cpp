#include <orvo/modules/GuiResource.h>

#include <CEGUI/GUIContext.h>
#include <CEGUI/String.h>
#include <CEGUI/System.h>
#include <CEGUI/Window.h>
#include <CEGUI/WindowManager.h>

namespace orvo::modules {

GuiResource::GuiResource(const std::string& name) : Resource(name, "GuiDataUnit") {}

GuiResource::GuiResource(const ResourceId& id_) : Resource(id_) {}

GuiResource::GuiResource(const GuiResource& other) : Resource(other), m_root(other.m_root) {}

GuiResource::~GuiResource() = default;

void GuiResource::Setup(const std::string& layout)
{
    CEGUI::WindowManager& manager = CEGUI::WindowManager::getSingleton();
    if (m_root != nullptr) {
        manager.destroyWindow(m_root);
        m_root = nullptr;
    }
    m_root = manager.loadLayoutFromString(CEGUI::String(layout));
    // Gadgets made before hold the destroyed root: they are made anew with
    // the new one (their destructors see the old one is gone).
    ResetGadgets();
}

CEGUI::Window* GuiResource::GetRootWindow() const
{
    return m_root;
}

CEGUI::Window* GuiResource::GetMainRootWindow()
{
    return CEGUI::System::getSingleton().getDefaultGUIContext().getRootWindow();
}

CEGUI::Window* GuiResource::GetWindow(const std::string& name) const
{
    if (m_root == nullptr)
        return nullptr;
    const CEGUI::String wanted(name);
    if (m_root->getName() == wanted)
        return m_root;
    return m_root->getChildRecursive(wanted);
}

std::shared_ptr<Gadget> GuiResource::CreateGadget()
{
    return std::make_shared<GuiGadget>(this, m_root);
}

GuiGadget::GuiGadget(const Resource* resource_, CEGUI::Window* window_) : Gadget(resource_), window(window_) {}

// Detaches the window only while it lives (a later Setup destroys it, and so
// does the toolkit's end) and this gadget attached it last.
GuiGadget::~GuiGadget()
{
    CEGUI::WindowManager* manager = CEGUI::WindowManager::getSingletonPtr();
    if (window == nullptr || manager == nullptr || !manager->isAlive(window) || window->getUserData() != this)
        return;
    window->setUserData(nullptr);
    if (CEGUI::Window* parent = window->getParent())
        parent->removeChild(window);
}

void GuiGadget::Initialize()
{
    initialized = true;
    if (window == nullptr)
        return;
    window->setUserData(this);
    AddCeguiElement(window);
}

} // namespace orvo::modules
