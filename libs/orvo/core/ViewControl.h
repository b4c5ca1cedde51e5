#pragma once

#include <orvo/core/Orvo.h>
#include <orvo/core/ViewareaLook.h>
#include <orvo/orvo_export.h>

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace CEGUI {
class Window;
}

namespace kbr {
class Window;
}

namespace orvo::draw {
class RenderSystem;
class Scene;
} // namespace orvo::draw

namespace orvo {

class CameraController;
class OrvoLogger;
class Viewarea;

// What all view areas share (render system, camera controller, the window's
// text scene) and the list of view areas. Created by the engine at start-up
// and kept for the whole run; used on the engine's thread.
class ORVO_EXPORT ViewControl
{
public:
    // Needs the engine's asset directory and a current OpenGL context.
    ViewControl(const std::shared_ptr<kbr::Window>& window, bool optionsEnabled);
    ~ViewControl();
    ViewControl(const ViewControl&) = delete;
    ViewControl& operator=(const ViewControl&) = delete;

    // The stored view-area looks; empty when there are none.
    std::vector<ViewareaLook> LoadLooks();
    void SaveLooksIfChanged();
    void SetLooks(const std::vector<ViewareaLook>& looks);
    void ApplyLayoutPreset(uint8_t preset, std::vector<ViewareaLook>& looks);
    void KeyPressed(Key key, const ModKeys& mods);

    std::shared_ptr<draw::RenderSystem> renderSystem;
    std::shared_ptr<kbr::Window> window;
    std::shared_ptr<CameraController> cameraController;
    std::vector<std::shared_ptr<Viewarea>> viewareas;
    std::shared_ptr<OrvoLogger> logger;
    std::shared_ptr<draw::Scene> windowScene;
    bool shadersPending = true;
    bool settingsChanged = false;
    bool optionsEnabled = true;
    std::vector<uint32_t> lights;
    CEGUI::Window* rootWindow = nullptr;
    glm::vec2 mousePosition = glm::vec2(0.0f, 0.0f);

private:
    void CreateRenderSystem();
};

} // namespace orvo
