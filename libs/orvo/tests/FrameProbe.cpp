// A framework program for the tests that watch a whole process from outside:
// under apitrace, under libfaketime, or ending without orvo::Terminate.
//   orvo_frame_probe idle <intermediate>             first frame, settling, 100 idle frames
//   orvo_frame_probe clock <intermediate> <file>     two frames around a wall-clock step
//   orvo_frame_probe exit <intermediate> <file>      returns from main with the engine running
//   orvo_frame_probe exitareas <intermediate> <file> the same with two view areas showing the resource
//   orvo_frame_probe exitinspector <intermediate> <file> the same with a resource inspector the registry ends
#include <orvo/core/Engine.h>
#include <orvo/core/Gadget.h>
#include <orvo/core/GadgetManager.h>
#include <orvo/core/Orvo.h>
#include <orvo/core/Resource.h>
#include <orvo/core/ResourceRegistry.h>
#include <orvo/core/ViewControl.h>
#include <orvo/core/Viewarea.h>
#include <orvo/gui/GuiResourceBrowser.h>

#include <CEGUI/CEGUI.h>

#include <kbr/Queries.h>
#include <kbr/Window.h>
#include <kbr/detail/TestHooks.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace {

class Probe : public orvo::Resource
{
public:
    explicit Probe(std::string marker) : orvo::Resource(orvo::ResourceId("probe", "test")), m_marker(std::move(marker))
    {
    }
    ~Probe() override
    {
        if (!m_marker.empty())
            std::ofstream(m_marker, std::ios::app) << "resource deleted\n";
    }
    void Update(float dt) override { steps.push_back(dt); }
    std::shared_ptr<orvo::Gadget> CreateGadget() override { return std::make_shared<orvo::Gadget>(this); }

    std::vector<float> steps;

private:
    std::string m_marker;
};

// Ends its inspector when the registry drops it, which at an exit without
// Terminate is while the engine is being destroyed.
class InspectorHolder : public orvo::Resource
{
public:
    InspectorHolder()
        : orvo::Resource(orvo::ResourceId("holder", "test")),
          inspector(std::make_unique<orvo::GuiResourceInspector>())
    {
    }
    std::shared_ptr<orvo::Gadget> CreateGadget() override { return nullptr; }

    std::unique_ptr<orvo::GuiResourceInspector> inspector;
};

// A call apitrace records and the engine never makes while it runs frames,
// so that the trace can be cut into phases.
void Marker()
{
    kbr::GetOpenGlVendor();
}

// A view area on the "ViewArea" layout, listed in the view control.
std::shared_ptr<orvo::Viewarea> AddViewarea()
{
    orvo::EngineState& state = orvo::Engine::Instance().state;
    const auto id = static_cast<uint32_t>(state.viewControl->viewareas.size());
    CEGUI::Window* window = CEGUI::WindowManager::getSingleton().loadLayoutFromString(
        orvo::ReadTextFile(std::string(ORVO_ASSETS_DIR) + "resources/ViewArea.layout"));
    window->setName("ViewArea" + std::to_string(id));
    state.guiSystem.GetRoot()->addChild(window);
    auto area = std::make_shared<orvo::Viewarea>(id, window);
    state.viewControl->viewareas.push_back(area);
    return area;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string mode = argv[1];
    orvo::SetAssetDirectory(ORVO_ASSETS_DIR);
    orvo::SetIntermediateDirectory(argv[2]);
    if (!orvo::Initialize())
        return 3;

    if (mode == "idle") {
        Marker();
        orvo::Update();
        Marker();
        // The GUI settles within a few frames; settled is 30 frames in a row
        // without drawing (about 0.3 s, each waiting for events). Idle frames
        // wait, so the 100 below span about a second, and a window event still
        // on its way (a late Expose from a busy X server) must have come before
        // they start: a round trip first (the window's position is asked of the
        // server; no GL call) queues every event the server sent for the
        // window's start, and the settling frames handle them.
        orvo::GetWindow().GetPosition();
        int quiet = 0;
        for (int i = 0; i < 1000 && quiet < 30; ++i) {
            const uint64_t before = kbr::detail::GetSwapBuffersCount();
            orvo::Update();
            quiet = kbr::detail::GetSwapBuffersCount() == before ? quiet + 1 : 0;
        }
        Marker();
        for (int i = 0; i < 100; ++i)
            orvo::Update();
        Marker();
        orvo::Terminate();
        return 0;
    }
    if (mode == "clock" && argc == 4) {
        auto probe = std::make_shared<Probe>(std::string());
        orvo::AddResource(probe);
        std::ofstream(argv[3], std::ios::trunc) << "+0\n";
        const auto wallBefore = std::chrono::system_clock::now();
        orvo::Update();
        std::ofstream(argv[3], std::ios::trunc) << "+1h\n";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        orvo::Update();
        const double wall = std::chrono::duration<double>(std::chrono::system_clock::now() - wallBefore).count();
        std::cout << "wall " << wall << " dt " << probe->steps.back() << std::endl;
        orvo::Terminate();
        return 0;
    }
    if (mode == "exitareas" && argc == 4) {
        const auto probe = std::make_shared<Probe>(argv[3]);
        orvo::AddResource(probe);
        for (int i = 0; i < 2; ++i) {
            const auto area = AddViewarea();
            orvo::Engine::Instance().Subscribe(area.get(), orvo::RESOURCE_REMOVED,
                                               [raw = area.get()](const void* id) { raw->OnResourceRemoved(id); });
            area->gadgetManager->Create(probe->id);
        }
        orvo::Update();
        return 0;
    }
    if (mode == "exitinspector" && argc == 4) {
        orvo::AddResource(std::make_shared<Probe>(argv[3]));
        const auto holder = std::make_shared<InspectorHolder>();
        orvo::AddResource(holder);
        holder->inspector->Rebuild();
        orvo::Update();
        return 0;
    }
    if (mode == "exit" && argc == 4) {
        orvo::AddResource(std::make_shared<Probe>(argv[3]));
        orvo::Update();
        return 0;
    }
    return 2;
}
