// Frames of a device object from the simulated control service: by id, the
// newest, skipped by clearing, delivered to a callback, waited for, and the
// wait's end when the service dies.

#include <quren_api/Common/GlobalSynchronizationContext.h>
#include <quren_api/QurenAPI/Quren.h>
#include <quren_api/QurenAPI/QurenCommand.h>
#include <quren_api/QurenAPI/QurenSynchronizationContext.h>
#include <quren_api/diagnostics/ApiCallTrace.h>

#include "FactoryFixture.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <TestWaits.h>

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tav::api;
using quren_test::ServiceSimulator;

// A zero time-out, which makes a frame getter try only once.
const QurenTimeout kOnce(QurenTimeout::ZeroTimeout);
// The frame size is passed to the simulator as --frame-size 8x6, and ContentMismatch checks every
// map against it.
const int kWidth = 8;
const int kHeight = 6;

// Counts non-overlapping occurrences, because each search resumes after the end of the previous
// match: "aaaa" with "aa" gives 2.
std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// Builds the CustomMessage fragment as it appears in the captured log; the closing quote means
// Reason("timeout") does not match an entry whose reason is "timeout or id".
std::string Reason(const std::string& text)
{
    return "\"CustomMessage\": \"" + text + "\"";
}

// The first pixel where the frame differs from the service's documented
// content of frame k, or empty.
std::string ContentMismatch(const Frame& frame, int k)
{
    const auto key = static_cast<std::uint64_t>(k);
    if (frame.PointCloud.Size != QurenSize_<int>(kWidth, kHeight))
        return "point cloud size";
    for (const auto* map : {&frame.DepthMap, &frame.ConfidenceMap, &frame.Texture})
        if (map->Size != QurenSize_<int>(kWidth, kHeight))
            return "scalar map size";
    if (frame.NormalMap.Size != QurenSize_<int>(kWidth, kHeight) || frame.TextureRGB.Size != QurenSize_<int>(kWidth, kHeight))
        return "normal or colour map size";
    for (int r = 0; r < kHeight; ++r)
        for (int c = 0; c < kWidth; ++c)
        {
            const std::size_t i = static_cast<std::size_t>(r) * kWidth + c;
            // z is computed with the same float steps for each pixel, which lets the checks below
            // compare with exact equality.
            const float z = 100.0f + static_cast<float>(key % 97) + static_cast<float>((r + c) % 13) * 0.25f;
            const Point3<float>& p = frame.PointCloud.Data[i];
            const Point3<float>& n = frame.NormalMap.Data[i];
            const ColorRGB<unsigned short>& rgb = frame.TextureRGB.Data[i];
            const std::string at = " at " + std::to_string(r) + "," + std::to_string(c);
            if (p.x != c * 0.5f || p.y != r * 0.5f || p.z != z)
                return "point" + at;
            if (n.x != 0.0f || n.y != 0.0f || n.z != 1.0f)
                return "normal" + at;
            if (frame.DepthMap.Data[i].value != z)
                return "depth" + at;
            if (frame.ConfidenceMap.Data[i].value != static_cast<float>((i + key) % 256) / 255.0f)
                return "confidence" + at;
            if (frame.Texture.Data[i].value != static_cast<float>((r + c + key) % 256))
                return "texture" + at;
            if (rgb.r != static_cast<unsigned short>(r * 257) || rgb.g != static_cast<unsigned short>(c * 257) ||
                rgb.b != static_cast<unsigned short>(key))
                return "colour" + at;
        }
    return std::string();
}

// Polls every 10 ms until done is true; past the limit it reports through test_waits::RanOut with
// the limit in milliseconds and returns false, and nodiscard makes callers use that result.
[[nodiscard]] bool WaitUntil(const std::function<bool()>& done, int seconds = 30,
                             test_waits::Place where = {})
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done())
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

std::string ThreadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// What a frame callback received, from whichever thread.
struct Received
{
    std::mutex mutex;
    std::vector<std::uint64_t> indices;
    std::set<std::string> threads;

    std::function<void(std::shared_ptr<Frame>)> Callback()
    {
        return [this](std::shared_ptr<Frame> frame) {
            std::lock_guard<std::mutex> lock(mutex);
            // A null frame is recorded as the all-ones index, so it shows up in indices without
            // matching a real frame id.
            indices.push_back(frame ? frame->Info.FrameIndex : ~0ull);
            threads.insert(ThreadName());
        };
    }
    bool Has(std::uint64_t index)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (std::uint64_t i : indices)
            if (i == index)
                return true;
        return false;
    }
};

// Each test gets a fresh scratch folder, log capture, a simulator with devices S1 and S2 and 8x6
// frames, a factory and a connected S1 object.
class QurenFrames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = quren_test::ScratchFolder();
        capture = std::make_unique<quren_test::LogCapture>(dir + "/console.txt");
        sim = std::make_unique<ServiceSimulator>(dir);
        ASSERT_TRUE(sim->Start({"--devices", quren_test::WriteDevices(dir, {{"S1"}, {"S2"}}), "--frame-size",
                                std::to_string(kWidth) + "x" + std::to_string(kHeight)}));
        factory = std::make_unique<QurenFactory>();
        // The first factory switched the trace off: no trace configuration here.
        tav::diag::api::EnableApiCallTrace();
        scanner = factory->CreateAndConnect("S1", kOnce);
        ASSERT_TRUE(scanner);
    }
    // Resources are released in the reverse order of SetUp: device object, factory, simulator,
    // then the log capture.
    void TearDown() override
    {
        scanner.Reset();
        factory.reset();
        sim.reset();
        capture.reset();
    }

    std::string dir;
    std::unique_ptr<quren_test::LogCapture> capture;
    std::unique_ptr<ServiceSimulator> sim;
    std::unique_ptr<QurenFactory> factory;
    PQuren scanner;
};

TEST_F(QurenFrames, ByIdNewestAndCleared)
{
    // Nothing handed out yet: -1 is not newer than the last one.
    EXPECT_FALSE(scanner->GetSpecificFrame(-1, QurenTimeout(20000)));
    // The refusal is logged with the reason "frame will not be available", once so far.
    EXPECT_EQ(Count(capture->Text(), Reason("frame will not be available")), 1u);
    ASSERT_TRUE(scanner->StartAcquisition());
    // Nothing published: one attempt.
    EXPECT_FALSE(scanner->GetFrame(kOnce));

    const int first = scanner->TriggerFrame(false, false, "");
    // The first trigger of a fresh service yields id 1.
    ASSERT_EQ(first, 1);
    std::shared_ptr<Frame> frame = scanner->GetSpecificFrame(first, QurenTimeout(20000));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Info.FrameIndex, 1u);
    EXPECT_TRUE(frame->Successful);
    EXPECT_EQ(ContentMismatch(*frame, first), "");

    // Handed out already, negative, or skipped: refused at once, whatever the
    // time-out.
    EXPECT_FALSE(scanner->GetSpecificFrame(first, QurenTimeout(QurenTimeout::Infinity)));
    EXPECT_FALSE(scanner->GetSpecificFrame(-5, QurenTimeout(QurenTimeout::Infinity)));
    // Three refusals with this reason so far: the -1 at the start and the two refusals just above.
    EXPECT_EQ(Count(capture->Text(), Reason("frame will not be available")), 3u);

    // The newest frame.
    const int second = scanner->TriggerFrame(false, false, "");
    frame = scanner->GetFrame(QurenTimeout(20000));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Info.FrameIndex, static_cast<std::uint64_t>(second));
    EXPECT_EQ(ContentMismatch(*frame, second), "");
    // GetFrame handed this frame out, so asking for it by id afterwards is refused.
    EXPECT_FALSE(scanner->GetSpecificFrame(second, QurenTimeout(QurenTimeout::Infinity)));

    // Cleared: what was published is skipped until a new frame comes.
    const int third = scanner->TriggerFrame(false, false, "");
    // ClearBuffer returns 0 here, after which both the newest-frame getter and the by-id request
    // for the third frame find nothing.
    EXPECT_EQ(scanner->ClearBuffer(), 0);
    EXPECT_FALSE(scanner->GetFrame(kOnce));
    EXPECT_FALSE(scanner->GetSpecificFrame(third, QurenTimeout(QurenTimeout::Infinity)));
    const int fourth = scanner->TriggerFrame(false, false, "");
    double duration = -1;
    // This overload also reports the duration of the wait, which has to be non-negative.
    frame = scanner->GetFrame(QurenTimeout(20000), duration, true);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Info.FrameIndex, static_cast<std::uint64_t>(fourth));
    EXPECT_GE(duration, 0.0);

    // A frame that does not come: the time-out ends the wait.
    EXPECT_FALSE(scanner->GetSpecificFrame(fourth + 1, QurenTimeout(50)));
    EXPECT_FALSE(scanner->GetFrame(QurenTimeout(50)));
    const std::string text = capture->Text();
    EXPECT_EQ(Count(text, Reason("timeout or id")), 1u);
    // Because of the closing quote, the three counted entries exclude the single "timeout or id"
    // entry of the by-id request.
    EXPECT_EQ(Count(text, Reason("timeout")), 3u);
    // Refusals and time-outs log their reasons, but none of them logs an error line.
    EXPECT_EQ(text.find("Error in"), std::string::npos) << text;
}

TEST_F(QurenFrames, DeliveredToACallback)
{
    ASSERT_TRUE(scanner->StartAcquisition());
    // An empty function is refused, with both an error line and the reason "null callback".
    EXPECT_FALSE(scanner->EnableAsyncGetFrame(std::function<void(std::shared_ptr<Frame>)>()));
    std::string text = capture->Text();
    EXPECT_NE(text.find("Error in Quren Device: AsyncGetFrame callback can't be null"), std::string::npos) << text;
    EXPECT_EQ(Count(text, Reason("null callback")), 1u);

    Received received;
    ASSERT_TRUE(scanner->EnableAsyncGetFrame(received.Callback()));
    // One at a time: a frame thread that falls behind skips to the newest.
    const int a = scanner->TriggerFrame(false, false, "");
    EXPECT_TRUE(WaitUntil([&] { return received.Has(a); }));
    const int b = scanner->TriggerFrame(false, false, "");
    // The getters find nothing while the callback takes the frames.
    EXPECT_FALSE(scanner->GetFrame(QurenTimeout(500)));
    EXPECT_TRUE(WaitUntil([&] { return received.Has(b); }));
    {
        std::lock_guard<std::mutex> lock(received.mutex);
        // Every callback ran on the thread named "API Dispatcher", and the indices it received
        // strictly increase.
        EXPECT_EQ(received.threads, std::set<std::string>{"API Dispatcher"});
        for (std::size_t i = 1; i < received.indices.size(); ++i)
            EXPECT_LT(received.indices[i - 1], received.indices[i]);
    }

    // After disabling, GetFrame receives frames again and the callback no longer sees them.
    ASSERT_TRUE(scanner->DisableAsyncGetFrame());
    const int c = scanner->TriggerFrame(false, false, "");
    std::shared_ptr<Frame> frame = scanner->GetFrame(QurenTimeout(20000));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Info.FrameIndex, static_cast<std::uint64_t>(c));
    EXPECT_FALSE(received.Has(c));
}

// Holds posted tasks until the test runs them.
class HoldingContext : public QurenSynchronizationContext
{
public:
    void Init() override {}
    void Release() override {}
    void Post(const char*, std::function<void()> task) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        tasks.push_back(std::move(task));
    }
    std::size_t Size()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return tasks.size();
    }
    void RunAll()
    {
        std::vector<std::function<void()>> now;
        {
            std::lock_guard<std::mutex> lock(mutex);
            now.swap(tasks);
        }
        for (auto& task : now)
            task();
    }

private:
    std::mutex mutex;
    std::vector<std::function<void()>> tasks;
};

// A frame task that runs after its device object is gone still reaches the
// client's function (the sanitizer build would catch a task that reached
// into the gone object).
TEST_F(QurenFrames, ACallbackRunsAfterItsDeviceIsGone)
{
    HoldingContext holding;
    // The built-in context is saved so that it can be put back once the held tasks have run.
    QurenSynchronizationContext* const builtIn = GetGlobalSynchronizationContext();
    SetGlobalSynchronizationContext(&holding);
    Received received;
    ASSERT_TRUE(scanner->StartAcquisition());
    ASSERT_TRUE(scanner->EnableAsyncGetFrame(received.Callback()));
    const int id = scanner->TriggerFrame(false, false, "");
    // The test waits until the frame task is queued and only then drops the device object, so the
    // task runs without it.
    ASSERT_TRUE(WaitUntil([&] { return holding.Size() > 0; }));
    scanner.Reset();
    holding.RunAll();
    SetGlobalSynchronizationContext(builtIn);
    EXPECT_TRUE(received.Has(static_cast<std::uint64_t>(id)));
}

// A frame published later: Default resolves to the stored Infinity.
TEST_F(QurenFrames, DefaultWaitsForALaterFrame)
{
    ASSERT_TRUE(scanner->StartAcquisition());
    // After 300 ms this thread triggers S1 through tav_command_execute with a raw JSON request
    // that waits for nothing, so GetFrame is already waiting when the frame is published; the
    // command has to return 0.
    std::future<int> trigger = std::async(std::launch::async, [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const char* request = R"({"request": {"commandName": "TriggerFrame", "params": {"HardwareIdentification": "S1",)"
                              R"( "WaitForAccept": "0", "WaitForGrabbingEnd": "0", "CustomMessage": ""}}})";
        return tav_command_execute(request, 0, 10000, nullptr, nullptr);
    });
    std::shared_ptr<Frame> frame = scanner->GetFrame(QurenTimeout(QurenTimeout::Default));
    EXPECT_EQ(trigger.get(), 0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Info.FrameIndex, 1u);
}

TEST_F(QurenFrames, NeverConnectedIsNotConnected)
{
    // Created from its identification string but never connected.
    PQuren idle = factory->Create("[Quren3DScan]-(S2)");
    double duration = -1;
    Received received;
    // With the last argument false the call logs no error line, only the "disconnected" reason,
    // once.
    EXPECT_FALSE(idle->GetFrame(kOnce, duration, false));
    EXPECT_GE(duration, 0.0);
    std::string text = capture->Text();
    EXPECT_EQ(text.find("Error in"), std::string::npos) << text;
    EXPECT_EQ(Count(text, Reason("disconnected")), 1u);

    const std::vector<std::function<bool()>> calls = {
        [&] { return !idle->GetFrame(kOnce, duration, true); },
        [&] { return !idle->GetFrame(kOnce); },
        [&] { return !idle->GetSpecificFrame(1, kOnce); },
        [&] { return !idle->GetSpecificFrame(-1, kOnce); },
        [&] { return idle->ClearBuffer() == 0; },
        [&] { return !idle->EnableAsyncGetFrame(received.Callback()); },
        [&] { return !idle->DisableAsyncGetFrame(); },
    };
    for (const auto& call : calls)
        EXPECT_TRUE(call());
    text = capture->Text();
    // Each of the seven calls logs one not-connected error line, and with the earlier call there
    // are eight "disconnected" reasons in all.
    EXPECT_EQ(Count(text, "Error in Quren Device: Quren device is not connected"), calls.size()) << text;
    EXPECT_EQ(Count(text, Reason("disconnected")), calls.size() + 1);
}

// The service killed while a frame wait runs without limit.
TEST_F(QurenFrames, AWaitWithoutLimitEndsWhenTheServiceDies)
{
    ASSERT_TRUE(scanner->StartAcquisition());
    // The unlimited wait runs on its own thread, so the test can kill the service while that wait
    // is still running.
    std::future<std::shared_ptr<Frame>> wait = std::async(
        std::launch::async, [&] { return scanner->GetFrame(QurenTimeout(QurenTimeout::Infinity)); });
    // Let the wait run its status sync at least once.
    ASSERT_TRUE(WaitUntil([&] { return quren_test::CountOf(*sim, "GetHWStatus") >= 3; }));
    sim->Stop(SIGKILL);
    // If the wait is not ready, the process exits at once, because destroying a future from
    // std::async blocks until the task ends.
    if (wait.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    {
        ADD_FAILURE() << "the frame wait still runs a minute after the service died";
        std::_Exit(1);
    }
    EXPECT_FALSE(wait.get());
    // The ended wait logs the "disconnected" reason once.
    EXPECT_EQ(Count(capture->Text(), Reason("disconnected")), 1u);
}

// Frames the service spoiled, one case per fault: the first frame only.
struct Spoiled
{
    explicit Spoiled(const std::string& fault)
    {
        dir = quren_test::ScratchFolder();
        capture = std::make_unique<quren_test::LogCapture>(dir + "/console.txt");
        sim = std::make_unique<ServiceSimulator>(dir);
        started = sim->Start({"--devices", quren_test::WriteDevices(dir, {{"S1"}}), "--frame-size", "8x6",
                              "--frame-fault", fault, "--frame-fault-count", "1"});
        if (!started)
            return;
        factory = std::make_unique<QurenFactory>();
        tav::diag::api::EnableApiCallTrace();
        scanner = factory->CreateAndConnect("S1", kOnce);
        started = scanner && scanner->StartAcquisition();
    }
    // The device object and the factory are released first; the simulator and the capture follow
    // as members, in reverse order of declaration.
    ~Spoiled()
    {
        scanner.Reset();
        factory.reset();
    }

    std::string dir;
    std::unique_ptr<quren_test::LogCapture> capture;
    std::unique_ptr<ServiceSimulator> sim;
    std::unique_ptr<QurenFactory> factory;
    PQuren scanner;
    bool started = false;
};

// An index entry naming a block that does not exist: no frame, a log line,
// and the next frame is found.
TEST(QurenSpoiledFrames, AMissingBlockIsNotAFrame)
{
    Spoiled spoiled("missing-block");
    ASSERT_TRUE(spoiled.started);
    ASSERT_EQ(spoiled.scanner->TriggerFrame(false, false, ""), 1);
    // The spoiled first frame is not returned within 100 ms, and a "Frame could not be read" line
    // is logged.
    EXPECT_FALSE(spoiled.scanner->GetFrame(QurenTimeout(100)));
    EXPECT_NE(spoiled.capture->Text().find("Frame could not be read: "), std::string::npos);
    ASSERT_EQ(spoiled.scanner->TriggerFrame(false, false, ""), 2);
    std::shared_ptr<Frame> frame = spoiled.scanner->GetFrame(QurenTimeout(20000));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Info.FrameIndex, 2u);
}

// The id counts as handed out before decoding: a frame that fails to decode
// is gone, and asking again ends at once.
TEST(QurenSpoiledFrames, AFrameThatFailsToDecodeIsGone)
{
    Spoiled spoiled("info-not-json");
    ASSERT_TRUE(spoiled.started);
    ASSERT_EQ(spoiled.scanner->TriggerFrame(false, false, ""), 1);
    // Both requests end at once despite the unlimited time-out, and each one logs "frame will not
    // be available".
    EXPECT_FALSE(spoiled.scanner->GetSpecificFrame(1, QurenTimeout(QurenTimeout::Infinity)));
    EXPECT_FALSE(spoiled.scanner->GetSpecificFrame(1, QurenTimeout(QurenTimeout::Infinity)));
    EXPECT_EQ(Count(spoiled.capture->Text(), Reason("frame will not be available")), 2u);
    ASSERT_EQ(spoiled.scanner->TriggerFrame(false, false, ""), 2);
    // Frame 2 is unspoiled and matches the content ContentMismatch expects for key 2.
    std::shared_ptr<Frame> frame = spoiled.scanner->GetSpecificFrame(2, QurenTimeout(20000));
    ASSERT_TRUE(frame);
    EXPECT_EQ(ContentMismatch(*frame, 2), "");
}

} // namespace
