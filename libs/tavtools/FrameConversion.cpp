/*
 * Converts between a tav::api::Frame, whose point, normal, RGB and intensity maps share one pixel
 * grid along with a sensor pose, and a tesk::Scan, whose points sit at grid cells with per-point
 * properties. TavFrameToScan validates the frame and calibration, then sets the scan's resolution,
 * its intrinsics scaled by ResolutionMismatchCorrection, its pose and its space. It then walks the
 * point map in row order, adds each nonzero accepted point at its cell, and fills the properties
 * it prepared through checked views. ScanToTavFrame goes the other way: it moves the sensor
 * position into camera or marker space and scatters each point back to its cell. GetCameraParams,
 * GetCalibrationSettings and the two space helpers map calibration records and coordinate spaces
 * between the two sides.
 */
#include <tavtools/FrameConversion.h>

#include <kitbase/Log.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace tav_tools {

namespace {

// Source name attached to each log line of the frame-to-scan conversion except the acceptance
// summary.
const char* const CONVERSION_SOURCE = "tav_tools::TavFrameToScan";
// The acceptance summary has always been logged under this older name.
const char* const ACCEPTANCE_SOURCE = "tav_tools::TavFrameToTeskScan";

// Channels of 16-bit colour maps are fixed point with 1024 for full intensity.
constexpr float COLOR_SCALE = 0.0009765625f;
// Raw intensities are divided by this going into a scan and multiplied by it coming out, so 65535
// maps to 1.0 and back.
constexpr double INTENSITY_SCALE = 65535.0;

struct Resolution
{
    uint32_t width;
    uint32_t height;
    // The full resolution whose intrinsics apply; equal to itself when full.
    uint32_t fullWidth;
    uint32_t fullHeight;
};

// Tested in this order.
const Resolution RESOLUTIONS[] = {
    {1680, 1200, 1680, 1200}, {2064, 1544, 2064, 1544}, {1440, 1080, 1440, 1080},
    {1120, 800, 1680, 1200},  {560, 800, 1680, 1200},   {1032, 772, 2064, 1544},
};

std::string SizeText(int64_t width, int64_t height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

// A map indexed with the point map's layout is usable only when it has that
// layout; nothing else keeps a pixel index inside it.
template <typename T>
bool SameLayout(const tav::api::Mat2D<T>& map, const tav::api::Mat2D<tav::api::Point3<float>>& points)
{
    // Size and element count must both match and the map must hold data; a map with the same count
    // but swapped width and height is still refused.
    return map.Size == points.Size && map.ElementCount == points.ElementCount && map.Data != nullptr;
}

template <typename T>
bool MapUsable(const tav::api::Mat2D<T>& map, const tav::api::Mat2D<tav::api::Point3<float>>& points,
               const char* name)
{
    // An empty map is quietly treated as absent; only a present map with the wrong layout is
    // warned about.
    if (map.ElementCount == 0)
        return false;
    if (SameLayout(map, points))
        return true;
    ulog::Warn(std::string("Frame::") + name + " of " + SizeText(map.Size.Width, map.Size.Height) +
                   " does not match the point map of " + SizeText(points.Size.Width, points.Size.Height) +
                   "; it is not converted.",
               CONVERSION_SOURCE);
    return false;
}

// Makes sure the scan holds the property with elements of T. A property of
// that name with another element size is refused: writing T into it would
// run past its buffer.
template <typename T>
bool PrepareProperty(tesk::Scan& scan, const std::string& name, tesk::DataType type)
{
    // The view reports a misfit when a property of this name exists with a different element size,
    // and its description goes into the failure.
    const tesk::PropertyView<T> view = scan.View<T>(name);
    if (view.IsMisfit())
    {
        ulog::Fail("Can not convert into the scan: " + view.DescribeMisfit() + ".", CONVERSION_SOURCE);
        return false;
    }
    // An existing property of the right size is kept as it is, whatever its
    // declared type, so that adding it again reports no duplicate.
    if (!view.present)
        scan.AddProperty(name, type);
    return true;
}

// Entry (row, col) of a camera matrix, 0 where the matrix has none.
double MatrixEntry(const tav::api::Mat2D<tav::api::Scalar<double>>& matrix, int row, int col)
{
    // An out-of-range row or column, or no data, reads as 0. The offset uses Steps[0] as the row
    // stride and is checked again against ElementCount.
    if (matrix.Data == nullptr || row >= matrix.Dimensions[0] || col >= matrix.Dimensions[1])
        return 0.0;
    const int64_t offset = row * matrix.Steps[0] + col;
    if (offset < 0 || static_cast<uint64_t>(offset) >= matrix.ElementCount)
        return 0.0;
    return matrix.Data[offset].value;
}

double Coefficient(const std::vector<double>& coefficients, size_t index)
{
    // A missing coefficient reads as 0, so a short list yields zero for the absent distortion
    // terms.
    return index < coefficients.size() ? coefficients[index] : 0.0;
}

// Truncation toward zero to 32 bits, then the low 16 bits. The float to int
// conversion is undefined for NaN and outside the int32 range, so NaN gives 0
// and larger magnitudes saturate first; every channel a frame can carry
// (at most 65535 / 1024) is unaffected.
unsigned short ColorChannel(float value)
{
    // Worked values: 1.0 gives 1024, 0.5 gives 512, and 0.0005 gives 0.512, truncated to 0.
    const double scaled = static_cast<double>(value) * 1024.0;
    int32_t whole = 0;
    if (std::isnan(scaled))
        whole = 0;
    else if (scaled >= 2147483647.0)
        whole = std::numeric_limits<int32_t>::max();
    else if (scaled <= -2147483648.0)
        whole = std::numeric_limits<int32_t>::min();
    else
        whole = static_cast<int32_t>(scaled);
    return static_cast<unsigned short>(static_cast<uint32_t>(whole) & 0xFFFFu);
}

bool SameSpace(const utils::SpaceDefinition& a, const utils::SpaceDefinition& b)
{
    // Only these five fields are compared, so definitions that differ only in their id count as
    // the same space.
    return a.units == b.units && a.category == b.category && a.up == b.up && a.forward == b.forward &&
           a.handedness == b.handedness;
}

} // namespace

bool ResolutionMismatchCorrection(const glm::uvec2& resolution, utils::IntrinsicParams& intrinsics,
                                  IntrinsicCorrectionDirection direction)
{
    // The entry whose width and height equal the resolution decides. An unlisted resolution
    // returns false and leaves the intrinsics untouched.
    for (const Resolution& entry : RESOLUTIONS)
    {
        if (resolution.x != entry.width || resolution.y != entry.height)
            continue;
        // A full resolution needs no correction.
        if (entry.width == entry.fullWidth && entry.height == entry.fullHeight)
            return true;
        // This is the scale of the reduced grid against the calibrated one. 1120 x 800 of 1680 x
        // 1200 gives 2/3 on both axes, so fx = 1500 becomes 1000; 560 x 800 gives 1/3 in x and 2/3
        // in y.
        const float sx = static_cast<float>(entry.width) / static_cast<float>(entry.fullWidth);
        const float sy = static_cast<float>(entry.height) / static_cast<float>(entry.fullHeight);
        if (direction == IntrinsicCorrectionDirection::ToResolution)
        {
            intrinsics.fx *= sx;
            intrinsics.cx *= sx;
            intrinsics.fy *= sy;
            intrinsics.cy *= sy;
        }
        else
        {
            // Any other direction undoes the scaling, going from the reduced grid back to the full
            // one.
            intrinsics.fx /= sx;
            intrinsics.cx /= sx;
            intrinsics.fy /= sy;
            intrinsics.cy /= sy;
        }
        return true;
    }
    return false;
}

bool TavFrameToScan(const tav::api::Frame& frame, const tav::api::QurenCalibrationSettings& calibration,
                    tesk::Scan& scan, const std::function<bool(const glm::vec3&)>& acceptance)
{
    // The checks run in this order, and each refusal returns false before the scan is touched. Too
    // few distortion coefficients is logged only as a warning but still refuses the conversion.
    if (!frame.Successful)
    {
        ulog::Fail("Input tav::api::Frame must be Successful for frame to scan conversion.", CONVERSION_SOURCE);
        return false;
    }
    if (frame.Empty())
    {
        ulog::Fail("Input tav::api::Frame can not be empty for frame to scan conversion.", CONVERSION_SOURCE);
        return false;
    }
    const tav::api::Mat2D<tav::api::Point3<float>>& points = frame.PointCloud;
    if (points.ElementCount == 0)
    {
        ulog::Fail("Input tav::api::Frame::PointCloud can not be empty for frame to scan conversion.",
                   CONVERSION_SOURCE);
        return false;
    }
    if (calibration.DistortionCoefficients.size() < 5)
    {
        ulog::Warn("Calibration settings DistortionCoefficients have less than 5 values.", CONVERSION_SOURCE);
        return false;
    }

    // Logs the failure and returns false, so callers can return its result directly.
    const auto unrecognized = [](int64_t width, int64_t height) {
        ulog::Fail("Resolution " + std::to_string(width) + " x " + std::to_string(height) +
                       " is not recognized as valid Quren Scanner or Drevalith resolution.",
                   CONVERSION_SOURCE);
        return false;
    };
    // A map of two negative dimensions still holds elements; read as unsigned
    // they would ask the scan for a grid of 2^64 cells.
    if (points.Size.Width <= 0 || points.Size.Height <= 0)
        return unrecognized(points.Size.Width, points.Size.Height);
    // The resolution is set before it is looked up below, so a scan refused there already carries
    // the new resolution.
    scan.SetResolution(glm::uvec2(static_cast<uint32_t>(points.Size.Width), static_cast<uint32_t>(points.Size.Height)));

    tesk::ScanCameraParams parameters = GetCameraParams(calibration);
    // The table's intrinsics belong to the full resolution; ToResolution scales them to this grid,
    // and an unlisted grid refuses the conversion.
    if (!ResolutionMismatchCorrection(scan.GetResolution(), parameters, IntrinsicCorrectionDirection::ToResolution))
        return unrecognized(scan.GetWidth(), scan.GetHeight());

    const tav::api::FrameInfo& info = frame.Info;
    scan.SetCameraParams(parameters);
    const glm::vec3 position(info.SensorPosition.x, info.SensorPosition.y, info.SensorPosition.z);
    scan.SetCameraPosition(position);
    const auto axis = [](const tav::api::Point3<double>& a) { return glm::vec3(a.x, a.y, a.z); };
    // glm::mat3 takes the three sensor axes as its columns.
    scan.SetCameraBasis(glm::mat3(axis(info.SensorXAxis), axis(info.SensorYAxis), axis(info.SensorZAxis)),
                        utils::QUREN_CAMERA_SPACE);
    const auto is = [](const tav::api::Point3<double>& a, double x, double y, double z) {
        return a.x == x && a.y == y && a.z == z;
    };
    // The space is set to camera space only when the pose is the identity, with zero position and
    // unit axes. For any other pose the scan's space is left as it was.
    if (position == glm::vec3(0.0f) && is(info.SensorXAxis, 1.0, 0.0, 0.0) && is(info.SensorYAxis, 0.0, 1.0, 0.0) &&
        is(info.SensorZAxis, 0.0, 0.0, 1.0))
        scan.SetSpace(utils::QUREN_CAMERA_SPACE);
    scan.SetTimestamp(info.FrameTimestamp);

    const bool withNormals = MapUsable(frame.NormalMap, points, "NormalMap");
    const bool withColors = MapUsable(frame.TextureRGB, points, "TextureRGB");
    const bool withIntensities = frame.Texture.ElementCount != 0;
    if (scan.View<glm::vec3>(tesk::PointCloud::POSITIONS).IsMisfit())
    {
        ulog::Fail("Can not convert into the scan: " +
                       scan.View<glm::vec3>(tesk::PointCloud::POSITIONS).DescribeMisfit() + ".",
                   CONVERSION_SOURCE);
        return false;
    }
    // Preparation stops at the first refusal, and properties added before it stay in the scan.
    if ((withNormals && !PrepareProperty<glm::vec3>(scan, tesk::PointCloud::NORMALS, tesk::DataType::Vec3)) ||
        (withColors && !PrepareProperty<tesk::Color3f>(scan, tesk::PointCloud::COLORS, tesk::DataType::Color3f)) ||
        (withIntensities && !PrepareProperty<float>(scan, tesk::PointCloud::INTENSITIES, tesk::DataType::Float)))
        return false;

    // The walk follows the frame's common resolution; when its maps disagree
    // that is 0 x 0 and nothing is walked.
    const tav::api::QurenSize_<int> walk = frame.GetResolution();
    // Non-positive dimensions give 0 x 0. The walk runs only when width x height equals the point
    // map's element count, e.g. 1680 x 1200 = 2016000. Since that count is nonzero, a 0 x 0 walk
    // adds no points.
    const int64_t width = walk.Width > 0 && walk.Height > 0 ? walk.Width : 0;
    const int64_t height = width > 0 ? walk.Height : 0;
    const bool walkable = width * height == static_cast<int64_t>(points.ElementCount);

    const size_t pixelCount = static_cast<size_t>(points.ElementCount);
    std::vector<glm::uvec2> cells;
    std::vector<glm::vec3> positions;
    // There is at most one entry per pixel, so neither vector reallocates during the walk.
    cells.reserve(pixelCount);
    positions.reserve(pixelCount);
    uint64_t removed = 0;
    if (walkable)
    {
        const tav::api::Point3<float>* data = points.Data;
        for (int64_t y = 0; y < height; ++y)
        {
            const tav::api::Point3<float>* row = data + y * width;
            for (int64_t x = 0; x < width; ++x)
            {
                const glm::vec3 p(row[x].x, row[x].y, row[x].z);
                // An all-zero point carries no measurement; it is skipped and not counted as
                // removed.
                if (p.x == 0.0f && p.y == 0.0f && p.z == 0.0f)
                    continue;
                if (acceptance && !acceptance(p))
                {
                    ++removed;
                    continue;
                }
                cells.emplace_back(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
                positions.push_back(p);
            }
        }
    }

    // The total counts only nonzero points, so 250 removed of 1000 logs 25.000000%.
    if (acceptance && removed > 0)
    {
        const uint64_t total = removed + cells.size();
        const float percentage = static_cast<float>(removed) * 100.0f / static_cast<float>(total);
        char text[64];
        std::snprintf(text, sizeof(text), "%f", static_cast<double>(percentage));
        ulog::Info("Acceptance function removed " + std::to_string(removed) + " of " + std::to_string(total) + " (" +
                       text + "%) points.",
                   ACCEPTANCE_SOURCE);
    }

    // AddPointsAt returns the scan index of the first new point, and the writes below address cell
    // j's point as first + j. An INVALID_INDEX result refuses the conversion.
    const uint32_t first = scan.AddPointsAt(cells);
    if (first == tesk::Scan::INVALID_INDEX)
    {
        ulog::Fail("Scan can not be converted or it is empty.", CONVERSION_SOURCE);
        return false;
    }
    const size_t count = cells.size();
    // When no point passed the walk there is nothing to write, and the conversion still succeeds.
    if (count == 0)
        return true;

    // The new points hold whatever the buffers held until written: every property
    // the frame does not fill (normals the frame lacks, uvs, ...) starts at 0.
    for (const tesk::PointCloudProperty& property : scan.GetProperties())
    {
        const std::string& name = property.name;
        if (name == tesk::PointCloud::POSITIONS || (withNormals && name == tesk::PointCloud::NORMALS) ||
            (withColors && name == tesk::PointCloud::COLORS) ||
            (withIntensities && name == tesk::PointCloud::INTENSITIES))
            continue;
        // Zeroes only the new points' range, starting first x elementSize bytes in and spanning
        // count elements. Properties filled below are skipped so they are not written twice.
        if (property.data != nullptr && property.elementSize != 0)
            std::memset(static_cast<char*>(property.data) + first * property.elementSize, 0,
                        count * property.elementSize);
    }

    const tesk::PropertyView<glm::vec3> outPositions = scan.View<glm::vec3>(tesk::PointCloud::POSITIONS);
    // positions is in the same order as cells, so the whole block is copied at once.
    std::memcpy(outPositions.data + first, positions.data(), count * sizeof(glm::vec3));

    const tesk::PropertyView<glm::vec3> outNormals = scan.View<glm::vec3>(tesk::PointCloud::NORMALS);
    const tesk::PropertyView<tesk::Color3f> outColors = scan.View<tesk::Color3f>(tesk::PointCloud::COLORS);
    const tesk::PropertyView<float> outIntensities = scan.View<float>(tesk::PointCloud::INTENSITIES);
    // A source pointer is null when its map was not taken, which skips that property in the loop.
    const tav::api::Point3<float>* normals = withNormals ? frame.NormalMap.Data : nullptr;
    const tav::api::ColorRGB<unsigned short>* colors = withColors ? frame.TextureRGB.Data : nullptr;
    const tav::api::Scalar<float>* intensities = withIntensities ? frame.Texture.Data : nullptr;
    for (size_t j = 0; j < count; ++j)
    {
        // The pixel index is rebuilt from the cell with the walk's width, giving the same
        // row-major index the point was read from.
        const size_t n = static_cast<size_t>(cells[j].y) * static_cast<size_t>(width) + cells[j].x;
        const size_t i = first + j;
        if (normals != nullptr && outNormals.data != nullptr)
            outNormals[i] = glm::vec3(normals[n].x, normals[n].y, normals[n].z);
        if (colors != nullptr && outColors.data != nullptr)
        {
            const tav::api::ColorRGB<unsigned short>& c = colors[n];
            // A raw 1024 becomes 1.0 and 512 becomes 0.5.
            const float r = static_cast<float>(c.r) * COLOR_SCALE;
            const float g = static_cast<float>(c.g) * COLOR_SCALE;
            const float b = static_cast<float>(c.b) * COLOR_SCALE;
            // In range the colour constructor would only check and copy (a
            // call into tesk per point); out of range it runs for its warning.
            if (c.r <= 1024 && c.g <= 1024 && c.b <= 1024)
            {
                outColors[i].r = r;
                outColors[i].g = g;
                outColors[i].b = b;
            }
            else
                outColors[i] = tesk::Color3f(r, g, b);
        }
        // A raw 65535 becomes 1.0 and 32768 about 0.5.
        if (intensities != nullptr && outIntensities.data != nullptr)
            outIntensities[i] = static_cast<float>(intensities[n].value / INTENSITY_SCALE);
    }
    return true;
}

std::pair<std::shared_ptr<tav::api::Frame>, tav::api::QurenCalibrationSettings> ScanToTavFrame(const tesk::Scan& scan)
{
    auto frame = std::make_shared<tav::api::Frame>();
    // The new frame is marked Successful so that TavFrameToScan accepts it.
    frame->Successful = true;

    const std::optional<utils::SpaceDefinition>& space = scan.GetSpace();
    if (!space)
        throw std::invalid_argument("Can not retrieve sensor position from scan that has no space defined.");
    // Camera scans report the position in camera space and marker scans in marker space; any other
    // category, or no space at all, throws.
    const utils::SpaceDefinition* target = nullptr;
    if (space->category == utils::SpaceCategory::Camera)
        target = &utils::QUREN_CAMERA_SPACE;
    else if (space->category == utils::SpaceCategory::Marker)
        target = &utils::QUREN_MARKER_SPACE;
    else
        throw std::logic_error("Can not retrieve sensor position from scan defined in space " + space->id +
                               ". Space category must be camera or marker.");

    tav::api::FrameInfo& info = frame->Info;
    // w = 1 so that the conversion's translation applies to the position.
    const glm::vec4 position = glm::mat4(space->GetConversionTo(*target)) * glm::vec4(scan.GetCameraPosition(), 1.0f);
    info.SensorPosition = {position.x, position.y, position.z};
    // The axes are always given in the camera space's basis, also for a marker scan.
    const glm::mat3 basis = scan.GetCameraBasis(utils::QUREN_CAMERA_SPACE);
    const auto toPoint = [](const glm::vec3& v) { return tav::api::Point3<double>{v.x, v.y, v.z}; };
    info.SensorXAxis = toPoint(basis[0]);
    info.SensorYAxis = toPoint(basis[1]);
    info.SensorZAxis = toPoint(basis[2]);

    const uint32_t width = scan.GetWidth();
    const uint32_t height = scan.GetHeight();
    const tav::api::QurenSize_<int> size(static_cast<int>(width), static_cast<int>(height));
    // Read through checked views: a property stored with another element size
    // than its name promises is left out of the frame rather than misread.
    const tesk::PropertyView<const glm::vec3> positions = scan.View<glm::vec3>(tesk::PointCloud::POSITIONS);
    if (positions.IsMisfit())
        throw std::invalid_argument("Can not convert the scan: " + positions.DescribeMisfit() + ".");
    const tesk::PropertyView<const glm::vec3> normals = scan.View<glm::vec3>(tesk::PointCloud::NORMALS);
    const tesk::PropertyView<const float> intensities = scan.View<float>(tesk::PointCloud::INTENSITIES);
    const tesk::PropertyView<const tesk::Color3f> colors = scan.View<tesk::Color3f>(tesk::PointCloud::COLORS);
    // Each misfit property is named in a warning, and only properties whose view fits get a map
    // below.
    for (const std::string& misfit :
         {normals.IsMisfit() ? normals.DescribeMisfit() : std::string(),
          intensities.IsMisfit() ? intensities.DescribeMisfit() : std::string(),
          colors.IsMisfit() ? colors.DescribeMisfit() : std::string()})
        if (!misfit.empty())
            ulog::Warn("Left out of the frame: " + misfit + ".", "tav_tools::ScanToTavFrame");

    // The point map always takes the scan's width and height; the other maps do so only when their
    // property fits.
    frame->PointCloud.Resize(size);
    if (normals.Fits())
        frame->NormalMap.Resize(size);
    if (intensities.Fits())
        frame->Texture.Resize(size);
    if (colors.Fits())
        frame->TextureRGB.Resize(size);

    const std::vector<glm::uvec2>& coords = scan.GetCoords();
    // The loop is bounded by both the coordinate list and the point count, so i indexes each of
    // them.
    const size_t count = std::min<size_t>(coords.size(), scan.GetSize());
    for (size_t i = 0; i < count && positions.data != nullptr; ++i)
    {
        const glm::uvec2& cell = coords[i];
        // Cells outside the grid are dropped; the others are placed at row-major index y x width +
        // x.
        if (cell.x >= width || cell.y >= height)
            continue;
        const size_t n = static_cast<size_t>(cell.y) * width + cell.x;
        const glm::vec3& p = positions[i];
        frame->PointCloud.Data[n] = {p.x, p.y, p.z};
        if (normals.data != nullptr)
            frame->NormalMap.Data[n] = {normals[i].x, normals[i].y, normals[i].z};
        // An intensity of 1.0 becomes 65535.
        if (intensities.data != nullptr)
            frame->Texture.Data[n].value = static_cast<float>(intensities[i] * INTENSITY_SCALE);
        // ColorChannel turns 1.0 into 1024, undoing the 1/1024 scale used on the way in.
        if (colors.data != nullptr)
            frame->TextureRGB.Data[n] = {ColorChannel(colors[i].r), ColorChannel(colors[i].g),
                                         ColorChannel(colors[i].b)};
    }

    // The calibration is built from the scan's intrinsics as stored; no resolution correction is
    // applied here.
    return {frame, GetCalibrationSettings(scan.GetCameraParams())};
}

tesk::ScanCameraParams GetCameraParams(const tav::api::QurenCalibrationSettings& calibration)
{
    tesk::ScanCameraParams parameters;
    const auto& matrix = calibration.CameraMatrix;
    // fx and fy sit on the diagonal and cx and cy in the third column; an absent entry gives 0.
    parameters.fx = static_cast<float>(MatrixEntry(matrix, 0, 0));
    parameters.fy = static_cast<float>(MatrixEntry(matrix, 1, 1));
    parameters.cx = static_cast<float>(MatrixEntry(matrix, 0, 2));
    parameters.cy = static_cast<float>(MatrixEntry(matrix, 1, 2));
    // The device lists k1, k2, p1, p2, k3.
    const std::vector<double>& c = calibration.DistortionCoefficients;
    parameters.k1 = static_cast<float>(Coefficient(c, 0));
    parameters.k2 = static_cast<float>(Coefficient(c, 1));
    parameters.k3 = static_cast<float>(Coefficient(c, 4));
    parameters.p1 = static_cast<float>(Coefficient(c, 2));
    parameters.p2 = static_cast<float>(Coefficient(c, 3));
    return parameters;
}

tav::api::QurenCalibrationSettings GetCalibrationSettings(const tesk::ScanCameraParams& parameters)
{
    tav::api::QurenCalibrationSettings settings;
    auto& matrix = settings.CameraMatrix;
    matrix.Resize(tav::api::QurenSize_<int>(3, 3));
    // Every entry starts at 0 before the four intrinsics are placed.
    std::fill_n(matrix.Data, matrix.ElementCount, tav::api::Scalar<double>{});
    // (2, 2) stays 0: the devices' own calibration records leave it so.
    matrix.At(0, 0).value = parameters.fx;
    matrix.At(1, 1).value = parameters.fy;
    matrix.At(0, 2).value = parameters.cx;
    matrix.At(1, 2).value = parameters.cy;
    std::vector<double>& c = settings.DistortionCoefficients;
    // There are fourteen coefficients: the first five in the device order k1, k2, p1, p2, k3 and
    // the rest 0, so TavFrameToScan's five-value minimum is met.
    c.resize(14, 0.0);
    c[0] = parameters.k1;
    c[1] = parameters.k2;
    c[2] = parameters.p1;
    c[3] = parameters.p2;
    c[4] = parameters.k3;
    return settings;
}

std::optional<utils::SpaceDefinition> ToSpaceDefinition(const tav::api::QurenCoordinateSpace& space)
{
    // Camera and marker spaces map to the fixed definitions; any other value gives no definition.
    switch (static_cast<tav::api::QurenCoordinateSpace::Value>(space))
    {
    case tav::api::QurenCoordinateSpace::CameraSpace: return utils::QUREN_CAMERA_SPACE;
    case tav::api::QurenCoordinateSpace::MarkerSpace: return utils::QUREN_MARKER_SPACE;
    default: return std::nullopt;
    }
}

tav::api::QurenCoordinateSpace ToQurenCoordinateSpace(const utils::SpaceDefinition& definition)
{
    // Matching goes through SameSpace, so a definition equal in units, category, axes and
    // handedness counts as the fixed one; anything else is a custom space.
    if (SameSpace(definition, utils::QUREN_CAMERA_SPACE))
        return tav::api::QurenCoordinateSpace::CameraSpace;
    if (SameSpace(definition, utils::QUREN_MARKER_SPACE))
        return tav::api::QurenCoordinateSpace::MarkerSpace;
    return tav::api::QurenCoordinateSpace::CustomSpace;
}

} // namespace tav_tools
