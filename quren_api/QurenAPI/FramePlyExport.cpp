// The PLY export of a frame. The encoding is left to the PLY writer; this
// file decides what goes in, checks that it fits, and makes sure a failed
// export never leaves a half-written file where the user's file was.

#include <quren_api/QurenAPI/Frame.h>

#include <quren_api/diagnostics/ConsoleOutputLogger.h>
#include <quren_api/diagnostics/StringHelpers.h>
#include <quren_api/diagnostics/TarveskoLogger.h>

#include <ply/Ply.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace tav::api {
namespace {

// These are the fixed value counts of the camera elements declared in the header: a 3 x 3 matrix,
// 14 distortion terms, and width/height pairs for resolution and binning.
constexpr std::size_t kCameraMatrixValues = 9;
constexpr std::size_t kDistortionValues = 14;
constexpr std::size_t kPairValues = 2;
// The texture statistic samples about this many pixels.
constexpr double kTextureSamples = 10000.0;

// Holds the switches and camera lists of one export. SavePly takes it by value, so CameraListsFit
// can pad the distortion list without touching the caller's vectors.
struct ExportRequest
{
    bool binary = false;
    bool normalizeTexture = false;
    bool pointCloud = false;
    bool normals = false;
    bool depthMap = false;
    bool texture = false;
    bool confidenceMap = false;
    bool unordered = false;
    bool frameParameters = false;
    bool eventMap = false;
    std::vector<float> cameraMatrix;
    std::vector<float> distortion;
    std::vector<float> resolution;
    std::vector<float> binning;
};

// Writes one line to the console log; std::endl also flushes it.
void LogLine(const std::string& text)
{
    *tav::ConsoleOutputLogger::Instance() << text << std::endl;
}

void LogCreateError(const std::string& shownPath, const std::string& reason)
{
    LogLine("[rgbi1001][log] Error: Unable to create file \"" + shownPath + "\": " + reason);
}

std::string SizeText(const QurenSize_<int>& size)
{
    return std::to_string(size.Width) + " x " + std::to_string(size.Height);
}

// The normal map, colour texture and event map are read on the grid of the
// main maps, which the resolution never compares them with.
bool SideMapsFit(const Frame& frame, const ExportRequest& request, const QurenSize_<int>& resolution)
{
    struct SideMap
    {
        bool used;
        const char* name;
        QurenSize_<int> size;
    };
    // A map counts only when it is requested and has elements. An absent map is left out of the
    // file instead of being checked.
    const SideMap maps[] = {
        {request.normals && frame.NormalMap.ElementCount != 0, "normal map", frame.NormalMap.Size},
        {request.texture && frame.TextureRGB.ElementCount != 0, "colour texture", frame.TextureRGB.Size},
        {request.eventMap && frame.EventMap.ElementCount != 0, "event map", frame.EventMap.Size},
    };
    for (const SideMap& map : maps)
    {
        // For example, a 1280 x 960 normal map in a 640 x 480 frame is refused. WritePly reads
        // every map at the frame's row and column, so a map of another size would give the wrong
        // pixels or read past its end.
        if (map.used && map.size != resolution)
        {
            LogLine(std::string("[log] Warning: SaveAsPly: the ") + map.name + " is " + SizeText(map.size) +
                    ", the frame " + SizeText(resolution));
            return false;
        }
    }
    return true;
}

// The camera elements declare fixed value counts; a list of another length
// would put values under the wrong properties.
bool CameraListsFit(ExportRequest& request)
{
    // Without frame parameters the lists are never written, so their lengths do not matter.
    if (!request.frameParameters)
    {
        return true;
    }
    struct List
    {
        const char* name;
        std::size_t size;
        std::size_t expected;
        bool atMost;
    };
    const List lists[] = {
        {"camera matrix", request.cameraMatrix.size(), kCameraMatrixValues, false},
        {"distortion list", request.distortion.size(), kDistortionValues, true},
        {"camera resolution", request.resolution.size(), kPairValues, false},
        {"frame binning", request.binning.size(), kPairValues, false},
    };
    for (const List& list : lists)
    {
        // An empty list always fits and leaves its element out. The distortion list may be shorter
        // than 14, and the others must match exactly; for example 5 distortion values pass, but 8
        // camera-matrix values fail.
        const bool fits = list.size == 0 || (list.atMost ? list.size <= list.expected : list.size == list.expected);
        if (!fits)
        {
            LogLine(std::string("[log] Warning: SaveAsPly: the ") + list.name + " holds " + std::to_string(list.size) +
                    " values, " + (list.atMost ? "at most " : "") + std::to_string(list.expected) + " expected");
            return false;
        }
    }
    // Missing coefficients are zero terms of the same distortion model.
    if (!request.distortion.empty())
    {
        // Padding makes the values written match the 14 declared properties dm0 to dm13; a list of
        // 5 becomes those 5 values plus 9 zeros.
        request.distortion.resize(kDistortionValues, 0.0f);
    }
    return true;
}

// These luma weights are applied to the raw 16-bit channels, so the result is on the channel's
// scale, not 0 to 255.
float Grey(const ColorRGB<unsigned short>& c)
{
    return 0.2989f * static_cast<float>(c.r) + 0.587f * static_cast<float>(c.g) + 0.114f * static_cast<float>(c.b);
}

// The intensity texture already holds one grey value per pixel.
float Grey(const Scalar<float>& s)
{
    return s.value;
}

// Scales the texture so that the brightest ~1 % of a regular sample saturates.
template <typename T>
double TextureScale(const Mat2D<T>& source)
{
    const int w = source.Size.Width;
    const int h = source.Size.Height;
    // An empty texture leaves the values unscaled.
    if (w <= 0 || h <= 0)
    {
        return 1.0;
    }
    // The aspect ratio is a real number; either divisor would be 0 for a
    // texture longer than 10000 : 1, so both are kept at least 1.
    const double ratio = static_cast<double>(w) / static_cast<double>(h);
    // The steps give about sqrt(ratio * 10000) columns by sqrt(10000 / ratio) rows. For 640 x 480
    // the ratio is 1.333, the divisors are 115 and 86, and both steps are 5, so 128 x 96 = 12288
    // pixels are sampled.
    const int columnDivisor = std::max(1, static_cast<int>(std::floor(std::sqrt(ratio * kTextureSamples))));
    const int rowDivisor = std::max(1, static_cast<int>(std::floor(std::sqrt(kTextureSamples / ratio))));
    const int columnStep = std::max(1, w / columnDivisor);
    const int rowStep = std::max(1, h / rowDivisor);

    std::vector<float> samples;
    for (int row = 0; row < h; row += rowStep)
    {
        for (int col = 0; col < w; col += columnStep)
        {
            // A NaN would break the ordering the sort needs.
            const float value = Grey(source.At(row, col));
            if (std::isfinite(value))
            {
                samples.push_back(value);
            }
        }
    }
    const std::size_t n = samples.size();
    // Ten or fewer finite samples are too few for a percentile, so the scale stays 1.
    if (n <= 10)
    {
        return 1.0;
    }
    std::sort(samples.begin(), samples.end());
    // The index n - n/98 - 1 lies near the 99th percentile. With 12288 samples n/98 is 125, so
    // index 12162 of the sorted list is taken.
    const float v = samples[n - n / 98 - 1];
    // A mostly black texture has no bright part to scale to.
    if (!(v > 0.0f))
    {
        return 1.0;
    }
    // The chosen value maps to 0.9 of 255, which is 229.5; for example v = 1000 gives a scale of
    // 0.2295.
    return 255.0 / static_cast<double>(v) * 0.9;
}

double ColourChannel(unsigned short channel, double scale)
{
    // The scaled channel is capped at 255 and truncated. For example, 600 at a scale of 0.2295 is
    // 137.7 and is written as 137.
    return std::trunc(std::min(255.0, static_cast<double>(channel) * scale));
}

// The intensity keeps the low 8 bits of its truncated value, as the format
// always had it; NaN and values past an int are kept from the conversion.
double IntensityGrey(float intensity, double scale)
{
    const double g = static_cast<double>(intensity) * scale;
    // NaN cannot be converted to an integer, so it is written as 0.
    if (std::isnan(g))
    {
        return 0.0;
    }
    // Clamping between the int32 minimum and 255 keeps the conversion defined. The mask then keeps
    // the low byte, so negatives wrap: -1 becomes 255, and -3.7 truncates to -3 and becomes 253.
    const double clamped = std::max(static_cast<double>(std::numeric_limits<std::int32_t>::min()), std::min(255.0, g));
    return static_cast<double>(static_cast<std::int64_t>(clamped) & 0xFF);
}

// Collects the source line of each failed PLY call, once per line, so a
// writer that stopped does not repeat one line per remaining value.
class CallLog
{
public:
    // The PLY calls return non-zero on success, so 0 is the failure. The line is recorded once and
    // false is returned, while a success returns true.
    bool Check(int result, int line)
    {
        if (result == 0)
        {
            if (std::find(lines.begin(), lines.end(), line) == lines.end())
            {
                lines.push_back(line);
            }
            return false;
        }
        return true;
    }
    // Stays true only while no checked call has failed.
    bool Ok() const { return lines.empty(); }
    // Lists the failed lines in the order they first failed, each followed by a comma, the last
    // one too.
    std::string Text() const
    {
        std::string text;
        for (const int line : lines)
        {
            text += std::to_string(line) + ",";
        }
        return text;
    }

private:
    std::vector<int> lines;
};

// A new file beside the path, made as fopen would make it, or with the mode
// of the file it will replace. -1 with errno set when it cannot be made.
int CreateSibling(const std::string& path, std::string& tempPath)
{
    // The process id and this shared counter make names that differ between processes and between
    // concurrent exports in this one. The counter is atomic, so two threads never draw the same
    // value.
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = path.rfind('/');
    // The folder keeps its trailing slash, and a bare name means the current directory. The
    // temporary file is therefore in the target's directory, where rename can replace the target.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // Short enough that the suffix never pushes a valid name past the limit.
    const std::string name = (slash == std::string::npos ? path : path.substr(slash + 1)).substr(0, 128);
    int fd = -1;
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        // Names the file as a hidden dot, the target's name, the pid, the counter and .tmp. O_EXCL
        // refuses a file that already exists, so a clash moves on to the next counter value, for
        // up to 64 tries.
        tempPath = folder + "." + name + "." + std::to_string(getpid()) + "." + std::to_string(counter++) + ".tmp";
        fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Any error other than EEXIST ends the loop at once, leaving errno for the caller.
        if (fd >= 0 || errno != EEXIST)
        {
            break;
        }
    }
    if (fd < 0)
    {
        return -1;
    }
    struct stat existing{};
    // Only a regular file's permission bits are copied; st_mode & 07777 drops the file-type bits.
    // A failed fchmod is ignored, and the file then keeps the mode open gave it.
    if (stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
    {
        (void)fchmod(fd, existing.st_mode & 07777);
    }
    return fd;
}

// Says which property groups each vertex carries. WritePly fills it once and uses it for both the
// header and the body, so the two stay in step.
struct VertexLayout
{
    bool position = false;
    bool normal = false;
    bool colour = false;    // from the colour texture
    bool intensity = false; // from the intensity texture
    bool depth = false;
    bool confidence = false;
    bool event = false;
};

// Writes the header and the body into an open writer; the call log records
// every failed call. The writer is not closed here.
void WritePly(p_ply ply, const Frame& frame, const ExportRequest& request, const QurenSize_<int>& resolution,
              bool unordered, const std::vector<unsigned char>& valid, long vertexCount, CallLog& calls)
{
    const FrameInfo& info = frame.Info;
    VertexLayout layout;
    // A requested map that has no elements is left out without a message.
    layout.position = request.pointCloud && frame.PointCloud.ElementCount != 0;
    layout.normal = request.normals && frame.NormalMap.ElementCount != 0;
    layout.colour = request.texture && frame.TextureRGB.ElementCount != 0;
    // The colour texture wins when both textures are present. Both write red, green and blue, so
    // only one of them may be declared.
    layout.intensity = request.texture && !layout.colour && frame.Texture.ElementCount != 0;
    layout.depth = request.depthMap && frame.DepthMap.ElementCount != 0;
    layout.confidence = request.confidenceMap && frame.ConfidenceMap.ElementCount != 0;
    layout.event = request.eventMap && frame.EventMap.ElementCount != 0;

    // Failures in the header are only recorded here. The header itself is written only if none
    // occurred.
    calls.Check(ply_add_element(ply, "vertex", vertexCount), __LINE__);
    auto addFloats = [&](std::initializer_list<const char*> names) {
        for (const char* name : names)
        {
            calls.Check(ply_add_property(ply, name, PLY_FLOAT, PLY_FLOAT, PLY_FLOAT), __LINE__);
        }
    };
    auto addUchars = [&](std::initializer_list<const char*> names) {
        for (const char* name : names)
        {
            calls.Check(ply_add_property(ply, name, PLY_UCHAR, PLY_UCHAR, PLY_UCHAR), __LINE__);
        }
    };
    if (layout.position)
    {
        addFloats({"x", "y", "z"});
    }
    if (layout.normal)
    {
        addFloats({"nx", "ny", "nz"});
    }
    // Writes the scaled 8-bit colour first, then the raw 16-bit channels as floats.
    if (layout.colour)
    {
        addUchars({"red", "green", "blue"});
        addFloats({"Texture32Red", "Texture32Green", "Texture32Blue"});
    }
    if (layout.intensity)
    {
        addUchars({"red", "green", "blue"});
        addFloats({"Texture32"});
    }
    if (layout.depth)
    {
        addFloats({"Depth32"});
    }
    if (layout.confidence)
    {
        addFloats({"Confidence32"});
    }
    if (layout.event)
    {
        addFloats({"Event32"});
    }

    double scale = 1.0;
    // The scale comes from the RGB texture when it is requested and present, and otherwise from
    // the intensity texture. The scale affects only the colour and intensity values.
    if (request.normalizeTexture)
    {
        if (request.texture && frame.TextureRGB.ElementCount != 0)
        {
            scale = TextureScale(frame.TextureRGB);
        }
        else if (frame.Texture.ElementCount != 0)
        {
            scale = TextureScale(frame.Texture);
        }
    }

    if (request.frameParameters)
    {
        // Each of these elements has one entry. Their values are written after all the vertices,
        // in the order they are declared here.
        calls.Check(ply_add_element(ply, "camera", 1), __LINE__);
        addFloats({"view_px", "view_py", "view_pz", "x_axisx", "x_axisy", "x_axisz", "y_axisx", "y_axisy", "y_axisz",
                   "z_axisx", "z_axisy", "z_axisz"});
        calls.Check(ply_add_element(ply, "quren_frame_params", 1), __LINE__);
        calls.Check(ply_add_property(ply, "frame_width", PLY_UIN32, PLY_UIN32, PLY_UIN32), __LINE__);
        calls.Check(ply_add_property(ply, "frame_height", PLY_UIN32, PLY_UIN32, PLY_UIN32), __LINE__);
        calls.Check(ply_add_property(ply, "frame_index", PLY_UIN32, PLY_UIN32, PLY_UIN32), __LINE__);
        addFloats({"frame_start_time", "frame_duration", "frame_computation_duration", "frame_transfer_duration"});
        calls.Check(ply_add_property(ply, "total_scan_count", PLY_INT32, PLY_INT32, PLY_INT32), __LINE__);
        // Each camera list adds its element only when it is not empty. CameraListsFit has already
        // made the lengths match these property counts.
        if (!request.cameraMatrix.empty())
        {
            calls.Check(ply_add_element(ply, "camera_matrix", 1), __LINE__);
            addFloats({"cm0", "cm1", "cm2", "cm3", "cm4", "cm5", "cm6", "cm7", "cm8"});
        }
        if (!request.distortion.empty())
        {
            calls.Check(ply_add_element(ply, "distortion_matrix", 1), __LINE__);
            addFloats({"dm0", "dm1", "dm2", "dm3", "dm4", "dm5", "dm6", "dm7", "dm8", "dm9", "dm10", "dm11", "dm12",
                       "dm13"});
        }
        if (!request.resolution.empty())
        {
            calls.Check(ply_add_element(ply, "camera_resolution", 1), __LINE__);
            addFloats({"width", "height"});
        }
        if (!request.binning.empty())
        {
            calls.Check(ply_add_element(ply, "frame_binning", 1), __LINE__);
            addFloats({"horizontal", "vertical"});
        }
    }

    // After a failed declaration or header write no body is written; the caller still closes the
    // writer and removes the file.
    if (!calls.Ok() || !calls.Check(ply_write_header(ply), __LINE__))
    {
        return;
    }

    const int width = resolution.Width;
    const int height = resolution.Height;
    // Writes vertices row by row, left to right. In unordered mode invalid pixels are skipped;
    // vertexCount was counted from the same mask, so the declared count matches.
    for (int row = 0; row < height; ++row)
    {
        for (int col = 0; col < width; ++col)
        {
            if (unordered && !valid[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + col])
            {
                continue;
            }
            if (layout.position)
            {
                const Point3<float>& p = frame.PointCloud.At(row, col);
                calls.Check(ply_write(ply, p.x), __LINE__);
                calls.Check(ply_write(ply, p.y), __LINE__);
                calls.Check(ply_write(ply, p.z), __LINE__);
            }
            if (layout.normal)
            {
                const Point3<float>& n = frame.NormalMap.At(row, col);
                calls.Check(ply_write(ply, n.x), __LINE__);
                calls.Check(ply_write(ply, n.y), __LINE__);
                calls.Check(ply_write(ply, n.z), __LINE__);
            }
            if (layout.colour)
            {
                const ColorRGB<unsigned short>& c = frame.TextureRGB.At(row, col);
                calls.Check(ply_write(ply, ColourChannel(c.r, scale)), __LINE__);
                calls.Check(ply_write(ply, ColourChannel(c.g, scale)), __LINE__);
                calls.Check(ply_write(ply, ColourChannel(c.b, scale)), __LINE__);
                calls.Check(ply_write(ply, c.r), __LINE__);
                calls.Check(ply_write(ply, c.g), __LINE__);
                calls.Check(ply_write(ply, c.b), __LINE__);
            }
            if (layout.intensity)
            {
                const float t = frame.Texture.At(row, col).value;
                // The grey value goes into all three colour channels, followed by the raw
                // intensity.
                const double grey = IntensityGrey(t, scale);
                calls.Check(ply_write(ply, grey), __LINE__);
                calls.Check(ply_write(ply, grey), __LINE__);
                calls.Check(ply_write(ply, grey), __LINE__);
                calls.Check(ply_write(ply, t), __LINE__);
            }
            if (layout.depth)
            {
                calls.Check(ply_write(ply, frame.DepthMap.At(row, col).value), __LINE__);
            }
            if (layout.confidence)
            {
                calls.Check(ply_write(ply, frame.ConfidenceMap.At(row, col).value), __LINE__);
            }
            if (layout.event)
            {
                calls.Check(ply_write(ply, frame.EventMap.At(row, col).value), __LINE__);
            }
        }
    }

    // The values follow the header's element order: the camera pose, the frame parameters, then
    // each non-empty camera list.
    if (request.frameParameters)
    {
        const Point3<double>* const pose[] = {&info.SensorPosition, &info.SensorXAxis, &info.SensorYAxis,
                                              &info.SensorZAxis};
        for (const Point3<double>* p : pose)
        {
            calls.Check(ply_write(ply, static_cast<float>(p->x)), __LINE__);
            calls.Check(ply_write(ply, static_cast<float>(p->y)), __LINE__);
            calls.Check(ply_write(ply, static_cast<float>(p->z)), __LINE__);
        }
        // These are the frame grid's width and height, not the number of vertices written.
        calls.Check(ply_write(ply, width), __LINE__);
        calls.Check(ply_write(ply, height), __LINE__);
        // An index past the uint32 range is refused by the writer.
        calls.Check(ply_write(ply, static_cast<double>(info.FrameIndex)), __LINE__);
        calls.Check(ply_write(ply, static_cast<float>(info.FrameTimestamp)), __LINE__);
        calls.Check(ply_write(ply, static_cast<float>(info.FrameDuration)), __LINE__);
        calls.Check(ply_write(ply, static_cast<float>(info.FrameComputationDuration)), __LINE__);
        calls.Check(ply_write(ply, static_cast<float>(info.FrameTransferDuration)), __LINE__);
        // The count is cut to its low 32 bits and read as int32; for example 2^32 + 5 gives 5.
        calls.Check(ply_write(ply, static_cast<std::int32_t>(static_cast<std::uint32_t>(info.TotalScanCount))),
                    __LINE__);
        // An empty list writes nothing, which matches its element being left out of the header.
        for (const std::vector<float>* list :
             {&request.cameraMatrix, &request.distortion, &request.resolution, &request.binning})
        {
            for (const float value : *list)
            {
                calls.Check(ply_write(ply, value), __LINE__);
            }
        }
    }
}

bool SavePly(const Frame& frame, const std::string& path, const std::string& shownPath, ExportRequest request)
{
    // Everything that needs no file is checked first: a refused export must
    // not touch a file already at the path.
    const QurenSize_<int> resolution = frame.GetResolution();
    // GetResolution gives (0, 0) both when no main map has elements and when their sizes differ;
    // both cases are refused here.
    if (resolution.Width == 0 && resolution.Height == 0)
    {
        LogLine("[log] Warning: SaveAsPly with zero resolution");
        return false;
    }
    // CameraListsFit runs only if the side maps fit, and it pads the distortion list of this copy
    // of the request.
    if (!SideMapsFit(frame, request, resolution) || !CameraListsFit(request))
    {
        return false;
    }

    // Unordered mode needs a depth map or point cloud to judge validity. Without either, the
    // export stays ordered and writes every pixel.
    const bool unordered =
        request.unordered && (frame.DepthMap.ElementCount != 0 || frame.PointCloud.ElementCount != 0);
    const std::size_t pixels = static_cast<std::size_t>(resolution.Width) * static_cast<std::size_t>(resolution.Height);
    std::vector<unsigned char> valid;
    long vertexCount = static_cast<long>(pixels);
    if (unordered)
    {
        valid.resize(pixels);
        vertexCount = 0;
        // The depth map decides when it is present, and a pixel counts when its depth is positive.
        // Otherwise a point counts unless it is exactly (0, 0, 0).
        const bool byDepth = frame.DepthMap.ElementCount != 0;
        for (int row = 0; row < resolution.Height; ++row)
        {
            for (int col = 0; col < resolution.Width; ++col)
            {
                bool ok = false;
                if (byDepth)
                {
                    ok = frame.DepthMap.At(row, col).value > 0.0f; // NaN is not valid
                }
                else
                {
                    const Point3<float>& p = frame.PointCloud.At(row, col);
                    ok = !(p.x == 0.0f && p.y == 0.0f && p.z == 0.0f);
                }
                valid[static_cast<std::size_t>(row) * static_cast<std::size_t>(resolution.Width) + col] = ok;
                vertexCount += ok ? 1 : 0;
            }
        }
    }

    // An empty path is reported as "no such file" before anything is created.
    if (path.empty())
    {
        LogCreateError(shownPath, std::generic_category().message(ENOENT));
        return false;
    }
    std::string tempPath;
    const int fd = CreateSibling(path, tempPath);
    if (fd < 0)
    {
        // errno is still the value left by open in CreateSibling.
        LogCreateError(shownPath, std::generic_category().message(errno));
        return false;
    }
    // On success the stream takes over fd.
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr)
    {
        const int error = errno;
        // fdopen failed, so the descriptor is still open and must be closed before the file is
        // removed.
        close(fd);
        unlink(tempPath.c_str());
        LogCreateError(shownPath, std::generic_category().message(error));
        return false;
    }
    // Binary files are little-endian; otherwise the file is text.
    p_ply ply = ply_create_to_file(file, request.binary ? PLY_LITTLE_ENDIAN : PLY_ASCII, nullptr, 0, nullptr);
    if (ply == nullptr)
    {
        unlink(tempPath.c_str());
        LogLine("[log] Warning: SaveAsPly with null p_ply");
        return false;
    }

    // The grid size and the ordering mode are stored as obj_info in the header.
    const std::string description = "Tarvesko PLY PointCloud (Width = " + std::to_string(resolution.Width) +
                                    "; Height = " + std::to_string(resolution.Height) +
                                    (unordered ? "; Unordered" : "Ordered") + ")";
    if (!ply_add_obj_info(ply, description.c_str()))
    {
        ply_close(ply);
        unlink(tempPath.c_str());
        LogLine("[log] Warning: SaveAsPly can't add obj info to file");
        return false;
    }

    CallLog calls;
    // Every failure inside WritePly goes into calls. The only early return comes after the header,
    // so the close below always runs.
    WritePly(ply, frame, request, resolution, unordered, valid, vertexCount, calls);
    // Closing fails when the buffered body could not be written or is short:
    // the file would be truncated, so that is a failure like any other.
    calls.Check(ply_close(ply), __LINE__);
    if (!calls.Ok())
    {
        // Any failed call, the close included, removes the temporary file, so an existing file at
        // the path stays as it was.
        unlink(tempPath.c_str());
        LogLine("[log] Warning: SaveAsPly can't add property on source code lines " + calls.Text());
        return false;
    }
    // rename swaps the complete file in one step, replacing any file already at the path.
    if (rename(tempPath.c_str(), path.c_str()) != 0)
    {
        const int error = errno;
        unlink(tempPath.c_str());
        LogCreateError(shownPath, std::generic_category().message(error));
        return false;
    }
    return true;
}

} // namespace

// Walks the requests in order. The first requested map that has elements ends the walk with true,
// so one present map is enough. Each missing requested map met before that is added to the
// message. The texture request is checked against the intensity texture only.
bool Frame::canSavePLY(bool pointCloud, bool normals, bool depthMap, bool texture, bool confidenceMap,
                       bool eventMap) const
{
    struct Request
    {
        bool asked;
        bool present;
        const char* missing;
    };
    const Request requests[] = {
        {pointCloud, PointCloud.ElementCount != 0, ": point cloud missing"},
        {normals, NormalMap.ElementCount != 0, ": normal map missing"},
        {depthMap, DepthMap.ElementCount != 0, ": depth map missing"},
        {texture, Texture.ElementCount != 0, ": texture missing"},
        {confidenceMap, ConfidenceMap.ElementCount != 0, ": confidence map missing"},
        {eventMap, EventMap.ElementCount != 0, ": event map missing"},
    };
    bool anyAsked = false;
    std::string message = "Unable to save PLY";
    for (const Request& request : requests)
    {
        if (!request.asked)
        {
            continue;
        }
        if (request.present)
        {
            return true;
        }
        anyAsked = true;
        message += request.missing;
    }
    // When nothing is requested the result is false, with no log.
    if (!anyAsked)
    {
        return false;
    }
    // The same line number goes to the console and to the trace log.
    const int line = __LINE__;
    tav::ConsoleOutputLogger& logger = *tav::ConsoleOutputLogger::Instance();
    logger.WriteTimestamp();
    logger.Write("[rgbi1001] Warning: " + message + "\nFile: " + __FILE__ + "\nFunction: " +
                 "tav::api::Frame::canSavePLY" + "\nLine: " + std::to_string(line) + "\n\n");
    // This is a level-5 trace, written only when that logger is enabled.
    tav::TarveskoLogger trace(5);
    if (trace.IsEnabled())
    {
        trace.SetFile(__FILE__);
        trace.SetFunction("tav::api::Frame::canSavePLY");
        trace.SetLine(line);
        trace.Log(message, 0);
    }
    return false;
}

bool Frame::SaveAsPly(const std::string& filePath, bool binary, bool normalizeTexture, bool pointCloud, bool normals,
                      bool depthMap, bool texture, bool confidenceMap, bool unordered, bool frameParameters,
                      bool eventMap) const
{
    // The maps are checked first, so a request with no present map builds no camera lists and
    // creates no file.
    if (!canSavePLY(pointCloud, normals, depthMap, texture, confidenceMap, eventMap))
    {
        return false;
    }
    ExportRequest request;
    request.binary = binary;
    request.normalizeTexture = normalizeTexture;
    request.pointCloud = pointCloud;
    request.normals = normals;
    request.depthMap = depthMap;
    request.texture = texture;
    request.confidenceMap = confidenceMap;
    request.unordered = unordered;
    request.frameParameters = frameParameters;
    request.eventMap = eventMap;
    // The camera data come from the frame: the matrix as stored, its distortion coefficients, the
    // frame's resolution and its binning. A matrix of other than 9 values, or more than 14
    // coefficients, makes CameraListsFit refuse the export.
    if (frameParameters)
    {
        // Row by row, as floats.
        const Mat2D<Scalar<double>>& matrix = Info.CameraMatrix;
        for (int row = 0; row < matrix.Size.Height; ++row)
        {
            for (int col = 0; col < matrix.Size.Width; ++col)
            {
                request.cameraMatrix.push_back(static_cast<float>(matrix.At(row, col).value));
            }
        }
        for (const double d : Info.DistortionCoefficients)
        {
            request.distortion.push_back(static_cast<float>(d));
        }
        // When the main maps disagree this is (0, 0), but SavePly refuses such a frame before
        // writing anything.
        const QurenSize_<int> resolution = GetResolution();
        request.resolution = {static_cast<float>(resolution.Width), static_cast<float>(resolution.Height)};
        request.binning = {static_cast<float>(Info.CameraBinning.Width), static_cast<float>(Info.CameraBinning.Height)};
    }
    // The same path names the file and appears in the messages.
    return SavePly(*this, filePath, filePath, std::move(request));
}

bool Frame::SaveAsPly(const std::wstring& filePath, bool binary, bool normalizeTexture, bool pointCloud, bool normals,
                      bool depthMap, bool texture, bool confidenceMap, bool unordered,
                      const std::vector<float>& cameraMatrix, const std::vector<float>& distortionCoefficients,
                      const std::vector<float>& cameraResolution, const std::vector<float>& frameBinning,
                      bool frameParameters, bool eventMap) const
{
    if (!canSavePLY(pointCloud, normals, depthMap, texture, confidenceMap, eventMap))
    {
        return false;
    }
    std::string path;
    try
    {
        // WideToUtf8 throws on a path it cannot convert. The lossy form is used only to show that
        // path in the log.
        path = tav::WideToUtf8(filePath);
    }
    catch (const std::exception& e)
    {
        // A path that does not convert would name another file; it is
        // refused like one that cannot be created.
        LogCreateError(tav::WideToUtf8Lossy(filePath), e.what());
        return false;
    }
    ExportRequest request;
    request.binary = binary;
    request.normalizeTexture = normalizeTexture;
    request.pointCloud = pointCloud;
    request.normals = normals;
    request.depthMap = depthMap;
    request.texture = texture;
    request.confidenceMap = confidenceMap;
    request.unordered = unordered;
    request.frameParameters = frameParameters;
    request.eventMap = eventMap;
    // The caller's lists are copied in, so the checks and the padding never change them.
    request.cameraMatrix = cameraMatrix;
    request.distortion = distortionCoefficients;
    request.resolution = cameraResolution;
    request.binning = frameBinning;
    return SavePly(*this, path, path, std::move(request));
}

} // namespace tav::api
