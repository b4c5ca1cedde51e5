#include <quren_api/TavInterprocess2/src/ApiFrameConsumerIPC.h>

#include <quren_api/Common/GlobalSynchronizationContext.h>
#include <quren_api/Common/InterprocessTools/InterprocessCommands.h>
#include <quren_api/Common/InterprocessTools/JsonValueEncodings.h>
#include <quren_api/QurenAPI/QurenDispatcher.h>
#include <quren_api/QurenAPI/QurenSynchronizationContext.h>
#include <quren_api/diagnostics/ConsoleOutputLogger.h>

#include <json/value.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <sstream>

namespace tav {

namespace {

// Releases a locked block on every way out of a scope, exceptions included:
// a block left locked would stall the producer for good.
class BlockGuard
{
public:
    explicit BlockGuard(LockedSharedMemory* block) : block(block) {}
    ~BlockGuard() { release(); }
    BlockGuard(const BlockGuard&) = delete;
    BlockGuard& operator=(const BlockGuard&) = delete;
    void release()
    {
        interprocess2::ReleaseFrameBlock(block);
        block = nullptr;
    }

private:
    LockedSharedMemory* block;
};

} // namespace

namespace api {

namespace {

using interprocess2::FrameBlockPartData;
using interprocess2::FrameBlockView;

static_assert(sizeof(Point3<float>) == 12 && sizeof(Scalar<float>) == 4 && sizeof(ColorRGB<unsigned short>) == 6,
              "map elements are copied as the producer's bytes");

// The element size of a map kind, 0 for the other kinds.
std::uint64_t ElementSize(std::int32_t kind)
{
    switch (kind)
    {
    case 2:
    case 3:
        return 12;
    case 4:
    case 5:
    case 6:
    case 7:
        return 4;
    case 8:
    case 9:
        return 6;
    default:
        return 0;
    }
}

template <typename T>
void CopyMap(Mat2D<T>& map, const FrameBlockPartData& part, std::int32_t width, std::int32_t height)
{
    // Resize keeps the array when the element count is unchanged, so a reused
    // frame is filled without allocating.
    map.Resize(std::vector<int>{height, width});
    const std::uint64_t bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * sizeof(T);
    if (bytes != 0)
        std::memcpy(static_cast<void*>(map.Data), part.data + 8, bytes);
}

void CopyMapPart(Frame& frame, const FrameBlockPartData& part, std::int32_t width, std::int32_t height)
{
    switch (part.kind)
    {
    case 2: CopyMap(frame.PointCloud, part, width, height); break;
    case 3: CopyMap(frame.NormalMap, part, width, height); break;
    case 4: CopyMap(frame.DepthMap, part, width, height); break;
    case 5: CopyMap(frame.ConfidenceMap, part, width, height); break;
    case 6: CopyMap(frame.EventMap, part, width, height); break;
    case 7: CopyMap(frame.Texture, part, width, height); break;
    case 8: CopyMap(frame.TextureRGB, part, width, height); break;
    case 9: CopyMap(frame.ColorCameraImage, part, width, height); break;
    default: break;
    }
}

void ReadSize(const FrameBlockPartData& part, std::int32_t& width, std::int32_t& height)
{
    std::memcpy(&width, part.data, 4);
    std::memcpy(&height, part.data + 4, 4);
}

// Every number of the block that the decoding will trust, checked at once so
// that a bad block changes nothing in the frame. Empty when the block is sound.
std::string CheckBlock(const FrameBlockView& block)
{
    const std::int64_t count = interprocess2::FrameBlockParts(block);
    if (count < 0)
        return "the part table does not fit the block";
    for (std::int64_t i = 0; i < count; ++i)
    {
        FrameBlockPartData part;
        std::ostringstream reason;
        if (!interprocess2::FrameBlockPart(block, i, part))
        {
            reason << "part " << i << " lies beyond the block";
            return reason.str();
        }
        if (part.kind == 1)
        {
            if (!std::memchr(part.data, 0, part.size))
            {
                reason << "frame information part " << i << " has no terminating zero";
                return reason.str();
            }
            continue;
        }
        const std::uint64_t elementSize = ElementSize(part.kind);
        if (elementSize == 0)
            continue;
        if (part.size < 8)
        {
            reason << "map part " << i << " of kind " << part.kind << " holds " << part.size
                   << " bytes, less than its size fields";
            return reason.str();
        }
        std::int32_t width = 0;
        std::int32_t height = 0;
        ReadSize(part, width, height);
        if (width < 0 || height < 0)
        {
            reason << "map part " << i << " of kind " << part.kind << " has a negative size " << width << " x "
                   << height;
            return reason.str();
        }
        // width * height < 2^62, so the product is exact; the byte count is
        // compared by division so that it cannot wrap either.
        const std::uint64_t elements = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
        if (elements > (part.size - 8) / elementSize)
        {
            reason << "map part " << i << " of kind " << part.kind << " needs " << width << " x " << height
                   << " elements of " << elementSize << " bytes but holds " << part.size - 8;
            return reason.str();
        }
    }
    return {};
}

} // namespace

ApiFrameConsumerIPC::ApiFrameConsumerIPC()
    : consumer(std::make_shared<interprocess2::Consumer>()), loop(std::make_shared<Loop>())
{
    loop->consumer = consumer;
}

ApiFrameConsumerIPC::~ApiFrameConsumerIPC()
{
    loop->running = false;
    bool left = false;
    {
        std::lock_guard<std::mutex> lock(threadStart);
        if (frameThread.joinable())
        {
            // From a callback that a context ran at once on the frame thread
            // itself: the thread cannot be joined from here, and it ends by
            // itself when the callback returns, touching only its loop.
            left = frameThread.get_id() == std::this_thread::get_id();
            if (left)
                frameThread.detach();
            else
                frameThread.join();
        }
    }
    std::atomic_store(&loop->callback, std::shared_ptr<Callback>());
    // A thread left running still reads the consumer; its last reference
    // closes it.
    if (!left)
        consumer->Close();
}

bool ApiFrameConsumerIPC::Open(const std::string& producer)
{
    return consumer->Open(producer);
}

bool ApiFrameConsumerIPC::Decode(const FrameBlockView& block, Frame& frame, std::string* boundsError)
{
    const std::string problem = CheckBlock(block);
    if (!problem.empty())
    {
        std::ostringstream text;
        text << "Frame block " << interprocess2::FrameBlockKey(block) << " refused: " << problem;
        if (boundsError)
            *boundsError = text.str();
        else
            *ConsoleOutputLogger::Instance() << "[log] Error: " << text.str() << std::endl;
        return false;
    }
    const std::int64_t count = interprocess2::FrameBlockParts(block);
    // ReadFrameInfoPart takes the frame as the shared pointer the callers
    // hold; this one borrows it.
    std::shared_ptr<Frame> borrowed(std::shared_ptr<Frame>(), &frame);
    for (std::int64_t i = 0; i < count; ++i)
    {
        FrameBlockPartData part;
        interprocess2::FrameBlockPart(block, i, part);
        if (part.kind == 1)
        {
            const std::string error = ReadFrameInfoPart(borrowed, reinterpret_cast<const char*>(part.data));
            if (!error.empty())
            {
                *ConsoleOutputLogger::Instance() << "[log] Error: FrameInfo deserialization error: " << error
                                                 << std::endl;
                return false;
            }
        }
        else if (ElementSize(part.kind) != 0)
        {
            std::int32_t width = 0;
            std::int32_t height = 0;
            ReadSize(part, width, height);
            CopyMapPart(frame, part, width, height);
        }
    }
    return true;
}

bool ApiFrameConsumerIPC::DecodeFrameBlock(const FrameBlockView& block, std::shared_ptr<Frame>& frame)
{
    if (!frame)
        return false;
    return Decode(block, *frame, nullptr);
}

bool ApiFrameConsumerIPC::DecodeFrameBlock(const LockedSharedMemory& block, std::shared_ptr<Frame>& frame)
{
    return DecodeFrameBlock(interprocess2::ViewOfFrameBlock(block), frame);
}

std::string ApiFrameConsumerIPC::ReadFrameInfoPart(std::shared_ptr<Frame>& frame, const char* text)
{
    Json::Value root;
    const std::string error = ParseJsonText(root, text);
    if (!error.empty())
        return error;
    if (const Json::Value* info = PresentMember(root, "info"))
        FromJson(*info, frame->Info);
    const Json::Value* custom = PresentMember(root, "custom_msg");
    frame->CustomMessage = custom ? custom->asString() : std::string();
    const Json::Value* status = PresentMember(root, "status_msg");
    frame->StatusMessage = status ? status->asString() : std::string();
    const Json::Value* successful = PresentMember(root, "successful");
    frame->Successful = successful ? successful->asBool() : false;
    return {};
}

namespace {

// The last delivered id after a frame. The block key is the cursor; the
// information's index, which is the producer's word, may only move it on
// within the index's reach, so that repeats are skipped but an index far
// ahead (or at the top of the range) cannot stall every later frame.
std::int64_t DeliveredId(std::uint64_t key, const Frame& frame)
{
    constexpr std::uint64_t kTop = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const std::uint64_t index = frame.Info.FrameIndex;
    const std::uint64_t reach = static_cast<std::uint64_t>(interprocess2::kFrameIndexEntries);
    if (key < kTop && index > key && index - key <= reach && index <= kTop)
        return static_cast<std::int64_t>(index);
    return static_cast<std::int64_t>(key);
}

} // namespace

bool ApiFrameConsumerIPC::GetLatestFrame(std::shared_ptr<Frame>& frame)
{
    if (std::atomic_load(&loop->callback))
        return false;
    LockedSharedMemory* block = consumer->OpenLatest();
    if (!block)
        return false;
    BlockGuard guard(block);
    const std::uint64_t key = interprocess2::FrameBlockKey(*block);
    const std::int64_t last = lastDeliveredId.load();
    if (last != -1 && static_cast<std::int64_t>(key) <= last)
        return false;
    if (!frame)
        return false;
    const bool decoded = DecodeFrameBlock(*block, frame);
    if (decoded)
        lastDeliveredId = DeliveredId(key, *frame);
    return decoded;
}

bool ApiFrameConsumerIPC::GetSpecificFrame(int id, std::shared_ptr<Frame>& frame)
{
    if (id <= lastDeliveredId.load() || std::atomic_load(&loop->callback))
        return false;
    LockedSharedMemory* block = consumer->OpenByKey(static_cast<std::uint64_t>(static_cast<std::int64_t>(id)));
    if (!block)
        return false;
    BlockGuard guard(block);
    // Counted as delivered before decoding: an id that fails is not retried.
    lastDeliveredId = id;
    if (!frame)
        return false;
    const bool decoded = DecodeFrameBlock(*block, frame);
    if (decoded)
        lastDeliveredId = std::max<std::int64_t>(id, DeliveredId(interprocess2::FrameBlockKey(*block), *frame));
    return decoded;
}

bool ApiFrameConsumerIPC::IsFrameStillAvailable(int id)
{
    if (lastDeliveredId.load() >= id)
        return false;
    std::uint64_t newest = 0;
    if (consumer->GetLatest(newest) < 0)
        return true;
    return static_cast<std::int64_t>(id) >=
           static_cast<std::int64_t>(newest) - static_cast<std::int64_t>(consumer->UsedCount());
}

void ApiFrameConsumerIPC::ClearBuffer()
{
    LockedSharedMemory* block = consumer->OpenLatest();
    if (!block)
        return;
    BlockGuard guard(block);
    lastDeliveredId = static_cast<std::int64_t>(interprocess2::FrameBlockKey(*block));
}

void ApiFrameConsumerIPC::SetCallback(Callback function)
{
    if (!function)
    {
        std::atomic_store(&loop->callback, std::shared_ptr<Callback>());
        return;
    }
    std::atomic_store(&loop->callback, std::make_shared<Callback>(std::move(function)));
    std::lock_guard<std::mutex> lock(threadStart);
    if (!frameThread.joinable())
        frameThread = std::thread(&ApiFrameConsumerIPC::FrameThread, loop);
}

void ApiFrameConsumerIPC::Deliver(Loop& loop, QurenSynchronizationContext& context, std::function<void()> task)
{
    // The library's own dispatcher may be full while its worker runs a
    // callback that destroys this receipt and joins this thread: the wait for
    // room comes in steps that look at the running flag, and a frame is
    // dropped once stopping. Another context's Post is its own affair.
    if (auto* own = dynamic_cast<QurenDispatcher*>(&context))
    {
        while (loop.running)
            if (own->Post(task, 50))
                return;
        return;
    }
    context.Post("AsyncGetFrame", std::move(task));
}

void ApiFrameConsumerIPC::FrameThread(std::shared_ptr<Loop> loop)
{
    interprocess2::IConsumer& consumer = *loop->consumer;
    std::int64_t last = -1;
    // What was last logged, so that a failure that repeats at every pass is
    // reported once, not every millisecond.
    std::string lastReport;
    bool reportedNoContext = false;
    auto report = [&lastReport](const std::string& text) {
        if (text == lastReport)
            return;
        lastReport = text;
        *ConsoleOutputLogger::Instance() << "[log] Error: " << text << std::endl;
    };
    while (loop->running)
    {
        try
        {
            // Unsigned: a last id at the top of the range must not overflow.
            LockedSharedMemory* block =
                last != -1 ? consumer.OpenByKey(static_cast<std::uint64_t>(last) + 1u) : nullptr;
            if (!block)
                block = consumer.OpenLatest();
            if (block)
            {
                BlockGuard guard(block);
                const std::uint64_t key = interprocess2::FrameBlockKey(*block);
                std::shared_ptr<Callback> current = std::atomic_load(&loop->callback);
                QurenSynchronizationContext* context = GetGlobalSynchronizationContext();
                if (static_cast<std::int64_t>(key) > last && current && !context)
                {
                    if (!reportedNoContext)
                        *ConsoleOutputLogger::Instance()
                            << "[log] Warning: no synchronization context is installed, asynchronous frames are "
                               "not delivered"
                            << std::endl;
                    reportedNoContext = true;
                }
                else if (static_cast<std::int64_t>(key) > last && current)
                {
                    reportedNoContext = false;
                    auto frame = std::make_shared<Frame>();
                    std::string boundsError;
                    const bool decoded = Decode(interprocess2::ViewOfFrameBlock(*block), *frame, &boundsError);
                    // The producer may rewrite the block from here on: a
                    // callback that is slow to run must not keep it locked.
                    guard.release();
                    if (!boundsError.empty())
                        report(boundsError);
                    if (decoded)
                    {
                        last = DeliveredId(key, *frame);
                        lastReport.clear();
                        Deliver(*loop, *context, [current, frame] { (*current)(frame); });
                    }
                }
            }
        }
        catch (const std::exception& e)
        {
            report(std::string("frame thread: ") + e.what());
        }
        catch (...)
        {
            report("frame thread: unknown exception");
        }
        if (!loop->running)
            break;
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(1));
    }
}

} // namespace api
} // namespace tav
