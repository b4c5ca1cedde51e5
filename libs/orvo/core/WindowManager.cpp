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

namespace {

bool ReadInt(std::istream& stream, int32_t& value)
{
    unsigned char bytes[4];
    if (!stream.read(reinterpret_cast<char*>(bytes), 4))
        return false;
    value = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                 static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    return true;
}

void WriteInt(std::ostream& stream, int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    const char bytes[4] = {static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF),
                           static_cast<char>((bits >> 16) & 0xFF), static_cast<char>((bits >> 24) & 0xFF)};
    stream.write(bytes, 4);
}

} // namespace

// A body that ends early keeps the built-in values for what is missing. A
// size that is not positive is damage (a window can not open that small), and
// the whole body goes with it, position included; a maximised byte other
// than 0 or 1 counts as not maximised.
bool WindowManager::ReadFromStream(std::istream& stream)
{
    int32_t stored[4] = {100, 100, 1600, 700};
    bool storedMaximized = false;
    bool complete = true;
    for (int32_t& value : stored)
        if (complete && !ReadInt(stream, value))
            complete = false;
    char byte = 0;
    if (complete && stream.get(byte))
        storedMaximized = static_cast<uint8_t>(byte) == 1;
    if (stored[2] <= 0 || stored[3] <= 0)
        return false;
    initParameters.x = stored[0];
    initParameters.y = stored[1];
    initParameters.width = stored[2];
    initParameters.height = stored[3];
    initParameters.maximized = storedMaximized;
    return true;
}

void WindowManager::WriteToStream(std::ostream& stream)
{
    WriteInt(stream, x);
    WriteInt(stream, y);
    WriteInt(stream, width);
    WriteInt(stream, height);
    const char tail[4] = {static_cast<char>(maximized ? 1 : 0), 0, 0, 0};
    stream.write(tail, 4);
}

void WindowManager::OnWindowMove(int /*x*/, int /*y*/)
{
    // Asked of the window rather than taken from the event: the position the
    // next start opens the window at is the client area's.
    const glm::ivec2 position = window->GetPosition();
    x = position.x;
    y = position.y;
    dirty = true;
}

void WindowManager::OnWindowResize(int /*width*/, int /*height*/)
{
    // An iconified window reports 0 x 0 on some platforms; stored, it would
    // make the next start throw the whole file away. The size before it stays.
    const glm::ivec2 size = window->GetUnscaledResolution();
    if (size.x <= 0 || size.y <= 0)
        return;
    maximized = window->IsMaximized();
    width = size.x;
    height = size.y;
    dirty = true;
}

std::string WindowManager::GetFileName()
{
    return "window.bin";
}

uint32_t WindowManager::GetVersion()
{
    return 0;
}

} // namespace orvo
