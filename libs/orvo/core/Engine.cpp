#include <orvo/core/Engine.h>

#include <orvo/core/CameraController.h>
#include <orvo/core/Debugger.h>
#include <orvo/core/Gadget.h>
#include <orvo/core/GadgetManager.h>
#include <orvo/core/GeneralOptions.h>
#include <orvo/core/LookParser.h>
#include <orvo/core/OrvoLogger.h>
#include <orvo/core/ResourceRegistry.h>
#include <orvo/core/Sidebar.h>
#include <orvo/core/ViewControl.h>
#include <orvo/core/Viewarea.h>
#include <orvo/core/detail/Native.h>
#include <orvo/modules/ModuleFactory.h>
#include <orvo/gui/GuiResourceBrowser.h>

#include <orvo_draw/RenderSystem.h>
#include <orvo_draw/Scene.h>

#include <kbr/ArrayObject.h>
#include <kbr/ProgramList.h>
#include <kbr/Window.h>
#include <kitbase/Log.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace orvo {

namespace {

const char* const NOT_INITIALIZED = "Can not call orvo functions before it is initialized.";
const char* const TERMINATED = "Can not call orvo functions after orvo::Terminate; the framework is not started again.";

bool g_initialized = false;
bool g_terminated = false;
// Terminate called from an application callback inside Update (key, drop and
// the other handlers run within the window's event dispatch): the engine and
// its window are still in use, so it takes effect when Update returns.
int g_updateDepth = 0;
bool g_terminateRequested = false;

void TerminateNow();

// Held around every call into the application from Update or from the
// window's event dispatch: the outermost one carries out a Terminate asked
// for within it, once nothing of the engine is in use any more.
class TerminateDeferral
{
public:
    TerminateDeferral() { ++g_updateDepth; }
    ~TerminateDeferral() noexcept(false)
    {
        if (--g_updateDepth == 0 && g_terminateRequested) {
            g_terminateRequested = false;
            TerminateNow();
        }
    }
    TerminateDeferral(const TerminateDeferral&) = delete;
    TerminateDeferral& operator=(const TerminateDeferral&) = delete;
};

} // namespace

// Holds the engine from its first use until orvo::Terminate. Constant-initialised,
// so it is usable before any constructor of this library has run; its destructor
// deletes an engine the application did not terminate.
struct EngineHolder
{
    Engine* engine = nullptr;
    // The engine whose destructor runs, while its state is still whole.
    Engine* dying = nullptr;

    ~EngineHolder() { Destroy(); }
    static void Destroy();
};

EngineHolder g_holder;

void EngineHolder::Destroy()
{
    Engine* held = g_holder.engine;
    g_holder.engine = nullptr;
    // Set first: nothing reached from the engine's destructor may make a new engine.
    g_terminated = true;
    g_holder.dying = held;
    delete held;
}

namespace {

Engine& Guarded()
{
    if (g_terminated)
        throw std::logic_error(TERMINATED);
    if (!g_initialized)
        throw std::logic_error(NOT_INITIALIZED);
    return Engine::Instance();
}

} // namespace

namespace detail {

void RequireInitialized()
{
    Guarded();
}

} // namespace detail

bool InputBlocker::IsShown() const
{
    return panel != nullptr && detail::IsAttached(panel);
}

EngineState::EngineState() = default;
EngineState::~EngineState() = default;

Engine::Engine() = default;
Engine::~Engine()
{
    // The view areas go first, as Terminate does: the state frees the
    // notification table before the view control, and gadgets and areas
    // leave the table when they end.
    if (state.viewControl) {
        for (const std::shared_ptr<Viewarea>& area : state.viewControl->viewareas)
            area->TerminateGadgets();
        state.viewControl->viewareas.clear();
    }
    g_holder.dying = nullptr;
    if (state.window)
        state.window->ObserverRemove(this);
}

Engine* Engine::Existing()
{
    return g_holder.engine != nullptr ? g_holder.engine : g_holder.dying;
}

Engine& Engine::Instance()
{
    if (g_terminated)
        throw std::logic_error(TERMINATED);
    if (g_holder.engine == nullptr)
        g_holder.engine = new Engine();
    return *g_holder.engine;
}

bool Engine::Initialize(const std::string& lookText)
{
    const char* const source = "orvo::Engine::Initialize";
    if (state.assetDirectory.empty()) {
        const std::string message = "Asset directory " + state.assetDirectory + " is invalid.";
        ulog::Fail(message, source);
        detail::ShowMessageBox(detail::MessageBoxKind::ERROR_BOX, "ORVO Initialization Error", message);
        return false;
    }
    if (state.intermediateDirectory.empty())
        orvo::SetIntermediateDirectory("temp/");

    std::unique_ptr<LookParser> look;
    if (!lookText.empty()) {
        try {
            look = std::make_unique<LookParser>(lookText);
        } catch (...) {
            const std::string message = "Errors occurred when parsing look json. See log for more info.";
            ulog::Warn(message, source);
            detail::ShowMessageBox(detail::MessageBoxKind::WARNING_BOX, "ORVO Initialization", message);
            look.reset();
        }
    }

    WindowManager& manager = state.windowManager;
    if (look) {
        manager.initParameters.width = look->window.width;
        manager.initParameters.height = look->window.height;
        manager.initParameters.caption = look->window.caption;
        manager.initParameters.maximized = look->window.maximized;
        manager.initParameters.fullscreen = look->window.fullscreen;
        manager.initParameters.samples = 0;
        manager.initParameters.swapInterval = 0;
    }
    manager.Load();
    manager.x = manager.initParameters.x;
    manager.y = manager.initParameters.y;
    manager.width = manager.initParameters.width;
    manager.height = manager.initParameters.height;
    manager.maximized = manager.initParameters.maximized;

    if (state.window)
        state.window->ObserverRemove(this);
    manager.CreateWindow();
    state.window = manager.window;
    std::setlocale(LC_CTYPE, "C");
    state.window->ObserverRegister(this, 15);
    detail::MakeContextCurrent(*state.window);
    kbr::SetShaderBuildDirectory(state.assetDirectory + "shaders/");
    state.linePrograms = std::make_shared<kbr::ProgramList>();
    LoadLinePrograms();
    detail::SetViewport(state.window->GetWidth(), state.window->GetHeight());

    guiStarted = true;
    const bool guiReady = state.guiSystem.Initialize(state.assetDirectory + "resources/", state.window);
    // The toolkit has loaded modules of its own, which are unloaded before this
    // library; an engine the application did not terminate must be deleted
    // before them, so at an exit handler registered after they came.
    std::atexit([] { EngineHolder::Destroy(); });
    if (!guiReady)
        return false;

    CreateBlockers();
    state.logger = std::make_shared<OrvoLogger>();
    state.logger->Initialize();
    state.resourceRegistry = std::make_unique<ResourceRegistry>();
    state.resourceRegistry->RegisterBuiltins();

    bool optionsEnabled = true;
    tesk::Color3hex background("3D3D3D");
    bool keyShortcutsEnabled = true;
    std::vector<ViewareaLook> looks(1);
    if (look) {
        optionsEnabled = look->optionsEnabled;
        background = look->backgroundColor;
        keyShortcutsEnabled = look->keyShortcutsEnabled;
        if (!look->viewareaLooks.empty())
            looks = look->viewareaLooks;
    }

    state.viewControl = std::make_shared<ViewControl>(state.window, optionsEnabled);
    state.viewControl->logger = state.logger;
    std::vector<ViewareaLook> stored = state.viewControl->LoadLooks();
    if (!stored.empty())
        looks = std::move(stored);

    state.generalOptions =
        std::make_unique<GeneralOptions>(state.viewControl, tesk::Color3b(background), keyShortcutsEnabled);
    state.generalOptions->Load();
    if (state.generalOptions->layoutPreset != 0)
        state.viewControl->ApplyLayoutPreset(state.generalOptions->layoutPreset, looks);
    state.viewControl->SetLooks(looks);
    state.borderLines = BuildBorderLines(looks);
    OnWindowResize(state.window->GetWidth(), state.window->GetHeight());
    // The GUI system took the window's size when it started.
    SendPendingViewResize();
    CheckGpuVersion();
    return true;
}

// The tick count in 100-nanosecond units. A monotonic clock, so that a change
// of the wall clock (NTP, the user) does not hand the frame a step of hours.
static int64_t NowTicks()
{
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
    return std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

float Engine::FrameSeconds(int64_t previousTicks, int64_t now)
{
    int64_t micro = (previousTicks - now) / 10;
    if (micro < 0)
        micro = -micro;
    return static_cast<float>(static_cast<double>(micro) * 1e-6);
}

// The longest an idle frame waits for input: per-frame work (a worker's
// finished import, progress) still runs at least 100 times a second.
constexpr double IDLE_WAIT_SECONDS = 0.010;

void Engine::Update()
{
    kbr::Window& window = *state.window;
    if (window.ShouldClose()) {
        detail::HideWindow(window);
        return;
    }
    // A loop with nothing to draw would otherwise spin a core on polling. The
    // wait ends at the first event, so input is handled as soon as polling
    // would have seen it.
    const bool idle = !m_drewLastFrame && state.generalOptions->optimizedRendering && !state.redraw &&
                      !m_refreshPending && !state.guiSystem.IsDirty();
    m_drewLastFrame = false;
    if (idle)
        window.WaitEvents(IDLE_WAIT_SECONDS);
    else
        window.PollEvents();
    if (g_terminateRequested || window.IsIconified())
        return;
    // After the poll: every observer of a resize has had it by now.
    SendPendingViewResize();
    if (state.windowManager.dirty)
        state.windowManager.Save();
    if (state.generalOptions->dirty)
        state.generalOptions->Save();

    const int64_t now = NowTicks();
    if (!m_clockStarted) {
        m_previousTicks = now;
        m_clockStarted = true;
    }
    const float dt = FrameSeconds(m_previousTicks, now);
    // Copies: an update may add or remove resources.
    const std::vector<std::shared_ptr<Resource>> resources = state.resourceRegistry->GetResources();
    for (const std::shared_ptr<Resource>& resource : resources)
        resource->Update(dt);

    ViewControl& viewControl = *state.viewControl;
    if (viewControl.shadersPending) {
        viewControl.renderSystem->LoadShaders();
        viewControl.shadersPending = false;
    }
    // Copies and ForEach: a gadget's update may add or remove gadgets or areas.
    const std::vector<std::shared_ptr<Viewarea>> areas = viewControl.viewareas;
    for (const std::shared_ptr<Viewarea>& area : areas) {
        // Notifications only mark the list dirty: at most one rebuild a frame.
        GuiResourceInspector& inspector = *area->sidebar->inspector;
        if (inspector.IsDirty()) {
            inspector.Rebuild();
            inspector.ClearDirty();
        }
        area->gadgetManager->ForEach([dt](Gadget& gadget) { gadget.Update(dt); });
    }
    viewControl.SaveLooksIfChanged();
    state.logger->Update(dt);
    state.guiSystem.Update(dt);
    // The time the updates took counts to the next frame.
    m_previousTicks = now;

    if (!state.generalOptions->optimizedRendering || state.guiSystem.IsDirty() || state.redraw || m_refreshPending) {
        state.redraw = false;
        Render();
        m_drewLastFrame = true;
    }
}

void Engine::ReducedFrame()
{
    // May delete this engine when it ends (a Terminate from a handler).
    TerminateDeferral deferral;
    kbr::Window& window = *state.window;
    if (window.ShouldClose()) {
        detail::HideWindow(window);
        return;
    }
    window.PollEvents();
    if (g_terminateRequested || window.IsIconified())
        return;
    const int64_t now = NowTicks();
    if (!m_reducedClockStarted) {
        m_reducedPreviousTicks = now;
        m_reducedClockStarted = true;
    }
    state.guiSystem.Update(FrameSeconds(m_reducedPreviousTicks, now));
    m_reducedPreviousTicks = now;
    if (!state.generalOptions->optimizedRendering || state.guiSystem.IsDirty() || state.redraw || m_refreshPending) {
        state.redraw = false;
        Render();
    }
}

void Engine::Subscribe(const void* owner, int32_t kind, const std::function<void(const void*)>& callback)
{
    state.notifications[kind].push_back(Subscription{owner, callback});
}

void Engine::Unsubscribe(const void* owner)
{
    for (auto& entry : state.notifications) {
        std::vector<Subscription>& list = entry.second;
        for (size_t i = list.size(); i-- > 0;)
            if (list[i].owner == owner)
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void Engine::Notify(int32_t kind, const void* argument)
{
    // Delivery covers the entries present when it began. The list is looked up
    // again for every entry and the callback called from a copy: a callback may
    // subscribe to other kinds, which may grow the table.
    const size_t count = state.notifications[kind].size();
    for (size_t i = 0; i < count; ++i) {
        std::vector<Subscription>& list = state.notifications[kind];
        if (i >= list.size())
            break;
        const std::function<void(const void*)> callback = list[i].callback;
        callback(argument);
    }
}

std::shared_ptr<Viewarea> Engine::GetEventTarget() const
{
    if (!state.viewControl)
        return {};
    for (const std::shared_ptr<Viewarea>& area : state.viewControl->viewareas)
        if (area->ContainsPoint(state.viewControl->mousePosition))
            return area;
    return {};
}

bool Engine::IsTerminateRequested()
{
    return g_terminateRequested;
}

bool Engine::IsBlockerShown() const
{
    return state.autoBlocker.IsShown() || state.userBlocker.IsShown() || state.customDialogBlocker.IsShown();
}

void Engine::OnMouseMove(double x, double y)
{
    // Application handlers run from here may call Terminate: it waits for the
    // end of this call, and may then delete this engine.
    TerminateDeferral deferral;
    ViewControl& viewControl = *state.viewControl;
    viewControl.mousePosition = glm::vec2(static_cast<float>(x), static_cast<float>(y));
    viewControl.cameraController->InjectMouseMove(x, y);
    if (const std::shared_ptr<Viewarea> target = GetEventTarget())
        target->MouseMoved(static_cast<float>(x), static_cast<float>(y));
    state.logger->OnMouseMove(x, y);
}

void Engine::OnMouseDown(int button, int mods)
{
    TerminateDeferral deferral;
    if (const std::shared_ptr<Viewarea> target = GetEventTarget())
        target->MouseButtonPressed(static_cast<MouseButton>(button), ModKeys(mods));
}

void Engine::OnMouseUp(int button, int mods)
{
    TerminateDeferral deferral;
    ViewControl& viewControl = *state.viewControl;
    // A drag ends wherever the button comes up; the camera moved, so the looks are stored again.
    if (viewControl.cameraController->DeactivateArea())
        viewControl.settingsChanged = true;
    if (const std::shared_ptr<Viewarea> target = GetEventTarget())
        target->MouseButtonReleased(static_cast<MouseButton>(button), ModKeys(mods));
}

void Engine::OnMouseWheel(double /*xoffset*/, double yoffset)
{
    TerminateDeferral deferral;
    if (const std::shared_ptr<Viewarea> target = GetEventTarget())
        target->MouseWheel(static_cast<float>(yoffset));
}

void Engine::OnKeyDown(int key, int mods, bool repeat)
{
    TerminateDeferral deferral;
    if (IsBlockerShown() || repeat)
        return;
    const Key code = static_cast<Key>(key);
    const ModKeys modKeys(mods);
    if (code == Key::TAB && state.generalOptions->keyShortcutsEnabled) {
        ShowLayoutSelection();
        state.redraw = true;
    }
    state.viewControl->KeyPressed(code, modKeys);
    if (keyDownCallback)
        keyDownCallback(code, modKeys);
}

void Engine::OnKeyUp(int key, int mods)
{
    TerminateDeferral deferral;
    if (IsBlockerShown())
        return;
    const Key code = static_cast<Key>(key);
    const ModKeys modKeys(mods);
    if (const std::shared_ptr<Viewarea> target = GetEventTarget())
        target->KeyReleased(code, modKeys);
    if (keyUpCallback)
        keyUpCallback(code, modKeys);
}

void Engine::OnWindowRefresh()
{
    // Events arrive only while a frame polls, and that frame ends by drawing
    // when this is set: one drawing per frame, also when the redraw flag or the
    // GUI asks for one too (a window's first frame brings its Expose).
    m_refreshPending = true;
}

void Engine::OnWindowResize(int width, int height)
{
    ViewControl& viewControl = *state.viewControl;
    viewControl.renderSystem->SetFramebufferSize(glm::uvec2(static_cast<unsigned>(width), static_cast<unsigned>(height)));
    viewControl.windowScene->SetViewport(0, 0, width, height);
    // The GUI system observes the window after the engine: while this handler
    // runs, the view areas' canvases and viewports still have the old size,
    // and a gadget placing its overlays now would place them for good on the
    // old one. The gadgets are told once every observer has had the event.
    m_viewResizePending = true;
}

void Engine::SendPendingViewResize()
{
    if (!m_viewResizePending)
        return;
    m_viewResizePending = false;
    // A copy: a gadget's handler may add or remove areas.
    const std::vector<std::shared_ptr<Viewarea>> areas = state.viewControl->viewareas;
    for (const std::shared_ptr<Viewarea>& area : areas)
        area->ViewResized();
}

void Engine::OnFilesDropped(const std::vector<std::string>& paths)
{
    TerminateDeferral deferral;
    if (!IsBlockerShown() && fileDropCallback)
        fileDropCallback(paths);
}

// ---------------------------------------------------------------------------
// Exported functions

bool Initialize(const std::string& look)
{
    const char* const source = "orvo::Initialize";
    if (g_initialized) {
        ulog::Fail("Cannot initialize system again, it was initialized already.", source);
        return false;
    }
    try {
        Engine& engine = Engine::Instance();
        // The GUI toolkit starts once per process: a start-up that failed after
        // reaching it can not be run again.
        if (engine.guiStarted) {
            ulog::Fail("Cannot initialize system again, an earlier attempt failed after starting the GUI system.",
                       source);
            return false;
        }
        g_initialized = engine.Initialize(look);
    } catch (const std::runtime_error& error) {
        ulog::Fail(error.what(), source);
        return false;
    }
    return g_initialized;
}

bool Initialize()
{
    return Initialize(std::string());
}

namespace {

void TerminateNow()
{
    Engine& engine = Guarded();
    if (engine.state.viewControl) {
        for (const std::shared_ptr<Viewarea>& area : engine.state.viewControl->viewareas)
            area->TerminateGadgets();
        engine.state.viewControl->viewareas.clear();
    }
    EngineHolder::Destroy();
}

} // namespace

void Terminate()
{
    Guarded();
    if (g_updateDepth > 0) {
        g_terminateRequested = true;
        return;
    }
    TerminateNow();
}

utils::Version GetVersion()
{
    static const utils::Version version = [] {
        const std::string text = "0.9.0";
        uint32_t parts[3] = {0, 0, 0};
        size_t start = 0;
        for (int i = 0; i < 3 && start <= text.size(); ++i) {
            const size_t dot = text.find('.', start);
            const std::string piece = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            parts[i] = piece.empty() ? 0 : static_cast<uint32_t>(std::stoul(piece));
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
        return utils::Version(parts[0], parts[1], parts[2]);
    }();
    return version;
}

void SetIntermediateDirectory(const std::string& path)
{
    // An empty path stays empty, so that start-up puts the files in "temp/"
    // rather than in the root folder.
    std::string directory = path;
    if (!directory.empty() && directory.back() != '/')
        directory += '/';
    Engine::Instance().state.intermediateDirectory = directory;
    if (directory.empty())
        return;
    if (!std::filesystem::exists(directory))
        std::filesystem::create_directories(directory);
}

void SetAssetDirectory(const std::string& path)
{
    std::error_code error;
    if (path.empty()) {
        // An empty path would mean loading from the root; kept empty instead, so
        // that start-up refuses it with its own message.
        Engine::Instance().state.assetDirectory.clear();
        return;
    }
    if (std::filesystem::is_directory(path, error)) {
        std::string directory = path;
        if (directory.back() != '/' && directory.back() != '\\')
            directory += '/';
        Engine::Instance().state.assetDirectory = directory;
        return;
    }
    ulog::Warn("Specified asset directory does not exist. Assets will not be loaded. Path: " + path,
               "orvo::SetAssetDirectory");
}

const std::string GetAssetDirectory()
{
    const std::string directory = Engine::Instance().state.assetDirectory;
    if (directory.empty())
        ulog::Warn("Asset directory was not set and is empty.", "orvo::SetAssetDirectory");
    return directory;
}

bool IsOpen()
{
    Engine& engine = Guarded();
    return detail::IsWindowVisible(*engine.state.window) && !engine.state.window->ShouldClose();
}

void Update()
{
    Engine& engine = Guarded();
    TerminateDeferral deferral;
    engine.Update();
}

void InstallLogger()
{
    ulog::InstallHandler(Guarded().state.logger);
}

void UninstallLogger()
{
    ulog::UninstallHandler(Guarded().state.logger);
}

OrvoLogger& GetLogger()
{
    return *Guarded().state.logger;
}

void AddResource(const std::shared_ptr<Resource>& resource)
{
    Guarded().state.resourceRegistry->Add(resource);
}

void RemoveAllResources()
{
    Guarded().state.resourceRegistry->RemoveAll();
}

void RemoveResourcesWithPrefix(const std::string& prefix)
{
    Engine& engine = Guarded();
    if (!prefix.empty())
        engine.state.resourceRegistry->RemoveWithPrefix(prefix);
}

namespace {

// The view area of that index; null when there is none.
Viewarea* AreaAt(uint8_t index)
{
    ViewControl* viewControl = Guarded().state.viewControl.get();
    if (viewControl == nullptr || index >= viewControl->viewareas.size())
        return nullptr;
    return viewControl->viewareas[index].get();
}

} // namespace

bool IsAxesVisible(uint8_t viewarea)
{
    const Viewarea* area = AreaAt(viewarea);
    return area != nullptr && area->IsAxesVisible();
}

void SetAxesVisible(uint8_t viewarea, bool visible)
{
    if (Viewarea* area = AreaAt(viewarea))
        area->SetAxesVisible(visible);
}

bool FocusCamera(const ResourceId& id, uint8_t viewarea)
{
    Viewarea* area = AreaAt(viewarea);
    return area != nullptr && area->gadgetManager->FocusCamera(id);
}

bool SelectResource(const ResourceId& id, uint8_t viewarea)
{
    Viewarea* area = AreaAt(viewarea);
    return area != nullptr && area->sidebar->SelectResource(id);
}

void SetSidebarVisible(uint8_t viewarea, bool visible)
{
    if (Viewarea* area = AreaAt(viewarea))
        area->sidebar->SetVisible(visible);
}

void SetCameraAnimatorVisible(uint8_t viewarea, bool visible)
{
    if (Viewarea* area = AreaAt(viewarea)) {
        area->cameraAnimatorVisible = visible;
        area->sidebar->SetToolbarButtonsVisible(area->cameraAnimatorVisible, area->settingsVisible);
    }
}

void SetSettingsVisible(uint8_t viewarea, bool visible)
{
    if (Viewarea* area = AreaAt(viewarea)) {
        area->settingsVisible = visible;
        area->sidebar->SetToolbarButtonsVisible(area->cameraAnimatorVisible, area->settingsVisible);
    }
}

Debugger& Debug()
{
    ResourceRegistry& registry = *Guarded().state.resourceRegistry;
    // After RemoveAllResources the built-in is gone for good.
    const std::shared_ptr<Resource> resource = registry.Get(registry.GetBuiltinId(1));
    auto* debugger = dynamic_cast<Debugger*>(resource.get());
    if (debugger == nullptr) {
        const std::string message = "Can not return orvo::Debugger. Have you initialized ORVO?";
        ulog::Crash(message, "orvo::Debug");
        throw std::runtime_error(message);
    }
    return *debugger;
}

std::vector<ActiveResourceInfo> GetActiveResources()
{
    return Guarded().state.viewControl->GetActiveResources();
}

void SetFileDropCallback(const FileDropCallback& callback)
{
    Guarded().fileDropCallback = callback;
}

void SetKeyDownCallback(const KeyCallback& callback)
{
    Guarded().keyDownCallback = callback;
}

void SetKeyUpCallback(const KeyCallback& callback)
{
    Guarded().keyUpCallback = callback;
}

tesk::Color3b GetBackgroundColor()
{
    return Guarded().state.generalOptions->backgroundColor;
}

kbr::Window& GetWindow()
{
    return *Guarded().state.window;
}

WindowHandle GetWindowHandle()
{
    return detail::GetNativeHandle(*Guarded().state.window);
}

void ShowMessageDialog(DialogClass dialogClass, const std::string& text)
{
    Engine& engine = Guarded();
    // Its reduced frames must not delete the engine under it: a Terminate
    // from a handler takes effect when the call returns.
    TerminateDeferral deferral;
    engine.ShowMessageDialog(dialogClass, text);
}

bool ShowConfirmationDialog(const std::string& text)
{
    Engine& engine = Guarded();
    // Its reduced frames must not delete the engine under it: a Terminate
    // from a handler takes effect when the call returns.
    TerminateDeferral deferral;
    return engine.ShowConfirmationDialog(text);
}

void ShowCustomDialog(CEGUI::Window* window)
{
    Engine& engine = Guarded();
    // Its reduced frames must not delete the engine under it: a Terminate
    // from a handler takes effect when the call returns.
    TerminateDeferral deferral;
    engine.ShowCustomDialog(window);
}

void BlockInput()
{
    Engine& engine = Guarded();
    // Its reduced frames must not delete the engine under it: a Terminate
    // from a handler takes effect when the call returns.
    TerminateDeferral deferral;
    engine.BlockInput();
}

void BlockInputWait(const std::string& text, float progress)
{
    Engine& engine = Guarded();
    // Its reduced frames must not delete the engine under it: a Terminate
    // from a handler takes effect when the call returns.
    TerminateDeferral deferral;
    engine.BlockInputWait(text, progress);
}

void UnblockInput()
{
    Engine& engine = Guarded();
    // Its reduced frames must not delete the engine under it: a Terminate
    // from a handler takes effect when the call returns.
    TerminateDeferral deferral;
    engine.UnblockInput();
}

} // namespace orvo
