#pragma once

#include <orvo/core/ViewareaLook.h>
#include <orvo/orvo_export.h>

#include <tesk/core/Color.h>

#include <string>
#include <vector>

namespace orvo {

// The look document given to orvo::Initialize, read at construction.
class ORVO_EXPORT LookParser
{
public:
    // Throws std::runtime_error when the text is not a look document.
    explicit LookParser(const std::string& text);

    struct WindowPart
    {
        int width = 640;
        int height = 480;
        std::string caption;
        bool maximized = false;
        bool fullscreen = false;
    };

    WindowPart window;
    bool optionsEnabled = true;
    tesk::Color3hex backgroundColor{"3D3D3D"};
    bool keyShortcutsEnabled = true;
    std::vector<ViewareaLook> viewareaLooks;
};

} // namespace orvo
