// The view control on a started framework: lights, view areas made from looks,
// layout presets, "viewareas.bin" at start-up, on save and across a restart,
// and the keys and the mouse through the window from another X client.
#include "TestUtil.h"

#include <orvo/core/Camera.h>
#include <orvo/core/CameraController.h>
#include <orvo/core/Engine.h>
#include <orvo/core/GeneralOptions.h>
#include <orvo/core/Sidebar.h>
#include <orvo/core/ViewControl.h>
#include <orvo/core/ViewareaLook.h>

#include <orvo_draw/Light.h>
#include <orvo_draw/RenderSystem.h>

#include <kbr/Window.h>
#include <kbr/tests/support/LogRecorder.h>

#include <glbinding/gl/gl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Type = utils::LogEntry::Type;

// Two areas side by side with their sidebars hidden, so each canvas is its
// whole half of an 800 x 600 window.
const std::string kTwoAreas = R"({"orvo": {"version": "1.0", "width": 800, "height": 600, "views": [
    {"position": "0,0;0,0", "size": "0.5,0;1,0", "sidebar-visible": false},
    {"position": "0.5,0;0,0", "size": "0.5,0;1,0", "sidebar-visible": false}]}})";

// Only a version is given, so the size and views come from the framework's defaults, which the
// tests below find to be one area.
const std::string kOneArea = R"({"orvo": {"version": "1.0"}})";

orvo::EngineState& State()
{
    return orvo::Engine::Instance().state;
}

orvo::ViewControl& Control()
{
    // This is only valid after the framework has started, because viewControl is dereferenced
    // without a check.
    return *State().viewControl;
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes. A missing file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives the bytes ViewareaLook::WriteList produces, the same format the tests write as
// "viewareas.bin".
std::string StoredList(const std::vector<orvo::ViewareaLook>& looks)
{
    std::ostringstream out;
    orvo::ViewareaLook::WriteList(looks, out);
    return out.str();
}

std::string Patched(std::string bytes, size_t offset, const std::vector<uint8_t>& value)
{
    // The caller keeps offset plus the value's size within the string, because each byte is
    // assigned in place.
    for (size_t i = 0; i < value.size(); ++i)
        bytes[offset + i] = static_cast<char>(value[i]);
    return bytes;
}

orvo::ViewareaLook LookAt(float x, float y, float width, float height)
{
    // The first component of position and size holds x and width, and the third holds y and
    // height, with both offsets zero. LookAt(0.5, 0, 0.5, 1) gives position (0.5, 0, 0, 0) and
    // size (0.5, 0, 1, 0), the same pairs as "0.5,0;1,0" in kTwoAreas.
    orvo::ViewareaLook look;
    look.position = glm::vec4(x, 0.0f, y, 0.0f);
    look.size = glm::vec4(width, 0.0f, height, 0.0f);
    return look;
}

// Runs body in a child process (the framework starts once per process) and
// gives its exit code; 100 + signal when it died of one.
int InChild(const std::function<int()>& body)
{
    // The child's exit code is the body's return value, or 98 if the body threw. _exit ends the
    // child without atexit handlers or static destructors, so the framework's teardown in the
    // child never runs.
    const pid_t child = ::fork();
    if (child == 0) {
        int code = 99;
        try {
            code = body();
        } catch (...) {
            code = 98;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal gives 100 plus the signal number, so a segmentation fault (11)
    // reads as 111.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

class ViewControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        // Every test gets its own X display, so windows and input from parallel tests do not meet.
        ASSERT_TRUE(kbr_test::UsePrivateDisplay(&error)) << error;
    }

    // Gadgets write into the journal until they end, here.
    void TearDown() override
    {
        try {
            // The fixture's members are destroyed only after TearDown, so the journal still exists
            // while ending gadgets write to it.
            orvo::Terminate();
        } catch (const std::logic_error&) {
            // never started in this process
        }
    }

    // log records the framework's log entries for Count and Dump. journal collects lines such as
    // "T:a key 82 0" from test gadget resources.
    orvo_test::LogRecorder log;
    std::vector<std::string> journal;
};

// ---- lights, areas, presets, active resources -----------------------------

TEST_F(ViewControlTest, ThreeLightsInTheRenderSystemsBufferMatchTheTable)
{
    ASSERT_TRUE(orvo_test::StartEngine("lights", kOneArea));
    // One update runs before the buffer is read, so the render system has filled it.
    orvo::Update();
    EXPECT_EQ(Control().lights, (std::vector<uint32_t>{0, 1, 2}));

    gl::GLint buffer = 0;
    // The lights are read from uniform buffer binding point 3. A zero name there means no buffer
    // is bound.
    gl::glGetIntegeri_v(gl::GL_UNIFORM_BUFFER_BINDING, 3, &buffer);
    ASSERT_NE(buffer, 0);
    orvo::shader::Light lights[3];
    gl::glBindBuffer(gl::GL_UNIFORM_BUFFER, static_cast<gl::GLuint>(buffer));
    // The first three Light records are copied straight from GPU memory, so shader::Light must
    // match the buffer's layout.
    gl::glGetBufferSubData(gl::GL_UNIFORM_BUFFER, 0, sizeof lights, lights);

    // Mixing towards white by t: c + (1 - c) t, per channel, from the bytes.
    auto mixed = [](float r, float g, float b, float t, float scale) {
        // The mix is clamped to 1. For the first light's red channel, 252/255 + (1 - 252/255) ×
        // 0.95 ≈ 0.9994. For the second light's red, (5/255 + (250/255) × 0.9) × 0.4 ≈ 0.369.
        auto one = [&](float c) { return std::min(1.0f, (c / 255.0f + (1.0f - c / 255.0f) * t) * scale); };
        return glm::vec3(one(r), one(g), one(b));
    };
    // A w of 0 in each position marks a direction rather than a point.
    const glm::vec4 directions[3] = {{-1, 0, -1, 0}, {1, 0, -0.5f, 0}, {1, -1, 1, 0}};
    const glm::vec3 colours[3] = {mixed(252, 223, 78, 0.95f, 1.0f), mixed(5, 157, 255, 0.9f, 0.4f),
                                  glm::vec3(204.0f / 255.0f)};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lights[i].position, directions[i]);
        EXPECT_NEAR(lights[i].color.r, colours[i].x, 1e-6f);
        EXPECT_NEAR(lights[i].color.g, colours[i].y, 1e-6f);
        EXPECT_NEAR(lights[i].color.b, colours[i].z, 1e-6f);
        EXPECT_EQ(lights[i].ambient, 0.0f);
        EXPECT_EQ(lights[i].cameraSpace, 1.0f);
    }
}

TEST_F(ViewControlTest, SetLooksMakesMissingAreasAndEndsExtraOnes)
{
    ASSERT_TRUE(orvo_test::StartEngine("set_looks", kOneArea));
    ASSERT_EQ(Control().viewareas.size(), 1u);
    const std::shared_ptr<orvo::Viewarea> first = Control().viewareas[0];
    const std::shared_ptr<orvo::Camera> firstCamera = first->gadgetManager->camera;
    // The camera is moved, so the view matrix compared after SetLooks is one that only this camera
    // would have.
    first->gadgetManager->camera->SetPosition(glm::vec3(5.0f, 1.0f, 0.0f));
    const glm::mat4 firstView = first->gadgetManager->camera->GetViewMatrix().matrix;

    std::vector<orvo::ViewareaLook> three = {LookAt(0, 0, 0.5f, 1), LookAt(0.5f, 0, 0.5f, 0.5f),
                                             LookAt(0.5f, 0.5f, 0.5f, 0.5f)};
    three[2].axes = false;
    three[2].gridMode = 3;
    Control().SetLooks(three);
    ASSERT_EQ(Control().viewareas.size(), 3u);
    EXPECT_EQ(Control().viewareas[0], first) << "area 0 stays";
    EXPECT_EQ(first->gadgetManager->camera->GetViewMatrix().matrix, firstView) << "and keeps its camera";
    EXPECT_EQ(first->window->getSize().d_width, CEGUI::UDim(0.5f, 0.0f)) << "but moves";
    for (uint32_t i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        const orvo::Viewarea& area = *Control().viewareas[i];
        // New areas take their index as area id and canvas id, are named "ViewArea" plus the
        // index, and hang under the root window.
        EXPECT_EQ(area.id, i);
        EXPECT_EQ(area.GetRenderCanvas()->getID(), i);
        EXPECT_EQ(area.window->getName(), "ViewArea" + std::to_string(i));
        EXPECT_EQ(area.window->getParent(), Control().rootWindow);
    }
    const orvo::ViewareaLook applied = Control().viewareas[2]->GetLook();
    EXPECT_FALSE(applied.axes);
    EXPECT_EQ(applied.gridMode, 3u);
    EXPECT_EQ(applied.position, three[2].position);

    auto resource = std::make_shared<orvo_test::GadgetResource>("a", "T", &journal);
    orvo::AddResource(resource);
    // Area 2 gets a gadget and all three cameras are grouped, so the shrink below must end the
    // gadget, free the scene and clear the group.
    Control().viewareas[2]->gadgetManager->Create(resource->id);
    const std::shared_ptr<orvo::draw::Scene> thirdScene = Control().viewareas[2]->gadgetManager->scene;
    Control().cameraController->SetCameraGroup({0, 1, 2});
    journal.clear();

    Control().SetLooks({three[0], three[1]});
    ASSERT_EQ(Control().viewareas.size(), 2u);
    // Shrinking to two looks ends area 2: its gadget is terminated once, its scene leaves render
    // system slot 2, and the camera group is emptied.
    EXPECT_EQ(journal, (std::vector<std::string>{"T:a terminate, scene instances 0"}));
    EXPECT_EQ(Control().renderSystem->GetScene(0), Control().viewareas[0]->gadgetManager->scene);
    EXPECT_EQ(Control().renderSystem->GetScene(1), Control().viewareas[1]->gadgetManager->scene);
    EXPECT_FALSE(Control().renderSystem->GetScene(2)) << "the third scene left the render system";
    EXPECT_TRUE(Control().cameraController->GetCameraGroup().empty());
    // The controller holds two entries: a third group member is refused.
    log.Clear();
    // Group members are checked against the existing areas. Member 2 is dropped with exactly one
    // warning from SetCameraGroup, and members 0 and 1 are kept.
    Control().cameraController->SetCameraGroup({0, 1, 2});
    EXPECT_EQ(Control().cameraController->GetCameraGroup(), (std::set<uint32_t>{0, 1}));
    EXPECT_EQ(log.Count(Type::Warning, "Camera group member 2 has no view area and is left out.",
                        "orvo::CameraController::SetCameraGroup"),
              1u)
        << log.Dump();
    // Area 0 keeps the very same camera object through both calls to SetLooks.
    EXPECT_EQ(Control().viewareas[0]->gadgetManager->camera, firstCamera);
}

TEST_F(ViewControlTest, LayoutPresetsTable)
{
    ASSERT_TRUE(orvo_test::StartEngine("presets", kOneArea));
    struct Rect
    {
        float x, y, w, h;
    };
    // Presets 1 to 4 give 1 to 4 rectangles as x, y, w, h fractions of the window. Preset 3, for
    // example, is the full-height left half with the right half split into top and bottom.
    const std::vector<std::vector<Rect>> expected = {
        {{0, 0, 1, 1}},
        {{0, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 1}},
        {{0, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}},
        {{0, 0, 0.5f, 0.5f}, {0.5f, 0, 0.5f, 0.5f}, {0, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}},
    };
    orvo::ViewareaLook model = LookAt(0.25f, 0.25f, 0.1f, 0.1f);
    model.axes = false;
    model.farPlane = 99.0f;
    model.camera.position = glm::vec3(7, 7, 7);
    model.units.resize(2);
    for (uint8_t preset = 1; preset <= 4; ++preset) {
        // On a non-empty list every rectangle takes the first look's settings: axes off, far plane
        // 99 and camera at 7, 7, 7, even where the second input look had defaults. On an empty
        // list the defaults are axes on, far plane 20 and camera at 2, 2, 2. Units are cleared
        // either way.
        for (const bool empty : {false, true}) {
            SCOPED_TRACE(std::to_string(preset) + (empty ? " on an empty list" : " on a list"));
            std::vector<orvo::ViewareaLook> looks;
            if (!empty)
                looks = {model, LookAt(0, 0, 1, 1)};
            Control().ApplyLayoutPreset(preset, looks);
            ASSERT_EQ(looks.size(), expected[preset - 1].size());
            for (size_t i = 0; i < looks.size(); ++i) {
                const Rect& r = expected[preset - 1][i];
                EXPECT_EQ(looks[i].position, glm::vec4(r.x, 0, r.y, 0)) << i;
                EXPECT_EQ(looks[i].size, glm::vec4(r.w, 0, r.h, 0)) << i;
                EXPECT_TRUE(looks[i].units.empty());
                EXPECT_EQ(looks[i].axes, empty);
                EXPECT_EQ(looks[i].farPlane, empty ? 20.0f : 99.0f);
                EXPECT_EQ(looks[i].camera.position, empty ? glm::vec3(2, 2, 2) : glm::vec3(7, 7, 7));
            }
        }
    }
    // Any preset outside 1 to 4 empties the list.
    for (const uint8_t preset : {0, 5, 255}) {
        std::vector<orvo::ViewareaLook> looks = {model};
        Control().ApplyLayoutPreset(preset, looks);
        EXPECT_TRUE(looks.empty()) << int(preset);
    }
}

TEST_F(ViewControlTest, ActiveResourcesOverTwoAreasWithOneSelected)
{
    ASSERT_TRUE(orvo_test::StartEngine("active", kTwoAreas));
    auto a = std::make_shared<orvo_test::GadgetResource>("a", "T", &journal);
    auto b = std::make_shared<orvo_test::GadgetResource>("b", "T", &journal);
    orvo::AddResource(a);
    orvo::AddResource(b);
    Control().viewareas[0]->gadgetManager->Create(b->id);
    // Area 1 gets a from the selection and b from Create, and only a in area 1 is selected. Area 0
    // has b alone.
    ASSERT_TRUE(orvo::SelectResource(a->id, 1));
    Control().viewareas[1]->gadgetManager->Create(b->id);

    struct Expected
    {
        std::string id;
        uint32_t area;
        bool selected;
    };
    std::vector<Expected> expected;
    // The expected order is areas in index order, each in the order of its gadget map.
    // GetActiveResources must give exactly that sequence.
    for (uint32_t area = 0; area < 2; ++area)
        for (const auto& entry : Control().viewareas[area]->gadgetManager->gadgets)
            expected.push_back({entry.first.ToString(), area, area == 1 && entry.first == a->id});
    const std::vector<orvo::ActiveResourceInfo> infos = orvo::GetActiveResources();
    ASSERT_EQ(infos.size(), expected.size());
    size_t selected = 0;
    for (size_t i = 0; i < infos.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        ASSERT_TRUE(infos[i].resource);
        EXPECT_EQ(infos[i].resource->id.ToString(), expected[i].id);
        EXPECT_EQ(infos[i].viewareaId, expected[i].area);
        EXPECT_EQ(infos[i].selected, expected[i].selected);
        selected += infos[i].selected ? 1 : 0;
    }
    EXPECT_EQ(selected, 1u);
    EXPECT_EQ(infos.back().resource, b) << "T:b in area 1 comes last";
}

// ---- "viewareas.bin" ----------------------------------------------------------

// orvo::Initialize with the two-area look over a folder holding that
// "viewareas.bin". Exit codes: 0 the look's two areas, 1 other areas,
// 3 no start.
int StartWith(const std::string& folder, const std::string& stored)
{
    // The folder is wiped and written again for every call. Its path is joined directly to the
    // file name, so it has to end with a separator.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "viewareas.bin", std::ios::binary) << stored;
    return InChild([&] {
        orvo::SetAssetDirectory(ORVO_ASSETS_DIR);
        orvo::SetIntermediateDirectory(folder);
        if (!orvo::Initialize(kTwoAreas))
            return 3;
        const std::vector<orvo::ViewareaLook> looks = Control().GetLooks();
        // 0 means the document's two areas were used, recognised by the second one starting at x
        // 0.5 with its sidebar hidden. Three stored areas give 1.
        return looks.size() == 2 && looks[1].position.x == 0.5f && !looks[1].sidebarVisible ? 0 : 1;
    });
}

TEST_F(ViewControlTest, DamagedStoredLooksStartWithTheLookDocumentsAreas)
{
    orvo::ViewareaLook withUnit;
    withUnit.units.resize(1);
    withUnit.units[0].id = orvo::ResourceId("a", "T");
    const std::string good = StoredList({withUnit, orvo::ViewareaLook(), orvo::ViewareaLook()});
    // Going by the row names, the list starts with an 8-byte count at offset 0. Counted from the
    // first look, offset 36 holds the axes byte, 37 the grid mode, 47 the near plane and 57 an
    // 8-byte unit count, with the unit id's 4-byte length at first + 65 + 4.
    const size_t first = 8;
    const size_t idLength = first + 65 + 4;
    float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<uint8_t> nanBytes(4);
    std::memcpy(nanBytes.data(), &nan, 4);

    struct Row
    {
        const char* name;
        std::string bytes;
        int expected;
    };
    // The intact list wins with its three areas (1). Every damaged or cut list must be rejected as
    // a whole, so start-up falls back to the document's two areas (0).
    const std::vector<Row> rows = {
        {"intact: three stored areas win", good, 1},
        {"count 2^64-1", Patched(good, 0, std::vector<uint8_t>(8, 0xFF)), 0},
        {"unit count 2^63", Patched(good, first + 57, {0, 0, 0, 0, 0, 0, 0, 0x80}), 0},
        {"id length 0xFFFFFFFF", Patched(good, idLength, {0xFF, 0xFF, 0xFF, 0xFF}), 0},
        {"near NaN", Patched(good, first + 47, nanBytes), 0},
        {"grid mode 7", Patched(good, first + 37, {7}), 0},
        {"axes byte 2", Patched(good, first + 36, {2}), 0},
        {"cut in the count", good.substr(0, 5), 0},
        {"cut in a unit", good.substr(0, idLength + 2), 0},
        {"cut in the last camera", good.substr(0, good.size() - 1), 0},
    };
    const std::string folder = orvo_test::FreshFolder("damaged_viewareas");
    for (const Row& row : rows)
        EXPECT_EQ(StartWith(folder, row.bytes), row.expected) << row.name;
}

// A write that fails after the file opened (here the file size limit) is no
// success: the former file stays whole and the flag stays set for the next
// frame, which writes once the limit is gone.
TEST_F(ViewControlTest, FailedSaveKeepsTheFormerFileAndTheFlag)
{
    const std::string folder = orvo_test::FreshFolder("failed_save");
    const std::string former = StoredList({orvo::ViewareaLook()});
    const int code = InChild([&] {
        // With SIGXFSZ ignored, writing past the size limit makes the write fail instead of
        // killing the child.
        std::signal(SIGXFSZ, SIG_IGN);
        orvo::SetAssetDirectory(ORVO_ASSETS_DIR);
        orvo::SetIntermediateDirectory(folder);
        if (!orvo::Initialize(kTwoAreas))
            return 3;
        // The former list is written after start-up, so it is the file on disk when the limited
        // save is tried.
        std::ofstream(folder + "viewareas.bin", std::ios::binary) << former;
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlimit saved = limit;
        // A limit of 100 bytes lets the file open but stops the two-area list from being written
        // in full.
        limit.rlim_cur = 100;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Control().settingsChanged = true;
        Control().SaveLooksIfChanged();
        // Each return code names the stage that failed: 4 means the flag was cleared by the failed
        // save, 5 means the former file changed, 6 means the retry left the flag set, 7 means the
        // new file does not read back as two looks, and 8 means a ".tmp" file was left in the
        // folder.
        if (!Control().settingsChanged)
            return 4;
        if (FileBytes(folder + "viewareas.bin") != former)
            return 5;
        ::setrlimit(RLIMIT_FSIZE, &saved);
        Control().SaveLooksIfChanged();
        if (Control().settingsChanged)
            return 6;
        std::ifstream in(folder + "viewareas.bin", std::ios::binary);
        if (orvo::ViewareaLook::ReadList(in).size() != 2)
            return 7;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().find(".tmp") != std::string::npos)
                return 8;
        return 0;
    });
    EXPECT_EQ(code, 0);
}

// ---- keys and mouse from another X client ----------------------------------

class ViewControlInputTest : public ViewControlTest
{
protected:
    void SetUp() override
    {
        ViewControlTest::SetUp();
        // SetUp stops if the base SetUp skipped or failed, so no framework is started without a
        // display.
        if (::testing::Test::IsSkipped() || HasFatalFailure())
            return;
        if (!kbr_test::HaveTool("xdotool") || !kbr_test::HaveTool("xwininfo"))
            GTEST_SKIP() << "xdotool and xwininfo are needed";
        ASSERT_TRUE(orvo_test::StartEngine(::testing::UnitTest::GetInstance()->current_test_info()->name(),
                                           kTwoAreas));
        // The native window handle is passed to xdotool and xwininfo as a decimal number.
        id = std::to_string(static_cast<std::uintptr_t>(orvo::GetWindowHandle()));
        Xdotool("windowfocus --sync " + id);
        // The pointer starts at 600, 300, in the right half of the window, which is area 1.
        MoveTo(600, 300);
        Settle();
    }

    void Xdotool(const std::string& arguments)
    {
        int status = -1;
        const std::string output = kbr_test::RunCommand("xdotool " + arguments + " 2>&1", &status);
        // A non-zero exit status fails the test, and the status and output are shown together with
        // the arguments.
        EXPECT_EQ(status, 0) << arguments << ": " << output;
        // Everything it sent has been handled when this returns, however
        // late a busy server delivers it.
        orvo_test::HandleSentEvents();
    }

    void MoveTo(int x, int y)
    {
        // --sync waits until the pointer has reached the position, which is relative to the
        // window.
        Xdotool("mousemove --sync --window " + id + " " + std::to_string(x) + " " + std::to_string(y));
    }

    // The controller picks the area under the position before the latest
    // move, so the pointer arrives in two steps.
    void Approach(int x, int y)
    {
        // The pointer arrives from 2 pixels to the left, so the move before the last one is
        // already inside the target area.
        MoveTo(x - 2, y);
        MoveTo(x, y);
    }

    // The toolkit turns a second press within its double-click time into a
    // double click, which no canvas handler sees.
    void Press(const std::string& button)
    {
        Settle(400);
        Xdotool("mousedown " + button);
    }

    static void Settle(int milliseconds = 150)
    {
        orvo_test::Settle(milliseconds);
    }

    // x, y, width, height as the X server reports them.
    std::string Geometry()
    {
        // Each field comes from the first regex match, or "?" if nothing matched, so a failed read
        // shows up in the compared string, such as "40 30 800 600".
        const std::string info = kbr_test::RunCommand("xwininfo -id " + id);
        auto field = [&](const std::string& pattern) {
            std::smatch match;
            return std::regex_search(info, match, std::regex(pattern)) ? match[1].str() : std::string("?");
        };
        return field("Absolute upper-left X: +(-?\\d+)") + " " + field("Absolute upper-left Y: +(-?\\d+)") + " " +
               field("Width: (\\d+)") + " " + field("Height: (\\d+)");
    }

    std::string WaitForGeometry(const std::string& expected)
    {
        std::string now;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Polls every 50 ms for up to 30 seconds and returns the last reading, so a failure shows
        // the geometry the window actually had.
        while ((now = Geometry()) != expected && std::chrono::steady_clock::now() < end)
            Settle(50);
        return now;
    }

    std::string id;
};

std::string ScreenGeometry()
{
    const std::string info = kbr_test::RunCommand("xwininfo -root");
    std::smatch w, h;
    std::regex_search(info, w, std::regex("Width: (\\d+)"));
    std::regex_search(info, h, std::regex("Height: (\\d+)"));
    // The screen counts as the root window's size placed at 0, 0.
    return "0 0 " + w[1].str() + " " + h[1].str();
}

TEST_F(ViewControlInputTest, FullScreenKeysReturnToTheFormerGeometry)
{
    // The window is moved to a known place first, so "windowed" is a fixed string to come back to.
    Xdotool("windowmove --sync " + id + " 40 30");
    Settle();
    const std::string windowed = Geometry();
    ASSERT_EQ(windowed, "40 30 800 600");
    const std::string screen = ScreenGeometry();

    // Each of the three keys must enter full screen and then restore the exact windowed geometry.
    // Return without Alt must do neither.
    for (const std::string key : {"F11", "alt+Return", "alt+shift+Return"}) {
        SCOPED_TRACE(key);
        Xdotool("key --window " + id + " " + key);
        EXPECT_EQ(WaitForGeometry(screen), screen);
        EXPECT_TRUE(orvo::GetWindow().IsFullscreen());
        Xdotool("key --window " + id + " " + key);
        EXPECT_EQ(WaitForGeometry(windowed), windowed);
    }
    Xdotool("key --window " + id + " Return");
    Settle(300);
    EXPECT_EQ(Geometry(), windowed) << "Enter alone";
    EXPECT_FALSE(orvo::GetWindow().IsFullscreen());
}

TEST_F(ViewControlInputTest, LeavingFullScreenWithoutARecordedSizeTakes85PercentAt10Percent)
{
    Xdotool("key --window " + id + " F11");
    const std::string screen = ScreenGeometry();
    ASSERT_EQ(WaitForGeometry(screen), screen);
    // Zeroing the recorded rectangle forces the fallback. On a 1920 x 1080 screen, leaving full
    // screen gives "192 108 1632 918", with each value cut to an integer.
    Control().windowedRect = glm::ivec4(0);
    const int width = orvo::GetWindow().GetWidth();
    const int height = orvo::GetWindow().GetHeight();
    Xdotool("key --window " + id + " F11");
    const std::string expected = std::to_string(int(0.1 * width)) + " " + std::to_string(int(0.1 * height)) + " " +
                                 std::to_string(int(0.85 * width)) + " " + std::to_string(int(0.85 * height));
    EXPECT_EQ(WaitForGeometry(expected), expected);
}

// The keys a recording gadget heard, in order.
std::vector<std::string> Keys(const std::vector<std::string>& journal)
{
    std::vector<std::string> keys;
    for (const std::string& line : journal)
        if (line.find(" key ") != std::string::npos)
            keys.push_back(line);
    return keys;
}

// GL program names that exist now; a reload deletes and makes them anew.
std::set<gl::GLuint> Programs()
{
    std::set<gl::GLuint> names;
    // Only names 1 to 4095 are probed. A reload gives a different set of the same size.
    for (gl::GLuint name = 1; name < 4096; ++name)
        if (gl::glIsProgram(name) == gl::GL_TRUE)
            names.insert(name);
    return names;
}

TEST_F(ViewControlInputTest, ShortcutsReloadShadersAndStillReachTheAreaUnderTheMouse)
{
    auto resource = std::make_shared<orvo_test::GadgetResource>("a", "T", &journal);
    orvo::AddResource(resource);
    Control().viewareas[1]->gadgetManager->Create(resource->id);
    journal.clear();
    const std::set<gl::GLuint> before = Programs();
    ASSERT_FALSE(before.empty());

    // The pointer is still over area 1 from SetUp. Besides rebuilding the programs, "r" must reach
    // the gadget there once, as "T:a key 82 0".
    Xdotool("key --window " + id + " r");
    const std::set<gl::GLuint> after = Programs();
    EXPECT_NE(after, before) << "the programs were built again";
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(Keys(journal), (std::vector<std::string>{"T:a key 82 0"}));

    journal.clear();
    // F11 is used up by the full-screen shortcut, so the gadget hears nothing.
    Xdotool("key --window " + id + " F11");
    EXPECT_TRUE(orvo::GetWindow().IsFullscreen());
    EXPECT_TRUE(Keys(journal).empty()) << "full screen is the shortcut's alone";
    Xdotool("key --window " + id + " F11");
    Settle(300);

    // With shortcuts off, F11 and r change nothing and both reach the gadget, in the order they
    // were typed.
    State().generalOptions->keyShortcutsEnabled = false;
    const std::set<gl::GLuint> kept = Programs();
    Xdotool("key --window " + id + " F11 r");
    EXPECT_FALSE(orvo::GetWindow().IsFullscreen());
    EXPECT_EQ(Programs(), kept);
    EXPECT_EQ(Keys(journal), (std::vector<std::string>{"T:a key 300 0", "T:a key 82 0"}));
}

struct Pose
{
    glm::vec3 target;
    glm::vec3 position;
    glm::vec3 up;
};

Pose PoseOf(const orvo::Camera& camera)
{
    return {camera.GetTarget(), camera.GetPosition(), camera.GetUp()};
}

bool Near(const glm::vec3& a, const glm::vec3& b, float tolerance = 1e-4f)
{
    // This is Euclidean distance. A tolerance of 0 means exact equality.
    return glm::distance(a, b) <= tolerance;
}

// Every mouse action from press to release through the window, the GUI
// toolkit's system keys and the canvas handlers into the camera controller.
TEST_F(ViewControlInputTest, MouseDragsTable)
{
    struct Row
    {
        const char* name;
        const char* modifier; // held with xdotool keydown, or ""
        int button;           // X button
        std::function<void(const Pose& before, const Pose& after)> check;
    };
    // Each row presses one X button, optionally with a modifier held, drags from 600, 300 to 680,
    // 360 and releases. It then checks how the camera pose changed.
    const std::vector<Row> rows = {
        {"left rotates about the target", "", 1,
         [](const Pose& b, const Pose& a) {
             EXPECT_TRUE(Near(a.target, b.target));
             EXPECT_FALSE(Near(a.position, b.position));
             EXPECT_NEAR(glm::distance(a.position, a.target), glm::distance(b.position, b.target), 1e-4f);
         }},
        {"ctrl+left rolls", "ctrl", 1,
         [](const Pose& b, const Pose& a) {
             EXPECT_TRUE(Near(a.target, b.target));
             EXPECT_TRUE(Near(a.position, b.position));
             EXPECT_FALSE(Near(a.up, b.up));
         }},
        {"middle pans", "", 2,
         [](const Pose& b, const Pose& a) {
             EXPECT_FALSE(Near(a.target, b.target));
             EXPECT_TRUE(Near(a.position - a.target, b.position - b.target));
         }},
        {"right dollies along the view", "", 3,
         [](const Pose& b, const Pose& a) {
             const glm::vec3 moved = a.position - b.position;
             EXPECT_GT(glm::length(moved), 1e-3f);
             EXPECT_TRUE(Near(a.target - b.target, moved));
             // A dolly moves the target by the same vector as the position, along the starting
             // view direction, so the absolute cosine between them is 1.
             EXPECT_NEAR(std::abs(glm::dot(glm::normalize(moved), glm::normalize(b.target - b.position))), 1.0f,
                         1e-4f);
         }},
        {"shift+left does nothing", "shift", 1,
         [](const Pose& b, const Pose& a) {
             EXPECT_TRUE(Near(a.target, b.target, 0.0f));
             EXPECT_TRUE(Near(a.position, b.position, 0.0f));
             EXPECT_TRUE(Near(a.up, b.up, 0.0f));
         }},
    };
    orvo::Camera& camera = *Control().viewareas[1]->gadgetManager->camera;
    const orvo::ViewareaLook look = Control().viewareas[1]->GetLook();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The saved look is applied again and the flag cleared before each row, so every drag
        // starts from the same pose.
        Control().viewareas[1]->ApplyLook(look);
        Control().settingsChanged = false;
        Approach(600, 300);
        const Pose before = PoseOf(camera);
        const std::string button = std::to_string(row.button);
        // The modifier is held with keydown before the press and released with keyup after
        // mouseup.
        if (*row.modifier)
            Xdotool(std::string("keydown ") + row.modifier);
        Press(button);
        MoveTo(640, 330);
        MoveTo(680, 360);
        Xdotool("mouseup " + button);
        if (*row.modifier)
            Xdotool(std::string("keyup ") + row.modifier);
        row.check(before, PoseOf(camera));
    }
}

TEST_F(ViewControlInputTest, WheelGroupingClicksAndTheGadgetUnderTheMouse)
{
    orvo::Camera& first = *Control().viewareas[0]->gadgetManager->camera;
    orvo::Camera& second = *Control().viewareas[1]->gadgetManager->camera;

    // wheel +1 over area 1
    Approach(600, 300);
    Control().settingsChanged = false;
    bool stored = false;
    const float distance = glm::distance(second.GetPosition(), second.GetTarget());
    const std::string path = State().intermediateDirectory + "viewareas.bin";
    std::filesystem::remove(path);
    // X button 4 is the wheel turned up. One step over area 1 cuts the camera's distance to its
    // target to 0.9 of what it was.
    Xdotool("click 4");
    EXPECT_NEAR(glm::distance(second.GetPosition(), second.GetTarget()), 0.9f * distance, 1e-4f);
    stored = std::filesystem::exists(path);
    // The file was removed first, so either the save has already happened or the flag is still
    // waiting for the next frame.
    EXPECT_TRUE(stored || Control().settingsChanged) << "the zoom marks the looks changed";

    // a right press in area 0 released in area 1 groups cameras 0 and 1
    first.SetPosition(glm::vec3(0.0f, 3.0f, 4.0f));
    Settle();
    ASSERT_NE(first.GetViewMatrix().matrix, second.GetViewMatrix().matrix);
    Approach(200, 300);
    Press("3");
    EXPECT_TRUE(Control().rightClickPending);
    MoveTo(300, 300);
    MoveTo(600, 300);
    Xdotool("mouseup 3");
    EXPECT_EQ(Control().cameraController->GetCameraGroup(), (std::set<uint32_t>{0, 1}));
    EXPECT_EQ(first.GetViewMatrix().matrix, second.GetViewMatrix().matrix);
    Control().cameraController->SetCameraGroup({});

    // a right click moved 6 pixels is no click any more; 5 still is
    for (const int moved : {6, 5}) {
        Approach(600, 300);
        Press("3");
        MoveTo(600 + moved, 300);
        // The pending click survives a 5-pixel move and is dropped at 6.
        EXPECT_EQ(Control().rightClickPending, moved <= 5) << moved;
        Xdotool("mouseup 3");
    }
    EXPECT_TRUE(Control().cameraController->GetCameraGroup().empty()) << "clicks in one area group nothing";

    // a left click over area 1 reaches a gadget there with status 0
    auto resource = std::make_shared<orvo_test::GadgetResource>("a", "T", &journal);
    orvo::AddResource(resource);
    Control().viewareas[1]->gadgetManager->Create(resource->id);
    journal.clear();
    Approach(620, 320);
    // The pause keeps this press outside the double-click time of the presses before it.
    Settle(400);
    Xdotool("click 1");
    EXPECT_EQ(journal, (std::vector<std::string>{"T:a press 0"}));
}

TEST_F(ViewControlInputTest, AReleaseWithoutAPressInAnExistingAreaGroupsNothing)
{
    EXPECT_EQ(Control().rightPressArea, orvo::ViewControl::NO_AREA);
    // The press went into area 1, which the next looks remove.
    Approach(600, 300);
    Press("3");
    // Area 1, which received the press, is removed, and the press record must fall back to
    // NO_AREA.
    Control().SetLooks({Control().GetLooks()[0]});
    EXPECT_EQ(Control().rightPressArea, orvo::ViewControl::NO_AREA);
    MoveTo(200, 300);
    Xdotool("mouseup 3");
    EXPECT_TRUE(Control().cameraController->GetCameraGroup().empty());
    // The release lands in area 0 with no recorded press, so no group is formed and no warning
    // about a member is logged.
    EXPECT_EQ(log.CountContaining(Type::Warning, {"Camera group member"}), 0u) << log.Dump();
}

} // namespace

namespace {

// In a child: runs xdotool and handles what it sent; false when xdotool failed.
bool Input(const std::string& arguments)
{
    int status = -1;
    // xdotool's output is discarded. Only its exit status decides the result.
    kbr_test::RunCommand("xdotool " + arguments + " 2>&1", &status);
    orvo_test::HandleSentEvents();
    return status == 0;
}

std::vector<float> Floats(const std::string& text)
{
    std::istringstream in(text);
    std::vector<float> values;
    // Reads whitespace-separated floats and stops at the first token that is not a number.
    for (float v = 0; in >> v;)
        values.push_back(v);
    return values;
}

// A user's camera work survives a restart: the first run pans and zooms area 1
// with real input and quits; "viewareas.bin" decodes (python3's struct) to
// those cameras; the second run, with another look document, shows them.
TEST_F(ViewControlTest, StoredLooksSurviveARestartAndWinOverTheLookDocument)
{
    if (!kbr_test::HaveTool("xdotool"))
        GTEST_SKIP() << "xdotool is needed";
    const std::string folder = orvo_test::FreshFolder("restart");
    const int first = InChild([&] {
        orvo::SetAssetDirectory(ORVO_ASSETS_DIR);
        orvo::SetIntermediateDirectory(folder);
        if (!orvo::Initialize(kTwoAreas))
            return 3;
        const std::string id = std::to_string(static_cast<std::uintptr_t>(orvo::GetWindowHandle()));
        const std::string move = "mousemove --sync --window " + id + " ";
        // Area 1 is entered in two steps, panned with a middle drag and zoomed with one wheel
        // step. Any xdotool failure returns 4.
        if (!Input("windowfocus --sync " + id) || !Input(move + "598 300") || !Input(move + "600 300") ||
            !Input("mousedown 2") || !Input(move + "650 340") || !Input("mouseup 2") || !Input("click 4"))
            return 4;
        // The child waits until the save has cleared the flag, so the file holds the changed
        // cameras before they are recorded.
        if (!orvo_test::UpdateUntil([] { return !Control().settingsChanged; }))
            return 6; // the changed settings were not stored
        const orvo::Camera& camera = *Control().viewareas[1]->gadgetManager->camera;
        if (camera.GetTarget() == glm::vec3(0.0f))
            return 5; // the pan did not arrive
        std::ofstream out(folder + "camera1.txt");
        // Nine significant digits print a float so that reading it back gives the same value,
        // which lets the exact comparison below work.
        out.precision(9);
        for (const glm::vec3& v : {camera.GetTarget(), camera.GetPosition()})
            out << v.x << " " << v.y << " " << v.z << " ";
        out.close();
        orvo::Terminate();
        return 0;
    });
    ASSERT_EQ(first, 0);

    int status = -1;
    const std::string decoded = kbr_test::RunCommand(
        "/usr/bin/python3 " ORVO_TEST_DATA_DIR "/look_records.py decode " + folder + "viewareas.bin", &status);
    ASSERT_EQ(status, 0) << decoded;
    const size_t newline = decoded.find('\n');
    ASSERT_NE(newline, std::string::npos) << decoded;
    // The first line of output is skipped. The second holds area 1's 17 values: position 4, size
    // 4, target 3, camera position 3 and up 3. Target and camera position are therefore indices 8
    // to 13.
    const std::vector<float> area1 = Floats(decoded.substr(newline + 1));
    ASSERT_EQ(area1.size(), 17u) << decoded; // position, size, target, camera position, up
    const std::vector<float> camera1 = Floats(FileBytes(folder + "camera1.txt"));
    ASSERT_EQ(camera1.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(area1[8 + i], camera1[i]) << i;

    // One area in the document; the two stored ones win.
    const std::string oneArea = R"({"orvo": {"version": "1.0", "width": 800, "height": 600}})";
    const int second = InChild([&] {
        orvo::SetAssetDirectory(ORVO_ASSETS_DIR);
        orvo::SetIntermediateDirectory(folder);
        std::ifstream in(folder + "viewareas.bin", std::ios::binary);
        // The stored list is read before start-up, so it can be compared with what the one-area
        // document shows.
        const std::vector<orvo::ViewareaLook> stored = orvo::ViewareaLook::ReadList(in);
        if (stored.size() != 2 || !orvo::Initialize(oneArea))
            return 3;
        const std::vector<orvo::ViewareaLook> shown = Control().GetLooks();
        if (shown.size() != 2)
            return 4;
        for (size_t i = 0; i < 2; ++i) {
            const orvo::CameraLook& a = shown[i].camera;
            const orvo::CameraLook& b = stored[i].camera;
            // Position and size must match exactly, and the cameras within 1e-5. The return code 5
            // or 6 tells which area differed.
            if (shown[i].position != stored[i].position || shown[i].size != stored[i].size ||
                !Near(a.target, b.target, 1e-5f) || !Near(a.position, b.position, 1e-5f) ||
                !Near(a.up, b.up, 1e-5f))
                return 5 + static_cast<int>(i);
        }
        return 0;
    });
    EXPECT_EQ(second, 0);
}

} // namespace
