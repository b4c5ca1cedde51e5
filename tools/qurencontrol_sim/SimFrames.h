#pragma once

// Frame publication of the simulated service, as the library's frame consumer
// expects of the producer: one index block named after the producer (17936
// bytes: newest entry at 12, 64 entries of 280 bytes from 16) and one data
// block per ring slot, each with its "_mtx" mutex.
//
// Rules it keeps: it never holds both mutexes at once (a block is written
// under its own mutex, then its entry and "newest" under the index mutex);
// keys run 1, 2, 3, ... and each equals the frame's info "index"; entries fill
// from 0 upwards and are then reused as a ring; a block is rewritten in place
// under its name, and a frame larger than its slot's block goes into a new
// block under a new name (an object is never shrunk under a reader).
//
// Content of frame k (w x h pixels, pixel (r, c), i = r * w + c):
//   point cloud   (c * 0.5, r * 0.5, 100 + k % 97 + (r + c) % 13 * 0.25)  floats
//   normal map    (0, 0, 1)
//   depth map     the point's z
//   confidence    ((i + k) % 256) / 255
//   event map     k % 2
//   texture       (r + c + k) % 256
//   colour texture (r * 257, c * 257, k) mod 65536 as unsigned shorts
//   colour camera (k, r, c) mod 65536
// Info: {"info": {"index": k, "sensor_position", the sensor axes of a
// played-back frame (the columns of its rotation), or the identity-transform
// pose (axes x, -y, -z at the origin) under the pose switch, "timestamp": CLOCK_MONOTONIC seconds at the start
// of writing, "total_scan_count": k, "temperature": nine values 20 + j,
// "camera_matrix": 3 x 3, "camera_binning": {"w": 1, "h": 1}, ...},
// "custom_msg": "frame k", "status_msg": "ok", "successful": true}.

#include "SimRecording.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ipc {
struct MutexHandle;
}

namespace sim {

enum class FrameFault
{
    None,
    ShortMap,        // a map part shorter than its size
    PartBeyond,      // a part offset beyond the block
    SizeBeyond,      // a part size beyond the block
    CountBeyond,     // a part count beyond the block
    NegativeSize,    // a negative width
    InfoNoZero,      // an info part without a zero byte
    InfoNotJson,     // info that is not JSON
    InfoWrongType,   // "timestamp" as a text
    IndexAbsent,     // no "index"
    IndexDifferent,  // "index" = key / 2
    Temperature12,   // twelve temperatures
    MissingBlock,    // the entry names a block that does not exist
    KillInBlock,     // SIGKILL halfway through a block, holding its mutex
    KillInIndex,     // SIGKILL holding the index mutex
    HoldIndex,       // hold the index mutex for holdMilliseconds
};

// The name of a fault as given on the command line ("short-map", ...); false
// when unknown.
bool FrameFaultFromName(const std::string& name, FrameFault& fault);

struct FrameContent
{
    int width = 64;
    int height = 48;
    bool pointCloud = true;
    bool normalMap = true;
    bool depthMap = true;
    bool confidenceMap = true;
    bool eventMap = false;
    bool texture = true;
    bool colorTexture = true;
    bool colorCameraImage = false;
};

struct FrameOptions
{
    FrameContent content;
    FrameFault fault = FrameFault::None;
    std::uint64_t faultFromKey = 1;   // the first key the fault applies to
    std::uint64_t faultCount = ~0ull; // how many frames it applies to
    int holdMilliseconds = 0;
    double freeRunRate = 0;           // frames per second while acquiring; 0 off
    // A trigger's frame is published this many milliseconds after its key is
    // answered (0: before the answer).
    int lateMilliseconds = 0;
    // 0 or 1: frames report the pose whose camera transform is the identity
    // unless the device's inverted-markers setting equals this; -1 off.
    int poseUnlessInverted = -1;
};

// Builds the byte image of frame `key` (the container, its part table, the
// parts), with the fault applied when asked.
std::string BuildFrameBlock(std::uint64_t key, const FrameContent& content, FrameFault fault);

// The byte image of a played-back frame: its point cloud, depth map and
// texture expanded from the recorded points (as far as content allows), and
// its calibration in the info.
std::string BuildRecordedFrameBlock(std::uint64_t key, const RecordedFrame& frame, const FrameContent& content,
                                    bool identityPose = false);

class FramePublisher
{
public:
    FramePublisher() = default;
    ~FramePublisher();
    FramePublisher(const FramePublisher&) = delete;
    FramePublisher& operator=(const FramePublisher&) = delete;

    void configure(const FrameOptions& options);
    FrameOptions options() const;

    // Creates the producer's index block and its mutex ("newest" -1) unless
    // they exist for this name already; removes what an earlier run left
    // under the producer's name first. False with a reason on failure.
    bool open(const std::string& producer, std::string& problem);
    bool isOpen() const;
    const std::string& producerName() const { return producer; }

    // The device's "OutputSettings" in its stored form ({"OutputSettings":
    // {"SendPointCloud": ..., ...}}): maps it turns off are not sent, whatever
    // the command line asks. "SendTexture" stands for both textures.
    void setOutputSettings(const nlohmann::json& stored);

    // A file camera's frames: publish() cycles through them instead of the
    // synthetic content.
    void setRecording(std::vector<RecordedFrame> frames);

    // Publishes the next frame; its key (0 when nothing is open). With a late
    // publication the key is answered at once and the frame follows.
    std::uint64_t publish();
    // The device's "CoordinatesSettings" in its stored form: with the pose
    // switch, its inverted-markers setting picks the pose of the next frames.
    void setCoordinatesSettings(const nlohmann::json& stored);
    // CLOCK_MONOTONIC seconds of the last publication's index update, read
    // just before the index mutex was given back (0 before the first).
    double lastIndexUpdate() const { return indexUpdatedAt.load(); }
    // Starts or stops the free-running frames (at the configured rate).
    void setAcquiring(bool acquiring);

    // Publishes nothing from now on: frames held back are dropped, and a
    // publication in progress ends without waiting out its hold.
    void stop();
    // Stops, then unlinks every name it made.
    void close();

private:
    struct Block
    {
        std::string name;
        std::uint64_t size = 0;
        unsigned char* view = nullptr;
        ipc::MutexHandle* mutex = nullptr;
    };

    bool createBlock(const std::string& name, std::uint64_t size, Block& block, std::string& problem);
    void releaseBlock(Block& block, bool unlink);
    void freeRun();
    void publishLate();
    std::uint64_t publishKey(std::uint64_t key);

    mutable std::mutex mutex; // one publication at a time
    FrameOptions settings;
    FrameContent outputs; // the maps the device's settings allow
    std::string producer;
    Block index;
    std::map<int, Block> slots;     // ring slot -> its current block
    std::vector<Block> retired;     // blocks replaced by larger ones, kept mapped until close
    std::map<int, int> generations; // slot -> how many blocks it has had
    std::uint64_t nextKey = 1;
    std::vector<RecordedFrame> recording;
    bool identityPose = false;
    std::atomic<double> indexUpdatedAt{0.0};
    std::atomic<bool> acquiring{false};
    std::atomic<bool> stopping{false};
    std::thread runner;
    // Keys answered already whose frames are due later (--frame-late-ms), in
    // key order; one thread publishes them. A stop wakes it, and a publication
    // that holds the index mutex (hold-index), at once.
    std::mutex waitMutex;
    std::condition_variable wake;
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>> lateKeys;
    std::thread lateRunner;
};

// The publisher of a device (by hardware identification), made on first use
// with the options of the command line; every one lives to process end.
FramePublisher& FramesFor(const std::string& device);
// Options for publishers made from here on.
void SetFrameOptions(const FrameOptions& options);
// Stops every publisher, so that no publication keeps a request waiting.
void StopAllFrames();
// Closes every publisher (unlinking its names).
void CloseAllFrames();

// Consumes a frame option at argv[i]; how many arguments it took (0: not one
// of these options, or a bad value).
int FrameOption(int argc, char** argv, int i);
extern const char* const kFrameUsage;

} // namespace sim
