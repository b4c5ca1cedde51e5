#pragma once

#include <OrvoViewer/ConcurrentBinding.h>
#include <OrvoViewer/FileLoader.h>
#include <OrvoViewer/Progressor.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvo {
class Resource;
}

namespace orvo_viewer {

// The shown progress of one frame, in kilobytes: never down; up to what the
// worker has done when that is ahead, else 100 kB further while below the
// total, so the bar moves while a large file is read.
float StepProgress(float shown, uint64_t total, uint64_t done);

// The bar's fraction: above 0 only when there is a total to measure against.
float ProgressFraction(float shown, uint64_t total);

// The module factories of the hand-over, one per kind of record; each makes,
// registers and returns a resource. Replaceable so that a test can make one
// of them fail.
struct ItemFactories
{
    std::function<std::shared_ptr<orvo::Resource>(const std::string&, const tesk::Mesh&)> mesh;
    std::function<std::shared_ptr<orvo::Resource>(const std::string&, const tesk::Scan&)> scan;
    std::function<std::shared_ptr<orvo::Resource>(const std::string&, const tesk::PointCloud&)> pointCloud;
    // (name, image file path)
    std::function<std::shared_ptr<orvo::Resource>(const std::string&, const std::string&)> image;

    // orvo::modules::AddMesh, AddScan, AddPointCloud, AddImage.
    static ItemFactories Modules();
};

} // namespace orvo_viewer

// The viewer: imports batches of files on a worker behind the framework's
// loading panel and hands each finished batch to the framework. Main thread
// only, after orvo::Initialize. Its callbacks hold its address, so it never
// moves; destruction waits for a running worker and delivers nothing.
class OrvoViewer
{
public:
    explicit OrvoViewer(const std::string& intermediateDirectory);
    // Waits for a running worker before any member goes: the worker runs a
    // member function and reads the progressor, which is destroyed before the
    // binding that would otherwise do the waiting.
    ~OrvoViewer();
    OrvoViewer(const OrvoViewer&) = delete;
    OrvoViewer& operator=(const OrvoViewer&) = delete;

    // One frame: the framework's, then a finished batch's hand-over, then the
    // panel's progress while a batch runs.
    void Update();

    // Starts a batch; an empty list does nothing. While a batch is pending the
    // paths wait and start when it has been handed over.
    void ImportFiles(const std::vector<std::string>& paths);
    // Worker. Never throws: a failure outside the loader's per-file handling
    // is logged and gives an empty batch, so the panel still goes.
    orvo_viewer::FileLoader LoadFiles(const std::vector<std::string>& paths);
    // Registers meshes, scans, point clouds, images in that order, removes the
    // panel, and selects and focuses the last resource added in view area 0.
    // An item whose factory throws is logged and skipped.
    void OnFilesLoaded(const orvo_viewer::FileLoader& loader);
    // The eight model files of executableFolder + "models/" as one batch, and
    // the built-in geometries, a graph and a small image made in memory.
    void LoadTestModels(const std::string& executableFolder);

    // Kilobytes shown on the panel during a batch.
    float shownProgress = 0.0f;
    utils::ConcurrentBinding<orvo_viewer::FileLoader> loaderBinding;
    std::shared_ptr<orvo_viewer::Progressor> progressor;
    orvo_viewer::ItemFactories factories = orvo_viewer::ItemFactories::Modules();

private:
    void ShowProgress();

    // Batches named while one was pending, in the order named.
    std::deque<std::vector<std::string>> m_waitingBatches;
};
