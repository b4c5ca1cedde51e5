#pragma once

// The framework's entry points. An application names its asset and
// intermediate directories, calls Initialize once, registers resources and
// callbacks, calls Update once per frame while IsOpen, and ends with Terminate.
// Every function runs on the one thread that runs the frame loop.

#include <orvo/orvo_export.h>

#include <kitbase/Version.h>
#include <tesk/core/Color.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace CEGUI {
class Window;
}

namespace kbr {
class Window;
}

namespace orvo {

class Debugger;
class OrvoLogger;
class Resource;
struct ResourceId;

// The window library's key codes (GLFW numbering), passed on unchanged; only
// the keys the framework itself reacts to are named.
enum class Key : int32_t
{
    ENTER = 257,
    TAB = 258,
    R = 82,
    S = 83,
    HOME = 268,
    F11 = 300,
};

// The window library's mouse buttons.
enum class MouseButton : int32_t
{
    LEFT = 0,
    RIGHT = 1,
    MIDDLE = 2,
};

// The low byte of the window library's modifier bits.
struct ORVO_EXPORT ModKeys
{
    static constexpr uint8_t SHIFT = 1;
    static constexpr uint8_t CONTROL = 2;
    static constexpr uint8_t ALT = 4;
    static constexpr uint8_t SUPER = 8;

    uint8_t bits = 0;

    ModKeys() = default;
    explicit ModKeys(int mods) : bits(static_cast<uint8_t>(mods & 0xFF)) {}

    bool IsShift() const { return (bits & SHIFT) != 0; }
    bool IsControl() const { return (bits & CONTROL) != 0; }
    bool IsAlt() const { return (bits & ALT) != 0; }
    bool IsSuper() const { return (bits & SUPER) != 0; }
};

// 0 or 1 passed along a view area's gadgets; once a gadget returns 1 the later
// gadgets receive 1.
using EventStatus = uint8_t;

// Kinds of the engine's notifications; each passes the argument named.
enum EngineEventKind : int32_t
{
    // const orvo::ResourceId* of a resource registered for the first time
    RESOURCE_ADDED = 0,
    // const orvo::ResourceId* of a resource replaced, or whose gadgets must be rebuilt
    RESOURCE_CHANGED = 1,
    // const orvo::ResourceId* of a resource about to leave the registry
    RESOURCE_REMOVED = 2,
    // const orvo::GadgetManager* that has just created a gadget
    GADGET_CREATED = 3,
    // const orvo::ResourceId* of the gadget whose generated GUI changed a value
    GUI_VALUE_CHANGED = 4,
};

// The native handle of the framework's window (the X11 window id here), kept
// opaque so that no window-system header is needed to hold it.
enum class WindowHandle : std::uintptr_t
{
};

// The kind of a message dialog, shown in its title. Other values keep the
// title of the previous message dialog.
enum class DialogClass : int32_t
{
    INFORMATION = 0,
    WARNING = 1,
    ERROR = 2,
};

// One gadget of one view area, as orvo::GetActiveResources lists them.
struct ORVO_EXPORT ActiveResourceInfo
{
    // empty when no resource is registered under the gadget's id
    std::shared_ptr<Resource> resource;
    uint32_t viewareaId = 0;
    // the resource is the one selected in that area's sidebar
    bool selected = false;
};

using FileDropCallback = std::function<void(const std::vector<std::string>&)>;
using KeyCallback = std::function<void(const Key&, const ModKeys&)>;

// Usable before Initialize: Initialize, GetVersion, SetIntermediateDirectory,
// SetAssetDirectory, GetAssetDirectory. Every other function throws
// std::logic_error before a successful Initialize and after Terminate.
ORVO_EXPORT bool Initialize(const std::string& look);
ORVO_EXPORT bool Initialize();
ORVO_EXPORT void Terminate();
ORVO_EXPORT utils::Version GetVersion();
ORVO_EXPORT void SetIntermediateDirectory(const std::string& path);
ORVO_EXPORT void SetAssetDirectory(const std::string& path);
ORVO_EXPORT const std::string GetAssetDirectory();
ORVO_EXPORT bool IsOpen();
ORVO_EXPORT void Update();
ORVO_EXPORT void InstallLogger();
ORVO_EXPORT void UninstallLogger();
ORVO_EXPORT OrvoLogger& GetLogger();
ORVO_EXPORT void AddResource(const std::shared_ptr<Resource>& resource);
ORVO_EXPORT void RemoveAllResources();
ORVO_EXPORT void RemoveResourcesWithPrefix(const std::string& prefix);
ORVO_EXPORT void SetFileDropCallback(const FileDropCallback& callback);
ORVO_EXPORT void SetKeyDownCallback(const KeyCallback& callback);
ORVO_EXPORT void SetKeyUpCallback(const KeyCallback& callback);
ORVO_EXPORT tesk::Color3b GetBackgroundColor();
ORVO_EXPORT kbr::Window& GetWindow();
ORVO_EXPORT WindowHandle GetWindowHandle();

// Modal: each runs reduced frames (events and the GUI only; resources and
// gadgets wait) until answered or until the window is asked to close. Texts
// are UTF-8.
ORVO_EXPORT void ShowMessageDialog(DialogClass dialogClass, const std::string& text);
// True for "Yes"; false for "No" and when the window is asked to close first.
ORVO_EXPORT bool ShowConfirmationDialog(const std::string& text);
// Shows the application's window over a blocker until the window hides itself;
// it is then detached, not destroyed.
ORVO_EXPORT void ShowCustomDialog(CEGUI::Window* window);
// Not modal: the user blocker stops input until UnblockInput; BlockInputWait
// adds the loading screen with the text and, for a progress above 0, a bar.
// Each draws a frame at once.
ORVO_EXPORT void BlockInput();
ORVO_EXPORT void BlockInputWait(const std::string& text, float progress);
ORVO_EXPORT void UnblockInput();
// The functions below take a view area's index; an index without an area
// gives false or does nothing.
ORVO_EXPORT bool IsAxesVisible(uint8_t viewarea);
ORVO_EXPORT void SetAxesVisible(uint8_t viewarea, bool visible);
ORVO_EXPORT bool FocusCamera(const ResourceId& id, uint8_t viewarea);
ORVO_EXPORT bool SelectResource(const ResourceId& id, uint8_t viewarea);
ORVO_EXPORT void SetSidebarVisible(uint8_t viewarea, bool visible);
ORVO_EXPORT void SetCameraAnimatorVisible(uint8_t viewarea, bool visible);
ORVO_EXPORT void SetSettingsVisible(uint8_t viewarea, bool visible);
// The built-in debugger; throws std::runtime_error when it is not registered.
ORVO_EXPORT Debugger& Debug();
// Every view area's gadgets, areas in order, gadgets in identifier order.
ORVO_EXPORT std::vector<ActiveResourceInfo> GetActiveResources();

} // namespace orvo
