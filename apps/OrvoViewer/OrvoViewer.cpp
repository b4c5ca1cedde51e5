/*
 * Runs the viewer's file import. A dropped file list or a call to ImportFiles starts a FileLoader
 * on a worker through loaderBinding, and each Update drains that binding and refreshes the loading
 * panel from the shared Progressor. When a batch finishes, OnFilesLoaded registers its records
 * through the replaceable factories, removes the panel, selects the last resource and starts the
 * next waiting batch. One batch runs at a time; later batches queue in m_waitingBatches.
 */
#include <OrvoViewer/OrvoViewer.h>

#include <OrvoViewer/Welcome.h>

#include <orvo/core/Orvo.h>
#include <orvo/core/Resource.h>
#include <orvo/core/ResourceId.h>
#include <orvo/modules/GeometryResource.h>
#include <orvo/modules/GraphResource.h>
#include <orvo/modules/ImageResource.h>
#include <orvo/modules/MeshResource.h>
#include <orvo/modules/PointCloudResource.h>
#include <orvo/modules/ScanResource.h>
#include <orvo_draw/PrimitiveDatabase.h>

#include <kbr/Texture.h>

#include <kitbase/Log.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace orvo_viewer {

float StepProgress(float shown, uint64_t total, uint64_t done)
{
    // Example with total 500: shown 0 and done 0 give 100. The next frame, done 300 lifts shown to
    // 300 and then 400. From 500 on it stays.
    const float totalKb = static_cast<float>(total);
    const float doneKb = static_cast<float>(done);
    if (doneKb > shown)
        shown = doneKb;
    if (totalKb > shown)
        shown += 100.0f;
    return shown;
}

float ProgressFraction(float shown, uint64_t total)
{
    // A batch of small or missing files totals 0: no bar rather than 0/0.
    return total == 0 ? 0.0f : shown / static_cast<float>(total);
}

ItemFactories ItemFactories::Modules()
{
    ItemFactories factories;
    factories.mesh = [](const std::string& name, const tesk::Mesh& mesh) -> std::shared_ptr<orvo::Resource> {
        return orvo::modules::AddMesh(name, mesh);
    };
    factories.scan = [](const std::string& name, const tesk::Scan& scan) -> std::shared_ptr<orvo::Resource> {
        return orvo::modules::AddScan(name, scan);
    };
    factories.pointCloud = [](const std::string& name,
                              const tesk::PointCloud& cloud) -> std::shared_ptr<orvo::Resource> {
        return orvo::modules::AddPointCloud(name, cloud);
    };
    factories.image = [](const std::string& name, const std::string& path) -> std::shared_ptr<orvo::Resource> {
        return orvo::modules::AddImage(name, path);
    };
    return factories;
}

} // namespace orvo_viewer

OrvoViewer::OrvoViewer(const std::string& intermediateDirectory)
    : progressor(std::make_shared<orvo_viewer::Progressor>())
{
    // Set before any batch can start, so no finished batch is dropped for lack of a callback.
    loaderBinding.callback = [this](const orvo_viewer::FileLoader& loader) { OnFilesLoaded(loader); };
    orvo::SetFileDropCallback([this](const std::vector<std::string>& paths) { ImportFiles(paths); });

    std::error_code error;
    // The welcome resource is added and selected in view area 0 only when no saved view-area file
    // exists; a status error or a folder of that name counts as no file.
    const std::filesystem::file_status saved = std::filesystem::status(intermediateDirectory + "viewareas.bin", error);
    const bool haveSavedAreas = !error && std::filesystem::exists(saved) && !std::filesystem::is_directory(saved);
    if (!haveSavedAreas)
    {
        auto welcome = std::make_shared<WelcomeResource>();
        orvo::AddResource(welcome);
        orvo::SelectResource(welcome->id, 0);
    }
}

OrvoViewer::~OrvoViewer()
{
    // The result is dropped unseen: nothing is handed over during destruction.
    if (loaderBinding.future.valid())
        loaderBinding.future.wait();
}

void OrvoViewer::Update()
{
    // Draining after the framework's update delivers a finished batch before the panel is
    // refreshed; any batch ShowProgress then sees is the next one, started by the hand-over.
    orvo::Update();
    loaderBinding.ProcessEvents();
    ShowProgress();
}

void OrvoViewer::ImportFiles(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return;
    // One future serves one batch; starting another now would wait for the
    // pending one and drop its files.
    if (loaderBinding.future.valid())
    {
        m_waitingBatches.push_back(paths);
        return;
    }
    shownProgress = 0.0f;
    orvo::BlockInputWait("Importing files", 0.0f);
    // The paths are captured by value because the worker runs after this call returns.
    loaderBinding.Run([this, paths]() { return LoadFiles(paths); });
}

orvo_viewer::FileLoader OrvoViewer::LoadFiles(const std::vector<std::string>& paths)
{
    try
    {
        // The loader constructor imports the whole batch before it returns, so this call holds the
        // worker for the entire batch.
        return orvo_viewer::FileLoader(paths, progressor);
    }
    catch (const std::exception& e)
    {
        ulog::Fail(e.what(), "OrvoViewer::LoadFiles");
    }
    catch (...)
    {
        ulog::Fail("Import ended by an unknown error.", "OrvoViewer::LoadFiles");
    }
    // The fallback loader gets no paths, so it sets total and done to 0 and yields four empty
    // lists.
    return orvo_viewer::FileLoader({}, progressor);
}

namespace {

// One item of the hand-over; a factory that throws costs that item only.
template <typename Record>
void AddItem(const std::function<std::shared_ptr<orvo::Resource>(const std::string&, const Record&)>& factory,
             const std::string& name, const Record& record, std::shared_ptr<orvo::Resource>& last)
{
    try
    {
        // A null result leaves last as it was; only std::exception is caught here.
        std::shared_ptr<orvo::Resource> resource = factory(name, record);
        if (resource)
            last = std::move(resource);
    }
    catch (const std::exception& e)
    {
        ulog::Fail("Can not add \"" + name + "\": " + e.what(), "OrvoViewer::OnFilesLoaded");
    }
}

} // namespace

void OrvoViewer::OnFilesLoaded(const orvo_viewer::FileLoader& loader)
{
    // Images are registered last, so a batch with a mesh and an image selects and focuses the
    // image.
    std::shared_ptr<orvo::Resource> last;
    for (const auto& [name, mesh] : loader.meshes)
        AddItem(factories.mesh, name, mesh, last);
    for (const auto& [name, scan] : loader.scans)
        AddItem(factories.scan, name, scan, last);
    for (const auto& [name, cloud] : loader.pointClouds)
        AddItem(factories.pointCloud, name, cloud, last);
    for (const auto& [name, path] : loader.images)
        AddItem(factories.image, name, path, last);
    orvo::UnblockInput();
    if (last)
    {
        orvo::SelectResource(last->id, 0);
        orvo::FocusCamera(last->id, 0);
    }
    // By now get() has already emptied the future, so ImportFiles starts the next batch at once
    // rather than queueing it again; one waiting batch starts per hand-over.
    if (!m_waitingBatches.empty())
    {
        std::vector<std::string> next = std::move(m_waitingBatches.front());
        m_waitingBatches.pop_front();
        ImportFiles(next);
    }
}

void OrvoViewer::ShowProgress()
{
    // A ready future means the Finished event is already queued, and the next drain removes the
    // panel.
    if (!loaderBinding.future.valid() ||
        loaderBinding.future.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        return;
    uint64_t total = 0;
    uint64_t done = 0;
    {
        std::lock_guard<std::mutex> lock(progressor->progressMutex);
        total = progressor->total;
    }
    {
        std::lock_guard<std::mutex> lock(progressor->progressMutex);
        done = progressor->done;
    }
    shownProgress = orvo_viewer::StepProgress(shownProgress, total, done);
    std::string message;
    {
        // The message is copied under its own mutex, and the lock is released before the framework
        // is called.
        std::lock_guard<std::mutex> lock(progressor->messageMutex);
        message = progressor->message;
    }
    orvo::BlockInputWait(message, orvo_viewer::ProgressFraction(shownProgress, total));
}

void OrvoViewer::LoadTestModels(const std::string& executableFolder)
{
    static const std::array<const char*, 8> files = {"geo.png",    "checker.png", "frog.tesk", "cog.fbx",
                                                     "monkey.fbx", "skull.fbx",   "head.obj",  "plane.fbx"};
    std::vector<std::string> paths;
    for (const char* file : files)
        paths.push_back(executableFolder + "models/" + file);
    ImportFiles(paths);

    // Values 0 through 8 each become a geometry resource named after the geometry. These and the
    // resources below are added now, before the batch above is handed over.
    for (uint32_t value = 0; value <= 8; ++value)
    {
        const auto geometry = static_cast<orvo::draw::GeometryName>(value);
        orvo::AddResource(std::make_shared<orvo::modules::GeometryResource>(
            "Geometry/" + orvo::draw::ToString(geometry), geometry));
    }

    auto graph = std::make_shared<orvo::modules::GraphResource>("Graph");
    graph->SetData(std::vector<float>{0.2f, 0.1f, 0.54f, 0.25f, 0.32f, 0.58f, 0.45f, 0.28f});
    orvo::AddResource(graph);

    constexpr uint32_t RGBA8 = 0x8058;
    constexpr uint32_t RGB = 0x1907;
    constexpr uint32_t UNSIGNED_BYTE = 0x1401;
    // Twelve bytes give three channels for each of the 2 by 2 texels; Bind comes before SetData
    // and Unbind comes after.
    static const uint8_t texels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 150, 150, 150};
    std::shared_ptr<kbr::Texture2D> texture = kbr::Texture2D::Create(2, 2, RGBA8);
    texture->Bind();
    texture->SetData(RGB, UNSIGNED_BYTE, texels);
    texture->Unbind();
    orvo::AddResource(std::make_shared<orvo::modules::ImageResource>("Image - SetData", texture));
}
