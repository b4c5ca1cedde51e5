// The input blockers' GUI windows. Kept apart from the engine's GL code: the
// toolkit's headers and glbinding do not mix.
#include <orvo/core/Engine.h>

#include <orvo/core/detail/Native.h>

#include <ZELM/src/WindowHelpers.h>

#include <CEGUI/CEGUI.h>

namespace orvo {

namespace {

// A translucent full-window panel on top of everything that keeps mouse input
// from the windows below.
const char* const BLOCKER_LAYOUT = R"(<?xml version="1.0" encoding="UTF-8"?>
<GUILayout version="4">
    <Window type="DarkOrvo/Panel" name="window_block">
        <Property name="Area" value="{{0,0},{0,0},{1,0},{1,0}}" />
        <Property name="Color" value="AA000000" />
        <Property name="MaxSize" value="{{1,0},{1,0}}" />
        <Property name="AlwaysOnTop" value="true" />
        <Property name="MouseInputPropagationEnabled" value="false" />
    </Window>
</GUILayout>
)";

InputBlocker MakeBlocker(const char* name, CEGUI::Window* root)
{
    InputBlocker blocker;
    blocker.panel = CEGUI::WindowManager::getSingleton().loadLayoutFromString(BLOCKER_LAYOUT);
    blocker.panel->setName(name);
    blocker.parent = root;
    return blocker;
}

} // namespace

void Engine::CreateBlockers()
{
    CEGUI::Window* root = state.guiSystem.GetRoot();
    state.autoBlocker = MakeBlocker("orvosys_auto_blocker", root);
    state.userBlocker = MakeBlocker("orvosys_user_blocker", root);
    state.customDialogBlocker = MakeBlocker("orvosys_custom_dialog_blocker", root);
}

void InputBlocker::Show(CEGUI::Window* content)
{
    if (content != nullptr)
        panel->addChild(content);
    parent->addChild(panel);
}

void InputBlocker::Hide()
{
    zelm::RemoveChildWidgets(panel, true);
    if (CEGUI::Window* attachedTo = panel->getParent())
        attachedTo->removeChild(panel);
}

bool detail::IsAttached(const CEGUI::Window* panel)
{
    return panel->getParent() != nullptr;
}

} // namespace orvo
