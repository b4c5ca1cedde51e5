// A generated side panel of 60 rows (every kind of row, the panel's layout
// suspended while they are added, as the sidebar builds a gadget's panel)
// against the toolkit creating the same windows in a stock
// "VerticalLayoutContainer" and laying it out once; and one value change of
// the live panel (the announcement, on which a gadget in a view area rewrites
// its state file, the re-test of the conditions, one layout), which runs on
// every step of a slider drag, against the container's layout alone. Starts
// the framework; needs a display (run under xvfb-run).

#include <orvo/core/Engine.h>
#include <orvo/core/Gadget.h>
#include <orvo/core/GadgetManager.h>
#include <orvo/core/Orvo.h>
#include <orvo/core/Resource.h>
#include <orvo/core/ResourceRegistry.h>
#include <orvo/core/ViewControl.h>
#include <orvo/core/Viewarea.h>
#include <orvo/gui/GuiGenerator.h>

#include <ZELM/src/ArrayPanel.h>
#include <ZELM/src/WindowHelpers.h>

#include <CEGUI/CEGUI.h>

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <memory>
#include <string>
#include <system_error>

namespace {

constexpr int kRows = 60;

// A started framework: its GUI system is the first of the process, as the
// side panel's template expects.
CEGUI::Window* Root()
{
    static CEGUI::Window* const root = [] {
        std::setlocale(LC_CTYPE, "C");
        // The driver warning would wait for an answer.
        setenv("ORVO_MESSAGE_BOX_LOG_ONLY", "1", 1);
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "orvo_gui_panel_bench";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        orvo::SetAssetDirectory(ORVO_ASSETS_DIR);
        orvo::SetIntermediateDirectory(folder.string() + "/");
        if (!orvo::Initialize(""))
            std::abort();
        return orvo::Engine::Instance().state.guiSystem.GetRoot();
    }();
    return root;
}

// A gadget whose state file holds its check box, as a data module's does.
class BenchGadget : public orvo::Gadget
{
public:
    using orvo::Gadget::Gadget;
    void Initialize() override
    {
        orvo::Gadget::Initialize();
        LoadState();
    }
    void WriteToStream(std::ostream& stream) const override
    {
        orvo::Gadget::WriteToStream(stream);
        stream.put(ticked ? 1 : 0);
    }
    bool ticked = false;
};

class BenchResource : public orvo::Resource
{
public:
    using orvo::Resource::Resource;
    std::shared_ptr<orvo::Gadget> CreateGadget() override { return std::make_shared<BenchGadget>(this); }
};

// The gadget of the resource in the view area the framework starts with.
std::shared_ptr<BenchGadget> MakeGadget(const orvo::ResourceId& id)
{
    orvo::Viewarea& area = *orvo::Engine::Instance().state.viewControl->viewareas.at(0);
    orvo::AddResource(std::make_shared<BenchResource>(id));
    return std::static_pointer_cast<BenchGadget>(area.gadgetManager->Create(id));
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
        if (kind == 9) {
            // What the check-box list puts into its panel: two buttons, two items.
            CEGUI::Window* wrapper = wm.createWindow("DefaultWindow", "button-control-wrapper");
            zelm::SetSize(wrapper, 1, 0, 0, 25);
            control->addChild(wrapper);
            for (const char* name : {"sel-all", "unsel-all"}) {
                CEGUI::Window* button = wm.createWindow("DarkOrvo/PushButton", name);
                zelm::SetSize(button, 0.5f, -1, 1, 0);
                wrapper->addChild(button);
            }
            for (const char* item : {"item-0", "item-1"}) {
                CEGUI::Window* window = wm.createWindow("DefaultWindow", item);
                zelm::SetSize(window, 1, 0, 0, 15);
                control->addChild(window);
                CEGUI::Window* box = wm.createWindow("DarkOrvo/Checkbox", "checkbox");
                window->addChild(box);
                window->addChild(wm.createWindow("DarkOrvo/ColorRect", "colorstripe"));
            }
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
    const orvo::ResourceId id("scans/a", "BenchResource");
    // One view area for every run of the case.
    static const std::shared_ptr<BenchGadget> gadget = MakeGadget(id);
    Generated generated(id);
    // One more box, linked to what the gadget saves; the rows' layout stays
    // 60 rows plus this one.
    int saves = 0;
    generated.generator->AddCheckbox("Saved")->SetLink(&gadget->ticked)->Subscribe(
        [&saves](const orvo::gui::Checkbox*) { ++saves; });
    auto* saved = static_cast<CEGUI::ToggleButton*>(
        generated.panel->getChild("generated_element_" + std::to_string(kRows))->getChild("dynamic_control"));
    const std::string file = orvo::Engine::Instance().state.intermediateDirectory + "BenchResourceState0.bin";
    for (auto _ : state)
        saved->setSelected(!saved->isSelected());
    state.counters["changes"] = saves;
    std::error_code error;
    state.counters["state file bytes"] = static_cast<double>(std::filesystem::file_size(file, error));
}
BENCHMARK(BM_GeneratedValueChange)->Unit(benchmark::kMicrosecond);

// The share of the change that is the generator's own: the re-test and the
// layout, without the announcement and the state file.
void BM_GeneratedRetestOnly(benchmark::State& state)
{
    Root();
    Generated generated;
    for (auto _ : state)
        generated.generator->TestElementConditions();
}
BENCHMARK(BM_GeneratedRetestOnly)->Unit(benchmark::kMicrosecond);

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
