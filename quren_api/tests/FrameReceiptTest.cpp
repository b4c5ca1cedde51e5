// Frame receipt over blocks that the test publishes through platform/ipc,
// playing the control service in this process.
#include <quren_api/Common/GlobalSynchronizationContext.h>
#include <quren_api/QurenAPI/QurenDispatcher.h>
#include <quren_api/TavInterprocess2/src/ApiFrameConsumerIPC.h>

#include "FrameBlockImage.h"
#include "LogLines.h"
#include "ThreadList.h"

#include <json/value.h>

#include <gtest/gtest.h>

#include <TestWaits.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using quren_test::BlockImage;
using quren_test::BlockPart;
using quren_test::MapPart;
using quren_test::PatternBytes;
using quren_test::TestProducer;
using tav::api::ApiFrameConsumerIPC;
using tav::api::Frame;
using tav::interprocess2::FrameBlockView;

namespace {

std::string Unique(const std::string& what)
{
    return "frtest" + std::to_string(getpid()) + what;
}

std::string Info(std::int64_t index, const std::string& more = "")
{
    return "{\"info\": {\"index\": " + std::to_string(index) + more +
           "}, \"custom_msg\": \"custom\", \"status_msg\": \"status\", \"successful\": true}" + std::string(1, '\0');
}

BlockPart InfoPart(const std::string& text)
{
    return BlockPart{1, text};
}

// A frame of w x h with a point cloud and a texture whose bytes depend on key.
std::vector<BlockPart> SmallFrame(std::uint64_t key, int w = 4, int h = 3)
{
    return {InfoPart(Info(static_cast<std::int64_t>(key))), {2, MapPart(w, h, PatternBytes(w * h * 12, key))},
            {7, MapPart(w, h, PatternBytes(w * h * 4, key + 1))}};
}

bool Decode(const std::string& image, std::shared_ptr<Frame>& frame)
{
    return ApiFrameConsumerIPC::DecodeFrameBlock(
        FrameBlockView{reinterpret_cast<const unsigned char*>(image.data()), image.size()}, frame);
}

template <typename T>
std::string Bytes(const tav::api::Mat2D<T>& map)
{
    return std::string(reinterpret_cast<const char*>(map.Data), map.ElementCount * sizeof(T));
}

// True when another thread can take the mutex before the deadline (ten seconds
// from the call unless given), i.e. no lock was left behind. Not at once: a
// running frame thread takes the index and the newest block under their
// mutexes at every pass, and a machine that deschedules it there keeps them
// held for as long as that lasts. A check of many locks gives them all one
// deadline, so that locks left behind fail it within seconds, not at ctest's
// time limit.
bool FreeForOthers(ipc::MutexHandle* mutex,
                   std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() +
                                                                    std::chrono::seconds(10))
{
    using std::chrono::milliseconds;
    const milliseconds left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    const int bound = static_cast<int>(std::max<milliseconds::rep>(left.count(), 0));
    return std::async(std::launch::async, [mutex, bound] {
               const ipc::WaitResult result = ipc::LockMutex(mutex, bound);
               if (result == ipc::WaitResult::Taken || result == ipc::WaitResult::Abandoned)
               {
                   ipc::UnlockMutex(mutex);
                   return true;
               }
               return false;
           })
        .get();
}

TEST(FrameDecoding, PartsFillTheirMapsAndOtherKindsAreSkipped)
{
    auto frame = std::make_shared<Frame>();
    const std::string cloud = PatternBytes(5 * 2 * 12, 1);
    const std::string texture = PatternBytes(5 * 2 * 4, 2);
    const std::string json = Info(17, ", \"timestamp\": 2.5, \"temperature\": [1, null, 2], "
                                      "\"marker_dots\": {\"status\": 3, \"message\": \"m\", "
                                      "\"recognized_marker_dots\": [null, {\"reference2d\": {\"x\": 1.5}, "
                                      "\"corrected3d\": {\"z\": -2}}]}");
    ASSERT_TRUE(Decode(BlockImage(17, {{0, "zero"}, InfoPart(json), {2, MapPart(5, 2, cloud)}, {10, "ten"},
                                       {7, MapPart(5, 2, texture)}}),
                       frame));
    EXPECT_EQ(frame->Info.FrameIndex, 17u);
    EXPECT_EQ(frame->Info.FrameTimestamp, 2.5);
    EXPECT_EQ(frame->Info.Temperatures[0], 1.0);
    EXPECT_EQ(frame->Info.Temperatures[1], 2.0);
    ASSERT_EQ(frame->Info.MarkerDots.RecognizedMarkerDots.size(), 1u);
    EXPECT_EQ(frame->Info.MarkerDots.RecognizedMarkerDots[0].Reference2D.x, 1.5f);
    EXPECT_EQ(frame->Info.MarkerDots.RecognizedMarkerDots[0].Corrected3D.z, -2.0f);
    EXPECT_EQ(frame->Info.MarkerDots.Message, "m");
    EXPECT_EQ(frame->CustomMessage, "custom");
    EXPECT_EQ(frame->StatusMessage, "status");
    EXPECT_TRUE(frame->Successful);
    EXPECT_EQ(frame->PointCloud.Size.Width, 5);
    EXPECT_EQ(frame->PointCloud.Size.Height, 2);
    EXPECT_EQ(Bytes(frame->PointCloud), cloud);
    EXPECT_EQ(Bytes(frame->Texture), texture);
    for (auto* map : {&frame->DepthMap, &frame->ConfidenceMap, &frame->EventMap})
        EXPECT_EQ(map->ElementCount, 0u);
    EXPECT_EQ(frame->NormalMap.ElementCount, 0u);
    EXPECT_EQ(frame->TextureRGB.ElementCount, 0u);
    EXPECT_EQ(frame->ColorCameraImage.ElementCount, 0u);

    // Every map kind lands in its own map, element sizes 12, 4 and 6.
    const int kinds[] = {2, 3, 4, 5, 6, 7, 8, 9};
    const int sizes[] = {12, 12, 4, 4, 4, 4, 6, 6};
    std::vector<BlockPart> all;
    for (int i = 0; i < 8; ++i)
        all.push_back({kinds[i], MapPart(3, 2, PatternBytes(6 * sizes[i], kinds[i]))});
    auto full = std::make_shared<Frame>();
    ASSERT_TRUE(Decode(BlockImage(1, all), full));
    EXPECT_EQ(Bytes(full->PointCloud), PatternBytes(72, 2));
    EXPECT_EQ(Bytes(full->NormalMap), PatternBytes(72, 3));
    EXPECT_EQ(Bytes(full->DepthMap), PatternBytes(24, 4));
    EXPECT_EQ(Bytes(full->ConfidenceMap), PatternBytes(24, 5));
    EXPECT_EQ(Bytes(full->EventMap), PatternBytes(24, 6));
    EXPECT_EQ(Bytes(full->Texture), PatternBytes(24, 7));
    EXPECT_EQ(Bytes(full->TextureRGB), PatternBytes(36, 8));
    EXPECT_EQ(Bytes(full->ColorCameraImage), PatternBytes(36, 9));
}

TEST(FrameDecoding, BadBlocksChangeNothingAndSayWhyOnce)
{
    quren_test::LogLines log;
    const std::string cloud = PatternBytes(4 * 3 * 12, 5);
    struct Case
    {
        const char* name;
        std::string image;
        const char* logged;
    };
    std::string shortMap = BlockImage(1, {{2, MapPart(4, 3, cloud.substr(0, 140))}});
    std::string offsetBeyond = BlockImage(1, {{2, MapPart(4, 3, cloud)}});
    quren_test::Put(offsetBeyond, 32, std::uint64_t{1} << 40);
    std::string sizeBeyond = BlockImage(1, {{2, MapPart(4, 3, cloud)}});
    quren_test::Put(sizeBeyond, 40, std::uint64_t{sizeBeyond.size()});
    std::string countBeyond = BlockImage(1, {{2, MapPart(4, 3, cloud)}});
    quren_test::Put(countBeyond, 16, std::int32_t{1000000});
    std::string huge = BlockImage(1, {{4, MapPart(65536, 65536, "")}});
    const std::vector<Case> cases = {
        {"map part shorter than its size", shortMap, "needs 4 x 3 elements of 12 bytes but holds 140"},
        {"part offset beyond the block", offsetBeyond, "part 0 lies beyond the block"},
        {"part size beyond the block", sizeBeyond, "part 0 lies beyond the block"},
        {"part count beyond the block", countBeyond, "the part table does not fit the block"},
        {"negative width", BlockImage(1, {{7, MapPart(-4, 3, "")}}), "has a negative size -4 x 3"},
        {"negative height", BlockImage(1, {{7, MapPart(4, -3, "")}}), "has a negative size 4 x -3"},
        {"a 16 GB map in a small part", huge, "needs 65536 x 65536 elements of 4 bytes but holds 0"},
        {"map part without its size fields", BlockImage(1, {{3, "abc"}}), "holds 3 bytes, less than its size fields"},
        {"information without a zero byte", BlockImage(1, {{1, "{\"info\": {}}"}}), "has no terminating zero"},
    };
    for (const Case& c : cases)
    {
        // The point cloud is decoded first in the sound block of the same
        // shape; a refused block must leave it as it was.
        auto frame = std::make_shared<Frame>();
        ASSERT_TRUE(Decode(BlockImage(1, {{2, MapPart(2, 2, PatternBytes(48, 9))}}), frame));
        EXPECT_FALSE(Decode(c.image, frame)) << c.name;
        EXPECT_EQ(Bytes(frame->PointCloud), PatternBytes(48, 9)) << c.name;
        const auto lines = log.Lines(c.logged);
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_NE(lines[0].find("Error: Frame block 1 refused: "), std::string::npos) << lines[0];
    }
    // A view too small for the header.
    auto frame = std::make_shared<Frame>();
    EXPECT_FALSE(ApiFrameConsumerIPC::DecodeFrameBlock(FrameBlockView{nullptr, 0}, frame));
}

TEST(FrameDecoding, InformationErrors)
{
    quren_test::LogLines log;
    // Parse error after a point cloud: false, the cloud stays.
    const std::string cloud = PatternBytes(48, 3);
    auto frame = std::make_shared<Frame>();
    EXPECT_FALSE(Decode(BlockImage(5, {{2, MapPart(2, 2, cloud)}, InfoPart(std::string("{\"info\": ", 9) + '\0')}),
                        frame));
    EXPECT_EQ(Bytes(frame->PointCloud), cloud);
    EXPECT_EQ(log.Lines("Error: FrameInfo deserialization error: ").size(), 1u);

    // A member of the wrong type: the JSON library's logic error passes.
    auto other = std::make_shared<Frame>();
    EXPECT_THROW(Decode(BlockImage(5, {InfoPart(Info(5, ", \"timestamp\": \"late\""))}), other), Json::LogicError);

    // Twelve temperatures: nine are stored, nothing beyond the array.
    auto warm = std::make_shared<Frame>();
    ASSERT_TRUE(Decode(BlockImage(5, {InfoPart(Info(5, ", \"temperature\": [1,2,3,4,5,6,7,8,9,10,11,12], "
                                                       "\"total_scan_count\": 77"))}),
                       warm));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(warm->Info.Temperatures[i], i + 1.0);
    EXPECT_EQ(warm->Info.TotalScanCount, 77);
}

class FrameReceipt : public ::testing::Test
{
protected:
    void SetUp() override
    {
        name = Unique(::testing::UnitTest::GetInstance()->current_test_info()->name());
        producer = std::make_unique<TestProducer>(name);
        receipt = std::make_unique<ApiFrameConsumerIPC>();
        ASSERT_TRUE(receipt->Open(name));
    }
    void TearDown() override
    {
        receipt.reset();
        producer.reset();
    }

    std::string Block(std::uint64_t key) const { return name + "b" + std::to_string(key % 64); }

    void Publish(std::uint64_t key, const std::vector<BlockPart>& parts)
    {
        producer->PublishLocked(static_cast<int>((key - 1) % 64), key, Block(key), BlockImage(key, parts));
    }

    std::string name;
    std::unique_ptr<TestProducer> producer;
    std::unique_ptr<ApiFrameConsumerIPC> receipt;
};

TEST_F(FrameReceipt, GettersHandEachFrameOutOnce)
{
    auto frame = std::make_shared<Frame>();
    EXPECT_FALSE(receipt->GetLatestFrame(frame)) << "nothing published";
    Publish(1, SmallFrame(1));
    EXPECT_TRUE(receipt->GetLatestFrame(frame));
    EXPECT_EQ(frame->Info.FrameIndex, 1u);
    EXPECT_FALSE(receipt->GetLatestFrame(frame)) << "the same frame again";

    Publish(2, SmallFrame(2));
    Publish(3, SmallFrame(3));
    receipt->ClearBuffer();
    EXPECT_FALSE(receipt->GetLatestFrame(frame)) << "cleared";
    EXPECT_FALSE(receipt->GetSpecificFrame(3, frame)) << "cleared ids are delivered";
    Publish(4, SmallFrame(4));
    EXPECT_TRUE(receipt->GetLatestFrame(frame));
    EXPECT_EQ(frame->Info.FrameIndex, 4u);

    Publish(5, SmallFrame(5));
    Publish(6, SmallFrame(6));
    EXPECT_TRUE(receipt->GetSpecificFrame(5, frame));
    EXPECT_EQ(frame->Info.FrameIndex, 5u);
    EXPECT_FALSE(receipt->GetSpecificFrame(5, frame));
    EXPECT_FALSE(receipt->GetSpecificFrame(9, frame)) << "not published";
    EXPECT_TRUE(receipt->GetLatestFrame(frame));
    EXPECT_EQ(frame->Info.FrameIndex, 6u);
    EXPECT_EQ(Bytes(frame->PointCloud), PatternBytes(144, 6));
    EXPECT_TRUE(FreeForOthers(producer->Mutex(Block(6))));
    EXPECT_TRUE(FreeForOthers(producer->IndexMutex()));
}

TEST_F(FrameReceipt, AFailedIdIsNotOpenedAgain)
{
    quren_test::LogLines log;
    Publish(1, {InfoPart(std::string("not json") + '\0')});
    auto frame = std::make_shared<Frame>();
    EXPECT_FALSE(receipt->GetSpecificFrame(1, frame));
    // Were the block opened again, the call would wait for the mutex that
    // this thread now holds from another thread's view.
    ipc::MutexHandle* mutex = producer->Mutex(Block(1));
    std::promise<void> locked;
    std::promise<void> done;
    std::thread holder([&] {
        ipc::LockMutex(mutex, -1);
        locked.set_value();
        done.get_future().wait();
        ipc::UnlockMutex(mutex);
    });
    locked.get_future().wait();
    auto second = std::async(std::launch::async, [&] {
        auto again = std::make_shared<Frame>();
        return receipt->GetSpecificFrame(1, again);
    });
    EXPECT_EQ(second.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    done.set_value();
    holder.join();
    EXPECT_FALSE(second.get());
    EXPECT_EQ(log.Count("FrameInfo deserialization error"), 1u);
}

TEST_F(FrameReceipt, IsFrameStillAvailable)
{
    EXPECT_TRUE(receipt->IsFrameStillAvailable(1)) << "nothing published";
    for (std::uint64_t key = 1; key <= 100; ++key)
        producer->SetEntry(static_cast<int>((key - 1) % 64), 1, key, 64, Block(key));
    producer->SetNewest(static_cast<int>((100 - 1) % 64));
    EXPECT_TRUE(receipt->IsFrameStillAvailable(36));
    EXPECT_FALSE(receipt->IsFrameStillAvailable(35));
    EXPECT_TRUE(receipt->IsFrameStillAvailable(101));
}

TEST_F(FrameReceipt, FaultsOfTheProducerReachTheGettersSafely)
{
    quren_test::LogLines log;
    auto frame = std::make_shared<Frame>();
    // A missing block throws from the getter and from ClearBuffer, and leaves
    // no lock behind.
    producer->SetEntry(0, 1, 1, 4096, name + "ghost");
    producer->SetNewest(0);
    EXPECT_THROW(receipt->GetLatestFrame(frame), std::runtime_error);
    EXPECT_THROW(receipt->ClearBuffer(), std::runtime_error);
    EXPECT_TRUE(FreeForOthers(producer->IndexMutex()));

    // A member of the wrong type: the logic error passes, the block is free.
    Publish(2, {InfoPart(Info(2, ", \"camera_binning\": 4"))});
    EXPECT_THROW(receipt->GetLatestFrame(frame), Json::LogicError);
    EXPECT_TRUE(FreeForOthers(producer->Mutex(Block(2))));

    // Bounds: false, one line, the block free.
    Publish(3, {{4, MapPart(-1, 2, "")}});
    EXPECT_FALSE(receipt->GetLatestFrame(frame));
    EXPECT_EQ(log.Lines("Frame block 3 refused").size(), 1u);
    EXPECT_TRUE(FreeForOthers(producer->Mutex(Block(3))));

    // An index that is absent, or lower than the key, does not make the same
    // block new again.
    Publish(4, {InfoPart("{\"info\": {}}" + std::string(1, '\0'))});
    EXPECT_TRUE(receipt->GetLatestFrame(frame));
    EXPECT_FALSE(receipt->GetLatestFrame(frame));
    Publish(5, {InfoPart(Info(2))});
    EXPECT_TRUE(receipt->GetLatestFrame(frame));
    EXPECT_FALSE(receipt->GetLatestFrame(frame));
}

// Async delivery through the library's own dispatcher as the process-wide
// context.
class AsyncFrames : public FrameReceipt
{
protected:
    void SetUp() override
    {
        FrameReceipt::SetUp();
        context = new tav::api::QurenDispatcher;
        context->Init();
        tav::api::SetGlobalSynchronizationContext(context);
    }
    void TearDown() override
    {
        FrameReceipt::TearDown();
        tav::api::SetGlobalSynchronizationContext(nullptr);
        context->Release();
    }

    tav::api::QurenDispatcher* context = nullptr;
};

struct Deliveries
{
    std::mutex mutex;
    std::vector<std::uint64_t> indices;
    std::vector<std::string> threads;

    ApiFrameConsumerIPC::Callback Callback()
    {
        return [this](std::shared_ptr<Frame> frame) {
            const std::string comm = quren_test::CurrentThreadName();
            std::lock_guard<std::mutex> lock(mutex);
            indices.push_back(frame->Info.FrameIndex);
            threads.push_back(comm);
        };
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return indices.size();
    }
    [[nodiscard]] bool WaitFor(std::size_t count, int seconds = 20, test_waits::Place where = {})
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (Count() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (Count() >= count)
            return true;
        test_waits::RanOut(where, seconds * 1000LL);
        return false;
    }
};

int ThreadCount()
{
    return static_cast<int>(quren_test::ThreadIds().size());
}

TEST_F(AsyncFrames, EveryFrameOnceInOrderOnTheDispatcher)
{
    Deliveries got;
    receipt->SetCallback(got.Callback());
    auto frame = std::make_shared<Frame>();
    Publish(1, SmallFrame(1));
    ASSERT_TRUE(got.WaitFor(1));
    EXPECT_FALSE(receipt->GetLatestFrame(frame)) << "getters are off while a callback is set";
    EXPECT_FALSE(receipt->GetSpecificFrame(1, frame));
    // 100 frames per second, within what the 1 ms poll keeps up with. The
    // ring holds 64 frames: one is published only once the callback has
    // seen all but 32 of those before it, so that a frame thread a busy
    // machine holds up never finds its next frame overwritten.
    for (std::uint64_t key = 2; key <= 80; ++key)
    {
        ASSERT_TRUE(got.WaitFor(key > 32 ? key - 32 : 0));
        Publish(key, SmallFrame(key));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(got.WaitFor(80));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard<std::mutex> lock(got.mutex);
    ASSERT_EQ(got.indices.size(), 80u);
    for (std::size_t i = 0; i < got.indices.size(); ++i)
    {
        EXPECT_EQ(got.indices[i], i + 1);
        EXPECT_EQ(got.threads[i], "API Dispatcher");
    }
}

TEST_F(AsyncFrames, AnEmptyCallbackPausesWithoutASecondThread)
{
    Deliveries got;
    const int before = ThreadCount();
    receipt->SetCallback(got.Callback());
    Publish(1, SmallFrame(1));
    ASSERT_TRUE(got.WaitFor(1));
    const int running = ThreadCount();
    EXPECT_EQ(running, before + 1);
    receipt->SetCallback(nullptr);
    auto frame = std::make_shared<Frame>();
    Publish(2, SmallFrame(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(got.Count(), 1u) << "paused";
    EXPECT_TRUE(receipt->GetLatestFrame(frame)) << "the getters are back";
    receipt->SetCallback(got.Callback());
    Publish(3, SmallFrame(3));
    ASSERT_TRUE(got.WaitFor(3));
    EXPECT_EQ(ThreadCount(), running);
    {
        std::lock_guard<std::mutex> lock(got.mutex);
        // Frame 2 was published while paused: the thread resumes from its own
        // last value (1) and finds 2, then 3.
        EXPECT_EQ(got.indices, (std::vector<std::uint64_t>{1, 2, 3}));
    }
    receipt.reset();
    // A joined thread is gone from /proc a moment after the join returns.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ThreadCount() != before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(ThreadCount(), before) << "the destructor joins the frame thread";
}

// A callback that does not return fills the dispatcher's 500 places; the
// frame thread then waits in Post, but holds no block while it waits, so the
// producer can still rewrite every block.
TEST_F(AsyncFrames, AStuckCallbackLeavesTheBlocksFree)
{
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    // The queued callbacks still run on the process-wide dispatcher after this
    // test has returned, so they must own what they touch.
    auto calls = std::make_shared<std::atomic<int>>(0);
    receipt->SetCallback([calls, gate](std::shared_ptr<Frame>) {
        ++*calls;
        gate.wait();
    });
    for (std::uint64_t key = 1; key <= 520; ++key)
    {
        Publish(key, SmallFrame(key, 1, 1));
        // The thread asks for each next key, so every frame is posted.
        std::this_thread::sleep_for(std::chrono::microseconds(1500));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (calls->load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(calls->load(), 1);
    const auto checked = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (std::uint64_t slot = 0; slot < 64; ++slot)
        EXPECT_TRUE(FreeForOthers(producer->Mutex(Block(slot + 64)), checked)) << slot;
    EXPECT_TRUE(FreeForOthers(producer->IndexMutex(), checked));
    release.set_value();
}

TEST_F(AsyncFrames, FaultsAreLoggedOncePerKeyAndTheThreadGoesOn)
{
    quren_test::LogLines log;
    Deliveries got;
    receipt->SetCallback(got.Callback());
    // A missing newest block, a bad map and a wrong-typed member, then a good
    // frame: only the good one arrives, each fault is said once. Until a
    // frame is delivered the thread reads the newest block, so each fault is
    // published once the one before it has been said.
    producer->SetEntry(0, 1, 1, 4096, name + "ghost");
    producer->SetNewest(0);
    ASSERT_EQ(log.Lines("frame thread: Can't open FrameData " + name + "ghost").size(), 1u);
    Publish(2, {{4, MapPart(3, 3, "short")}});
    ASSERT_EQ(log.Lines("Frame block 2 refused").size(), 1u);
    Publish(3, {InfoPart(Info(3, ", \"sensor_position\": [1]"))});
    ASSERT_EQ(log.Lines("frame thread: ", 2).size(), 2u);
    // No index at all: delivered once (F1), not every millisecond.
    Publish(4, {InfoPart("{\"info\": {}}" + std::string(1, '\0'))});
    ASSERT_TRUE(got.WaitFor(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    Publish(5, SmallFrame(5));
    ASSERT_TRUE(got.WaitFor(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    {
        std::lock_guard<std::mutex> lock(got.mutex);
        EXPECT_EQ(got.indices, (std::vector<std::uint64_t>{0, 5}));
    }
    EXPECT_EQ(log.Count("frame thread: Can't open FrameData " + name + "ghost"), 1u);
    EXPECT_EQ(log.Count("Frame block 2 refused"), 1u);
    EXPECT_EQ(log.Count("frame thread: "), 2u) << "the logic error is said once too";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (std::uint64_t key = 2; key <= 5; ++key)
        EXPECT_TRUE(FreeForOthers(producer->Mutex(Block(key)), deadline)) << key;
}

TEST(AsyncFramesWithoutContext, NothingIsDeliveredAndThatIsSaidOnce)
{
    quren_test::LogLines log;
    ASSERT_EQ(tav::api::GetGlobalSynchronizationContext(), nullptr);
    const std::string name = Unique("nocontext");
    TestProducer producer(name);
    ApiFrameConsumerIPC receipt;
    ASSERT_TRUE(receipt.Open(name));
    std::atomic<int> calls{0};
    receipt.SetCallback([&](std::shared_ptr<Frame>) { ++calls; });
    producer.PublishLocked(0, 1, name + "b", BlockImage(1, SmallFrame(1)));
    // Said once the frame thread has met the frame; nothing comes after.
    ASSERT_EQ(log.Lines("no synchronization context is installed").size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(calls.load(), 0);
    EXPECT_EQ(log.Count("no synchronization context is installed"), 1u);
}

TEST_F(AsyncFrames, SwappingTheCallbackWhileFramesFlow)
{
    std::atomic<bool> stop{false};
    std::thread publisher([&] {
        for (std::uint64_t key = 1; !stop; ++key)
        {
            Publish(key, SmallFrame(key, 2, 2));
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    // Callbacks still queued on the dispatcher run after the receipt is gone,
    // so they own what they record into.
    struct Seen
    {
        std::mutex mutex;
        std::vector<std::uint64_t> indices;
    };
    auto seen = std::make_shared<Seen>();
    auto record = [seen](std::shared_ptr<Frame> frame) {
        std::lock_guard<std::mutex> lock(seen->mutex);
        seen->indices.push_back(frame->Info.FrameIndex);
    };
    std::thread swapper([&] {
        for (int i = 0; i < 10000; ++i)
        {
            if (i % 100 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            receipt->SetCallback(i % 3 == 2 ? ApiFrameConsumerIPC::Callback() : ApiFrameConsumerIPC::Callback(record));
        }
    });
    swapper.join();
    stop = true;
    publisher.join();
    receipt.reset(); // joins the frame thread
    // Let the dispatcher run what was posted before the receipt went.
    std::promise<void> drained;
    context->Post("drained", [&drained] { drained.set_value(); });
    drained.get_future().wait();
    std::lock_guard<std::mutex> lock(seen->mutex);
    ASSERT_FALSE(seen->indices.empty());
    // Each frame reached exactly one of the callbacks, and in order.
    for (std::size_t i = 1; i < seen->indices.size(); ++i)
        EXPECT_LT(seen->indices[i - 1], seen->indices[i]) << i;
}

// A context that runs each posted task at once, on the posting thread, as an
// application's context may.
class InlineContext : public tav::api::QurenSynchronizationContext
{
public:
    void Init() override {}
    void Release() override {}
    void Post(const char*, std::function<void()> task) override { task(); }
};

TEST_F(FrameReceipt, ACallbackMayDestroyItsReceipt)
{
    // On the frame thread itself (the context runs the task inline), and on
    // the dispatcher's worker while the frame thread waits in Post for room
    // in its full queue.
    for (const bool inlineContext : {true, false})
    {
        SCOPED_TRACE(inlineContext ? "inline context" : "full dispatcher");
        InlineContext direct;
        tav::api::QurenDispatcher* dispatcher = nullptr;
        if (inlineContext)
            tav::api::SetGlobalSynchronizationContext(&direct);
        else
        {
            dispatcher = new tav::api::QurenDispatcher;
            dispatcher->Init();
            tav::api::SetGlobalSynchronizationContext(dispatcher);
        }
        receipt = std::make_unique<ApiFrameConsumerIPC>();
        ASSERT_TRUE(receipt->Open(name));
        auto owner = std::make_shared<std::unique_ptr<ApiFrameConsumerIPC>>(std::move(receipt));
        auto destroyed = std::make_shared<std::promise<void>>();
        auto first = std::make_shared<std::atomic<bool>>(true);
        (*owner)->SetCallback([owner, destroyed, first, inlineContext](std::shared_ptr<Frame>) {
            if (!first->exchange(false))
                return;
            // Long enough for the frames below to fill the 500 places.
            if (!inlineContext)
                std::this_thread::sleep_for(std::chrono::seconds(3));
            owner->reset();
            destroyed->set_value();
        });
        std::future<void> done = destroyed->get_future();
        std::atomic<bool> stop{false};
        std::thread publisher([&] {
            for (std::uint64_t key = 1; !stop; ++key)
            {
                Publish(key, SmallFrame(key, 1, 1));
                std::this_thread::sleep_for(std::chrono::microseconds(1500));
            }
        });
        const bool returned = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        stop = true;
        publisher.join();
        EXPECT_TRUE(returned) << "the receipt's destructor did not return";
        tav::api::SetGlobalSynchronizationContext(nullptr);
        if (dispatcher && returned)
            dispatcher->Release();
        if (!returned)
            std::abort(); // the stuck threads would hang the process
    }
}

// The frame information's index is the producer's word: it may skip repeats
// but never carries the cursor out of reach of the later keys.
TEST_F(AsyncFrames, AnIndexFarAheadOfTheKeysDoesNotStallDelivery)
{
    struct Case
    {
        const char* name;
        std::int64_t index;
    };
    const Case cases[] = {
        {"top of the range", std::numeric_limits<std::int64_t>::max()},
        {"a thousand ahead", 1001},
        {"negative", -5},
    };
    std::uint64_t key = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Deliveries got;
        receipt = std::make_unique<ApiFrameConsumerIPC>();
        ASSERT_TRUE(receipt->Open(name));
        receipt->SetCallback(got.Callback());
        ++key;
        Publish(key, {InfoPart(Info(c.index))});
        ASSERT_TRUE(got.WaitFor(1));
        for (int i = 0; i < 4; ++i)
        {
            ++key;
            Publish(key, SmallFrame(key));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        auto lastSeen = [&got] {
            std::lock_guard<std::mutex> lock(got.mutex);
            return got.indices.empty() ? std::uint64_t{0} : got.indices.back();
        };
        while (lastSeen() != key && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(lastSeen(), key) << "the four frames after it were delivered";
        receipt.reset();

        // The getters keep the same cursor.
        ApiFrameConsumerIPC getter;
        ASSERT_TRUE(getter.Open(name));
        auto frame = std::make_shared<Frame>();
        ++key;
        Publish(key, {InfoPart(Info(c.index))});
        EXPECT_TRUE(getter.GetLatestFrame(frame));
        ++key;
        Publish(key, SmallFrame(key));
        EXPECT_TRUE(getter.GetLatestFrame(frame));
        EXPECT_EQ(frame->Info.FrameIndex, key);
    }
}

} // namespace
