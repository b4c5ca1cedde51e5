/*
 * Writes and reads what a scan adds to its points: grid size, timestamp, camera pose and
 * intrinsics, and the grid cell of each point. The points themselves live in a separate point
 * cloud block, whose identifier travels through m_pointsBlockId. Export reads from the scan given
 * to SetSource. Import needs SetTarget first; it checks the header against the grid limits and the
 * bytes left in the stream before it reserves anything, then sets the camera fields, and finally
 * ImportPointCoordinates adds the points in stored order. Versions 0 to 2 are mapped onto the
 * current fields.
 */
#include <tesk/io/ScanDataBlock.h>

#include <tesk/core/Scan.h>
#include <tesk/core/SpaceDefinition.h>
#include <tesk/io/DataBlockManager.h>
#include <tesk/io/detail/BinaryStream.h>

#include <kitbase/Log.h>

#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <vector>

namespace tesk::io {

namespace {

// Export always writes this version; Import accepts it and every lower one.
constexpr unsigned char SCAN_BLOCK_VERSION = 3;

// "No timestamp" is stored as the lowest finite double; compared by its bits
// so that every other value, NaN included, is a timestamp.
constexpr uint64_t NO_TIMESTAMP_BITS = 0xFFEFFFFFFFFFFFFFull;

// Caps width × height, counted in 64 bits so the product cannot wrap; checked together with the
// byte and width limits.
constexpr uint64_t MAX_CELLS_PER_FORMAT = uint64_t(1) << 32;

// Nine floats of the camera basis, three of the position, four intrinsics and
// five distortion coefficients.
constexpr size_t CAMERA_RECORD_FLOATS = 21;
// The record is moved as one raw block, so its byte length has to stay fixed by the format.
static_assert(CAMERA_RECORD_FLOATS * sizeof(float) == 84);

const char* const IMPORT_SOURCE = "tesk::io::ScanDataBlock::Import";

// Fuzzing runs every input under a sanitizer that makes each of a grid's
// column allocations slow; legal 1 GiB grids would stall it, so the fuzz
// build refuses them sooner. Normal builds keep the stated cap.
#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
constexpr uint64_t GRID_BYTE_LIMIT = uint64_t(16) << 20;
#else
constexpr uint64_t GRID_BYTE_LIMIT = ScanDataBlock::MAX_GRID_BYTES;
#endif

} // namespace

ScanDataBlock::ScanDataBlock(unsigned long long identifier) : DataBlock(identifier) {}

ScanDataBlock::~ScanDataBlock() = default;

std::string ScanDataBlock::GetType() const
{
    return DataBlockManager::SCAN_DTB_TYPE;
}

unsigned char ScanDataBlock::GetVersion() const
{
    return SCAN_BLOCK_VERSION;
}

bool ScanDataBlock::IsVersionSupported(unsigned char version) const
{
    // Every version from 0 up to the current one is readable; Import branches on the version for
    // each field that changed.
    return version <= SCAN_BLOCK_VERSION;
}

bool ScanDataBlock::Export(std::ostream& stream)
{
    // SetSource must be called first; without a source nothing is written.
    if (!m_source) {
        ulog::Fail("No scan to write.", "tesk::io::ScanDataBlock::Export");
        return false;
    }
    const tesk::Scan& scan = *m_source;

    // Export does not look up the points block itself; SetPointsBlockId must already name the
    // point cloud block that holds this scan's points.
    detail::WriteValue<uint64_t>(stream, m_pointsBlockId);
    detail::WriteValue<uint32_t>(stream, scan.GetSize());
    detail::WriteValue<uint32_t>(stream, scan.GetWidth());
    detail::WriteValue<uint32_t>(stream, scan.GetHeight());
    const std::optional<double> timestamp = scan.GetTimestamp();
    // A missing timestamp is written as the sentinel bit pattern so that Import can tell the two
    // cases apart by bits alone.
    if (timestamp)
        detail::WriteValue<double>(stream, *timestamp);
    else
        detail::WriteValue<uint64_t>(stream, NO_TIMESTAMP_BITS);

    // The definition record comes before the camera record; Import reads it outside its byte
    // counter and therefore resyncs afterwards.
    const utils::BasisDefinition definition = scan.GetCameraBasisDefinition();
    definition.WriteToStream(stream);

    // The basis is expressed in the scan's own definition and stored column-major, e.g.
    // basis[1][2] goes to record[1 * 3 + 2] = record[5].
    const glm::mat3 basis = scan.GetCameraBasis(definition);
    const glm::vec3& position = scan.GetCameraPosition();
    const tesk::ScanCameraParams& params = scan.GetCameraParams();
    float record[CAMERA_RECORD_FLOATS];
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            record[column * 3 + row] = basis[column][row];
    record[9] = position.x;
    record[10] = position.y;
    record[11] = position.z;
    record[12] = params.fx;
    record[13] = params.fy;
    record[14] = params.cx;
    record[15] = params.cy;
    // Export always uses the order of version 1 and later: k1, k2, k3, p1, p2.
    record[16] = params.k1;
    record[17] = params.k2;
    record[18] = params.k3;
    record[19] = params.p1;
    record[20] = params.p2;
    stream.write(reinterpret_cast<const char*>(record), sizeof(record));

    const std::vector<glm::uvec2>& coords = scan.GetCoords();
    static_assert(sizeof(glm::uvec2) == 2 * sizeof(uint32_t));
    if (!coords.empty())
        stream.write(reinterpret_cast<const char*>(coords.data()),
                     static_cast<std::streamsize>(coords.size() * sizeof(glm::uvec2)));
    // A failed write shows up only here, through the stream state.
    return static_cast<bool>(stream);
}

bool ScanDataBlock::Import(std::istream& stream, unsigned char version)
{
    if (!IsVersionSupported(version)) {
        ulog::Fail("Unsupported scan block version " + std::to_string(version) + ".", IMPORT_SOURCE);
        return false;
    }
    if (!m_target) {
        ulog::Fail("No scan to read into.", IMPORT_SOURCE);
        return false;
    }
    tesk::Scan& scan = *m_target;

    // The counter starts from the bytes left in the stream; a stream that cannot tell its size
    // counts as empty, so every read below fails.
    detail::BoundedInput in(stream);
    uint64_t pointsBlockId = 0;
    uint32_t pointCount = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    if (!in.Read(pointsBlockId) || !in.Read(pointCount) || !in.Read(width) || !in.Read(height)) {
        ulog::Fail("Corrupted data. Scan block is truncated.", IMPORT_SOURCE);
        return false;
    }
    // Kept even if a later step fails, so GetPointsBlockId reports what the header said.
    m_pointsBlockId = pointsBlockId;

    // The grid is allocated from width and height alone, which the file does
    // not back with bytes (a sparse scan is small on disk); bound it by itself.
    const uint64_t cells = uint64_t(width) * uint64_t(height);
    // Example: a 10000 x 5000 grid has 5e7 cells and costs 10000 * 48 + 5e7 * 4 = 200,480,000
    // bytes, under the 1 GiB cap.
    const uint64_t gridBytes = uint64_t(width) * GRID_COLUMN_BYTES + cells * sizeof(uint32_t);
    if (cells > MAX_CELLS_PER_FORMAT || gridBytes > GRID_BYTE_LIMIT || width > MAX_GRID_WIDTH) {
        ulog::Fail("Corrupted data. Scan grid of " + std::to_string(width) + " x " + std::to_string(height) +
                       " cells exceeds the supported grid size of " + std::to_string(GRID_BYTE_LIMIT >> 20) +
                       " MiB or " + std::to_string(MAX_GRID_WIDTH) + " columns.",
                   IMPORT_SOURCE);
        return false;
    }
    // A scan cannot hold more points than its grid has cells; this also bounds pointCount before
    // the byte check below.
    if (pointCount > cells) {
        ulog::Fail("Corrupted data. Scan of " + std::to_string(pointCount) + " points does not fit its grid of " +
                       std::to_string(width) + " x " + std::to_string(height) + " cells.",
                   IMPORT_SOURCE);
        return false;
    }
    // Every point has its cell stored in this block.
    if (!in.CanRead(uint64_t(pointCount) * sizeof(glm::uvec2))) {
        ulog::Fail("Corrupted data. Scan block is too short for " + std::to_string(pointCount) + " points.",
                   IMPORT_SOURCE);
        return false;
    }

    // Both calls allocate only after every size check has passed.
    scan.Reserve(pointCount);
    scan.SetResolution(glm::uvec2(width, height));

    // Versions below 3 store no timestamp, and the scan's timestamp is left as it was.
    if (version >= 3) {
        uint64_t bits = 0;
        if (!in.Read(bits)) {
            ulog::Fail("Corrupted data. Scan block is truncated.", IMPORT_SOURCE);
            return false;
        }
        // Compared as raw bits: any other pattern, a NaN included, becomes the timestamp.
        if (bits != NO_TIMESTAMP_BITS) {
            double timestamp = 0.0;
            std::memcpy(&timestamp, &bits, sizeof(timestamp));
            scan.SetTimestamp(timestamp);
        }
    }

    // Scans written before the camera basis definition was stored used the
    // camera space's basis.
    utils::BasisDefinition definition = utils::TESK_CAMERA_SPACE;
    // ReadFromStream works on the raw stream; when it fails, Import returns false without a
    // message of its own.
    if (version >= 2 && !definition.ReadFromStream(stream))
        return false;

    float record[CAMERA_RECORD_FLOATS];
    // The definition record consumed bytes outside the counter, so m_left is measured again before
    // the camera record is checked; versions 0 and 1 read nothing outside it.
    if (version >= 2)
        in.Resync();
    if (!in.ReadBytes(record, sizeof(record))) {
        ulog::Fail("Corrupted data. Scan camera record is truncated.", IMPORT_SOURCE);
        return false;
    }
    // Same column-major layout that Export writes.
    glm::mat3 basis;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            basis[column][row] = record[column * 3 + row];
    tesk::ScanCameraParams params;
    params.fx = record[12];
    params.fy = record[13];
    params.cx = record[14];
    params.cy = record[15];
    if (version == 0) {
        // Version 0 kept the coefficients in calibration order k1, k2, p1, p2, k3.
        params.k1 = record[16];
        params.k2 = record[17];
        params.p1 = record[18];
        params.p2 = record[19];
        params.k3 = record[20];
    } else {
        params.k1 = record[16];
        params.k2 = record[17];
        params.k3 = record[18];
        params.p1 = record[19];
        params.p2 = record[20];
    }
    // The basis is handed over together with the definition it was stored in, which is the camera
    // space for versions 0 and 1.
    scan.SetCameraBasis(basis, definition);
    scan.SetCameraPosition(glm::vec3(record[9], record[10], record[11]));
    scan.SetCameraParams(params);

    // Returns the result of reading the cells; ImportPointCoordinates measures the remaining bytes
    // again with its own counter.
    return ImportPointCoordinates(stream, pointCount);
}

bool ScanDataBlock::ImportPointCoordinates(std::istream& stream, uint32_t count)
{
    const char* source = "tesk::io::ScanDataBlock::ImportPointCoordinates";
    // The count is at most 2^32 - 1, so multiplying by 8 cannot overflow 64 bits.
    const uint64_t bytes = uint64_t(count) * sizeof(glm::uvec2);
    detail::BoundedInput in(stream);
    if (!in.CanRead(bytes)) {
        ulog::Fail("Corrupted data. Point coordinates are truncated.", source);
        return false;
    }
    // The vector is allocated only after CanRead confirms that the bytes exist, so a false count
    // cannot claim more memory than the stream holds.
    std::vector<glm::uvec2> cells(count);
    if (!in.ReadBytes(cells.data(), bytes)) {
        ulog::Fail("Corrupted data. Point coordinates are truncated.", source);
        return false;
    }
    // The target must already be set; Import checks it before it calls this method, but a direct
    // caller has to call SetTarget itself.
    tesk::Scan& scan = *m_target;
    for (const glm::uvec2& cell : cells) {
        // The first cell that AddPointAt refuses stops the import; points added before it stay in
        // the scan.
        if (scan.AddPointAt(cell) == tesk::Scan::INVALID_INDEX) {
            ulog::Fail("Corrupted data. Point coordinates contain invalid values.", source);
            return false;
        }
    }
    return true;
}

std::unique_ptr<DataBlock> ScanDataBlockFactory::Create(unsigned long long identifier) const
{
    return std::make_unique<ScanDataBlock>(identifier);
}

} // namespace tesk::io
