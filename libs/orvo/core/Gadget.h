#pragma once

#include <orvo/core/Orvo.h>
#include <orvo/core/ResourceId.h>
#include <orvo/orvo_export.h>

#include <glm/vec3.hpp>

#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace CEGUI {
class Element;
}

namespace orvo::draw {
class Renderer;
struct Style;
class TextRenderer;
struct ProjectionParams;
} // namespace orvo::draw

namespace orvo {

class Camera;
class GuiGenerator;
class Resource;
class Viewarea;

// What one view area shows of one resource: it owns its scene instances,
// gets the area's input with an event status, draws screen texts, fills its
// sidebar panel and keeps its settings in a state file per resource type and
// view area. Made by Resource::CreateGadget, kept by the area's gadget manager;
// engine thread only. Subscribed to GUI value changes from construction
// until Terminate or destruction.
class ORVO_EXPORT Gadget
{
public:
    explicit Gadget(const Resource* resource);
    // The copy is not subscribed.
    Gadget(const Gadget& other);
    Gadget& operator=(const Gadget&) = delete;
    virtual ~Gadget();

    virtual void Initialize();
    // Ends every engine subscription of this gadget.
    virtual void Terminate();
    virtual void GenerateGui(GuiGenerator& generator);
    virtual void Update(float dt);
    // Fills the point to look at and the camera position; false when the
    // gadget cannot be focused.
    virtual bool FocusCamera(glm::vec3& target, glm::vec3& position) const;
    // The handlers return 1 when they handled the event; status is 1 when an
    // earlier gadget did.
    virtual EventStatus KeyPressed(Key key, const ModKeys& mods, EventStatus status);
    virtual EventStatus KeyReleased(Key key, const ModKeys& mods, EventStatus status);
    virtual EventStatus MouseButtonPressed(MouseButton button, const ModKeys& mods, EventStatus status);
    virtual EventStatus MouseButtonReleased(MouseButton button, const ModKeys& mods, EventStatus status);
    virtual EventStatus MouseWheel(float offset, EventStatus status);
    virtual EventStatus MouseMoved(float x, float y, EventStatus status);
    virtual EventStatus ViewResized(unsigned int width, unsigned int height, EventStatus status);
    virtual void RenderTexts(draw::TextRenderer& textRenderer);
    // The scene's instance id, -1 when the scene refused it, 0 before Initialize.
    virtual int AddRenderer(const std::shared_ptr<draw::Renderer>& renderer, const std::shared_ptr<draw::Style>& style,
                            unsigned char layer) const;
    virtual void RemoveRenderer(int instance) const;

    void SetViewarea(Viewarea* viewarea);
    // Writes the state file when the state was loaded and the gadget is
    // initialised; false otherwise or when the file could not be written
    // whole (the old file then stays as it was).
    bool SaveState() const;
    // Adds the element to the view area's render canvas.
    void AddCeguiElement(CEGUI::Element* element);
    Camera* GetCamera() const;
    draw::ProjectionParams GetProjectionParams() const;
    void SetNearFar(float near, float far) const;

    ResourceId id;
    // Not owned: the registry keeps the resource alive while its gadgets exist.
    const Resource* resource = nullptr;
    bool initialized = false;
    // Not owned; set by the gadget manager before Initialize.
    Viewarea* viewarea = nullptr;
    bool stateLoaded = false;

protected:
    // Only through LoadState and SaveState. The base body is the 32-bit version 0.
    virtual bool ReadFromStream(std::istream& stream);
    virtual void WriteToStream(std::ostream& stream) const;

    // Marks the state loaded, then reads the state file when there is one.
    void LoadState();
    // <intermediate directory><type>State<view area number>.bin
    std::string GetStateFileName() const;
    // False (also for a short stream) unless the 32-bit little-endian value equals expected.
    static bool ReadStateVersion(std::istream& stream, unsigned int expected);
    static void WriteStateVersion(std::ostream& stream, unsigned int version);
    unsigned int GetViewAreaId() const;
    void DrawOnNextUpdate() const;
    // Whether Initialize ran; warns, naming the function, when it did not.
    bool TestInitialization(const std::string& function) const;
};

} // namespace orvo
