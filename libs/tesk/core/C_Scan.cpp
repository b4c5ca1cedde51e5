/*
 * Exposes a Scan through C_PointCloud's plain-pointer interface. The base is constructed from a
 * new Scan. Copies keep the Scan type because the base clones by dynamic type, so GetScan can
 * downcast with static_cast. The camera basis is always converted through the TESK camera basis
 * definition, and array inputs are copied into vectors before being forwarded.
 */
#include <tesk/core/C_Scan.h>

#include <tesk/core/SpaceDefinition.h>

#include <vector>

namespace tesk {

// The values of Scan's constants, written out rather than read from Scan's
// objects so they are right whatever the order in which the library's files
// are initialised.
const glm::vec3 C_Scan::CAMERA_SPACE_FORWARD(0.0f, 0.0f, -1.0f);
const glm::vec3 C_Scan::CAMERA_SPACE_UP(0.0f, 1.0f, 0.0f);
const glm::vec3 C_Scan::CAMERA_SPACE_RIGHT(1.0f, 0.0f, 0.0f);

namespace {

// The basis setter and getter both pass this definition, so a basis goes in and comes out in the
// same axes.
const utils::BasisDefinition& CameraBasisDefinition()
{
    return utils::TESK_CAMERA_SPACE;
}

} // namespace

C_Scan::C_Scan()
    : C_PointCloud(new Scan())
{
}

// The defaulted copy runs the base copy, whose clone keeps the Scan type.
C_Scan::C_Scan(const C_Scan& other) = default;

C_Scan& C_Scan::operator=(const C_Scan& other) = default;

C_Scan::C_Scan(C_Scan&& other) noexcept = default;

C_Scan& C_Scan::operator=(C_Scan&& other) noexcept = default;

C_Scan::~C_Scan() = default;

Scan& C_Scan::GetScan()
{
    // A static_cast is enough because the wrapped object was created as a Scan, and copies and
    // moves keep that type.
    return static_cast<Scan&>(GetPointCloud());
}

const Scan& C_Scan::GetScan() const
{
    return static_cast<const Scan&>(GetPointCloud());
}

unsigned C_Scan::GetWidth() const
{
    return GetScan().GetWidth();
}

unsigned C_Scan::GetHeight() const
{
    return GetScan().GetHeight();
}

void C_Scan::SetResolution(const glm::uvec2& resolution)
{
    GetScan().SetResolution(resolution);
}

glm::uvec2 C_Scan::GetResolution() const
{
    return GetScan().GetResolution();
}

void C_Scan::SetCameraParams(const ScanCameraParams& params)
{
    GetScan().SetCameraParams(params);
}

const ScanCameraParams& C_Scan::GetCameraParams() const
{
    return GetScan().GetCameraParams();
}

void C_Scan::SetCameraPosition(const glm::vec3& position)
{
    GetScan().SetCameraPosition(position);
}

const glm::vec3& C_Scan::GetCameraPosition() const
{
    return GetScan().GetCameraPosition();
}

void C_Scan::SetCameraBasis(const glm::mat3& basis)
{
    GetScan().SetCameraBasis(basis, CameraBasisDefinition());
}

glm::mat3 C_Scan::GetCameraBasis() const
{
    return GetScan().GetCameraBasis(CameraBasisDefinition());
}

const glm::uvec2* C_Scan::GetCoords() const
{
    return GetScan().GetCoords().data();
}

bool C_Scan::IsPointAt(const glm::uvec2& cell) const
{
    return GetScan().IsPointAt(cell);
}

bool C_Scan::IsPointAt(unsigned x, unsigned y) const
{
    return GetScan().IsPointAt(x, y);
}

unsigned C_Scan::AddPointAt(const glm::uvec2& cell)
{
    return GetScan().AddPointAt(cell);
}

unsigned C_Scan::AddPointAt(unsigned x, unsigned y)
{
    return GetScan().AddPointAt(x, y);
}

unsigned C_Scan::AddPointsAt(const glm::uvec2* cells, unsigned count)
{
    std::vector<glm::uvec2> list;
    // Null cells give an empty list, and count is then ignored.
    if (cells != nullptr)
        list.assign(cells, cells + count);
    return GetScan().AddPointsAt(list);
}

unsigned C_Scan::GetPointAt(const glm::uvec2& cell) const
{
    return GetScan().GetPointAt(cell);
}

unsigned C_Scan::GetPointAt(unsigned x, unsigned y) const
{
    return GetScan().GetPointAt(x, y);
}

bool C_Scan::GetCameraUV(const glm::vec3& point, const ScanCameraParams& params, glm::vec2& uv)
{
    // Needs no wrapped object: it forwards to Scan's static function with the caller's parameters.
    return Scan::GetCameraUV(point, params, uv);
}

} // namespace tesk
