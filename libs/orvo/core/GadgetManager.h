#pragma once

#include <orvo/core/ResourceId.h>
#include <orvo/orvo_export.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace CEGUI {
class Window;
}

namespace orvo::draw {
class Renderer;
class Scene;
struct Style;
} // namespace orvo::draw

namespace orvo {

class Camera;
class Gadget;
class Resource;
class Viewarea;

// One view area's scene, camera and gadgets (one per resource, in identifier
// order) with the scene instances each gadget added. Owned by its view area;
// the scene and camera are shared with the render system and the camera
// controller. Needs a started engine; engine thread only.
class ORVO_EXPORT GadgetManager
{
public:
    struct Entry
    {
        // Declared first so that it dies last: the gadget's resource pointer
        // stays good while the gadget ends.
        std::shared_ptr<Resource> resource;
        std::shared_ptr<Gadget> gadget;
        std::set<int> instances;
    };

    explicit GadgetManager(Viewarea* viewarea);
    ~GadgetManager();
    GadgetManager(const GadgetManager&) = delete;
    GadgetManager& operator=(const GadgetManager&) = delete;

    // The area's gadget for the resource, made and initialised when needed;
    // empty (with a warning) when the resource is unknown or made none.
    std::shared_ptr<Gadget> Create(const ResourceId& id);
    // Its instances in ascending order, Terminate, then the removed listeners.
    void Remove(const ResourceId& id);
    bool Contains(ResourceId id) const;
    // Every gadget in identifier order. Walks a snapshot: a gadget removed
    // meanwhile is skipped, one added meanwhile waits for the next walk.
    void ForEach(std::function<void(Gadget&)> function);
    // The instance id, -1 when the scene refused it; std::out_of_range for an
    // identifier without a gadget.
    int AddRenderer(const ResourceId& id, const std::shared_ptr<draw::Renderer>& renderer,
                    const std::shared_ptr<draw::Style>& style, uint8_t layer);
    void RemoveRenderer(const ResourceId& id, int instance);
    bool FocusCamera(const ResourceId& id);
    // The render canvas's rectangle in physical pixels becomes the viewport.
    void UpdateViewport();

    Viewarea* viewarea = nullptr;
    CEGUI::Window* canvas = nullptr;
    std::shared_ptr<draw::Scene> scene;
    std::shared_ptr<Camera> camera;
    std::map<ResourceId, Entry> gadgets;
    std::vector<std::function<void(const ResourceId&)>> createdListeners;
    std::vector<std::function<void(const ResourceId&)>> removedListeners;

private:
    struct Connections;
    std::unique_ptr<Connections> m_connections;
};

} // namespace orvo
