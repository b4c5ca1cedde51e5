// Device objects against the simulated control service: the connection
// states with their console lines and trace reasons, disconnecting, the
// spacing of status syncs and a failing status, a service killed and
// restarted, the feature set by kind and firmware (tables under data/), the
// resolution and the time-out of a device.

#include <quren_api/QurenAPI/Quren.h>
#include <quren_api/QurenAPI/detail/QurenFeatureAccess.h>
#include <quren_api/QurenAPI/detail/QurenFactoryTools.h>
#include <quren_api/diagnostics/ApiCallTrace.h>

#include "FactoryFixture.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tav::api;
using Access = tav::api::detail::QurenFeatureAccess;
using quren_test::DeviceEntry;
using quren_test::ServiceSimulator;

const QurenTimeout kOnce(QurenTimeout::ZeroTimeout);

void Sleep(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// A plain device object (not a scanner) whose identity can be written.
class PlainDevice : public Quren
{
public:
    PlainDevice()
    {
        Access::Enable(HardwareIdentification, true, true);
    }
};

// Reaches the device's own resolution and time-out operations: the Timeout
// feature does not call them, and the Resolution feature refuses writes
// before its setter runs.
class SlotDevice : public Quren
{
public:
    using Quren::GetResolution;
    using Quren::GetTimeout;
    using Quren::SetResolution;
    using Quren::SetTimeout;
};

std::size_t Position(const std::string& text, const std::string& what)
{
    return text.find(what);
}

TEST(QurenDevice, ConnectionStatesAndTheirLines)
{
    const std::string dir = quren_test::ScratchFolder();
    quren_test::LogCapture capture(dir + "/console.txt");
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start({"--devices", quren_test::WriteDevices(dir, {{"P1"}, {"S1"}})}));
    QurenFactory factory;
    // The first factory switched the trace off: no trace configuration here.
    tav::diag::api::EnableApiCallTrace();

    // Not in the list: false, no error line, no connect command.
    PQuren missing = factory.Create("[Quren3DScan]-(NOPE)");
    EXPECT_FALSE(missing->Connect());
    std::string text = capture.Text();
    EXPECT_EQ(text.find("Error in"), std::string::npos) << text;
    EXPECT_NE(text.find("\"CustomMessage\": \"no device\""), std::string::npos) << text;
    EXPECT_EQ(quren_test::CountOf(sim, "ConnectQuren"), 0u);

    // A plain device: the service accepts, the hook refuses.
    {
        PlainDevice plain;
        plain.HardwareIdentification.SetValue("P1");
        EXPECT_FALSE(plain.Connect());
        EXPECT_FALSE(plain.QurenInterface::isConnected());
        text = capture.Text();
        const std::size_t hook = Position(text, "Error in Quren Device: Function is not implemented!");
        const std::size_t after = Position(text, "Error in Quren Device: Internal connection subroutine was unsuccessful");
        ASSERT_NE(hook, std::string::npos) << text;
        ASSERT_NE(after, std::string::npos) << text;
        EXPECT_LT(hook, after);
        EXPECT_EQ(quren_test::CountOf(sim, "ConnectQuren"), 1u);
    }

    // A scanner: the init line, then the hook's line; then connected.
    PQuren scanner = factory.Create("[Quren3DScan]-(S1)");
    EXPECT_TRUE(scanner->Connect());
    text = capture.Text();
    const std::size_t init = Position(text, "QurenTest Init OK");
    const std::size_t connected = Position(text, " Quren Device Quren Scanner is Connected");
    ASSERT_NE(init, std::string::npos) << text;
    ASSERT_NE(connected, std::string::npos) << text;
    EXPECT_LT(init, connected);
    EXPECT_TRUE(scanner->QurenInterface::isConnected());

    // Connected already: true at once, nothing sent.
    const std::size_t requests = quren_test::Requests(sim).size();
    EXPECT_TRUE(scanner->Connect());
    EXPECT_EQ(quren_test::Requests(sim).size(), requests);
    EXPECT_NE(capture.Text().find("\"CustomMessage\": \"already connected\""), std::string::npos);

    // Another object of the process for the same identity is refused.
    {
        PlainDevice second;
        second.HardwareIdentification.SetValue("S1");
        EXPECT_FALSE(second.Connect());
        text = capture.Text();
        EXPECT_NE(text.find("Error in Quren Device: Quren HW is already connected"), std::string::npos);
        EXPECT_NE(text.find("\"CustomMessage\": \"not connectable\""), std::string::npos);
    }

    // Disconnecting sends the three parameters once; a second time nothing.
    EXPECT_TRUE(scanner->Disconnect(false, true));
    EXPECT_FALSE(scanner->QurenInterface::isConnected());
    EXPECT_TRUE(scanner->Disconnect(false, true));
    std::vector<Json::Value> sent = quren_test::RequestsOf(sim, "Disconnect");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(quren_test::JsonLine(sent[0]["params"]), R"({"LogOutDevice":"0","StopDeviceAcquisition":"1","id":"S1"})");

    // Releasing the last handle of a connected scanner disconnects it.
    EXPECT_TRUE(scanner->Connect());
    scanner.Reset();
    sent = quren_test::RequestsOf(sim, "Disconnect");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(quren_test::JsonLine(sent[1]["params"]), R"({"LogOutDevice":"0","StopDeviceAcquisition":"1","id":"S1"})");
    EXPECT_EQ(QurenFactoryTools::Instance()->LiveDevices().size(), 1u); // "NOPE" only
}

TEST(QurenDevice, ConnectFailuresOfTheService)
{
    const std::string dir = quren_test::ScratchFolder();
    quren_test::LogCapture capture(dir + "/console.txt");
    ServiceSimulator sim(dir);
    // Accepted without the producer's index block.
    ASSERT_TRUE(sim.Start({"--devices", quren_test::WriteDevices(dir, {{"S1"}})},
                          R"({"ConnectQuren": {"error": "", "value": true}})"));
    QurenFactory factory;
    // The first factory switched the trace off: no trace configuration here.
    tav::diag::api::EnableApiCallTrace();
    PQuren scanner = factory.Create("[Quren3DScan]-(S1)");
    EXPECT_FALSE(scanner->Connect());
    EXPECT_FALSE(scanner->QurenInterface::isConnected());
    std::string text = capture.Text();
    EXPECT_NE(text.find("Error in Quren Device: Failed to initialize connection to Quren Control"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\"CustomMessage\": \"init error\""), std::string::npos) << text;
    EXPECT_EQ(text.find("QurenTest Init OK"), std::string::npos);

    // By address the reason reads differently.
    PQuren byAddress = factory.CreateAndConnect("NOT-LISTED", QurenDeviceType(1), "10.0.0.9");
    EXPECT_FALSE(byAddress);
    EXPECT_NE(capture.Text().find("\"CustomMessage\": \"no brenn\""), std::string::npos);
    EXPECT_EQ(QurenFactoryTools::Instance()->LiveDevices().size(), 1u);
    sim.Stop();
    // A call while the service is down lets the client notice the loss at
    // once; a restart it missed would cost the next call its time-out.
    EXPECT_TRUE(factory.GetDeviceList(false).empty());

    // Refused.
    ServiceSimulator refusing(dir + "/refusing");
    std::filesystem::create_directories(dir + "/refusing");
    ASSERT_TRUE(refusing.Start({"--devices", quren_test::WriteDevices(dir, {{"S1"}})},
                               R"({"ConnectQuren": {"error": "", "value": false}})"));
    EXPECT_FALSE(scanner->Connect());
    text = capture.Text();
    EXPECT_NE(text.find("Error in Quren Device: Can not establish connection to Quren Control. The camera could be "
                        "occupied or not connected"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"CustomMessage\": \"occupied or not connected\""), std::string::npos);
}

TEST(QurenDevice, StatusSyncsAreSpaced)
{
    const std::string dir = quren_test::ScratchFolder();
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start({"--devices", quren_test::WriteDevices(dir, {{"S1"}})}));
    QurenFactory factory;
    PQuren scanner = factory.CreateAndConnect("S1", kOnce);
    ASSERT_TRUE(scanner);
    const std::size_t base = quren_test::CountOf(sim, "GetHWStatus");
    EXPECT_EQ(base, 1u) << "the connect's own sync";

    EXPECT_TRUE(scanner->isConnected());
    Sleep(300);
    EXPECT_TRUE(scanner->isConnected());
    EXPECT_LE(quren_test::CountOf(sim, "GetHWStatus"), base + 1);

    const std::size_t before = quren_test::CountOf(sim, "GetHWStatus");
    Sleep(1000);
    EXPECT_TRUE(scanner->isConnected());
    Sleep(1000);
    EXPECT_TRUE(scanner->isConnected());
    EXPECT_EQ(quren_test::CountOf(sim, "GetHWStatus"), before + 2);
    const std::vector<Json::Value> status = quren_test::RequestsOf(sim, "GetHWStatus");
    EXPECT_EQ(status.back()["hwid"].asString(), "S1");
}

TEST(QurenDevice, AFailedStatusDisconnectsUntilConnect)
{
    const std::string dir = quren_test::ScratchFolder();
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start({"--devices", quren_test::WriteDevices(dir, {{"S1"}}), "--hwstatus-fail-from", "2"}));
    QurenFactory factory;
    PQuren scanner = factory.CreateAndConnect("S1", kOnce);
    ASSERT_TRUE(scanner);
    Sleep(1000);
    EXPECT_FALSE(scanner->isConnected());
    const std::size_t after = quren_test::CountOf(sim, "GetHWStatus");
    EXPECT_EQ(after, 2u);
    Sleep(1000);
    EXPECT_FALSE(scanner->isConnected());
    EXPECT_FALSE(scanner->isAcquiring());
    EXPECT_EQ(quren_test::CountOf(sim, "GetHWStatus"), after);
    // Nothing to disconnect: no command.
    EXPECT_TRUE(scanner->Disconnect(false, true));
    EXPECT_EQ(quren_test::CountOf(sim, "Disconnect"), 0u);

    // Connect runs the sync that is due by then (a second after the last
    // one, so it is due whatever the machine's load) and holds although that
    // sync fails; the next due sync asks again and corrects it.
    Sleep(1000);
    EXPECT_TRUE(scanner->Connect());
    EXPECT_TRUE(scanner->QurenInterface::isConnected());
    EXPECT_EQ(quren_test::CountOf(sim, "GetHWStatus"), after + 1);
    Sleep(1000);
    EXPECT_FALSE(scanner->isConnected());
    EXPECT_EQ(quren_test::CountOf(sim, "GetHWStatus"), after + 2);
}

TEST(QurenDevice, AKilledServiceIsNoticedAndARestartReconnects)
{
    const std::string dir = quren_test::ScratchFolder();
    const std::string devices = quren_test::WriteDevices(dir, {{"S1"}});
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start({"--devices", devices}));
    QurenFactory factory;
    PQuren scanner = factory.CreateAndConnect("S1", kOnce);
    ASSERT_TRUE(scanner);
    sim.Stop(SIGKILL);
    Sleep(1000);
    EXPECT_FALSE(scanner->isConnected());

    ServiceSimulator restarted(dir + "/again");
    std::filesystem::create_directories(dir + "/again");
    ASSERT_TRUE(restarted.Start({"--devices", devices}));
    EXPECT_TRUE(scanner->Connect());
    EXPECT_EQ(quren_test::CountOf(restarted, "ConnectQuren"), 1u);
    Sleep(1000);
    EXPECT_TRUE(scanner->isConnected());
    // Destruction disconnects through the new service and returns.
    scanner.Reset();
    EXPECT_EQ(quren_test::CountOf(restarted, "Disconnect"), 1u);
}

// Fifty times in a row the service is killed and started again, and a
// device connects through the new one at once, whether the last device was
// released before the kill (the client is then still connected to the killed
// service) or after it: the client never goes on with the names the killed
// service left behind.
TEST(QurenDevice, EveryRestartAfterAKillConnects)
{
    const std::string dir = quren_test::ScratchFolder();
    const std::string devices = quren_test::WriteDevices(dir, {{"S1"}});
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start({"--devices", devices}));
    QurenFactory factory;
    PQuren scanner = factory.CreateAndConnect("S1", kOnce);
    ASSERT_TRUE(scanner);
    for (int round = 0; round < 50; ++round)
    {
        if (round % 2 == 0)
            scanner.Reset();
        sim.Stop(SIGKILL);
        scanner.Reset();
        ASSERT_TRUE(sim.Start({"--devices", devices}));
        const auto start = std::chrono::steady_clock::now();
        scanner = factory.CreateAndConnect("S1", kOnce);
        ASSERT_TRUE(scanner) << "round " << round << ": no connection after "
                             << std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count()
                             << " ms";
    }
}

// --- the feature set ---------------------------------------------------------------------

std::vector<QurenFeatureInterface*> AllFeatures(QurenInterface& d)
{
    return {&d.Resolution,
            &d.CapturingMode,
            &d.CapturingSettings,
            &d.TriggerMode,
            &d.Timeout,
            &d.ProcessingSettings,
            &d.OutputSettings,
            &d.SupportedCapturingModes,
            &d.SupportedSinglePatternExposures,
            &d.HardwareIdentification,
            &d.CoordinatesSettings,
            &d.CalibrationSettings,
            &d.ColorCameraCalibrationSettings,
            &d.TemperaturesReader,
            &d.ActiveProfile,
            &d.Profiles,
            &d.ImportProfile,
            &d.ExportProfile,
            &d.CreateProfile,
            &d.DeleteProfile,
            &d.UpdateProfile,
            &d.StartupProfile,
            &d.Drevalith,
            &d.DrevalithCameraMode,
            &d.DrevalithScannerMode,
            &d.CameraBinning,
            &d.ScanningVolume,
            &d.ReprojectionMap,
            &d.ColorSettings,
            &d.SupportedColorIso,
            &d.SupportedColorExposure,
            &d.SupportedColorCapturingModes,
            &d.SupportedColorWhiteBalancePresets};
}

std::vector<std::vector<std::string>> ReadTable(const std::string& name)
{
    std::ifstream in(std::string(ORVO_TEST_DATA_DIR) + "/" + name);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> cells;
        std::istringstream split(line);
        std::string cell;
        while (std::getline(split, cell, '\t'))
            cells.push_back(cell == "<empty>" ? std::string() : cell);
        rows.push_back(cells);
    }
    return rows;
}

std::set<std::string> Names(const std::string& list)
{
    std::set<std::string> names;
    std::istringstream split(list);
    std::string name;
    while (std::getline(split, name, ','))
        if (name != "-")
            names.insert(name);
    return names;
}

// "name:implemented enabled readable settable default-control" for each feature.
std::map<std::string, std::string> Flags(QurenInterface& device)
{
    std::map<std::string, std::string> flags;
    for (QurenFeatureInterface* f : AllFeatures(device))
        flags[f->GetName()] = std::string(f->isImplemented() ? "1" : "0") + (Access::Enabled(*f) ? "1" : "0") +
                              (Access::GetAllowed(*f) ? "1" : "0") + (Access::SetAllowed(*f) ? "1" : "0") +
                              (Access::DefaultControl(*f) ? "1" : "0");
    return flags;
}

std::map<std::string, std::string> ConstructedFlags()
{
    std::map<std::string, std::string> flags;
    for (const std::vector<std::string>& row : ReadTable("DeviceFeatureTable.tsv"))
        flags[row.at(0)] = "11" + row.at(1) + row.at(2) + row.at(3);
    return flags;
}

TEST(QurenDevice, FeatureSetByKindAndFirmware)
{
    const std::string dir = quren_test::ScratchFolder();
    quren_test::LogCapture capture(dir + "/console.txt");
    const std::vector<std::vector<std::string>> cases = ReadTable("DeviceFeatureCases.tsv");
    std::vector<DeviceEntry> entries;
    for (const std::vector<std::string>& row : cases)
        entries.push_back(DeviceEntry{row.at(0), row.at(1), row.at(2), row.at(3)});
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start({"--devices", quren_test::WriteDevices(dir, entries)}));
    QurenFactory factory;

    const std::map<std::string, std::string> constructed = ConstructedFlags();
    ASSERT_EQ(constructed.size(), 33u);
    EXPECT_EQ(Flags(*factory.Create().operator->()), constructed);

    std::vector<PQuren> held;
    for (const std::vector<std::string>& row : cases)
    {
        SCOPED_TRACE(row.at(0));
        PQuren device = factory.CreateAndConnect(row.at(0), kOnce);
        ASSERT_TRUE(device);
        std::map<std::string, std::string> expected = constructed;
        for (const std::string& name : Names(row.at(4)))
            expected.at(name)[1] = '0';
        for (const std::string& name : Names(row.at(5)))
            expected.at(name) = "11100";
        EXPECT_EQ(Flags(*device.operator->()), expected);
        // Switched off, still implemented: listed, but a read is refused.
        for (const std::string& name : Names(row.at(4)))
            EXPECT_TRUE(device->Features.isFeatureSupported(name)) << name;
        if (Names(row.at(4)).count("Profiles"))
        {
            device->Profiles.GetValue();
            EXPECT_EQ(device->Profiles.GetLastErrorMessage(), "Feature is not Enabled");
        }
        held.push_back(device);
    }
    const std::string text = capture.Text();
    const std::size_t first = text.find("Version could not be parsed: \n");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find("               IsFileCamera: 0\n", first), std::string::npos) << text;
    EXPECT_EQ(text.find("Version could not be parsed", first + 1), std::string::npos) << "only the empty firmware";
}

TEST(QurenDevice, ANewerFirmwareReEnablesNothing)
{
    const std::string dir = quren_test::ScratchFolder();
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start({"--devices", quren_test::WriteDevices(dir, {{"UPG", "Drevalith-3D", "1.1.9", ""}})}));
    QurenFactory factory;
    PQuren device = factory.CreateAndConnect("UPG", kOnce);
    ASSERT_TRUE(device);
    const std::map<std::string, std::string> narrowed = Flags(*device.operator->());
    EXPECT_EQ(narrowed.at("Profiles"), "10100");
    EXPECT_EQ(narrowed.at("ColorSettings"), "10110");
    ASSERT_TRUE(device->Disconnect(false, true));
    sim.Stop();
    // A call while the service is down lets the client notice the loss at
    // once; a restart it missed would cost the next call its time-out.
    EXPECT_TRUE(factory.GetDeviceList(false).empty());

    ServiceSimulator newer(dir + "/newer");
    std::filesystem::create_directories(dir + "/newer");
    ASSERT_TRUE(newer.Start(
        {"--devices", quren_test::WriteDevices(dir, {{"UPG", "Drevalith-3D", "1.5.0", "Depth;Color"}}, "newer.json")}));
    ASSERT_TRUE(device->Connect());
    EXPECT_EQ(device->Info().FirmwareVersion, "1.5.0");
    std::map<std::string, std::string> expected = narrowed;
    // Only what the newer firmware withdraws on top.
    expected.at("CapturingSettings") = "10110";
    expected.at("CapturingMode") = "11100";
    EXPECT_EQ(Flags(*device.operator->()), expected);
}

TEST(QurenDevice, ResolutionFollowsTheCapturingMode)
{
    const std::string dir = quren_test::ScratchFolder();
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start({"--devices", quren_test::WriteDevices(dir, {{"S1"}})}));
    QurenFactory factory;
    PQuren device = factory.CreateAndConnect("S1", kOnce);
    ASSERT_TRUE(device);

    for (const QurenSize_<int> size : {QurenSize_<int>(560, 800), QurenSize_<int>(1120, 800)})
    {
        QurenCapturingMode mode;
        mode.Resolution = size;
        ASSERT_TRUE(device->CapturingMode.SetValue(mode));
        const std::size_t reads = quren_test::CountOf(sim, "CapturingMode");
        const QurenSize_<int> read = device->Resolution.GetValue();
        EXPECT_EQ(read.Width, size.Width);
        EXPECT_EQ(read.Height, size.Height);
        EXPECT_TRUE(device->Resolution.isLastOperationSuccessful());
        // One get of the capturing mode; the mode stays as it was.
        const std::vector<Json::Value> modes = quren_test::RequestsOf(sim, "CapturingMode");
        ASSERT_EQ(modes.size(), reads + 1);
        EXPECT_EQ(modes.back()["mode"].asString(), "get");
    }
    EXPECT_EQ(quren_test::CountOf(sim, "Resolution"), 0u);

    EXPECT_FALSE(device->Resolution.SetValue(QurenSize_<int>(1, 1)));
    EXPECT_EQ(device->Resolution.GetLastErrorMessage(), "Feature cannot be set");
    EXPECT_EQ(quren_test::CountOf(sim, "Resolution"), 0u);

    // The device's own operations: a write never holds; a plain device has no
    // capturing mode to follow.
    SlotDevice plain;
    EXPECT_FALSE(plain.SetResolution(QurenSize_<int>(1, 1), plain.Resolution));
    EXPECT_EQ(plain.Resolution.GetLastErrorMessage(),
              "Can't set Resolution - You need to set one of SupportedCapturingModes");
    const QurenSize_<int> none = plain.GetResolution(plain.Resolution);
    EXPECT_EQ(none.Width, 0);
    EXPECT_EQ(none.Height, 0);
    EXPECT_EQ(plain.Resolution.GetLastErrorMessage(), "Can't get Resolution");
}

TEST(QurenDevice, TimeoutOfTheDeviceObject)
{
    const std::string dir = quren_test::ScratchFolder();
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start());
    QurenFactory factory;
    SlotDevice device;
    // The constructor set the feature to Infinity.
    EXPECT_EQ(static_cast<int>(device.Timeout.GetStoredValue()), -1);
    struct Row
    {
        int value;
        bool stored;
    };
    for (const Row row : {Row{-1, true}, Row{0, true}, Row{250, true}, Row{-2, false}, Row{-3, false}})
    {
        SCOPED_TRACE(row.value);
        device.Timeout.SetValue(QurenTimeout(7));
        EXPECT_EQ(device.SetTimeout(QurenTimeout(row.value), device.Timeout), row.stored);
        EXPECT_EQ(static_cast<int>(device.GetTimeout(device.Timeout)), row.stored ? row.value : 7);
        EXPECT_EQ(device.Timeout.GetLastErrorMessage(), row.stored ? "" : "Specific value can not be stored");
    }
    EXPECT_TRUE(quren_test::Requests(sim).empty());
}

TEST(QurenDevice, TypeAndInformationWithoutAnEntry)
{
    QurenFactory factory;
    PQuren device = factory.Create(QurenDeviceType(2));
    EXPECT_EQ(static_cast<int>(device->GetType()), 2);
    const QurenDeviceInformation info = device->Info();
    EXPECT_EQ(static_cast<int>(info.Type), 0);
    EXPECT_EQ(info.HWIdentification, "");
    EXPECT_EQ(info.Name, "");
}

} // namespace
