#pragma once

#include <orvo/gui/GuiGenerator.h>
#include <orvo/gui/GuiPanel.h>
#include <orvo/orvo_export.h>

#include <memory>

namespace orvo {

// The "Global Options" side panel: white background, mouse sensitivity,
// optimized rendering, shortcuts, anti-aliasing, and the layout selection and
// shader loading. It keeps no copy of a setting: it reads the engine's general
// options, render system and camera controller once when built and every
// change writes straight back to them, marking "options.bin" for the next
// frame. A change made in one of several such panels shows in the others only
// when they are built again. Owned by a sidebar; needs a started engine;
// frame-loop thread only.
class ORVO_EXPORT GuiGlobalOptions : public GuiPanel
{
public:
    GuiGlobalOptions();
    // The generator goes first, then the windows with the base.
    ~GuiGlobalOptions() override;

private:
    std::unique_ptr<GuiGenerator> m_generator;
};

} // namespace orvo
