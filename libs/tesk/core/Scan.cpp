/*
 * A scan is a point cloud whose points also sit on a 2-D grid. coords[i] holds the cell of point
 * i, and indexGrid holds, for each cell, the index of its point or INVALID_INDEX. Points enter
 * only through AddPointAt and AddPointsAt, which fill both structures, and that is why Resize and
 * Append are refused. When points are copied or truncated, coords moves with them, and
 * TruncateSize rebuilds the grid from coords. The camera position, basis and basis definition give
 * the view matrix kept in cameraParams; the pose setters and Transform recompute it, and
 * GetCameraUV projects points through it.
 */
#include <tesk/core/Scan.h>
#include <tesk/io/Export.h>
#include <tesk/io/Importer.h>

#include <tesk/core/detail/ParallelFor.h>

#include <kitbase/Log.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>

namespace tesk {

// This out-of-class definition of the in-class initialised constant lets the constant be bound to
// a reference.
const uint32_t Scan::INVALID_INDEX;
// Camera space looks along -Z, with +Y up and +X right, the same axes as the default basis
// definition below.
const glm::vec3 Scan::CAMERA_SPACE_FORWARD(0.0f, 0.0f, -1.0f);
const glm::vec3 Scan::CAMERA_SPACE_UP(0.0f, 1.0f, 0.0f);
const glm::vec3 Scan::CAMERA_SPACE_RIGHT(1.0f, 0.0f, 0.0f);

namespace {

// The camera frame of "TESK Camera": built field by field so that no other
// source file's constants are needed during static initialisation.
utils::BasisDefinition DefaultCameraBasisDefinition()
{
    utils::BasisDefinition definition;
    definition.id = "TESK Camera";
    definition.up = utils::Axis::PositiveY;
    definition.forward = utils::Axis::NegativeZ;
    definition.handedness = 1;
    return definition;
}

// Each channel must be within 1e-6 of zero, so small negative values also count as black; a NaN
// channel fails the comparison, so that point is not black.
bool IsBlack(const Color3f& color)
{
    return std::fabs(color.r) < 1e-6f && std::fabs(color.g) < 1e-6f && std::fabs(color.b) < 1e-6f;
}

} // namespace

Scan::Scan()
    : cameraBasisDefinition(DefaultCameraBasisDefinition())
{
}

Scan::Scan(const Scan& other)
    : PointCloud()
    , cameraBasisDefinition(DefaultCameraBasisDefinition())
{
    MakeCloneOf(other);
}

Scan::Scan(Scan&& other)
    : PointCloud(std::move(other))
    , indexGrid(std::move(other.indexGrid))
    , coords(std::move(other.coords))
    , cameraPosition(other.cameraPosition)
    , cameraBasis(other.cameraBasis)
    , cameraBasisDefinition(std::move(other.cameraBasisDefinition))
    , cameraParams(other.cameraParams)
    , timestamp(other.timestamp)
{
}

Scan& Scan::operator=(const Scan& other)
{
    if (this != &other)
        MakeCloneOf(other);
    return *this;
}

Scan& Scan::operator=(Scan&& other)
{
    if (this == &other)
        return *this;
    PointCloud::operator=(std::move(other));
    indexGrid = std::move(other.indexGrid);
    coords = std::move(other.coords);
    cameraPosition = other.cameraPosition;
    cameraBasis = other.cameraBasis;
    cameraBasisDefinition = std::move(other.cameraBasisDefinition);
    cameraParams = other.cameraParams;
    timestamp = other.timestamp;
    return *this;
}

Scan::~Scan() = default;

void Scan::MakeCloneOf(const Scan& other)
{
    PointCloud::MakeCloneOf(other);
    indexGrid = other.indexGrid;
    coords = other.coords;
    cameraPosition = other.cameraPosition;
    cameraBasis = other.cameraBasis;
    cameraParams = other.cameraParams;
    cameraBasisDefinition = other.cameraBasisDefinition;
    timestamp = other.timestamp;
}

bool Scan::Import(const std::string& path)
{
    // Clearing comes first, so nothing of the earlier contents survives; when Create gives no
    // importer, the result is false and the scan is already empty.
    Clear();
    const std::unique_ptr<Importer> importer = Importer::Create(path, true);
    return importer && importer->ReadScan(*this, 0);
}

bool Scan::Export(const std::string& path) const
{
    return ExportScan(*this, path);
}

bool Scan::Resize(uint32_t)
{
    // A point needs a grid cell, which neither Resize nor Append can provide; growth goes through
    // AddPointAt and AddPointsAt, which call the base Resize themselves.
    ulog::Fail("Point cloud of type 'Scan' can not use interface function Resize.", "tesk::Scan::Resize");
    return false;
}

bool Scan::Append(const PointCloud&)
{
    ulog::Fail("Point cloud of type Scan can not use interface method Append.", "tesk::Scan::Append");
    return false;
}

void Scan::Reserve(uint32_t n)
{
    PointCloud::Reserve(n);
    // coords is reserved along with the base, so the push_back in AddPointAt does not reallocate.
    if (coords.capacity() < n)
        coords.reserve(n);
}

void Scan::ShrinkToFit()
{
    Reserve(GetSize());
    coords.shrink_to_fit();
}

void Scan::Clear()
{
    PointCloud::Clear();
    indexGrid = Grid<unsigned>();
    // Swapping with a temporary frees the capacity, which clear would keep.
    std::vector<glm::uvec2>().swap(coords);
}

void Scan::ExecuteCopyCommands(const std::vector<CopyCommand>& commands)
{
    PointCloud::ExecuteCopyCommands(commands);
    // coords is moved with the same commands, so coords[i] stays the cell of point i; the grid is
    // not touched here, and TruncateSize rebuilds it.
    for (const CopyCommand& command : commands)
    {
        std::copy(coords.begin() + command.source, coords.begin() + command.source + command.count,
                  coords.begin() + command.destination);
    }
}

void Scan::TruncateSize(size_t n)
{
    PointCloud::TruncateSize(n);
    coords.resize(GetSize());
    // Every cell is freed, and then each remaining point writes its index back. If points in cells
    // A, B and C are truncated to two, C's cell reads INVALID_INDEX afterwards.
    indexGrid.Fill(INVALID_INDEX);
    // Distinct points own distinct cells, so the iterations write disjoint cells.
    detail::ParallelFor(int64_t(coords.size()), [this](int64_t i) {
        const glm::uvec2& cell = coords[size_t(i)];
        indexGrid.At(cell.x, cell.y) = unsigned(i);
    });
}

void Scan::Transform(const glm::mat4& m, const std::optional<utils::SpaceDefinition>& space)
{
    // The camera moves with the points or not at all.
    if (!CanTransform("tesk::Scan::Transform"))
        return;
    PointCloud::Transform(m, space);
    // The rotation is the upper-left 3x3 of m, and the basis columns are normalised again so that
    // any scale in m does not stretch them; the position gets the full affine transform.
    const glm::mat3 rotation(m);
    for (int c = 0; c < 3; ++c)
        cameraBasis[c] = glm::normalize(rotation * cameraBasis[c]);
    cameraPosition = glm::vec3(m * glm::vec4(cameraPosition, 1.0f));
    UpdateCameraViewMatrix();
}

void Scan::ClonePropertiesOf(const Scan& other)
{
    PointCloud::ClonePropertiesOf(other);
    SetResolution(other.GetResolution());
    cameraBasis = other.cameraBasis;
    cameraBasisDefinition = other.cameraBasisDefinition;
    cameraPosition = other.cameraPosition;
    SetCameraParams(other.cameraParams);
}

uint32_t Scan::GetWidth() const
{
    return uint32_t(indexGrid.GetWidth());
}

uint32_t Scan::GetHeight() const
{
    return uint32_t(indexGrid.GetHeight());
}

glm::uvec2 Scan::GetResolution() const
{
    return glm::uvec2(GetWidth(), GetHeight());
}

void Scan::SetResolution(const glm::uvec2& resolution)
{
    // The grid is shrinking, so points whose cells would fall outside are erased before the
    // resize. Going from 10x10 to 8x10 erases a point at (9, 3).
    if (resolution.x < GetWidth() || resolution.y < GetHeight())
    {
        std::vector<uint32_t> outside;
        for (size_t i = 0; i < coords.size(); ++i)
        {
            if (coords[i].x >= resolution.x || coords[i].y >= resolution.y)
                outside.push_back(uint32_t(i));
        }
        Erase(std::move(outside), nullptr);
    }
    indexGrid.Resize(resolution.x, resolution.y, INVALID_INDEX);
}

const std::vector<glm::uvec2>& Scan::GetCoords() const
{
    return coords;
}

bool Scan::IsPointAt(const glm::uvec2& cell) const
{
    return IsPointAt(cell.x, cell.y);
}

bool Scan::IsPointAt(uint32_t x, uint32_t y) const
{
    // The bounds are checked before At, so a cell outside the grid gives false rather than a read
    // outside the grid.
    return x < GetWidth() && y < GetHeight() && indexGrid.At(x, y) != INVALID_INDEX;
}

uint32_t Scan::GetPointAt(const glm::uvec2& cell) const
{
    return GetPointAt(cell.x, cell.y);
}

uint32_t Scan::GetPointAt(uint32_t x, uint32_t y) const
{
    if (x >= GetWidth() || y >= GetHeight())
        return INVALID_INDEX;
    return indexGrid.At(x, y);
}

bool Scan::IsNullPointAt(const glm::uvec2& cell) const
{
    return IsNullPointAt(cell.x, cell.y);
}

bool Scan::IsNullPointAt(uint32_t x, uint32_t y) const
{
    // Only a free cell inside the grid is null; a cell outside the grid is neither a point nor a
    // null point.
    return x < GetWidth() && y < GetHeight() && indexGrid.At(x, y) == INVALID_INDEX;
}

uint32_t Scan::AddPointAt(const glm::uvec2& cell)
{
    return AddPointAt(cell.x, cell.y);
}

uint32_t Scan::AddPointAt(uint32_t x, uint32_t y)
{
    // A cell that is taken or lies outside the grid is refused.
    if (!IsNullPointAt(x, y))
        return INVALID_INDEX;
    const uint32_t index = GetSize();
    // The index must stay distinguishable from a free cell.
    if (index >= INVALID_INDEX)
        return INVALID_INDEX;
    // Doubling the capacity makes growth amortised, with a cap at INVALID_INDEX. An empty scan
    // with capacity 0 doubles to 0, so the next check reserves index + 1, which is 1.
    if (index == GetCapacity())
        Reserve(uint32_t(std::min<uint64_t>(2 * uint64_t(index), INVALID_INDEX)));
    if (uint64_t(index) + 1 > GetCapacity())
        Reserve(index + 1);
    if (uint64_t(index) + 1 > GetCapacity())
        return INVALID_INDEX; // out of memory, logged by Reserve
    PointCloud::Resize(index + 1);
    coords.push_back(glm::uvec2(x, y));
    indexGrid.At(x, y) = index;
    return index;
}

uint32_t Scan::AddPointsAt(const std::vector<glm::uvec2>& cells)
{
    const uint32_t first = GetSize();
    // This keeps every new index, up to first + count - 1, below INVALID_INDEX.
    if (uint64_t(first) + cells.size() >= INVALID_INDEX)
        return INVALID_INDEX;
    // All cells are checked before anything changes; a cell outside the grid fails here, so the At
    // calls below stay inside the grid.
    for (const glm::uvec2& cell : cells)
    {
        if (!IsNullPointAt(cell))
            return INVALID_INDEX;
    }
    // Claim the cells in order; meeting a cell claimed earlier in this call
    // means the list names it twice, and callers rely on all or nothing.
    auto release = [this, &cells](size_t claimed) {
        for (size_t k = 0; k < claimed; ++k)
            indexGrid.At(cells[k].x, cells[k].y) = INVALID_INDEX;
    };
    for (size_t k = 0; k < cells.size(); ++k)
    {
        unsigned& cell = indexGrid.At(cells[k].x, cells[k].y);
        if (cell != INVALID_INDEX)
        {
            release(k);
            return INVALID_INDEX;
        }
        // Writing the index claims the cell. For {(1,1), (2,2), (1,1)}, at k = 2 the cell already
        // holds first, so release(2) frees the first two cells and the call fails with the grid
        // unchanged.
        cell = unsigned(first + k);
    }

    const uint32_t count = uint32_t(cells.size());
    // Capacity is secured before the base Resize; if it falls short, every claimed cell is
    // released.
    Reserve(first + count);
    if (GetCapacity() < first + count)
    {
        release(cells.size());
        return INVALID_INDEX; // out of memory, logged by Reserve
    }
    PointCloud::Resize(first + count);
    // coords gets the cells in the same order as the indices written into the grid.
    coords.insert(coords.end(), cells.begin(), cells.end());
    return first;
}

void Scan::SetCameraParams(const ScanCameraParams& params)
{
    cameraParams = params;
    UpdateCameraViewMatrix();
}

const ScanCameraParams& Scan::GetCameraParams() const
{
    return cameraParams;
}

void Scan::SetCameraPosition(const glm::vec3& position)
{
    cameraPosition = position;
    UpdateCameraViewMatrix();
}

const glm::vec3& Scan::GetCameraPosition() const
{
    return cameraPosition;
}

void Scan::SetCameraBasis(const glm::mat3& basis, const utils::BasisDefinition& definition)
{
    cameraBasis = basis;
    cameraBasisDefinition.id = definition.id;
    cameraBasisDefinition.up = definition.up;
    cameraBasisDefinition.forward = definition.forward;
    cameraBasisDefinition.handedness = definition.handedness;
    UpdateCameraViewMatrix();
}

glm::mat3 Scan::GetCameraBasis(const utils::BasisDefinition& target) const
{
    // The result is returned in the target definition; the stored basis and definition stay the
    // same.
    return cameraBasis * cameraBasisDefinition.GetConversionTo(target);
}

void Scan::ChangeCameraBasisDefinition(const utils::BasisDefinition& target)
{
    // This stores the basis converted to the target and adopts the target's axes, which
    // GetCameraForward and GetCameraUp read from then on.
    cameraBasis = cameraBasisDefinition.GetConversionTo(target) * cameraBasis;
    cameraBasisDefinition.id = target.id;
    cameraBasisDefinition.up = target.up;
    cameraBasisDefinition.forward = target.forward;
    cameraBasisDefinition.handedness = target.handedness;
}

utils::BasisDefinition Scan::GetCameraBasisDefinition() const
{
    return cameraBasisDefinition;
}

std::string Scan::GetCameraBasisDefinitionId() const
{
    return cameraBasisDefinition.id;
}

glm::vec3 Scan::GetCameraAxis(uint8_t code) const
{
    // Codes 0 to 2 give basis columns and 3 to 5 give the same columns negated, so code 4 gives
    // -cameraBasis[1]; any larger code gives the zero vector.
    if (code > 5)
        return glm::vec3(0.0f);
    const glm::vec3 column = cameraBasis[code % 3];
    return code < 3 ? column : -column;
}

glm::vec3 Scan::GetCameraForward() const
{
    return GetCameraAxis(uint8_t(cameraBasisDefinition.forward));
}

glm::vec3 Scan::GetCameraUp() const
{
    return GetCameraAxis(uint8_t(cameraBasisDefinition.up));
}

void Scan::UpdateCameraViewMatrix()
{
    // A right-handed look-at from the camera position along its forward axis, with its up axis.
    cameraParams.viewMatrix = glm::lookAtRH(cameraPosition, cameraPosition + GetCameraForward(), GetCameraUp());
}

bool Scan::GetCameraUV(const glm::vec3& point, const ScanCameraParams& params, glm::vec2& uv)
{
    const glm::vec4 p = params.viewMatrix * glm::vec4(point, 1.0f);
    // A point whose camera-space z is nearly zero cannot be divided by it; the method returns
    // false and leaves uv untouched.
    if (std::fabs(p.z) < FLT_EPSILON)
        return false;
    // The camera looks along -Z, so dividing by Z flips x; -X/Z keeps image x
    // growing to the right.
    const float x = -p.x / p.z;
    const float y = p.y / p.z;
    const float r2 = x * x + y * y;
    // Radial distortion uses k1 to k3 and tangential distortion uses p1 and p2. With every
    // coefficient zero, x = 0.2, fx = 100 and cx = 50, u = 0.2 * 100 + 50 + 0.5 = 70.5.
    const float radial = 1.0f + params.k1 * r2 + params.k2 * r2 * r2 + params.k3 * r2 * r2 * r2;
    const float xd = x * radial + 2.0f * params.p1 * x * y + params.p2 * (r2 + 2.0f * x * x);
    const float yd = y * radial + params.p1 * (r2 + 2.0f * y * y) + 2.0f * params.p2 * x * y;
    uv = glm::vec2(xd * params.fx + params.cx + 0.5f, yd * params.fy + params.cy + 0.5f);
    return true;
}

std::optional<double> Scan::GetTimestamp() const
{
    return timestamp;
}

void Scan::SetTimestamp(std::optional<double> value)
{
    timestamp = value;
}

std::vector<std::vector<float>> Scan::ComputeDepthMap(const Scan& scan)
{
    return ComputeDepthMap(scan, scan.cameraPosition);
}

std::vector<std::vector<float>> Scan::ComputeDepthMap(const Scan& scan, const glm::vec3& origin)
{
    // The map is indexed [x][y], with width outermost, and cells without a point stay 0.
    std::vector<std::vector<float>> depth(scan.GetWidth(), std::vector<float>(scan.GetHeight(), 0.0f));
    const PropertyView<const glm::vec3> view = scan.View<glm::vec3>(PointCloud::POSITIONS);
    if (view.IsMisfit())
        ulog::Fail("Can not compute depths: " + view.DescribeMisfit() + "; every cell is 0.",
                   "tesk::Scan::ComputeDepthMap");
    const glm::vec3* positions = view.data;
    // Without positions, the all-zero map is returned.
    if (positions == nullptr)
        return depth;
    for (size_t i = 0; i < scan.coords.size(); ++i)
    {
        const glm::uvec2& cell = scan.coords[i];
        depth[cell.x][cell.y] = glm::distance(positions[i], origin);
    }
    return depth;
}

std::vector<std::vector<uint32_t>> Scan::ComputeIndexMap(const Scan& scan)
{
    // The map uses the same [x][y] layout, and free cells hold INVALID_INDEX.
    std::vector<std::vector<uint32_t>> indices(scan.GetWidth(), std::vector<uint32_t>(scan.GetHeight(), INVALID_INDEX));
    for (size_t i = 0; i < scan.coords.size(); ++i)
    {
        const glm::uvec2& cell = scan.coords[i];
        indices[cell.x][cell.y] = uint32_t(i);
    }
    return indices;
}

// A black point takes the colour of a non-black grid neighbour within maxDistance, or is dropped
// if it has none; survivors keep their order and their cells in a new scan.
std::optional<Scan> FilterBlackPoints(const Scan& scan, float maxDistance)
{
    const char* source = "tesk::FilterBlackPoints(Scan)";
    const PropertyView<const Color3f> colors = scan.View<Color3f>(PointCloud::COLORS);
    const PropertyView<const glm::vec3> positions = scan.View<glm::vec3>(PointCloud::POSITIONS);
    const uint32_t count = scan.GetSize();
    // Colours are read and written as three floats per point; any other
    // layout would be read past its buffer, so the scan is refused whatever its size.
    if (colors.IsMisfit() || positions.IsMisfit())
    {
        ulog::Fail("Can not filter black points: " +
                       (colors.IsMisfit() ? colors.DescribeMisfit() : positions.DescribeMisfit()) + ".",
                   source);
        return std::nullopt;
    }
    // An empty scan may have no buffers and still passes.
    if (count > 0 && (colors.data == nullptr || positions.data == nullptr))
    {
        ulog::Fail(colors.data == nullptr ? "Can not filter black points: the scan has no colors."
                                          : "Can not filter black points: the scan has no positions.",
                   source);
        return std::nullopt;
    }

    const std::vector<glm::uvec2>& coords = scan.GetCoords();
    // Squared distances are compared to avoid a square root; a negative maxDistance squares to a
    // positive value and so acts as its absolute value.
    const float limit = maxDistance * maxDistance;
    std::vector<bool> removed(count, false);
    std::vector<std::pair<uint32_t, Color3f>> corrections;
    size_t removedCount = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!IsBlack(colors[i]))
            continue;
        const glm::uvec2 cell = coords[i];
        // Above, below, left, right; the last one that qualifies wins. A
        // neighbour of x or y 0 wraps to a huge index and counts as outside.
        const glm::uvec2 neighbours[4] = {{cell.x, cell.y - 1u}, {cell.x, cell.y + 1u}, {cell.x - 1u, cell.y},
                                          {cell.x + 1u, cell.y}};
        std::optional<Color3f> replacement;
        for (const glm::uvec2& neighbour : neighbours)
        {
            const uint32_t j = scan.GetPointAt(neighbour);
            // Black neighbours never donate, and colours are read from the source, so a correction
            // cannot spread through a chain of black points.
            if (j == Scan::INVALID_INDEX || IsBlack(colors[j]))
                continue;
            const glm::vec3 d = positions[j] - positions[i];
            if (glm::dot(d, d) <= limit)
                replacement = colors[j];
        }
        if (replacement)
            corrections.emplace_back(i, *replacement);
        else
        {
            removed[i] = true;
            ++removedCount;
        }
    }
    ulog::Info(std::to_string(corrections.size()) + " points will be corrected and " + std::to_string(removedCount) +
                   " will be erased from scan.",
               source);

    Scan result;
    // The result takes the scan's properties, resolution and camera, so the source cells are valid
    // in its grid.
    result.ClonePropertiesOf(scan);
    result.Reserve(uint32_t(count - removedCount));
    size_t nextCorrection = 0;
    uint32_t i = 0;
    // The loop walks runs of kept points: it gives each run grid cells and then copies its data in
    // one call. For removed = [F, T, F, F], points [0, 1) go to 0 and points [2, 4) go to 1.
    while (i < count)
    {
        if (removed[i])
        {
            ++i;
            continue;
        }
        const uint32_t runStart = i;
        const uint32_t destinationStart = result.GetSize();
        while (i < count && !removed[i])
        {
            result.AddPointAt(coords[i]);
            ++i;
        }
        const uint32_t runLength = i - runStart;
        // When a copy fails, the partial result is discarded.
        if (!scan.ClonePointData(runStart, result, destinationStart, runLength))
            return std::nullopt;
        // The result took the scan's layout, checked above.
        Color3f* resultColors = result.View<Color3f>(PointCloud::COLORS).data;
        // Corrections were pushed in ascending index and never name a removed point, so advancing
        // while first < i applies exactly those of this run, at its offset from runStart.
        while (nextCorrection < corrections.size() && corrections[nextCorrection].first < i)
        {
            const auto& correction = corrections[nextCorrection++];
            resultColors[destinationStart + (correction.first - runStart)] = correction.second;
        }
    }
    return result;
}

} // namespace tesk
