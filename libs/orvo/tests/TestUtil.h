#pragma once

// Shared by the framework's tests: a started engine on the build's assets, the
// framework window as the X server sees it, and the drawn window read back.

#include <orvo/core/Engine.h>
#include <orvo/core/Gadget.h>
#include <orvo/core/GadgetManager.h>
#include <orvo/core/Orvo.h>
#include <orvo/core/Resource.h>
#include <orvo/core/ResourceRegistry.h>
#include <orvo/core/ViewControl.h>
#include <orvo/core/Viewarea.h>

#include <CEGUI/CEGUI.h>

#include <orvo_draw/Scene.h>
#include <orvo_draw/renderers/GeometryRenderer.h>

#include <kbr/tests/support/GlTest.h>

#include <gtest/gtest.h>

#include <TestWaits.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace orvo_test {

// An empty folder of that name in the test's build folder.
inline std::string FreshFolder(const std::string& name)
{
    const std::filesystem::path path = std::filesystem::path(ORVO_TEST_BINARY_DIR) / "orvo_test_data" / name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path.string() + "/";
}

// The build's assets, a fresh intermediate folder of that name, then
// orvo::Initialize. Without a look document the view areas the framework
// starts with are removed again: such tests place their own (AddViewarea),
// numbered from 0.
inline bool StartEngine(const std::string& intermediate, const std::string& look = std::string())
{
    orvo::SetAssetDirectory(ORVO_ASSETS_DIR);
    orvo::SetIntermediateDirectory(FreshFolder(intermediate));
    if (!orvo::Initialize(look))
        return false;
    if (look.empty())
        orvo::Engine::Instance().state.viewControl->SetLooks({});
    return true;
}

inline std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The ids of the visible windows titled exactly like the framework's window.
inline std::string FindFrameworkWindows()
{
    return Trimmed(kbr_test::RunCommand("xdotool search --onlyvisible --name '^ORVO v0\\.9\\.0$' 2>/dev/null"));
}

// Runs frames until the condition holds or the time is up; true when it held.
// The default bound is for what must happen: a loaded machine (sanitizers,
// many tests at once) may take seconds for a frame or an X round trip. At
// least one frame runs, however late the first look at the clock comes.
[[nodiscard]] inline bool UpdateUntil(const std::function<bool()>& condition, int milliseconds = 30000,
                                      test_waits::Place where = {})
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        orvo::Update();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
    test_waits::RanOut(where, milliseconds);
    return false;
}

// Frames for about that long, and never fewer than three: what a change sets
// off (a size passed on after the next poll, a layout, then the drawing) is
// shown within a frame or two, however long each frame takes.
inline void Settle(int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (int frames = 0; frames < 3 || std::chrono::steady_clock::now() < end; ++frames) {
        orvo::Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A round trip to the X server on the framework window's connection (the
// window's position is asked of the server, not kept). When it returns, the
// server has carried out every request the program sent before it, and every
// event the server sent before its answer is queued in the program: also
// those that other clients which have already ended (xdotool, python3-xlib)
// caused.
inline void RoundTrip()
{
    orvo::GetWindow().GetPosition();
}

// Handles every event that X clients which have already ended caused for the
// framework window: all of them are queued after a round trip, and the next
// frame's poll takes them all. For input whose effect a test cannot wait for.
inline void HandleSentEvents()
{
    RoundTrip();
    orvo::Update();
}

// The framework window as the X server shows it (ImageMagick's import), saved
// as "<name>.png" in the test's build folder; the path. The frames drawn so
// far have reached the server whole: a frame's last image requests may still
// wait in the program's output buffer until its next poll.
inline std::string CaptureWindow(const std::string& name)
{
    const std::string path = std::string(ORVO_TEST_BINARY_DIR) + "/" + name + ".png";
    std::remove(path.c_str());
    RoundTrip();
    kbr_test::RunCommand("import -window " + std::to_string(static_cast<std::uintptr_t>(orvo::GetWindowHandle())) +
                         " png:" + path + " 2>/dev/null");
    return path;
}

// "RRGGBB" of the captured pixel (x right, y down), read by ImageMagick.
inline std::string PixelHex(const std::string& png, int x, int y)
{
    return Trimmed(kbr_test::RunCommand("convert " + png + " -format '%[hex:p{" + std::to_string(x) + "," +
                                        std::to_string(y) + "}]' info:"));
}

// The distinct colours of a column of the capture, as ImageMagick lists them.
inline std::string ColumnColours(const std::string& png, int x, int height)
{
    return Trimmed(kbr_test::RunCommand("convert " + png + " -crop 1x" + std::to_string(height) + "+" +
                                        std::to_string(x) + "+0 +repage -unique-colors -depth 8 txt:- | "
                                        "grep -o '#[0-9A-F]\\{6\\}' | tr '\\n' ' '"));
}

// A resource that records the time steps it is given.
class RecordingResource : public orvo::Resource
{
public:
    explicit RecordingResource(const std::string& name, const std::string& type = "test")
        : orvo::Resource(orvo::ResourceId(name, type))
    {
    }
    void Update(float dt) override
    {
        steps.push_back(dt);
        std::this_thread::sleep_for(pause);
    }
    std::shared_ptr<orvo::Gadget> CreateGadget() override { return nullptr; }

    std::vector<float> steps;
    // How long each update takes.
    std::chrono::milliseconds pause{0};
};

// A gadget that writes what happens to it into a shared journal and does
// what the test sets: its handlers' results, renderers added at Initialize,
// a focus, actions inside a press or an update, extra state bytes.
class RecordingGadget : public orvo::Gadget
{
public:
    RecordingGadget(const orvo::Resource* resource, std::vector<std::string>* journal_)
        : orvo::Gadget(resource), journal(journal_)
    {
    }
    void Initialize() override
    {
        if (callBaseInitialize)
            orvo::Gadget::Initialize();
        Log("initialize");
        if (loadState)
            LoadState();
        for (int i = 0; i < renderers; ++i)
            instances.push_back(AddRenderer(std::make_shared<orvo::draw::GeometryRenderer>(),
                                            std::make_shared<orvo::draw::GeometryStyle>(), 0));
    }
    void Terminate() override
    {
        // Reads the resource: it must still be alive while its gadget ends.
        Log("terminate, scene instances " + std::to_string(viewarea->gadgetManager->scene->GetInstanceCount()) +
            (resource->id == id ? "" : ", resource changed"));
        orvo::Gadget::Terminate();
    }
    void Update(float) override
    {
        if (onUpdate)
            onUpdate();
    }
    bool FocusCamera(glm::vec3& target, glm::vec3& position) const override
    {
        if (!focusable)
            return false;
        target = focusTarget;
        position = focusPosition;
        return true;
    }
    orvo::EventStatus MouseButtonPressed(orvo::MouseButton, const orvo::ModKeys&, orvo::EventStatus status) override
    {
        Log("press " + std::to_string(status));
        if (onPress)
            onPress();
        return result;
    }
    orvo::EventStatus KeyPressed(orvo::Key key, const orvo::ModKeys&, orvo::EventStatus status) override
    {
        Log("key " + std::to_string(static_cast<int>(key)) + " " + std::to_string(status));
        return result;
    }
    orvo::EventStatus ViewResized(unsigned int width, unsigned int, orvo::EventStatus) override
    {
        Log("resized " + std::to_string(width));
        return 0;
    }
    bool ReadFromStream(std::istream& stream) override { return orvo::Gadget::ReadFromStream(stream); }
    void WriteToStream(std::ostream& stream) const override
    {
        orvo::Gadget::WriteToStream(stream);
        stream.write(extraState.data(), static_cast<std::streamsize>(extraState.size()));
    }
    void Log(const std::string& what) { journal->push_back(id.ToString() + " " + what); }

    using orvo::Gadget::GetStateFileName;
    using orvo::Gadget::LoadState;

    std::vector<std::string>* journal;
    bool callBaseInitialize = true;
    bool loadState = false;
    int renderers = 0;
    std::vector<int> instances;
    bool focusable = false;
    glm::vec3 focusTarget{0.0f};
    glm::vec3 focusPosition{0.0f};
    orvo::EventStatus result = 0;
    std::function<void()> onPress;
    std::function<void()> onUpdate;
    std::string extraState;
};

// A resource whose gadgets are RecordingGadgets, set up by setup when given.
class GadgetResource : public orvo::Resource
{
public:
    GadgetResource(const std::string& name, const std::string& type, std::vector<std::string>* journal_)
        : orvo::Resource(name, type), journal(journal_)
    {
    }
    std::shared_ptr<orvo::Gadget> CreateGadget() override
    {
        if (makesNone)
            return nullptr;
        auto gadget = std::make_shared<RecordingGadget>(this, journal);
        if (setup)
            setup(*gadget);
        made.push_back(gadget);
        return gadget;
    }

    std::vector<std::string>* journal;
    bool makesNone = false;
    std::function<void(RecordingGadget&)> setup;
    std::vector<std::weak_ptr<RecordingGadget>> made;
};

// A view area on the build's copy of the "ViewArea" layout, attached to the
// GUI root, listed in the view control and subscribed to the resource
// notifications as the view control sets areas up. Its index is the next
// position in the list.
inline std::shared_ptr<orvo::Viewarea> AddViewarea()
{
    orvo::Engine& engine = orvo::Engine::Instance();
    std::vector<std::shared_ptr<orvo::Viewarea>>& areas = engine.state.viewControl->viewareas;
    const auto id = static_cast<uint32_t>(areas.size());
    const std::string text = orvo::ReadTextFile(std::string(ORVO_ASSETS_DIR) + "resources/ViewArea.layout");
    CEGUI::Window* window = CEGUI::WindowManager::getSingleton().loadLayoutFromString(text);
    window->setName("ViewArea" + std::to_string(id));
    window->getChild("render_canvas")->setID(id);
    engine.state.guiSystem.GetRoot()->addChild(window);
    auto area = std::make_shared<orvo::Viewarea>(id, window);
    orvo::Viewarea* raw = area.get();
    engine.Subscribe(raw, orvo::RESOURCE_ADDED, [raw](const void* id) { raw->OnResourceAdded(id); });
    engine.Subscribe(raw, orvo::RESOURCE_CHANGED, [raw](const void* id) { raw->OnResourceReplaced(id); });
    engine.Subscribe(raw, orvo::RESOURCE_REMOVED, [raw](const void* id) { raw->OnResourceRemoved(id); });
    areas.push_back(area);
    return area;
}

} // namespace orvo_test
