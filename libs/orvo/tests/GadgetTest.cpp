// The registry's built-ins, the gadget base and the gadget manager on a
// started engine with view areas made from the "ViewArea" layout. Each test
// has an X server of its own.
#include "TestUtil.h"

#include <orvo/core/Camera.h>
#include <orvo/core/Debugger.h>
#include <orvo/core/Engine.h>
#include <orvo/core/GadgetManager.h>
#include <orvo/core/ResourceRegistry.h>

#include <kbr/tests/support/LogRecorder.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using orvo_test::GadgetResource;
using orvo_test::RecordingGadget;
using Type = utils::LogEntry::Type;

// Reads the whole file in binary mode so zero bytes and exact sizes are compared as written.
std::string FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

class GadgetTest : public ::testing::Test
{
protected:
    // Each test gets its own display and a freshly started engine; the log is cleared after
    // start-up so the counts below see only the test's own messages.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(kbr_test::UsePrivateDisplay(&error)) << error;
        ASSERT_TRUE(orvo_test::StartEngine(::testing::UnitTest::GetInstance()->current_test_info()->name()))
            << log.Dump();
        log.Clear();
    }
    // Ends the engine started in SetUp so the next test can start its own.
    void TearDown() override
    {
        if (orvo::Engine::Instance().state.window)
            orvo::Terminate();
    }

    static orvo::EngineState& State() { return orvo::Engine::Instance().state; }
    static orvo::ResourceRegistry& Registry() { return *State().resourceRegistry; }

    // The resource writes its gadgets' calls into journal; AddResource makes its id known, so
    // gadget managers can create from it.
    std::shared_ptr<GadgetResource> Register(const std::string& name, const std::string& type)
    {
        auto resource = std::make_shared<GadgetResource>(name, type, &journal);
        orvo::AddResource(resource);
        return resource;
    }

    orvo_test::LogRecorder log;
    // Shared by every resource and gadget of one test, in call order.
    std::vector<std::string> journal;
};

TEST_F(GadgetTest, RegistryStartsWithTheBuiltinsAndRemoveAllTakesThemToo)
{
    const std::vector<orvo::ResourceId> ids = Registry().GetIds();
    // The two built-ins come first, the camera animator and then the debugger, ahead of anything a
    // test adds.
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(ids[0], orvo::ResourceId("Camera Animator", "CameraAnimResource"));
    EXPECT_EQ(ids[1], orvo::ResourceId("Debugger", "Debugger"));
    EXPECT_EQ(Registry().GetBuiltinId(0), ids[0]);
    EXPECT_EQ(Registry().GetBuiltinId(1), ids[1]);
    // Only two built-ins exist, so index 2 throws std::out_of_range.
    EXPECT_THROW(Registry().GetBuiltinId(2), std::out_of_range);
    EXPECT_EQ(Registry().IndexOf(ids[1]), 1u);
    // An unknown id gives the number of ids, one past the last index, as not found.
    EXPECT_EQ(Registry().IndexOf(orvo::ResourceId("x", "y")), ids.size());
    EXPECT_EQ(orvo::Debug().id, ids[1]);

    // The built-ins' looks differ: the animator has its GUI on but cannot be selected, the
    // debugger is permanently selected with its GUI off.
    const orvo::ResourceLook& animator = Registry().GetBuiltinLook(0);
    const orvo::ResourceLook& debugger = Registry().GetBuiltinLook(1);
    EXPECT_EQ(animator.selectMode, orvo::SelectMode::None);
    EXPECT_TRUE(animator.guiEnabled);
    EXPECT_FALSE(animator.selectEnabled);
    EXPECT_EQ(debugger.selectMode, orvo::SelectMode::Permanent);
    EXPECT_FALSE(debugger.guiEnabled);
    EXPECT_FALSE(debugger.selectEnabled);

    std::vector<std::string> calls;
    // Keying all three subscriptions to &calls lets one Unsubscribe below remove them together.
    for (int kind : {0, 1, 2})
        orvo::Engine::Instance().Subscribe(&calls, kind, [&calls, kind](const void* argument) {
            calls.push_back(std::to_string(kind) + " " + static_cast<const orvo::ResourceId*>(argument)->ToString());
        });
    GadgetResource unregistered("loose", "T", &journal);
    // Resetting a resource the registry does not hold announces nothing.
    unregistered.ResetGadgets();
    EXPECT_TRUE(calls.empty());
    const auto registered = Register("kept", "T");
    calls.clear();
    // Once registered, ResetGadgets announces kind 1 with the id, written as type:name.
    registered->ResetGadgets();
    EXPECT_EQ(calls, (std::vector<std::string>{"1 T:kept"}));

    calls.clear();
    orvo::RemoveAllResources();
    // RemoveAllResources also removes the built-ins, each announced as kind 2 in registry order.
    EXPECT_EQ(calls, (std::vector<std::string>{"2 CameraAnimResource:Camera Animator", "2 Debugger:Debugger", "2 T:kept"}));
    // The callbacks hold calls by reference; unsubscribing before the vector goes out of scope
    // keeps later notifications from writing to it.
    orvo::Engine::Instance().Unsubscribe(&calls);
    const std::string message = "Can not return orvo::Debugger. Have you initialized ORVO?";
    // With the debugger gone, Debug throws and logs one critical message.
    EXPECT_THROW(orvo::Debug(), std::runtime_error);
    EXPECT_EQ(log.Count(Type::Critical, message, "orvo::Debug"), 1u) << log.Dump();
}

TEST_F(GadgetTest, UseBeforeInitializeWarnsWithTheFunctionsName)
{
    const auto area = orvo_test::AddViewarea();
    const auto cloud = Register("cloud", "PointCloudResource");
    // Skips the base Initialize and then asks for one renderer, which the base gadget refuses.
    cloud->setup = [](RecordingGadget& gadget) {
        gadget.callBaseInitialize = false;
        gadget.renderers = 1;
    };
    const unsigned before = area->gadgetManager->scene->GetInstanceCount();
    area->gadgetManager->Create(cloud->id);
    const auto gadget = cloud->made.at(0).lock();
    ASSERT_TRUE(gadget);
    EXPECT_EQ(gadget->instances, std::vector<int>{0});
    // The refused renderer adds no scene instance; the warning names the resource and the function
    // called too early.
    EXPECT_EQ(area->gadgetManager->scene->GetInstanceCount(), before);
    EXPECT_EQ(log.Count(Type::Warning,
                        "PointCloudResource:cloud - Can not execute function \"Gadget::AddRenderer\" before Gadget is "
                        "initialized.\nDid you forget to call Initialize for super class at the start of your method?",
                        "orvo::Gadget::TestInitialization"),
              1u)
        << log.Dump();
    // SaveState refuses a gadget whose state was never loaded.
    EXPECT_FALSE(gadget->SaveState()) << "not loaded";
}

// One file per resource type and view area; the base body is one 32-bit zero.
TEST_F(GadgetTest, StateFilesAreNamedByTypeAndAreaAndWrittenWhole)
{
    const auto first = orvo_test::AddViewarea();
    const auto second = orvo_test::AddViewarea();
    // Area indices follow creation order, so the second area is 1 and its point cloud file is
    // "PointCloudResourceState1.bin".
    const std::string folder = State().intermediateDirectory;
    const std::string inSecond = folder + "PointCloudResourceState1.bin";

    const auto a = Register("a", "PointCloudResource");
    const auto b = Register("b", "PointCloudResource");
    // Existing content that a refused save must leave untouched.
    std::ofstream(inSecond, std::ios::binary) << "old";
    const auto gadget = std::dynamic_pointer_cast<RecordingGadget>(second->gadgetManager->Create(a->id));
    ASSERT_TRUE(gadget);
    EXPECT_EQ(gadget->GetStateFileName(), inSecond);
    EXPECT_FALSE(gadget->SaveState()) << "SaveState before LoadState";
    EXPECT_EQ(FileBytes(inSecond), "old");

    // The setup applies only to gadgets made from now on, so a is removed and created again to get
    // loadState.
    a->setup = b->setup = [](RecordingGadget& g) { g.loadState = true; };
    second->gadgetManager->Remove(a->id);
    second->gadgetManager->Create(a->id);
    second->gadgetManager->Create(b->id);
    first->gadgetManager->Create(a->id);
    const auto inB = std::dynamic_pointer_cast<RecordingGadget>(second->gadgetManager->Create(b->id));
    // Both point clouds in area 1 resolve to the same type-and-area file name.
    EXPECT_EQ(inB->GetStateFileName(), inSecond) << "two clouds in one area share a file";

    // A GUI change of a saves every gadget of a, each into its own area's file.
    orvo::Engine::Instance().Notify(orvo::GUI_VALUE_CHANGED, &a->id);
    // The GUI change made a's gadgets in areas 1 and 0 each write the base body, four zero bytes,
    // over their own file, "old" included.
    EXPECT_EQ(FileBytes(inSecond), std::string(4, '\0'));
    EXPECT_EQ(FileBytes(folder + "PointCloudResourceState0.bin"), std::string(4, '\0'));

    struct Case
    {
        std::string bytes;
        bool accepted;
    };
    // Four zero bytes are accepted; a first 32-bit word of 1, only three bytes, or no bytes are
    // refused.
    for (const Case& c : {Case{std::string(4, '\0'), true}, Case{std::string("\1\0\0\0", 4), false},
                          Case{std::string(3, '\0'), false}, Case{"", false}}) {
        std::istringstream stream(c.bytes);
        EXPECT_EQ(inB->ReadFromStream(stream), c.accepted) << c.bytes.size() << " bytes";
    }
}

// A state write that fails part-way keeps the previous file: the file size
// limit makes the stream fail in a child process, where SIGXFSZ is ignored.
TEST_F(GadgetTest, FailedStateWriteKeepsTheOldFile)
{
    const auto area = orvo_test::AddViewarea();
    const auto cloud = Register("big", "PointCloudResource");
    cloud->setup = [](RecordingGadget& g) { g.loadState = true; };
    const auto gadget = std::dynamic_pointer_cast<RecordingGadget>(area->gadgetManager->Create(cloud->id));
    ASSERT_TRUE(gadget);
    const std::string path = gadget->GetStateFileName();
    // A short value is saved first to have a known previous file.
    gadget->extraState = "previous";
    ASSERT_TRUE(gadget->SaveState());
    const std::string before = FileBytes(path);
    // One mebibyte, far past the 64 KiB file size limit the child sets below.
    gadget->extraState.assign(1 << 20, 'x');

    // The failing write runs in a child so the limit and the ignored signal do not reach the test
    // process; the child works on its own copy of the gadget.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Without ignoring SIGXFSZ, passing the limit would kill the child instead of failing the
        // stream.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        // _exit skips destructors and exit handlers, so the child does not end the copied engine
        // or test runner; status 0 means SaveState reported failure.
        _exit(gadget->SaveState() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "SaveState reported success";
    EXPECT_EQ(FileBytes(path), before);
    // Twelve bytes: the four of the base body and the eight characters of "previous".
    EXPECT_EQ(before.size(), 4u + 8u);
}

TEST_F(GadgetTest, CreateInitialisesOnceAndRemoveEndsInOrder)
{
    const auto area = orvo_test::AddViewarea();
    orvo::GadgetManager& manager = *area->gadgetManager;
    int created = 0, kind3 = 0;
    // The removed listener also records whether the manager still holds the id when it runs.
    manager.createdListeners.push_back([&](const orvo::ResourceId& id) { journal.push_back("created " + id.name); });
    manager.removedListeners.push_back([&](const orvo::ResourceId& id) {
        journal.push_back("removed " + id.name + (manager.Contains(id) ? " still held" : ""));
    });
    orvo::Engine::Instance().Subscribe(&created, orvo::GADGET_CREATED, [&](const void* argument) {
        // Adds 1 when the argument is this manager and 100 otherwise, so a wrong argument or an
        // extra announcement shows in the count.
        kind3 += argument == &manager ? 1 : 100;
    });
    const auto mesh = Register("m", "MeshResource");
    mesh->setup = [](RecordingGadget& g) { g.renderers = 3; };
    const unsigned empty = manager.scene->GetInstanceCount();

    const auto gadget = manager.Create(mesh->id);
    // A second Create for the same id returns the existing gadget without initializing or
    // announcing again.
    EXPECT_EQ(manager.Create(mesh->id), gadget);
    EXPECT_EQ(kind3, 1);
    EXPECT_EQ(journal, (std::vector<std::string>{"MeshResource:m initialize", "created m"}));
    // Three renderers give three new scene instances, also listed in the manager's entry for the
    // id.
    EXPECT_EQ(manager.scene->GetInstanceCount(), empty + 3);
    EXPECT_EQ(manager.gadgets.at(mesh->id).instances.size(), 3u);

    journal.clear();
    manager.Remove(mesh->id);
    // The gadget terminates with the scene count already back at its empty value, then the
    // listener runs with the id no longer held.
    EXPECT_EQ(journal, (std::vector<std::string>{"MeshResource:m terminate, scene instances " + std::to_string(empty),
                                                 "removed m"}));
    EXPECT_FALSE(manager.Contains(mesh->id));
    journal.clear();
    // Removing an id that is not held calls nothing.
    manager.Remove(mesh->id);
    EXPECT_TRUE(journal.empty());

    // Unknown resources and resources that make no gadget change nothing.
    const size_t held = manager.gadgets.size();
    // An id the registry does not know gives a null gadget and a warning.
    EXPECT_FALSE(manager.Create(orvo::ResourceId("nothing", "T")));
    EXPECT_EQ(log.Count(Type::Warning, "Resource \"T:nothing\" do not exist.", "orvo::GadgetManager::Create"), 1u)
        << log.Dump();
    const auto none = Register("none", "T");
    none->makesNone = true;
    // A resource whose CreateGadget yields null is refused with a warning; neither failure adds an
    // entry or announces a creation.
    EXPECT_FALSE(manager.Create(none->id));
    EXPECT_EQ(log.Count(Type::Warning, "Gadget instantiated by \"T:none\" is nullptr.", "orvo::GadgetManager::Create"),
              1u);
    EXPECT_EQ(manager.gadgets.size(), held);
    EXPECT_EQ(kind3, 1);
    // Unsubscribed while created and kind3, captured by reference, are still alive.
    orvo::Engine::Instance().Unsubscribe(&created);

    // The map's own key, freed by the erase, still names the gadget for the listeners.
    manager.Create(mesh->id);
    journal.clear();
    // Remove gets a reference to the gadget map's own key; the listener must still read "m" after
    // that entry is erased.
    manager.Remove(manager.gadgets.find(mesh->id)->first);
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back(), "removed m");
}

TEST_F(GadgetTest, RefusedInstancesAreNotRecorded)
{
    const auto area = orvo_test::AddViewarea();
    const auto mesh = Register("m", "MeshResource");
    area->gadgetManager->Create(mesh->id);
    // Cleared so the check below shows AddRenderer setting it again.
    State().viewControl->shadersPending = false;
    // Null geometry is refused with -1 and no instance is recorded, yet shadersPending ends up
    // set.
    EXPECT_EQ(area->gadgetManager->AddRenderer(mesh->id, nullptr, std::make_shared<orvo::draw::GeometryStyle>(), 0),
              -1);
    EXPECT_TRUE(area->gadgetManager->gadgets.at(mesh->id).instances.empty());
    EXPECT_TRUE(State().viewControl->shadersPending);
    // An id with no gadget throws std::out_of_range instead of returning -1.
    EXPECT_THROW(area->gadgetManager->AddRenderer(orvo::ResourceId("x", "y"), nullptr, nullptr, 0), std::out_of_range);
}

TEST_F(GadgetTest, ForEachFollowsTheIdentifierOrder)
{
    const auto area = orvo_test::AddViewarea();
    // Created as b, z, a; ForEach visits by type first, then name.
    for (const auto& [name, type] : std::vector<std::pair<std::string, std::string>>{
             {"b", "PointCloudResource"}, {"z", "MeshResource"}, {"a", "PointCloudResource"}})
        area->gadgetManager->Create(Register(name, type)->id);
    std::vector<std::string> order;
    area->gadgetManager->ForEach([&order](orvo::Gadget& gadget) { order.push_back(gadget.id.ToString()); });
    EXPECT_EQ(order, (std::vector<std::string>{"MeshResource:z", "PointCloudResource:a", "PointCloudResource:b"}));
}

TEST_F(GadgetTest, FocusCameraMovesOnlyForAGadgetThatCanBeFocused)
{
    const auto area = orvo_test::AddViewarea();
    orvo::GadgetManager& manager = *area->gadgetManager;
    orvo::Camera& camera = *manager.camera;
    const auto plain = Register("plain", "T");
    const auto focused = Register("focused", "T");
    // The focusable gadget looks from (1,2,8) at (1,2,3), five units along the z axis.
    focused->setup = [](RecordingGadget& g) {
        g.focusable = true;
        g.focusTarget = glm::vec3(1.0f, 2.0f, 3.0f);
        g.focusPosition = glm::vec3(1.0f, 2.0f, 8.0f);
    };
    manager.Create(plain->id);
    manager.Create(focused->id);
    camera.SetFixedRotationEnabled(true);
    const glm::mat4 view = camera.GetViewMatrix().matrix;

    // A gadget that cannot be focused leaves view matrix and fixed rotation unchanged, through the
    // manager and through orvo::FocusCamera with area 0.
    EXPECT_FALSE(manager.FocusCamera(plain->id));
    EXPECT_FALSE(orvo::FocusCamera(plain->id, 0));
    EXPECT_EQ(camera.GetViewMatrix().matrix, view);
    EXPECT_TRUE(camera.IsFixedRotationEnabled());

    EXPECT_FALSE(manager.FocusCamera(orvo::ResourceId("missing", "T")));
    EXPECT_EQ(log.Count(Type::Error, "Gadget with name \"T:missing\" does not exist.", "orvo::GadgetManager::FocusCamera"),
              1u)
        << log.Dump();
    // Area index 5 does not exist here, so the call fails although the gadget can be focused.
    EXPECT_FALSE(orvo::FocusCamera(focused->id, 5));

    EXPECT_TRUE(orvo::FocusCamera(focused->id, 0));
    // A successful focus turns fixed rotation off and moves the camera to the gadget's position
    // and target.
    EXPECT_FALSE(camera.IsFixedRotationEnabled());
    EXPECT_EQ(camera.GetTarget(), glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(camera.GetPosition(), glm::vec3(1.0f, 2.0f, 8.0f));
    // Forward is target minus position, (0,0,-5), normalized to (0,0,-1).
    EXPECT_NEAR(glm::distance(camera.GetForward(), glm::vec3(0.0f, 0.0f, -1.0f)), 0.0f, 1e-6f);
}

// A gadget dropped without Terminate once left its subscription behind, and the
// next GUI change called freed memory.
TEST_F(GadgetTest, DroppedGadgetHearsNoMoreGuiChanges)
{
    const auto area = orvo_test::AddViewarea();
    const auto resource = Register("dropped", "T");
    {
        // Lives only in this block: initialized and loaded, then destroyed without Terminate.
        RecordingGadget gadget(resource.get(), &journal);
        gadget.SetViewarea(area.get());
        gadget.Initialize();
        gadget.LoadState();
    }
    // A GUI change for its resource after the gadget is gone must reach nothing: no further
    // journal line and no file "TState0.bin" for type T in area 0.
    orvo::Engine::Instance().Notify(orvo::GUI_VALUE_CHANGED, &resource->id);
    EXPECT_EQ(journal, std::vector<std::string>{"T:dropped initialize"});
    EXPECT_FALSE(orvo::FileExists(State().intermediateDirectory + "TState0.bin"));
}

TEST_F(GadgetTest, ViewportIsTheCanvasInPhysicalPixels)
{
    const auto area = orvo_test::AddViewarea();
    // The expected viewport is the canvas's unclipped rectangle times the window's content scale,
    // truncated to whole pixels.
    CEGUI::Window* canvas = area->GetRenderCanvas();
    const CEGUI::Rectf rect = canvas->getUnclippedOuterRect().get();
    const glm::vec2 scale = State().window->GetContentScaling();
    // Held by reference, so the checks after the move and resize read the updated viewport.
    const geom::TRect<int>& viewport = area->gadgetManager->scene->GetViewport();
    EXPECT_EQ(viewport.left, static_cast<int>(rect.left() * scale.x));
    EXPECT_EQ(viewport.top, static_cast<int>(rect.top() * scale.y));
    EXPECT_EQ(viewport.right - viewport.left, static_cast<int>(rect.getWidth() * scale.x));
    EXPECT_EQ(viewport.bottom - viewport.top, static_cast<int>(rect.getHeight() * scale.y));
    EXPECT_GT(viewport.right - viewport.left, 0);

    // Moving and sizing the area's window follow into the viewport.
    area->window->setPosition(CEGUI::UVector2(CEGUI::UDim(0.0f, 100.0f), CEGUI::UDim(0.0f, 50.0f)));
    area->window->setSize(CEGUI::USize(CEGUI::UDim(0.0f, 400.0f), CEGUI::UDim(0.0f, 300.0f)));
    EXPECT_EQ(viewport.left, static_cast<int>(100 * scale.x));
    EXPECT_EQ(viewport.top, static_cast<int>(50 * scale.y));
    // The canvas is the area's width less the 260-pixel sidebar: 400 wide leaves 140 logical
    // pixels.
    EXPECT_EQ(viewport.right - viewport.left, static_cast<int>((400 - 260) * scale.x));
    EXPECT_EQ(viewport.bottom - viewport.top, static_cast<int>(300 * scale.y));
}

} // namespace

namespace {

// The GUI lays out in logical pixels, the scene's viewport is in the window's
// physical ones: at content scale 2 the viewport is the canvas times two, also
// after the window manager resizes the window.
TEST(GadgetScaleTest, ViewportIsTheCanvasTimesTheContentScale)
{
    std::string error;
    ASSERT_TRUE(kbr_test::UsePrivateDisplay(&error)) << error;
    if (!kbr_test::HaveTool("xrdb") || !kbr_test::HaveTool("xdotool"))
        GTEST_SKIP() << "xrdb or xdotool is not installed";
    int status = -1;
    // 192 dpi is twice the usual 96, which the assertion below expects as a content scale of 2.
    kbr_test::RunCommand("echo 'Xft.dpi: 192' | xrdb -merge 2>&1", &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(orvo_test::StartEngine("scale"));
    orvo::EngineState& state = orvo::Engine::Instance().state;
    ASSERT_EQ(state.window->GetContentScaling(), glm::vec2(2.0f, 2.0f));

    const auto area = orvo_test::AddViewarea();
    const geom::TRect<int>& viewport = area->gadgetManager->scene->GetViewport();
    // The layout's sidebar is 260 logical pixels wide.
    const auto expectSize = [&](int width, int height) {
        // In physical pixels the sidebar takes 2 × 260 = 520, so a 1000-wide window leaves 480 for
        // the canvas, at the window's full height.
        return viewport.left == 0 && viewport.top == 0 && viewport.right == width - 2 * 260 &&
               viewport.bottom == height;
    };
    EXPECT_TRUE(expectSize(state.window->GetWidth(), state.window->GetHeight()))
        << viewport.right << " x " << viewport.bottom << " in " << state.window->GetWidth() << " x "
        << state.window->GetHeight();

    const std::string id = std::to_string(static_cast<std::uintptr_t>(orvo::GetWindowHandle()));
    // --sync waits until the server has resized the window; the engine sees the new size only
    // through its frames, hence UpdateUntil.
    kbr_test::RunCommand("xdotool windowsize --sync " + id + " 1000 800 2>&1");
    EXPECT_TRUE(orvo_test::UpdateUntil([&] { return expectSize(1000, 800); }))
        << viewport.right << " x " << viewport.bottom;
    orvo::Terminate();
}

} // namespace
