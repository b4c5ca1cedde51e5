/*
 * Builds simulated frames and publishes them through named shared memory, one FramePublisher per
 * device. Each publisher owns an index block of kEntries 280-byte entries and one data block per
 * slot, each guarded by a named mutex. open() must come first. publish() takes the next key and
 * either writes it at once through publishKey or queues it for the publishLate thread. publishKey
 * lays the frame out as a 24-byte header, a 24-byte table entry per part and 8-aligned parts,
 * copies it into the slot's block and stamps the time, then records the key, size and block name
 * in the index. Command-line options reach every publisher through SetFrameOptions, and close()
 * joins the threads before unlinking every object.
 */
#include "SimFrames.h"

#include "SimCommands.h"

#include <ipc/ipc.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace sim {

namespace {

// The index is 16 header bytes followed by kEntries entries of 280 bytes: 16 + 280 * 64 = 17936.
// Header offset 12 holds the newest slot (-1 before any frame). An entry holds a valid flag at 0,
// the key at 8, the image size at 16 and the block name from 24.
constexpr std::uint64_t kIndexSize = 17936;
// Slots are reused round-robin by key: key 1 and key 65 both go to slot 0.
constexpr int kEntries = 64;
// The info's "timestamp" is written as this many characters (padded with
// blanks, which JSON allows before a number) so that it can be filled in at
// the moment the block is written.
constexpr std::size_t kTimestampWidth = 24;
// stampNow overwrites exactly kTimestampWidth characters right after this mark, so the text
// written there must always be that wide.
const char* const kTimestampMark = "\"timestamp\": ";

template <typename T>
void Put(std::string& image, std::size_t at, T value)
{
    std::memcpy(&image[at], &value, sizeof(T));
}

template <typename T>
void Put(unsigned char* at, T value)
{
    std::memcpy(at, &value, sizeof(T));
}

double MonotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Bytes per element of map `kind` (2-9).
std::size_t ElementSize(int kind)
{
    // Kinds 2-3 hold three floats, 4-7 one float and 8-9 three 16-bit values. For example, a 64x48
    // map of kind 5 takes 8 + 3072 * 4 = 12296 bytes with its size prefix.
    return kind <= 3 ? 12 : kind <= 7 ? 4 : 6;
}

// Writes the elements of map `kind` at `out`, which holds w * h of them.
void WriteElements(unsigned char* out, int kind, std::uint64_t key, int w, int h)
{
    // Gives a depth near 100 that changes with the key and with row + column. For key 3 at row 1,
    // column 2: 100 + 3 + 3 * 0.25 = 103.75.
    auto z = [key](int r, int c) { return 100.0f + static_cast<float>(key % 97) + static_cast<float>((r + c) % 13) * 0.25f; };
    switch (kind)
    {
    case 2:
    case 3:
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
            {
                // Kind 2 writes the grid point (c/2, r/2, z); kind 3 writes the unit vector along
                // z for every pixel.
                const float p[3] = {kind == 2 ? c * 0.5f : 0.0f, kind == 2 ? r * 0.5f : 0.0f, kind == 2 ? z(r, c) : 1.0f};
                std::memcpy(&out[(static_cast<std::size_t>(r) * w + c) * 12], p, 12);
            }
        break;
    case 4:
    case 5:
    case 6:
    case 7:
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
            {
                const std::size_t i = static_cast<std::size_t>(r) * w + c;
                float v = 0;
                // Kind 4 is the depth z, 5 a ramp in [0, 1] over pixel index and key, 6 a value
                // alternating between 0 and 1 from key to key, and 7 a 0-255 pattern.
                if (kind == 4)
                    v = z(r, c);
                else if (kind == 5)
                    v = static_cast<float>((i + key) % 256) / 255.0f;
                else if (kind == 6)
                    v = static_cast<float>(key % 2);
                else
                    v = static_cast<float>((r + c + key) % 256);
                std::memcpy(&out[i * 4], &v, 4);
            }
        break;
    case 8:
    case 9:
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
            {
                std::uint16_t v[3];
                // Kind 8 stores row and column times 257 (truncated to 16 bits) and the key; kind
                // 9 stores the key, the row and the column.
                if (kind == 8)
                    v[0] = static_cast<std::uint16_t>(r * 257), v[1] = static_cast<std::uint16_t>(c * 257),
                    v[2] = static_cast<std::uint16_t>(key);
                else
                    v[0] = static_cast<std::uint16_t>(key), v[1] = static_cast<std::uint16_t>(r),
                    v[2] = static_cast<std::uint16_t>(c);
                std::memcpy(&out[(static_cast<std::size_t>(r) * w + c) * 6], v, 6);
            }
        break;
    default:
        break;
    }
}

nlohmann::json Xyz(double x, double y, double z)
{
    return {{"x", x}, {"y", y}, {"z", z}};
}

// `recorded` replaces the intrinsics, distortion and pose with those of a played-back frame.
// `identityPose` is applied after it and so wins over it.
std::string InfoText(std::uint64_t key, FrameFault fault, const RecordedFrame* recorded = nullptr,
                     bool identityPose = false)
{
    nlohmann::json info;
    // IndexAbsent drops "index"; IndexDifferent halves it, so key 7 reports 3.
    if (fault != FrameFault::IndexAbsent)
        info["index"] = fault == FrameFault::IndexDifferent ? key / 2 : key;
    info["duration"] = 0.02;
    info["duration_computation"] = 0.01;
    info["duration_transfer"] = 0.005;
    info["sensor_position"] = {{"x", 0.0}, {"y", 0.0}, {"z", -500.0}};
    info["total_scan_count"] = key;
    nlohmann::json temperatures = nlohmann::json::array();
    // Temperature12 lists 12 values instead of 9.
    for (int j = 0; j < (fault == FrameFault::Temperature12 ? 12 : 9); ++j)
        temperatures.push_back(20.0 + j);
    info["temperature"] = temperatures;
    // A row-major 3x3 matrix of doubles, sent as base64 of its 72 raw bytes.
    const double camera[9] = {1000, 0, 320, 0, 1000, 240, 0, 0, 1};
    info["camera_matrix"] = {{"w", 3}, {"h", 3},
                             {"d", EncodeBase64(std::string(reinterpret_cast<const char*>(camera), sizeof camera))}};
    info["distortion_coefficients"] = {0.1, -0.05, 0.0, 0.0, 0.01};
    if (recorded)
    {
        info["camera_matrix"]["d"] = EncodeBase64(
            std::string(reinterpret_cast<const char*>(recorded->cameraMatrix), sizeof recorded->cameraMatrix));
        info["distortion_coefficients"] = recorded->distortion;
        info["sensor_position"] = {
            {"x", recorded->translation[0]}, {"y", recorded->translation[1]}, {"z", recorded->translation[2]}};
        // The rotation is read row-major and each sensor axis is one of its columns, for example x
        // = (r[0], r[3], r[6]).
        const double* r = recorded->rotation;
        info["sensor_x_axis"] = Xyz(r[0], r[3], r[6]);
        info["sensor_y_axis"] = Xyz(r[1], r[4], r[7]);
        info["sensor_z_axis"] = Xyz(r[2], r[5], r[8]);
    }
    if (identityPose)
    {
        // Looking from the origin along -z with +y up: the view matrix is the identity.
        info["sensor_position"] = Xyz(0, 0, 0);
        info["sensor_x_axis"] = Xyz(1, 0, 0);
        info["sensor_y_axis"] = Xyz(0, -1, 0);
        info["sensor_z_axis"] = Xyz(0, 0, -1);
    }
    info["camera_binning"] = {{"w", 1}, {"h", 1}};
    info["balance_rgb"] = {{"x", 1.1}, {"y", 1.0}, {"z", 0.9}};
    info["marker_dots"] = {{"status", 0}, {"message", ""}, {"recognized_marker_dots", nlohmann::json::array()}};
    nlohmann::json root;
    root["info"] = info;
    root["custom_msg"] = "frame " + std::to_string(key);
    root["status_msg"] = "ok";
    root["successful"] = true;
    // dump() writes without spaces, which is why the mark below is searched for as "\"info\":{".
    std::string text = root.dump();
    // The timestamp goes first inside "info", at a fixed width.
    const std::string mark = "\"info\":{";
    // Both variants fill exactly kTimestampWidth characters: 23 blanks plus "0", or the
    // 6-character string "late" plus 18 blanks. The wrong-type string is never restamped.
    std::string stamp = kTimestampMark;
    if (fault == FrameFault::InfoWrongType)
        stamp += "\"late\"" + std::string(kTimestampWidth - 6, ' ');
    else
        stamp += std::string(kTimestampWidth - 1, ' ') + "0";
    // Inserted right after the opening brace, so the timestamp is the first member of "info".
    text.insert(text.find(mark) + mark.size(), stamp + ",");
    if (fault == FrameFault::InfoNotJson)
        text = "this is not JSON " + text;
    return text;
}

} // namespace

// Leaves `fault` untouched and returns false for an unknown name.
bool FrameFaultFromName(const std::string& name, FrameFault& fault)
{
    static const std::map<std::string, FrameFault> names = {
        {"none", FrameFault::None},
        {"short-map", FrameFault::ShortMap},
        {"part-beyond", FrameFault::PartBeyond},
        {"size-beyond", FrameFault::SizeBeyond},
        {"count-beyond", FrameFault::CountBeyond},
        {"negative-size", FrameFault::NegativeSize},
        {"info-no-zero", FrameFault::InfoNoZero},
        {"info-not-json", FrameFault::InfoNotJson},
        {"info-wrong-type", FrameFault::InfoWrongType},
        {"index-absent", FrameFault::IndexAbsent},
        {"index-different", FrameFault::IndexDifferent},
        {"temperature-12", FrameFault::Temperature12},
        {"missing-block", FrameFault::MissingBlock},
        {"kill-in-block", FrameFault::KillInBlock},
        {"kill-in-index", FrameFault::KillInIndex},
        {"hold-index", FrameFault::HoldIndex},
    };
    const auto found = names.find(name);
    if (found == names.end())
        return false;
    fault = found->second;
    return true;
}

namespace {

// Where each part of a synthetic frame goes, so that the frame can be written
// straight into its block.
struct FramePlan
{
    // kind 1 is the info text and 2-9 are the maps in FrameContent order. The offset counts from
    // the block start, and the size excludes padding.
    struct Part
    {
        std::int32_t kind;
        std::uint64_t offset;
        std::uint64_t size;
    };
    std::string info; // with its terminating zero unless the fault drops it
    std::vector<Part> parts;
    std::uint64_t total = 0;
};

// The table follows the 24-byte header and each part starts on a multiple of 8. Example: one
// 1000-byte info and one 64x48 depth map give a table ending at 72, the info at 72..1072 and the
// map at 1072 with 12296 bytes, for a total of 13368.
FramePlan PlanFrame(std::uint64_t key, const FrameContent& content, FrameFault fault, bool identityPose)
{
    FramePlan plan;
    plan.info = InfoText(key, fault, nullptr, identityPose);
    if (fault != FrameFault::InfoNoZero)
        plan.info.push_back('\0');
    plan.parts.push_back({1, 0, plan.info.size()});
    // Multiplied in 64 bits so that a large width times height does not overflow int.
    const std::uint64_t n = static_cast<std::uint64_t>(content.width) * static_cast<std::uint64_t>(content.height);
    const bool wanted[] = {content.pointCloud,    content.normalMap, content.depthMap,     content.confidenceMap,
                           content.eventMap,      content.texture,   content.colorTexture, content.colorCameraImage};
    for (int kind = 2; kind <= 9; ++kind)
        if (wanted[kind - 2])
            plan.parts.push_back({kind, 0, 8 + n * ElementSize(kind)});
    std::uint64_t at = 24 + 24 * plan.parts.size();
    for (FramePlan::Part& part : plan.parts)
    {
        part.offset = at;
        at = (at + part.size + 7) / 8 * 8;
    }
    plan.total = at;
    return plan;
}

// `image` must hold plan.total bytes. The parts are always written whole; faults only alter the
// part table and header afterwards: ShortMap reports 5 bytes less, PartBeyond an offset of 2^40,
// SizeBeyond a last size of 2^36, and CountBeyond the largest int32 count.
void WriteFrame(unsigned char* image, const FramePlan& plan, std::uint64_t key, const FrameContent& content,
                FrameFault fault)
{
    const int w = content.width;
    const int h = content.height;
    const std::size_t count = plan.parts.size();
    Put(image, std::uint64_t{0x454d415246534d51}); // "QMSFRAME", for people reading dumps
    Put(image + 8, key);
    // The part count sits at 16 and four zero bytes complete the 24-byte header.
    Put(image + 16, static_cast<std::int32_t>(count));
    Put(image + 20, std::int32_t{0});
    for (std::size_t i = 0; i < count; ++i)
    {
        const FramePlan::Part& part = plan.parts[i];
        unsigned char* at = image + part.offset;
        if (part.kind == 1)
            std::memcpy(at, plan.info.data(), plan.info.size());
        else
        {
            // NegativeSize spoils only the map's own width prefix, not its element data.
            Put(at, static_cast<std::int32_t>(fault == FrameFault::NegativeSize ? -w : w));
            Put(at + 4, static_cast<std::int32_t>(h));
            WriteElements(at + 8, part.kind, key, w, h);
        }
        // The block may hold an older frame: the padding is written too.
        const std::uint64_t end = part.offset + part.size;
        // Stays inside plan.total, because PlanFrame rounded each part's end the same way.
        std::memset(image + end, 0, static_cast<std::size_t>((end + 7) / 8 * 8 - end));

        std::uint64_t size = part.size;
        if (fault == FrameFault::ShortMap && part.kind >= 2)
            size -= 5;
        std::uint64_t written = part.offset;
        if (fault == FrameFault::PartBeyond && part.kind >= 2)
            written = std::uint64_t{1} << 40;
        unsigned char* entry = image + 24 + 24 * i;
        // Each table entry is the kind, 4 zero bytes, the offset and the unpadded size: 24 bytes.
        Put(entry, part.kind);
        Put(entry + 4, std::int32_t{0});
        Put(entry + 8, written);
        Put(entry + 16, size);
    }
    if (fault == FrameFault::SizeBeyond)
        Put(image + 24 + 24 * (count - 1) + 16, std::uint64_t{1} << 36);
    if (fault == FrameFault::CountBeyond)
        Put(image + 16, std::int32_t{0x7fffffff});
}

} // namespace

// The same layout as the direct path, written into a string; publishKey uses it when a writer is
// killed halfway and needs a whole image to copy half of.
std::string BuildFrameBlock(std::uint64_t key, const FrameContent& content, FrameFault fault)
{
    const FramePlan plan = PlanFrame(key, content, fault, false);
    std::string image(static_cast<std::size_t>(plan.total), '\0');
    WriteFrame(reinterpret_cast<unsigned char*>(image.data()), plan, key, content, fault);
    return image;
}

// Only the info, cloud (2), depth (4) and texture (7) parts are sent; other maps requested in
// `content` are left out. A point's row and column must lie inside width x height, because its
// index is row * w + column.
std::string BuildRecordedFrameBlock(std::uint64_t key, const RecordedFrame& frame, const FrameContent& content,
                                    bool identityPose)
{
    // The valid points expanded into full maps; pixels without a point stay 0.
    const std::size_t w = frame.width;
    const std::size_t h = frame.height;
    std::string cloud(w * h * 12, '\0');
    std::string depth(w * h * 4, '\0');
    std::string texture(w * h * 4, '\0');
    for (const RecordedPoint& p : frame.points)
    {
        const std::size_t i = static_cast<std::size_t>(p.row) * w + p.column;
        const float xyz[3] = {p.x, p.y, p.z};
        std::memcpy(&cloud[i * 12], xyz, 12);
        std::memcpy(&depth[i * 4], &p.z, 4);
        std::memcpy(&texture[i * 4], &p.texture, 4);
    }
    std::vector<std::pair<std::int32_t, std::string>> parts;
    std::string info = InfoText(key, FrameFault::None, &frame, identityPose);
    info.push_back('\0');
    parts.emplace_back(1, info);
    // The 8-byte width/height prefix shared by every map part.
    std::string size(8, '\0');
    Put(size, 0, static_cast<std::int32_t>(w));
    Put(size, 4, static_cast<std::int32_t>(h));
    if (content.pointCloud)
        parts.emplace_back(2, size + cloud);
    if (content.depthMap)
        parts.emplace_back(4, size + depth);
    if (content.texture)
        parts.emplace_back(7, size + texture);
    // The table is sized first. Each part is then appended at the current end and padded to 8, so
    // a part's offset is the image length before it. For example, a 2x1 cloud part is 8 + 24 = 32
    // bytes.
    std::string image(24 + 24 * parts.size(), '\0');
    Put(image, 0, std::uint64_t{0x454d415246534d51});
    Put(image, 8, key);
    Put(image, 16, static_cast<std::int32_t>(parts.size()));
    for (std::size_t i = 0; i < parts.size(); ++i)
    {
        const std::uint64_t offset = image.size();
        image += parts[i].second;
        image.resize((image.size() + 7) / 8 * 8, '\0');
        Put(image, 24 + 24 * i, parts[i].first);
        Put(image, 24 + 24 * i + 8, offset);
        Put(image, 24 + 24 * i + 16, static_cast<std::uint64_t>(parts[i].second.size()));
    }
    return image;
}

// A non-empty recording switches publishKey to playback: key k plays frame (k - 1) mod count, so
// the recording loops from key 1.
void FramePublisher::setRecording(std::vector<RecordedFrame> frames)
{
    std::lock_guard<std::mutex> lock(mutex);
    recording = std::move(frames);
}

// close() stops and joins the threads and unlinks every block, so no named object outlives the
// publisher.
FramePublisher::~FramePublisher()
{
    close();
}

void FramePublisher::configure(const FrameOptions& options)
{
    std::lock_guard<std::mutex> lock(mutex);
    settings = options;
}

FrameOptions FramePublisher::options() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return settings;
}

// The block's recorded size is the size rounded to the mapping granularity. The mapping handle is
// closed once the view exists, while the view stays in use. If either the view or the mutex is
// missing, the partial objects are unlinked.
bool FramePublisher::createBlock(const std::string& name, std::uint64_t size, Block& block, std::string& problem)
{
    const std::string local = ipc::kLocalPrefix + name;
    std::uint64_t rounded = 0;
    ipc::Mapping mapping;
    bool created = false;
    if (!ipc::RoundToGranularity(size, rounded) || !ipc::CreateMapping(local, rounded, mapping, &created))
    {
        problem = "cannot create frame block " + name + ": " + ipc::ErrorText(errno);
        return false;
    }
    block.name = name;
    block.size = rounded;
    block.view = static_cast<unsigned char*>(ipc::MapView(mapping, rounded));
    ipc::CloseMapping(mapping);
    block.mutex = ipc::CreateMutex(local + "_mtx");
    if (!block.view || !block.mutex)
    {
        problem = "cannot map frame block " + name + ": " + ipc::ErrorText(errno);
        releaseBlock(block, true);
        return false;
    }
    return true;
}

// Resetting `block` leaves its view null, which is what isOpen and publishKey check.
void FramePublisher::releaseBlock(Block& block, bool unlink)
{
    ipc::UnmapView(block.view, block.size);
    if (block.mutex)
        ipc::CloseMutex(block.mutex);
    if (unlink && !block.name.empty())
    {
        ipc::UnlinkMapping(ipc::kLocalPrefix + block.name);
        ipc::UnlinkMutex(ipc::kLocalPrefix + block.name + "_mtx");
    }
    block = Block();
}

// Opening again under the same name succeeds and does nothing; another name is refused while open.
// Before creating the index, memory objects named like the index, its mutex, or starting with name
// + "_" are unlinked. Keys restart at 1.
bool FramePublisher::open(const std::string& name, std::string& problem)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (index.view)
    {
        if (name == producer)
            return true;
        problem = "frames are published as " + producer + " already";
        return false;
    }
    // What an earlier run under this name left behind: its index, its data
    // blocks (producer + "_" + ...) and their mutexes.
    const std::string local = ipc::kLocalPrefix + name;
    for (const ipc::ObjectEntry& entry : ipc::ListObjects())
    {
        if (entry.kind != ipc::ObjectKind::Memory)
            continue;
        if (entry.name == local || entry.name == local + "_mtx" || entry.name.rfind(local + "_", 0) == 0)
            ipc::UnlinkMapping(entry.name);
    }
    if (!createBlock(name, kIndexSize, index, problem))
        return false;
    // The newest slot is -1, so a reader sees no frame until the first publishKey.
    Put(index.view + 12, std::int32_t{-1});
    producer = name;
    nextKey = 1;
    // The free-run thread is started only once; after close() it has been joined and can start
    // again.
    if (!runner.joinable())
    {
        stopping = false;
        runner = std::thread([this] { freeRun(); });
    }
    return true;
}

// Accepts the whole stored settings holding an "OutputSettings" object, or that record itself. A
// missing or non-boolean flag counts as true, so a device without settings gets every map.
// "SendTexture" governs both texture and color texture.
void FramePublisher::setOutputSettings(const nlohmann::json& stored)
{
    const nlohmann::json& record =
        stored.contains("OutputSettings") && stored["OutputSettings"].is_object() ? stored["OutputSettings"] : stored;
    auto flag = [&record](const char* name) {
        const auto found = record.find(name);
        return found == record.end() || !found->is_boolean() || found->get<bool>();
    };
    std::lock_guard<std::mutex> lock(mutex);
    outputs.pointCloud = flag("SendPointCloud");
    outputs.normalMap = flag("SendNormalMap");
    outputs.depthMap = flag("SendDepthMap");
    outputs.confidenceMap = flag("SendConfidenceMap");
    outputs.eventMap = flag("SendEventMap");
    outputs.texture = outputs.colorTexture = flag("SendTexture");
    outputs.colorCameraImage = flag("SendColorCameraImage");
}

bool FramePublisher::isOpen() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return index.view != nullptr;
}

// With poseUnlessInverted 1 and "InvertedMarkers" false, the identity pose is sent; with it true,
// the normal pose is sent. A negative poseUnlessInverted never selects the identity pose.
void FramePublisher::setCoordinatesSettings(const nlohmann::json& stored)
{
    const nlohmann::json& record = stored.contains("CoordinatesSettings") && stored["CoordinatesSettings"].is_object()
                                       ? stored["CoordinatesSettings"]
                                       : stored;
    bool inverted = false;
    if (record.contains("MarkersSettings") && record["MarkersSettings"].is_object())
    {
        const nlohmann::json& markers = record["MarkersSettings"];
        const auto found = markers.find("InvertedMarkers");
        inverted = found != markers.end() && found->is_boolean() && found->get<bool>();
    }
    std::lock_guard<std::mutex> lock(mutex);
    identityPose = settings.poseUnlessInverted >= 0 && inverted != (settings.poseUnlessInverted == 1);
}

// Returns 0 when not open, otherwise the key even when its frame is deferred. If stop() has
// already run, the deferred key is never published. The key is taken under `mutex`, so keys are
// unique and increase. Locks are always taken in the order `mutex` then `waitMutex`.
std::uint64_t FramePublisher::publish()
{
    std::uint64_t key = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!index.view)
            return 0;
        key = nextKey++;
        if (settings.lateMilliseconds > 0)
        {
            const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings.lateMilliseconds);
            std::lock_guard<std::mutex> late(waitMutex);
            if (stopping)
                return key;
            lateKeys.emplace_back(due, key);
            if (!lateRunner.joinable())
                lateRunner = std::thread([this] { publishLate(); });
            wake.notify_all();
            return key;
        }
    }
    return publishKey(key);
}

// Only the front key is checked, so keys are published in queue order. `waitMutex` is released
// around publishKey, which takes `mutex`; this keeps the lock order of publish().
void FramePublisher::publishLate()
{
    std::unique_lock<std::mutex> lock(waitMutex);
    while (!stopping)
    {
        if (lateKeys.empty())
        {
            wake.wait(lock);
            continue;
        }
        const auto [due, key] = lateKeys.front();
        if (std::chrono::steady_clock::now() < due)
        {
            // Wakes when the key is due or when notified, then checks again, so a stop or a newly
            // queued key is handled.
            wake.wait_until(lock, due);
            continue;
        }
        lateKeys.pop_front();
        lock.unlock();
        publishKey(key);
        lock.lock();
    }
}

std::uint64_t FramePublisher::publishKey(std::uint64_t key)
{
    std::lock_guard<std::mutex> lock(mutex);
    // A service told to stop publishes nothing more: frames held back or
    // queued behind this lock would keep its stop waiting for each of them.
    if (!index.view || stopping)
        return 0;
    // The faulty keys are those in [faultFromKey, faultFromKey + faultCount). With from 5 and
    // count 2, keys 5 and 6 are faulty. The comparison comes first so the subtraction cannot wrap.
    const bool faulty = key >= settings.faultFromKey && key - settings.faultFromKey < settings.faultCount;
    const FrameFault fault = faulty ? settings.fault : FrameFault::None;
    // The maps from the options, narrowed by the device's output flags.
    FrameContent content = settings.content;
    content.pointCloud = content.pointCloud && outputs.pointCloud;
    content.normalMap = content.normalMap && outputs.normalMap;
    content.depthMap = content.depthMap && outputs.depthMap;
    content.confidenceMap = content.confidenceMap && outputs.confidenceMap;
    content.eventMap = content.eventMap && outputs.eventMap;
    content.texture = content.texture && outputs.texture;
    content.colorTexture = content.colorTexture && outputs.colorTexture;
    content.colorCameraImage = content.colorCameraImage && outputs.colorCameraImage;
    // A synthetic frame is written straight into its block; played-back
    // frames and a writer killed halfway go through a byte image.
    const bool direct = recording.empty() && fault != FrameFault::KillInBlock;
    FramePlan plan;
    std::string image;
    if (direct)
        plan = PlanFrame(key, content, fault, identityPose);
    else
        image = recording.empty() ? BuildFrameBlock(key, content, fault)
                                  : BuildRecordedFrameBlock(key, recording[(key - 1) % recording.size()], content,
                                                                            identityPose);
    const std::uint64_t imageSize = direct ? plan.total : image.size();
    const int slot = static_cast<int>((key - 1) % kEntries);

    std::string blockName;
    if (fault == FrameFault::MissingBlock)
        blockName = producer + "_missing_" + std::to_string(key);
    else
    {
        Block& block = slots[slot];
        // A block only grows; a frame that fits reuses it.
        if (!block.view || block.size < imageSize)
        {
            // A larger frame goes into a new object under a new name: the old
            // one may be mapped by a reader and is never shrunk or replaced.
            if (block.view)
                retired.push_back(block);
            block = Block();
            // The first block of slot 3 is producer_3, the next larger one producer_3_1. Retired
            // blocks stay mapped until close().
            const int generation = generations[slot]++;
            std::string name = producer + "_" + std::to_string(slot);
            if (generation > 0)
                name += "_" + std::to_string(generation);
            std::string problem;
            if (!createBlock(name, imageSize, block, problem))
            {
                std::fprintf(stderr, "qurencontrol_sim: %s\n", problem.c_str());
                return 0;
            }
        }
        blockName = block.name;
        ipc::LockMutex(block.mutex, -1);
        // The time a frame is complete: a played-back frame's image before it
        // is copied in, a synthetic frame once it is written in its block.
        auto stampNow = [](char* at) {
            char text[64];
            std::snprintf(text, sizeof text, "%*.9f", static_cast<int>(kTimestampWidth), MonotonicSeconds());
            std::memcpy(at + std::strlen(kTimestampMark), text, kTimestampWidth);
        };
        if (direct)
        {
            WriteFrame(block.view, plan, key, content, fault);
            // The mark's position within the info text is offset by where the info part starts in
            // the block.
            const std::size_t stamp = plan.info.find(kTimestampMark);
            if (stamp != std::string::npos && fault != FrameFault::InfoWrongType)
                stampNow(reinterpret_cast<char*>(block.view + plan.parts.front().offset + stamp));
            ipc::UnlockMutex(block.mutex);
        }
        else
        {
            const std::size_t stamp = image.find(kTimestampMark);
            if (stamp != std::string::npos && fault != FrameFault::InfoWrongType)
                stampNow(&image[stamp]);
            if (fault == FrameFault::KillInBlock)
            {
                // Half of the image is written with the block mutex held, then the process ends
                // itself.
                std::memcpy(block.view, image.data(), image.size() / 2);
                kill(getpid(), SIGKILL);
            }
            std::memcpy(block.view, image.data(), image.size());
            ipc::UnlockMutex(block.mutex);
        }
    }

    ipc::LockMutex(index.mutex, -1);
    // Slot entries start after the 16-byte header.
    unsigned char* entry = index.view + 16 + 280 * slot;
    if (fault == FrameFault::HoldIndex)
    {
        std::unique_lock<std::mutex> held(waitMutex);
        wake.wait_for(held, std::chrono::milliseconds(settings.holdMilliseconds), [this] { return stopping.load(); });
    }
    // The entry is cleared first; the valid flag and the newest slot are written last.
    std::memset(entry, 0, 280);
    Put(entry + 8, key);
    if (fault == FrameFault::KillInIndex)
        kill(getpid(), SIGKILL);
    Put(entry + 16, imageSize);
    // At most 255 characters, so byte 279 of the cleared entry always ends the name with a zero.
    std::memcpy(entry + 24, blockName.data(), std::min<std::size_t>(blockName.size(), 255));
    entry[0] = 1;
    Put(index.view + 12, static_cast<std::int32_t>(slot));
    indexUpdatedAt.store(MonotonicSeconds());
    ipc::UnlockMutex(index.mutex);
    return key;
}

void FramePublisher::setAcquiring(bool value)
{
    acquiring = value;
}

// Frames follow a fixed schedule (rate 25 gives 40000 µs steps). A late publish makes the
// following sleeps return at once, so the frames catch up. While idle the schedule restarts from
// now, so no burst follows.
void FramePublisher::freeRun()
{
    auto next = std::chrono::steady_clock::now();
    while (!stopping)
    {
        const double rate = options().freeRunRate;
        if (!acquiring || rate <= 0)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            next = std::chrono::steady_clock::now();
            continue;
        }
        publish();
        next += std::chrono::microseconds(static_cast<long long>(1e6 / rate));
        std::this_thread::sleep_until(next);
    }
}

// Drops queued late keys and wakes publishLate and any hold-index wait; it joins nothing.
void FramePublisher::stop()
{
    {
        std::lock_guard<std::mutex> lock(waitMutex);
        stopping = true;
        lateKeys.clear();
    }
    wake.notify_all();
}

// The threads are joined before `mutex` is taken, so any publishKey in progress finishes before
// its blocks are unlinked.
void FramePublisher::close()
{
    stop();
    if (runner.joinable())
        runner.join();
    if (lateRunner.joinable())
        lateRunner.join();
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& slot : slots)
        releaseBlock(slot.second, true);
    for (Block& block : retired)
        releaseBlock(block, true);
    slots.clear();
    retired.clear();
    generations.clear();
    releaseBlock(index, true);
    producer.clear();
}

namespace {

// One publisher per device identification; `options` is given to each new one and to every
// existing one on change.
struct Publishers
{
    std::mutex mutex;
    FrameOptions options;
    std::map<std::string, std::unique_ptr<FramePublisher>> byDevice;
};

Publishers& AllPublishers()
{
    // Allocated once and never deleted, so no static destructor tears the publishers down at exit.
    static Publishers* publishers = new Publishers;
    return *publishers;
}

// Accepts only a whole non-negative decimal: "12" passes, while "", "12x" and "-1" fail.
bool Count(const char* text, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end && *end == '\0' && end != text && value >= 0;
}

} // namespace

// The publisher is created on first request with the current options. The reference stays valid
// because entries are never removed.
FramePublisher& FramesFor(const std::string& device)
{
    Publishers& all = AllPublishers();
    std::lock_guard<std::mutex> lock(all.mutex);
    std::unique_ptr<FramePublisher>& publisher = all.byDevice[device];
    if (!publisher)
    {
        publisher = std::make_unique<FramePublisher>();
        publisher->configure(all.options);
    }
    return *publisher;
}

void SetFrameOptions(const FrameOptions& options)
{
    Publishers& all = AllPublishers();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.options = options;
    for (auto& entry : all.byDevice)
        entry.second->configure(options);
}

// Only asks each publisher to stop; nothing is joined or unlinked.
void StopAllFrames()
{
    Publishers& all = AllPublishers();
    std::lock_guard<std::mutex> lock(all.mutex);
    for (auto& entry : all.byDevice)
        entry.second->stop();
}

void CloseAllFrames()
{
    Publishers& all = AllPublishers();
    std::lock_guard<std::mutex> lock(all.mutex);
    for (auto& entry : all.byDevice)
        entry.second->close();
}

const char* const kFrameUsage =
    "  --frame-size WxH      frames of W x H pixels (64x48)\n"
    "  --frame-maps LIST     maps sent, comma-separated from cloud, normals, depth,\n"
    "                        confidence, events, texture, colortexture, colorimage\n"
    "  --frame-fault NAME    short-map, part-beyond, size-beyond, count-beyond,\n"
    "                        negative-size, info-no-zero, info-not-json,\n"
    "                        info-wrong-type, index-absent, index-different,\n"
    "                        temperature-12, missing-block, kill-in-block,\n"
    "                        kill-in-index, hold-index\n"
    "  --frame-fault-from K  the first frame key the fault applies to (1)\n"
    "  --frame-fault-count N how many frames it applies to (all)\n"
    "  --frame-hold-ms N     how long hold-index holds the index mutex\n"
    "  --free-run RATE       frames per second while acquiring (0: off)\n"
    "  --frame-late-ms N     publish a trigger's frame N ms after its answer\n"
    "  --pose-unless-inverted 0|1  frames report the identity-transform pose unless\n"
    "                        the device's inverted-markers setting is this\n";

// Returns 2 when the option and its value are taken, otherwise 0. Each option starts from the
// current options and is applied at once to every publisher, so options given in sequence combine.
int FrameOption(int argc, char** argv, int i)
{
    const std::string arg = argv[i];
    if (i + 1 >= argc)
        return 0;
    const std::string value = argv[i + 1];
    FrameOptions options = AllPublishers().options;
    long number = 0;
    if (arg == "--frame-size")
    {
        int w = 0;
        int h = 0;
        char tail = 0;
        // The trailing %c makes any extra text count as a third field: "64x48" gives 2, "64x48p"
        // gives 3 and is rejected.
        if (std::sscanf(value.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 0 || h < 0)
            return 0;
        options.content.width = w;
        options.content.height = h;
    }
    else if (arg == "--frame-maps")
    {
        FrameContent& c = options.content;
        c.pointCloud = c.normalMap = c.depthMap = c.confidenceMap = c.eventMap = c.texture = c.colorTexture =
            c.colorCameraImage = false;
        std::size_t start = 0;
        // Running to size() inclusive handles empty items: "cloud,,depth" is accepted, and an
        // empty list turns every map off. With "cloud,depth" the loop ends when start reaches size
        // + 1.
        while (start <= value.size())
        {
            const std::size_t comma = std::min(value.find(',', start), value.size());
            const std::string item = value.substr(start, comma - start);
            if (item == "cloud")
                c.pointCloud = true;
            else if (item == "normals")
                c.normalMap = true;
            else if (item == "depth")
                c.depthMap = true;
            else if (item == "confidence")
                c.confidenceMap = true;
            else if (item == "events")
                c.eventMap = true;
            else if (item == "texture")
                c.texture = true;
            else if (item == "colortexture")
                c.colorTexture = true;
            else if (item == "colorimage")
                c.colorCameraImage = true;
            else if (!item.empty())
                return 0;
            start = comma + 1;
        }
    }
    else if (arg == "--frame-fault")
    {
        if (!FrameFaultFromName(value, options.fault))
            return 0;
    }
    else if (arg == "--frame-fault-from" && Count(value.c_str(), number))
        options.faultFromKey = static_cast<std::uint64_t>(number);
    else if (arg == "--frame-fault-count" && Count(value.c_str(), number))
        options.faultCount = static_cast<std::uint64_t>(number);
    else if (arg == "--frame-hold-ms" && Count(value.c_str(), number))
        options.holdMilliseconds = static_cast<int>(number);
    else if (arg == "--free-run" && Count(value.c_str(), number))
        options.freeRunRate = static_cast<double>(number);
    else if (arg == "--frame-late-ms" && Count(value.c_str(), number))
        options.lateMilliseconds = static_cast<int>(number);
    else if (arg == "--pose-unless-inverted" && (value == "0" || value == "1"))
        options.poseUnlessInverted = value == "1" ? 1 : 0;
    else
        return 0;
    SetFrameOptions(options);
    return 2;
}

} // namespace sim
