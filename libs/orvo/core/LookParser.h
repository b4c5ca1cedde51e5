#pragma once

#include <orvo/core/ViewareaLook.h>
#include <orvo/orvo_export.h>

#include <tesk/core/Color.h>

#include <string>
#include <vector>

// jansson's document type; its header stays inside the library.
struct json_t;

namespace orvo {

// The window part of the look.
struct ORVO_EXPORT WindowLook
{
    int32_t width = 640;
    int32_t height = 480;
    // "ORVO v" and the framework's version
    std::string caption;
    bool maximized = false;
    bool fullscreen = false;

    WindowLook();
};

// The look document given to orvo::Initialize, read completely at
// construction. Lives only during start-up; owns the parsed document and
// releases it when destroyed.
class ORVO_EXPORT LookParser
{
public:
    // Throws std::exception when the document has no version or a position or
    // size is not a composite; everything else is logged and parsing goes on.
    explicit LookParser(const std::string& text);
    ~LookParser();
    LookParser(const LookParser&) = delete;
    LookParser& operator=(const LookParser&) = delete;

    std::vector<ViewareaLook> viewareaLooks;
    bool optionsEnabled = true;
    WindowLook window;
    tesk::Color3hex backgroundColor{"3D3D3D"};
    bool keyShortcutsEnabled = true;

private:
    // "views": one look per element until one lacks a required key.
    void ReadViewareaLooks();

    json_t* m_root = nullptr;
    // The value of the root key "orvo"; null when there is none.
    json_t* m_orvo = nullptr;
};

} // namespace orvo
