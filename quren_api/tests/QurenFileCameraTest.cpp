// A file camera across processes: Python writes stand-in recorded frames, the
// simulated service plays them back once attached, a scanner object connects
// to it, and the frames triggered through the command wrapper arrive through
// a frame consumer on the connect answer's producer with the maps Python
// expects. Detaching removes it; a service killed midway gives false results.

#include <quren_api/Common/InterprocessTools/DeviceCommands.h>
#include <quren_api/QurenAPI/Quren.h>
#include <quren_api/TavInterprocess2/src/ApiFrameConsumerIPC.h>

#include "FactoryFixture.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tav::api;
using quren_test::ServiceSimulator;

// The frame content as the Python script reports it: the map size, the count of valid points, and
// for each valid point its pixel position, coordinates and texture value.
struct Expected
{
    int width = 0, height = 0, count = 0;
    struct Point
    {
        int column, row;
        double x, y, z, texture;
    };
    std::vector<Point> points;
};

// Runs the script in expect mode on a frame file and parses its whitespace-separated output:
// width, height, count, then count groups of column, row, x, y, z and texture. A nonzero exit
// status records a failure, but parsing still goes on over whatever the output held.
Expected PythonView(const std::string& path)
{
    int status = -1;
    const std::string out = quren_test::RunCommand(
        "/usr/bin/python3 " ORVO_TEST_DATA_DIR "/recorded_frame.py expect " + quren_test::ShellQuote(path), &status);
    EXPECT_EQ(status, 0) << out;
    Expected e;
    std::istringstream in(out);
    in >> e.width >> e.height >> e.count;
    // The count read first bounds this loop, so the points vector ends up with exactly count
    // entries even when the stream ran dry early.
    for (int i = 0; i < e.count; ++i)
    {
        Expected::Point p{};
        std::string x, y, z, t;
        in >> p.column >> p.row >> x >> y >> z >> t;
        // strtod with a null end pointer takes the leading number of each token and gives 0.0 when
        // the token does not parse.
        p.x = std::strtod(x.c_str(), nullptr);
        p.y = std::strtod(y.c_str(), nullptr);
        p.z = std::strtod(z.c_str(), nullptr);
        p.texture = std::strtod(t.c_str(), nullptr);
        e.points.push_back(p);
    }
    return e;
}

// Runs the script in write mode to create a frame file; seed varies the content and count sets how
// many pixels are valid, at a fixed 560 by 800 size that the playback test later reads back as the
// device resolution. ASSERT_EQ here returns only from this helper, not from the calling test.
void WriteFrame(const std::string& path, int seed, int count)
{
    int status = -1;
    const std::string out = quren_test::RunCommand("/usr/bin/python3 " ORVO_TEST_DATA_DIR "/recorded_frame.py write " +
                                                       quren_test::ShellQuote(path) + " " + std::to_string(seed) +
                                                       " 560 800 " + std::to_string(count),
                                                   &status);
    ASSERT_EQ(status, 0) << out;
}

// Triggers through the command wrapper, waiting for accept and for the end of grabbing with a
// 10000 time-out, and returns the id the command yields, or -1 when the call itself fails, which
// the killed-service test checks.
int Trigger(const std::string& id)
{
    int frameId = -1;
    if (!CallCommandReturningInt("TriggerFrame",
                                 {{"HardwareIdentification", id},
                                  {"WaitForAccept", "1"},
                                  {"WaitForGrabbingEnd", "1"},
                                  {"CustomMessage", ""}},
                                 frameId, 10000))
        return -1;
    return frameId;
}

// The producer name of the last accepted connect, from the service's answer.
std::string Producer(const ServiceSimulator& sim)
{
    // Every answer carrying a string producer overwrites name, so the last one wins; with none,
    // the result is empty.
    std::string name;
    for (const Json::Value& answer : sim.Events("answer"))
    {
        // Each recorded answer's text is itself JSON and has to be parsed again to reach
        // answer.frame_data_producer.
        const Json::Value root = quren_test::ParseJsonText(answer["text"].asString());
        const Json::Value& producer = root["answer"]["frame_data_producer"];
        if (producer.isString())
            name = producer.asString();
    }
    return name;
}

// Checks sizes first, then each listed point at index row * width + column (width 560, column 3,
// row 2 gives 1123), with depth required to equal the point's z, then counts pixels Python did not
// list that still carry a nonzero z or depth.
void ExpectMaps(const std::shared_ptr<Frame>& frame, const Expected& e)
{
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->PointCloud.Size.Width, e.width);
    ASSERT_EQ(frame->PointCloud.Size.Height, e.height);
    ASSERT_EQ(frame->DepthMap.Size.Width, e.width);
    ASSERT_EQ(frame->Texture.Size.Height, e.height);
    // Marks the pixels Python listed so that the second loop can tell strays from expected points.
    std::vector<bool> valid(static_cast<std::size_t>(e.width) * e.height, false);
    for (const Expected::Point& p : e.points)
    {
        const std::size_t i = static_cast<std::size_t>(p.row) * e.width + p.column;
        valid[i] = true;
        EXPECT_EQ(static_cast<double>(frame->PointCloud.Data[i].x), p.x) << i;
        EXPECT_EQ(static_cast<double>(frame->PointCloud.Data[i].y), p.y) << i;
        EXPECT_EQ(static_cast<double>(frame->PointCloud.Data[i].z), p.z) << i;
        EXPECT_EQ(static_cast<double>(frame->DepthMap.Data[i].value), p.z) << i;
        EXPECT_EQ(static_cast<double>(frame->Texture.Data[i].value), p.texture) << i;
    }
    std::size_t strays = 0;
    for (std::size_t i = 0; i < valid.size(); ++i)
        if (!valid[i] && (frame->PointCloud.Data[i].z != 0.0f || frame->DepthMap.Data[i].value != 0.0f))
            ++strays;
    EXPECT_EQ(strays, 0u);
}

TEST(QurenFileCamera, PlaybackAcrossProcesses)
{
    const std::string dir = quren_test::ScratchFolder();
    const std::string folder = dir + "/scan";
    std::filesystem::create_directories(folder);
    // b.frame sits in the folder with seed 2 and 300 points; a.frame sits directly in dir with
    // seed 1 and 500 points, so the two frames differ in their number of valid pixels.
    WriteFrame(folder + "/b.frame", 2, 300);
    WriteFrame(dir + "/a.frame", 1, 500);
    const Expected first = PythonView(dir + "/a.frame");
    const Expected second = PythonView(folder + "/b.frame");

    // The simulator is rooted at the scratch folder that holds both frame files.
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start());
    QurenFactory factory;

    // A missing file is refused; nothing is listed.
    const std::size_t listed = factory.GetDeviceList(false).size();
    EXPECT_EQ(factory.AttachFileCamera("scan", {dir + "/a.frame", dir + "/missing.frame"}, false), "");
    EXPECT_EQ(factory.GetDeviceList(false).size(), listed);

    // A file, then a folder of files.
    const std::string camera = factory.AttachFileCamera("scan", {dir + "/a.frame", folder}, false);
    ASSERT_FALSE(camera.empty());
    std::vector<QurenDeviceInformation> list = factory.GetDeviceList(false);
    ASSERT_EQ(list.size(), listed + 1);
    EXPECT_EQ(list.back().HWIdentification, camera);
    EXPECT_TRUE(list.back().IsFileCamera);
    EXPECT_TRUE(list.back().Status.Attached);
    EXPECT_TRUE(list.back().Status.Ready);

    PQuren device = factory.CreateAndConnect(camera, QurenTimeout(QurenTimeout::ZeroTimeout));
    ASSERT_TRUE(device);
    // The calibration and coordinates come from the file; an empty firmware
    // text withdrew the profile features.
    device->CalibrationSettings.GetValue();
    EXPECT_TRUE(device->CalibrationSettings.isLastOperationSuccessful()) << device->CalibrationSettings.GetLastErrorMessage();
    // The 560 by 800 resolution is the size WriteFrame passed to the script.
    const QurenSize_<int> resolution = device->Resolution.GetValue();
    EXPECT_EQ(resolution.Width, 560);
    EXPECT_EQ(resolution.Height, 800);
    device->Profiles.GetValue();
    EXPECT_EQ(device->Profiles.GetLastErrorMessage(), "Feature is not Enabled");

    // The consumer opens the producer named in the connect answer, so it can only be opened after
    // CreateAndConnect has been answered.
    ApiFrameConsumerIPC consumer;
    ASSERT_TRUE(consumer.Open(Producer(sim)));
    // The frames cycle: a, b, a; each id is the frame's index.
    const Expected* order[] = {&first, &second, &first};
    for (const Expected* expected : order)
    {
        const int id = Trigger(camera);
        // Ids are positive; the -1 that Trigger gives on a failed call fails here.
        ASSERT_GT(id, 0);
        std::shared_ptr<Frame> frame = std::make_shared<Frame>();
        // The frame is fetched by id from the consumer, and its FrameIndex has to equal that id.
        ASSERT_TRUE(consumer.GetSpecificFrame(id, frame));
        EXPECT_EQ(frame->Info.FrameIndex, static_cast<uint64_t>(id));
        ExpectMaps(frame, *expected);
    }

    // The device disconnects before the camera is detached; a second detach of the same id then
    // returns false, and the device list is back at the baseline.
    EXPECT_TRUE(device->Disconnect(false, true));
    EXPECT_TRUE(factory.DetachFileCamera(camera));
    EXPECT_EQ(factory.GetDeviceList(false).size(), listed);
    EXPECT_FALSE(factory.DetachFileCamera(camera));
}

TEST(QurenFileCamera, FilesPlayInTheOrderOfTheirNumbers)
{
    // Eleven files: img_10 comes after img_9, not after img_1 as in key
    // order. File i holds i + 1 points.
    const std::string dir = quren_test::ScratchFolder();
    std::vector<std::string> files;
    // Files f0 to f10, where file i is written with seed i and i + 1 points, so the count of valid
    // depth pixels shows which file was played.
    for (int i = 0; i < 11; ++i)
    {
        files.push_back(dir + "/f" + std::to_string(i) + ".frame");
        WriteFrame(files.back(), i, i + 1);
    }
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start());
    QurenFactory factory;
    const std::string camera = factory.AttachFileCamera("scan", files, false);
    ASSERT_FALSE(camera.empty());
    PQuren device = factory.CreateAndConnect(camera, QurenTimeout(QurenTimeout::ZeroTimeout));
    ASSERT_TRUE(device);
    ApiFrameConsumerIPC consumer;
    ASSERT_TRUE(consumer.Open(Producer(sim)));
    // The i-th trigger has to show i + 1 valid pixels, which holds only if f2 to f10 follow f1 in
    // numeric order.
    for (int i = 0; i < 11; ++i)
    {
        const int id = Trigger(camera);
        std::shared_ptr<Frame> frame = std::make_shared<Frame>();
        ASSERT_TRUE(consumer.GetSpecificFrame(id, frame));
        int valid = 0;
        // Pixels are counted over the depth map's own size, and a pixel counts when its depth is
        // nonzero.
        const std::size_t pixels = static_cast<std::size_t>(frame->DepthMap.Size.Width) * frame->DepthMap.Size.Height;
        for (std::size_t p = 0; p < pixels; ++p)
            valid += frame->DepthMap.Data[p].value != 0.0f;
        EXPECT_EQ(valid, i + 1) << "frame " << i;
    }
}

TEST(QurenFileCamera, AServiceKilledMidway)
{
    const std::string dir = quren_test::ScratchFolder();
    WriteFrame(dir + "/a.frame", 1, 50);
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start());
    QurenFactory factory;
    const std::string camera = factory.AttachFileCamera("scan", {dir + "/a.frame"}, false);
    ASSERT_FALSE(camera.empty());
    PQuren device = factory.CreateAndConnect(camera, QurenTimeout(QurenTimeout::ZeroTimeout));
    ASSERT_TRUE(device);
    // SIGKILL ends the service without any cleanup; after it, Trigger gives -1, detaching fails
    // and the device list is empty.
    sim.Stop(SIGKILL);
    EXPECT_EQ(Trigger(camera), -1);
    EXPECT_FALSE(factory.DetachFileCamera(camera));
    EXPECT_TRUE(factory.GetDeviceList(false).empty());
    // Nothing to disconnect from: the object ends without waiting.
    device.Reset();

    // A killed service leaves its frame names behind. A new one that connects
    // the same camera takes them over and removes them when it stops.
    ServiceSimulator again(dir + "/again");
    std::filesystem::create_directories(dir + "/again");
    ASSERT_TRUE(again.Start());
    // Attaching the same file under the same name yields the same camera id as before the kill.
    EXPECT_EQ(factory.AttachFileCamera("scan", {dir + "/a.frame"}, false), camera);
    EXPECT_TRUE(factory.CreateAndConnect(camera, QurenTimeout(QurenTimeout::ZeroTimeout)));
}

} // namespace
