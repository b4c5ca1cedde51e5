#pragma once

#include <orvo/core/FileStorage.h>
#include <orvo/orvo_export.h>

#include <kbr/Window.h>
#include <kbr/WindowEventObserver.h>

#include <memory>

namespace orvo {

// Holds the framework window's creation parameters and, once made, the window;
// follows its position, size and maximised state for "window.bin". Embedded in
// the engine; used on the engine's thread.
class ORVO_EXPORT WindowManager : public kbr::WindowEventObserver, public FileStorage
{
public:
    WindowManager();

    // Makes the window from initParameters, stores it and observes it.
    void CreateWindow();

    bool ReadFromStream(std::istream& stream) override;
    void WriteToStream(std::ostream& stream) override;
    std::string GetFileName() override;
    uint32_t GetVersion() override;

    // The window's position and size (not the events' values), marking the file changed.
    void OnWindowMove(int movedX, int movedY) override;
    void OnWindowResize(int newWidth, int newHeight) override;

    int32_t x = 100;
    int32_t y = 100;
    int32_t width = 1600;
    int32_t height = 700;
    bool maximized = false;
    kbr::Window::InitParameters initParameters;
    std::shared_ptr<kbr::Window> window;
};

} // namespace orvo
