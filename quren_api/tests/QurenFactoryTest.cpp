// The factory against the simulated control service: creation and the
// device-object list, connecting by identification (exact, before a "("),
// attempts and time-outs, refused devices released, the first attached
// device, and the factory's device-list and file-camera commands as the
// service logged them.

#include <quren_api/QurenAPI/Quren.h>
#include <quren_api/QurenAPI/detail/QurenFactoryTools.h>
#include <quren_api/diagnostics/ApiCallSignatures.h>
#include <quren_api/diagnostics/ApiCallTrace.h>

#include "FactoryFixture.h"
#include "LogCapture.h"
#include "ThreadList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tav::api;
using quren_test::DeviceEntry;
using quren_test::ServiceSimulator;

std::size_t LiveDevices()
{
    return QurenFactoryTools::Instance()->LiveDevices().size();
}

// How many threads run that were not among those.
std::size_t ThreadsBesides(const std::set<pid_t>& before)
{
    std::size_t count = 0;
    for (const pid_t id : quren_test::ThreadIds())
        count += before.count(id) == 0 ? 1 : 0;
    return count;
}

std::string Id(const PQuren& handle)
{
    return handle ? handle->HardwareIdentification.GetStoredValue() : std::string("<empty>");
}

TEST(QurenFactory, CreationAndTheDeviceObjectList)
{
    QurenFactory factory;
    {
        PQuren a = factory.Create();
        PQuren b = factory.Create();
        ASSERT_TRUE(a && b);
        EXPECT_NE(a.operator->(), b.operator->());
        const std::size_t size = QurenFactoryTools::Instance()->ListSize();
        Quren* first = a.operator->();
        a.Reset();
        b.Reset();
        EXPECT_FALSE(a);
        PQuren c = factory.Create();
        // The first expired entry is reused: the list does not grow, and the
        // walk finds the new object first.
        EXPECT_EQ(QurenFactoryTools::Instance()->ListSize(), size);
        ASSERT_EQ(QurenFactoryTools::Instance()->LiveDevices().size(), 1u);
        EXPECT_EQ(QurenFactoryTools::Instance()->LiveDevices()[0].get(), c.operator->());
        (void)first;
    }

    struct Row
    {
        std::string text;
        bool object;
        int type;
        std::string id;
    };
    const Row rows[] = {
        {"Quren3DScan", true, 1, ""},
        {"Drevalith-3D", true, 2, ""},
        {"no such type", true, 0, ""},
        {"", true, 0, ""},
        {"[Quren3DScan]-(ABC)", true, 1, "ABC"},
        {"[Quren3DScan]-(ABC", true, 1, "AB"},
        {"[Quren3DScan]-(", true, 1, ""},
        {"[Drevalith-3D]-(X(1))", true, 2, "X(1)"},
        {"[Quren3DScan]ABC", false, 0, ""},
        {"[[Quren3DScan]-(A)]-(B)", false, 0, ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        PQuren handle = factory.Create(row.text);
        ASSERT_EQ(static_cast<bool>(handle), row.object);
        if (!row.object)
            continue;
        EXPECT_EQ(static_cast<int>(handle->GetType()), row.type);
        EXPECT_EQ(handle->HardwareIdentification.GetStoredValue(), row.id);
        EXPECT_FALSE(handle->QurenInterface::isConnected());
    }

    EXPECT_EQ(static_cast<int>(factory.Create(7)->GetType()), 7);
    EXPECT_EQ(static_cast<int>(factory.Create(QurenDeviceType(QurenDeviceType::Drevalith3D))->GetType()), 2);

    // The entry's type wins over the type the object was made with.
    QurenDeviceInformation info;
    info.Type = QurenDeviceType(2);
    info.HWIdentification = "E1";
    PQuren fromInfo = factory.Create(info);
    ASSERT_TRUE(fromInfo);
    EXPECT_EQ(static_cast<int>(fromInfo->GetType()), 2);
    EXPECT_EQ(fromInfo->Info().HWIdentification, "E1");
    EXPECT_EQ(fromInfo->HardwareIdentification.GetStoredValue(), "E1");
    EXPECT_EQ(static_cast<int>(factory.Create()->Info().Type), 0);

    // Handles share, convert and compare as the shared pointer does.
    PQuren copy = fromInfo;
    std::weak_ptr<Quren> weak = fromInfo;
    std::shared_ptr<Quren> shared = copy;
    EXPECT_EQ(shared.get(), fromInfo.operator->());
    shared.reset();
    fromInfo.Reset();
    EXPECT_FALSE(weak.expired());
    copy.Reset();
    EXPECT_TRUE(weak.expired());
}

TEST(QurenFactory, ConnectsByIdentification)
{
    const std::string dir = quren_test::ScratchFolder();
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start({"--devices", quren_test::WriteDevices(dir, {{"XYZ(1)"}, {"ABC (1)"}, {"ABC(1)"}, {"ABC"}})}));
    QurenFactory factory;
    QurenFactory other;

    struct Row
    {
        std::string asked;
        std::string connected;
    };
    const Row rows[] = {
        {"XYZ", "XYZ(1)"},   // before the "("
        {"ABC ", "ABC (1)"}, // the blank belongs to the part
        {"ABC", "ABC"},      // an exact match is preferred
        {"QQQ", "<empty>"},
    };
    std::vector<PQuren> held;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.asked);
        PQuren handle = factory.CreateAndConnect(row.asked, QurenTimeout(QurenTimeout::ZeroTimeout));
        EXPECT_EQ(Id(handle), row.connected);
        if (handle)
        {
            EXPECT_TRUE(handle->QurenInterface::isConnected());
            held.push_back(handle);
        }
    }
    // "ABC(1)" was never connected: "ABC" matched exactly.
    EXPECT_TRUE(other.CanConnect("ABC(1)"));
    EXPECT_FALSE(other.CanConnect("ABC"));
    EXPECT_FALSE(other.CanConnect("ABC (1)"));
    EXPECT_TRUE(other.CanConnect("nothing"));

    // The object connected to ABC is handed out again, by either road, and
    // sends no second connect command.
    const std::size_t connects = quren_test::CountOf(sim, "ConnectQuren");
    Quren* abc = held[2].operator->();
    PQuren again = other.Create("[Quren3DScan]-(ABC)");
    EXPECT_EQ(again.operator->(), abc);
    PQuren connectedAgain = other.CreateAndConnect("ABC", QurenTimeout(QurenTimeout::ZeroTimeout));
    EXPECT_EQ(connectedAgain.operator->(), abc);
    EXPECT_EQ(quren_test::CountOf(sim, "ConnectQuren"), connects);

    // A disconnected object no longer blocks its identification.
    EXPECT_TRUE(held[2]->Disconnect(false, true));
    EXPECT_TRUE(other.CanConnect("ABC"));
}

TEST(QurenFactory, AttemptsAndTimeouts)
{
    const std::string dir = quren_test::ScratchFolder();
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start({"--devices", quren_test::WriteDevices(dir, {{"D1"}})}));
    QurenFactory factory;

    // One attempt: one list read, without rediscovery.
    PQuren none = factory.CreateAndConnect("missing", QurenTimeout(QurenTimeout::ZeroTimeout));
    EXPECT_FALSE(none);
    std::vector<Json::Value> lists = quren_test::RequestsOf(sim, "GetDeviceList");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]["params"]["RefreshDeviceDiscovery"].asString(), "0");

    // A connect reads the list itself with rediscovery, before and after the
    // connect command.
    PQuren d1 = factory.CreateAndConnect("D1", QurenTimeout(QurenTimeout::ZeroTimeout));
    ASSERT_TRUE(d1);
    lists = quren_test::RequestsOf(sim, "GetDeviceList");
    ASSERT_EQ(lists.size(), 4u);
    EXPECT_EQ(lists[1]["params"]["RefreshDeviceDiscovery"].asString(), "0");
    EXPECT_EQ(lists[2]["params"]["RefreshDeviceDiscovery"].asString(), "1");
    EXPECT_EQ(lists[3]["params"]["RefreshDeviceDiscovery"].asString(), "1");

    // LastStored and Default allow one attempt too.
    for (const int value : {-2, -3})
    {
        const std::size_t before = quren_test::CountOf(sim, "GetDeviceList");
        EXPECT_FALSE(factory.CreateAndConnect("missing", QurenTimeout(value)));
        EXPECT_EQ(quren_test::CountOf(sim, "GetDeviceList"), before + 1) << value;
    }

    // A limit: "timeout" only after an attempt that ended past it, a pause
    // of half a second after each attempt until then. Three seconds leave
    // the reads at 0, 500 and 1000 ms inside the limit however slowly a busy
    // machine answers them (a limit of one second left each read a quarter
    // second).
    const std::size_t before = quren_test::CountOf(sim, "GetDeviceList");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(factory.CreateAndConnect("missing", QurenTimeout(3000)));
    const auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_GE(spent, std::chrono::milliseconds(3000));
    EXPECT_GE(quren_test::CountOf(sim, "GetDeviceList"), before + 3);

    // The pauses, on the service's clock: from its answer to one read until
    // the next read came in. The answer is logged before it goes out and the
    // read once it is in, so a gap is the pause plus the client's handling of
    // the answer and the sending of the next read: never shorter than the
    // pause. On a busy machine each of those steps may wait for a core, which
    // can stretch one gap by a few hundred milliseconds, but not every one of
    // the five or six that three seconds hold. Hence the shortest gap: under
    // 800 ms for a pause of half a second however busy the machine, at least
    // a second for a pause of a second.
    std::map<std::uint64_t, std::int64_t> answered; // request id -> microseconds
    for (const Json::Value& answer : sim.Events("answer"))
        answered[answer["id"].asUInt64()] = answer["monotonic_us"].asInt64();
    std::vector<Json::Value> reads;
    for (const Json::Value& request : sim.Events("request"))
        if (request["command"].asString() == "GetDeviceList")
            reads.push_back(request);
    ASSERT_GE(reads.size(), before + 3);
    std::vector<std::int64_t> pauses; // milliseconds
    std::string listed;
    for (std::size_t i = before + 1; i < reads.size(); ++i)
    {
        const auto found = answered.find(reads[i - 1]["id"].asUInt64());
        ASSERT_NE(found, answered.end()) << "read " << i - 1 << " was not answered";
        pauses.push_back((reads[i]["monotonic_us"].asInt64() - found->second) / 1000);
        listed += " " + std::to_string(pauses.back());
    }
    const std::int64_t shortest = *std::min_element(pauses.begin(), pauses.end());
    EXPECT_GE(shortest, 500) << "pauses (ms):" << listed;
    EXPECT_LT(shortest, 800) << "pauses (ms):" << listed;
}

TEST(QurenFactory, InfinityWaitsForALateDevice)
{
    const std::string dir = quren_test::ScratchFolder();
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start({"--devices", quren_test::WriteDevices(dir, {{"EARLY"}}), "--late-devices",
                           quren_test::WriteDevices(dir, {{"LATE(3)"}}, "late.json"), "1500"}));
    QurenFactory factory;
    PQuren handle = factory.CreateAndConnect("LATE", QurenTimeout(QurenTimeout::Infinity));
    ASSERT_TRUE(handle);
    EXPECT_EQ(Id(handle), "LATE(3)");
    EXPECT_TRUE(handle->QurenInterface::isConnected());
    // Several attempts went before it: at least the list reads at 0 and 500 ms.
    EXPECT_GE(quren_test::CountOf(sim, "GetDeviceList"), 3u);
}

TEST(QurenFactory, RefusedDevicesAreReleased)
{
    const std::string dir = quren_test::ScratchFolder();
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start({"--devices", quren_test::WriteDevices(dir, {{"R(1)"}, {"R(2)", "Quren3DScan", "1.5.0", "", false}})},
                          R"({"ConnectQuren": {"error": "", "value": false}})"));
    QurenFactory factory;

    EXPECT_FALSE(factory.CreateAndConnect("R", QurenTimeout(QurenTimeout::ZeroTimeout)));
    std::vector<Json::Value> connects = quren_test::RequestsOf(sim, "ConnectQuren");
    ASSERT_EQ(connects.size(), 2u);
    EXPECT_EQ(connects[0]["params"]["HWIdentification"].asString(), "R(1)");
    EXPECT_EQ(connects[1]["params"]["HWIdentification"].asString(), "R(2)");
    EXPECT_EQ(LiveDevices(), 0u);

    // Only the attached entry is tried.
    EXPECT_FALSE(factory.CreateAndConnectFirstAttached());
    connects = quren_test::RequestsOf(sim, "ConnectQuren");
    ASSERT_EQ(connects.size(), 3u);
    EXPECT_EQ(connects[2]["params"]["HWIdentification"].asString(), "R(1)");
    EXPECT_EQ(LiveDevices(), 0u);

    // An identification the list lacks goes by address, as a device of the
    // given type; nothing stays when it fails.
    EXPECT_FALSE(factory.CreateAndConnect("10.1.1.1-dev", QurenDeviceType(2), "10.1.1.1"));
    connects = quren_test::RequestsOf(sim, "ConnectQuren");
    ASSERT_EQ(connects.size(), 4u);
    EXPECT_EQ(connects[3]["params"]["HWIdentification"].asString(), "10.1.1.1-dev");
    EXPECT_EQ(connects[3]["params"]["IPv4"].asString(), "10.1.1.1");
    EXPECT_EQ(connects[3]["params"]["QurenType"].asString(), "Drevalith-3D");
    EXPECT_EQ(LiveDevices(), 0u);
    // Refused devices were never connected: no disconnect command.
    EXPECT_EQ(quren_test::CountOf(sim, "Disconnect"), 0u);
}

TEST(QurenFactory, FirstAttachedAndTheTypedConnect)
{
    const std::string dir = quren_test::ScratchFolder();
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start({"--devices", quren_test::WriteDevices(dir, {{"U1", "Quren3DScan", "1.5.0", "", false},
                                                                      {"A1"},
                                                                      {"A2"}})}));
    QurenFactory factory;
    PQuren first = factory.CreateAndConnectFirstAttached();
    EXPECT_EQ(Id(first), "A1");
    // The object of this process that holds A1 is handed out again.
    const std::size_t connects = quren_test::CountOf(sim, "ConnectQuren");
    PQuren second = factory.CreateAndConnectFirstAttached();
    EXPECT_EQ(second.operator->(), first.operator->());
    EXPECT_EQ(quren_test::CountOf(sim, "ConnectQuren"), connects);

    // The typed connect finds a listed identification like the other road.
    PQuren typed = factory.CreateAndConnect("U1", QurenDeviceType(1), "1.2.3.4");
    EXPECT_EQ(Id(typed), "U1");
    const std::vector<Json::Value> sent = quren_test::RequestsOf(sim, "ConnectQuren");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(quren_test::JsonLine(sent.back()["params"]),
              R"({"HWIdentification":"U1","IPv4":"","Mode":"","QurenType":"Quren3DScan"})");
}

TEST(QurenFactory, DeviceListAndFileCameraCommands)
{
    const std::string dir = quren_test::ScratchFolder();
    ServiceSimulator sim(dir);
    DeviceEntry odd{"ODD"};
    odd.type = "Not A Type";
    ASSERT_TRUE(sim.Start({"--devices", quren_test::WriteDevices(dir, {{"D1"}, odd})},
                          R"({"DetachFileCamera": {"error": "", "value": false}})"));

    // Before any factory exists, and without parameters.
    const std::vector<QurenDeviceInformationExtended> raw = FactoryRaw::GetDeviceList(true);
    ASSERT_EQ(raw.size(), 2u);
    std::vector<Json::Value> requests = quren_test::Requests(sim);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0]["has_params"].asBool());

    QurenFactory factory;
    const std::vector<QurenDeviceInformation> list = factory.GetDeviceList(true);
    factory.GetDeviceList(false);
    requests = quren_test::RequestsOf(sim, "GetDeviceList");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(quren_test::JsonLine(requests[1]["params"]), R"({"RefreshDeviceDiscovery":"1"})");
    EXPECT_EQ(quren_test::JsonLine(requests[2]["params"]), R"({"RefreshDeviceDiscovery":"0"})");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(static_cast<int>(list[1].Type), 1) << "a type text that names no type";

    // The plain entry keeps ten fields of the raw one; Python's view of the
    // fixture gives the values.
    int status = -1;
    const std::string python = quren_test::RunCommand(
        "/usr/bin/python3 -c " +
            quren_test::ShellQuote("import json,sys; e=json.load(open(sys.argv[1]))[0]; "
                                   "print('|'.join([e['Name'], e['HWIdentification'], str(e['Status']['Attached']), "
                                   "str(e['Status']['Ready']), e['FirmwareVersion'], e['Variant'], e['Features'], "
                                   "str(e['IsFileCamera']), e['ipv4'][0], ''.join(e['ipv6']), e['Type']]))") +
            " " + quren_test::ShellQuote(dir + "/devices.json"),
        &status);
    const QurenDeviceInformation& d = list[0];
    const std::string ours = d.Name + "|" + d.HWIdentification + "|" + (d.Status.Attached ? "True" : "False") + "|" +
                             (d.Status.Ready ? "True" : "False") + "|" + d.FirmwareVersion + "|" + d.Variant + "|" +
                             d.Features + "|" + (d.IsFileCamera ? "True" : "False") + "|" + d.IPv4 + "|" + d.IPv6 +
                             "|" + static_cast<std::string>(d.Type) + "\n";
    EXPECT_EQ(ours, python);
    const QurenDeviceInformation converted = ToDeviceInformation(raw[0]);
    EXPECT_EQ(converted.GetTypeHWIdentification(), d.GetTypeHWIdentification());
    EXPECT_EQ(raw[0].Port, 7001);
    EXPECT_EQ(raw[0].Hostname, "host-D1");

    // File cameras: three files (the service reads them), then none.
    const std::vector<std::string> files = {dir + "/a 0.raw", dir + "/a1.raw", dir + "/\xc3\xa4.raw"};
    for (const std::string& file : files)
        quren_test::WriteRecordedFrame(file, 1, 5);
    const std::string camera = factory.AttachFileCamera("scan-a", files, true);
    EXPECT_FALSE(camera.empty());
    EXPECT_FALSE(factory.AttachFileCamera("scan-b", {}, false).empty());
    requests = quren_test::RequestsOf(sim, "AttachFileCamera");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(quren_test::JsonLine(requests[0]["params"]),
              R"({"FileCameraHWIdentification":"scan-a","MultiByteString":"1","img_0":")" + dir + R"(/a 0.raw",)"
              R"("img_1":")" + dir + R"(/a1.raw","img_2":")" + dir + R"(/\u00e4.raw","string":""})");
    EXPECT_EQ(quren_test::JsonLine(requests[1]["params"]),
              R"({"FileCameraHWIdentification":"scan-b","MultiByteString":"0","string":""})");
    const std::vector<QurenDeviceInformation> withCamera = factory.GetDeviceList(false);
    EXPECT_NE(std::find_if(withCamera.begin(), withCamera.end(),
                           [&](const QurenDeviceInformation& e) { return e.HWIdentification == camera; }),
              withCamera.end());

    // A bool answer without an error text is success, whatever its value.
    EXPECT_TRUE(factory.DetachFileCamera(camera));
    requests = quren_test::RequestsOf(sim, "DetachFileCamera");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(quren_test::JsonLine(requests[0]["params"]), R"({"FileCameraHWIdentification":")" + camera + R"("})");
    EXPECT_FALSE(requests[0]["value"].asBool());
}

TEST(QurenFactory, WithoutService)
{
    const std::string dir = quren_test::ScratchFolder();
    quren_test::LogCapture capture(dir + "/console.txt");
    QurenFactory factory;
    EXPECT_TRUE(factory.GetDeviceList(true).empty());
    EXPECT_EQ(factory.AttachFileCamera("x", {"a"}, false), "");
    EXPECT_FALSE(factory.DetachFileCamera("x"));
    const std::string text = capture.Text();
    for (const char* command : {"GetDeviceList", "AttachFileCamera", "DetachFileCamera"})
        EXPECT_NE(text.find(std::string("Method wrapper for command ") + command + " error: "), std::string::npos)
            << command << "\n"
            << text;
}

// The API call lines of one signature (entry and exit), in order.
std::vector<std::string> TraceLines(const std::string& text, const char* signature)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.find("#APICALL#") != std::string::npos && line.find(std::string("#") + signature + "# {") != std::string::npos)
            lines.push_back(line);
    return lines;
}

TEST(QurenFactory, TraceLines)
{
    namespace sig = tav::diag::api::signatures;
    const std::string dir = quren_test::ScratchFolder();
    quren_test::LogCapture capture(dir + "/console.txt");
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start({"--devices", quren_test::WriteDevices(dir, {{"S1"}})}));
    QurenFactory factory;
    tav::diag::api::EnableApiCallTrace();

    factory.GetDeviceList(true);
    quren_test::WriteRecordedFrame(dir + "/a", 1, 5);
    const std::string camera = factory.AttachFileCamera("cam", {dir + "/a", dir + "/a"}, false);
    factory.DetachFileCamera(camera);
    FactoryRaw::GetDeviceList(true);
    factory.Create(QurenDeviceType(2));
    factory.Create("[Quren3DScan]ABC");
    factory.CreateAndConnect("missing", QurenTimeout(QurenTimeout::ZeroTimeout));
    PQuren s1 = factory.CreateAndConnectFirstAttached();
    ASSERT_TRUE(s1);
    factory.Create("[Quren3DScan]-(S1)");
    const std::string text = capture.Text();

    struct Row
    {
        const char* signature;
        std::string entry; // the items after the factory
        std::string exit;
    };
    const Row rows[] = {
        {sig::QurenFactory_GetDeviceList, R"("bool": "1" })", R"({ "RetType<unsigned __int64>": "1" })"},
        {sig::QurenFactory_AttachFileCamera, R"("std::string": "cam", "std::vector<std::string>": )",
         R"({ "RetType<std::string>": ")" + camera + R"(" })"},
        {sig::QurenFactory_DetachFileCamera, R"("std::string": ")" + camera + R"(" })",
         R"({ "RetType<bool>": "1" })"},
        {sig::QurenFactory_Create_DeviceType, R"("int": "2" })", R"("RetType<tav::api::PQuren>": "0x)"},
        {sig::QurenFactory_CreateAndConnect_TextTimeout, R"("std::string": "missing", "tav::api::QurenTimeout": )",
         R"({ "RetType<tav::api::PQuren>": "nullptr", "CustomMessage": "timeout" })"},
        {sig::QurenFactory_CreateAndConnectFirstAttached, R"(" })", R"(", "std::string": "S1" })"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.signature);
        // The first call's entry and exit (later ones come from the connects).
        const std::vector<std::string> lines = TraceLines(text, row.signature);
        ASSERT_GE(lines.size(), 2u) << text;
        EXPECT_NE(lines[0].find(R"({ "This<tav::api::QurenFactory*>": "0x)"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(row.entry), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find("#APICALL#-"), std::string::npos) << lines[1];
        EXPECT_NE(lines[1].find(row.exit), std::string::npos) << lines[1];
    }
    // The text overload's two exits with a message.
    const std::vector<std::string> created = TraceLines(text, sig::QurenFactory_Create_Text);
    ASSERT_GE(created.size(), 4u) << text;
    EXPECT_NE(created[1].find(R"({ "RetType<tav::api::PQuren>": "nullptr", "CustomMessage": "error" })"),
              std::string::npos);
    EXPECT_NE(created.back().find(R"({ "RetType<tav::api::PQuren>": "nullptr", "CustomMessage": "connected twice" })"),
              std::string::npos);
    // The connect command and the raw list are not traced: the only list
    // lines are those of the factory's own reads.
    EXPECT_EQ(text.find("ConnectQuren("), std::string::npos);
    EXPECT_EQ(text.find("FactoryRaw"), std::string::npos);
}

// An exit line from its signature on: what follows "#APICALL#-<number>#";
// empty for an entry line.
std::string ExitText(const std::string& line)
{
    const std::size_t tag = line.find("#APICALL#-");
    if (tag == std::string::npos)
        return std::string();
    const std::size_t number = line.find('#', tag + 10);
    return number == std::string::npos ? std::string() : line.substr(number + 1);
}

// The exits of connecting the first attached device, as the trace writes
// them: the list's size as an unsigned 64-bit count, and the handle with the
// connected device's identification as a text item beside it.
struct FirstAttachedCase
{
    const char* name;
    // Else the simulator's own device.
    bool emptyList;
    std::string count;
    std::string id;
};

// Test names stay the same from build to build.
void PrintTo(const FirstAttachedCase& c, std::ostream* out)
{
    *out << c.name;
}

class FirstAttachedTrace : public testing::TestWithParam<FirstAttachedCase>
{
};

TEST_P(FirstAttachedTrace, ExitLines)
{
    namespace sig = tav::diag::api::signatures;
    const FirstAttachedCase& c = GetParam();
    const std::string dir = quren_test::ScratchFolder();
    ServiceSimulator sim(dir);
    std::vector<std::string> switches;
    if (c.emptyList)
        switches = {"--devices", quren_test::WriteDevices(dir, {})};
    ASSERT_TRUE(sim.Start(switches));
    QurenFactory factory;
    PQuren handle;
    std::string text;
    {
        // Only the call's lines are captured; the test's own reports stay on
        // the console.
        quren_test::LogCapture capture(dir + "/console.txt");
        tav::diag::api::EnableApiCallTrace();
        handle = factory.CreateAndConnectFirstAttached();
        tav::diag::api::DisableApiCallTrace();
        text = capture.Text();
    }
    EXPECT_EQ(Id(handle), c.id.empty() ? "<empty>" : c.id);
    std::string held = "nullptr";
    if (handle)
    {
        std::ostringstream address;
        address << static_cast<const void*>(handle.operator->());
        held = address.str();
    }

    // The first read of the list; connecting a device reads it again.
    const std::vector<std::string> listed = TraceLines(text, sig::QurenFactory_GetDeviceList);
    ASSERT_GE(listed.size(), 2u) << text;
    EXPECT_EQ(ExitText(listed[1]),
              std::string(sig::QurenFactory_GetDeviceList) + R"(# { "RetType<unsigned __int64>": ")" + c.count +
                  R"(" })");
    const std::vector<std::string> connected = TraceLines(text, sig::QurenFactory_CreateAndConnectFirstAttached);
    ASSERT_EQ(connected.size(), 2u) << text;
    EXPECT_EQ(ExitText(connected[1]), std::string(sig::QurenFactory_CreateAndConnectFirstAttached) +
                                          R"(# { "RetType<tav::api::PQuren>": ")" + held +
                                          R"(", "std::string": ")" + c.id + R"(" })");
}

INSTANTIATE_TEST_SUITE_P(QurenFactory, FirstAttachedTrace,
                         testing::Values(FirstAttachedCase{"EmptyList", true, "0", ""},
                                         FirstAttachedCase{"SimulatedDevice", false, "1", "QRN-SIM-0001"}),
                         [](const testing::TestParamInfo<FirstAttachedCase>& info) { return info.param.name; });

TEST(QurenFactory, RemoveQurenRemovesNothing)
{
    QurenFactory factory;
    PQuren a = factory.Create("[Quren3DScan]-(ABC)");
    const std::size_t size = QurenFactoryTools::Instance()->ListSize();
    EXPECT_FALSE(factory.RemoveQuren("ABC"));
    EXPECT_TRUE(static_cast<bool>(a));
    EXPECT_EQ(QurenFactoryTools::Instance()->ListSize(), size);

    // Held by another thread: true, once the lock is given back. The lock is
    // given back only after the call found it held, which it shows by handing
    // the wait to a task on a thread of its own; a lock given back after a
    // fixed time could be free again before a slow call looks at it.
    std::mutex& lock = QurenFactoryTools::Instance()->InternalLock;
    const std::set<pid_t> threads = quren_test::ThreadIds();
    lock.lock();
    std::future<bool> removed = std::async(std::launch::async, [&factory] { return factory.RemoveQuren("ABC"); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The caller's thread and the task's.
    while (ThreadsBesides(threads) < 2 && removed.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < until)
    {
    }
    lock.unlock();
    EXPECT_TRUE(removed.get());
    EXPECT_EQ(LiveDevices(), 1u);
}

} // namespace
