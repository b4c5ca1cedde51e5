#pragma once

#include <orvo/core/FileStorage.h>
#include <orvo/orvo_export.h>

#include <tesk/core/Color.h>

#include <memory>

namespace orvo::draw {
class RenderSystem;
}

namespace orvo {

class CameraController;
class ViewControl;

// The framework's general options, stored in "options.bin". Owned by the engine.
class ORVO_EXPORT GeneralOptions : public FileStorage
{
public:
    // Sets the render system's background colour and marks the file changed.
    GeneralOptions(const std::shared_ptr<ViewControl>& viewControl, const tesk::Color3b& backgroundColor,
                   bool keyShortcutsEnabled);

    bool ReadFromStream(std::istream& stream) override;
    void WriteToStream(std::ostream& stream) override;
    std::string GetFileName() override;
    uint32_t GetVersion() override;

    std::shared_ptr<draw::RenderSystem> renderSystem;
    std::shared_ptr<CameraController> cameraController;
    std::shared_ptr<ViewControl> viewControl;
    tesk::Color3b backgroundColor;
    bool whiteBackground = false;
    bool optimizedRendering = true;
    bool keyShortcutsEnabled = true;
    // 0 none, 1 to 4 one of the view control's layout presets
    uint8_t layoutPreset = 0;
};

} // namespace orvo
