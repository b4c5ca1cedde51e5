/*
 * Parses the look document with jansson into the window settings, the view area looks and each
 * view's resource looks. Every value is read under the root key "orvo". Each key is first checked
 * for its JSON type, and a key of the wrong type is ignored, so the field keeps its default. The
 * constructor does all the reading. It owns the parsed root, which the destructor releases; if
 * parsing throws, the root is released before the exception leaves the constructor.
 */
#include <orvo/core/LookParser.h>

#include <orvo/core/Orvo.h>
#include <orvo/gui/CompositeParsing.h>

#include <kitbase/Log.h>

#include <jansson.h>

#include <cmath>
#include <exception>
#include <limits>

namespace orvo {

namespace {

// The parsed document, or null after a logged failure ("<string> - " and
// jansson's text for a text that is not JSON).
json_t* ReadJsonString(const std::string& text)
{
    // json_loads fills this only on failure, with where the text broke and why.
    json_error_t error;
    json_t* root = json_loads(text.c_str(), 0, &error);
    if (root == nullptr)
        ulog::Fail(std::string(error.source) + " - " + error.text, "ReadJsonString");
    return root;
}

// The checks: true when the key exists with that JSON type. A key of another
// type is then ignored exactly as a missing one.
bool HasString(json_t* object, const char* key)
{
    // JSON_VALIDATE_ONLY checks the format without storing anything. "s" without "?" makes the key
    // required, so a missing key fails just as a wrong type does.
    return json_unpack_ex(object, nullptr, JSON_VALIDATE_ONLY, "{s:s}", key) == 0;
}

bool HasBool(json_t* object, const char* key)
{
    return json_unpack_ex(object, nullptr, JSON_VALIDATE_ONLY, "{s:b}", key) == 0;
}

bool HasInt(json_t* object, const char* key)
{
    // For example, {"width": "640"} fails here, and the window width stays 640.
    return json_unpack_ex(object, nullptr, JSON_VALIDATE_ONLY, "{s:i}", key) == 0;
}

// "F" takes integers and reals alike; "f" refuses an integer, and the document
// may well write "grid-units": 2.
bool HasNumber(json_t* object, const char* key)
{
    return json_unpack_ex(object, nullptr, JSON_VALIDATE_ONLY, "{s:F}", key) == 0;
}

// The reads, each after its check. A string points into the document, so it
// is copied before the document goes.
void ReadString(json_t* object, const char* key, std::string& value)
{
    if (!HasString(object, key))
        return;
    const char* text = nullptr;
    // "s?" would accept a missing key, but HasString has already made sure the key exists.
    if (json_unpack(object, "{s?:s}", key, &text) == 0 && text != nullptr)
        value = text;
}

void ReadBool(json_t* object, const char* key, bool& value)
{
    int flag = 0;
    if (HasBool(object, key) && json_unpack(object, "{s?:b}", key, &flag) == 0)
        value = flag != 0;
}

void ReadInt(json_t* object, const char* key, int32_t& value)
{
    int number = 0;
    if (HasInt(object, key) && json_unpack(object, "{s?:i}", key, &number) == 0)
        value = number;
}

// A number beyond the float range is ignored like a key of the wrong type:
// converting it is undefined, and an infinite spacing is no grid.
void ReadFloat(json_t* object, const char* key, float& value)
{
    double number = 0.0;
    // For example, 1e40 is past the float maximum of about 3.4e38, so the field keeps its old
    // value.
    if (HasNumber(object, key) && json_unpack(object, "{s?:F}", key, &number) == 0 &&
        std::fabs(number) <= static_cast<double>(std::numeric_limits<float>::max()))
        value = static_cast<float>(number);
}

uint32_t GridModeFromText(const std::string& text)
{
    // Case-sensitive: "XY", the empty string and any other text give 0.
    if (text == "xy")
        return 1;
    if (text == "yz")
        return 2;
    if (text == "zx")
        return 3;
    return 0;
}

} // namespace

WindowLook::WindowLook()
{
    // With version 2.1.0, for example, the caption is "ORVO v2.1.0".
    const utils::Version version = GetVersion();
    caption = "ORVO v" + std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
              std::to_string(version.patch);
}

LookParser::LookParser(const std::string& text)
{
    const char* const source = "orvo::LookParser";
    m_root = ReadJsonString(text);
    // A root that is not an object, or one without "orvo", leaves this null. The HasString check
    // below then fails on it, and the constructor throws.
    m_orvo = m_root != nullptr ? json_object_get(m_root, "orvo") : nullptr;
    if (m_orvo == nullptr)
        ulog::Fail("Key orvo is not defined", source);

    // The destructor does not run for a constructor that throws.
    try {
        if (!HasString(m_orvo, "version")) {
            ulog::Fail("Look file version is not defined", source);
            throw std::exception();
        }
        std::string version;
        ReadString(m_orvo, "version", version);
        // Any other version is only logged, and the rest of the document is still read.
        if (version != "1.0")
            ulog::Fail("Version" + version + " not supported", source);

        ReadString(m_orvo, "caption", window.caption);
        ReadBool(m_orvo, "maximized", window.maximized);
        ReadBool(m_orvo, "fullscreen", window.fullscreen);
        ReadInt(m_orvo, "width", window.width);
        ReadInt(m_orvo, "height", window.height);
        ReadBool(m_orvo, "options-enabled", optionsEnabled);
        ReadViewareaLooks();
        std::string background;
        if (HasString(m_orvo, "background")) {
            ReadString(m_orvo, "background", background);
            backgroundColor = background.c_str();
        }
        ReadBool(m_orvo, "key-shortcuts-enabled", keyShortcutsEnabled);
    } catch (...) {
        json_decref(m_root);
        m_root = nullptr;
        throw;
    }
}

LookParser::~LookParser()
{
    json_decref(m_root);
}

void LookParser::ReadViewareaLooks()
{
    const char* const source = "orvo::LookParser::ReadViewareaLooks";
    // Without "views" no look is added; the vector stays empty.
    json_t* views = json_object_get(m_orvo, "views");
    if (views == nullptr)
        return;
    // json_array_size is 0 for anything but an array.
    for (size_t i = 0; i < json_array_size(views); ++i) {
        json_t* view = json_array_get(views, i);
        if (view == nullptr)
            return;
        viewareaLooks.emplace_back();
        ViewareaLook& look = viewareaLooks.back();

        if (!HasString(view, "position")) {
            ulog::Fail("Key position is required", source);
            return;
        }
        std::string text;
        ReadString(view, "position", text);
        const CEGUI::UVector2 position = StringToCompositePosition(text);
        // Packed as (x scale, x offset, y scale, y offset). For example, an x of {0.5, 10} and a y
        // of {0, 0} give (0.5, 10, 0, 0).
        look.position = glm::vec4(position.d_x.d_scale, position.d_x.d_offset, position.d_y.d_scale,
                                  position.d_y.d_offset);

        if (!HasString(view, "size")) {
            ulog::Fail("Key size is required", source);
            return;
        }
        text.clear();
        ReadString(view, "size", text);
        const CEGUI::USize size = StringToCompositeSize(text);
        // Packed in the same order as the position: width scale, width offset, height scale,
        // height offset.
        look.size =
            glm::vec4(size.d_width.d_scale, size.d_width.d_offset, size.d_height.d_scale, size.d_height.d_offset);

        ReadBool(view, "sidebar-enabled", look.sidebarEnabled);
        ReadBool(view, "sidebar-visible", look.sidebarVisible);
        ReadBool(view, "axes", look.axes);
        ReadBool(view, "enable-camera-animator", look.enableCameraAnimator);
        ReadBool(view, "enable-settings", look.enableSettings);
        if (HasString(view, "grid-mode")) {
            text.clear();
            ReadString(view, "grid-mode", text);
            look.gridMode = GridModeFromText(text);
        }
        ReadFloat(view, "grid-units", look.gridUnits);

        // A missing "units", or one that is not an array, gives zero iterations.
        json_t* units = json_object_get(view, "units");
        for (size_t u = 0; u < json_array_size(units); ++u) {
            json_t* element = json_array_get(units, u);
            // An element without an "id" string ends the whole read: the remaining units and every
            // later view are left unread.
            if (!HasString(element, "id")) {
                ulog::Fail("Key id is required", source);
                return;
            }
            look.units.emplace_back();
            ResourceLook& unit = look.units.back();
            text.clear();
            ReadString(element, "id", text);
            unit.id = ResourceId(text);
            bool permanent = false;
            ReadBool(element, "permanent", permanent);
            // "permanent" is applied first. A true "auto-select" read below replaces it, but only
            // while "select-enabled" is true; otherwise "auto-select" is never read.
            if (permanent)
                unit.selectMode = SelectMode::Permanent;
            ReadBool(element, "gui-enabled", unit.guiEnabled);
            ReadBool(element, "select-enabled", unit.selectEnabled);
            if (unit.selectEnabled) {
                bool autoSelect = false;
                ReadBool(element, "auto-select", autoSelect);
                if (autoSelect)
                    unit.selectMode = SelectMode::AutoSelect;
            }
        }
    }
}

} // namespace orvo
