/*
 * Checks and decodes one recorded frame: an 8-byte magic, width and height, a 3 x 3 camera matrix,
 * 5 to 14 distortion values, a 3 x 3 rotation, a translation, a coordinate-space index and a list
 * of 24-byte points. ReadRecordedFrameFile loads a file and hands its bytes to ReadRecordedFrame.
 * ListRecordedFiles turns a path into the files to load. Every failure returns false with a reason
 * in problem.
 */
#include "SimRecording.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

namespace sim {

namespace {

// Compared against the start of the bytes before anything else is read.
const char kMagic[8] = {'Q', 'S', 'I', 'M', 'R', 'A', 'W', '1'};
// The coordinate-space word indexes this table, so a value of 4 or more is refused.
const char* const kSpaces[] = {"CameraSpace", "MarkerSpace", "RobotSpace", "CustomSpace"};
// Two 32-bit indices plus four floats: 4 + 4 + 4 * 4 = 24 bytes per point.
constexpr std::uint64_t kPointBytes = 24;
constexpr std::uint64_t kMaxFileBytes = 512ull << 20;

// Reads little-endian values in order; every read is checked against the end.
class Cursor
{
public:
    explicit Cursor(const std::string& bytes) : data(bytes) {}

    template <typename T>
    bool Read(T& value)
    {
        // at only moves forward after a passing check, so it never exceeds size and this
        // subtraction cannot wrap; comparing what is left also avoids overflowing at + sizeof(T).
        if (data.size() - at < sizeof(T))
            return false;
        std::memcpy(&value, data.data() + at, sizeof(T));
        at += sizeof(T);
        return true;
    }
    std::uint64_t Left() const { return data.size() - at; }

private:
    const std::string& data;
    std::size_t at = 0;
};

bool Fail(std::string& problem, const std::string& why)
{
    problem = why;
    return false;
}

bool Finite(const double* values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

} // namespace

bool ReadRecordedFrame(const std::string& bytes, RecordedFrame& out, std::string& problem)
{
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return Fail(problem, "not a recorded frame (magic)");
    Cursor cursor(bytes);
    char magic[8];
    // Cannot fail: the caller has already seen at least eight bytes.
    cursor.Read(magic);
    RecordedFrame frame;
    if (!cursor.Read(frame.width) || !cursor.Read(frame.height))
        return Fail(problem, "truncated header");
    // The 4096 cap bounds width * height at 16,777,216, which keeps the seen vector below small.
    if (frame.width == 0 || frame.height == 0 || frame.width > kMaxRecordedSide || frame.height > kMaxRecordedSide)
        return Fail(problem, "resolution out of range");
    for (double& v : frame.cameraMatrix)
        if (!cursor.Read(v))
            return Fail(problem, "truncated camera matrix");
    std::uint32_t count = 0;
    if (!cursor.Read(count))
        return Fail(problem, "truncated distortion count");
    if (count < kMinDistortion || count > kMaxDistortion)
        return Fail(problem, "distortion count out of range");
    frame.distortion.resize(count);
    for (double& v : frame.distortion)
        if (!cursor.Read(v))
            return Fail(problem, "truncated distortion");
    for (double& v : frame.rotation)
        if (!cursor.Read(v))
            return Fail(problem, "truncated sensor rotation");
    for (double& v : frame.translation)
        if (!cursor.Read(v))
            return Fail(problem, "truncated sensor translation");
    // Checked only after every calibration value is read, so a truncated file is reported as
    // truncated rather than as non-finite.
    if (!Finite(frame.cameraMatrix, 9) || !Finite(frame.distortion.data(), count) || !Finite(frame.rotation, 9) ||
        !Finite(frame.translation, 3))
        return Fail(problem, "a calibration value is not finite");
    std::uint32_t space = 0;
    if (!cursor.Read(space) || space >= sizeof kSpaces / sizeof kSpaces[0])
        return Fail(problem, "unknown coordinate space");
    frame.coordinateSpace = kSpaces[space];
    std::uint32_t points = 0;
    if (!cursor.Read(points))
        return Fail(problem, "truncated point count");
    const std::uint64_t pixels = std::uint64_t{frame.width} * frame.height;
    if (points > pixels)
        return Fail(problem, "more points than pixels");
    // points is widened to 64 bits by kPointBytes, so the product cannot overflow. Two points need
    // exactly 48 bytes after the count; any trailing or missing byte is refused.
    if (cursor.Left() != points * kPointBytes)
        return Fail(problem, "the point list does not fill the rest of the file");
    frame.points.resize(points);
    std::vector<bool> seen(static_cast<std::size_t>(pixels), false);
    // These reads are unchecked because the exact-size test above guarantees the bytes.
    for (RecordedPoint& p : frame.points)
    {
        cursor.Read(p.column);
        cursor.Read(p.row);
        cursor.Read(p.x);
        cursor.Read(p.y);
        cursor.Read(p.z);
        cursor.Read(p.texture);
        if (p.column >= frame.width || p.row >= frame.height)
            return Fail(problem, "a point lies outside the image");
        // Example: width 64, row 2, column 3 gives pixel 131.
        const std::size_t pixel = static_cast<std::size_t>(p.row) * frame.width + p.column;
        if (seen[pixel])
            return Fail(problem, "two points on one pixel");
        seen[pixel] = true;
        // A coordinate may be NaN, as a scanner reports a pixel it measured
        // without a position; an infinite one is refused.
        if (std::isinf(p.x) || std::isinf(p.y) || std::isinf(p.z) || !std::isfinite(p.texture))
            return Fail(problem, "a point value is not finite");
    }
    // out is only written here, so a failed read leaves the caller's frame untouched.
    out = std::move(frame);
    return true;
}

bool ReadRecordedFrameFile(const std::string& path, RecordedFrame& frame, std::string& problem)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec)
        return Fail(problem, "cannot read " + path + ": " + ec.message());
    if (size > kMaxFileBytes)
        return Fail(problem, path + " is too large for a recorded frame");
    std::ifstream in(path, std::ios::binary);
    // The buffer has the size stat reported; if the file is shorter when read, the read fails and
    // the file is refused.
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        return Fail(problem, "cannot read " + path);
    // The reader's reason is kept and prefixed with the path.
    if (!ReadRecordedFrame(bytes, frame, problem))
        return Fail(problem, path + ": " + problem);
    return true;
}

bool ListRecordedFiles(const std::string& path, std::vector<std::string>& files, std::string& problem)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status))
        return Fail(problem, "no such file or folder: " + path);
    if (std::filesystem::is_regular_file(status))
    {
        files.push_back(path);
        return true;
    }
    if (!std::filesystem::is_directory(status))
        return Fail(problem, "not a file or folder: " + path);
    std::vector<std::string> found;
    // Iteration stops at the first error, which is then reported. Subfolders and other non-regular
    // entries are skipped.
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec))
            found.push_back(it->path().string());
    if (ec)
        return Fail(problem, "cannot list " + path + ": " + ec.message());
    // Sorted by full path string, which within one folder is name order.
    std::sort(found.begin(), found.end());
    // Appended: entries already in files are kept ahead of the new ones.
    files.insert(files.end(), found.begin(), found.end());
    return true;
}

} // namespace sim
