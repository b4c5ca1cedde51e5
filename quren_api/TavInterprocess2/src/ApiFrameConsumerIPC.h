#pragma once

// The frames of one connected device: read from the control service's
// frame-data blocks through a frame consumer and decoded into Frames, either
// on request (the getters, on the caller's thread) or, once a callback is set,
// by a frame thread that polls every millisecond and hands each new frame to
// the callback through the process-wide synchronization context.
//
// The device object owns one per connection and calls it from its API
// threads; the frame thread is the object's own. Not copyable.

#include <quren_api/QurenAPI/Frame.h>
#include <quren_api/TavInterprocess2/src/Consumer.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tav::api {

class QurenSynchronizationContext;

class ApiFrameConsumerIPC
{
public:
    using Callback = std::function<void(std::shared_ptr<Frame>)>;

    ApiFrameConsumerIPC();
    // Stops and joins the frame thread, then closes the consumer. Called on
    // the frame thread itself (a context that runs posted tasks at once), it
    // leaves the thread to end on its own: the thread owns what it uses and
    // touches nothing of this object.
    ~ApiFrameConsumerIPC();
    ApiFrameConsumerIPC(const ApiFrameConsumerIPC&) = delete;
    ApiFrameConsumerIPC& operator=(const ApiFrameConsumerIPC&) = delete;

    // The producer name of the device's connect answer.
    bool Open(const std::string& producer);

    // Decodes the newest frame into frame when it is newer than the last one
    // handed out. False while a callback is set. An index entry naming a block
    // that cannot be opened throws std::runtime_error, as does ClearBuffer;
    // a member of the wrong type in the frame information throws the JSON
    // library's logic error. The block is released on every way out.
    bool GetLatestFrame(std::shared_ptr<Frame>& frame);
    // The frame published under id, when id is newer than the last one handed
    // out; the id counts as handed out even when its decoding fails.
    bool GetSpecificFrame(int id, std::shared_ptr<Frame>& frame);
    // Whether id may still turn up in the producer's 64 entries.
    bool IsFrameStillAvailable(int id);
    // Skips every frame published so far.
    void ClearBuffer();
    // An empty function stops deliveries but keeps the frame thread; any other
    // replaces the callback and starts the thread once.
    void SetCallback(Callback callback);

    // Decodes the parts of a locked block into frame. Every part is checked
    // against the mapping before the frame is touched; a failure is logged
    // once and gives false (parts decoded before a failing information part
    // stay in the frame).
    static bool DecodeFrameBlock(const LockedSharedMemory& block, std::shared_ptr<Frame>& frame);
    // The same over bytes already mapped.
    static bool DecodeFrameBlock(const interprocess2::FrameBlockView& block, std::shared_ptr<Frame>& frame);
    // Reads the frame information JSON (zero-terminated) into frame; the
    // reader's error text, empty on success.
    static std::string ReadFrameInfoPart(std::shared_ptr<Frame>& frame, const char* text);

private:
    // What the frame thread uses, shared with it so that the thread can
    // outlive the object that started it.
    struct Loop
    {
        std::shared_ptr<interprocess2::IConsumer> consumer;
        // Swapped with std::atomic_store while the frame thread takes copies.
        std::shared_ptr<Callback> callback;
        std::atomic<bool> running{true};
    };

    static void FrameThread(std::shared_ptr<Loop> loop);
    static void Deliver(Loop& loop, QurenSynchronizationContext& context, std::function<void()> task);
    // Decoding that reports a bounds violation to the caller instead of the
    // log, so the frame thread can say it once per key.
    static bool Decode(const interprocess2::FrameBlockView& block, Frame& frame, std::string* boundsError);

    std::shared_ptr<interprocess2::IConsumer> consumer;
    // Written by the getters and ClearBuffer, which the device may call from
    // several API threads.
    std::atomic<std::int64_t> lastDeliveredId{-1};
    std::shared_ptr<Loop> loop;
    std::thread frameThread;
    std::mutex threadStart;
};

} // namespace tav::api
