// A generated side panel of 60 rows (every kind of row, the panel's layout
// suspended while they are added, as the sidebar builds a gadget's panel)
// against the toolkit creating the same windows in a stock
// "VerticalLayoutContainer" and laying it out once; and one value change of
// the live panel (the announcement to a subscriber that rewrites a state
// file, the re-test of 60 conditions, one layout), which runs on every step
// of a slider drag, against the container's layout alone. Needs a display
// (run under xvfb-run).

#include <orvo/core/Engine.h>
#include <orvo/gui/GuiGenerator.h>

#include <ZELM/src/ArrayPanel.h>
#include <ZELM/src/GuiSystem.h>
#include <ZELM/src/WindowHelpers.h>

#include <kbr/ProgramList.h>
#include <kbr/Window.h>

#include <CEGUI/CEGUI.h>

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int kRows = 60;

CEGUI::Window* Root()
{
    static const std::unique_ptr<zelm::GuiSystem> system = [] {
        kbr::Window::InitParameters parameters;
        parameters.width = 1280;
        parameters.height = 720;
        parameters.samples = 0;
        parameters.swapInterval = 0;
        parameters.caption = "side panel bench";
        static std::shared_ptr<kbr::Window> window = std::make_shared<kbr::Window>(parameters);
        std::setlocale(LC_CTYPE, "C");
        kbr::SetShaderBuildDirectory(ORVO_ASSETS_DIR "shaders/");
        auto gui = std::make_unique<zelm::GuiSystem>();
        gui->Initialize(ORVO_ASSETS_DIR "resources/", window);
        return gui;
    }();
    return system->GetRoot();
}

// Row n of a generated panel: the twelve kinds in turn, every one with a
// condition that holds, and linked where it has a value.
struct Values
{
    int integer = 3;
    float real = 0.5f;
    int choice = 1;
    bool flag = true;
    bool ticked = false;
};

void AddRow(orvo::GuiGenerator& g, int n, Values& v)
{
    const std::string caption = "Row " + std::to_string(n);
    const bool* shown = &v.flag;
    const auto when = orvo::BoolFunc::WhenTrue;
    switch (n % 11) {
    case 0: g.AddLabel(caption)->SetConditionBool(shown, when); break;
    case 1: g.AddNumericInt(caption)->SetLink(&v.integer)->SetConditionBool(shown, when); break;
    case 2: g.AddNumericFloat(caption)->SetLink(&v.real)->SetConditionBool(shown, when); break;
    case 3:
        g.AddDroplist(caption)
            ->AddItemsIndexed({"first", "second", "third"})
            ->SetLink(&v.choice)
            ->SetConditionBool(shown, when);
        break;
    case 4: g.AddSlidingFloat(caption)->SetLink(&v.real)->SetConditionBool(shown, when); break;
    case 5: g.AddSlidingInt(caption)->SetLink(&v.integer)->SetConditionBool(shown, when); break;
    case 6: g.AddCheckbox(caption)->SetLink(&v.ticked)->SetConditionBool(shown, when); break;
    case 7: g.AddButton(caption)->SetConditionBool(shown, when); break;
    case 8: g.AddProgressBar(caption)->SetConditionBool(shown, when); break;
    case 9: {
        orvo::gui::CheckboxList* list = g.AddCheckboxList();
        list->AddItem("a", true);
        list->AddItem("b", false);
        list->SetConditionBool(shown, when);
        break;
    }
    default: g.AddSeparator()->SetConditionBool(shown, when); break;
    }
}

struct Generated
{
    explicit Generated(const orvo::ResourceId& id = orvo::ResourceId())
    {
        panel = CEGUI::WindowManager::getSingleton().createWindow("DarkOrvo/ArrayPanel");
        zelm::SetSize(panel, 0, 300, 0, 0);
        Root()->addChild(panel);
        generator = std::make_unique<orvo::GuiGenerator>(id, panel);
        generator->SetAutoTestConditionsEnabled(false);
        for (int n = 0; n < kRows; ++n)
            AddRow(*generator, n, values);
        generator->SetAutoTestConditionsEnabled(true);
        generator->TestElementConditions();
    }
    ~Generated()
    {
        generator.reset();
        CEGUI::WindowManager::getSingleton().destroyWindow(panel);
        CEGUI::WindowManager::getSingleton().cleanDeadPool();
    }
    Values values;
    CEGUI::Window* panel;
    std::unique_ptr<orvo::GuiGenerator> generator;
};

// The same windows, types, names, sizes and texts, made by hand.
CEGUI::LayoutContainer* StockPanel()
{
    CEGUI::WindowManager& wm = CEGUI::WindowManager::getSingleton();
    auto* container = static_cast<CEGUI::LayoutContainer*>(wm.createWindow("VerticalLayoutContainer"));
    Root()->addChild(container);
    const char* types[11] = {"DarkOrvo/Label",    "DarkOrvo/Spinner",   "DarkOrvo/Spinner",    "DefaultWindow",
                             "DarkOrvo/Slider",   "DarkOrvo/Slider",    "DarkOrvo/Checkbox",   "DarkOrvo/PushButton",
                             "DarkOrvo/ProgressBar", "DarkOrvo/ArrayPanel", "DarkOrvo/SeparatorHor"};
    const bool labelled[11] = {false, true, true, true, true, true, false, false, true, false, false};
    const float heights[11] = {20, 26, 26, 26, 26, 26, 26, 26, 26, 0, 15};
    for (int n = 0; n < kRows; ++n) {
        const int kind = n % 11;
        const float h = heights[kind];
        CEGUI::Window* row = wm.createWindow("DefaultWindow", "generated_element_" + std::to_string(n));
        zelm::SetSize(row, 1, -20, 0, h);
        container->addChild(row);
        CEGUI::Window* control = wm.createWindow(types[kind], "dynamic_control");
        row->addChild(control);
        zelm::SetPosition(control, labelled[kind] ? 0.5f : 0, 0, 0, 0);
        zelm::SetSize(control, labelled[kind] ? 0.5f : 1, 0, 0, h);
        const CEGUI::String caption = "Row " + CEGUI::PropertyHelper<int>::toString(n);
        if (labelled[kind]) {
            CEGUI::Window* label = wm.createWindow("DarkOrvo/Label", "dynamic_label");
            row->addChild(label);
            label->setText(caption);
            zelm::SetSize(label, 0.5f, 0, 0, h);
        } else {
            control->setText(caption);
        }
        if (kind == 3) {
            auto* combo = static_cast<CEGUI::Combobox*>(wm.createWindow("DarkOrvo/Combobox", "combo_element"));
            zelm::SetSize(combo, 1, 0, 0, 50);
            control->addChild(combo);
            for (const char* item : {"first", "second", "third"})
                combo->addItem(new CEGUI::ListboxTextItem(item));
        }
    }
    container->layout();
    return container;
}

void BM_GeneratedPanel(benchmark::State& state)
{
    Root();
    for (auto _ : state) {
        Generated generated;
        benchmark::DoNotOptimize(generated.panel);
    }
}
BENCHMARK(BM_GeneratedPanel)->Unit(benchmark::kMicrosecond);

void BM_StockLayoutContainer(benchmark::State& state)
{
    Root();
    for (auto _ : state) {
        CEGUI::LayoutContainer* container = StockPanel();
        CEGUI::WindowManager::getSingleton().destroyWindow(container);
        CEGUI::WindowManager::getSingleton().cleanDeadPool();
    }
}
BENCHMARK(BM_StockLayoutContainer)->Unit(benchmark::kMicrosecond);

// A check box of the live panel changed in code raises the same toolkit event
// as a click: the link, the announcement, the re-test and the layout follow.
void BM_GeneratedValueChange(benchmark::State& state)
{
    Root();
    const std::string path = (std::filesystem::temp_directory_path() / "GuiPanelBenchState0.bin").string();
    Generated generated({"scans/a", "PointCloud"});
    // What a gadget does on kind 4: the whole state file rewritten.
    int owner = 0;
    long saves = 0;
    orvo::Engine::Instance().Subscribe(&owner, 4, [&](const void*) {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        const uint32_t version = 1;
        file.write(reinterpret_cast<const char*>(&version), sizeof version);
        file.write(reinterpret_cast<const char*>(&generated.values), sizeof generated.values);
        ++saves;
    });
    auto* box = static_cast<CEGUI::ToggleButton*>(
        generated.panel->getChild("generated_element_6")->getChild("dynamic_control"));
    for (auto _ : state)
        box->setSelected(!box->isSelected());
    orvo::Engine::Instance().Unsubscribe(&owner);
    std::remove(path.c_str());
    state.counters["saves"] = static_cast<double>(saves);
}
BENCHMARK(BM_GeneratedValueChange)->Unit(benchmark::kMicrosecond);

void BM_StockLayoutOnly(benchmark::State& state)
{
    Root();
    CEGUI::LayoutContainer* container = StockPanel();
    for (auto _ : state) {
        container->markNeedsLayouting();
        container->layout();
    }
    CEGUI::WindowManager::getSingleton().destroyWindow(container);
}
BENCHMARK(BM_StockLayoutOnly)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
