#pragma once

#include <orvo/core/Orvo.h>
#include <orvo/core/ViewareaLook.h>
#include <orvo/orvo_export.h>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace CEGUI {
class EventArgs;
class Window;
} // namespace CEGUI

namespace kbr {
class Window;
}

namespace orvo::draw {
class RenderSystem;
class Scene;
} // namespace orvo::draw

namespace orvo {

class CameraController;
class GuiViewareaOptions;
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

    // Appends a view area on a clone of the "ViewArea" layout, its id and its
    // canvas's window ID the number of areas before it.
    void CreateViewarea();
    // Areas that stay only move; missing ones are made with their look; extra
    // ones end with their gadgets. The camera group is emptied.
    void SetLooks(const std::vector<ViewareaLook>& looks);
    std::vector<ViewareaLook> GetLooks() const;
    // The looks stored in "viewareas.bin"; empty when there is none or it is
    // damaged in any way (never a part of the list).
    std::vector<ViewareaLook> LoadLooks();
    // Writes "viewareas.bin" whole or not at all; settingsChanged stays set
    // until a write succeeded, so the next frame tries again.
    void SaveLooksIfChanged();
    // The view-area settings file's name in the intermediate directory.
    static std::string GetFileName();
    // Presets 1-4 replace the list with that many copies of its first look
    // (or a default one), without units, placed side by side; any other
    // number leaves the list empty.
    void ApplyLayoutPreset(uint8_t preset, std::vector<ViewareaLook>& looks);
    void KeyPressed(Key key, const ModKeys& mods);
    std::vector<ActiveResourceInfo> GetActiveResources() const;

    // rightPressArea before any right press, and after its area went.
    static constexpr uint32_t NO_AREA = 0xFFFFFFFFu;

    std::shared_ptr<draw::RenderSystem> renderSystem;
    std::shared_ptr<kbr::Window> window;
    std::shared_ptr<CameraController> cameraController;
    // The one options window of all view areas, opened by a right click.
    std::unique_ptr<GuiViewareaOptions> viewareaOptions;
    std::vector<std::shared_ptr<Viewarea>> viewareas;
    std::shared_ptr<OrvoLogger> logger;
    std::shared_ptr<draw::Scene> windowScene;
    bool shadersPending = true;
    bool settingsChanged = false;
    // the right button went down on a canvas and has not moved more than 5 pixels
    bool rightClickPending = false;
    bool optionsEnabled = true;
    std::vector<uint32_t> lights;
    // x, y, width, height before full screen; width 0 when none was recorded
    glm::ivec4 windowedRect = glm::ivec4(0);
    std::string viewareaLayout;
    uint32_t rightPressArea = NO_AREA;
    CEGUI::Window* rootWindow = nullptr;
    glm::vec2 mousePosition = glm::vec2(0.0f, 0.0f);
    glm::vec2 pressPosition = glm::vec2(0.0f, 0.0f);

private:
    void CreateRenderSystem();
    void ToggleFullscreen();
    bool OnCanvasMouseDown(const CEGUI::EventArgs& event);
    bool OnCanvasMouseMove(const CEGUI::EventArgs& event);
    bool OnCanvasMouseUp(const CEGUI::EventArgs& event);
    bool OnCanvasMouseWheel(const CEGUI::EventArgs& event);
    void OpenOptions(uint32_t area, const glm::vec2& mouse);

    // parsed from viewareaLayout by the first CreateViewarea; owned by the toolkit
    CEGUI::Window* m_viewareaTemplate = nullptr;
};

} // namespace orvo
