// Frames published by the simulated control service in its own process,
// received by the frame receipt, and read a second time by a Python reader
// written from the block layouts alone.
#include <quren_api/Common/GlobalSynchronizationContext.h>
#include <quren_api/Common/InterprocessTools/DeviceCommands.h>
#include <quren_api/QurenAPI/QurenDispatcher.h>
#include <quren_api/TavInterprocess2/src/ApiClientIPC.h>
#include <quren_api/TavInterprocess2/src/ApiFrameConsumerIPC.h>

#include <ipc/ipc.h>

#include "LogLines.h"
#include "ServiceSimulator.h"
#include "TestUtil.h"
#include "ThreadList.h"

#include <json/reader.h>
#include <json/value.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using quren_test::ServiceSimulator;
using tav::api::ApiFrameConsumerIPC;
using tav::api::Frame;

namespace {

// Hardware identification sent with every connect and trigger. The producer name the service
// returns is expected to be "quren_frames_" followed by it.
const std::string kDevice = "QRN-SIM-0001";
// Python reader script in the test data folder. It is run with a producer name and an output
// folder, and it writes the maps and an info JSON for each frame, named by the frame's key.
const std::string kReader = ORVO_TEST_DATA_DIR "/frame_reader.py";

// Raw bytes of a map's element storage, ElementCount times sizeof(T) read from Data, so a map can
// be compared byte for byte with the reader's dumps. An empty map gives an empty string, and a 40
// x 30 map has 1200 elements.
template <typename T>
std::string Bytes(const tav::api::Mat2D<T>& map)
{
    return std::string(reinterpret_cast<const char*>(map.Data), map.ElementCount * sizeof(T));
}

// Reads and parses a JSON file. Parse errors are discarded, so a missing or broken file shows up
// only through the field comparisons that follow.
Json::Value ParseFile(const std::string& path)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(quren_test::ReadFile(path));
    Json::parseFromStream(builder, in, &value, &errors);
    return value;
}

// True when a thread other than the caller can take the block's mutex within
// ten seconds, i.e. no lock was left behind. Not at once: a running frame
// thread takes the newest block's mutex at every pass, for as long as a busy
// machine deschedules it there.
bool BlockIsFree(const std::string& block)
{
    // The lock attempt runs on a thread of its own, and get() blocks until it answers, so the
    // caller may wait the full ten seconds.
    return std::async(std::launch::async, [block] {
               // The mutex is found by name: the local prefix, then the block name, then "_mtx".
               // If it cannot be opened, the block counts as not free.
               ipc::MutexHandle* mutex = ipc::OpenMutex(std::string(ipc::kLocalPrefix) + block + "_mtx");
               if (!mutex)
                   return false;
               const ipc::WaitResult result = ipc::LockMutex(mutex, 10000);
               // Abandoned also counts as taken: its owner ended while holding it, and the lock
               // now belongs to this thread, so it is released like a normal take.
               const bool taken = result == ipc::WaitResult::Taken || result == ipc::WaitResult::Abandoned;
               if (taken)
                   ipc::UnlockMutex(mutex);
               // The handle is closed whether or not the lock was taken.
               ipc::CloseMutex(mutex);
               return taken;
           })
        .get();
}

class FrameSimulator : public ::testing::Test
{
protected:
    // Each test gets its own scratch folder, and the client's log files go to its logs subfolder.
    // The API-specific log variable is removed so that an inherited value plays no part. The
    // client's global IPC instance is created here, before any command call.
    void SetUp() override
    {
        folder = quren_test::ScratchFolder();
        setenv("TAV_LOG_FILES_DIR", (folder + "/logs").c_str(), 1);
        unsetenv("TAV_API_LOG_FILES_DIR");
        ApiClientIPC::CreateGlobalInstance();
    }

    // Connects the device (retrying once after a restart, when the first
    // call may still use the old link); the producer name.
    std::string Connect()
    {
        // There are up to five attempts of 1500 ms each. The first one that succeeds and reports
        // Connected returns its producer name; five failures give an empty string, which the tests
        // assert against.
        tav::api::CommandConnectResponse connection;
        for (int attempt = 0; attempt < 5; ++attempt)
            if (tav::api::CallCommandReturningConnection(
                    "ConnectQuren",
                    {{"QurenType", "Quren3DScan"}, {"HWIdentification", kDevice}, {"IPv4", "127.0.0.1"}, {"Mode", "0"}},
                    connection, 1500) &&
                connection.Connected)
                return connection.FrameDataProducer;
        return {};
    }

    // Sends TriggerFrame without waiting for accept or grabbing end, and the service answers with
    // the new frame's key, 1 for the first. id starts at -1, which is what comes back if the call
    // leaves it unset.
    int Trigger(std::uint32_t timeout = 10000)
    {
        int id = -1;
        tav::api::CallCommandReturningInt("TriggerFrame",
                                          {{"HardwareIdentification", kDevice},
                                           {"WaitForAccept", "0"},
                                           {"WaitForGrabbingEnd", "0"},
                                           {"CustomMessage", ""}},
                                          id, timeout);
        return id;
    }

    // Per-test scratch folder from SetUp. It is handed to every simulator and holds the logs.
    std::string folder;
};

TEST_F(FrameSimulator, ClientAndAnIndependentReaderSeeTheSameFrames)
{
    // The simulator publishes 40 x 30 maps of the six listed kinds. The event map and the color
    // camera image are not among them, so they must come out empty below.
    ServiceSimulator sim(folder);
    ASSERT_TRUE(sim.Start({"--frame-size", "40x30", "--frame-maps",
                           "cloud,normals,depth,confidence,texture,colortexture"}));
    const std::string producer = Connect();
    ASSERT_EQ(producer, "quren_frames_" + kDevice);
    ApiFrameConsumerIPC receipt;
    ASSERT_TRUE(receipt.Open(producer));
    // Keys are given out in order from 1, so five triggers publish keys 1 to 5.
    for (int key = 1; key <= 5; ++key)
        ASSERT_EQ(Trigger(), key) << "the answer is the frame's key";

    // Frames 2 and 4 by id, then the newest; the client's maps dumped raw.
    const std::string clientDir = folder + "/client";
    const std::string readerDir = folder + "/reader";
    std::filesystem::create_directories(clientDir);
    std::filesystem::create_directories(readerDir);
    // Filled in the order 2, 4 and then the newest, 5, which the checks below walk through.
    std::vector<std::shared_ptr<Frame>> frames;
    for (int id : {2, 4})
    {
        auto frame = std::make_shared<Frame>();
        ASSERT_TRUE(receipt.GetSpecificFrame(id, frame)) << id;
        frames.push_back(frame);
    }
    auto latest = std::make_shared<Frame>();
    ASSERT_TRUE(receipt.GetLatestFrame(latest));
    frames.push_back(latest);
    EXPECT_FALSE(receipt.GetSpecificFrame(3, latest)) << "older than one already handed out";

    int status = -1;
    // The reader runs as a separate process on the same producer, after the client has read.
    // stderr is merged in so that the listing shows the reader's errors when the status is not
    // zero.
    const std::string listing =
        quren_test::RunCommand("/usr/bin/python3 " + kReader + " " + producer + " " + readerDir + " 2>&1", &status);
    ASSERT_EQ(status, 0) << listing;
    EXPECT_NE(listing.find("5 quren_frames_" + kDevice + "_4 1 2 3 4 5 7 8"), std::string::npos) << listing;

    for (const auto& frame : frames)
    {
        // The reader's files are named by key, so a client key that differs from the reader's
        // makes the ReadFile lookups miss.
        const std::uint64_t key = frame->Info.FrameIndex;
        const std::string base = readerDir + "/" + std::to_string(key);
        SCOPED_TRACE(key);
        EXPECT_EQ(frame->PointCloud.Size.Width, 40);
        EXPECT_EQ(frame->PointCloud.Size.Height, 30);
        // The kind numbers in the reader's file names pair with the maps as follows: 2 cloud, 3
        // normals, 4 depth, 5 confidence, 7 texture, 8 color texture.
        EXPECT_EQ(Bytes(frame->PointCloud), quren_test::ReadFile(base + ".kind2.bin"));
        EXPECT_EQ(Bytes(frame->NormalMap), quren_test::ReadFile(base + ".kind3.bin"));
        EXPECT_EQ(Bytes(frame->DepthMap), quren_test::ReadFile(base + ".kind4.bin"));
        EXPECT_EQ(Bytes(frame->ConfidenceMap), quren_test::ReadFile(base + ".kind5.bin"));
        EXPECT_EQ(Bytes(frame->Texture), quren_test::ReadFile(base + ".kind7.bin"));
        EXPECT_EQ(Bytes(frame->TextureRGB), quren_test::ReadFile(base + ".kind8.bin"));
        EXPECT_EQ(frame->EventMap.ElementCount, 0u);
        EXPECT_EQ(frame->ColorCameraImage.ElementCount, 0u);
        // The client's cloud bytes are also written under clientDir by key, beside the reader's
        // folder.
        quren_test::WriteFile(clientDir + "/" + std::to_string(key) + ".kind2.bin", Bytes(frame->PointCloud));

        // Info fields are compared with exact equality, doubles included, so both sides must carry
        // the same bit values.
        const Json::Value info = ParseFile(base + ".info.json");
        EXPECT_EQ(info["index"].asUInt64(), key);
        EXPECT_EQ(info["timestamp"].asDouble(), frame->Info.FrameTimestamp);
        EXPECT_GT(frame->Info.FrameTimestamp, 0.0);
        EXPECT_EQ(info["total_scan_count"].asInt64(), frame->Info.TotalScanCount);
        // Both sides must have nine temperatures and a 3 x 3 camera matrix, while the distortion
        // coefficients only need the same count on each side.
        ASSERT_EQ(info["temperature"].size(), 9u);
        for (Json::ArrayIndex j = 0; j < 9; ++j)
            EXPECT_EQ(info["temperature"][j].asDouble(), frame->Info.Temperatures[j]);
        ASSERT_EQ(info["camera_matrix"].size(), 9u);
        ASSERT_EQ(frame->Info.CameraMatrix.ElementCount, 9u);
        for (Json::ArrayIndex j = 0; j < 9; ++j)
            EXPECT_EQ(info["camera_matrix"][j].asDouble(), frame->Info.CameraMatrix.Data[j].value);
        ASSERT_EQ(info["distortion_coefficients"].size(), frame->Info.DistortionCoefficients.size());
        for (Json::ArrayIndex j = 0; j < info["distortion_coefficients"].size(); ++j)
            EXPECT_EQ(info["distortion_coefficients"][j].asDouble(), frame->Info.DistortionCoefficients[j]);
        // Only the first element of binning and of balance, and the z of the sensor position, are
        // checked here.
        EXPECT_EQ(info["camera_binning"][0].asInt(), frame->Info.CameraBinning.Width);
        EXPECT_EQ(info["balance_rgb"][0].asDouble(), frame->Info.BalanceRGB.x);
        EXPECT_EQ(info["sensor_position"][2].asDouble(), frame->Info.SensorPosition.z);
        EXPECT_EQ(info["custom_msg"].asString(), frame->CustomMessage);
        EXPECT_EQ(info["status_msg"].asString(), frame->StatusMessage);
        EXPECT_EQ(info["successful"].asBool(), frame->Successful);
    }
    // The documented content: pixel (r, c) = (29, 39) of frame 5's cloud.
    const auto& point = latest->PointCloud.At(29, 39);
    EXPECT_EQ(point.x, 19.5f);
    EXPECT_EQ(point.y, 14.5f);
    // Worked: (29 + 39) % 13 is 68 % 13 = 3, and % binds before *, so z = 100 + 5 + 3 * 0.25 =
    // 105.75 for key 5.
    EXPECT_EQ(point.z, 100.0f + 5 + (29 + 39) % 13 * 0.25f);
}

TEST_F(FrameSimulator, IsFrameStillAvailableOverTheRing)
{
    ServiceSimulator sim(folder);
    // Maps of 2 x 2 keep each of the hundred frames small.
    ASSERT_TRUE(sim.Start({"--frame-size", "2x2"}));
    const std::string producer = Connect();
    ApiFrameConsumerIPC receipt;
    ASSERT_TRUE(receipt.Open(producer));
    EXPECT_TRUE(receipt.IsFrameStillAvailable(1)) << "nothing published";
    for (int key = 1; key <= 100; ++key)
        ASSERT_EQ(Trigger(), key);
    // After keys 1 to 100 the boundary is exact: 36 still counts as available and 35 no longer
    // does. Fetching 35 fails while fetching 37 succeeds.
    EXPECT_TRUE(receipt.IsFrameStillAvailable(36));
    EXPECT_FALSE(receipt.IsFrameStillAvailable(35));
    auto frame = std::make_shared<Frame>();
    EXPECT_FALSE(receipt.GetSpecificFrame(35, frame)) << "its entry was reused";
    EXPECT_TRUE(receipt.GetSpecificFrame(37, frame));
    EXPECT_EQ(frame->Info.FrameIndex, 37u);
}

// One row per fault switch of the simulator. The first frame carries the
// fault, the second is sound: the getter and a frame thread must refuse the
// first safely, say so, leave its block free and go on with the second.
TEST_F(FrameSimulator, FaultyProducer)
{
    // What each row expects from the getter when it meets the faulty first frame.
    enum Expect
    {
        Refused,    // false and the logged text
        // The getter throws std::runtime_error naming the block it could not open, and ClearBuffer
        // throws as well.
        MissingBlock,
        // A Json::LogicError from reading the info escapes the getter, and the block's mutex is
        // still released.
        LogicError,
        // The frame is delivered, and a second getter call on the same block returns false.
        DeliveredOnce,
        // Delivered with Temperatures[j] equal to 20.0 + j for j from 0 to 8.
        NineTemperatures,
    };
    struct Row
    {
        const char* fault;
        Expect expect;
        const char* logged; // by the getter and, once, by the frame thread
    };
    // Each fault name is passed as --frame-fault. logged is a text searched for in the log, and it
    // is null where the row has nothing to count.
    const std::vector<Row> rows = {
        {"short-map", Refused, "elements of 12 bytes but holds"},
        {"part-beyond", Refused, "lies beyond the block"},
        {"size-beyond", Refused, "lies beyond the block"},
        {"count-beyond", Refused, "the part table does not fit the block"},
        {"negative-size", Refused, "has a negative size -8 x 6"},
        {"info-no-zero", Refused, "has no terminating zero"},
        {"info-not-json", Refused, "FrameInfo deserialization error: "},
        {"info-wrong-type", LogicError, "frame thread: "},
        {"index-absent", DeliveredOnce, nullptr},
        {"index-different", DeliveredOnce, nullptr},
        {"temperature-12", NineTemperatures, nullptr},
        {"missing-block", MissingBlock, "frame thread: Can't open FrameData "},
    };
    // The dispatcher serves as the global context for every row. It is cleared before it is
    // released at the end.
    auto* context = new tav::api::QurenDispatcher;
    context->Init();
    tav::api::SetGlobalSynchronizationContext(context);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.fault);
        quren_test::LogLines log;
        ServiceSimulator sim(folder);
        // --frame-fault-count 1 limits the fault to the first frame, so the second trigger
        // publishes a sound one.
        ASSERT_TRUE(sim.Start({"--frame-size", "8x6", "--frame-fault", row.fault, "--frame-fault-count", "1"}));
        const std::string producer = Connect();
        ASSERT_FALSE(producer.empty());
        // Key 1 lands in block _0 and key 2 in block _1; the mutex of block _1 is checked at the
        // end of each row.
        const std::string block = producer + "_0";
        ApiFrameConsumerIPC receipt;
        ASSERT_TRUE(receipt.Open(producer));
        ASSERT_EQ(Trigger(), 1);
        auto frame = std::make_shared<Frame>();
        switch (row.expect)
        {
        case Refused:
            EXPECT_FALSE(receipt.GetLatestFrame(frame));
            // The getter logs the text once per refusal.
            EXPECT_EQ(log.Lines(row.logged).size(), 1u);
            EXPECT_TRUE(BlockIsFree(block));
            break;
        case MissingBlock:
            try
            {
                receipt.GetLatestFrame(frame);
                ADD_FAILURE() << "no exception";
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_EQ(std::string(e.what()), "Can't open FrameData " + producer + "_missing_1");
            }
            EXPECT_THROW(receipt.ClearBuffer(), std::runtime_error);
            break;
        case LogicError:
            EXPECT_THROW(receipt.GetLatestFrame(frame), Json::LogicError);
            EXPECT_TRUE(BlockIsFree(block));
            break;
        case DeliveredOnce:
            EXPECT_TRUE(receipt.GetLatestFrame(frame));
            EXPECT_FALSE(receipt.GetLatestFrame(frame)) << "the same block again";
            break;
        case NineTemperatures:
            ASSERT_TRUE(receipt.GetLatestFrame(frame));
            for (int j = 0; j < 9; ++j)
                EXPECT_EQ(frame->Info.Temperatures[j], 20.0 + j);
            break;
        }

        // A frame thread meets the same first frame, then the sound second.
        std::mutex mutex;
        std::vector<std::uint64_t> delivered;
        // A second consumer whose callback records Info.FrameIndex under the mutex, because the
        // callback runs on the consumer's frame thread, not on the test's thread.
        ApiFrameConsumerIPC async;
        ASSERT_TRUE(async.Open(producer));
        async.SetCallback([&](std::shared_ptr<Frame> got) {
            std::lock_guard<std::mutex> lock(mutex);
            delivered.push_back(got->Info.FrameIndex);
        });
        // The second frame comes once the thread has met the first: before,
        // it would find only the second.
        switch (row.expect)
        {
        case Refused:
            // Two lines means the getter's line from above plus the frame thread's own, which
            // shows the thread has reached frame 1.
            ASSERT_GE(log.Lines(row.logged, 2).size(), 2u) << "the frame thread did not meet the first frame";
            break;
        case MissingBlock:
        case LogicError:
            // A single line with the frame thread's text shows that the thread has met frame 1.
            ASSERT_EQ(log.Lines(row.logged).size(), 1u) << "the frame thread did not meet the first frame";
            break;
        case DeliveredOnce:
        case NineTemperatures:
            // For these rows, meeting frame 1 shows up as a delivery. The loop polls every 5 ms
            // for up to 30 seconds.
            for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);;)
            {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (!delivered.empty() || std::chrono::steady_clock::now() > until)
                        break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            break;
        }
        ASSERT_EQ(Trigger(), 2);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Waits up to 30 seconds, checking every 5 ms, for key 2 to be the last delivery.
        while (std::chrono::steady_clock::now() < until)
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (!delivered.empty() && delivered.back() == 2)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // 50 ms more, so that a late extra delivery still lands in the list compared below.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Refused, missing-block and logic-error rows must deliver key 2 alone.
            std::vector<std::uint64_t> expected{2};
            // Frame 1's info index: absent (0), key / 2 (0), or the key.
            if (row.expect == DeliveredOnce)
                expected = {0, 2};
            if (row.expect == NineTemperatures)
                expected = {1, 2};
            EXPECT_EQ(delivered, expected);
        }
        // Rows other than Refused log only from the frame thread.
        if (row.logged && row.expect != Refused)
        {
            EXPECT_EQ(log.Count(row.logged), 1u) << "the frame thread says it once";
        }
        // Refused rows log once from the getter and once from the thread, except info-not-json,
        // which is checked separately.
        if (row.expect == Refused && row.fault != std::string("info-not-json"))
        {
            EXPECT_EQ(log.Count(row.logged), 2u) << "once by the getter, once by the frame thread";
        }
        if (row.fault == std::string("info-not-json"))
        {
            // By design the frame thread says it at every pass
            // until a newer frame replaces the bad one.
            EXPECT_GE(log.Count(row.logged), 2u);
        }
        // The block of the sound frame 2 must not be left locked, whatever frame 1 did.
        EXPECT_TRUE(BlockIsFree(producer + "_1"));
    }
    // The global context is cleared before the dispatcher is released.
    tav::api::SetGlobalSynchronizationContext(nullptr);
    context->Release();
}

TEST_F(FrameSimulator, HeldIndexMutexDelaysButDoesNotHang)
{
    ServiceSimulator sim(folder);
    // From key 2 onward, the service holds the index mutex for 300 ms while it publishes.
    ASSERT_TRUE(sim.Start({"--frame-size", "4x4", "--frame-fault", "hold-index", "--frame-hold-ms", "300",
                           "--frame-fault-from", "2"}));
    const std::string producer = Connect();
    ApiFrameConsumerIPC receipt;
    ASSERT_TRUE(receipt.Open(producer));
    ASSERT_EQ(Trigger(), 1);
    auto frame = std::make_shared<Frame>();
    // Key 1 arrives normally, before any hold.
    ASSERT_TRUE(receipt.GetLatestFrame(frame));
    // Trigger runs on its own thread so that the getter below runs while key 2 is being published.
    auto trigger = std::async(std::launch::async, [&] { return Trigger(); });
    // The 100 ms head start places the getter inside the 300 ms hold.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = std::chrono::steady_clock::now();
    const bool got = receipt.GetLatestFrame(frame);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(trigger.get(), 2);
    // The wait is printed for inspection, and the test sets no bound on it.
    std::printf("GetLatestFrame behind a held index mutex waited %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
    // Either outcome is accepted: if the held getter returned false, one more call must bring key
    // 2.
    if (!got)
    {
        EXPECT_TRUE(receipt.GetLatestFrame(frame));
    }
    EXPECT_EQ(frame->Info.FrameIndex, 2u);
}

// Free-running frames while the device acquires, through the library's
// dispatcher: every frame once, in key order, on its worker. The ring holds
// 64 frames, at 20 a second more than three seconds of them: a receipt that
// a busy machine holds up for less than that loses none.
TEST_F(FrameSimulator, FreeRunningFramesReachTheCallbackInOrder)
{
    ServiceSimulator sim(folder);
    // --free-run 20 publishes 20 frames a second once acquisition starts.
    ASSERT_TRUE(sim.Start({"--frame-size", "32x24", "--free-run", "20"}));
    const std::string producer = Connect();
    // With the dispatcher as the global context, the callback runs on its worker, named "API
    // Dispatcher" as checked below.
    auto* context = new tav::api::QurenDispatcher;
    context->Init();
    tav::api::SetGlobalSynchronizationContext(context);
    std::mutex mutex;
    std::vector<std::uint64_t> keys;
    std::vector<std::string> threads;
    {
        // The receipt lives in this block, so it is destroyed before the context is cleared and
        // released.
        ApiFrameConsumerIPC receipt;
        ASSERT_TRUE(receipt.Open(producer));
        receipt.SetCallback([&](std::shared_ptr<Frame> frame) {
            // The thread name is read before the lock is taken.
            const std::string comm = quren_test::CurrentThreadName();
            std::lock_guard<std::mutex> lock(mutex);
            keys.push_back(frame->Info.FrameIndex);
            threads.push_back(comm);
        });
        bool started = false;
        ASSERT_TRUE(tav::api::CallCommandWithParamsReturningBool("StartAcquisition",
                                                                 {{"HardwareIdentification", kDevice}}, started, 10000));
        // Waits up to 60 seconds for 30 deliveries, polling every 10 ms.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;)
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (keys.size() >= 30 || std::chrono::steady_clock::now() > until)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(tav::api::CallCommandWithParamsReturningBool("StopAcquisition",
                                                                 {{"HardwareIdentification", kDevice}}, started, 10000));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    tav::api::SetGlobalSynchronizationContext(nullptr);
    context->Release();
    ASSERT_GE(keys.size(), 30u);
    for (std::size_t i = 0; i < keys.size(); ++i)
    {
        // Keys must be consecutive from the first one: with a first key of 7, the entries read 7,
        // 8, 9 and so on, so any gap, repeat or reordering fails.
        EXPECT_EQ(keys[i], keys[0] + i) << i;
        EXPECT_EQ(threads[i], "API Dispatcher");
    }
    std::printf("%zu free-running frames delivered, keys %llu to %llu\n", keys.size(),
                static_cast<unsigned long long>(keys.front()), static_cast<unsigned long long>(keys.back()));
}

// A service told to stop ends whatever frames it holds back: the one being
// published holds the index mutex for twenty seconds (hold-index), those
// queued behind it (--frame-late-ms) are due already, and the stop is given
// ten seconds.
TEST_F(FrameSimulator, AStopDropsHeldBackFrames)
{
    ServiceSimulator sim(folder);
    ASSERT_TRUE(sim.Start({"--frame-size", "16x12", "--free-run", "20", "--frame-late-ms", "200", "--frame-fault",
                           "hold-index", "--frame-hold-ms", "20000"}));
    ASSERT_FALSE(Connect().empty());
    bool started = false;
    ASSERT_TRUE(tav::api::CallCommandWithParamsReturningBool("StartAcquisition", {{"HardwareIdentification", kDevice}},
                                                             started, 10000));
    ASSERT_TRUE(started);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // The run passes only if the service exits normally with status 0 after SIGTERM, not by a
    // signal or with a nonzero code.
    const int status = sim.Stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The service dies while it holds a frame block's mutex half-way through a
// rewrite, and in a second run while it holds the index mutex. The client
// takes the abandoned mutex over, stays within every bound, sees the service
// gone, and receives frames again after a restart and a new connect.
TEST_F(FrameSimulator, KilledProducer)
{
    struct Case
    {
        const char* fault;
        int from; // the key whose publication kills the service
    };
    // Key 65 rewrites the block of key 1, which the index still lists.
    for (const Case& c : {Case{"kill-in-block", 65}, Case{"kill-in-index", 3}})
    {
        SCOPED_TRACE(c.fault);
        ServiceSimulator sim(folder);
        ASSERT_TRUE(sim.Start({"--frame-size", "16x12", "--frame-fault", c.fault, "--frame-fault-from",
                               std::to_string(c.from)}));
        std::string producer = Connect();
        auto receipt = std::make_unique<ApiFrameConsumerIPC>();
        ASSERT_TRUE(receipt->Open(producer));
        for (int key = 1; key < c.from; ++key)
            ASSERT_EQ(Trigger(), key);
        // The killing trigger gets 2 seconds and its result is ignored, since the service is
        // expected to die during it.
        Trigger(2000);
        const int status = sim.WaitExit(10);
        // The service must have been ended by SIGKILL.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        std::atomic<int> calls{0};
        std::vector<std::shared_ptr<Frame>> frames;
        // The getters run on another thread so that a hang shows as the 20-second timeout below
        // instead of stalling the test.
        auto run = std::async(std::launch::async, [&] {
            // The ids asked for are 1, 2 and from - 1: that is 1, 2 and 64 for kill-in-block, and
            // 1, 2 and 2 for kill-in-index.
            for (int id : {1, 2, c.from - 1})
            {
                auto frame = std::make_shared<Frame>();
                if (receipt->GetSpecificFrame(id, frame))
                    frames.push_back(frame);
                ++calls;
            }
            auto frame = std::make_shared<Frame>();
            // A receipt opened after the death. Its Open result is not checked, and its
            // GetLatestFrame counts as the fourth call.
            ApiFrameConsumerIPC fresh;
            fresh.Open(producer);
            if (fresh.GetLatestFrame(frame))
                frames.push_back(frame);
            ++calls;
        });
        ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "a getter hangs";
        // All four getter calls returned.
        EXPECT_EQ(calls.load(), 4);
        for (const auto& frame : frames)
        {
            // Whatever was half-written, every map passed its bounds.
            EXPECT_LE(frame->PointCloud.ElementCount, 16u * 12u);
            EXPECT_LE(frame->Texture.ElementCount, 16u * 12u);
        }
        bool running = true;
        // Up to 50 checks 100 ms apart, five seconds in all, for the client to notice that the
        // service is gone.
        for (int i = 0; i < 50 && running; ++i)
        {
            running = ApiClientIPC::GlobalInstance()->IsServerRunning();
            if (running)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_FALSE(running);

        // The device object makes a new receipt on every connect.
        receipt.reset();
        // The restart has no fault, and the restarted service gives out keys from 1 again.
        ASSERT_TRUE(sim.Start({"--frame-size", "16x12"}));
        producer = Connect();
        ASSERT_FALSE(producer.empty());
        receipt = std::make_unique<ApiFrameConsumerIPC>();
        ASSERT_TRUE(receipt->Open(producer));
        ASSERT_EQ(Trigger(), 1);
        auto frame = std::make_shared<Frame>();
        ASSERT_TRUE(receipt->GetLatestFrame(frame));
        EXPECT_EQ(frame->Info.FrameIndex, 1u);
        receipt.reset();
        sim.Stop();
    }
}

} // namespace
