// The device command wrappers and the feature codecs against the simulated
// control service, a separate program that shares no code with the library.
#include <quren_api/Common/InterprocessTools/DeviceCommands.h>
#include <quren_api/Common/InterprocessTools/InterprocessCommands.h>
#include <quren_api/Common/InterprocessTools/SettingsCodecs.h>
#include <quren_api/TavInterprocess2/src/ApiClientIPC.h>

#include "LogCapture.h"
#include "ServiceSimulator.h"
#include "TestUtil.h"

#include <json/reader.h>
#include <json/value.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using quren_test::ServiceSimulator;
using namespace tav::api;

namespace {

// Identification passed in every device parameter. The simulator echoes it back, as the producer
// name "quren_frames_" + kDevice and the device list's HWIdentification show.
const std::string kDevice = "QRN-SIM-0001";
// Time-out in milliseconds, 10 s, for calls that need no extra wait. The delay test shows the
// wrappers count in milliseconds.
const uint32_t kDefault = 10000;

// Unlike the answer tests' parser, this one does not check the parse result; the caller indexes
// straight into what comes back.
Json::Value ParseJsonText(const std::string& text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    reader->parse(text.data(), text.data() + text.size(), &value, &errors);
    return value;
}

class DeviceCommands : public ::testing::Test
{
protected:
    // Each test gets its own scratch folder with logs under it. It also creates the global client
    // that GlobalInstance() hands out later in the tests.
    void SetUp() override
    {
        folder = quren_test::ScratchFolder();
        setenv("TAV_LOG_FILES_DIR", (folder + "/logs").c_str(), 1);
        // Cleared so that a value set by the shell running the tests does not carry into the test.
        unsetenv("TAV_API_LOG_FILES_DIR");
        ApiClientIPC::CreateGlobalInstance();
    }

    // A feature request as the device objects build it.
    template <typename T>
    std::string Feature(const std::string& name, const std::string& mode, T& value)
    {
        // The wrappers never send "mode"; the catalogue test expects False for it on every row. A
        // feature request does carry "get" or "set" plus the device identification. ExecuteCommand
        // writes the answer into value and returns the error text, empty on success.
        Json::Value request;
        request["request"]["commandName"] = name;
        request["request"]["params"]["HardwareIdentification"] = kDevice;
        request["request"]["mode"] = mode;
        return ExecuteCommand(std::move(request), value, kDefault);
    }

    // After the service restarted, the client's first call may still go to
    // the old link and fail; the next one connects anew.
    static void Reconnect()
    {
        // The loop body is empty: the condition makes the call and stops at the first success,
        // after at most three tries of 30 s each. Nothing fails here if all three miss; the calls
        // that follow show it.
        bool value = false;
        for (int attempt = 0; attempt < 3 && !CallCommandReturningBool("MinimizeQurenControl", value, 30000); ++attempt)
        {
        }
    }

    // Scratch folder of the current test. The simulator, the log capture and the fixture files all
    // live under it.
    std::string folder;
};

// One row per catalogue entry, called with the catalogue's parameters and
// time-out. The simulator checks each parameter's key and kind itself (it
// answers an error otherwise); Python then reads its request log.
TEST_F(DeviceCommands, CatalogueAgainstTheService)
{
    ServiceSimulator sim(folder);
    ASSERT_TRUE(sim.Start());

    // Twelve paths, so that "img_10" and "img_11" show decimal numbering. The
    // service reads them, so they are small recorded frames of its own layout.
    CommandParameters attach{{"MultiByteString", "0"}, {"FileCameraHWIdentification", "replay"}};
    // Each frame is written by the test data script, and the value RunCommand stores in written
    // must be 0. It starts at -1, so nothing stored also fails the check.
    for (int i = 0; i < 12; ++i)
    {
        const std::string path = folder + "/scan_" + std::to_string(i) + ".kdat";
        int written = -1;
        quren_test::RunCommand("/usr/bin/python3 " ORVO_TEST_DATA_DIR "/recorded_frame.py write " +
                                   quren_test::ShellQuote(path) + " " + std::to_string(i) + " 8 6 3",
                               &written);
        ASSERT_EQ(written, 0) << path;
        attach.emplace_back("img_" + std::to_string(i), path);
    }
    // 31,536,000,000 ms is 365 days, which does not fit 32 bits. It wraps to 31536000000 − 7 ×
    // 4294967296 = 1471228928 ms, about 17 days. That is the time-out the second TriggerFrame row
    // passes; the assertion pins the wrap.
    const uint32_t waitForever = static_cast<uint32_t>(31536000000ULL);
    ASSERT_EQ(waitForever, 1471228928u);

    std::string fileCamera;
    // version is sent as the "string" member of its request, so its starting content shows up in
    // the request log checked below.
    std::string version = "";
    std::vector<QurenDeviceInformationExtended> devices;
    std::vector<QurenDeviceInformationExtended> refreshed;
    CommandConnectResponse connection;
    QurenStatus status;
    QurenTriggerMode triggerMode;
    QurenMaintenanceResults maintenance;
    // Both start at -1, which the TriggerFrame requests carry as their "int" member; the answers
    // then give 1 and 2.
    int frameId = -1;
    int waitedFrameId = -1;
    bool flag = false;
    bool detached = false;
    bool acquisitionStarted = false;
    // Parameter set for the rows whose only parameter is the device under
    // "HardwareIdentification".
    const CommandParameters device{{"HardwareIdentification", kDevice}};

    // command serves both as the failure message and as the name the request report is grouped by.
    // call runs one wrapper and returns its success flag.
    struct Row
    {
        std::string command;
        std::function<bool()> call;
    };
    // Rows run in this order, and some depend on it. DetachFileCamera reads fileCamera through its
    // by-reference capture at call time, after AttachFileCamera filled it. StartAcquisition runs
    // before GetHWStatus, so the status shows Acquiring. The two TriggerFrame rows get frames 1
    // and 2.
    const std::vector<Row> rows = {
        {"AttachFileCamera",
         [&] { return CallCommandWithParamsReturningString("AttachFileCamera", attach, fileCamera, kDefault); }},
        {"CancelMaintenance", [&] { return CallCommandReturningBool("CancelMaintenance", flag, kDefault); }},
        {"ConnectQuren",
         [&] {
             // Every parameter goes as text, "0" for Mode included, and the connect is given 60 s.
             return CallCommandReturningConnection(
                 "ConnectQuren",
                 {{"QurenType", "Quren3DScan"}, {"HWIdentification", kDevice}, {"IPv4", "127.0.0.1"}, {"Mode", "0"}},
                 connection, 60000);
         }},
        {"DetachFileCamera",
         [&] {
             return CallCommandWithParamsReturningBool("DetachFileCamera", {{"FileCameraHWIdentification", fileCamera}},
                                                       detached, kDefault);
         }},
        {"Disconnect",
         [&] {
             return CallCommandWithParamsReturningBool(
                 "Disconnect", {{"id", kDevice}, {"LogOutDevice", "1"}, {"StopDeviceAcquisition", "0"}}, flag,
                 kDefault);
         }},
        {"GetDeviceList", [&] { return CallCommandReturningDeviceList("GetDeviceList", devices, kDefault); }},
        {"GetDeviceList",
         [&] {
             // Same command with the discovery refresh, so the log holds two GetDeviceList lines,
             // one of them with no params.
             return CallCommandWithParamsReturningDeviceList("GetDeviceList", {{"RefreshDeviceDiscovery", "1"}},
                                                             refreshed, kDefault);
         }},
        {"StartAcquisition",
         [&] {
             return CallCommandWithParamsReturningBool("StartAcquisition", device, acquisitionStarted, kDefault);
         }},
        {"GetHWStatus",
         [&] { return CallCommandReturningHWStatus("GetHWStatus", kDevice, status, triggerMode, kDefault); }},
        {"GetQurenControlVersion",
         [&] { return CallCommandReturningString("GetQurenControlVersion", version, kDefault); }},
        {"LockGUI", [&] { return CallCommandWithParamsReturningBool("LockGUI", device, flag, kDefault); }},
        {"MinimizeQurenControl", [&] { return CallCommandReturningBool("MinimizeQurenControl", flag, kDefault); }},
        {"RebootDevice",
         [&] { return CallCommandWithParamsReturningBool("RebootDevice", {{"HWIdentification", kDevice}}, flag, 30000); }},
        {"ResetActivePreset",
         [&] { return CallCommandWithParamsReturningBool("ResetActivePreset", device, flag, kDefault); }},
        {"SaveLastOutput",
         [&] {
             return CallCommandWithParamsReturningBool("SaveLastOutput",
                                                       {{"HardwareIdentification", kDevice},
                                                        {"FilePath", "/tmp/out.ply"},
                                                        {"FrameID", "7"},
                                                        {"Options", ""}},
                                                       flag, 30000);
         }},
        {"SaveSettings", [&] { return CallCommandWithParamsReturningBool("SaveSettings", device, flag, kDefault); }},
        {"StartMaintenance",
         [&] { return CallCommandReturningMaintenance("StartMaintenance", device, maintenance, 90000); }},
        {"StopAcquisition",
         [&] { return CallCommandWithParamsReturningBool("StopAcquisition", device, flag, kDefault); }},
        {"TriggerFrame",
         [&] {
             // Does not wait for acceptance and uses the default time-out. The next row waits for
             // acceptance with the wrapped waitForever time-out.
             return CallCommandReturningInt("TriggerFrame",
                                            {{"HardwareIdentification", kDevice},
                                             {"WaitForAccept", "0"},
                                             {"WaitForGrabbingEnd", "0"},
                                             {"CustomMessage", "first"}},
                                            frameId, kDefault);
         }},
        {"TriggerFrame",
         [&] {
             return CallCommandReturningInt("TriggerFrame",
                                            {{"HardwareIdentification", kDevice},
                                             {"WaitForAccept", "1"},
                                             {"WaitForGrabbingEnd", "0"},
                                             {"CustomMessage", ""}},
                                            waitedFrameId, waitForever);
         }},
        {"UnlockGUI", [&] { return CallCommandWithParamsReturningBool("UnlockGUI", device, flag, kDefault); }},
    };
    // EXPECT rather than ASSERT, so one failing row does not stop the rest; each row still leaves
    // a request in the log for the report.
    for (const Row& row : rows)
        EXPECT_TRUE(row.call()) << row.command;

    EXPECT_EQ(fileCamera, "FileCamera-1");
    EXPECT_TRUE(detached);
    EXPECT_TRUE(connection.Connected);
    EXPECT_EQ(connection.FrameDataProducer, "quren_frames_" + kDevice);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].HWIdentification, kDevice);
    EXPECT_EQ(devices[0].IPv4, "127.0.0.1");
    EXPECT_EQ(static_cast<QurenDeviceType::Value>(devices[0].Type), QurenDeviceType::Quren3DScan);
    EXPECT_EQ(refreshed.size(), 1u);
    EXPECT_TRUE(status.Attached && status.Acquiring);
    EXPECT_FALSE(status.Connected);
    EXPECT_EQ(static_cast<QurenTriggerMode::Value>(triggerMode), QurenTriggerMode::NoValue);
    EXPECT_FALSE(version.empty());
    EXPECT_EQ(static_cast<QurenMaintenanceStatus::Value>(maintenance.Status),
              QurenMaintenanceStatus::QurenMaintenanceSuccessful);
    // Frame numbers count up per TriggerFrame, 1 then 2 in row order.
    EXPECT_EQ(frameId, 1);
    EXPECT_EQ(waitedFrameId, 2);

    // The requests as the service logged them, read by Python: per request the
    // command, every "params" member with its JSON kind, and whether "mode" is
    // there.
    const std::string report = quren_test::RunCommand(
        "/usr/bin/python3 -c " + quren_test::ShellQuote(R"(
import json, sys
kinds = {str: 'text', int: 'int', bool: 'bool', float: 'real'}
for line in open(sys.argv[1]):
    event = json.loads(line)
    if event.get('event') != 'request':
        continue
    request = json.loads(event['text'])['request']
    params = request.get('params', {})
    members = ' '.join('%s:%s' % (k, kinds.get(type(v), 'other')) for k, v in params.items())
    count = len([k for k in params if k.startswith('img_')])
    ordered = all(params.get('img_%d' % i, '').endswith('/scan_%d.kdat' % i) for i in range(count))
    print(request['commandName'], 'mode' in request, members, 'ordered' if ordered else 'disordered')
)") + " " + quren_test::ShellQuote(sim.LogPath()));

    // The request text has its keys sorted ("img_10" before "img_2"), so the
    // image order is checked by number.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"CancelMaintenance", {"CancelMaintenance False  ordered"}},
        {"ConnectQuren", {"ConnectQuren False HWIdentification:text IPv4:text Mode:text QurenType:text ordered"}},
        {"DetachFileCamera", {"DetachFileCamera False FileCameraHWIdentification:text ordered"}},
        {"Disconnect", {"Disconnect False LogOutDevice:text StopDeviceAcquisition:text id:text ordered"}},
        {"GetDeviceList", {"GetDeviceList False  ordered", "GetDeviceList False RefreshDeviceDiscovery:text ordered"}},
        {"GetHWStatus", {"GetHWStatus False HardwareIdentification:text ordered"}},
        {"GetQurenControlVersion", {"GetQurenControlVersion False string:text ordered"}},
        {"LockGUI", {"LockGUI False HardwareIdentification:text ordered"}},
        {"MinimizeQurenControl", {"MinimizeQurenControl False  ordered"}},
        {"RebootDevice", {"RebootDevice False HWIdentification:text ordered"}},
        {"ResetActivePreset", {"ResetActivePreset False HardwareIdentification:text ordered"}},
        {"SaveLastOutput",
         {"SaveLastOutput False FilePath:text FrameID:text HardwareIdentification:text Options:text ordered"}},
        {"SaveSettings", {"SaveSettings False HardwareIdentification:text ordered"}},
        {"StartAcquisition", {"StartAcquisition False HardwareIdentification:text ordered"}},
        {"StartMaintenance", {"StartMaintenance False HardwareIdentification:text ordered"}},
        {"StopAcquisition", {"StopAcquisition False HardwareIdentification:text ordered"}},
        {"TriggerFrame",
         {"TriggerFrame False CustomMessage:text HardwareIdentification:text WaitForAccept:text "
          "WaitForGrabbingEnd:text int:int ordered",
          "TriggerFrame False CustomMessage:text HardwareIdentification:text WaitForAccept:text "
          "WaitForGrabbingEnd:text int:int ordered"}},
        {"UnlockGUI", {"UnlockGUI False HardwareIdentification:text ordered"}},
    };
    // Report lines are grouped by command name, the text up to the first space, keeping log order.
    // A repeated command such as GetDeviceList becomes a vector compared in order. Each line
    // reads: command, True/False for "mode", the params as key:kind, then ordered. With no params
    // the members part is empty, leaving two spaces. With no img_ keys, Python's all() over
    // nothing gives "ordered".
    std::map<std::string, std::vector<std::string>> seen;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        seen[line.substr(0, line.find(' '))].push_back(line);
    // seen[command] inserts an empty vector when a command has no request, so a missing request
    // fails against its expected line. Key order is bytewise with capitals first, which is why
    // Disconnect lists LogOutDevice, StopDeviceAcquisition, then id.
    for (const auto& [command, rowsSeen] : expected)
        EXPECT_EQ(seen[command], rowsSeen) << command;
    // AttachFileCamera is checked in pieces because its line holds all twelve images.
    // FileCameraHWIdentification and MultiByteString come first, then img_0, img_1, img_10,
    // img_11, img_2 and so on. The lowercase "string" member comes last, just before "ordered".
    ASSERT_EQ(seen["AttachFileCamera"].size(), 1u);
    const std::string& attachLine = seen["AttachFileCamera"][0];
    EXPECT_NE(attachLine.find("AttachFileCamera False FileCameraHWIdentification:text MultiByteString:text"),
              std::string::npos)
        << attachLine;
    EXPECT_NE(attachLine.find("img_11:text"), std::string::npos);
    EXPECT_NE(attachLine.find("string:text ordered"), std::string::npos) << attachLine;

    // The "int" and "string" members carry the out values' content when sent.
    for (const Json::Value& event : sim.Events("request"))
    {
        // Parses each logged request's text back into JSON to read member values, which the report
        // gave only as kinds.
        const Json::Value request = ParseJsonText(event["text"].asString())["request"];
        const std::string command = request["commandName"].asString();
        if (command == "TriggerFrame")
        {
            // Both TriggerFrame requests carry -1, the content frameId and waitedFrameId had
            // before their answers arrived.
            EXPECT_EQ(request["params"]["int"], Json::Value(-1));
        }
        if (command == "GetQurenControlVersion" || command == "AttachFileCamera")
        {
            // fileCamera and version were both empty strings when their requests went out.
            EXPECT_EQ(request["params"]["string"], Json::Value(""));
        }
    }
}

// Devices from a fixture in the answer form; the entries keep their order, and
// the connect answer's flag is false for a device the service does not know.
TEST_F(DeviceCommands, DeviceListFromAFixture)
{
    const std::string fixture = folder + "/devices.json";
    // Two devices, in the order the list must keep. The second has an unknown type name, a
    // plain-string ipv4 and no ControllerVersionInt.
    quren_test::WriteFile(fixture, R"([
        {"Name": "Left", "Type": "Drevalith-3D", "HWIdentification": "DRV-1", "ipv4": ["10.0.0.2", "10.0.0.3"],
         "Status": {"Attached": true, "Ready": false}, "ControllerVersionInt": 7},
        {"Name": "Right", "Type": "Toaster", "HWIdentification": "QRN-2", "ipv4": "10.0.0.9"}
    ])");
    ServiceSimulator sim(folder);
    // The simulator serves this file's entries for GetDeviceList.
    ASSERT_TRUE(sim.Start({"--devices", fixture}));
    std::vector<QurenDeviceInformationExtended> list;
    ASSERT_TRUE(CallCommandReturningDeviceList("GetDeviceList", list, kDefault));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].HWIdentification, "DRV-1");
    EXPECT_EQ(static_cast<QurenDeviceType::Value>(list[0].Type), QurenDeviceType::Drevalith3D);
    EXPECT_EQ(list[0].IPv4, "10.0.0.2");
    EXPECT_TRUE(list[0].Status.Attached);
    EXPECT_FALSE(list[0].Status.Ready);
    EXPECT_EQ(list[0].ControllerVersionInt, 7);
    // The unknown type "Toaster" reads as Quren3DScan. The plain-string ipv4 is ignored, leaving
    // the empty address, and the absent version gives 0.
    EXPECT_EQ(static_cast<QurenDeviceType::Value>(list[1].Type), QurenDeviceType::Quren3DScan);
    EXPECT_EQ(list[1].IPv4, "");
    EXPECT_EQ(list[1].ControllerVersionInt, 0);

    // Captures what the client prints into a file under the scratch folder, so the wrapper's error
    // line can be counted.
    quren_test::LogCapture log(folder + "/stdout");
    CommandConnectResponse connection;
    // Primed true, so the false below shows the failed connect wrote Connected.
    connection.Connected = true;
    const CommandParameters unknown{{"QurenType", "Quren3DScan"}, {"HWIdentification", "NONE"}, {"IPv4", ""},
                                    {"Mode", "0"}};
    EXPECT_FALSE(CallCommandReturningConnection("ConnectQuren", unknown, connection, 60000));
    EXPECT_FALSE(connection.Connected);
    // The wrapper logs the command and the service's error text in this form.
    EXPECT_EQ(log.WaitCount("Method wrapper for command ConnectQuren error: unknown device: NONE", 1), 1);
    const CommandParameters known{{"QurenType", "Quren3DScan"}, {"HWIdentification", "QRN-2"}, {"IPv4", ""},
                                  {"Mode", "0"}};
    EXPECT_TRUE(CallCommandReturningConnection("ConnectQuren", known, connection, 60000));
    EXPECT_EQ(connection.FrameDataProducer, "quren_frames_QRN-2");
    // A parameter that is not under the catalogue's key is refused.
    bool value = false;
    // The catalogue names this parameter "id", so the simulator rejects HardwareIdentification and
    // the wrapper reports failure.
    EXPECT_FALSE(CallCommandWithParamsReturningBool("Disconnect", {{"HardwareIdentification", "QRN-2"}}, value,
                                                    kDefault));
}

// The wrapper hands its time-out to the library client unchanged: with every
// answer 200 ms late, 100 ms fail and a longer time-out succeeds.
TEST_F(DeviceCommands, TimeOutReachesTheCall)
{
    ServiceSimulator sim(folder);
    // The simulator holds back every answer by 200 ms.
    ASSERT_TRUE(sim.Start({"--delay-ms", "200"}));
    quren_test::LogCapture log(folder + "/stdout");
    bool value = false;
    // The first call also makes the connection, which is not delayed.
    EXPECT_TRUE(CallCommandReturningBool("MinimizeQurenControl", value, 30000));
    // 100 ms is shorter than the delay, so this call times out.
    EXPECT_FALSE(CallCommandReturningBool("MinimizeQurenControl", value, 100));
    EXPECT_EQ(log.WaitCount("Warning: Timeout error in API call response", 1), 1);
    // The wrapper's own line carries only "error", not the time-out detail that the client's
    // warning gives.
    EXPECT_EQ(log.WaitCount("Method wrapper for command MinimizeQurenControl error: error", 1), 1);
    // A time-out makes the client connect anew on its next call; that call
    // is given time for it, the one after shows that a longer time-out waits
    // for the delayed answer, with room for a busy machine.
    EXPECT_TRUE(CallCommandReturningBool("MinimizeQurenControl", value, 30000));
    // Reset so the check below proves the last call wrote true from the delayed answer.
    value = false;
    EXPECT_TRUE(CallCommandReturningBool("MinimizeQurenControl", value, 30000));
    EXPECT_TRUE(value);
}

TEST_F(DeviceCommands, ServiceAbsent)
{
    quren_test::LogCapture log(folder + "/stdout");
    // No simulator is started in this test, so the probe and the client both report no service.
    EXPECT_FALSE(IsControlServiceRunning());
    EXPECT_EQ(IsControlServiceRunning(), ApiClientIPC::GlobalInstance()->IsServerRunning());
    int frameId = -1;
    // With nothing listening, the call fails within its 1 s time-out and leaves frameId at -1.
    EXPECT_FALSE(CallCommandReturningInt("TriggerFrame", {{"HardwareIdentification", kDevice}}, frameId, 1000));
    EXPECT_EQ(frameId, -1);
    // The logger puts its time stamp in place of the "[log]" tag.
    const std::string warning = "Warning: Unknown error in API call response";
    const std::string line = "Method wrapper for command TriggerFrame error: error";
    ASSERT_EQ(log.WaitCount(line, 1), 1);
    const std::string text = log.Text(0);
    ASSERT_NE(text.find(warning), std::string::npos) << text;
    // The client's warning must come before the wrapper's line in the captured text.
    EXPECT_LT(text.find(warning), text.find(line));
}

TEST_F(DeviceCommands, ProbeAgreesWithTheClient)
{
    // The global client from SetUp. The probe and the client's own check must agree before Start,
    // while running and after Stop.
    IApiClientIPC* client = ApiClientIPC::GlobalInstance();
    ASSERT_NE(client, nullptr);
    ServiceSimulator sim(folder);
    EXPECT_FALSE(IsControlServiceRunning());
    ASSERT_TRUE(sim.Start());
    EXPECT_TRUE(IsControlServiceRunning());
    EXPECT_TRUE(client->IsServerRunning());
    sim.Stop();
    EXPECT_FALSE(IsControlServiceRunning());
    EXPECT_FALSE(client->IsServerRunning());
}

// Settings through the service's store: a "set" answers the stored value,
// which replaces the client's, and a later "get" returns it.
TEST_F(DeviceCommands, FeatureStoreRoundTrip)
{
    ServiceSimulator sim(folder);
    ASSERT_TRUE(sim.Start());

    QurenCapturingSettings capturing;
    // A fresh store answers defaults, equal to a default-built object.
    EXPECT_EQ(Feature("CapturingSettings", "get", capturing), "");
    EXPECT_TRUE(capturing == QurenCapturingSettings());
    capturing.ShutterMultiplier = 3;
    capturing.MaximumFPS = 7.5;
    capturing.CodingQuality = QurenCodingQuality::Value(3);
    capturing.HardwareTriggerSignal = QurenHardwareTriggerSignal::Value(2);
    // Sent on a copy, so capturing stays as the reference. The answer overwrites sent, and a match
    // shows the store kept every changed field.
    QurenCapturingSettings sent = capturing;
    EXPECT_EQ(Feature("CapturingSettings", "set", sent), "");
    EXPECT_TRUE(sent == capturing);
    QurenCapturingSettings read;
    EXPECT_EQ(Feature("CapturingSettings", "get", read), "");
    EXPECT_TRUE(read == capturing);

    QurenCoordinatesSettings coordinates;
    EXPECT_EQ(Feature("CoordinatesSettings", "get", coordinates), "");
    EXPECT_TRUE(coordinates == QurenCoordinatesSettings());
    // Rotation row 2, column 0 and a non-default space, so the round trip covers a matrix entry
    // and an enum.
    coordinates.RobotTransformation.Rotation.At(2, 0).value = 0.5;
    coordinates.CoordinateSpace = QurenCoordinateSpace::Value(4);
    QurenCoordinatesSettings coordinatesSent = coordinates;
    EXPECT_EQ(Feature("CoordinatesSettings", "set", coordinatesSent), "");
    EXPECT_TRUE(coordinatesSent == coordinates);

    std::vector<int> iso;
    EXPECT_EQ(Feature("SupportedColorIso", "get", iso), "");
    EXPECT_TRUE(iso.empty());
    std::vector<std::string> presets{"Auto"};
    // A set on a read-only feature returns the service's error naming the feature.
    EXPECT_EQ(Feature("SupportedColorWhiteBalancePresets", "set", presets), "feature is read-only: "
                                                                             "SupportedColorWhiteBalancePresets");

    QurenAdditionalCameraCalibration calibration;
    EXPECT_EQ(Feature("ColorCameraCalibrationSettings", "get", calibration), "");
    EXPECT_TRUE(calibration == QurenAdditionalCameraCalibration());
    // Edited from defaults and sent. Its answer is not compared; the later get into a fresh object
    // is.
    QurenAdditionalCameraCalibration edited;
    edited.CameraResolution = {1920, 1080};
    edited.CalibrationSettings.CameraMatrix.At(0, 0).value = 1400;
    edited.CalibrationSettings.DistortionCoefficients = {0.1, -0.2};
    EXPECT_EQ(Feature("ColorCameraCalibrationSettings", "set", edited), "");
    QurenAdditionalCameraCalibration fresh;
    EXPECT_EQ(Feature("ColorCameraCalibrationSettings", "get", fresh), "");
    EXPECT_EQ(fresh.CameraResolution, QurenSize_<int>(1920, 1080));
    EXPECT_EQ(fresh.CalibrationSettings.CameraMatrix.At(0, 0).value, 1400);
    EXPECT_EQ(fresh.CalibrationSettings.DistortionCoefficients, (std::vector<double>{0.1, -0.2}));

    // The reprojection map of the stored resolution: element (r, c) is
    // (c, r, r x Width + c).
    QurenSize_<int> resolution(5, 3);
    // Size (5, 3) is Width 5 and Height 3, the size the map then has.
    EXPECT_EQ(Feature("Resolution", "set", resolution), "");
    QurenReprojectionMap map;
    EXPECT_EQ(Feature("ReprojectionMap", "get", map), "");
    ASSERT_EQ(map.Map.Size, QurenSize_<int>(5, 3));
    // For r = 2, c = 4 the element is (4, 2, 2 × 5 + 4 = 14).
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 5; ++c)
        {
            EXPECT_EQ(map.Map.At(r, c).x, c);
            EXPECT_EQ(map.Map.At(r, c).y, r);
            EXPECT_EQ(map.Map.At(r, c).z, r * 5 + c);
        }
    }
    std::string id;
    // The answer equals kDevice, the identification Feature puts in every request.
    EXPECT_EQ(Feature("HardwareIdentification", "get", id), "");
    EXPECT_EQ(id, kDevice);
}

// The service's fault switches reach the caller as the codecs' errors.
TEST_F(DeviceCommands, SpoiledAnswers)
{
    // Each fault switch spoils the binary reprojection answer in its own way; all four reach the
    // caller as the same codec error.
    const std::vector<std::pair<std::string, std::string>> reprojectionFaults = {
        {"short", "Corrupted binary data"},
        {"long", "Corrupted binary data"},
        {"blob", "Corrupted binary data"},
        {"huge", "Corrupted binary data"},
    };
    for (const auto& [fault, error] : reprojectionFaults)
    {
        SCOPED_TRACE(fault);
        // A new simulator per fault; Reconnect moves the client off the link to the one before.
        ServiceSimulator sim(folder);
        ASSERT_TRUE(sim.Start({"--reprojection-fault", fault}));
        Reconnect();
        QurenSize_<int> resolution(2, 1);
        // Resolution is not affected by the fault; only the map answer is spoiled.
        EXPECT_EQ(Feature("Resolution", "set", resolution), "");
        QurenReprojectionMap map;
        EXPECT_EQ(Feature("ReprojectionMap", "get", map), error);
        // A failed decode leaves the map with zero elements.
        EXPECT_EQ(map.Map.ElementCount, 0u);
    }

    ServiceSimulator sim(folder);
    // The second argument overrides single feature answers with an error, a null error, raw texts
    // lacking "error" or "answer", and a value of the wrong kind.
    ASSERT_TRUE(sim.Start({}, R"({
        "CapturingSettings": {"error": "device busy"},
        "ProcessingSettings": {"error": null, "value": {"Confidence": 1.0}},
        "OutputSettings": {"text": "{\"answer\": {\"value\": {}}}"},
        "ColorSettings": {"text": "{\"value\": {}}"},
        "DrevalithScannerMode": {"value": {"ShutterMultiplier": "three"}}
    })"));
    Reconnect();
    QurenCapturingSettings capturing;
    capturing.ShutterMultiplier = 9;
    // The service's error is returned, and the client's value is not replaced: ShutterMultiplier
    // stays 9.
    EXPECT_EQ(Feature("CapturingSettings", "set", capturing), "device busy");
    EXPECT_EQ(capturing.ShutterMultiplier, 9);
    QurenProcessingSettings processing;
    // A null "error" does not count as success. The reader returns "cannot parse answer", and
    // Confidence keeps its -1.0 default.
    EXPECT_EQ(Feature("ProcessingSettings", "get", processing), "cannot parse answer");
    EXPECT_EQ(processing.Confidence, -1.0);
    FrameOutputSettings output;
    // An answer without an "error" member and a text without "answer" give the same parse error.
    EXPECT_EQ(Feature("OutputSettings", "get", output), "cannot parse answer");
    QurenColorSettings color;
    EXPECT_EQ(Feature("ColorSettings", "get", color), "cannot parse answer");
    QurenDrevalithScannerMode scanner;
    // A number given as text is not turned into an error string: the Json::LogicError from the
    // conversion leaves Feature as an exception.
    EXPECT_THROW(Feature("DrevalithScannerMode", "get", scanner), Json::LogicError);
}

} // namespace
