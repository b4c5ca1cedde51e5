#pragma once

#include <orvo/core/Orvo.h>
#include <orvo/core/ViewareaLook.h>
#include <orvo/core/WindowManager.h>
#include <orvo/orvo_export.h>

#include <ZELM/src/GuiSystem.h>
#include <kbr/WindowEventObserver.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace CEGUI {
class Window;
}

namespace kbr {
class ArrayObject;
class ProgramList;
class Window;
} // namespace kbr

namespace orvo {

class GeneralOptions;
class OrvoLogger;
class ResourceRegistry;
class ViewControl;
class Viewarea;

// A full-window panel that stops GUI input from reaching what lies below; it
// shows while the panel is attached to its parent (the GUI root).
struct ORVO_EXPORT InputBlocker
{
    CEGUI::Window* panel = nullptr;
    CEGUI::Window* parent = nullptr;

    bool IsShown() const;
    // Attaches the content (when given) to the panel, then the panel to its parent.
    void Show(CEGUI::Window* content);
    // Detaches the panel's content, which lives on for its owner, then the panel.
    void Hide();
};

// One entry of the notification table; owner only identifies the subscriber.
struct Subscription
{
    const void* owner = nullptr;
    std::function<void(const void*)> callback;
};

// What the engine owns, destroyed in reverse order of the members: the GL
// objects first while the window and its context still exist, the window last.
struct ORVO_EXPORT EngineState
{
    EngineState();
    ~EngineState();
    EngineState(const EngineState&) = delete;
    EngineState& operator=(const EngineState&) = delete;

    WindowManager windowManager;
    std::shared_ptr<kbr::Window> window;
    std::unique_ptr<ResourceRegistry> resourceRegistry;
    zelm::GuiSystem guiSystem;
    std::shared_ptr<ViewControl> viewControl;
    std::shared_ptr<OrvoLogger> logger;
    std::string assetDirectory;
    std::string intermediateDirectory;
    // Set by anyone who needs the next frame drawn; cleared by the frame that draws.
    bool redraw = true;
    InputBlocker autoBlocker;
    InputBlocker userBlocker;
    InputBlocker customDialogBlocker;
    CEGUI::Window* layoutSelection = nullptr;
    CEGUI::Window* loadingScreen = nullptr;
    CEGUI::Window* confirmationWindow = nullptr;
    CEGUI::Window* messageWindow = nullptr;
    bool confirmationResult = false;
    bool dialogAnswered = false;
    std::unordered_map<int32_t, std::vector<Subscription>> notifications;
    std::unique_ptr<GeneralOptions> generalOptions;
    std::shared_ptr<kbr::ProgramList> linePrograms;
    std::shared_ptr<kbr::ArrayObject> borderLines;
};

// The process-wide framework object behind the exported functions: owns the
// window, the GUI, the view control, the registry, the settings and the
// notification table. Made on first use by Instance; everything runs on the
// thread that calls the exported functions, without locks.
class ORVO_EXPORT Engine final : public kbr::WindowEventObserver
{
public:
    // Creates the engine on first use. After orvo::Terminate it throws
    // std::logic_error instead of making a second engine.
    static Engine& Instance();
    // The engine while it exists and its state is whole; null before the
    // first Instance and from the end of its destructor's own steps on.
    // Never creates one and never throws: for destructors.
    static Engine* Existing();

    // The start-up sequence; false when a step fails (reported there).
    bool Initialize(const std::string& lookText);
    // One full frame.
    void Update();
    // Polls events and updates and draws the GUI only, for modal waits.
    void ReducedFrame();
    // Draws and presents one frame.
    void Render();
    void CheckGpuVersion();
    void ShowLayoutSelection();

    // The framework's own screens (the exported functions of the same names).
    void ShowMessageDialog(DialogClass dialogClass, const std::string& text);
    bool ShowConfirmationDialog(const std::string& text);
    void ShowCustomDialog(CEGUI::Window* window);
    void BlockInput();
    void BlockInputWait(const std::string& text, float progress);
    void UnblockInput();

    void Subscribe(const void* owner, int32_t kind, const std::function<void(const void*)>& callback);
    void Unsubscribe(const void* owner);
    void Notify(int32_t kind, const void* argument);

    // The first view area whose viewport holds the stored mouse position; empty when none.
    std::shared_ptr<Viewarea> GetEventTarget() const;
    bool IsBlockerShown() const;
    // A Terminate asked for by a handler, waiting for the end of the call that runs the handler.
    static bool IsTerminateRequested();

    // Two floats per vertex (window fractions, y down), 8 vertices per look.
    static std::vector<float> BuildBorderVertices(const std::vector<ViewareaLook>& looks);
    // The vertex array of the borders of these looks, bound to nothing afterwards.
    static std::shared_ptr<kbr::ArrayObject> BuildBorderLines(const std::vector<ViewareaLook>& looks);

    FileDropCallback fileDropCallback;
    KeyCallback keyUpCallback;
    KeyCallback keyDownCallback;
    EngineState state;

    // Whether start-up has once reached the GUI system, which a process starts only once.
    bool guiStarted = false;

protected:
    void OnMouseMove(double x, double y) override;
    void OnMouseDown(int button, int mods) override;
    void OnMouseUp(int button, int mods) override;
    void OnMouseWheel(double xoffset, double yoffset) override;
    void OnKeyDown(int key, int mods, bool repeat) override;
    void OnKeyUp(int key, int mods) override;
    void OnWindowRefresh() override;
    void OnWindowResize(int width, int height) override;
    void OnFilesDropped(const std::vector<std::string>& paths) override;

private:
    friend struct EngineHolder;
    Engine();
    ~Engine();

    void LoadLinePrograms();
    void CreateBlockers();
    // Shows the dialog window in the auto blocker and runs reduced frames until
    // it is answered or the window is asked to close.
    void RunModalDialog(CEGUI::Window* dialog, const std::string& text);
    void BuildLayoutSelection();
    void ChooseLayout(uint8_t preset);
    void DrawBorders();
    // Tells every view area's gadgets of a window resize that came since.
    void SendPendingViewResize();
    // Whole microseconds between two tick counts (100 ns units), in seconds.
    static float FrameSeconds(int64_t previousTicks, int64_t now);

    int64_t m_previousTicks = 0;
    bool m_clockStarted = false;
    int64_t m_reducedPreviousTicks = 0;
    bool m_reducedClockStarted = false;
    // The window system asked for the window to be drawn again (an Expose).
    bool m_refreshPending = false;
    // The window was resized and the view areas' gadgets have not been told.
    bool m_viewResizePending = false;
    // Whether the previous Update drew; a frame after one that did not may
    // wait for input instead of polling.
    bool m_drewLastFrame = true;
};

namespace detail {

// A native box requested by the framework, as shown or, in log-only mode, as recorded.
enum class MessageBoxKind
{
    ERROR_BOX,
    WARNING_BOX,
};

struct MessageBoxRequest
{
    MessageBoxKind kind;
    std::string caption;
    std::string text;
};

// A task-modal native box: waits until it is closed. Only logged (and
// recorded) when there is no display, no zenity, or ORVO_MESSAGE_BOX_LOG_ONLY is set.
ORVO_EXPORT void ShowMessageBox(MessageBoxKind kind, const std::string& caption, const std::string& text);
// The boxes requested so far in this process, oldest first.
ORVO_EXPORT std::vector<MessageBoxRequest> GetMessageBoxRequests();

} // namespace detail

} // namespace orvo
