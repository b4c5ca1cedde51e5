#pragma once

#include <kbr/ProgramList.h>
#include <kbr/WindowEventObserver.h>
#include <zelm/zelm_export.h>

#include <cstdint>
#include <memory>
#include <string>

namespace CEGUI {
class GUIContext;
class OpenGL3Renderer;
class Window;
} // namespace CEGUI

namespace kbr {
class FrameBuffer;
class Window;
} // namespace kbr

namespace zelm {

// Runs the GUI toolkit inside a kbr::Window: loads the "DarkOrvo" scheme,
// registers this library's widget classes, forwards the window's input to the
// toolkit's default context and composites the GUI, drawn into a frame buffer
// of its own, over whatever the window shows. The engine owns the one instance
// a process may have (the toolkit and its logger are process-wide); every call
// runs on the thread whose OpenGL context the window made current.
// Update, IsDirty, Draw, GetContext and GetRoot need a successful Initialize.
class ZELM_EXPORT GuiSystem : public kbr::WindowEventObserver
{
public:
    // Routes the toolkit's log into ulog. Lives until the process ends.
    class LoggerProxy;

    // Touches neither OpenGL nor the toolkit.
    GuiSystem();
    // Tears the toolkit down (every toolkit window goes with it) and leaves the window.
    ~GuiSystem();
    GuiSystem(const GuiSystem&) = delete;
    GuiSystem& operator=(const GuiSystem&) = delete;

    // resourceDir ends with a path separator. False, with the reason logged,
    // when the scheme cannot be read; other toolkit exceptions reach the caller.
    // Called once.
    bool Initialize(const std::string& resourceDir, std::shared_ptr<kbr::Window> window);
    // Seconds since the last frame, to the toolkit and to the default context.
    void Update(float seconds);
    // True when the GUI must be drawn again.
    bool IsDirty();
    // Renders the GUI and blends it over the current draw buffer. Leaves depth
    // testing and blending off.
    void Draw();
    CEGUI::GUIContext* GetContext();
    CEGUI::Window* GetRoot();

protected:
    // The toolkit receives each event; none reports whether the GUI used it,
    // so the window's other observers see every event too.
    void OnMouseMove(double x, double y) override;
    void OnMouseDown(int button, int mods) override;
    void OnMouseUp(int button, int mods) override;
    void OnMouseWheel(double xoffset, double yoffset) override;
    void OnCharacter(char c) override;
    void OnKeyDown(int key, int mods, bool repeat) override;
    void OnKeyUp(int key, int mods) override;
    void OnWindowResize(int width, int height) override;
    void OnContentScale(float x, float y) override;

private:
    bool InitializeCegui(const std::string& resourceDir);
    void InitializeLogging();
    void UpdateFramebuffer();

    // In the window's own units; zero until start-up.
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    kbr::ProgramList m_programs;
    std::shared_ptr<kbr::FrameBuffer> m_framebuffer;
    // Owned by the toolkit; whether it is set decides how the toolkit goes down.
    CEGUI::OpenGL3Renderer* m_renderer = nullptr;
    CEGUI::GUIContext* m_context = nullptr;
    CEGUI::Window* m_root = nullptr;
    std::shared_ptr<kbr::Window> m_window;
};

} // namespace zelm
