// Device service commands, acquisition and triggering against the simulated
// control service, and the raw command entry called from C.

#include <quren_api/QurenAPI/Quren.h>
#include <quren_api/QurenAPI/QurenCommand.h>
#include <quren_api/diagnostics/ApiCallTrace.h>

#include "FactoryFixture.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

extern "C" int CallCommandEntryFromC(const char* request, uint32_t timeout, tav_command_answer_callback onAnswer,
                                     void* context);

namespace {

using namespace tav::api;
using quren_test::ServiceSimulator;

const QurenTimeout kOnce(QurenTimeout::ZeroTimeout);

// The answers one call of the raw entry handed over.
struct Answers
{
    int calls = 0;
    std::string bytes;
};

int Collect(const char* answer, uint64_t length, void* context)
{
    Answers& answers = *static_cast<Answers*>(context);
    ++answers.calls;
    answers.bytes.assign(answer, static_cast<std::size_t>(length));
    return 0;
}

// What the console received since the last call.
class NewLines
{
public:
    explicit NewLines(const quren_test::LogCapture& capture) : capture(capture) {}
    std::string Next()
    {
        const std::string text = capture.Text();
        const std::string fresh = text.substr(std::min(seen, text.size()));
        seen = text.size();
        return fresh;
    }

private:
    const quren_test::LogCapture& capture;
    std::size_t seen = 0;
};

std::string Params(const Json::Value& request)
{
    return quren_test::JsonLine(request["params"]);
}

TEST(QurenServiceCommands, ChecksAndParameters)
{
    const std::string dir = quren_test::ScratchFolder();
    quren_test::LogCapture capture(dir + "/console.txt");
    NewLines console(capture);
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start({"--devices", quren_test::WriteDevices(dir, {{"S1"}, {"S2"}})},
                          R"({"SaveSettings": {"error": "", "value": false}})"));
    QurenFactory factory;
    PQuren scanner = factory.CreateAndConnect("S1", kOnce);
    ASSERT_TRUE(scanner);
    PQuren idle = factory.Create("[Quren3DScan]-(S2)");
    ASSERT_TRUE(idle);
    console.Next();

    struct Row
    {
        const char* what;
        std::function<bool()> call;
        bool result;
        const char* command;
        std::size_t sent;
        // The device's error line, or empty for none at all.
        std::string error;
    };
    const Row rows[] = {
        {"output while not acquiring", [&] { return scanner->SaveLastOutput("/data/a.ply", 3, ""); }, false,
         "SaveLastOutput", 0, "Quren is not in acquisition mode"},
        {"start", [&] { return scanner->StartAcquisition(); }, true, "StartAcquisition", 1, ""},
        {"output of frame -1", [&] { return scanner->SaveLastOutput("/data/last.ply", -1, "opt=1;x"); }, true,
         "SaveLastOutput", 1, ""},
        {"settings answered false", [&] { return scanner->SaveSettings(); }, false, "SaveSettings", 1, ""},
        {"preset", [&] { return scanner->ResetActivePreset(); }, true, "ResetActivePreset", 1, ""},
        {"unconnected output", [&] { return idle->SaveLastOutput("/data/b.ply", 1, ""); }, false, "SaveLastOutput", 0,
         "Quren is not connected"},
        {"unconnected settings", [&] { return idle->SaveSettings(); }, false, "SaveSettings", 0,
         "Quren is not connected"},
        {"unconnected preset", [&] { return idle->ResetActivePreset(); }, false, "ResetActivePreset", 0,
         "Quren is not connected"},
        {"unconnected lock", [&] { return idle->LockGUI(); }, true, "LockGUI", 1, ""},
        {"unconnected unlock", [&] { return idle->UnlockGUI(); }, true, "UnlockGUI", 1, ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const std::size_t before = quren_test::CountOf(sim, row.command);
        EXPECT_EQ(row.call(), row.result);
        EXPECT_EQ(quren_test::CountOf(sim, row.command) - before, row.sent);
        const std::string lines = console.Next();
        if (row.error.empty())
            EXPECT_EQ(lines.find("Error in"), std::string::npos) << lines;
        else
            EXPECT_NE(lines.find("Error in Quren Device: " + row.error), std::string::npos) << lines;
    }

    const std::vector<Json::Value> saved = quren_test::RequestsOf(sim, "SaveLastOutput");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["hwid"].asString(), "S1");
    EXPECT_EQ(Params(saved[0]), R"({"FilePath":"/data/last.ply","FrameID":"-1","Options":"opt=1;x"})");
    for (const char* command : {"LockGUI", "UnlockGUI"})
    {
        const std::vector<Json::Value> sent = quren_test::RequestsOf(sim, command);
        ASSERT_EQ(sent.size(), 1u) << command;
        EXPECT_EQ(sent[0]["hwid"].asString(), "S2") << command;
    }
}

TEST(QurenServiceCommands, AcquisitionAndTrigger)
{
    const std::string dir = quren_test::ScratchFolder();
    quren_test::LogCapture capture(dir + "/console.txt");
    NewLines console(capture);
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start({"--devices", quren_test::WriteDevices(dir, {{"S1"}, {"S2"}})}));
    QurenFactory factory;
    PQuren scanner = factory.CreateAndConnect("S1", kOnce);
    ASSERT_TRUE(scanner);
    PQuren idle = factory.Create("[Quren3DScan]-(S2)");
    console.Next();

    struct Row
    {
        const char* what;
        std::function<int()> call;
        int result;
        const char* command;
        std::size_t sent;
        std::string error;
        // The scanner's flag afterwards.
        bool acquiring;
    };
    const Row rows[] = {
        {"trigger before start", [&] { return scanner->TriggerFrame(false, false, ""); }, -7, "TriggerFrame", 0,
         "Quren is not in acquisition mode", false},
        {"stop while stopped", [&] { return int(scanner->StopAcquisition()); }, 1, "StopAcquisition", 0, "", false},
        {"start", [&] { return int(scanner->StartAcquisition()); }, 1, "StartAcquisition", 1, "", true},
        {"second start", [&] { return int(scanner->StartAcquisition()); }, 1, "StartAcquisition", 0, "", true},
        // Frame keys run 1, 2, ...: the answer is the key.
        {"trigger", [&] { return scanner->TriggerFrame(false, false, ""); }, 1, "TriggerFrame", 1, "", true},
        {"trigger with both waits", [&] { return scanner->TriggerFrame(true, true, "note"); }, 2, "TriggerFrame", 1,
         "", true},
        {"image trigger", [&] { return scanner->TriggerImage(true); }, 3, "TriggerFrame", 1, "", true},
        {"unconnected trigger", [&] { return idle->TriggerFrame(false, false, ""); }, -6, "TriggerFrame", 0,
         "Quren is not connected", true},
        {"unconnected start", [&] { return int(idle->StartAcquisition()); }, 0, "StartAcquisition", 0,
         "Quren is not connected", true},
        {"stop", [&] { return int(scanner->StopAcquisition()); }, 1, "StopAcquisition", 1, "", false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const std::size_t before = quren_test::CountOf(sim, row.command);
        EXPECT_EQ(row.call(), row.result);
        EXPECT_EQ(quren_test::CountOf(sim, row.command) - before, row.sent);
        const std::string lines = console.Next();
        if (row.error.empty())
            EXPECT_EQ(lines.find("Error in"), std::string::npos) << lines;
        else
            EXPECT_NE(lines.find("Error in Quren Device: " + row.error), std::string::npos) << lines;
        EXPECT_EQ(scanner->QurenInterface::isAcquiring(), row.acquiring);
    }
    const std::vector<Json::Value> triggers = quren_test::RequestsOf(sim, "TriggerFrame");
    ASSERT_EQ(triggers.size(), 3u);
    // The command layer's int call carries its out value, -1, as "int".
    EXPECT_EQ(Params(triggers[0]), R"({"CustomMessage":"","WaitForAccept":"0","WaitForGrabbingEnd":"0","int":-1})");
    EXPECT_EQ(Params(triggers[1]),
              R"({"CustomMessage":"note","WaitForAccept":"1","WaitForGrabbingEnd":"1","int":-1})");
    EXPECT_EQ(Params(triggers[2]), R"({"CustomMessage":"","WaitForAccept":"1","WaitForGrabbingEnd":"0","int":-1})");
    for (const Json::Value& trigger : triggers)
        EXPECT_EQ(trigger["hwid"].asString(), "S1");
}

TEST(QurenServiceCommands, RefusedAnswers)
{
    const std::string dir = quren_test::ScratchFolder();
    quren_test::LogCapture capture(dir + "/console.txt");
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start({"--devices", quren_test::WriteDevices(dir, {{"S1"}})},
                          R"({"StopAcquisition": {"error": "", "value": false},
                              "TriggerFrame": {"error": "trigger refused", "value": 4}})"));
    QurenFactory factory;
    PQuren scanner = factory.CreateAndConnect("S1", kOnce);
    ASSERT_TRUE(scanner);
    ASSERT_TRUE(scanner->StartAcquisition());
    EXPECT_EQ(scanner->TriggerFrame(false, false, ""), -1);
    EXPECT_NE(capture.Text().find("Method wrapper for command TriggerFrame error: trigger refused"),
              std::string::npos);
    // A failed stop keeps the flag.
    EXPECT_FALSE(scanner->StopAcquisition());
    EXPECT_TRUE(scanner->QurenInterface::isAcquiring());
}

TEST(QurenServiceCommands, AFailedStartClearsTheFlag)
{
    const std::string dir = quren_test::ScratchFolder();
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start({"--devices", quren_test::WriteDevices(dir, {{"S1"}})},
                          R"({"StartAcquisition": {"error": "", "value": false}})"));
    QurenFactory factory;
    PQuren scanner = factory.CreateAndConnect("S1", kOnce);
    ASSERT_TRUE(scanner);
    EXPECT_FALSE(scanner->StartAcquisition());
    EXPECT_FALSE(scanner->QurenInterface::isAcquiring());
    EXPECT_EQ(scanner->TriggerFrame(false, false, ""), -7);
}

// A waiting trigger whose service dies: the client's wait notices the dead
// service instead of waiting out the long time-out.
TEST(QurenServiceCommands, AWaitingTriggerEndsWhenTheServiceDies)
{
    const std::string dir = quren_test::ScratchFolder();
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start({"--devices", quren_test::WriteDevices(dir, {{"S1"}})},
                          R"({"TriggerFrame": {"error": "", "value": 9, "delay_ms": 600000}})"));
    QurenFactory factory;
    PQuren scanner = factory.CreateAndConnect("S1", kOnce);
    ASSERT_TRUE(scanner);
    ASSERT_TRUE(scanner->StartAcquisition());
    std::future<int> trigger = std::async(std::launch::async, [&] { return scanner->TriggerFrame(true, true, ""); });
    // The request has arrived; its answer is held back.
    const auto arrived = [&] {
        for (const Json::Value& request : sim.Events("request"))
            if (request["command"].asString() == "TriggerFrame")
                return true;
        return false;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!arrived() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(arrived());
    sim.Stop(SIGKILL);
    // Watchdog: the client looks at the service once a second.
    if (trigger.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    {
        ADD_FAILURE() << "the trigger still waits a minute after the service died";
        std::_Exit(1);
    }
    EXPECT_EQ(trigger.get(), -1);
}

// --- the raw command entry -------------------------------------------------------------------

TEST(QurenCommandEntry, AnswersAsReceived)
{
    const std::string dir = quren_test::ScratchFolder();
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start({"--devices", quren_test::WriteDevices(dir, {{"S1"}})},
                          R"({"Late": {"error": "", "value": "late", "delay_ms": 4000}})"));

    // An answer with a binary tail arrives whole: a 4 x 3 map.
    const std::string size = R"({"request": {"commandName": "Resolution", "mode": "set",)"
                             R"( "params": {"HardwareIdentification": "S1", "Width": 4, "Height": 3}}})";
    Answers answers;
    ASSERT_EQ(CallCommandEntryFromC(size.c_str(), 10000, &Collect, &answers), 0);
    const std::string map =
        R"({"request": {"commandName": "ReprojectionMap", "params": {"HardwareIdentification": "S1"}, "mode": "get"}})";
    answers = Answers();
    EXPECT_EQ(CallCommandEntryFromC(map.c_str(), 600000, &Collect, &answers), 0);
    EXPECT_EQ(answers.calls, 1);
    std::vector<Json::Value> sent = sim.Events("answer");
    ASSERT_EQ(sent.size(), 2u);
    const std::string json = sent[1]["text"].asString();
    EXPECT_NE(json.find("\"blob_size\": 144"), std::string::npos) << json;
    EXPECT_EQ(answers.bytes.size(), sent[1]["length"].asUInt64());
    EXPECT_EQ(answers.bytes.size(), json.size() + 1 + 144);
    EXPECT_EQ(answers.bytes.substr(0, json.size()), json);
    EXPECT_EQ(answers.bytes[json.size()], '\0');
    EXPECT_NE(json.find("\"error\""), std::string::npos) << json;

    // Only the text up to the zero byte is sent.
    const char echo[] = "{\"request\": {\"commandName\": \"Echo\", \"params\": {\"k\": \"v\"}}}\0{\"spare\": 1}";
    answers = Answers();
    EXPECT_EQ(CallCommandEntryFromC(echo, 10000, &Collect, &answers), 0);
    EXPECT_EQ(answers.calls, 1);
    std::vector<Json::Value> requests = sim.Events("request");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2]["text"].asString(), std::string(echo));
    EXPECT_EQ(requests[2]["length"].asUInt64(), std::string(echo).size());
    // The service's error texts reach the caller like any answer.
    EXPECT_NE(answers.bytes.find("\"v\""), std::string::npos) << answers.bytes;
    answers = Answers();
    EXPECT_EQ(tav_command_execute(R"({"request": {"commandName": "NoSuchCommand"}})", 0, 10000, &Collect, &answers),
              0);
    EXPECT_EQ(answers.calls, 1);
    EXPECT_NE(answers.bytes.find("unknown command: NoSuchCommand"), std::string::npos) << answers.bytes;

    // An answer later than the time-out: 1 and no answer handed over.
    answers = Answers();
    EXPECT_EQ(tav_command_execute(R"({"request": {"commandName": "Late"}})", 0, 300, &Collect, &answers), 1);
    EXPECT_EQ(answers.calls, 0);
    // The next call connects again.
    EXPECT_EQ(CallCommandEntryFromC(echo, 10000, &Collect, &answers), 0);
    EXPECT_EQ(answers.calls, 1);
}

TEST(QurenCommandEntry, NoServiceNoAnswer)
{
    Answers answers;
    EXPECT_EQ(tav_command_execute(nullptr, 0, 1000, &Collect, &answers), 2);
    EXPECT_EQ(CallCommandEntryFromC(R"({"request": {"commandName": "Echo"}})", 1000, &Collect, &answers), 2);
    EXPECT_EQ(answers.calls, 0);
}

} // namespace
