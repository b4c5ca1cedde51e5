#include <orvo/gui/GuiGlobalOptions.h>

#include <orvo/core/CameraController.h>
#include <orvo/core/Engine.h>
#include <orvo/core/GeneralOptions.h>
#include <orvo/core/ViewControl.h>

#include <orvo_draw/RenderSystem.h>

#include <string>
#include <utility>
#include <vector>

namespace orvo {

namespace {

// The handlers run from the toolkit's event injection inside a frame, when the
// engine and its options exist; a panel outliving them does nothing.
GeneralOptions* Options()
{
    Engine* engine = Engine::Existing();
    return engine != nullptr ? engine->state.generalOptions.get() : nullptr;
}

void SetWhiteBackground(bool white)
{
    GeneralOptions* options = Options();
    if (options == nullptr || white == options->whiteBackground)
        return;
    options->whiteBackground = white;
    options->renderSystem->SetBackgroundColor(white ? tesk::Color3f(tesk::Color3b(255, 255, 255))
                                                    : tesk::Color3f(options->backgroundColor));
    options->dirty = true;
}

// Equal values leave the options unmarked: a box set to what it shows saves nothing.
void SetFlag(bool GeneralOptions::*flag, bool value)
{
    GeneralOptions* options = Options();
    if (options == nullptr || options->*flag == value)
        return;
    options->*flag = value;
    options->dirty = true;
}

int Method(draw::AntiAliasing method)
{
    return static_cast<int>(method);
}

const std::vector<std::pair<std::string, int>> ANTI_ALIASING_ITEMS = {
    {"Off", Method(draw::AntiAliasing::None)},       {"MSAA 2x", Method(draw::AntiAliasing::MSAA2)},
    {"MSAA 4x", Method(draw::AntiAliasing::MSAA4)},  {"MSAA 8x", Method(draw::AntiAliasing::MSAA8)},
    {"MSAA 16x", Method(draw::AntiAliasing::MSAA16)}, {"FXAA", Method(draw::AntiAliasing::FXAA)},
};

} // namespace

// Each initial value is set before the row's handler is subscribed, so the
// value events of building reach only the generator, which has no id: the
// options stay as they are and unmarked.
GuiGlobalOptions::GuiGlobalOptions()
{
    SetTitle("Global Options");
    CreateClientWindow("");
    m_generator = std::make_unique<GuiGenerator>(GetClientWindow());
    m_generator->SetAutoTestConditionsEnabled(false);

    GeneralOptions& options = *Engine::Instance().state.generalOptions;
    GuiGenerator& g = *m_generator;

    g.AddCheckbox("White background")->Set(options.whiteBackground)->Subscribe([](const gui::Checkbox* box) {
        SetWhiteBackground(box->Get());
    });
    g.AddSlidingFloat("Mouse sensitivity")
        ->Set(options.cameraController->GetCameraSensitivity())
        ->Subscribe([](const gui::SlidingFloat* slider) {
            if (GeneralOptions* current = Options()) {
                current->cameraController->SetMouseSensitivity(slider->Get());
                current->dirty = true;
            }
        });
    g.AddCheckbox("Optimized rendering")->Set(options.optimizedRendering)->Subscribe([](const gui::Checkbox* box) {
        SetFlag(&GeneralOptions::optimizedRendering, box->Get());
    });
    g.AddCheckbox("Enable Shortcuts")->Set(options.keyShortcutsEnabled)->Subscribe([](const gui::Checkbox* box) {
        SetFlag(&GeneralOptions::keyShortcutsEnabled, box->Get());
    });
    // The method itself lives in the render system, which rebuilds its
    // targets only for a new one; choosing the active one still marks the file.
    g.AddDroplist("Anti-aliasing")
        ->AddItems(ANTI_ALIASING_ITEMS)
        ->Set(Method(options.renderSystem->GetAntiAliasingMethod()))
        ->Subscribe([](const gui::Droplist* list) {
            GeneralOptions* current = Options();
            const int method = list->Get();
            if (current == nullptr || method < 0)
                return;
            current->renderSystem->SetAntiAliasingMethod(static_cast<draw::AntiAliasing>(method));
            current->dirty = true;
        });
    // The backslash keeps the toolkit's markup from reading the key name as a tag.
    g.AddButton("Select layout \\[Tab]")->Subscribe([](const gui::Button*) {
        if (Engine* engine = Engine::Existing())
            engine->ShowLayoutSelection();
    });
    // Only a request: the next full frame loads the programs the render system
    // lacks and keeps the ones it has (the R key rebuilds them all).
    g.AddButton("Reload shaders \\[R]")->Subscribe([](const gui::Button*) {
        if (Engine* engine = Engine::Existing())
            if (engine->state.viewControl)
                engine->state.viewControl->shadersPending = true;
    });

    m_generator->SetAutoTestConditionsEnabled(true);
}

// Without the automatic layout, the rows' removal does not lay the panel out
// row by row.
GuiGlobalOptions::~GuiGlobalOptions()
{
    m_generator->SetAutoTestConditionsEnabled(false);
    m_generator.reset();
}

} // namespace orvo
