#pragma once

#include <orvo/core/Gadget.h>
#include <orvo/core/Resource.h>
#include <orvo/orvo_export.h>

#include <memory>
#include <string>

namespace CEGUI {
class Window;
}

namespace orvo::modules {

// An application's own window tree, loaded from a layout text of the GUI
// toolkit, laid over the view areas. The application makes it, calls Setup
// and registers it with orvo::AddResource. The resource does not destroy its
// root window; copies share it. GUI thread only.
class ORVO_EXPORT GuiResource : public Resource
{
public:
    explicit GuiResource(const std::string& name);
    GuiResource(const GuiResource& other);
    ~GuiResource() override;

    // Destroys the previous root, loads the layout as the new one, and has
    // every view area make its gadget anew, so none keeps the destroyed root.
    // A layout the toolkit cannot load is the toolkit's matter (it throws).
    void Setup(const std::string& layout);
    // Null before Setup.
    CEGUI::Window* GetRootWindow() const;
    // The root of the toolkit's default GUI context, whatever this resource holds.
    static CEGUI::Window* GetMainRootWindow();
    // The root when it bears the name, else the first descendant that does;
    // null when none does or before Setup.
    CEGUI::Window* GetWindow(const std::string& name) const;

    std::shared_ptr<Gadget> CreateGadget() override;

protected:
    explicit GuiResource(const ResourceId& id);

private:
    CEGUI::Window* m_root = nullptr;
};

// Attaches the resource's root window to its view area's GUI. A window has
// one parent, so with several view areas it sits in the one initialised last,
// and only that gadget detaches it when it goes. No panel rows, no state.
class ORVO_EXPORT GuiGadget : public Gadget
{
public:
    GuiGadget(const Resource* resource, CEGUI::Window* window);
    ~GuiGadget() override;

    void Initialize() override;

    // Taken from the resource when the gadget was made; null without Setup.
    CEGUI::Window* window = nullptr;
};

} // namespace orvo::modules
