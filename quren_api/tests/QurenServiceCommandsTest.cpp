// Device service commands, acquisition and triggering against the simulated
// control service, and the raw command entry called from C.

#include <quren_api/Common/GlobalSynchronizationContext.h>
#include <quren_api/QurenAPI/Quren.h>
#include <quren_api/QurenAPI/QurenCommand.h>
#include <quren_api/QurenAPI/QurenDispatcher.h>
#include <quren_api/QurenAPI/QurenSynchronizationContext.h>
#include <quren_api/diagnostics/ApiCallTrace.h>

#include "FactoryFixture.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Declared with C linkage and defined outside this file, so the tests reach the raw command entry
// exactly as a C caller would; the tests below expect 0 when an answer was handed over, 1 when the
// time-out passed first and 2 when no service answered.
extern "C" int CallCommandEntryFromC(const char* request, uint32_t timeout, tav_command_answer_callback onAnswer,
                                     void* context);

namespace {

using namespace tav::api;
using quren_test::ServiceSimulator;

// A zero time-out, passed to every CreateAndConnect below.
const QurenTimeout kOnce(QurenTimeout::ZeroTimeout);

// The answers one call of the raw entry handed over.
struct Answers
{
    // Counts how often the callback ran; the tests expect 1 after an answer and 0 after a time-out
    // or with no service.
    int calls = 0;
    // Holds only the latest answer, because each callback replaces it.
    std::string bytes;
};

// Matches tav_command_answer_callback; context must point to an Answers that outlives the call.
int Collect(const char* answer, uint64_t length, void* context)
{
    Answers& answers = *static_cast<Answers*>(context);
    ++answers.calls;
    // Copies by length rather than as a C string, so the zero byte after the JSON text and any
    // binary tail behind it are kept.
    answers.bytes.assign(answer, static_cast<std::size_t>(length));
    return 0;
}

// What the console received since the last call.
class NewLines
{
public:
    // Keeps a reference, so the capture must outlive this object; every test declares the capture
    // first.
    explicit NewLines(const quren_test::LogCapture& capture) : capture(capture) {}
    std::string Next()
    {
        const std::string text = capture.Text();
        // The min keeps substr from throwing if the text is ever shorter than what was seen; then
        // the result is just empty.
        const std::string fresh = text.substr(std::min(seen, text.size()));
        // Moving the mark means the next call returns only text written after this one.
        seen = text.size();
        return fresh;
    }

private:
    const quren_test::LogCapture& capture;
    std::size_t seen = 0;
};

// Renders the request's params as one JSON line through the fixture, so the tests can compare it
// with a literal string.
std::string Params(const Json::Value& request)
{
    return quren_test::JsonLine(request["params"]);
}

// S1 is connected and S2 is created but never connected; each row checks the call's result, how
// many requests of its command reached the simulator, and whether a device error line appeared on
// the console.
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
    // Drains the setup's console output, so the first row sees only its own lines.
    console.Next();

    struct Row
    {
        const char* what;
        std::function<bool()> call;
        bool result;
        const char* command;
        // The number of requests this call must add at the simulator; 0 means the client refused
        // it without sending anything.
        std::size_t sent;
        // The device's error line, or empty for none at all.
        std::string error;
    };
    // The rows run in order and depend on one another: SaveLastOutput fails before
    // StartAcquisition and goes through after it. On the unconnected device only LockGUI and
    // UnlockGUI are still sent and answered true.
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
        // The counts are cumulative over the whole run, so the difference before and after
        // isolates this row.
        const std::size_t before = quren_test::CountOf(sim, row.command);
        EXPECT_EQ(row.call(), row.result);
        EXPECT_EQ(quren_test::CountOf(sim, row.command) - before, row.sent);
        const std::string lines = console.Next();
        // An empty error means no "Error in" may appear anywhere in this row's new console text.
        if (row.error.empty())
            EXPECT_EQ(lines.find("Error in"), std::string::npos) << lines;
        else
            EXPECT_NE(lines.find("Error in Quren Device: " + row.error), std::string::npos) << lines;
    }

    const std::vector<Json::Value> saved = quren_test::RequestsOf(sim, "SaveLastOutput");
    // Only one SaveLastOutput reached the service: the one before acquisition and the one on the
    // unconnected device were both refused by the client.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["hwid"].asString(), "S1");
    // The frame number goes out as the string "-1", and the options text is passed through
    // unchanged.
    EXPECT_EQ(Params(saved[0]), R"({"FilePath":"/data/last.ply","FrameID":"-1","Options":"opt=1;x"})");
    // Both GUI commands were sent for the never-connected S2 and carry its hardware id.
    for (const char* command : {"LockGUI", "UnlockGUI"})
    {
        const std::vector<Json::Value> sent = quren_test::RequestsOf(sim, command);
        ASSERT_EQ(sent.size(), 1u) << command;
        EXPECT_EQ(sent[0]["hwid"].asString(), "S2") << command;
    }
}

// Same devices but no scripted answers; each row also checks the scanner's acquisition flag
// afterwards. The rows show -7 for "not acquiring" and -6 for "not connected" as trigger results.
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
    // A stop while stopped and a second start both return true without sending anything. The
    // unconnected rows act on the idle device, so the scanner's flag stays true until the last
    // row.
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
        // The qualified call reads the base class's isAcquiring, bypassing any override in the
        // scanner's own class.
        EXPECT_EQ(scanner->QurenInterface::isAcquiring(), row.acquiring);
    }
    const std::vector<Json::Value> triggers = quren_test::RequestsOf(sim, "TriggerFrame");
    // Three triggers were sent (plain, both waits, image); the one before start and the
    // unconnected one never left the client.
    ASSERT_EQ(triggers.size(), 3u);
    // The command layer's int call carries its out value, -1, as "int".
    EXPECT_EQ(Params(triggers[0]), R"({"CustomMessage":"","WaitForAccept":"0","WaitForGrabbingEnd":"0","int":-1})");
    EXPECT_EQ(Params(triggers[1]),
              R"({"CustomMessage":"note","WaitForAccept":"1","WaitForGrabbingEnd":"1","int":-1})");
    // TriggerImage(true) goes out as a TriggerFrame that waits for accept but not for the end of
    // grabbing.
    EXPECT_EQ(Params(triggers[2]), R"({"CustomMessage":"","WaitForAccept":"1","WaitForGrabbingEnd":"0","int":-1})");
    for (const Json::Value& trigger : triggers)
        EXPECT_EQ(trigger["hwid"].asString(), "S1");
}

// StopAcquisition is scripted to answer false, and TriggerFrame to carry an error next to the
// value 4.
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
    // An answer with an error gives -1; its value 4 is ignored and the method wrapper logs the
    // error text.
    EXPECT_EQ(scanner->TriggerFrame(false, false, ""), -1);
    EXPECT_NE(capture.Text().find("Method wrapper for command TriggerFrame error: trigger refused"),
              std::string::npos);
    // A failed stop keeps the flag.
    EXPECT_FALSE(scanner->StopAcquisition());
    EXPECT_TRUE(scanner->QurenInterface::isAcquiring());
}

// A start answered false leaves the flag clear, so the following trigger is refused by the client
// with -7.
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
    // Runs on its own thread, so the test can kill the service while the trigger call blocks.
    std::future<int> trigger = std::async(std::launch::async, [&] { return scanner->TriggerFrame(true, true, ""); });
    // The request has arrived; its answer is held back.
    const auto arrived = [&] {
        // Polls the simulator's request log every 20 ms, for up to 30 s, until the TriggerFrame
        // has arrived.
        for (const Json::Value& request : sim.Events("request"))
            if (request["command"].asString() == "TriggerFrame")
                return true;
        return false;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!arrived() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(arrived());
    // Kills the service outright while its answer is still held back.
    sim.Stop(SIGKILL);
    // Watchdog: the client looks at the service once a second.
    if (trigger.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    {
        ADD_FAILURE() << "the trigger still waits a minute after the service died";
        // Ends the process at once without running destructors, because destroying a std::async
        // future blocks until the still-hung call returns.
        std::_Exit(1);
    }
    // The dead service is reported as -1, the same as a refused answer.
    EXPECT_EQ(trigger.get(), -1);
}

// --- the raw command entry -------------------------------------------------------------------

TEST(QurenCommandEntry, AnswersAsReceived)
{
    // The raw entry takes request JSON and hands the whole answer, as bytes, to Collect.
    const std::string dir = quren_test::ScratchFolder();
    ServiceSimulator sim(dir);
    // The "Late" command is scripted to answer only after 4000 ms, for the time-out case at the
    // end.
    ASSERT_TRUE(sim.Start({"--devices", quren_test::WriteDevices(dir, {{"S1"}})},
                          R"({"Late": {"error": "", "value": "late", "delay_ms": 4000}})"));

    // An answer with a binary tail arrives whole: a 4 x 3 map.
    const std::string size = R"({"request": {"commandName": "Resolution", "mode": "set",)"
                             R"( "params": {"HardwareIdentification": "S1", "Width": 4, "Height": 3}}})";
    Answers answers;
    // Setting the resolution to 4 x 3 first gives the map 12 points, for which the test expects a
    // 144-byte blob.
    ASSERT_EQ(CallCommandEntryFromC(size.c_str(), 10000, &Collect, &answers), 0);
    const std::string map =
        R"({"request": {"commandName": "ReprojectionMap", "params": {"HardwareIdentification": "S1"}, "mode": "get"}})";
    answers = Answers();
    EXPECT_EQ(CallCommandEntryFromC(map.c_str(), 600000, &Collect, &answers), 0);
    EXPECT_EQ(answers.calls, 1);
    std::vector<Json::Value> sent = sim.Events("answer");
    // The simulator logged two answers: the one to the resolution set and the one to the map.
    ASSERT_EQ(sent.size(), 2u);
    const std::string json = sent[1]["text"].asString();
    EXPECT_NE(json.find("\"blob_size\": 144"), std::string::npos) << json;
    EXPECT_EQ(answers.bytes.size(), sent[1]["length"].asUInt64());
    // Answer layout: the JSON text, one zero byte, then blob_size bytes; with a 144-byte blob that
    // is the text length plus 145.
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
    // The third request overall, after Resolution and ReprojectionMap.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2]["text"].asString(), std::string(echo));
    EXPECT_EQ(requests[2]["length"].asUInt64(), std::string(echo).size());
    // The service's error texts reach the caller like any answer.
    EXPECT_NE(answers.bytes.find("\"v\""), std::string::npos) << answers.bytes;
    answers = Answers();
    // Calls the C function directly; an unknown command still returns 0, and the service's error
    // text arrives as the answer.
    EXPECT_EQ(tav_command_execute(R"({"request": {"commandName": "NoSuchCommand"}})", 0, 10000, &Collect, &answers),
              0);
    EXPECT_EQ(answers.calls, 1);
    EXPECT_NE(answers.bytes.find("unknown command: NoSuchCommand"), std::string::npos) << answers.bytes;

    // An answer later than the time-out: 1 and no answer handed over.
    answers = Answers();
    // A 300 ms time-out against the 4000 ms delay: the entry returns 1 and the callback never
    // runs.
    EXPECT_EQ(tav_command_execute(R"({"request": {"commandName": "Late"}})", 0, 300, &Collect, &answers), 1);
    EXPECT_EQ(answers.calls, 0);
    // The next call connects again.
    EXPECT_EQ(CallCommandEntryFromC(echo, 10000, &Collect, &answers), 0);
    EXPECT_EQ(answers.calls, 1);
}

// No simulator is started here: both calls return 2 and the callback never runs.
TEST(QurenCommandEntry, NoServiceNoAnswer)
{
    Answers answers;
    EXPECT_EQ(tav_command_execute(nullptr, 0, 1000, &Collect, &answers), 2);
    EXPECT_EQ(CallCommandEntryFromC(R"({"request": {"commandName": "Echo"}})", 1000, &Collect, &answers), 2);
    EXPECT_EQ(answers.calls, 0);
}

// --- factory services against the service -----------------------------------------------------

TEST(QurenFactoryServiceCommands, AgainstTheService)
{
    const std::string dir = quren_test::ScratchFolder();
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start({"--devices", quren_test::WriteDevices(dir, {{"S1"}})}));
    QurenFactory factory;
    EXPECT_TRUE(factory.isQurenControlRunning());
    // The versions the simulator reports.
    EXPECT_EQ(factory.GetAPIVersion(), "1.11.1");
    EXPECT_EQ(factory.GetQurenControlVersion(), "1.11.1-sim");
    EXPECT_TRUE(factory.CancelMaintenance());
    EXPECT_TRUE(factory.Reboot("S1"));
    EXPECT_TRUE(factory.MinimizeQurenControl());
    const QurenMaintenanceResults done = factory.StartMaintenance("S1");
    EXPECT_EQ(static_cast<int>(done.Status), 0);
    EXPECT_EQ(done.Label, "Maintenance done");
    EXPECT_EQ(done.Message, "Device S1 checked");

    // The two commands name the device differently.
    std::map<std::string, std::string> params;
    for (const Json::Value& request : sim.Events("request"))
    {
        const Json::Value text = quren_test::ParseJsonText(request["text"].asString());
        params[request["command"].asString()] = quren_test::JsonLine(text["request"]["params"]);
    }
    EXPECT_EQ(params["StartMaintenance"], R"({"HardwareIdentification":"S1"})");
    EXPECT_EQ(params["RebootDevice"], R"({"HWIdentification":"S1"})");

    // The probe follows the service down and up again, and a killed one.
    sim.Stop();
    EXPECT_FALSE(factory.isQurenControlRunning());
    // One call while it is down lets the client notice the loss at once.
    EXPECT_EQ(factory.GetQurenControlVersion(), "");
    ASSERT_TRUE(sim.Start({"--devices", quren_test::WriteDevices(dir, {{"S1"}})}));
    EXPECT_TRUE(factory.isQurenControlRunning());
    // A killed service is noticed as well.
    sim.Stop(SIGKILL);
    EXPECT_FALSE(factory.isQurenControlRunning());
}

// Each row starts a fresh simulator with one scripted StartMaintenance answer and checks how the
// factory maps it into QurenMaintenanceResults.
TEST(QurenFactoryServiceCommands, MaintenanceAnswers)
{
    struct Row
    {
        const char* what;
        std::string answers;
        int status;
        std::string statusText; // empty: not checked
        int labelCode;
        std::string label;
        std::string message;
        std::string texture;
    };
    // A real error gives fixed fallback values (status 100, label code 19). An error text of "no
    // error" is treated as no error, so the third row keeps the value's Label. Status 7 has no
    // name and converts to "NoValue".
    const Row rows[] = {
        {"an error answer", R"({"StartMaintenance": {"error": "device busy", "value": {"Status": 0}}})", 100, "", 19,
         "Unknown error!", "Communication channels not working", ""},
        {"an unnamed status",
         R"({"StartMaintenance": {"error": "", "value": {"Status": 7, "LabelCode": 3, "Label": "L",)"
         R"( "Message": "M", "TexturePath": "/t.png"}}})",
         7, "NoValue", 3, "L", "M", "/t.png"},
        {"no status", R"({"StartMaintenance": {"error": "no error", "value": {"Label": "only"}}})", 0, "", 0, "only",
         "", ""},
    };
    const std::string dir = quren_test::ScratchFolder();
    QurenFactory factory;
    // Numbers the folders 1, 2, 3, so each simulator gets a directory of its own.
    int run = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const std::string folder = dir + "/" + std::to_string(++run);
        std::filesystem::create_directories(folder);
        ServiceSimulator sim(folder);
        // Started without a device list; only the scripted answer matters here.
        ASSERT_TRUE(sim.Start({}, row.answers));
        const QurenMaintenanceResults results = factory.StartMaintenance("S1");
        EXPECT_EQ(static_cast<int>(results.Status), row.status);
        if (!row.statusText.empty())
        {
            // Uses Status's conversion to std::string.
            EXPECT_EQ(static_cast<std::string>(results.Status), row.statusText);
        }
        EXPECT_EQ(results.LabelCode, row.labelCode);
        EXPECT_EQ(results.Label, row.label);
        EXPECT_EQ(results.Message, row.message);
        EXPECT_EQ(results.TexturePath, row.texture);
        sim.Stop();
        // Noticed while down, so that the next service is reached at once.
        EXPECT_EQ(factory.GetQurenControlVersion(), "");
    }
}

// A context with a worker thread of its own that counts its Init and Release
// calls and deletes itself on Release, as the built-in one does.
std::atomic<int> contextInits[2];
// Global and indexed by slot, so the counts can still be read after a context has deleted itself.
std::atomic<int> contextReleases[2];

// Runs posted tasks in order on one worker thread that it names; Release stops the worker and
// frees the object.
class CountingContext : public QurenSynchronizationContext
{
public:
    explicit CountingContext(int slot) : slot(slot) {}
    // Tasks posted before Init wait in the queue until this worker starts.
    void Init() override
    {
        ++contextInits[slot];
        worker = std::thread([this] {
            pthread_setname_np(pthread_self(), "Counting ctx");
            std::unique_lock<std::mutex> lock(mutex);
            for (;;)
            {
                // Wakes for a task or for the stop; the loop returns only once the queue is empty,
                // so tasks queued before Release still run.
                wake.wait(lock, [this] { return stopping || !tasks.empty(); });
                if (tasks.empty())
                    return;
                std::function<void()> task = std::move(tasks.front());
                tasks.pop_front();
                // Runs the task unlocked, so Post from the task itself or from another thread does
                // not deadlock.
                lock.unlock();
                task();
                lock.lock();
            }
        });
    }
    // Joins the worker, then deletes the object, so the context must come from new and must not be
    // touched after this call.
    void Release() override
    {
        ++contextReleases[slot];
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (worker.joinable())
            worker.join();
        delete this;
    }
    // The first argument is ignored.
    void Post(const char*, std::function<void()> task) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            tasks.push_back(std::move(task));
        }
        wake.notify_all();
    }

private:
    // Chooses which pair of counters this context updates.
    const int slot;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    std::thread worker;
};

TEST(QurenFactoryServiceCommands, SynchronizationContext)
{
    const std::string dir = quren_test::ScratchFolder();
    quren_test::LogCapture capture(dir + "/console.txt");
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start({"--devices", quren_test::WriteDevices(dir, {{"S1"}}), "--frame-size", "4x3"}));
    QurenFactory factory;
    // The first factory switched the trace off: no trace configuration here.
    tav::diag::api::EnableApiCallTrace();
    QurenSynchronizationContext* const builtIn = GetGlobalSynchronizationContext();
    // The built-in context is a QurenDispatcher.
    ASSERT_NE(dynamic_cast<QurenDispatcher*>(builtIn), nullptr);

    // A null context is refused: the global one stays the same, and the logged trace carries
    // "empty" as its message.
    EXPECT_FALSE(factory.SetSynchronizationContext(nullptr));
    EXPECT_EQ(GetGlobalSynchronizationContext(), builtIn);
    std::string text = capture.Text();
    EXPECT_NE(text.find("QurenSynchronizationContext is null."), std::string::npos) << text;
    EXPECT_NE(text.find("\"CustomMessage\": \"empty\""), std::string::npos) << text;

    // Created with new because Release deletes them; once a context is accepted it is owned
    // through Init and Release.
    auto* first = new CountingContext(0);
    auto* second = new CountingContext(1);
    {
        // Any living device object, connected or not, keeps the context.
        PQuren device = factory.Create();
        QurenFactory other;
        // The setting is global, so a second factory is refused too while any device object lives;
        // the first context is never initialised.
        EXPECT_FALSE(other.SetSynchronizationContext(first));
        EXPECT_EQ(GetGlobalSynchronizationContext(), builtIn);
        EXPECT_EQ(contextInits[0], 0);
        EXPECT_NE(capture.Text().find("\"CustomMessage\": \"too late, device is connected\""), std::string::npos);
    }
    // Accepted once the device is gone: its Init runs exactly once.
    EXPECT_TRUE(factory.SetSynchronizationContext(first));
    EXPECT_EQ(GetGlobalSynchronizationContext(), first);
    EXPECT_EQ(contextInits[0], 1);
    // Replacing a context releases (and so deletes) the old one before the new one is used.
    EXPECT_TRUE(factory.SetSynchronizationContext(second));
    EXPECT_EQ(contextReleases[0], 1);
    EXPECT_EQ(contextInits[1], 1);
    EXPECT_EQ(contextReleases[1], 0);

    // Frames now reach their callback on the new context's thread.
    PQuren scanner = factory.CreateAndConnect("S1", kOnce);
    ASSERT_TRUE(scanner);
    ASSERT_TRUE(scanner->StartAcquisition());
    std::mutex mutex;
    std::vector<std::string> threads;
    // Records the name of the thread each frame callback runs on.
    ASSERT_TRUE(scanner->EnableAsyncGetFrame([&](std::shared_ptr<Frame>) {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::lock_guard<std::mutex> lock(mutex);
        threads.push_back(name);
    }));
    // A positive result is the frame key of a trigger that was accepted.
    ASSERT_GT(scanner->TriggerFrame(false, false, ""), 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Waits up to 30 s for the first callback, checking every 10 ms.
            if (!threads.empty() || std::chrono::steady_clock::now() > until)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(scanner->DisableAsyncGetFrame());
    scanner.Reset();
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_FALSE(threads.empty());
    // The callback ran on the worker of the second context; the name fits the 16-byte Linux limit
    // for thread names.
    EXPECT_EQ(threads[0], "Counting ctx");
}

} // namespace
