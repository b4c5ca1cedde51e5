// The loader's batch: routing by file kind, the names of what it reads, the
// exact messages of what fails, and the progress it keeps for the main thread.

#include "TestUtil.h"

#include <OrvoViewer/ConcurrentBinding.h>
#include <OrvoViewer/FileLoader.h>

#include <tesk/core/Mesh.h>
#include <tesk/io/DataBlockExporter.h>
#include <tesk/io/Importer.h>

#include <kbr/tests/support/LogRecorder.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace viewer_test;
using orvo_test::LogRecorder;
using orvo_viewer::FileInfo;
using orvo_viewer::FileLoader;
using orvo_viewer::Progressor;
using Strings = std::vector<std::string>;

// The source under which the loader logs its own messages; LoaderMessages keeps only lines from
// this source or from the empty one.
const std::string IMPORT = "orvo_viewer::FileLoader::Import";

// Collects the name part of each pair in stored order, so tests compare both the names and the
// order in which they were read.
template <typename Entries>
Strings NamesOf(const Entries& entries)
{
    Strings names;
    for (const auto& entry : entries)
        names.push_back(entry.first);
    return names;
}

// The loader's own messages and the importer's "Import failed: ..." (both
// under these sources); the readers' inner messages are not part of the row.
Strings LoaderMessages(const LogRecorder& log)
{
    Strings lines;
    for (const orvo_test::LogMessage& m : log.Messages())
        if (m.caller == IMPORT || m.caller.empty())
        {
            EXPECT_EQ(m.type, utils::LogEntry::Type::Error) << m.message;
            lines.push_back(m.caller + ": " + m.message);
        }
    return lines;
}

// A mesh that has only a vertex cloud of the given size, built with MakeCloud.
tesk::Mesh MakeMesh(uint32_t vertices)
{
    tesk::Mesh mesh;
    mesh.points = std::make_shared<tesk::PointCloud>(MakeCloud(vertices));
    return mesh;
}

// Writes every mesh before every cloud into one container and returns the path, so a call can
// stand where a path is expected.
std::string WriteContainer(const std::string& path, const std::vector<tesk::Mesh>& meshes,
                           const std::vector<tesk::PointCloud>& clouds)
{
    tesk::io::DataBlockExporter writer;
    EXPECT_TRUE(writer.OpenFile(path, true));
    for (const tesk::Mesh& mesh : meshes)
        writer.WriteMesh(mesh);
    for (const tesk::PointCloud& cloud : clouds)
        writer.WritePointCloud(cloud);
    writer.CloseFile();
    return path;
}

// Runs a Python script from the source tree to build a file the writer cannot produce, such as a
// container whose first mesh is unreadable. The script must exit with 0, and the path is
// single-quoted for the shell.
std::string BuildWithTool(const std::string& kind, const std::string& path)
{
    const std::string tool = std::string(ORVO_SOURCE_DIR) + "/libs/tesk/tests/tesk_file_tool.py";
    EXPECT_EQ(std::system(("/usr/bin/python3 " + tool + " build " + kind + " '" + path + "'").c_str()), 0);
    return path;
}

// A named pipe with owner read and write; the rows expect the loader to refuse it or only record
// it, never to wait on it.
std::string MakeFifo(const std::string& path)
{
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    return path;
}

// The expected clouds, meshes and images are listed in read order; scans are always expected empty
// here.
struct LoadCase
{
    const char* what;
    // Makes whatever the row needs in the folder and returns the path to load.
    std::function<std::string(const std::string& dir)> make;
    // "{path}" stands for the loaded path; each line is "source: message".
    Strings messages;
    Strings clouds, meshes, images;
};

// Replaces every "{path}". The next search starts after the inserted path, so a path that itself
// contains "{path}" is not expanded again. For example, "file {path}. " with "/t/0/a" gives "file
// /t/0/a. ".
std::string Expand(std::string text, const std::string& path)
{
    const std::string key = "{path}";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + path.size()))
        text.replace(at, key.size(), path);
    return text;
}

TEST(FileLoader, EachFileIsRoutedNamedAndReported)
{
    // The shared prefix of the loader's failures; the reason follows it, such as "File does not
    // exist." or an unknown extension.
    const std::string fail = IMPORT + ": Can not import file {path}. ";
    // The kind is checked before existence, so "missing.txt" reports an unknown extension. A file
    // holding one object is named "file KIND"; a file with several is named "file/KIND (i)" by the
    // reader's index, so an unreadable first mesh leaves only "(1)". The extension in messages is
    // lower-cased and runs from the file name's first dot, as "scan.gif" shows, while
    // "my.scan.ply" still loads as a PLY.
    const LoadCase cases[] = {
        {"unknown kind", [](auto d) { return WriteBytes(d + "/notes.txt", 10); },
         {fail + "Unknown extension \"txt\""}, {}, {}, {}},
        {"missing file of a known kind", [](auto d) { return d + "/missing.ply"; },
         {fail + "File does not exist."}, {}, {}, {}},
        {"missing file of an unknown kind", [](auto d) { return d + "/missing.txt"; },
         {fail + "Unknown extension \"txt\""}, {}, {}, {}},
        {"folder named like a PLY",
         [](auto d) {
             // A directory exists at a path with the .ply kind, yet it is reported as a missing
             // file.
             std::filesystem::create_directory(d + "/x.ply");
             return d + "/x.ply";
         },
         {fail + "File does not exist."}, {}, {}, {}},
        {"gif", [](auto d) { return WriteBytes(d + "/a.gif", 10); }, {IMPORT + ": Unsupported extension gif"}, {}, {}, {}},
        {"bvh", [](auto d) { return WriteBytes(d + "/a.bvh", 10); }, {IMPORT + ": Unsupported extension bvh"}, {}, {}, {}},
        {"exr", [](auto d) { return WriteBytes(d + "/a.exr", 10); }, {IMPORT + ": Unsupported extension exr"}, {}, {}, {}},
        // A raw scan goes to the scanner tools, which log their own failure
        // without the control service; the loader adds nothing and says nothing.
        {"kdat without the service", [](auto d) { return WriteBytes(d + "/a.kdat", 10); }, {}, {}, {}, {}},
        {"PLY with one cloud", [](auto d) { return WritePly(d + "/cloud.ply", 5); }, {}, {"cloud.ply POINTCLOUD"}, {}, {}},
        {"container with two meshes",
         [](auto d) { return WriteContainer(d + "/two.tesk", {MakeMesh(3), MakeMesh(4)}, {}); }, {}, {},
         {"two.tesk/MESH (0)", "two.tesk/MESH (1)"}, {}},
        // The reader counts a mesh's own vertex cloud as a cloud unless the
        // counts match, so one saved mesh and one cloud read back as three.
        {"container with a mesh and a cloud",
         [](auto d) { return WriteContainer(d + "/mc.tesk", {MakeMesh(3)}, {MakeCloud(2)}); }, {},
         {"mc.tesk/POINTCLOUD (0)", "mc.tesk/POINTCLOUD (1)"}, {"mc.tesk/MESH (0)"}, {}},
        {"first of two meshes unreadable",
         [](auto d) { return BuildWithTool("two-meshes-first-unreadable", d + "/broken.tesk"); }, {}, {},
         {"broken.tesk/MESH (1)"}, {}},
        {"two dots", [](auto d) { return WritePly(d + "/my.scan.ply", 2); }, {}, {"my.scan.ply POINTCLOUD"}, {}, {}},
        {"two dots, message", [](auto d) { return WriteBytes(d + "/my.Scan.gif", 10); },
         {IMPORT + ": Unsupported extension scan.gif"}, {}, {}, {}},
        {"upper-case extension", [](auto d) { return WritePly(d + "/UP.PLY", 2); }, {}, {"UP.PLY POINTCLOUD"}, {}, {}},
        {"upper-case extension, message", [](auto d) { return WriteBytes(d + "/Pic.GIF", 10); },
         {IMPORT + ": Unsupported extension gif"}, {}, {}, {}},
        // The kind comes from the file name, so a dot in a folder does not count.
        {"no dot in the name",
         [](auto d) {
             std::filesystem::create_directory(d + "/Sub.Dir");
             return WriteBytes(d + "/Sub.Dir/NoDot", 10);
         },
         {"lower"}, {}, {}, {}},
        {"backslashes name the file", [](auto d) { return WritePly(d + "/a\\b.ply", 2); }, {}, {"b.ply POINTCLOUD"}, {}, {}},
        {"backslashes in messages",
         [](auto d) { return d + "/x\\missing.ply"; }, {fail + "File does not exist."}, {}, {}, {}},
        // Opening a FIFO would wait for a writer that never comes.
        {"FIFO named like a PLY", [](auto d) { return MakeFifo(d + "/pipe.ply"); },
         {": Import failed: Can not open file {path}. It is not a regular file."}, {}, {}, {}},
        // Recorded only: neither garbage nor a FIFO is opened on the worker.
        {"png", [](auto d) { return WriteBytes(d + "/pic.png", 10); }, {}, {}, {}, {"pic.png IMAGE"}},
        {"png that is a FIFO", [](auto d) { return MakeFifo(d + "/pipe.png"); }, {}, {}, {}, {"pipe.png IMAGE"}},
        {"jpg and bmp", [](auto d) { return WriteBytes(d + "/p.JPG", 10); }, {}, {}, {}, {"p.JPG IMAGE"}},
        {"bmp", [](auto d) { return WriteBytes(d + "/p.bmp", 10); }, {}, {}, {}, {"p.bmp IMAGE"}},
    };
    // Each row gets its own numbered subfolder, so the files of one row never meet those of
    // another.
    const std::string dir = ScratchDir();
    int row = 0;
    for (const LoadCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string rowDir = dir + "/" + std::to_string(row++);
        std::filesystem::create_directory(rowDir);
        const std::string path = c.make(rowDir);
        Strings expected;
        for (const std::string& line : c.messages)
            expected.push_back(line == "lower" ? fail + "Unknown extension \"" + utils::ToLower(path) + "\""
                                               : line);
        for (std::string& line : expected)
            line = Expand(line, path);

        LogRecorder log;
        const auto progressor = std::make_shared<Progressor>();
        // The loader does its whole batch in its constructor; the lists are read afterwards.
        const FileLoader loader({path}, progressor);
        EXPECT_EQ(LoaderMessages(log), expected) << log.Dump();
        EXPECT_EQ(NamesOf(loader.pointClouds), c.clouds);
        EXPECT_EQ(NamesOf(loader.meshes), c.meshes);
        // No row expects scans; the kdat row fails inside the scanner tools and adds nothing.
        EXPECT_TRUE(loader.scans.empty());
        EXPECT_EQ(NamesOf(loader.images), c.images);
        for (const auto& [name, imagePath] : loader.images)
            EXPECT_EQ(imagePath, path);
        // The loader keeps the same progressor it was given, so the main thread can keep watching
        // it.
        EXPECT_EQ(loader.progressor, progressor);
    }
}

TEST(FileLoader, ReadObjectsCarryTheirContent)
{
    const std::string dir = ScratchDir();
    // A single mesh in the container is named "m.tesk MESH" with no index, since the file holds
    // one object.
    const FileLoader loader({WritePly(dir + "/c.ply", 7), WriteContainer(dir + "/m.tesk", {MakeMesh(5)}, {})},
                            std::make_shared<Progressor>());
    ASSERT_EQ(loader.pointClouds.size(), 1u);
    ASSERT_EQ(loader.meshes.size(), 1u);
    EXPECT_EQ(loader.meshes[0].first, "m.tesk MESH");
    const tesk::PointCloud expected = MakeCloud(7);
    const tesk::PointCloud& cloud = loader.pointClouds[0].second;
    ASSERT_EQ(cloud.GetSize(), 7u);
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(cloud.GetPositions()[i], expected.GetPositions()[i]) << i;
    ASSERT_TRUE(loader.meshes[0].second.points);
    EXPECT_EQ(loader.meshes[0].second.points->GetSize(), 5u);
}

TEST(FileLoader, EntriesKeepTheOrderRead)
{
    const std::string dir = ScratchDir();
    // The missing "gone.ply" fails without breaking the order. Clouds and images go to separate
    // lists, each in argument order.
    const FileLoader loader({WritePly(dir + "/b.ply", 2), WriteBytes(dir + "/z.png", 1), WritePly(dir + "/a.ply", 2),
                             dir + "/gone.ply", WriteBytes(dir + "/y.png", 1), WritePly(dir + "/c.ply", 2)},
                            std::make_shared<Progressor>());
    EXPECT_EQ(NamesOf(loader.pointClouds), (Strings{"b.ply POINTCLOUD", "a.ply POINTCLOUD", "c.ply POINTCLOUD"}));
    EXPECT_EQ(NamesOf(loader.images), (Strings{"z.png IMAGE", "y.png IMAGE"}));
}

// A stand-in reader with chosen counts; reads of the listed indices fail.
class FakeImporter : public tesk::Importer
{
public:
    // The failing indices apply to scans, clouds and meshes alike, because each Read checks the
    // same set.
    FakeImporter(const std::string& path, unsigned scans, unsigned clouds, unsigned meshes, std::set<unsigned> failing)
        : Importer(path), scans(scans), clouds(clouds), meshes(meshes), failing(std::move(failing))
    {
    }
    unsigned int GetScanCount() override { return scans; }
    unsigned int GetPointCloudCount() override { return clouds; }
    unsigned int GetMeshCount() override { return meshes; }
    bool ReadScan(tesk::Scan&, unsigned int index) override { return !failing.count(index); }
    bool ReadPointCloud(tesk::PointCloud&, unsigned int index) override { return !failing.count(index); }
    bool ReadMesh(tesk::Mesh&, unsigned int index) override { return !failing.count(index); }

private:
    unsigned scans, clouds, meshes;
    std::set<unsigned> failing;
};

TEST(FileLoader, ObjectNamesFollowTheReadersCounts)
{
    struct Case
    {
        unsigned scans, clouds, meshes;
        std::set<unsigned> failing;
        Strings scanNames, cloudNames, meshNames;
        bool nothingFound;
    };
    // Names take an index when the counts add up to more than one object, whatever the reads
    // return. For example, {2,1,0} with index 1 failing gives "SCAN (0)" and "POINTCLOUD (0)". The
    // single error is logged only when no read succeeds, as in {1,1,1} with index 0 failing
    // everywhere.
    const Case cases[] = {
        {0, 1, 1, {}, {}, {"f.tesk/POINTCLOUD (0)"}, {"f.tesk/MESH (0)"}, false},
        {1, 0, 0, {}, {"f.tesk SCAN"}, {}, {}, false},
        {0, 0, 1, {}, {}, {}, {"f.tesk MESH"}, false},
        {0, 0, 2, {0}, {}, {}, {"f.tesk/MESH (1)"}, false},
        {2, 1, 0, {1}, {"f.tesk/SCAN (0)"}, {"f.tesk/POINTCLOUD (0)"}, {}, false},
        {0, 0, 0, {}, {}, {}, {}, true},
        {0, 1, 0, {0}, {}, {}, {}, true},
        {1, 1, 1, {0}, {}, {}, {}, true},
    };
    // The fake answers every count and read, so the file's one byte plays no part; only its name
    // and kind matter.
    const std::string path = WriteBytes(ScratchDir() + "/f.tesk", 1);
    const FileInfo info(path);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.scans) + " scans, " + std::to_string(c.clouds) + " clouds, " +
                     std::to_string(c.meshes) + " meshes");
        LogRecorder log;
        // An empty batch, so AddObjects is the only thing that fills the lists.
        FileLoader loader({}, std::make_shared<Progressor>());
        FakeImporter importer(path, c.scans, c.clouds, c.meshes, c.failing);
        loader.AddObjects(importer, info);
        EXPECT_EQ(NamesOf(loader.scans), c.scanNames);
        EXPECT_EQ(NamesOf(loader.pointClouds), c.cloudNames);
        EXPECT_EQ(NamesOf(loader.meshes), c.meshNames);
        EXPECT_EQ(log.Count(utils::LogEntry::Type::Error, "Unable to find any supported object in file f.tesk.", ""),
                  c.nothingFound ? 1u : 0u);
        // The count with no filter covers every message, so a successful row must log nothing at
        // all.
        EXPECT_EQ(log.Count(), c.nothingFound ? 1u : 0u) << log.Dump();
    }
}

TEST(FileInfo, SplitsThePath)
{
    struct Case
    {
        std::string path, name, extension;
        fs::FileType type;
    };
    // The name starts after the last slash or backslash. The extension is lower-cased and runs
    // from the name's first dot; a name without a dot yields the whole path, as in "/a.b/kdat",
    // which is still typed KDAT.
    const Case cases[] = {
        {"/data/cloud.ply", "cloud.ply", "ply", fs::FileType::PLY},
        {"C:\\data\\Scan.Old.PLY", "Scan.Old.PLY", "old.ply", fs::FileType::PLY},
        {"mixed/dir\\x.TESK", "x.TESK", "tesk", fs::FileType::TESK},
        {"/a.b/kdat", "kdat", "/a.b/kdat", fs::FileType::KDAT},
        {"photo.jpg", "photo.jpg", "jpg", fs::FileType::JPG},
    };
    for (const Case& c : cases)
    {
        const FileInfo info(c.path);
        EXPECT_EQ(info.path, c.path);
        EXPECT_EQ(info.name, c.name) << c.path;
        EXPECT_EQ(info.extension, c.extension) << c.path;
        EXPECT_EQ(info.type, c.type) << c.path;
    }
    // Each of these throws a runtime_error whose text quotes fs::GetExtension of the path,
    // including for the trailing dot and the empty path.
    for (const std::string path : {"a.txt", "/dir.ply/noext", "trailing.", ""})
    {
        try
        {
            FileInfo info(path);
            ADD_FAILURE() << path;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_EQ(error.what(), "Unknown extension \"" + fs::GetExtension(path) + "\"") << path;
        }
    }
}

// Samples the progress each time the loader logs, which happens inside the
// import of one file: what the main thread could read at that moment.
class ProgressSampler : public ulog::LogHandler
{
public:
    explicit ProgressSampler(std::shared_ptr<Progressor> progressor) : progressor(std::move(progressor)) {}
    // Reads the counts under progressMutex and the shown text under messageMutex, one lock after
    // the other, as a polling thread would.
    void AddMessage(utils::LogEntry::Type, ulog::Category, const std::string& message, const std::string&) override
    {
        Sample sample;
        {
            std::lock_guard<std::mutex> lock(progressor->progressMutex);
            sample.total = progressor->total;
            sample.done = progressor->done;
        }
        std::lock_guard<std::mutex> lock(progressor->messageMutex);
        sample.shown = progressor->message;
        sample.logged = message;
        samples.push_back(sample);
    }
    struct Sample
    {
        uint64_t total, done;
        std::string shown, logged;
    };
    std::shared_ptr<Progressor> progressor;
    std::vector<Sample> samples;
};

// The total is the sum of each file's size divided by 1000 and rounded down: 2 + 0 + 1 + 0 + 0 + 3
// = 6. The done count before each file is that same sum over the files before it, so the sixth
// file starts at 3 and the batch ends at 6.
TEST(FileLoader, ProgressCountsWholeKilobytesFileByFile)
{
    const std::string dir = ScratchDir();
    std::filesystem::create_directory(dir + "/fifo");
    // Each path fails with one message, logged while it is imported.
    const Strings paths = {
        WriteBytes(dir + "/a.gif", 2500),  // 2 kB
        WriteBytes(dir + "/b.bvh", 999),   // 0 kB
        WriteBytes(dir + "/c.exr", 1000),  // 1 kB
        dir + "/x\\missing.ply",           // 0 kB, and its message shows a slash
        MakeFifo(dir + "/fifo/p.ply"),     // 0 kB: a FIFO has no size
        WriteBytes(dir + "/d.txt", 3999),  // 3 kB, though of no known kind
    };
    const auto progressor = std::make_shared<Progressor>();
    // A new Progressor starts at total 1 and done 0; the batch replaces both.
    EXPECT_EQ(progressor->total, 1u);
    EXPECT_EQ(progressor->done, 0u);
    const auto sampler = std::make_shared<ProgressSampler>(progressor);
    // The sampler is made the only handler, so each logged message gives exactly one sample, one
    // per path.
    ulog::UninstallAllHandlers();
    ulog::InstallHandler(sampler);
    const FileLoader loader(paths, progressor);
    ulog::UninstallAllHandlers();

    ASSERT_EQ(sampler->samples.size(), paths.size());
    const uint64_t doneBefore[] = {0, 2, 2, 3, 3, 3};
    for (size_t i = 0; i < paths.size(); ++i)
    {
        const auto& sample = sampler->samples[i];
        SCOPED_TRACE(sample.logged);
        EXPECT_EQ(sample.total, 6u);
        EXPECT_EQ(sample.done, doneBefore[i]);
        std::string shown = paths[i];
        std::replace(shown.begin(), shown.end(), '\\', '/');
        // While a file is imported, the shown text has its backslashes turned into slashes; the
        // logged message keeps the path as given.
        EXPECT_EQ(sample.shown, "Importing file:\n" + shown);
    }
    EXPECT_EQ(sampler->samples[3].logged, "Can not import file " + paths[3] + ". File does not exist.");
    EXPECT_EQ(progressor->total, 6u);
    EXPECT_EQ(progressor->done, 6u);
    EXPECT_EQ(progressor->message, "Importing file:\n" + paths.back());

    // A batch of files below 1000 bytes, or of none, totals 0.
    const FileLoader small({WriteBytes(dir + "/s.png", 999), dir + "/none.ply"}, progressor);
    EXPECT_EQ(progressor->total, 0u);
    EXPECT_EQ(progressor->done, 0u);
}

// The main thread polls while the worker imports: it never sees done fall or
// pass total within the batch.
TEST(FileLoader, PolledProgressNeverFallsOrPassesTotal)
{
    const std::string dir = ScratchDir();
    Strings paths;
    for (int i = 0; i < 6; ++i)
        paths.push_back(WritePly(dir + "/big" + std::to_string(i) + ".ply", 40000 + 20000 * i));
    const auto progressor = std::make_shared<Progressor>();
    std::atomic<bool> finished{false};
    // The batch starts once the poller runs: a loaded machine may start a
    // thread only after a short batch is over.
    std::atomic<bool> polling{false};
    uint64_t lastDone = 0, polls = 0;
    bool fell = false, passed = false;
    // Total and done are read under one lock, so the checks compare a pair written together; the
    // message copy takes the other lock as the main thread does.
    std::thread poller([&] {
        while (!finished)
        {
            polling = true;
            uint64_t total, done;
            {
                std::lock_guard<std::mutex> lock(progressor->progressMutex);
                total = progressor->total;
                done = progressor->done;
            }
            {
                std::lock_guard<std::mutex> lock(progressor->messageMutex);
                std::string copy = progressor->message;
            }
            fell = fell || done < lastDone;
            passed = passed || done > total;
            lastDone = done;
            ++polls;
        }
    });
    // Spins until the poller has taken its first turn, so the polls overlap the batch.
    while (!polling)
        std::this_thread::yield();
    const FileLoader loader(paths, progressor);
    finished = true;
    poller.join();
    EXPECT_FALSE(fell);
    EXPECT_FALSE(passed);
    EXPECT_GT(polls, 0u);
    EXPECT_EQ(loader.pointClouds.size(), paths.size());
    EXPECT_EQ(progressor->done, progressor->total);
    uint64_t expected = 0;
    for (const std::string& path : paths)
        expected += std::filesystem::file_size(path) / 1000;
    // The total must equal the sum of the whole kilobytes of the files, as in the test above.
    EXPECT_EQ(progressor->total, expected);
}

// The loader crosses from the worker to the callback by moves only: the
// property buffers of a large cloud keep their addresses.
TEST(FileLoader, MovesThroughTheBindingWithoutCopyingItsClouds)
{
    // One million points make any copy of the property buffers show up as changed addresses.
    const std::string path = WritePly(ScratchDir() + "/large.ply", 1000000);
    utils::ConcurrentBinding<FileLoader> binding;
    std::vector<const void*> onWorker, inCallback;
    // Collects the data pointer of every property of every cloud, in order.
    const auto buffers = [](const FileLoader& loader) {
        std::vector<const void*> addresses;
        for (const auto& [name, cloud] : loader.pointClouds)
            for (const tesk::PointCloudProperty& property : cloud.GetProperties())
                addresses.push_back(property.data);
        return addresses;
    };
    binding.callback = [&](const FileLoader& loader) { inCallback = buffers(loader); };
    binding.Run([&] {
        FileLoader loader({path}, std::make_shared<Progressor>());
        onWorker = buffers(loader);
        return loader;
    });
    // Stops once the callback has run, or once the future has been consumed without a delivery,
    // which then fails the assertion below.
    while (inCallback.empty() && binding.future.valid())
        binding.ProcessEvents();
    ASSERT_EQ(onWorker.size(), 3u);
    // Equal addresses show the buffers were moved from the worker into the callback and not
    // copied.
    EXPECT_EQ(inCallback, onWorker);
}

} // namespace
