// The GUI frame against the toolkit drawing the same windows straight into the
// window, the composite alone against one blit of the same size, and the idle
// GUI's per-frame cost against the two bare time pulses. Needs a display (run
// under xvfb-run); the window is 1280 by 720.

#include <ZELM/src/ArrayPanel.h>
#include <ZELM/src/Combobox.h>
#include <ZELM/src/GuiSystem.h>
#include <ZELM/src/WindowHelpers.h>

#include <kbr/ColorFormat.h>
#include <kbr/FrameBuffer.h>
#include <kbr/ProgramList.h>
#include <kbr/ShaderPipeline.h>
#include <kbr/Window.h>

#include <CEGUI/CEGUI.h>

#include <glbinding/gl/gl.h>

#include <benchmark/benchmark.h>

#include <clocale>
#include <memory>
#include <string>

using namespace gl;

namespace {

// Holds the window and GUI system that every benchmark in this file shares; Context builds it once
// and keeps it for the whole process.
struct Gui
{
    std::shared_ptr<kbr::Window> window;
    std::unique_ptr<zelm::GuiSystem> system;
};

Gui& Context()
{
    // A function-local static, so the window, GL context and GUI are created on the first call
    // only; every benchmark calls Context before it issues any GL or toolkit call.
    static Gui gui = [] {
        Gui g;
        kbr::Window::InitParameters parameters;
        parameters.width = 1280;
        parameters.height = 720;
        parameters.samples = 0;
        parameters.swapInterval = 0;
        parameters.caption = "zelm bench";
        g.window = std::make_shared<kbr::Window>(parameters);
        std::setlocale(LC_CTYPE, "C");
        kbr::SetShaderBuildDirectory(ORVO_ASSETS_DIR "shaders/");
        glViewport(0, 0, 1280, 720);
        g.system = std::make_unique<zelm::GuiSystem>();
        g.system->Initialize(ORVO_ASSETS_DIR "resources/", g.window);

        // Four side panels of ten rows: labels, buttons, combo boxes,
        // spinners and sliders, as the generated GUIs hold them.
        CEGUI::WindowManager& wm = CEGUI::WindowManager::getSingleton();
        // Row i takes type i % 5, so each panel's ten rows hold every type twice: four panels make
        // 40 widgets, eight of each type.
        const char* types[] = {"DarkOrvo/Label", "DarkOrvo/PushButton", "DarkOrvo/Combobox", "DarkOrvo/Spinner",
                               "DarkOrvo/Slider"};
        for (int p = 0; p < 4; ++p) {
            auto* panel = static_cast<zelm::ArrayPanel*>(wm.createWindow("DarkOrvo/ArrayPanel"));
            // Panels start at x = 10, 325, 640 and 955; each is 300 wide, which leaves 15 pixels
            // between panels and ends the last one at 1255, inside the 1280-pixel window.
            zelm::SetPosition(panel, 0, 10 + p * 315.0f, 0, 10);
            zelm::SetSize(panel, 0, 300, 0, 0);
            panel->SetPadding(5);
            panel->SetElementSpacing(4);
            g.system->GetRoot()->addChild(panel);
            for (int i = 0; i < 10; ++i) {
                CEGUI::Window* w = wm.createWindow(types[i % 5]);
                // Full width of the panel (relative 1) and a fixed height of 24 pixels.
                zelm::SetSize(w, 1, 0, 0, 24);
                w->setText("Row " + CEGUI::PropertyHelper<int>::toString(i));
                // Only the combo-box rows (i = 2 and 7) pass this cast; they get three items with
                // the second selected.
                if (auto* box = dynamic_cast<zelm::Combobox*>(w)) {
                    box->AddItems({"first", "second", "third"});
                    box->SetSelectedByValue(1);
                }
                panel->addChild(w);
            }
        }
        // One update and draw here, so the first timed iteration starts from a GUI that has
        // already been laid out and drawn once.
        g.system->Update(0.016f);
        g.system->Draw();
        return g;
    }();
    return gui;
}

void BM_GuiDraw(benchmark::State& state)
{
    Gui& gui = Context();
    for (auto _ : state) {
        // glFinish at the end of each iteration makes the time include the GPU's work as well as
        // the command submission.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        gui.system->Draw();
        glFinish();
    }
}
BENCHMARK(BM_GuiDraw)->Unit(benchmark::kMillisecond);

// The same windows drawn by the toolkit straight into the window, without the GUI system's own
// Draw.
void BM_StockRenderAllGuiContexts(benchmark::State& state)
{
    Context();
    for (auto _ : state) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        CEGUI::System::getSingleton().renderAllGUIContexts();
        glFinish();
    }
}
BENCHMARK(BM_StockRenderAllGuiContexts)->Unit(benchmark::kMillisecond);

// The composite step on its own: the GUI system's program and blend over a
// 1280 x 720 texture.
void BM_Composite(benchmark::State& state)
{
    // The framebuffer and the copy program are built before the loop, so only the blended
    // full-screen draw is timed.
    Context();
    kbr::FrameBuffer::Settings settings;
    settings.width = 1280;
    settings.height = 720;
    settings.colorFormats = {kbr::ColorFormat(0, 4)};
    auto framebuffer = kbr::FrameBuffer::Create(settings);
    kbr::ProgramList programs;
    kbr::ShaderPipeline pipeline;
    pipeline.SetVert("fullscreen_quad.vert");
    pipeline.SetFrag("copy.frag");
    programs.AddFromFile("copy", pipeline, {});
    for (auto _ : state) {
        framebuffer->Unbind();
        programs.Use("copy");
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        framebuffer->BindTextures();
        glViewport(0, 0, 1280, 720);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        glDisable(GL_BLEND);
        glFinish();
    }
}
BENCHMARK(BM_Composite)->Unit(benchmark::kMillisecond);

// Baseline for BM_Composite: one nearest-filter blit of the same 1280 x 720 size.
void BM_Blit(benchmark::State& state)
{
    Context();
    kbr::FrameBuffer::Settings settings;
    settings.width = 1280;
    settings.height = 720;
    settings.colorFormats = {kbr::ColorFormat(0, 4)};
    auto framebuffer = kbr::FrameBuffer::Create(settings);
    for (auto _ : state) {
        framebuffer->Bind();
        // The draw target is reset to the window after Bind, so the blit reads the offscreen
        // buffer and writes the window.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, 1280, 720, 0, 0, 1280, 720, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glFinish();
    }
    // Leaves the default framebuffer bound for whichever benchmark runs next.
    framebuffer->Unbind();
}
BENCHMARK(BM_Blit)->Unit(benchmark::kMillisecond);

void BM_IdleUpdate(benchmark::State& state)
{
    Gui& gui = Context();
    // Combined with OR over all iterations, so the counter reads 1 if any idle update marked the
    // GUI dirty.
    bool dirty = false;
    for (auto _ : state) {
        gui.system->Update(0.016f);
        dirty = dirty || gui.system->IsDirty();
    }
    state.counters["dirty"] = dirty;
}
BENCHMARK(BM_IdleUpdate);

// The floor for BM_IdleUpdate: the same 0.016-second pulse, injected into the system and the
// default context with nothing else done.
void BM_BareTimePulses(benchmark::State& state)
{
    Context();
    CEGUI::GUIContext& context = CEGUI::System::getSingleton().getDefaultGUIContext();
    for (auto _ : state) {
        CEGUI::System::getSingleton().injectTimePulse(0.016f);
        context.injectTimePulse(0.016f);
    }
}
BENCHMARK(BM_BareTimePulses);

} // namespace

BENCHMARK_MAIN();
