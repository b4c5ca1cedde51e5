/*
 * Holds what every view area shares and keeps the list of view areas in step with a list of looks.
 * The constructor builds a render system with three lights and a font, and an options window on
 * the GUI root. Each area is cloned from one parsed layout, and its canvas's mouse events come
 * back here with the area's index as the canvas ID. SetLooks grows or shrinks the list. GetLooks,
 * LoadLooks and SaveLooksIfChanged move the looks to and from a binary file, and settingsChanged
 * gates the saving. A right press, an optional move and a release either group two areas' cameras
 * or open the options window. Keys go to fullscreen, shader reload, then the area under the mouse.
 */
#include <orvo/core/ViewControl.h>

#include <orvo/core/Camera.h>
#include <orvo/core/CameraController.h>
#include <orvo/core/Engine.h>
#include <orvo/core/GadgetManager.h>
#include <orvo/core/GeneralOptions.h>
#include <orvo/core/OrvoLogger.h>
#include <orvo/core/ResourceRegistry.h>
#include <orvo/core/Sidebar.h>
#include <orvo/core/Viewarea.h>
#include <orvo/core/detail/AtomicFile.h>
#include <orvo/gui/GuiViewareaOptions.h>

#include <ZELM/src/WindowHelpers.h>

#include <orvo_draw/Light.h>
#include <orvo_draw/RenderSystem.h>
#include <orvo_draw/Scene.h>
#include <orvo_draw/TextRenderer.h>

#include <kbr/Window.h>

#include <CEGUI/CEGUI.h>

#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

#include <fstream>
#include <set>

namespace orvo {

ViewControl::ViewControl(const std::shared_ptr<kbr::Window>& window_, bool optionsEnabled_)
    : window(window_), optionsEnabled(optionsEnabled_)
{
    cameraController = std::make_shared<CameraController>();
    // Every GADGET_CREATED event sets shadersPending again, on top of its starting value of true.
    Engine::Instance().Subscribe(this, GADGET_CREATED, [this](const void*) { shadersPending = true; });
    // Runs before anything else reads renderSystem; it takes the window's current pixel size.
    CreateRenderSystem();
    // Only the layout's text is kept here; the first CreateViewarea parses it.
    viewareaLayout = ReadTextFile(Engine::Instance().state.assetDirectory + "resources/ViewArea.layout");
    rootWindow = Engine::Instance().state.guiSystem.GetRoot();
    viewareaOptions = std::make_unique<GuiViewareaOptions>(rootWindow);
    viewareaOptions->FillGroundCombo();
    viewareaOptions->FillCameraModeCombo();
    viewareaOptions->SubscribeEvents();
}

// The options window goes with its object, while the GUI still exists.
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
    // The ids that AddLight returns are kept in lights, in the order the lights were added.
    lights.push_back(renderSystem->AddLight(shader::Light::CreateLight(glm::vec4(-1, 0, -1, 0), first, 0.0f, true)));
    lights.push_back(renderSystem->AddLight(shader::Light::CreateLight(glm::vec4(1, 0, -0.5f, 0), second, 0.0f, true)));
    lights.push_back(renderSystem->AddLight(shader::Light::CreateLight(glm::vec4(1, -1, 1, 0), third, 0.0f, true)));

    renderSystem->GetTextRenderer()->LoadFont(assets + "resources/InriaSans-Regular.ttf", 12.0f);
    // windowScene spans the whole window from its top-left corner.
    windowScene = std::make_shared<draw::Scene>(0, 0, window->GetWidth(), window->GetHeight());
}

namespace {

// A bare name: LoadLooks and SaveLooksIfChanged join it to the intermediate directory, and
// GetFileName returns it as it is.
const char* const VIEWAREAS_FILE = "viewareas.bin";

// The canvas handlers are subscribed to mouse events only.
const CEGUI::MouseEventArgs& MouseArgs(const CEGUI::EventArgs& event)
{
    return static_cast<const CEGUI::MouseEventArgs&>(event);
}

} // namespace

void ViewControl::CreateViewarea()
{
    // The layout is parsed once and kept as a template; every area is a deep clone, and the
    // template itself is never added to the root.
    if (m_viewareaTemplate == nullptr)
        m_viewareaTemplate = CEGUI::WindowManager::getSingleton().loadLayoutFromString(viewareaLayout);
    // n is the count before the append, so areas are numbered 0, 1, 2, … and each id equals the
    // area's index, because SetLooks removes areas only from the end.
    const auto n = static_cast<uint32_t>(viewareas.size());
    CEGUI::Window* window = m_viewareaTemplate->clone(true);
    // Named before it joins the root, whose children's names must differ.
    window->setName("ViewArea" + std::to_string(n));
    rootWindow->addChild(window);
    viewareas.push_back(std::make_shared<Viewarea>(n, window));
    CEGUI::Window* canvas = viewareas.back()->GetRenderCanvas();
    // The canvas ID carries the area's index, so the mouse handlers can find the area through
    // args.window.
    canvas->setID(n);
    canvas->subscribeEvent(CEGUI::Window::EventMouseButtonUp,
                           CEGUI::Event::Subscriber(&ViewControl::OnCanvasMouseUp, this));
    canvas->subscribeEvent(CEGUI::Window::EventMouseButtonDown,
                           CEGUI::Event::Subscriber(&ViewControl::OnCanvasMouseDown, this));
    canvas->subscribeEvent(CEGUI::Window::EventMouseMove,
                           CEGUI::Event::Subscriber(&ViewControl::OnCanvasMouseMove, this));
    canvas->subscribeEvent(CEGUI::Window::EventMouseWheel,
                           CEGUI::Event::Subscriber(&ViewControl::OnCanvasMouseWheel, this));
}

void ViewControl::SetLooks(const std::vector<ViewareaLook>& looks)
{
    Engine& engine = Engine::Instance();
    const size_t c = viewareas.size();
    const size_t n = looks.size();
    // Areas that exist take only the look's position and size; its camera, planes and units are
    // not applied to them.
    for (size_t i = 0; i < std::min(c, n); ++i) {
        const ViewareaLook& look = looks[i];
        CEGUI::Window* window = viewareas[i]->window;
        // A look's vec4 packs (x scale, x offset, y scale, y offset), the same order that GetLook
        // writes.
        window->setPosition(CEGUI::UVector2(CEGUI::UDim(look.position.x, look.position.y),
                                            CEGUI::UDim(look.position.z, look.position.w)));
        // Notifying after each change brings the pixel sizes up to date, so ViewResized reads the
        // canvas's new size.
        window->notifyScreenAreaChanged(true);
        window->setSize(
            CEGUI::USize(CEGUI::UDim(look.size.x, look.size.y), CEGUI::UDim(look.size.z, look.size.w)));
        window->notifyScreenAreaChanged(true);
        viewareas[i]->ViewResized();
    }
    for (size_t i = c; i < n; ++i) {
        CreateViewarea();
        Viewarea* area = viewareas.back().get();
        // The subscriptions are keyed by the area pointer, and the Viewarea destructor removes
        // them. They are in place before ApplyLook replays the registry's resources.
        engine.Subscribe(area, RESOURCE_ADDED, [area](const void* id) { area->OnResourceAdded(id); });
        engine.Subscribe(area, RESOURCE_CHANGED, [area](const void* id) { area->OnResourceReplaced(id); });
        engine.Subscribe(area, RESOURCE_REMOVED, [area](const void* id) { area->OnResourceRemoved(id); });
        area->ApplyLook(looks[i]);
    }
    // Example: with 3 areas and 1 look, areas 1 and 2 lose their scenes and their gadgets are
    // terminated, the vector shrinks to 1, and the controller drops 2 scenes.
    if (n < c) {
        for (size_t i = n; i < c; ++i) {
            renderSystem->RemoveScene(viewareas[i]->gadgetManager->scene);
            viewareas[i]->TerminateGadgets();
            // The options window must not write into an area that is gone.
            if (viewareaOptions->target == viewareas[i].get()) {
                viewareaOptions->target = nullptr;
                viewareaOptions->window->hide();
            }
        }
        viewareas.resize(n);
        cameraController->RemoveScenes(c - n);
        // A press recorded in an area that is gone groups nothing.
        if (rightPressArea != NO_AREA && rightPressArea >= n)
            rightPressArea = NO_AREA;
    }
    // Runs whether areas were added or removed, so a group never names an index that changed
    // meaning.
    cameraController->SetCameraGroup({});
}

std::vector<ViewareaLook> ViewControl::GetLooks() const
{
    std::vector<ViewareaLook> looks;
    // One look per area, in order, so look i restores area i when passed to SetLooks.
    looks.reserve(viewareas.size());
    for (const std::shared_ptr<Viewarea>& area : viewareas)
        looks.push_back(area->GetLook());
    return looks;
}

std::vector<ViewareaLook> ViewControl::LoadLooks()
{
    std::ifstream file(Engine::Instance().state.intermediateDirectory + VIEWAREAS_FILE, std::ios::binary);
    // A missing file gives an empty list, the same result as a damaged one.
    if (!file.is_open())
        return {};
    return ViewareaLook::ReadList(file);
}

// Replaced whole or not at all: a write that fails half-way (a full disk, a
// file size limit) leaves the former file and the flag, and the next frame
// tries again.
std::string ViewControl::GetFileName()
{
    return VIEWAREAS_FILE;
}

void ViewControl::SaveLooksIfChanged()
{
    if (!settingsChanged)
        return;
    const std::vector<ViewareaLook> looks = GetLooks();
    // The looks are gathered first, so the callback only serializes them.
    if (detail::WriteFileAtomically(Engine::Instance().state.intermediateDirectory + VIEWAREAS_FILE,
                                    [&looks](std::ostream& stream) { ViewareaLook::WriteList(looks, stream); }))
        settingsChanged = false;
}

void ViewControl::ApplyLayoutPreset(uint8_t preset, std::vector<ViewareaLook>& looks)
{
    struct Rect
    {
        float x, y, width, height;
    };
    // Fractions of the parent's width and height, stored as x, y, width, height. Preset 3, for
    // example, gives a full-height left half and a right half split into top and bottom.
    static const std::vector<Rect> presets[4] = {
        {{0, 0, 1, 1}},
        {{0, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 1}},
        {{0, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}},
        {{0, 0, 0.5f, 0.5f}, {0.5f, 0, 0.5f, 0.5f}, {0, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}},
    };
    // The model is copied before the list is cleared. An empty list falls back to a default look.
    ViewareaLook model = looks.empty() ? ViewareaLook() : looks.front();
    // Clearing the units keeps every new area from recreating the first area's resources.
    model.units.clear();
    looks.clear();
    if (preset < 1 || preset > 4)
        return;
    for (const Rect& rect : presets[preset - 1]) {
        ViewareaLook look = model;
        // The offsets are zero, so placement is purely relative. Example: {0.5, 0, 0.5, 0.5}
        // becomes position (0.5, 0, 0, 0) and size (0.5, 0, 0.5, 0).
        look.position = glm::vec4(rect.x, 0.0f, rect.y, 0.0f);
        look.size = glm::vec4(rect.width, 0.0f, rect.height, 0.0f);
        looks.push_back(look);
    }
}

void ViewControl::ToggleFullscreen()
{
    if (window->IsFullscreen()) {
        const int width = window->GetWidth();
        const int height = window->GetHeight();
        // A width of 0 means no windowed size was recorded. The fallback then uses 85 % of the
        // full-screen size at a 10 % offset; 1920×1080 gives 1632×918 at (192, 108).
        if (windowedRect.z != 0)
            window->SetWindowedMode(windowedRect.z, windowedRect.w, windowedRect.x, windowedRect.y);
        else
            window->SetWindowedMode(static_cast<int>(0.85 * width), static_cast<int>(0.85 * height),
                                    static_cast<int>(0.1 * width), static_cast<int>(0.1 * height));
    } else {
        const glm::ivec2 position = window->GetPosition();
        // Recorded before the switch, while the window still has its windowed position and size.
        windowedRect = glm::ivec4(position.x, position.y, window->GetWidth(), window->GetHeight());
        window->SetFullscreenMode();
    }
}

// Alt is a bit of the mask: Alt+Shift+Enter toggles as well.
void ViewControl::KeyPressed(Key key, const ModKeys& mods)
{
    Engine& engine = Engine::Instance();
    // Without general options the shortcuts are on.
    const bool shortcuts = engine.state.generalOptions == nullptr || engine.state.generalOptions->keyShortcutsEnabled;
    if (shortcuts && (key == Key::F11 || (mods.IsAlt() && key == Key::ENTER))) {
        ToggleFullscreen();
        return;
    }
    // This does not return: R also reaches the area under the mouse.
    if (shortcuts && key == Key::R) {
        renderSystem->ReloadShaders();
        engine.state.redraw = true;
    }
    // The loop runs over a copy, so it stays valid if an area's handler changes viewareas. Only
    // the first area containing the mouse gets the key.
    for (const std::shared_ptr<Viewarea>& area : std::vector<std::shared_ptr<Viewarea>>(viewareas))
        if (area->ContainsPoint(mousePosition)) {
            area->KeyPressed(key, mods);
            break;
        }
}

std::vector<ActiveResourceInfo> ViewControl::GetActiveResources() const
{
    std::vector<ActiveResourceInfo> infos;
    const ResourceRegistry& registry = *Engine::Instance().state.resourceRegistry;
    for (const std::shared_ptr<Viewarea>& area : viewareas)
        for (const auto& entry : area->gadgetManager->gadgets) {
            ActiveResourceInfo info;
            info.resource = registry.Get(entry.first);
            info.viewareaId = area->id;
            info.selected = entry.first == area->sidebar->selectedId;
            infos.push_back(std::move(info));
        }
    return infos;
}

bool ViewControl::OnCanvasMouseDown(const CEGUI::EventArgs& event)
{
    const CEGUI::MouseEventArgs& args = MouseArgs(event);
    if (args.button == CEGUI::RightButton) {
        // The pressed area is the canvas's window ID, which CreateViewarea set to the area's
        // index.
        rightPressArea = static_cast<uint32_t>(args.window->getID());
        rightClickPending = true;
    }
    // While the options window is shown, a press does not activate a camera.
    if (!viewareaOptions->window->isVisible())
        cameraController->ActivateSceneUnderMouse(args.button, args.sysKeys);
    // Recorded for every button; only the right-click check in OnCanvasMouseMove uses it.
    pressPosition = glm::vec2(args.position.d_x, args.position.d_y);
    return true;
}

bool ViewControl::OnCanvasMouseMove(const CEGUI::EventArgs& event)
{
    const CEGUI::MouseEventArgs& args = MouseArgs(event);
    // The distance is Euclidean. From a press at (100,100), a move to (104,103) is exactly 5 px
    // and keeps the click pending; (104,104) is about 5.66 px and cancels it.
    if (rightClickPending && glm::distance(pressPosition, glm::vec2(args.position.d_x, args.position.d_y)) > 5.0f)
        rightClickPending = false;
    return true;
}

bool ViewControl::OnCanvasMouseUp(const CEGUI::EventArgs& event)
{
    const CEGUI::MouseEventArgs& args = MouseArgs(event);
    if (args.button != CEGUI::RightButton)
        return true;
    const auto k = static_cast<uint32_t>(args.window->getID());
    // Only areas that exist join the group: a release without a recorded press
    // (or after its area went) groups nothing.
    if (k != rightPressArea && rightPressArea < viewareas.size() && k < viewareas.size()) {
        std::set<uint32_t> group = cameraController->GetCameraGroup();
        group.insert(rightPressArea);
        group.insert(k);
        cameraController->SetCameraGroup(group);
        Engine::Instance().state.redraw = true;
    } else if (k == rightPressArea && rightClickPending && optionsEnabled && k < viewareas.size()) {
        OpenOptions(k, glm::vec2(args.position.d_x, args.position.d_y));
    }
    // After every right release, rightPressArea holds the area of that release.
    rightPressArea = k;
    return true;
}

// Centred on the mouse, but never reaching below the root window.
void ViewControl::OpenOptions(uint32_t area, const glm::vec2& mouse)
{
    GuiViewareaOptions& options = *viewareaOptions;
    options.target = viewareas[area].get();
    const CEGUI::Sizef size = options.window->getPixelSize();
    const float rootHeight = rootWindow->getPixelSize().d_height;
    // The x position centres the window on the mouse. The y position is the smaller of the centred
    // top and the root height minus the window height plus one.
    zelm::SetPosition(options.window, 0, mouse.x - size.d_width / 2, 0,
                      std::min(mouse.y - size.d_height / 2, rootHeight - size.d_height + 1));
    options.window->show();
    options.window->activate();
    options.Refresh();
}

bool ViewControl::OnCanvasMouseWheel(const CEGUI::EventArgs& event)
{
    // Only a zoom that the controller reports as applied marks the settings for saving.
    if (cameraController->ZoomSceneUnderMouse(MouseArgs(event).wheelChange))
        settingsChanged = true;
    return true;
}

} // namespace orvo
