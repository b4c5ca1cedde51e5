// The device wrapper against the simulated control service: every way to
// connect, the file cameras it attaches and detaches (read from the service's
// request log), the bounded file-camera connection, the static queries, and
// the connection watch, also when its callback stops or destroys the wrapper.

#include "TestUtil.h"
#include <tavtools/QurenDevice.h>

#include <quren_api/QurenAPI/Quren.h>
#include <quren_api/tests/FactoryFixture.h>
#include <quren_api/tests/ThreadList.h>

#include <gtest/gtest.h>

#include <TestWaits.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using tav_tools::QurenDevice;
using tavtools_test::LogCapture;
using tavtools_test::LogLine;
using quren_test::ServiceSimulator;
using Type = utils::LogEntry::Type;

// Source tag of every line the wrapper logs; `Warn` and the other expected lines compare against
// it, so a line logged under another source fails the equality checks.
const char* const SOURCE = "QurenDevice";

// Ends the process when a body hangs: a hang must fail the test, not the run.
class Watchdog
{
public:
    // The thread waits on the condition variable for at most `seconds`. The predicate re-checks
    // `m_finished`, so a spurious wakeup does not end the wait early. If time runs out while
    // `m_finished` is still false, it aborts the whole process.
    explicit Watchdog(int seconds)
        : m_thread([this, seconds]() {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this]() { return m_finished; }))
              {
                  std::cerr << "watchdog: the test hung" << std::endl;
                  std::abort();
              }
          })
    {
    }
    // The flag is set under the lock before notifying, so the waiting thread cannot check the
    // predicate, miss the notification and sleep the full time. A `Watchdog` declared first in a
    // test is destroyed last, so it also guards the destructors of devices and simulators declared
    // after it.
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    // Declared last on purpose: members are built in declaration order, so the mutex, condition
    // variable and flag exist before this thread starts using them.
    std::thread m_thread;
};

// Polls every 10 ms until `condition` holds or the deadline passes. It reports the limit in
// milliseconds (the default 60 s gives 60000) and returns false so the caller's ASSERT or EXPECT
// fails. The condition is checked before the deadline, so one that already holds returns true at
// once.
[[nodiscard]] bool WaitFor(const std::function<bool()>& condition, int seconds = 60,
                           test_waits::Place where = {})
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > until)
        {
            test_waits::RanOut(where, seconds * 1000LL);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Threads of this process named as the connection watch names its thread.
size_t WatchThreads()
{
    // Tests treat a count of zero as proof that every watch thread has ended, whether it ended by
    // itself, by Disconnect or by destruction.
    return quren_test::ThreadsNamed("CallbackTimer_t").size();
}

// A parameter of a logged request as text, whatever form the log gives it.
std::string Param(const Json::Value& request, const std::string& name)
{
    // A string parameter comes back as is, and an object with a string `text` member gives that
    // member. Anything else comes back as styled JSON, which will not equal a plain expected text.
    const Json::Value& value = request["params"][name];
    if (value.isString())
        return value.asString();
    if (value.isObject() && value["text"].isString())
        return value["text"].asString();
    return value.toStyledString();
}

// Collects `img_0`, `img_1`, … and stops at the first missing index: `img_0`, `img_1`, `img_3`
// yields two images.
std::vector<std::string> Images(const Json::Value& request)
{
    std::vector<std::string> images;
    for (int i = 0; request["params"].isMember("img_" + std::to_string(i)); ++i)
        images.push_back(Param(request, "img_" + std::to_string(i)));
    return images;
}

// Builds the expected warning with this wrapper's source tag.
LogLine Warn(const std::string& text)
{
    return {Type::Warning, text, SOURCE};
}

// An entry of the device list fixture.
Json::Value Entry(const std::string& id, bool attached, bool ready)
{
    // The attached flag goes through the fixture's own entry builder; readiness is then
    // overwritten directly in the resulting JSON.
    quren_test::DeviceEntry device;
    device.id = id;
    device.attached = attached;
    Json::Value entry = quren_test::EntryJson(device);
    entry["Status"]["Ready"] = ready;
    return entry;
}

// The array is written as one JSON line to `devices.json`; the returned path is what the
// simulator's `--devices` option receives.
std::string WriteList(const std::string& dir, const std::vector<Json::Value>& entries)
{
    Json::Value list(Json::arrayValue);
    for (const Json::Value& entry : entries)
        list.append(entry);
    const std::string path = dir + "/devices.json";
    quren_test::WriteFile(path, quren_test::JsonLine(list));
    return path;
}

// The identifications of the service's list, read by a factory of the test.
std::vector<std::string> Listed()
{
    // A new factory on each call, so the result reflects the service's list at that moment,
    // duplicates included.
    tav::api::QurenFactory factory;
    std::vector<std::string> ids;
    for (const tav::api::QurenDeviceInformation& entry : factory.GetDeviceList(false))
        ids.push_back(entry.HWIdentification);
    return ids;
}

bool Contains(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(DeviceWrapper, ConnectionsByType)
{
    const std::string dir = quren_test::ScratchFolder();
    const std::string file = dir + "/frame.dat";
    const std::string folder = dir + "/set";
    std::filesystem::create_directories(folder);
    quren_test::WriteRecordedFrame(file, 1, 12);
    quren_test::WriteRecordedFrame(folder + "/a.dat", 2, 12);
    const std::string missing = dir + "/missing.dat";
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start({"--devices", WriteList(dir, {Entry("HW-READY", true, true),
                                                         Entry("HW-NOTREADY", true, false)})}));

    struct Row
    {
        const char* name;
        QurenDevice::Type type;
        std::vector<std::string> ids;
        bool connected;
        std::vector<LogLine> lines;
    };
    // Only a connection requested as a file camera detaches its camera; one
    // opened through Auto stays attached.
    size_t listed = 2;
    const LogLine notCreated = Warn("Quren device cannot be created.");
    const std::vector<Row> rows = {
        {"hardware, listed and ready", QurenDevice::Type::Hardware, {"HW-READY"}, true, {}},
        {"hardware, not listed",
         QurenDevice::Type::Hardware,
         {"HW-NONE"},
         false,
         {Warn("Quren error: Device 'HW-NONE' not detected by Quren Control."), notCreated}},
        {"hardware, not ready",
         QurenDevice::Type::Hardware,
         {"HW-NOTREADY"},
         false,
         {Warn("Quren error: Device 'HW-NOTREADY' is not ready. Can not connect."), notCreated}},
        {"auto, existing file", QurenDevice::Type::Auto, {file}, true, {}},
        {"auto, folder", QurenDevice::Type::Auto, {folder}, true, {}},
        {"auto, empty text", QurenDevice::Type::Auto, {""}, false, {Warn("File camera is not available."), notCreated}},
        {"auto, names nothing",
         QurenDevice::Type::Auto,
         {"no-such-device"},
         false,
         {Warn("Quren error: Device 'no-such-device' not detected by Quren Control."), notCreated}},
        {"file camera, one file missing",
         QurenDevice::Type::FileCamera,
         {missing, file},
         false,
         {Warn("Quren: can not connect to device: " + missing + "."), notCreated}},
        {"type 3",
         static_cast<QurenDevice::Type>(3),
         {"HW-READY"},
         false,
         {{Type::Critical, "QurenDevice: Unhandled device type when trying to create a connection.", SOURCE},
          notCreated}},
    };
    // Each row's wrapper lives in an inner scope, so it is destroyed before the request count and
    // the service's list are checked.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Snapshot of attachments before the row; a file-camera row with a missing file must not
        // attach anything.
        const size_t attaches = quren_test::CountOf(sim, "AttachFileCamera");
        LogCapture log;
        {
            QurenDevice device;
            // File-camera rows pass every path to `ConnectFileCameras`; the other types connect by
            // the first identification only.
            const bool connected = row.type == QurenDevice::Type::FileCamera
                                       ? device.ConnectFileCameras(row.ids, false, false)
                                       : device.Connect(row.type, row.ids.front(), false, false);
            EXPECT_EQ(connected, row.connected);
            EXPECT_EQ(device.IsConnected(), row.connected);
            EXPECT_EQ(log.Take(), row.lines);
        }
        if (row.type == QurenDevice::Type::FileCamera)
        {
            EXPECT_EQ(quren_test::CountOf(sim, "AttachFileCamera"), attaches);
        }
        if (row.type == QurenDevice::Type::Auto && row.connected)
            ++listed;
        // Read after the wrapper's destruction: Hardware and failed rows leave the count
        // unchanged, and each connected Auto row raised it by one.
        EXPECT_EQ(Listed().size(), listed);
    }

    // A device that another wrapper holds.
    QurenDevice holder;
    ASSERT_TRUE(holder.Connect(QurenDevice::Type::Hardware, "HW-READY", false, false));
    EXPECT_EQ(holder.GetId(), "HW-READY");
    LogCapture log;
    QurenDevice second;
    EXPECT_FALSE(second.Connect(QurenDevice::Type::Hardware, "HW-READY", false, false));
    EXPECT_EQ(log.Take(), (std::vector<LogLine>{Warn("Quren error: Can not connect to device: HW-READY."), notCreated}));
}

TEST(DeviceWrapper, FileCamerasAreNamedAttachedAndDetached)
{
    const std::string dir = quren_test::ScratchFolder();
    std::filesystem::create_directories(dir + "/set1");
    for (const char* name : {"scan.001.dat", "b.dat", "x\\y.001.dat"})
        quren_test::WriteRecordedFrame(dir + "/set1/" + name, 3, 12);
    // Changes into the scratch folder so the relative path in the first row resolves against it.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // The directory as the process now resolves it; the first row expects it as the prefix of the
    // absolute image path sent to the service.
    const std::string here = std::filesystem::current_path().string();
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start());

    struct Row
    {
        std::vector<std::string> paths;
        std::string name;
        std::vector<std::string> absolute;
    };
    // One file is named by its file name up to the first dot (`scan`). A folder is named by its
    // last component. Several files are named by their parent directory exactly as given.
    const std::vector<Row> rows = {
        {{"set1/scan.001.dat"}, "scan", {here + "/set1/scan.001.dat"}},
        {{dir + "/set1"}, "set1", {dir + "/set1"}},
        {{dir + "/set1/scan.001.dat", dir + "/set1/b.dat"}, dir, {dir + "/set1/scan.001.dat", dir + "/set1/b.dat"}},
        // A backslash ends the name but stays in the path.
        {{dir + "/set1/x\\y.001.dat"}, "y", {dir + "/set1/x\\y.001.dat"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Size of the request log before this row, so only this row's requests are examined after
        // the erase below.
        const size_t before = quren_test::Requests(sim).size();
        std::string camera;
        {
            QurenDevice device;
            ASSERT_TRUE(device.ConnectFileCameras(row.paths, false, false));
            ASSERT_TRUE(device.Disconnect());
        }
        std::vector<Json::Value> requests = quren_test::Requests(sim);
        requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(before));
        std::vector<std::string> order;
        for (const Json::Value& r : requests)
        {
            const std::string command = r["command"].asString();
            if (command == "DetachFileCamera" || command == "AttachFileCamera")
                order.push_back(command);
            if (command == "AttachFileCamera")
            {
                const std::string name = Param(r, "FileCameraHWIdentification");
                // The name is the row's name followed by exactly six characters, each between 'A'
                // and 'z' in ASCII; for `scan` that is a ten-character name.
                ASSERT_EQ(name.size(), row.name.size() + 6) << name;
                EXPECT_EQ(name.substr(0, row.name.size()), row.name);
                for (const char c : name.substr(row.name.size()))
                    EXPECT_TRUE(c >= 65 && c <= 122) << int(c);
                EXPECT_EQ(Images(r), row.absolute);
                // The identification the service answered for the attachment; the second detach
                // and the listing check below look for it.
                camera = r["value"].asString();
            }
        }
        // The plain name first, then the camera by its identification.
        ASSERT_EQ(order, (std::vector<std::string>{"DetachFileCamera", "AttachFileCamera", "DetachFileCamera"}));
        std::vector<std::string> detached;
        for (const Json::Value& r : requests)
            if (r["command"].asString() == "DetachFileCamera")
                detached.push_back(Param(r, "FileCameraHWIdentification"));
        EXPECT_EQ(detached, (std::vector<std::string>{row.name, camera}));
        // After Disconnect and destruction, the camera the row attached is gone from the service's
        // list.
        EXPECT_FALSE(Contains(Listed(), camera));
    }

    // Kept connected: destruction stops acquisition but detaches nothing.
    {
        QurenDevice device;
        // The keep-connected flag set: the camera outlives the wrapper.
        ASSERT_TRUE(device.ConnectFileCameras({dir + "/set1/b.dat"}, true, false));
    }
    const std::vector<Json::Value> attached = quren_test::RequestsOf(sim, "AttachFileCamera");
    // The last attachment in the log is the one this block made.
    const std::string kept = attached.back()["value"].asString();
    EXPECT_TRUE(Contains(Listed(), kept));
    // Every StartAcquisition in the log is matched by a StopAcquisition, including this wrapper's.
    EXPECT_EQ(quren_test::CountOf(sim, "StopAcquisition"), quren_test::CountOf(sim, "StartAcquisition"));
    for (const Json::Value& r : quren_test::RequestsOf(sim, "DetachFileCamera"))
        EXPECT_NE(Param(r, "FileCameraHWIdentification"), kept);
}

TEST(DeviceWrapper, FileCameraConnectionIsBounded)
{
    // The service answers the attachment with an identification it never lists.
    const std::string dir = quren_test::ScratchFolder();
    const std::string file = dir + "/frame.dat";
    quren_test::WriteRecordedFrame(file, 4, 12);
    // Overrides the service's answer to AttachFileCamera, so the returned identification never
    // appears in its list and the connection has to give up.
    const std::string answers = R"({"AttachFileCamera": {"error": "", "value": "GHOST-1"}})";
    Watchdog watchdog(240);

    {
        // The first simulator lives in its own scope, so it is stopped before the second one
        // starts.
        ServiceSimulator sim(dir);
        ASSERT_TRUE(sim.Start({}, answers));
        LogCapture log;
        QurenDevice device;
        EXPECT_FALSE(device.ConnectFileCameras({file}, false, false));
        // A timed-out wait logs only the generic creation warning, not a Quren error.
        EXPECT_EQ(log.Take(), (std::vector<LogLine>{Warn("Quren device cannot be created.")}));
        // The camera this call attached is detached again.
        const std::vector<Json::Value> detached = quren_test::RequestsOf(sim, "DetachFileCamera");
        ASSERT_FALSE(detached.empty());
        EXPECT_EQ(Param(detached.back(), "FileCameraHWIdentification"), "GHOST-1");
    }

    // A service that dies while the camera is awaited ends the wait. Its
    // request log is its own: the first service's attachment is not this one.
    const std::string second = dir + "/second";
    std::filesystem::create_directories(second);
    ServiceSimulator sim(second);
    ASSERT_TRUE(sim.Start({}, answers));
    QurenDevice device;
    // Runs on another thread so this thread can see the attachment arrive and kill the service
    // while the wrapper is still waiting.
    std::future<bool> connected =
        std::async(std::launch::async, [&]() { return device.ConnectFileCameras({file}, false, false); });
    // Waits until the attachment has reached the service, so the kill lands during the wait and
    // not before it.
    ASSERT_TRUE(WaitFor([&]() { return quren_test::CountOf(sim, "AttachFileCamera") == 1; }));
    sim.Stop(SIGKILL);
    // `get` blocks until the connection returns; if the killed service did not end the wait, the
    // watchdog aborts instead.
    EXPECT_FALSE(connected.get());
}

TEST(DeviceWrapper, AlreadyConnectedAndReconnect)
{
    const std::string dir = quren_test::ScratchFolder();
    const std::string file = dir + "/frame.dat";
    quren_test::WriteRecordedFrame(file, 5, 12);
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start());

    std::string camera;
    {
        QurenDevice device;
        // Keep-connected set on the first connection; the later calls pass it unset, and the
        // listing check after the scope shows the first setting still holds.
        ASSERT_TRUE(device.ConnectFileCameras({file}, true, false));
        camera = quren_test::RequestsOf(sim, "AttachFileCamera").back()["value"].asString();
        // Snapshot used to show that the repeated connections below send no further trigger-mode
        // request.
        const size_t triggerModes = quren_test::CountOf(sim, "TriggerMode");
        // Connected already: no new camera, no new trigger mode, and the
        // keep-connected flag stays.
        EXPECT_TRUE(device.Connect(QurenDevice::Type::FileCamera, file, false, true));
        EXPECT_TRUE(device.ConnectFileCameras({file}, false, true));
        EXPECT_EQ(quren_test::CountOf(sim, "TriggerMode"), triggerModes);
        EXPECT_EQ(quren_test::CountOf(sim, "AttachFileCamera"), 1u);
    }
    EXPECT_TRUE(Contains(Listed(), camera));

    // The first attached device replaces a connected one, and leaves no type
    // to reconnect with.
    QurenDevice device;
    // A fresh file camera, so the identification differs from the simulator's hardware device.
    ASSERT_TRUE(device.ConnectFileCameras({file}, false, false));
    EXPECT_NE(device.GetId(), "QRN-SIM-0001");
    const size_t connects = quren_test::CountOf(sim, "ConnectQuren");
    // Replacing the connection costs exactly one more ConnectQuren, and the wrapper then reports
    // the simulator's first attached device.
    EXPECT_TRUE(device.ConnectFirstAttached(false, false));
    EXPECT_EQ(quren_test::CountOf(sim, "ConnectQuren"), connects + 1);
    EXPECT_EQ(device.GetId(), "QRN-SIM-0001");
    LogCapture log;
    // A connection made through `ConnectFirstAttached` recorded no type, so `Reconnect` has
    // nothing to reconnect with and warns.
    EXPECT_FALSE(device.Reconnect());
    EXPECT_EQ(log.Take(), (std::vector<LogLine>{Warn("Quren streamer was not initialized.")}));

    // With a type, a connected device stays untouched and the line is written.
    device.Reset();
    QurenDevice typed;
    ASSERT_TRUE(typed.Connect(QurenDevice::Type::Hardware, "QRN-SIM-0001", false, false));
    // With a recorded type and a live connection, `Reconnect` succeeds and logs the Info line.
    EXPECT_TRUE(typed.Reconnect());
    EXPECT_EQ(log.Take(), (std::vector<LogLine>{{Type::Info, "QurenDevice has been reconnected.", SOURCE}}));
}

TEST(DeviceWrapper, ServiceDownIsProbedUntilAFactoryExists)
{
    const std::string dir = quren_test::ScratchFolder();
    const std::string file = dir + "/frame.dat";
    quren_test::WriteRecordedFrame(file, 6, 12);
    const LogLine notRunning{Type::Error, "Quren Control Software is not running.", SOURCE};
    LogCapture log;
    QurenDevice device;
    // With no service running, the wrapper logs only the Error that the control software is not
    // running.
    EXPECT_FALSE(device.ConnectFileCameras({file}, false, false));
    EXPECT_EQ(log.Take(), std::vector<LogLine>{notRunning});
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start());
    EXPECT_TRUE(device.ConnectFileCameras({file}, false, false));
    EXPECT_TRUE(device.Disconnect());
    sim.Stop();
    // Discards the lines from the successful connection so only the final attempt's lines are
    // inspected.
    log.Take();
    // Once a connection has succeeded, a later failure with the service stopped is reported by
    // other lines than the not-running one.
    EXPECT_FALSE(device.ConnectFileCameras({file}, false, false));
    for (const LogLine& line : log.Take())
        EXPECT_FALSE(line == notRunning) << line;
}

TEST(DeviceWrapper, StaticQueries)
{
    // Before any service starts, the status query reports ControlNotRunning and both lists are
    // empty.
    EXPECT_EQ(QurenDevice::GetDeviceConnectionStatus("A"), QurenDevice::ConnectionStatus::ControlNotRunning);
    EXPECT_TRUE(QurenDevice::GetAttachedDevices().empty());
    EXPECT_TRUE(QurenDevice::GetReadyDevices().empty());

    const std::string dir = quren_test::ScratchFolder();
    ServiceSimulator sim(dir);
    // For a repeated identification the first entry decides.
    ASSERT_TRUE(sim.Start({"--devices", WriteList(dir, {Entry("A", true, true), Entry("B", true, false),
                                                         Entry("A", true, false), Entry("B", true, true),
                                                         Entry("C", false, true)})}));
    // Every entry in list order, duplicates kept, including C, whose entry is not marked attached.
    EXPECT_EQ(QurenDevice::GetAttachedDevices(), (std::vector<std::string>{"A", "B", "A", "B", "C"}));
    // A and C only: A's first entry is ready. B's first entry is not ready, so B is left out
    // despite its second, ready entry.
    EXPECT_EQ(QurenDevice::GetReadyDevices(), (std::vector<std::string>{"A", "C"}));
    const std::pair<const char*, QurenDevice::ConnectionStatus> rows[] = {
        {"A", QurenDevice::ConnectionStatus::ReadyAttached},
        {"B", QurenDevice::ConnectionStatus::NotReady},
        {"C", QurenDevice::ConnectionStatus::ReadyNotAttached},
        {"D", QurenDevice::ConnectionStatus::NotDetected},
    };
    // D is absent from the list, so its status is NotDetected; C is ready but not attached.
    for (const auto& [id, status] : rows)
        EXPECT_EQ(QurenDevice::GetDeviceConnectionStatus(id), status) << id;
}

TEST(DeviceWrapper, WatchCallsOnceWhenUnconnected)
{
    Watchdog watchdog(120);
    std::atomic<int> calls{0};
    {
        QurenDevice device;
        // An unconnected wrapper gets exactly one call soon after registration.
        device.AddConnectionLostCallback([&calls]() { ++calls; });
        ASSERT_TRUE(WaitFor([&]() { return calls == 1; }));
        // The watch ended by itself after that one call.
        ASSERT_TRUE(WaitFor([&]() { return WatchThreads() == 0; }));
        EXPECT_EQ(calls, 1);
    }
    // Destroying the wrapper adds no further call.
    EXPECT_EQ(calls, 1);
}

TEST(DeviceWrapper, WatchReportsALostConnectionButNotADisconnect)
{
    Watchdog watchdog(240);
    const std::string dir = quren_test::ScratchFolder();
    const std::string file = dir + "/frame.dat";
    quren_test::WriteRecordedFrame(file, 7, 12);
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start());

    // An explicit Disconnect stops the watch before it can call.
    std::atomic<int> calls{0};
    {
        QurenDevice device;
        ASSERT_TRUE(device.ConnectFileCameras({file}, false, false));
        device.AddConnectionLostCallback([&calls]() { ++calls; });
        // The watch is stopped before its first poll can report the unconnected wrapper, so no
        // call ever happens.
        ASSERT_TRUE(device.Disconnect());
        EXPECT_EQ(calls, 0);
    }
    EXPECT_EQ(calls, 0);

    // The service goes away: called once, after the next status sync.
    QurenDevice device;
    ASSERT_TRUE(device.ConnectFileCameras({file}, false, false));
    device.AddConnectionLostCallback([&calls]() { ++calls; });
    EXPECT_EQ(calls, 0);
    // Stopping the service makes the connected wrapper's next status sync fail; the watch calls
    // once and then ends its thread.
    sim.Stop();
    ASSERT_TRUE(WaitFor([&]() { return calls == 1; }, 120));
    ASSERT_TRUE(WaitFor([&]() { return WatchThreads() == 0; }, 120));
    EXPECT_EQ(calls, 1);
}

TEST(DeviceWrapper, WatchStopsWhileItPolls)
{
    // The watch is started and stopped 1000 times while its poll runs: on a
    // connected wrapper every poll answers true, so a stop that the poll's
    // answer could undo would leave a join waiting for ever. Unconnected, a
    // second thread's Disconnect races the starts.
    Watchdog watchdog(240);
    const std::string dir = quren_test::ScratchFolder();
    const std::string file = dir + "/frame.dat";
    quren_test::WriteRecordedFrame(file, 9, 12);
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start());
    LogCapture log;
    std::atomic<int> calls{0};
    {
        QurenDevice device;
        ASSERT_TRUE(device.ConnectFileCameras({file}, false, false));
        // Two threads register 500 callbacks each, so the watch is restarted 1000 times on a
        // connected wrapper.
        std::vector<std::thread> adders;
        for (int t = 0; t < 2; ++t)
            adders.emplace_back([&]() {
                for (int i = 0; i < 500; ++i)
                    device.AddConnectionLostCallback([&calls]() { ++calls; });
            });
        for (std::thread& adder : adders)
            adder.join();
        EXPECT_TRUE(device.Disconnect());
        EXPECT_EQ(calls, 0);
    }
    {
        QurenDevice device;
        // Unconnected: 1000 registrations race 1000 Disconnect calls, each of which must return
        // true.
        std::thread adder([&]() {
            for (int i = 0; i < 1000; ++i)
                device.AddConnectionLostCallback([&calls]() { ++calls; });
        });
        std::thread stopper([&]() {
            for (int i = 0; i < 1000; ++i)
                EXPECT_TRUE(device.Disconnect());
        });
        adder.join();
        stopper.join();
    }
    // Both wrappers are destroyed by now, and every watch thread they started has to end.
    EXPECT_TRUE(WaitFor([&]() { return WatchThreads() == 0; }));
}

TEST(DeviceWrapper, CallbackMayStopOrDestroyTheWrapper)
{
    Watchdog watchdog(120);
    struct Row
    {
        const char* name;
        std::function<void(std::unique_ptr<QurenDevice>&)> act;
    };
    // Counts calls to the callback registered from inside the first callback; exactly one such
    // registration occurs across all rows.
    std::atomic<int> second{0};
    const std::vector<Row> rows = {
        {"Disconnect", [](std::unique_ptr<QurenDevice>& device) { EXPECT_TRUE(device->Disconnect()); }},
        {"Reset", [](std::unique_ptr<QurenDevice>& device) { device->Reset(); }},
        {"AddConnectionLostCallback",
         [&second](std::unique_ptr<QurenDevice>& device) {
             device->AddConnectionLostCallback([&second]() { ++second; });
         }},
        {"destroy", [](std::unique_ptr<QurenDevice>& device) { device.reset(); }},
    };
    LogCapture log;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A fresh, unconnected wrapper per row, so its watch calls the callback once by itself.
        auto device = std::make_unique<QurenDevice>();
        std::atomic<bool> done{false};
        // Captures `device` by reference, so the destroy row resets the owning pointer and
        // destroys the wrapper from its own watch thread.
        device->AddConnectionLostCallback([&]() {
            row.act(device);
            done = true;
        });
        ASSERT_TRUE(WaitFor([&]() { return done.load(); }));
        // Checks that no watch thread lingers after the callback acted, including the one started
        // from inside the callback.
        EXPECT_TRUE(WaitFor([&]() { return WatchThreads() == 0; }));
    }
    // The callback added from inside a callback is called once on the still unconnected wrapper.
    EXPECT_EQ(second, 1);
}

TEST(DeviceWrapper, OneWrapperManyThreads)
{
    Watchdog watchdog(280);
    const std::string dir = quren_test::ScratchFolder();
    const std::string file = dir + "/frame.dat";
    quren_test::WriteRecordedFrame(file, 8, 12);
    ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start());
    LogCapture log;
    QurenDevice device;
    std::atomic<int> failedConnects{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([&, t]() {
            for (int i = 0; i < 6; ++i)
            {
                // Six consecutive values of `t + i` cover every residue mod 5, so each thread
                // performs each of the five operations at least once; `t = 3`, `i = 2` gives 0, a
                // Connect.
                switch ((t + i) % 5)
                {
                case 0:
                    if (!device.Connect(QurenDevice::Type::FileCamera, file, false, false))
                        ++failedConnects;
                    break;
                // A second Disconnect of a file camera fails its detachment:
                // its result depends on the order.
                case 1: device.Disconnect(); break;
                case 2: device.IsConnected(); break;
                case 3: device.GetId(); break;
                default: device.Reset(); break;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // No interleaving of Disconnect, Reset or queries may make a Connect fail.
    EXPECT_EQ(failedConnects, 0);
    // After all the racing threads, the wrapper must still connect, report itself connected and
    // disconnect normally.
    ASSERT_TRUE(device.Connect(QurenDevice::Type::FileCamera, file, false, false));
    EXPECT_TRUE(device.IsConnected());
    EXPECT_TRUE(device.Disconnect());
}

} // namespace
