#include <orvo/core/WindowManager.h>

#include <orvo/core/Orvo.h>

namespace orvo {

namespace {

std::string VersionText(const utils::Version& version)
{
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
}

} // namespace

WindowManager::WindowManager()
{
    initParameters.width = 640;
    initParameters.height = 480;
    initParameters.minWidth = 600;
    initParameters.minHeight = 300;
    initParameters.maximized = false;
    initParameters.caption = "ORVO v" + VersionText(orvo::GetVersion());
    initParameters.samples = 0;
    initParameters.swapInterval = 0;
    initParameters.x = 100;
    initParameters.y = 100;
    initParameters.fullscreen = false;
}

void WindowManager::CreateWindow()
{
    window = std::make_shared<kbr::Window>(initParameters);
    window->ObserverRegister(this, 15);
}

// The body of "window.bin" comes with the window manager's own settings; until
// then nothing is read back and nothing marks the file changed.
bool WindowManager::ReadFromStream(std::istream& /*stream*/)
{
    return false;
}

void WindowManager::WriteToStream(std::ostream& /*stream*/) {}

std::string WindowManager::GetFileName()
{
    return "window.bin";
}

uint32_t WindowManager::GetVersion()
{
    return 0;
}

} // namespace orvo
