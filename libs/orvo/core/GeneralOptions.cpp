#include <orvo/core/GeneralOptions.h>

#include <orvo/core/ViewControl.h>

#include <orvo_draw/RenderSystem.h>

namespace orvo {

GeneralOptions::GeneralOptions(const std::shared_ptr<ViewControl>& viewControl_, const tesk::Color3b& backgroundColor_,
                               bool keyShortcutsEnabled_)
    : renderSystem(viewControl_->renderSystem),
      cameraController(viewControl_->cameraController),
      viewControl(viewControl_),
      backgroundColor(backgroundColor_),
      keyShortcutsEnabled(keyShortcutsEnabled_)
{
    renderSystem->SetBackgroundColor(tesk::Color3f(backgroundColor));
    dirty = true;
}

// The body of "options.bin" comes with the options' own settings: until then
// the file is the version alone, which keeps every value, as a short file does.
bool GeneralOptions::ReadFromStream(std::istream& /*stream*/)
{
    return true;
}

void GeneralOptions::WriteToStream(std::ostream& /*stream*/) {}

std::string GeneralOptions::GetFileName()
{
    return "options.bin";
}

uint32_t GeneralOptions::GetVersion()
{
    return 2;
}

} // namespace orvo
