/*
 * Builds one view area's scene and camera, registers both with the engine's render system and
 * camera controller, and keeps a map from resource id to that area's gadget along with the scene
 * instances the gadget added. Create makes and initialises a gadget. AddRenderer and
 * RemoveRenderer keep its instance set in step with the scene. Remove takes those instances out of
 * the scene, then terminates the gadget. GUI event subscriptions keep the scene's viewport on the
 * canvas rectangle; the destructor disconnects them. Listener lists are copied before each call,
 * so a listener may add or remove listeners.
 */
#include <orvo/core/GadgetManager.h>

#include <orvo/core/Camera.h>
#include <orvo/core/CameraController.h>
#include <orvo/core/Engine.h>
#include <orvo/core/Gadget.h>
#include <orvo/core/Resource.h>
#include <orvo/core/ResourceRegistry.h>
#include <orvo/core/ViewControl.h>
#include <orvo/core/Viewarea.h>

#include <orvo_draw/RenderSystem.h>
#include <orvo_draw/Scene.h>

#include <kbr/Window.h>
#include <kitbase/Log.h>

#include <CEGUI/CEGUI.h>

#include <stdexcept>
#include <utility>

namespace orvo {

// Defined here so that the header needs no CEGUI event types, only a pointer to this.
struct GadgetManager::Connections
{
    std::vector<CEGUI::Event::Connection> list;
};

GadgetManager::GadgetManager(Viewarea* viewarea_)
    : viewarea(viewarea_), m_connections(std::make_unique<Connections>())
{
    canvas = viewarea->GetRenderCanvas();
    // The scene starts with an empty viewport; UpdateViewport below gives it the canvas rectangle
    // once the scene is registered.
    scene = std::make_shared<draw::Scene>(0, 0, 0, 0);
    camera = std::make_shared<Camera>(scene.get());
    camera->Reset();

    ViewControl& viewControl = *Engine::Instance().state.viewControl;
    scene->SetLights(viewControl.lights);
    viewControl.renderSystem->AddScene(scene);
    viewControl.cameraController->AddScene(scene, camera);
    viewControl.shadersPending = true;

    UpdateViewport();
    // A size or move of either the area's window or its canvas recomputes the viewport. Each
    // handler returns true so that CEGUI counts the event as handled.
    for (CEGUI::Window* window : {viewarea->window, canvas}) {
        for (const CEGUI::String& event : {CEGUI::Element::EventSized, CEGUI::Element::EventMoved})
            m_connections->list.push_back(window->subscribeEvent(event, [this](const CEGUI::EventArgs&) {
                UpdateViewport();
                return true;
            }));
    }
    // Engine::Existing and the two null checks let a camera change during engine shutdown pass
    // without touching a missing view control.
    camera->SubscribeChange([] {
        if (Engine* engine = Engine::Existing())
            if (engine->state.viewControl)
                engine->state.viewControl->settingsChanged = true;
    });
}

GadgetManager::~GadgetManager()
{
    // The windows may outlive the manager.
    for (CEGUI::Event::Connection& connection : m_connections->list)
        connection->disconnect();
}

std::shared_ptr<Gadget> GadgetManager::Create(const ResourceId& id)
{
    const std::string source = "orvo::GadgetManager::Create";
    // The registry is asked before the map, so a gadget whose resource has left the registry is
    // not returned.
    std::shared_ptr<Resource> resource = Engine::Instance().state.resourceRegistry->Get(id);
    if (!resource) {
        ulog::Warn("Resource \"" + id.ToString() + "\" do not exist.", source);
        return {};
    }
    const auto held = gadgets.find(id);
    if (held != gadgets.end())
        return held->second.gadget;
    std::shared_ptr<Gadget> gadget = resource->CreateGadget();
    if (!gadget) {
        ulog::Warn("Gadget instantiated by \"" + id.ToString() + "\" is nullptr.", source);
        return {};
    }
    // A copy: the caller's id may be a member of something the calls below free.
    const ResourceId key = id;
    // Stored before Initialize, so AddRenderer's gadgets.at finds the entry if Initialize adds
    // renderers.
    gadgets[key] = Entry{std::move(resource), gadget, {}};
    gadget->SetViewarea(viewarea);
    gadget->Initialize();
    Engine::Instance().Notify(GADGET_CREATED, this);
    // Copied so that a listener may add or remove listeners without breaking the loop.
    const std::vector<std::function<void(const ResourceId&)>> listeners = createdListeners;
    for (const auto& listener : listeners)
        listener(key);
    return gadget;
}

void GadgetManager::Remove(const ResourceId& id_)
{
    // A copy: the caller may pass the map's own key or a member of something
    // that the steps below free.
    const ResourceId id = id_;
    auto found = gadgets.find(id);
    if (found == gadgets.end())
        return;
    // Copied from the entry and walked in ascending order, since std::set keeps its elements
    // sorted.
    const std::set<int> instances = found->second.instances;
    for (const int instance : instances)
        scene->RemoveInstance(instance);
    const std::shared_ptr<Gadget> gadget = found->second.gadget;
    gadget->Terminate();
    // Looked up again: Terminate may have changed the map.
    found = gadgets.find(id);
    // The entry is erased only while it still holds this gadget. If Terminate removed the id and a
    // new gadget was created under it, the new one stays.
    if (found != gadgets.end() && found->second.gadget == gadget)
        gadgets.erase(found);
    const std::vector<std::function<void(const ResourceId&)>> listeners = removedListeners;
    for (const auto& listener : listeners)
        listener(id);
}

bool GadgetManager::Contains(ResourceId id) const
{
    return gadgets.find(id) != gadgets.end();
}

void GadgetManager::ForEach(std::function<void(Gadget&)> function)
{
    // A gadget's call may remove gadgets or add some (a remove button, a
    // resource's update): the walk holds its own list and references.
    std::vector<std::pair<ResourceId, std::shared_ptr<Gadget>>> snapshot;
    snapshot.reserve(gadgets.size());
    for (const auto& entry : gadgets)
        snapshot.emplace_back(entry.first, entry.second.gadget);
    for (const auto& item : snapshot) {
        const auto found = gadgets.find(item.first);
        // The pointer comparison also skips an id that was removed and created again during the
        // walk.
        if (found == gadgets.end() || found->second.gadget != item.second)
            continue;
        function(*item.second);
    }
}

int GadgetManager::AddRenderer(const ResourceId& id, const std::shared_ptr<draw::Renderer>& renderer,
                               const std::shared_ptr<draw::Style>& style, uint8_t layer)
{
    // An unknown id throws std::out_of_range here, before the scene is touched.
    Entry& entry = gadgets.at(id);
    int result = -1;
    try {
        const int instance = scene->AddInstance(renderer, style, layer);
        // The scene reports a refusal as -1 (and logs it); never record that.
        if (instance >= 0) {
            entry.instances.insert(instance);
            result = instance;
        }
    } catch (const std::runtime_error& error) {
        ulog::Warn(std::string("Can not add render object to Viewarea. ") + error.what(),
                   "orvo::GadgetManager::AddRenderer");
    }
    Engine::Instance().state.viewControl->shadersPending = true;
    return result;
}

void GadgetManager::RemoveRenderer(const ResourceId& id, int instance)
{
    // The scene is changed before the lookup, so an unknown id throws only after the instance has
    // already left the scene.
    scene->RemoveInstance(instance);
    gadgets.at(id).instances.erase(instance);
}

bool GadgetManager::FocusCamera(const ResourceId& id)
{
    const auto found = gadgets.find(id);
    if (found == gadgets.end()) {
        ulog::Fail("Gadget with name \"" + id.ToString() + "\" does not exist.", "orvo::GadgetManager::FocusCamera");
        return false;
    }
    // Checked after the lookup, so an INVALID id held in the map returns false without a log.
    if (id == ResourceId::INVALID)
        return false;
    glm::vec3 target(0.0f);
    glm::vec3 position(0.0f);
    if (!found->second.gadget->FocusCamera(target, position))
        return false;
    Camera::Pose pose;
    pose.up = camera->GetUp();
    pose.target = target;
    pose.position = position;
    // Target, fixed rotation off (the flag only), position, look with the old up.
    camera->SetPose(pose);
    return true;
}

void GadgetManager::UpdateViewport()
{
    // The windows may still move while the engine ends (the area leaves its parent).
    Engine* engine = Engine::Existing();
    if (engine == nullptr || !engine->state.window)
        return;
    // For example, a canvas at (100, 50) sized 800×600 with a content scaling of 2 gives the
    // viewport (200, 100, 1600, 1200). The casts truncate fractions.
    const CEGUI::Rectf rect = canvas->getUnclippedOuterRect().get();
    const glm::vec2 scaling = engine->state.window->GetContentScaling();
    scene->SetViewport(static_cast<int>(rect.left() * scaling.x), static_cast<int>(rect.top() * scaling.y),
                       static_cast<int>(rect.getWidth() * scaling.x), static_cast<int>(rect.getHeight() * scaling.y));
    // Tells CEGUI that the area's screen rectangle changed; the argument passes the notice to its
    // child windows too.
    viewarea->window->notifyScreenAreaChanged(true);
}

} // namespace orvo
