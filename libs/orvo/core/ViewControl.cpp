#include <orvo/core/ViewControl.h>

#include <orvo/core/CameraController.h>
#include <orvo/core/Engine.h>
#include <orvo/core/OrvoLogger.h>
#include <orvo/core/Viewarea.h>

#include <orvo_draw/Light.h>
#include <orvo_draw/RenderSystem.h>
#include <orvo_draw/Scene.h>
#include <orvo_draw/TextRenderer.h>

#include <kbr/Window.h>

#include <glm/vec4.hpp>

#include <fstream>

namespace orvo {

ViewControl::ViewControl(const std::shared_ptr<kbr::Window>& window_, bool optionsEnabled_)
    : window(window_), optionsEnabled(optionsEnabled_)
{
    cameraController = std::make_shared<CameraController>();
    Engine::Instance().Subscribe(this, GADGET_CREATED, [this](const void*) { shadersPending = true; });
    CreateRenderSystem();
    rootWindow = Engine::Instance().state.guiSystem.GetRoot();
}

ViewControl::~ViewControl() = default;

void ViewControl::CreateRenderSystem()
{
    const std::string& assets = Engine::Instance().state.assetDirectory;
    renderSystem = std::make_shared<draw::RenderSystem>(
        glm::uvec2(static_cast<unsigned>(window->GetWidth()), static_cast<unsigned>(window->GetHeight())),
        draw::RenderSystem::Visualization);
    renderSystem->SetShaderBuildDirectory(assets + "shaders/");
    renderSystem->LoadShaders();

    const tesk::Color3f white(tesk::Color3b(255, 255, 255));
    const tesk::Color3f first = tesk::Color3f(tesk::Color3b(252, 223, 78)).Mix(white, 0.95f);
    const tesk::Color3f second = 0.4f * tesk::Color3f(tesk::Color3b(5, 157, 255)).Mix(white, 0.9f);
    const tesk::Color3f third(tesk::Color3b(204, 204, 204));
    lights.push_back(renderSystem->AddLight(shader::Light::CreateLight(glm::vec4(-1, 0, -1, 0), first, 0.0f, true)));
    lights.push_back(renderSystem->AddLight(shader::Light::CreateLight(glm::vec4(1, 0, -0.5f, 0), second, 0.0f, true)));
    lights.push_back(renderSystem->AddLight(shader::Light::CreateLight(glm::vec4(1, -1, 1, 0), third, 0.0f, true)));

    renderSystem->GetTextRenderer()->LoadFont(assets + "resources/InriaSans-Regular.ttf", 12.0f);
    windowScene = std::make_shared<draw::Scene>(0, 0, window->GetWidth(), window->GetHeight());
}

// Reading, writing and applying view-area looks, the layout presets and the
// full-screen and shader-reload shortcuts come with the view control's own layout handling.
std::vector<ViewareaLook> ViewControl::LoadLooks()
{
    std::ifstream file(Engine::Instance().state.intermediateDirectory + "viewareas.bin", std::ios::binary);
    if (!file.is_open())
        return {};
    return ViewareaLook::ReadList(file);
}

void ViewControl::SaveLooksIfChanged() {}

void ViewControl::SetLooks(const std::vector<ViewareaLook>& /*looks*/) {}

void ViewControl::ApplyLayoutPreset(uint8_t /*preset*/, std::vector<ViewareaLook>& /*looks*/) {}

void ViewControl::KeyPressed(Key key, const ModKeys& mods)
{
    if (const std::shared_ptr<Viewarea> target = Engine::Instance().GetEventTarget())
        target->KeyPressed(key, mods);
}

} // namespace orvo
