// The resource inspector's rebuild of 1000 resources in one folder and of a
// search over 10^4 nodes, against the toolkit filling a stock item list with
// the same 1000 items (create, add, sort once); and 1000 resources added in
// one frame plus the one rebuild they cause. Starts the framework; needs a
// display (run under xvfb-run).

#include <orvo/core/Engine.h>
#include <orvo/core/Orvo.h>
#include <orvo/core/Resource.h>
#include <orvo/gui/GuiResourceBrowser.h>

#include <CEGUI/CEGUI.h>

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

CEGUI::Window* Root()
{
    static CEGUI::Window* const root = [] {
        std::setlocale(LC_CTYPE, "C");
        // The driver warning would wait for an answer.
        setenv("ORVO_MESSAGE_BOX_LOG_ONLY", "1", 1);
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "orvo_inspector_bench";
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

class BenchResource : public orvo::Resource
{
public:
    explicit BenchResource(const std::string& name) : orvo::Resource(orvo::ResourceId(name, "bench")) {}
    std::shared_ptr<orvo::Gadget> CreateGadget() override { return nullptr; }
};

std::string Name(const char* prefix, int i)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s%04d", prefix, i);
    return text;
}

// An inspector in a sidebar-like container, with the built-ins excluded and
// nothing else registered.
std::unique_ptr<orvo::GuiResourceInspector> MakeInspector()
{
    Root();
    orvo::RemoveAllResources();
    auto inspector = std::make_unique<orvo::GuiResourceInspector>();
    inspector->Attach(Root());
    return inspector;
}

CEGUI::ItemListbox* ListOf(orvo::GuiResourceInspector& inspector)
{
    return static_cast<CEGUI::ItemListbox*>(inspector.GetClientWindow()->getChildRecursive("ListUnits"));
}

void BM_BrowserRebuild1000(benchmark::State& state)
{
    auto inspector = MakeInspector();
    for (int i = 0; i < 1000; ++i)
        orvo::AddResource(std::make_shared<BenchResource>(Name("scan_", 999 - i)));
    inspector->Rebuild(); // the first one blinks everything
    for (auto _ : state)
        inspector->Rebuild();
    state.counters["items"] = static_cast<double>(ListOf(*inspector)->getItemCount());
    orvo::RemoveAllResources();
}
BENCHMARK(BM_BrowserRebuild1000)->Unit(benchmark::kMicrosecond);

void BM_BrowserSearch10k(benchmark::State& state)
{
    auto inspector = MakeInspector();
    // 100 folders of 99 resources: 10^4 nodes below the root.
    for (int f = 0; f < 100; ++f)
        for (int i = 0; i < 99; ++i)
            orvo::AddResource(std::make_shared<BenchResource>(Name("dir", f) + "/" + Name("Scan", i)));
    inspector->GetClientWindow()->getChildRecursive("EditSearch")->setText("scan001");
    inspector->Rebuild();
    for (auto _ : state)
        inspector->Rebuild();
    state.counters["hits"] = static_cast<double>(ListOf(*inspector)->getItemCount());
    orvo::RemoveAllResources();
}
BENCHMARK(BM_BrowserSearch10k)->Unit(benchmark::kMicrosecond);

// suspended: between beginInitialisation and endInitialisation, as the
// inspector fills its list; otherwise every add lays the list out again.
void StockItemListbox1000(benchmark::State& state, bool suspended)
{
    Root();
    CEGUI::WindowManager& windows = CEGUI::WindowManager::getSingleton();
    auto* list = static_cast<CEGUI::ItemListbox*>(windows.createWindow("DarkOrvo/ItemListbox"));
    list->setArea(CEGUI::URect(CEGUI::UDim(0, 0), CEGUI::UDim(0, 0), CEGUI::UDim(0, 260), CEGUI::UDim(0, 250)));
    Root()->addChild(list);
    for (auto _ : state) {
        list->setSortEnabled(false);
        list->resetList();
        if (suspended)
            list->beginInitialisation();
        for (int i = 0; i < 1000; ++i) {
            const std::string name = Name("scan_", 999 - i);
            CEGUI::Window* item = windows.createWindow("DarkOrvo/ListboxItem", name);
            item->setText(name);
            list->addItem(static_cast<CEGUI::ItemEntry*>(item));
        }
        list->setSortEnabled(true);
        if (suspended)
            list->endInitialisation();
    }
    state.counters["items"] = static_cast<double>(list->getItemCount());
    windows.destroyWindow(list);
}
BENCHMARK_CAPTURE(StockItemListbox1000, AddedOneByOne, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(StockItemListbox1000, Suspended, true)->Unit(benchmark::kMicrosecond);

// 2000 scroll position changes of the list after n rebuilds: a rebuild that
// set the list's components up again would add the scroll bars' handlers
// once more each time, and this would grow with n.
void BM_ScrollAfterRebuilds(benchmark::State& state)
{
    auto inspector = MakeInspector();
    for (int i = 0; i < 200; ++i)
        orvo::AddResource(std::make_shared<BenchResource>(Name("scan_", i)));
    for (int64_t i = 0; i < state.range(0); ++i)
        inspector->Rebuild();
    CEGUI::Scrollbar* scrollbar = ListOf(*inspector)->getVertScrollbar();
    for (auto _ : state)
        for (int i = 0; i < 2000; ++i)
            scrollbar->setScrollPosition(static_cast<float>(i % 2 == 0 ? 100 : 0));
    orvo::RemoveAllResources();
}
BENCHMARK(BM_ScrollAfterRebuilds)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);

// A drop of 1000 files in one frame: each notification only marks the list
// dirty, and the frame rebuilds it once (every item blinking).
void BM_AddResource1000AndOneRebuild(benchmark::State& state)
{
    auto inspector = MakeInspector();
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        orvo::RemoveAllResources();
        inspector->Rebuild();
        ++frame;
        state.ResumeTiming();
        for (int i = 0; i < 1000; ++i)
            orvo::AddResource(std::make_shared<BenchResource>(Name("drop_", i)));
        if (inspector->IsDirty()) {
            inspector->Rebuild();
            inspector->ClearDirty();
        }
    }
    state.counters["items"] = static_cast<double>(ListOf(*inspector)->getItemCount());
    inspector.reset();
    orvo::RemoveAllResources();
}
BENCHMARK(BM_AddResource1000AndOneRebuild)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
