#include <orvo/core/GeneralOptions.h>

#include <orvo/core/CameraController.h>
#include <orvo/core/ViewControl.h>

#include <orvo_draw/RenderSystem.h>

#include <cmath>
#include <cstring>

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

namespace {

constexpr uint8_t LAST_ANTI_ALIASING = static_cast<uint8_t>(draw::AntiAliasing::FXAA);
constexpr uint8_t LAST_LAYOUT_PRESET = 4;

bool ReadByte(std::istream& stream, uint8_t& value)
{
    char byte = 0;
    if (!stream.get(byte))
        return false;
    value = static_cast<uint8_t>(byte);
    return true;
}

bool ReadFloat(std::istream& stream, float& value)
{
    unsigned char bytes[4];
    if (!stream.read(reinterpret_cast<char*>(bytes), 4))
        return false;
    const uint32_t bits = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                          static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    std::memcpy(&value, &bits, 4);
    return true;
}

void WriteByte(std::ostream& stream, uint8_t value)
{
    stream.put(static_cast<char>(value));
}

void WriteFloat(std::ostream& stream, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    const char bytes[4] = {static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF),
                           static_cast<char>((bits >> 16) & 0xFF), static_cast<char>((bits >> 24) & 0xFF)};
    stream.write(bytes, 4);
}

// A flag byte other than 0 or 1 is damage, not a setting.
bool ReadFlag(std::istream& stream, bool& ended, bool& value)
{
    uint8_t byte = 0;
    if (!ReadByte(stream, byte)) {
        ended = true;
        return false;
    }
    if (byte > 1)
        return false;
    value = byte == 1;
    return true;
}

} // namespace

// Field by field: a file that ends early keeps the later fields' values. A
// value outside its range is skipped and the field keeps its value: an
// unknown anti-aliasing method would reach the render system, a non-finite
// sensitivity would turn every drag into NaN, and a preset past the last one
// would leave the window without a view area. The fields the file always
// carries mark the options changed, so the first frame writes them back whole.
bool GeneralOptions::ReadFromStream(std::istream& stream)
{
    uint8_t antiAliasing = 0;
    if (!ReadByte(stream, antiAliasing))
        return true;
    if (antiAliasing <= LAST_ANTI_ALIASING)
        renderSystem->SetAntiAliasingMethod(static_cast<draw::AntiAliasing>(antiAliasing));
    dirty = true;

    bool ended = false;
    bool white = whiteBackground;
    if (ReadFlag(stream, ended, white) && white != whiteBackground) {
        whiteBackground = white;
        renderSystem->SetBackgroundColor(whiteBackground ? tesk::Color3f(tesk::Color3b(255, 255, 255))
                                                         : tesk::Color3f(backgroundColor));
        dirty = true;
    }
    if (ended)
        return true;

    float sensitivity = 0.0f;
    if (!ReadFloat(stream, sensitivity))
        return true;
    if (std::isfinite(sensitivity))
        cameraController->SetMouseSensitivity(sensitivity);
    dirty = true;

    bool optimized = optimizedRendering;
    if (ReadFlag(stream, ended, optimized) && optimized != optimizedRendering) {
        optimizedRendering = optimized;
        dirty = true;
    }
    if (ended)
        return true;

    bool shortcuts = keyShortcutsEnabled;
    if (ReadFlag(stream, ended, shortcuts) && shortcuts != keyShortcutsEnabled) {
        keyShortcutsEnabled = shortcuts;
        dirty = true;
    }
    if (ended)
        return true;

    uint8_t preset = 0;
    if (ReadByte(stream, preset))
        layoutPreset = preset <= LAST_LAYOUT_PRESET ? preset : 0;
    return true;
}

void GeneralOptions::WriteToStream(std::ostream& stream)
{
    WriteByte(stream, static_cast<uint8_t>(renderSystem->GetAntiAliasingMethod()));
    WriteByte(stream, whiteBackground ? 1 : 0);
    WriteFloat(stream, cameraController->GetCameraSensitivity());
    WriteByte(stream, optimizedRendering ? 1 : 0);
    WriteByte(stream, keyShortcutsEnabled ? 1 : 0);
    WriteByte(stream, layoutPreset);
}

std::string GeneralOptions::GetFileName()
{
    return "options.bin";
}

uint32_t GeneralOptions::GetVersion()
{
    return 2;
}

} // namespace orvo
