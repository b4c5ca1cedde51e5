// Capture, frames, scans, poses and settings of the device wrapper, the marker
// capture and the raw scan import, against the simulated control service
// playing back stand-ins that Python writes (data/kdat_standin.py), which also
// computes what the import and the camera transform must give.

#include "TestUtil.h"
#include <tavtools/MarkerCapture.h>
#include <tavtools/QurenDevice.h>
#include <tavtools/ScanImport.h>

#include <quren_api/QurenAPI/Quren.h>
#include <quren_api/tests/FactoryFixture.h>
#include <tesk/io/ExportPly.h>
#include <tesk/io/ExportTesk.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <array>
#include <cmath>
#include <optional>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>
#include <thread>
#include <chrono>
#include <iostream>

namespace {

using tav_tools::QurenDevice;
using tavtools_test::LogCapture;
using tavtools_test::LogLine;
using quren_test::ServiceSimulator;
using Type = utils::LogEntry::Type;

// The data folder of this file is the scanner library's (its log reader); the
// stand-in writer lives beside this file.
const std::string SCRIPT = ORVO_TEST_DATA_DIR "/../../../libs/tavtools/tests/data/kdat_standin.py";

// Runs the script with python3 and returns its output. Only the script path is quoted here, so
// callers quote any path inside arguments themselves. The status check is an EXPECT, not an
// ASSERT: a failing script marks the test failed, but its output is still returned and parsed.
std::string Run(const std::string& arguments)
{
    int status = -1;
    const std::string out = quren_test::RunCommand("/usr/bin/python3 " + quren_test::ShellQuote(SCRIPT) + " " +
                                                       arguments,
                                                   &status);
    EXPECT_EQ(status, 0) << arguments << "\n" << out;
    return out;
}

// Sends "write <path> <width> <height> <pose> <seed>". The pose is passed unquoted, so it must be
// a single shell word such as "identity", "tilted" or "offset:2e-4". Different seeds make files of
// the same size and pose differ, which TwoImportsAtOnce needs.
void WriteStandIn(const std::string& path, int width, int height, const std::string& pose, int seed = 1)
{
    Run("write " + quren_test::ShellQuote(path) + " " + std::to_string(width) + " " + std::to_string(height) + " " +
        pose + " " + std::to_string(seed));
}

// Holds what the script computes for a file: the grid size, the four intrinsics, and one position
// per cell. The map is keyed by (column, row) so that ExpectScan can look up each scan point by
// its coordinate.
struct Expected
{
    unsigned width = 0, height = 0;
    float fx = 0, fy = 0, cx = 0, cy = 0;
    // Cell -> position.
    std::map<std::pair<unsigned, unsigned>, glm::vec3> points;
};

// The end pointer is null, so unparsable or empty text gives 0 with no error. Numbers are read as
// text first because strtof accepts forms such as nan, which stream extraction of a float rejects.
float Number(const std::string& text)
{
    return std::strtof(text.c_str(), nullptr);
}

Expected Expect(const std::string& path)
{
    Expected e;
    std::istringstream in(Run("expect " + quren_test::ShellQuote(path)));
    std::string fx, fy, cx, cy;
    in >> e.width >> e.height >> fx >> fy >> cx >> cy;
    e.fx = Number(fx), e.fy = Number(fy), e.cx = Number(cx), e.cy = Number(cy);
    unsigned column = 0, row = 0;
    std::string x, y, z;
    while (in >> column >> row >> x >> y >> z)
        e.points[{column, row}] = glm::vec3(Number(x), Number(y), Number(z));
    return e;
}

// Reads 16 numbers into a glm matrix. The outer loop is the column and m[column][row] is glm's
// column-then-row indexing, so the script must print column by column. A missing token leaves text
// empty, and Number turns that into 0.
glm::mat4 PythonLookAt(const std::string& path, const std::string& space)
{
    std::istringstream in(Run("lookat " + quren_test::ShellQuote(path) + " " + space));
    glm::mat4 m(0.0f);
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
        {
            std::string text;
            in >> text;
            m[column][row] = Number(text);
        }
    return m;
}

// After a service restart the process's first probe may still answer false;
// the wrapper probes once per connection, so the test waits for a true one.
bool Probed()
{
    // 200 tries 50 ms apart give up after about 10 s.
    for (int i = 0; i < 200; ++i)
    {
        // A new factory is built on every try, so each try is a fresh probe.
        if (tav::api::QurenFactory().isQurenControlRunning())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool Same(float a, float b)
{
    // Plain == is false for two NaNs, so the NaN cell the script writes can only match through the
    // isnan branch. Equal values, +0 and -0 included, match exactly with no tolerance.
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Compares a scan with the script's expectations. Each scan point must sit at a cell the script
// lists, with an exactly equal position. Mismatches are counted rather than reported one by one,
// so a broken import gives one failure instead of thousands. The intrinsics are also compared
// exactly.
void ExpectScan(const tesk::Scan& scan, const Expected& e)
{
    EXPECT_EQ(scan.GetWidth(), e.width);
    EXPECT_EQ(scan.GetHeight(), e.height);
    // The sizes must agree before the loop walks positions and coords by index. A failed ASSERT
    // returns from this helper only, not from the calling test.
    ASSERT_EQ(scan.GetSize(), e.points.size());
    const glm::vec3* positions = scan.GetPositions();
    const std::vector<glm::uvec2>& coords = scan.GetCoords();
    size_t wrong = 0;
    for (uint32_t i = 0; i < scan.GetSize(); ++i)
    {
        const auto found = e.points.find({coords[i].x, coords[i].y});
        if (found == e.points.end() || !Same(positions[i].x, found->second.x) ||
            !Same(positions[i].y, found->second.y) || !Same(positions[i].z, found->second.z))
            ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(scan.GetCameraParams().fx, e.fx);
    EXPECT_EQ(scan.GetCameraParams().fy, e.fy);
    EXPECT_EQ(scan.GetCameraParams().cx, e.cx);
    EXPECT_EQ(scan.GetCameraParams().cy, e.cy);
}

// Keeps the logged commands whose names are in wanted, in logged order and with repeats. A test
// can then compare the exact call sequence while ignoring every other request.
std::vector<std::string> Commands(const ServiceSimulator& sim, const std::vector<std::string>& wanted)
{
    std::vector<std::string> found;
    for (const Json::Value& r : quren_test::Requests(sim))
    {
        const std::string command = r["command"].asString();
        if (std::find(wanted.begin(), wanted.end(), command) != wanted.end())
            found.push_back(command);
    }
    return found;
}

// The tolerance is relative above magnitude 1 and absolute below it. For example, an expected 250
// allows 0.0025, and an expected 0.3 allows 1e-5. The failing element is reported as column,row.
void ExpectNear(const glm::mat4& actual, const glm::mat4& expected)
{
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            EXPECT_NEAR(actual[column][row], expected[column][row],
                        1e-5 * std::max(1.0f, std::abs(expected[column][row])))
                << column << "," << row;
}

// Imports one 560×800 identity-pose file. It is imported with no service running, then through the
// service, then routed by file name, and finally as tesk and ply exports of the same scan.
TEST(ScanImport, RawScanBecomesAScan)
{
    const std::string dir = quren_test::ScratchFolder();
    const std::string file = dir + "/scan.kdat";
    WriteStandIn(file, 560, 800, "identity");
    const Expected expected = Expect(file);
    // The near-origin points, the zeros and one NaN are in the file.
    ASSERT_GT(expected.points.size(), 100u);

    {
        // No service: one line, and the scan is left alone.
        LogCapture log;
        tesk::Scan scan;
        // The simulator is not started yet, so the import fails. It logs exactly one error, and
        // the scan keeps size and width 0.
        EXPECT_FALSE(tav_tools::ImportKdat(scan, file));
        const std::vector<LogLine> lines = log.Take();
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             LogLine{Type::Error, "Can not connect to Quren Control when loading kdat.",
                                     "tav_tools::ImportKdat"}),
                  1);
        EXPECT_EQ(scan.GetSize(), 0u);
        EXPECT_EQ(scan.GetWidth(), 0u);
    }

    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start());
    tesk::Scan scan;
    ASSERT_TRUE(tav_tools::ImportKdat(scan, file));
    ExpectScan(scan, expected);
    ASSERT_TRUE(scan.HasSpace());
    EXPECT_EQ(scan.GetSpace()->id, "Quren Camera");
    // Only the four named commands are kept. The expected order begins with a DetachFileCamera
    // before the attach, and ends with a second detach after the trigger.
    EXPECT_EQ(Commands(sim, {"AttachFileCamera", "ConnectQuren", "TriggerFrame", "DetachFileCamera"}),
              (std::vector<std::string>{"DetachFileCamera", "AttachFileCamera", "ConnectQuren", "TriggerFrame",
                                        "DetachFileCamera"}));

    // The tail "kdat" routes, case-sensitively and with no dot needed.
    const std::string plain = dir + "/xkdat";
    // The copy is named "xkdat", with no dot, and must still be routed to the kdat importer.
    std::filesystem::copy_file(file, plain);
    // Both paths count as kdat files, so each ImportScan must add exactly one AttachFileCamera.
    for (const std::string& path : {file, plain})
    {
        const size_t attached = quren_test::CountOf(sim, "AttachFileCamera");
        tesk::Scan routed;
        EXPECT_TRUE(tav_tools::ImportScan(routed, path)) << path;
        EXPECT_EQ(routed.GetSize(), expected.points.size());
        EXPECT_EQ(quren_test::CountOf(sim, "AttachFileCamera"), attached + 1);
    }
    const std::string upper = dir + "/x.KDAT";
    // An upper-case ".KDAT" tail is not routed. It throws invalid_argument whose message names the
    // type in lower case, and the service sees no attach.
    std::filesystem::copy_file(file, upper);
    const size_t attached = quren_test::CountOf(sim, "AttachFileCamera");
    tesk::Scan refused;
    try
    {
        tav_tools::ImportScan(refused, upper);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::invalid_argument& error)
    {
        EXPECT_STREQ(error.what(), "There is no importer for file type \"kdat\".");
    }
    EXPECT_EQ(quren_test::CountOf(sim, "AttachFileCamera"), attached);

    // Other scan files go through tesk's importers.
    for (const std::string& path : {dir + "/scan.tesk", dir + "/scan.ply"})
    {
        // Picks the exporter by the last character: "scan.tesk" ends in 'k' and uses ExportTesk;
        // "scan.ply" uses ExportPlyScan.
        ASSERT_TRUE(path.back() == 'k' ? tesk::ExportTesk(scan, path) : tesk::ExportPlyScan(scan, path));
        tesk::Scan read;
        EXPECT_TRUE(tav_tools::ImportScan(read, path)) << path;
        EXPECT_EQ(read.GetSize(), scan.GetSize()) << path;
    }
    // The attach count is still the one taken before the upper-case try, so neither tesk nor ply
    // import touched the service.
    EXPECT_EQ(quren_test::CountOf(sim, "AttachFileCamera"), attached);
    // The supported types are listed in this order: TESK, PLY, KDAT.
    EXPECT_EQ(tav_tools::GetTavImportSupportedTypes(),
              (std::vector<fs::FileType>{fs::FileType::TESK, fs::FileType::PLY, fs::FileType::KDAT}));
}

// Runs two kdat imports at once on separate threads. Seeds 1 and 2 make the files differ, so a
// scan filled from the wrong file fails ExpectScan.
TEST(ScanImport, TwoImportsAtOnce)
{
    const std::string dir = quren_test::ScratchFolder();
    const std::string first = dir + "/a.kdat";
    const std::string second = dir + "/b.kdat";
    WriteStandIn(first, 560, 800, "identity", 1);
    WriteStandIn(second, 560, 800, "identity", 2);
    const Expected a = Expect(first);
    const Expected b = Expect(second);
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start());
    tesk::Scan scanA, scanB;
    // The lambdas capture the scans and paths by reference. This is valid because both futures are
    // read before the scans are checked or go out of scope.
    auto importA = std::async(std::launch::async, [&]() { return tav_tools::ImportKdat(scanA, first); });
    auto importB = std::async(std::launch::async, [&]() { return tav_tools::ImportKdat(scanB, second); });
    ASSERT_TRUE(importA.get());
    ASSERT_TRUE(importB.get());
    ExpectScan(scanA, a);
    ExpectScan(scanB, b);
}

// The "set" requests of one feature logged since index from.
std::vector<Json::Value> Sets(const ServiceSimulator& sim, const std::string& feature, size_t from = 0)
{
    std::vector<Json::Value> found;
    const std::vector<Json::Value> requests = quren_test::Requests(sim);
    // Callers pass the request count taken just before the call under test. Anything logged
    // earlier, such as the set made by SetOperationMode, is then skipped.
    for (size_t i = from; i < requests.size(); ++i)
        if (requests[i]["command"].asString() == feature && requests[i]["mode"].asString() == "set")
            found.push_back(requests[i]);
    return found;
}

// The value a feature "get" answered last.
Json::Value LastGot(const ServiceSimulator& sim, const std::string& feature)
{
    Json::Value value;
    for (const Json::Value& r : quren_test::Requests(sim))
        if (r["command"].asString() == feature && r["mode"].asString() == "get")
            value = r["value"];
    return value;
}

// The member of a logged "set" request: its params, or the record inside them.
Json::Value Member(const Json::Value& request, const std::string& feature)
{
    const Json::Value& params = request["params"];
    return params.isMember(feature) ? params[feature] : params;
}

TEST(QurenDeviceSettings, WithoutAConnection)
{
    // Each row pairs a call with the one error line and source it must log.
    struct Row
    {
        const char* name;
        // True when the operation gave its failure result.
        std::function<bool(QurenDevice&)> call;
        std::string text;
        std::string source;
    };
    // Short source used by most rows. GetResolution and GetMode log under their fully qualified
    // names instead.
    const std::string S = "QurenDevice";
    const geom::TAabb<3, double> box(glm::dvec3(-1, -2, -3), glm::dvec3(4, 5, 6));
    const std::vector<Row> rows = {
        {"GetResolution", [](QurenDevice& d) { return d.GetResolution() == glm::uvec2(0, 0); },
         "Attempting to get id when no device is connected.", "tav_tools::QurenDevice::GetResolution"},
        {"GetMode", [](QurenDevice& d) { return d.GetMode() == QurenDevice::Mode::None; },
         "Can not obtain mode of Quren device. Device is not connected.", "tav_tools::QurenDevice::GetMode"},
        {"SetMode", [](QurenDevice& d) { return !d.SetMode(QurenDevice::Mode::Camera); },
         "Can not use SetMode. Device is not connected.", S},
        {"GetCalibrationVolumeOnly", [](QurenDevice& d) { return !d.GetCalibrationVolumeOnly(); },
         "Can not use GetCalibrationVolumeOnly. Device is not connected.", S},
        {"SetCalibrationVolumeOnly", [](QurenDevice& d) { return !d.SetCalibrationVolumeOnly(true); },
         "Can not use SetCalibrationVolumeOnly. Device is not connected.", S},
        {"GetRecognizeMarkers", [](QurenDevice& d) { return !d.GetRecognizeMarkers(); },
         "Can not use GetRecognizeMarkers. Device is not connected.", S},
        {"SetRecognizeMarkers", [](QurenDevice& d) { return !d.SetRecognizeMarkers(true); },
         "Can not use SetRecognizeMarkers. Device is not connected.", S},
        {"AreNormalsEnabled", [](QurenDevice& d) { return !d.AreNormalsEnabled(); },
         "Can not use AreNormalsEnabled. Device is not connected.", S},
        {"EnableNormals", [](QurenDevice& d) { return !d.EnableNormals(); },
         "Can not EnableNormals. Device is not connected.", S},
        {"SetOperationMode",
         [](QurenDevice& d) { return !d.SetOperationMode(tav::api::QurenOperationMode::Scanner); },
         "Can not use SetOperationMode. Device is not connected.", S},
        {"SetRoiCameraSpace", [&box](QurenDevice& d) { return !d.SetRoiCameraSpace(box); },
         "Can not use SetRoiCameraSpace. Device is not connected.", S},
        {"SetRoiPointCloudSpace", [&box](QurenDevice& d) { return !d.SetRoiPointCloudSpace(box); },
         "Can not use SetRoiPointCloudSpace. Device is not connected.", S},
        {"GetTextureSource",
         [](QurenDevice& d) { return d.GetTextureSource() == tav::api::QurenTextureSource::NoValue; },
         "Can not use GetTextureSource. Device is not connected.", S},
        {"SetTextureSource", [](QurenDevice& d) { return !d.SetTextureSource(tav::api::QurenTextureSource::LED); },
         "Can not use SetTextureSource. Device is not connected.", S},
    };

    const std::string dir = quren_test::ScratchFolder();
    const std::string file = dir + "/scan.kdat";
    WriteStandIn(file, 560, 800, "identity");
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start());
    // Fresh, and connected once and then disconnected: the same answers.
    QurenDevice fresh;
    QurenDevice disconnected;
    // The second device has been connected once, so its answers must equal those of a device that
    // never connected.
    ASSERT_TRUE(disconnected.Connect(QurenDevice::Type::FileCamera, file, false, false));
    ASSERT_TRUE(disconnected.Disconnect());
    // The capture starts after the connect and disconnect, so their log lines are not compared.
    LogCapture log;
    for (QurenDevice* device : {&fresh, &disconnected})
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.name);
            EXPECT_TRUE(row.call(*device));
            // Take empties the capture, so each row is compared only with the lines its own call
            // wrote: exactly one error.
            EXPECT_EQ(log.Take(), (std::vector<LogLine>{{Type::Error, row.text, row.source}}));
        }

    // Without any device: defaults, nothing done, nothing logged.
    fresh.SetInvertedMarkers(true);
    fresh.SetHardwareTriggerEnabled(true);
    fresh.SetFreerun(true);
    fresh.Pause();
    fresh.Resume();
    EXPECT_FALSE(fresh.GetInvertedMarkers());
    EXPECT_FALSE(fresh.IsHardwareTriggerEnabled());
    EXPECT_FALSE(fresh.IsAcquisitionMode());
    EXPECT_TRUE(fresh.GetOperationMode() == tav::api::QurenOperationMode::NoValue);
    EXPECT_TRUE(fresh.GetRoiCameraSpace().min == (geom::TAabb<3, double>().min));
    EXPECT_TRUE(fresh.GetRoiPointCloudSpace().max == (geom::TAabb<3, double>().max));
    EXPECT_FALSE(fresh.GetDeviceDepthParams().has_value());
    EXPECT_EQ(fresh.GetLastManuallyCapturedFrameId(), -1);
    // None of the calls above logs anything.
    EXPECT_TRUE(log.Take().empty());
    // GetLastPFrame on a device with no capture returns null and logs one warning with source
    // "GetFrame".
    EXPECT_EQ(fresh.GetLastPFrame(), nullptr);
    EXPECT_EQ(log.Take(), (std::vector<LogLine>{{Type::Warning, "Can not acquire frame. Capture the scene first.",
                                                 "GetFrame"}}));

    // A disconnected device is still asked: these need no connection check.
    disconnected.SetInvertedMarkers(true);
    // The results are not checked here; the next test checks these kept values.
    disconnected.GetInvertedMarkers();
    disconnected.GetRoiCameraSpace();
    disconnected.GetOperationMode();
}

// The settings that need no connection work on a disconnected device's kept
// values: the values it last had come back, a write is kept, and the service
// hears nothing of either.
TEST(QurenDeviceSettings, ADisconnectedDeviceAnswersFromItsKeptValues)
{
    const std::string dir = quren_test::ScratchFolder();
    const std::string file = dir + "/scan.kdat";
    WriteStandIn(file, 560, 800, "identity");
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start());
    QurenDevice device;
    ASSERT_TRUE(device.Connect(QurenDevice::Type::FileCamera, file, false, false));
    const geom::TAabb<3, double> camera(glm::dvec3(-1.5, -2, -3), glm::dvec3(4, 5.25, 600));
    const geom::TAabb<3, double> cloud(glm::dvec3(0.5, 1, 2), glm::dvec3(7, 8, 9));
    ASSERT_TRUE(device.SetRoiCameraSpace(camera));
    ASSERT_TRUE(device.SetRoiPointCloudSpace(cloud));
    ASSERT_TRUE(device.SetOperationMode(tav::api::QurenOperationMode::Scanner));
    device.SetInvertedMarkers(true);
    ASSERT_TRUE(device.Disconnect());
    ASSERT_FALSE(device.IsConnected());
    // Every request logged after this count is one the calls below sent to the service, and there
    // must be none.
    const size_t before = quren_test::Requests(sim).size();

    EXPECT_TRUE(device.GetInvertedMarkers());
    device.SetInvertedMarkers(false);
    EXPECT_FALSE(device.GetInvertedMarkers());
    EXPECT_EQ(device.GetRoiCameraSpace().min, camera.min);
    EXPECT_EQ(device.GetRoiCameraSpace().max, camera.max);
    EXPECT_EQ(device.GetRoiPointCloudSpace().min, cloud.min);
    EXPECT_EQ(device.GetRoiPointCloudSpace().max, cloud.max);
    EXPECT_TRUE(device.GetOperationMode() == tav::api::QurenOperationMode::Scanner);
    device.SetHardwareTriggerEnabled(true);
    // The write is accepted, but a file camera still reports no hardware trigger.
    EXPECT_FALSE(device.IsHardwareTriggerEnabled());
    device.SetFreerun(true);
    device.GetCalibrationSettings();

    const std::vector<Json::Value> requests = quren_test::Requests(sim);
    // The stray requests are listed as "command mode; " so that a failure shows what was sent.
    std::string sent;
    for (size_t i = before; i < requests.size(); ++i)
        sent += requests[i]["command"].asString() + " " + requests[i]["mode"].asString() + "; ";
    EXPECT_EQ(requests.size() - before, 0u) << sent;
}

TEST(QurenDeviceSettings, WritesReachTheDevice)
{
    const std::string dir = quren_test::ScratchFolder();
    const std::string file = dir + "/scan.kdat";
    WriteStandIn(file, 560, 800, "identity");
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start());
    QurenDevice device;
    ASSERT_TRUE(device.Connect(QurenDevice::Type::FileCamera, file, false, false));
    LogCapture log;

    // The resolution comes from the 560×800 file. A file camera starts in Camera mode.
    EXPECT_EQ(device.GetResolution(), glm::uvec2(560, 800));
    EXPECT_EQ(device.GetMode(), QurenDevice::Mode::Camera);

    // Each write is read back from the service's log, not through a getter.
    size_t from = quren_test::Requests(sim).size();
    ASSERT_TRUE(device.SetMode(QurenDevice::Mode::Marker));
    std::vector<Json::Value> sets = Sets(sim, "CoordinatesSettings", from);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(Member(sets[0], "CoordinatesSettings")["CoordinateSpace"].asString(), "MarkerSpace");
    EXPECT_EQ(device.GetMode(), QurenDevice::Mode::Marker);
    // Other modes are only cached.
    from = quren_test::Requests(sim).size();
    // Setting Other succeeds without a CoordinatesSettings set; the next GetMode is not checked
    // here.
    ASSERT_TRUE(device.SetMode(QurenDevice::Mode::Other));
    EXPECT_TRUE(Sets(sim, "CoordinatesSettings", from).empty());

    from = quren_test::Requests(sim).size();
    ASSERT_TRUE(device.SetRecognizeMarkers(true));
    sets = Sets(sim, "CoordinatesSettings", from);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_TRUE(Member(sets[0], "CoordinatesSettings")["RecognizeMarkers"].asBool());
    // The current value is negated so that the write must change it.
    const bool volumeOnly = !device.GetCalibrationVolumeOnly();
    from = quren_test::Requests(sim).size();
    ASSERT_TRUE(device.SetCalibrationVolumeOnly(volumeOnly));
    const geom::TAabb<3, double> box(glm::dvec3(-1.5, -2, -3), glm::dvec3(4, 5.25, 600));
    ASSERT_TRUE(device.SetRoiCameraSpace(box));
    ASSERT_TRUE(device.SetRoiPointCloudSpace(geom::TAabb<3, double>(glm::dvec3(0), glm::dvec3(1))));
    ASSERT_TRUE(device.SetTextureSource(tav::api::QurenTextureSource::LED));
    device.SetHardwareTriggerEnabled(true);
    sets = Sets(sim, "ProcessingSettings", from);
    // Three ProcessingSettings sets, in call order: volume only, camera-space ROI,
    // point-cloud-space ROI. The texture source goes to CapturingSettings and the trigger to its
    // own record, so neither counts here.
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(Member(sets[0], "ProcessingSettings")["CalibrationVolumeOnly"].asBool(), volumeOnly);
    const Json::Value roi = Member(sets[1], "ProcessingSettings")["ROI3D"]["CameraSpace"];
    // The ROI is sent as min and max objects with x, y and z members. The non-integer -1.5 and
    // 5.25 show that the values are not rounded.
    EXPECT_EQ(roi["min"]["x"].asDouble(), -1.5);
    EXPECT_EQ(roi["max"]["y"].asDouble(), 5.25);
    EXPECT_EQ(roi["max"]["z"].asDouble(), 600.0);
    EXPECT_EQ(Member(sets[2], "ProcessingSettings")["ROI3D"]["PointCloudSpace"]["max"]["x"].asDouble(), 1.0);
    sets = Sets(sim, "CapturingSettings", from);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(Member(sets[0], "CapturingSettings")["TextureSource"].asString(), "LED");
    // Every device object implements the Drevalith record, so the trigger goes there.
    sets = Sets(sim, "Drevalith", from);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_TRUE(Member(sets[0], "Drevalith")["HardwareTrigger"].asBool());
    // A file camera has no hardware trigger, whatever its setting says.
    EXPECT_FALSE(device.IsHardwareTriggerEnabled());
    EXPECT_TRUE(device.GetRecognizeMarkers());
    EXPECT_EQ(device.GetCalibrationVolumeOnly(), volumeOnly);
    EXPECT_EQ(device.GetRoiCameraSpace().min, box.min);
    EXPECT_EQ(device.GetRoiCameraSpace().max, box.max);
    EXPECT_TRUE(device.GetTextureSource() == tav::api::QurenTextureSource::LED);
    from = quren_test::Requests(sim).size();
    EXPECT_TRUE(device.SetOperationMode(tav::api::QurenOperationMode::Scanner));
    sets = Sets(sim, "Drevalith", from);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(Member(sets[0], "Drevalith")["OperationMode"].asString(), "Scanner");
    // None of the writes or reads above logs anything.
    EXPECT_TRUE(log.Take().empty());
}

TEST(QurenDeviceSettings, TextureSourceOfADrevalithFollowsItsOperationMode)
{
    const std::string dir = quren_test::ScratchFolder();
    ServiceSimulator sim(dir);
    // The service lists one hardware device, named "D150", instead of the default one.
    ASSERT_TRUE(sim.Start({"--devices", quren_test::WriteDevices(dir, {{"D150", "Drevalith-3D", "1.5.0", "Depth;Color"}})}));
    QurenDevice device;
    ASSERT_TRUE(device.Connect(QurenDevice::Type::Hardware, "D150", false, false));
    LogCapture log;
    using Mode = tav::api::QurenOperationMode;
    using Source = tav::api::QurenTextureSource;
    struct Row
    {
        Mode mode;
        // The record the source is written to; empty when the mode has none.
        std::string feature;
    };
    // The Camera and Scanner modes have a record of their own for the texture source. Mode2D has
    // none, so both the set and the get log an error there.
    const Row rows[] = {{Mode::Camera, "DrevalithCameraMode"}, {Mode::Scanner, "DrevalithScannerMode"}, {Mode::Mode2D, ""}};
    for (const Row& row : rows)
    {
        // The mode's string conversion labels the trace.
        SCOPED_TRACE(static_cast<std::string>(Mode(row.mode)));
        ASSERT_TRUE(device.SetOperationMode(row.mode));
        // The count is taken after SetOperationMode, so its own set is not counted as a texture
        // write.
        const size_t from = quren_test::Requests(sim).size();
        const bool written = device.SetTextureSource(Source::Laser);
        const Source read = device.GetTextureSource();
        if (!row.feature.empty())
        {
            EXPECT_TRUE(written);
            const std::vector<Json::Value> sets = Sets(sim, row.feature, from);
            ASSERT_EQ(sets.size(), 1u);
            EXPECT_EQ(Member(sets[0], row.feature)["TextureSource"].asString(), "Laser");
            EXPECT_TRUE(read == Source::Laser);
            EXPECT_TRUE(log.Take().empty());
        }
        else
        {
            EXPECT_FALSE(written);
            EXPECT_TRUE(read == Source::NoValue);
            EXPECT_EQ(log.Take(),
                      (std::vector<LogLine>{
                          {Type::Error, "Can not use SetTextureSource. Unsupported device operation mode 2D", "QurenDevice"},
                          {Type::Error, "Can not use GetTextureSource. Unsupported device operation mode 2D",
                           "QurenDevice"}}));
        }
    }
}

TEST(QurenDeviceSettings, EnableNormalsKeepsARadiusOfAtLeastOne)
{
    // A first simulator only supplies the processing record. Each row then starts a simulator that
    // answers that record with NormalsEstimationRadius replaced.
    const std::string dir = quren_test::ScratchFolder();
    const std::string file = dir + "/scan.kdat";
    WriteStandIn(file, 560, 800, "identity");
    // The device's processing record, as the service answers it.
    Json::Value record;
    {
        ServiceSimulator sim(dir);
        ASSERT_TRUE(sim.Start());
        QurenDevice device;
        ASSERT_TRUE(device.Connect(QurenDevice::Type::FileCamera, file, false, false));
        EXPECT_FALSE(device.AreNormalsEnabled());
        record = LastGot(sim, "ProcessingSettings");
        ASSERT_TRUE(record.isObject());
    }
    // Pairs of (radius the service reports, radius expected after EnableNormals). A radius of 5 is
    // left as it is. A radius of 0 or -1 is written back as 2.
    const std::pair<int, int> rows[] = {{5, 5}, {0, 2}, {-1, 2}};
    for (const auto& [radius, expected] : rows)
    {
        SCOPED_TRACE(radius);
        Json::Value answers;
        answers["ProcessingSettings"]["error"] = "";
        answers["ProcessingSettings"]["value"] = record;
        answers["ProcessingSettings"]["value"]["NormalsEstimationRadius"] = radius;
        ServiceSimulator sim(dir);
        ASSERT_TRUE(sim.Start({}, quren_test::JsonLine(answers)));
        ASSERT_TRUE(Probed());
        QurenDevice device;
        ASSERT_TRUE(device.Connect(QurenDevice::Type::FileCamera, file, false, false));
        const size_t from = quren_test::Requests(sim).size();
        ASSERT_TRUE(device.EnableNormals());
        const std::vector<Json::Value> processing = Sets(sim, "ProcessingSettings", from);
        // When nothing needs changing, no set is sent and normals count as enabled.
        if (radius == expected)
        {
            EXPECT_TRUE(processing.empty());
            EXPECT_TRUE(device.AreNormalsEnabled());
        }
        else
        {
            ASSERT_EQ(processing.size(), 1u);
            // Only the raised radius is checked in the single set.
            EXPECT_EQ(Member(processing[0], "ProcessingSettings")["NormalsEstimationRadius"].asInt(), expected);
        }
    }
}

TEST(MarkerCapture, DepthRangeFromTheCuttingPlanes)
{
    const std::string dir = quren_test::ScratchFolder();
    Json::Value volume;
    {
        ServiceSimulator sim(dir);
        ASSERT_TRUE(sim.Start());
        QurenDevice device;
        ASSERT_TRUE(device.Connect(QurenDevice::Type::Hardware, "QRN-SIM-0001", false, false));
        // The service's default scanning volume gives no depth range. Its record is kept as the
        // base for every row.
        EXPECT_FALSE(device.GetDeviceDepthParams().has_value());
        volume = LastGot(sim, "ScanningVolume");
        ASSERT_TRUE(volume.isObject());
    }
    using Planes = std::vector<std::array<double, 4>>;
    struct Row
    {
        Planes planes;
        std::optional<std::pair<float, float>> expected;
    };
    // Each plane is (x, y, z, d). Order does not matter: both first rows give (500, 1500).
    // Negative normals and distances still give 300, and the (0, 3, 4) plane gives 900. One plane
    // or three planes give no range.
    const std::vector<Row> rows = {
        {{{0, 0, 2, 500}, {0, 0, 1, 1500}}, std::make_pair(500.0f, 1500.0f)},
        {{{0, 0, 1, 1500}, {0, 0, 2, 500}}, std::make_pair(500.0f, 1500.0f)},
        {{{0, 0, -1, -300}, {0, 3, 4, -900}}, std::make_pair(300.0f, 900.0f)},
        {{{0, 0, 1, 500}}, std::nullopt},
        {{{0, 0, 1, 1}, {0, 0, 1, 2}, {0, 0, 1, 3}}, std::nullopt},
        // A normal without direction cannot be made unit length.
        {{{0, 0, 0, 500}, {0, 0, 1, 1500}}, std::nullopt},
    };
    for (const Row& row : rows)
    {
        Json::Value answers;
        answers["ScanningVolume"]["error"] = "";
        answers["ScanningVolume"]["value"] = volume;
        // The planes replace only CuttingPlanes in the kept volume record, so the rest of the
        // answer stays as the service gave it.
        Json::Value planes(Json::arrayValue);
        for (const auto& p : row.planes)
        {
            Json::Value plane;
            plane["x"] = p[0], plane["y"] = p[1], plane["z"] = p[2], plane["d"] = p[3];
            planes.append(plane);
        }
        answers["ScanningVolume"]["value"]["CuttingPlanes"] = planes;
        ServiceSimulator sim(dir);
        ASSERT_TRUE(sim.Start({}, quren_test::JsonLine(answers)));
        ASSERT_TRUE(Probed());
        QurenDevice device;
        ASSERT_TRUE(device.Connect(QurenDevice::Type::Hardware, "QRN-SIM-0001", false, false));
        const std::optional<std::pair<float, float>> depth = device.GetDeviceDepthParams();
        // The plane count is printed so a failure shows which row broke.
        ASSERT_EQ(depth.has_value(), row.expected.has_value()) << row.planes.size();
        if (depth)
        {
            EXPECT_FLOAT_EQ(depth->first, row.expected->first);
            EXPECT_FLOAT_EQ(depth->second, row.expected->second);
        }
    }
}

int LastTriggered(const ServiceSimulator& sim)
{
    const std::vector<Json::Value> triggers = quren_test::RequestsOf(sim, "TriggerFrame");
    // Returns the value of the last TriggerFrame request, or -1 when none was sent. That is the
    // same value GetLastManuallyCapturedFrameId uses for "nothing captured".
    return triggers.empty() ? -1 : triggers.back()["value"].asInt();
}

TEST(QurenDeviceCapture, OneFrameFromTriggerToQueries)
{
    const std::string dir = quren_test::ScratchFolder();
    const std::string file = dir + "/scan.kdat";
    WriteStandIn(file, 560, 800, "identity");
    const Expected expected = Expect(file);
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start());
    QurenDevice device;
    ASSERT_TRUE(device.Connect(QurenDevice::Type::FileCamera, file, false, false));
    LogCapture log;
    const LogLine notCaptured{Type::Warning, "Can not acquire scan. Capture the scene first.", "GetScan"};

    tesk::Scan scan;
    // Before any capture, GetScan fails with one warning, and no frame id is kept.
    EXPECT_FALSE(device.GetScan(scan, nullptr));
    EXPECT_EQ(log.Take(), std::vector<LogLine>{notCaptured});
    EXPECT_EQ(device.GetLastManuallyCapturedFrameId(), -1);

    // One trigger; the scan, the pose, the size and the frame all come from it.
    ASSERT_TRUE(device.Capture());
    const int first = LastTriggered(sim);
    ASSERT_GT(first, 0);
    // The kept id is the value the trigger sent, and it is above 0.
    EXPECT_EQ(device.GetLastManuallyCapturedFrameId(), first);
    ASSERT_TRUE(device.GetScan(scan, nullptr));
    // A successful GetScan clears the manually captured id back to -1. The frame itself stays
    // available below.
    EXPECT_EQ(device.GetLastManuallyCapturedFrameId(), -1);
    // Without a filter the three near-origin points stay.
    EXPECT_EQ(scan.GetSize(), expected.points.size() + 3);
    EXPECT_TRUE(device.GetCameraTransform(utils::TESK_CAMERA_SPACE).has_value());
    const std::optional<QurenDevice::PointCloudDimensions> size = device.GetPointCloudDimensions();
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->Width, 560);
    EXPECT_EQ(size->Height, 800);
    std::shared_ptr<tav::api::Frame> frame = device.GetLastManuallyCapturedPFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Info.FrameIndex, static_cast<uint64_t>(first));
    // The scan, transform, size and frame were all served by one trigger.
    EXPECT_EQ(quren_test::CountOf(sim, "TriggerFrame"), 1u);
    EXPECT_TRUE(log.Take().empty());

    // Two triggers without a fetch between them: the second frame is used.
    ASSERT_TRUE(device.Capture());
    ASSERT_TRUE(device.Capture());
    const int second = LastTriggered(sim);
    EXPECT_EQ(device.GetLastManuallyCapturedFrameId(), second);
    frame = device.GetLastManuallyCapturedPFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Info.FrameIndex, static_cast<uint64_t>(second));

    // Paused: the reconnection finds the device connected, the trigger fails,
    // and the kept frame is still the one converted.
    device.Pause();
    EXPECT_FALSE(device.IsAcquisitionMode());
    EXPECT_FALSE(device.Capture());
    EXPECT_EQ(log.Take(), (std::vector<LogLine>{{Type::Info, "QurenDevice has been reconnected.", "QurenDevice"},
                                                {Type::Warning, "Frame capture was unsuccessful.", "QurenDevice"}}));
    // A failed capture resets the id to -1. GetScan still succeeds from the frame kept before.
    EXPECT_EQ(device.GetLastManuallyCapturedFrameId(), -1);
    tesk::Scan kept;
    EXPECT_TRUE(device.GetScan(kept, nullptr));
    EXPECT_EQ(device.GetLastManuallyCapturedPFrame()->Info.FrameIndex, static_cast<uint64_t>(second));
    device.Resume();
    EXPECT_TRUE(device.IsAcquisitionMode());
    EXPECT_TRUE(device.Capture());
}

TEST(QurenDeviceCapture, FirstFrameOfAFreeRunAndALateFrame)
{
    const std::string dir = quren_test::ScratchFolder();
    const std::string file = dir + "/scan.kdat";
    WriteStandIn(file, 560, 800, "identity");
    // Every frame comes 8 s after its key: later than the 5 s a query waits.
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start({"--free-run", "5", "--frame-late-ms", "8000"}));
    QurenDevice device;
    LogCapture log;
    // ConnectCameraSync logs the two init-frame lines, each prefixed with the file path.
    ASSERT_TRUE(device.ConnectCameraSync(QurenDevice::Type::FileCamera, file));
    EXPECT_EQ(log.Take(),
              (std::vector<LogLine>{{Type::Info, file + " : Getting init frame.", "QurenDevice"},
                                    {Type::Info, file + " : init frame obtained.", "QurenDevice"}}));
    // The first good frame is kept: no capture needed.
    tesk::Scan scan;
    EXPECT_TRUE(device.GetScan(scan, nullptr));
    EXPECT_GT(scan.GetSize(), 0u);

    ASSERT_TRUE(device.Capture());
    // After Capture, the first fetch finds no valid frame within the wait and warns so. That
    // failure consumes the capture: the second fetch is told to capture first.
    EXPECT_FALSE(device.GetScan(scan, nullptr));
    EXPECT_FALSE(device.GetScan(scan, nullptr));
    EXPECT_EQ(log.Take(),
              (std::vector<LogLine>{{Type::Warning, "Can not acquire scan. Quren frame data invalid.", "GetScan"},
                                    {Type::Warning, "Can not acquire scan. Capture the scene first.", "GetScan"}}));
}

TEST(QurenDeviceCapture, CameraTransformAgainstPython)
{
    const std::string dir = quren_test::ScratchFolder();
    const std::string file = dir + "/tilted.kdat";
    // The "tilted" pose gives a transform whose elements are not all 0 or 1, so a swapped row and
    // column shows up.
    WriteStandIn(file, 560, 800, "tilted");
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start());
    QurenDevice device;
    ASSERT_TRUE(device.Connect(QurenDevice::Type::FileCamera, file, false, false));
    ASSERT_TRUE(device.Capture());
    // The look-at space under another name is the look-at space.
    const utils::SpaceDefinition lookAt = utils::MakeStandardSpace(
        "another name", utils::Axis::PositiveY, utils::Axis::NegativeZ, utils::SpaceCategory::Camera,
        utils::LengthUnit::Millimeter);
    const std::pair<utils::SpaceDefinition, const char*> rows[] = {
        {lookAt, "lookat"},
        {utils::QUREN_CAMERA_SPACE, "quren_camera"},
        {utils::TESK_CAMERA_SPACE, "tesk_camera"},
    };
    // Each space's matrix must match the script's "lookat", "quren_camera" or "tesk_camera" output
    // within ExpectNear's tolerance.
    for (const auto& [space, name] : rows)
    {
        SCOPED_TRACE(name);
        const std::optional<glm::mat4> transform = device.GetCameraTransform(space);
        ASSERT_TRUE(transform.has_value());
        ExpectNear(*transform, PythonLookAt(file, name));
    }
}

TEST(MarkerCapture, IdentityWithinTheEpsilonIsRefused)
{
    const std::string dir = quren_test::ScratchFolder();
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start());
    const LogLine refused{Type::Error, "Unable to obtain camera transformation from Quren device.",
                          "tav_tools::GetValidatedCameraTransform"};
    // Moved 2e-4 mm along x: 2e-7 m off the identity; 1e-4 mm is within 2^-23;
    // a pose without axes gives NaN, which counts as equal.
    const std::pair<const char*, bool> rows[] = {{"offset:2e-4", true}, {"offset:1e-4", false}, {"zero", false}};
    int n = 0;
    for (const auto& [pose, valid] : rows)
    {
        SCOPED_TRACE(pose);
        // Each pose is written to its own file, pose0 to pose2, so no file is rewritten while a
        // device may still read it.
        const std::string file = dir + "/pose" + std::to_string(n++) + ".kdat";
        WriteStandIn(file, 560, 800, pose);
        QurenDevice device;
        ASSERT_TRUE(device.Connect(QurenDevice::Type::FileCamera, file, false, false));
        ASSERT_TRUE(device.Capture());
        // The capture starts after Capture, so only the validation's own line is compared.
        LogCapture log;
        EXPECT_EQ(tav_tools::GetValidatedCameraTransform(device).has_value(), valid);
        EXPECT_EQ(log.Take(), valid ? std::vector<LogLine>{} : std::vector<LogLine>{refused});
    }
}

TEST(MarkerCapture, RetryWithTheOtherMarkerSetting)
{
    const std::string dir = quren_test::ScratchFolder();
    const std::string tilted = dir + "/tilted.kdat";
    const std::string view = dir + "/view.kdat";
    WriteStandIn(tilted, 560, 800, "tilted");
    WriteStandIn(view, 560, 800, "view");
    // Source of the flip and not-found lines; the refused line comes from
    // GetValidatedCameraTransform.
    const std::string S = "tav_tools::CaptureMarkers";
    const LogLine refused{Type::Error, "Unable to obtain camera transformation from Quren device.",
                          "tav_tools::GetValidatedCameraTransform"};
    const LogLine toTrue{Type::Info, "Can not detect markers. Trying different marker setting: inverted markers = true",
                         S};
    const LogLine toFalse{Type::Info,
                          "Can not detect markers. Trying different marker setting: inverted markers = false", S};
    const LogLine notFound{Type::Error, "Unable to detect marker board.", S};
    struct Row
    {
        const char* name;
        const char* poseSwitch;
        std::string file;
        bool found;
        std::vector<LogLine> lines;
    };
    // The "0" switch gives the tilted pose at once, with no log. With "1", the tilted file fails
    // once, flips to inverted markers and succeeds. The view file fails both tries and ends with
    // "Unable to detect marker board.".
    const std::vector<Row> rows = {
        {"found at once", "0", tilted, true, {}},
        {"found after the flip", "1", tilted, true, {refused, toTrue}},
        {"never found", "1", view, false, {refused, toTrue, refused, notFound}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ServiceSimulator sim(dir);
        // Each row starts its own simulator with its switch, so Probed waits for the restarted
        // service.
        ASSERT_TRUE(sim.Start({"--pose-unless-inverted", row.poseSwitch}));
        ASSERT_TRUE(Probed());
        QurenDevice device;
        ASSERT_TRUE(device.Connect(QurenDevice::Type::FileCamera, row.file, false, false));
        LogCapture log;
        const std::optional<glm::mat4> transform = tav_tools::CaptureMarkers(device);
        EXPECT_EQ(transform.has_value(), row.found);
        EXPECT_EQ(log.Take(), row.lines);
        // The flipped setting stays, on the device.
        EXPECT_EQ(device.GetInvertedMarkers(), !row.lines.empty());
        if (!row.found)
        {
            // The next call flips it back.
            EXPECT_FALSE(tav_tools::CaptureMarkers(device).has_value());
            // The second call starts from inverted = true and flips to false. It fails the same
            // way and leaves the setting false.
            EXPECT_EQ(log.Take(), (std::vector<LogLine>{refused, toFalse, refused, notFound}));
            EXPECT_FALSE(device.GetInvertedMarkers());
        }
    }
}

// A service killed while devices are connected: each call that reaches for it
// afterwards fails with its usual result soon after, not after its time-out
// (10 s for a command or a feature, years for a waiting trigger and a frame
// without time limit). Every call but the feature read uses a device of its
// own, so that each one is the device's first word to the dead service.
TEST(QurenDeviceCapture, CallsOnAKilledServiceEndSoon)
{
    const std::string dir = quren_test::ScratchFolder();
    ServiceSimulator sim(dir);
    // Four hardware devices: S4 for the wrapper, S1 to S3 for the raw devices, one per call.
    ASSERT_TRUE(sim.Start({"--devices", quren_test::WriteDevices(dir, {{"S1"}, {"S2"}, {"S3"}, {"S4"}})}));
    ASSERT_TRUE(Probed());
    QurenDevice wrapper;
    ASSERT_TRUE(wrapper.Connect(QurenDevice::Type::Hardware, "S4", false, false));
    tav::api::QurenFactory factory;
    // A zero time-out for connecting, so the three connects do not wait.
    const tav::api::QurenTimeout once(tav::api::QurenTimeout::ZeroTimeout);
    tav::api::PQuren framed = factory.CreateAndConnect("S1", once);
    tav::api::PQuren triggered = factory.CreateAndConnect("S2", once);
    tav::api::PQuren destroyed = factory.CreateAndConnect("S3", once);
    ASSERT_TRUE(framed && triggered && destroyed);
    // Acquisition is started on S2 before the kill, so its TriggerFrame waits on a running
    // acquisition.
    ASSERT_TRUE(triggered->StartAcquisition());
    // SIGKILL ends the service without letting it close its connections.
    sim.Stop(SIGKILL);

    struct Row
    {
        const char* call;
        std::function<bool()> failsAsUsual;
    };
    const Row rows[] = {
        {"GetFrame(Infinity)",
         [&] { return framed->GetFrame(tav::api::QurenTimeout(tav::api::QurenTimeout::Infinity)) == nullptr; }},
        {"feature get",
         [&] {
             framed->ProcessingSettings.GetValue();
             return !framed->ProcessingSettings.isLastOperationSuccessful();
         }},
        {"TriggerFrame", [&] { return triggered->TriggerFrame(true, true, "") < 0; }},
        {"wrapper Capture", [&] { return !wrapper.Capture(); }},
        {"device destruction",
         [&] {
             destroyed.Reset();
             return true;
         }},
    };
    for (const Row& row : rows)
    {
        const auto start = std::chrono::steady_clock::now();
        // Each call runs on its own thread so that wait_for can bound it at two minutes.
        std::future<bool> call = std::async(std::launch::async, row.failsAsUsual);
        // A call that waits for ever would hang the whole run.
        if (call.wait_for(std::chrono::seconds(120)) != std::future_status::ready)
        {
            std::cerr << row.call << " still waits two minutes after the service died" << std::endl;
            // _Exit ends the process at once. The future from std::async would block in its
            // destructor until the hung call returned, so returning normally would hang too.
            std::_Exit(1);
        }
        const long long took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        std::cout << row.call << " on the killed service: " << took << " ms" << std::endl;
        EXPECT_TRUE(call.get()) << row.call;
        // Each call must end in under 5 s, well below the 10 s time-out of a command or feature.
        EXPECT_LT(took, 5000) << row.call;
    }
}

} // namespace
