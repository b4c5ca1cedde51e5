/*
 * Base gadget behaviour. Construction subscribes to GUI value changes and saves the state when the
 * changed id is this gadget's; Terminate and the destructor end that subscription. Renderer and
 * canvas calls go through the view area's gadget manager and are refused, with a warning, until
 * Initialize has run, so SetViewarea must come first. State files are read by LoadState and
 * written atomically by SaveState only after a load, with derived classes extending the
 * version-prefixed body.
 */
#include <orvo/core/Gadget.h>

#include <orvo/core/Engine.h>
#include <orvo/core/GadgetManager.h>
#include <orvo/core/Resource.h>
#include <orvo/core/Viewarea.h>
#include <orvo/core/detail/AtomicFile.h>

#include <orvo_draw/Scene.h>

#include <kitbase/Log.h>

#include <CEGUI/Element.h>
#include <CEGUI/Window.h>

#include <fstream>

namespace orvo {

Gadget::Gadget(const Resource* resource_) : id(resource_->id), resource(resource_)
{
    // The argument is read as a ResourceId; null or another gadget's id is ignored. The lambda
    // captures this, so the subscription must end before the gadget is freed.
    Engine::Instance().Subscribe(this, GUI_VALUE_CHANGED, [this](const void* argument) {
        if (argument != nullptr && *static_cast<const ResourceId*>(argument) == id)
            SaveState();
    });
}

Gadget::Gadget(const Gadget& other)
    : id(other.id), resource(other.resource), initialized(other.initialized), viewarea(other.viewarea),
      stateLoaded(other.stateLoaded)
{
}

// A gadget dropped without Terminate would leave its subscription calling
// freed memory at the next GUI change. While the engine is being destroyed its
// table may already be gone: then there is nothing to leave.
Gadget::~Gadget()
{
    if (Engine* engine = Engine::Existing())
        engine->Unsubscribe(this);
}

void Gadget::Initialize()
{
    // Derived Initialize overrides must call this first, or every guarded call below warns and
    // does nothing.
    initialized = true;
}

void Gadget::Terminate()
{
    if (Engine* engine = Engine::Existing())
        engine->Unsubscribe(this);
}

void Gadget::GenerateGui(GuiGenerator& /*generator*/)
{
    TestInitialization("Gadget::GenerateGui");
}

void Gadget::Update(float /*dt*/) {}

bool Gadget::FocusCamera(glm::vec3& /*target*/, glm::vec3& /*position*/) const
{
    return false;
}

EventStatus Gadget::KeyPressed(Key, const ModKeys&, EventStatus)
{
    // 0 means not handled, so the event status passed on stays unchanged for later gadgets.
    return 0;
}

EventStatus Gadget::KeyReleased(Key, const ModKeys&, EventStatus)
{
    return 0;
}

EventStatus Gadget::MouseButtonPressed(MouseButton, const ModKeys&, EventStatus)
{
    return 0;
}

EventStatus Gadget::MouseButtonReleased(MouseButton, const ModKeys&, EventStatus)
{
    return 0;
}

EventStatus Gadget::MouseWheel(float, EventStatus)
{
    return 0;
}

EventStatus Gadget::MouseMoved(float, float, EventStatus)
{
    return 0;
}

EventStatus Gadget::ViewResized(unsigned int, unsigned int, EventStatus)
{
    return 0;
}

void Gadget::RenderTexts(draw::TextRenderer& /*textRenderer*/) {}

int Gadget::AddRenderer(const std::shared_ptr<draw::Renderer>& renderer, const std::shared_ptr<draw::Style>& style,
                        unsigned char layer) const
{
    // 0 before Initialize, distinct from the -1 that a refusing scene gives.
    if (!TestInitialization("Gadget::AddRenderer"))
        return 0;
    return viewarea->gadgetManager->AddRenderer(id, renderer, style, layer);
}

void Gadget::RemoveRenderer(int instance) const
{
    if (!TestInitialization("Gadget::RemoveRenderer"))
        return;
    viewarea->gadgetManager->RemoveRenderer(id, instance);
}

void Gadget::SetViewarea(Viewarea* viewarea_)
{
    viewarea = viewarea_;
}

std::string Gadget::GetStateFileName() const
{
    // For type "Mesh" and view area 2 this gives "<dir>MeshState2.bin". The directory is joined
    // without a separator, so it must end with one.
    return Engine::Instance().state.intermediateDirectory + id.type + "State" + std::to_string(GetViewAreaId()) +
           ".bin";
}

void Gadget::LoadState()
{
    // Set before reading, even when no file exists, so a later SaveState can create the file.
    // Until this runs, SaveState writes nothing.
    stateLoaded = true;
    std::ifstream file(GetStateFileName(), std::ios::binary);
    // A missing file leaves the defaults, and the result of ReadFromStream is ignored.
    if (file)
        ReadFromStream(file);
}

bool Gadget::SaveState() const
{
    if (!stateLoaded || !TestInitialization("Gadget::SaveState"))
        return false;
    // Through a file beside it: a full disk or a crash mid-write must not
    // leave a short state that readers would apply in part.
    return detail::WriteFileAtomically(GetStateFileName(), [this](std::ostream& stream) { WriteToStream(stream); });
}

bool Gadget::ReadStateVersion(std::istream& stream, unsigned int expected)
{
    unsigned char bytes[4];
    if (!stream.read(reinterpret_cast<char*>(bytes), sizeof(bytes)))
        return false;
    // Little-endian: the bytes 01 00 00 00 give 1. This is the same layout as WriteStateVersion.
    const uint32_t value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return value == expected;
}

void Gadget::WriteStateVersion(std::ostream& stream, unsigned int version)
{
    const char bytes[4] = {static_cast<char>(version & 0xFF), static_cast<char>((version >> 8) & 0xFF),
                           static_cast<char>((version >> 16) & 0xFF), static_cast<char>((version >> 24) & 0xFF)};
    stream.write(bytes, sizeof(bytes));
}

bool Gadget::ReadFromStream(std::istream& stream)
{
    // False for a stored version other than 0 or for fewer than four bytes.
    return ReadStateVersion(stream, 0);
}

void Gadget::WriteToStream(std::ostream& stream) const
{
    WriteStateVersion(stream, 0);
}

void Gadget::AddCeguiElement(CEGUI::Element* element)
{
    if (!TestInitialization("Gadget::AddCeguiElement"))
        return;
    // viewarea is used without a null check; it must have been set before Initialize.
    viewarea->GetRenderCanvas()->addChild(element);
}

Camera* Gadget::GetCamera() const
{
    // This and the accessors below dereference viewarea unguarded, so they are valid only after
    // SetViewarea.
    return viewarea->gadgetManager->camera.get();
}

draw::ProjectionParams Gadget::GetProjectionParams() const
{
    return viewarea->gadgetManager->scene->GetProjectionParams();
}

void Gadget::SetNearFar(float near, float far) const
{
    viewarea->SetNearPlane(near);
    viewarea->SetFarPlane(far);
}

unsigned int Gadget::GetViewAreaId() const
{
    return viewarea->id;
}

void Gadget::DrawOnNextUpdate() const
{
    // Only raises the engine's redraw flag; the drawing happens on a later frame.
    Engine::Instance().state.redraw = true;
}

bool Gadget::TestInitialization(const std::string& function) const
{
    if (initialized)
        return true;
    ulog::Warn(id.ToString() + " - Can not execute function \"" + function + "\" before Gadget is initialized.\n" +
                   "Did you forget to call Initialize for super class at the start of your method?",
               "orvo::Gadget::TestInitialization");
    return false;
}

} // namespace orvo
