// The viewer object inside a started framework on an X server of the test's
// own: the welcome resource, batches through the worker and their hand-over,
// drops, the test models and destruction during a batch.

#include "TestUtil.h"

#include <OrvoViewer/Look.h>
#include <OrvoViewer/OrvoViewer.h>

#include <orvo/core/Engine.h>
#include <orvo/core/Orvo.h>
#include <orvo/core/ResourceId.h>
#include <orvo/core/ResourceRegistry.h>
#include <orvo/modules/ImageResource.h>
#include <orvo_draw/renderers/ImageRenderer.h>

#include <kbr/Texture.h>
#include <kbr/tests/support/GlTest.h>
#include <kbr/tests/support/LogRecorder.h>

#include <tesk/core/Mesh.h>
#include <tesk/core/Scan.h>
#include <tesk/core/Triangulation.h>

#include <glbinding/gl/gl.h>

#include <gtest/gtest.h>

#include <TestWaits.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace gl;

namespace {

// SelectedInFirstArea formats ids as type:name, so this gives "WelcomeResource:Welcome".
const orvo::ResourceId WELCOME("Welcome", "WelcomeResource");

// Names in registry order, which the tests take as registration order.
std::vector<std::string> RegisteredNames()
{
    std::vector<std::string> names;
    for (const orvo::ResourceId& id : orvo::Engine::Instance().state.resourceRegistry->GetIds())
        names.push_back(id.name);
    return names;
}

bool IsRegistered(const std::string& name)
{
    for (const std::string& n : RegisteredNames())
        if (n == name)
            return true;
    return false;
}

// The id text of the resource selected in view area 0; empty when none.
std::string SelectedInFirstArea()
{
    // The first resource of area 0 that is selected and set.
    for (const orvo::ActiveResourceInfo& info : orvo::GetActiveResources())
        if (info.viewareaId == 0 && info.selected && info.resource)
            return info.resource->id.type + ":" + info.resource->id.name;
    return std::string();
}

// The user blocker that a batch shows and its hand-over hides.
bool PanelShown()
{
    return orvo::Engine::Instance().state.userBlocker.IsShown();
}

// Three points at x, x + 1 and x + 2, with y going 0, 1, 0.
tesk::PointCloud Cloud(float x)
{
    tesk::PointCloud cloud;
    cloud.Resize(3);
    for (uint32_t i = 0; i < 3; ++i)
        cloud.GetPositions()[i] = glm::vec3(x + float(i), float(i % 2), 0.0f);
    return cloud;
}

// One triangle over the three points of Cloud(0).
tesk::Mesh Mesh()
{
    tesk::Mesh mesh;
    mesh.points = std::make_shared<tesk::PointCloud>(Cloud(0.0f));
    mesh.faces = std::make_shared<tesk::Triangulation>();
    mesh.faces->SetFaces({glm::uvec3(0, 1, 2)});
    return mesh;
}

// A 4 by 4 grid with points at three pixels; positions are set after AddPointsAt, which adds those
// three points.
tesk::Scan Scan()
{
    tesk::Scan scan;
    scan.SetResolution(glm::uvec2(4, 4));
    scan.AddPointsAt({glm::uvec2(0, 0), glm::uvec2(1, 2), glm::uvec2(3, 3)});
    for (uint32_t i = 0; i < 3; ++i)
        scan.GetPositions()[i] = glm::vec3(float(i), 1.0f, 2.0f);
    return scan;
}

// An image file from the assets folder used as picture data.
const std::string PICTURE = std::string(ORVO_ASSETS_DIR) + "matcaps/clay.png";

class ViewerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(kbr_test::UsePrivateDisplay(&error)) << error;
        folder = viewer_test::ScratchDir() + "/";
        // Both folders are set before Start initialises the framework; with the intermediate
        // folder in the fresh scratch folder there are no saved view areas.
        orvo::SetAssetDirectory(ORVO_ASSETS_DIR);
        orvo::SetIntermediateDirectory(folder);
    }
    // The viewer goes before the framework ends; Terminate runs only when a window was made.
    void TearDown() override
    {
        viewer.reset();
        if (orvo::Engine::Instance().state.window)
            orvo::Terminate();
    }

    void Start()
    {
        // The framework gets the same prepared look as the program, and the recorded log is dumped
        // on failure.
        ASSERT_TRUE(orvo::Initialize(orvo_viewer::PreparedLook())) << log.Dump();
        viewer = std::make_unique<OrvoViewer>(folder);
    }

    // Viewer frames until the condition holds; generous, as the worker may
    // wait for a loaded machine.
    [[nodiscard]] bool RunUntil(const std::function<bool()>& condition, int seconds = 60,
                                test_waits::Place where = {})
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        do
        {
            viewer->Update();
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < end);
        test_waits::RanOut(where, seconds * 1000LL);
        return false;
    }

    // The loader's future is invalid once a batch has been handed over or when none was started.
    [[nodiscard]] bool BatchDelivered(test_waits::Place where = {})
    {
        return RunUntil([this] { return !viewer->loaderBinding.future.valid(); }, 60, where);
    }

    // Records log entries so tests can count and dump them.
    orvo_test::LogRecorder log;
    std::string folder;
    std::unique_ptr<OrvoViewer> viewer;
};

TEST_F(ViewerTest, FirstStartRegistersAndSelectsTheWelcome)
{
    Start();
    // Registered during construction; the selection is checked only after the first Update.
    EXPECT_EQ(orvo::Engine::Instance().state.resourceRegistry->Get(WELCOME) != nullptr, true);
    viewer->Update();
    EXPECT_EQ(SelectedInFirstArea(), "WelcomeResource:Welcome");
}

// Only a file counts as saved view areas: a folder of that name is none.
TEST_F(ViewerTest, AFolderNamedLikeTheSavedAreasIsNoSavedAreas)
{
    // A folder where saved view areas would be.
    std::filesystem::create_directories(folder + "viewareas.bin");
    Start();
    EXPECT_NE(orvo::Engine::Instance().state.resourceRegistry->Get(WELCOME), nullptr);
}

struct HandOverCase
{
    const char* what;
    std::vector<std::string> meshes, scans, clouds, images;
    std::vector<std::string> registered;
    // id text; "" keeps what was selected before
    std::string selected;
};

// Registration order, what is selected, and the panel, whatever the order
// within each list.
TEST_F(ViewerTest, HandOverRegistersByKindAndSelectsTheLastOfTheLastKind)
{
    Start();
    const HandOverCase cases[] = {
        {"every kind", {"m1"}, {"s1"}, {"c1", "c2"}, {"i1", "i2"}, {"m1", "s1", "c1", "c2", "i1", "i2"},
         "ImageResource:i2"},
        {"no image", {"m2"}, {"s2"}, {"c3"}, {}, {"m2", "s2", "c3"}, "PointCloudResource:c3"},
        {"scan and mesh", {"m3", "m4"}, {"s3"}, {}, {}, {"m3", "m4", "s3"}, "ScanResource:s3"},
        {"mesh only", {"m5"}, {}, {}, {}, {"m5"}, "MeshResource:m5"},
        {"nothing", {}, {}, {}, {}, {}, ""},
    };
    for (const HandOverCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // No files are named; the lists are filled by hand, so nothing is read and the worker is
        // not involved.
        orvo_viewer::FileLoader loader({}, viewer->progressor);
        // Filled in reverse kind order, so the order seen is the viewer's.
        for (const std::string& name : c.images)
            loader.images.emplace_back(name, PICTURE);
        for (const std::string& name : c.clouds)
            loader.pointClouds.emplace_back(name, Cloud(1.0f));
        for (const std::string& name : c.scans)
            loader.scans.emplace_back(name, Scan());
        for (const std::string& name : c.meshes)
            loader.meshes.emplace_back(name, Mesh());
        const std::vector<std::string> before = RegisteredNames();
        const std::string selectedBefore = SelectedInFirstArea();
        // The panel is shown first, so the test can see the hand-over hide it.
        orvo::BlockInputWait("Importing files", 0.0f);

        viewer->OnFilesLoaded(loader);

        const std::vector<std::string> after = RegisteredNames();
        ASSERT_GE(after.size(), before.size());
        // Only names beyond the earlier count, those of this case, in the order registered.
        EXPECT_EQ(std::vector<std::string>(after.begin() + static_cast<long>(before.size()), after.end()),
                  c.registered);
        EXPECT_FALSE(PanelShown());
        viewer->Update();
        // An empty selected keeps what area 0 had before the case.
        EXPECT_EQ(SelectedInFirstArea(), c.selected.empty() ? selectedBefore : c.selected);
    }
    // The empty substring matches every error entry, so any error fails the test.
    EXPECT_EQ(log.CountContaining(utils::LogEntry::Error, {""}), 0u) << log.Dump();
}

TEST_F(ViewerTest, AnItemThatCannotBeAddedCostsThatItemOnly)
{
    Start();
    // The module factories, called for every cloud name but "bad".
    const orvo_viewer::ItemFactories real = orvo_viewer::ItemFactories::Modules();
    viewer->factories.pointCloud = [&real](const std::string& name, const tesk::PointCloud& cloud) {
        if (name == "bad")
            throw std::runtime_error("no GPU memory left");
        return real.pointCloud(name, cloud);
    };
    // Every image fails to be added.
    viewer->factories.image = [](const std::string&, const std::string&) -> std::shared_ptr<orvo::Resource> {
        throw std::runtime_error("unreadable picture");
    };
    orvo_viewer::FileLoader loader({}, viewer->progressor);
    loader.pointClouds.emplace_back("good1", Cloud(0.0f));
    loader.pointClouds.emplace_back("bad", Cloud(0.0f));
    loader.pointClouds.emplace_back("good2", Cloud(0.0f));
    loader.images.emplace_back("picture", PICTURE);
    orvo::BlockInputWait("Importing files", 0.0f);

    viewer->OnFilesLoaded(loader);

    EXPECT_TRUE(IsRegistered("good1"));
    EXPECT_TRUE(IsRegistered("good2"));
    EXPECT_FALSE(IsRegistered("bad"));
    EXPECT_FALSE(IsRegistered("picture"));
    EXPECT_FALSE(PanelShown());
    // Each failing item logs one error with its name and the exception text, from OnFilesLoaded.
    EXPECT_EQ(log.Count(utils::LogEntry::Error, "Can not add \"bad\": no GPU memory left", "OrvoViewer::OnFilesLoaded"),
              1u)
        << log.Dump();
    EXPECT_EQ(log.Count(utils::LogEntry::Error, "Can not add \"picture\": unreadable picture",
                        "OrvoViewer::OnFilesLoaded"),
              1u);
    viewer->Update();
    // The last item that was added.
    EXPECT_EQ(SelectedInFirstArea(), "PointCloudResource:good2");
}

TEST_F(ViewerTest, AnEmptyListStartsNothing)
{
    Start();
    // Cleared, so the count below covers only ImportFiles({}).
    log.Clear();
    viewer->ImportFiles({});
    EXPECT_FALSE(PanelShown());
    EXPECT_FALSE(viewer->loaderBinding.future.valid());
    EXPECT_EQ(log.Count(), 0u) << log.Dump();
}

TEST_F(ViewerTest, ABatchOfMissingFilesEndsWithThePanelGoneAndNothingSelected)
{
    Start();
    viewer->Update();
    const std::string selected = SelectedInFirstArea();
    // Neither file exists; the panel shows at once.
    viewer->ImportFiles({folder + "a.ply", folder + "b.png"});
    EXPECT_TRUE(PanelShown());
    ASSERT_TRUE(BatchDelivered());
    EXPECT_FALSE(PanelShown());
    // Nothing is added, so the selection is unchanged.
    EXPECT_EQ(SelectedInFirstArea(), selected);
    const auto messages = log.Messages();
    std::vector<std::string> failures;
    for (const auto& m : messages)
        if (m.message.rfind("Can not import file ", 0) == 0)
            failures.push_back(m.message);
    ASSERT_EQ(failures.size(), 2u) << log.Dump();
    EXPECT_NE(failures[0].find("a.ply"), std::string::npos);
    EXPECT_NE(failures[1].find("b.png"), std::string::npos);
}

// A batch named while another is pending waits for it instead of replacing it.
TEST_F(ViewerTest, ABatchNamedWhileOneIsPendingArrivesAfterIt)
{
    Start();
    viewer_test::WritePly(folder + "first.ply", 2000);
    viewer_test::WritePly(folder + "second.ply", 2000);
    viewer_test::WritePly(folder + "third.ply", 2000);
    viewer->ImportFiles({folder + "first.ply"});
    // Named while the first batch is still pending.
    viewer->ImportFiles({folder + "second.ply", folder + "third.ply"});
    ASSERT_TRUE(RunUntil([] { return IsRegistered("second.ply POINTCLOUD") && IsRegistered("third.ply POINTCLOUD"); }))
        << log.Dump();
    ASSERT_TRUE(BatchDelivered());
    EXPECT_FALSE(PanelShown());
    std::vector<std::string> clouds;
    for (const std::string& name : RegisteredNames())
        if (name.find(".ply") != std::string::npos)
            clouds.push_back(name);
    // Registry order shows the first batch was handed over before the second.
    EXPECT_EQ(clouds, (std::vector<std::string>{"first.ply POINTCLOUD", "second.ply POINTCLOUD",
                                                "third.ply POINTCLOUD"}));
    viewer->Update();
    EXPECT_EQ(SelectedInFirstArea(), "PointCloudResource:third.ply POINTCLOUD");
}

TEST_F(ViewerTest, FilesDroppedOnTheWindowAreImported)
{
    Start();
    if (!kbr_test::HaveTool("python3"))
        GTEST_SKIP() << "python3 is needed";
    const std::string file = viewer_test::WritePly(folder + "dropped.ply", 500);
    // The native window handle as a decimal number for the helper.
    const std::string window = std::to_string(static_cast<std::uintptr_t>(orvo::GetWindowHandle()));
    // The helper runs in the background, so RunUntil can keep calling Update while the drop
    // arrives; its output goes to drop.log, printed on failure.
    kbr_test::RunCommand("/usr/bin/python3 " ORVO_SOURCE_DIR "/libs/orvo/tests/data/xdnd_drop.py " + window + " " +
                         file + " > " + folder + "drop.log 2>&1 &");
    EXPECT_TRUE(RunUntil([] { return IsRegistered("dropped.ply POINTCLOUD"); }))
        << kbr_test::RunCommand("cat " + folder + "drop.log") << log.Dump();
    ASSERT_TRUE(BatchDelivered());
    viewer->Update();
    EXPECT_EQ(SelectedInFirstArea(), "PointCloudResource:dropped.ply POINTCLOUD");
}

TEST_F(ViewerTest, ADropWhileThePanelShowsIsIgnored)
{
    Start();
    const std::string file = viewer_test::WritePly(folder + "late.ply", 500);
    // A pending batch of one missing file keeps the panel shown.
    viewer->ImportFiles({folder + "missing.ply"});
    ASSERT_TRUE(PanelShown());
    kbr_test::InjectFileDrop(orvo::GetWindow(), {file});
    // Delivered by the viewer's drain; a drop taken meanwhile would start its
    // batch right there.
    ASSERT_TRUE(BatchDelivered());
    // No second batch was started, so the dropped file stays unimported.
    EXPECT_FALSE(viewer->loaderBinding.future.valid());
    EXPECT_FALSE(PanelShown());
    EXPECT_FALSE(IsRegistered("late.ply POINTCLOUD"));
}

TEST_F(ViewerTest, TestModelsWithoutTheirFolder)
{
    Start();
    // This folder does not exist, so every model file is missing.
    const std::string exeFolder = folder + "program/";
    viewer->LoadTestModels(exeFolder);
    ASSERT_TRUE(BatchDelivered());
    EXPECT_FALSE(PanelShown());

    const char* files[] = {"geo.png",    "checker.png", "frog.tesk", "cog.fbx",
                           "monkey.fbx", "skull.fbx",   "head.obj",  "plane.fbx"};
    std::vector<std::string> failures;
    for (const auto& m : log.Messages())
        if (m.message.rfind("Can not import file ", 0) == 0)
            failures.push_back(m.message);
    ASSERT_EQ(failures.size(), 8u) << log.Dump();
    for (size_t i = 0; i < 8; ++i)
    {
        // Each failure names its file under the given folder, in the order of files.
        EXPECT_EQ(failures[i].rfind("Can not import file " + exeFolder + "models/" + files[i], 0), 0u) << failures[i];
        const std::string tail = "File does not exist.";
        EXPECT_EQ(failures[i].substr(failures[i].size() - tail.size()), tail) << failures[i];
    }

    std::vector<std::string> names = RegisteredNames();
    // The built-in models are registered after the failed files, from "Geometry/Cube" to the end
    // of the registry.
    const auto first = std::find(names.begin(), names.end(), "Geometry/Cube");
    ASSERT_NE(first, names.end());
    EXPECT_EQ(std::vector<std::string>(first, names.end()),
              (std::vector<std::string>{"Geometry/Cube", "Geometry/Sphere-subdiv0", "Geometry/Sphere-subdiv1",
                                        "Geometry/Sphere-subdiv2", "Geometry/Octahedron", "Geometry/Camera",
                                        "Geometry/Plane x=0", "Geometry/Plane y=0", "Geometry/Plane z=0", "Graph",
                                        "Image - SetData"}));

    auto image = std::dynamic_pointer_cast<orvo::modules::ImageResource>(
        orvo::Engine::Instance().state.resourceRegistry->Get(orvo::ResourceId("Image - SetData", "ImageResource")));
    ASSERT_NE(image, nullptr);
    std::shared_ptr<kbr::Texture2D> texture = image->renderer->GetTexture();
    ASSERT_NE(texture, nullptr);
    // Twelve bytes hold four RGB texels of the texture.
    std::vector<uint8_t> texels(12, 0);
    texture->Bind();
    GLint alignment = 4;
    // The pack alignment is saved and set to 1, so the 3-byte texels are read tightly packed, then
    // restored.
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    texture->Unbind();
    // Red, green, blue and a grey of 150.
    EXPECT_EQ(texels, (std::vector<uint8_t>{255, 0, 0, 0, 255, 0, 0, 0, 255, 150, 150, 150}));
}

// Destruction waits for the worker and hands nothing over.
TEST_F(ViewerTest, DestroyedDuringABatchDeliversNothing)
{
    Start();
    // A 2000000-point file, with the viewer destroyed right after the batch starts.
    const std::string file = viewer_test::WritePly(folder + "large.ply", 2000000);
    int delivered = 0;
    // Counts calls and returns no resource, so any hand-over would show in delivered.
    viewer->factories.pointCloud = [&delivered](const std::string&, const tesk::PointCloud&) {
        ++delivered;
        return std::shared_ptr<orvo::Resource>();
    };
    viewer->ImportFiles({file});
    // The destructor runs with the batch still pending; delivered must stay 0.
    viewer.reset();
    EXPECT_EQ(delivered, 0);
    EXPECT_FALSE(IsRegistered("large.ply POINTCLOUD"));
}

} // namespace
