/*
 * Wraps one heap point cloud behind a pointer to an owning cell and forwards each call to it. The
 * constructors create the cell. A copy clones the object with its dynamic type kept, and a move
 * hands the cell over and leaves the source null. Accessors reach the object by dereferencing
 * twice. Forwarders turn C texts into std::string and raw arrays into vectors before the call.
 */
#include <tesk/core/C_PointCloud.h>

#include <tesk/core/Scan.h>

#include <string>
#include <utility>
#include <vector>

namespace tesk {

namespace {

std::unique_ptr<PointCloud> CopyOfSameType(const PointCloud& object)
{
    // A Scan is copied as a Scan; any other object is copied through PointCloud's copy
    // constructor.
    if (const auto* scan = dynamic_cast<const Scan*>(&object))
        return std::make_unique<Scan>(*scan);
    return std::make_unique<PointCloud>(object);
}

} // namespace

C_PointCloud::C_PointCloud()
    : ownerCell(new std::unique_ptr<PointCloud>(std::make_unique<PointCloud>()))
{
}

// The cell takes ownership of object; C_Scan passes a new Scan here.
C_PointCloud::C_PointCloud(PointCloud* object)
    : ownerCell(new std::unique_ptr<PointCloud>(object))
{
}

C_PointCloud::C_PointCloud(const C_PointCloud& other)
{
    // ownerCell starts null here, so MakeCloneOf allocates the cell.
    MakeCloneOf(other);
}

C_PointCloud& C_PointCloud::operator=(const C_PointCloud& other)
{
    // Self-assignment is skipped, which avoids a needless copy of the whole cloud.
    if (this != &other)
        MakeCloneOf(other);
    return *this;
}

C_PointCloud::C_PointCloud(C_PointCloud&& other) noexcept
    : ownerCell(std::exchange(other.ownerCell, nullptr))
{
}

C_PointCloud& C_PointCloud::operator=(C_PointCloud&& other) noexcept
{
    if (this != &other)
    {
        // Deleting the cell also destroys the object this wrapper held, before the other's cell is
        // taken.
        delete ownerCell;
        ownerCell = std::exchange(other.ownerCell, nullptr);
    }
    return *this;
}

C_PointCloud::~C_PointCloud()
{
    delete ownerCell;
}

void C_PointCloud::MakeCloneOf(const C_PointCloud& other)
{
    // Copy first: the previous object goes only once the copy exists.
    auto copy = CopyOfSameType(other.GetPointCloud());
    // The cell is null for a copy being constructed or for a moved-from target. Otherwise the
    // existing cell is reused and the old object is released by the assignment.
    if (ownerCell == nullptr)
        ownerCell = new std::unique_ptr<PointCloud>();
    *ownerCell = std::move(copy);
}

PointCloud& C_PointCloud::GetPointCloud()
{
    // The first dereference reaches the cell and the second reaches the object.
    return **ownerCell;
}

const PointCloud& C_PointCloud::GetPointCloud() const
{
    return **ownerCell;
}

bool C_PointCloud::Import(const char* path)
{
    return GetPointCloud().Import(std::string(path));
}

bool C_PointCloud::Export(const char* path) const
{
    return GetPointCloud().Export(std::string(path));
}

void C_PointCloud::Resize(unsigned n)
{
    GetPointCloud().Resize(n);
}

unsigned C_PointCloud::GetSize() const
{
    return GetPointCloud().GetSize();
}

void C_PointCloud::Reserve(unsigned n)
{
    GetPointCloud().Reserve(n);
}

void C_PointCloud::ShrinkToFit()
{
    GetPointCloud().ShrinkToFit();
}

void C_PointCloud::Erase(const unsigned* indices, size_t count)
{
    std::vector<uint32_t> list;
    // Null indices give an empty list, and count is then ignored.
    if (indices != nullptr)
        list.assign(indices, indices + count);
    GetPointCloud().Erase(std::move(list), nullptr);
}

void C_PointCloud::Append(const C_PointCloud& other)
{
    GetPointCloud().Append(other.GetPointCloud());
}

void C_PointCloud::Transform(const glm::mat4& M)
{
    GetPointCloud().Transform(M, std::nullopt);
}

unsigned C_PointCloud::GetCapacity() const
{
    return GetPointCloud().GetCapacity();
}

void C_PointCloud::Clear()
{
    GetPointCloud().Clear();
}

glm::vec3* C_PointCloud::GetPositions()
{
    return GetPointCloud().GetPositions();
}

const glm::vec3* C_PointCloud::GetPositions() const
{
    return GetPointCloud().GetPositions();
}

bool C_PointCloud::HasNormals() const
{
    return GetPointCloud().HasNormals();
}

glm::vec3* C_PointCloud::GetNormals()
{
    return GetPointCloud().GetNormals();
}

const glm::vec3* C_PointCloud::GetNormals() const
{
    return GetPointCloud().GetNormals();
}

void C_PointCloud::AddNormals()
{
    GetPointCloud().AddProperty(PointCloud::NORMALS, DataType::Vec3);
}

float* C_PointCloud::GetIntensities()
{
    return GetPointCloud().GetIntensities();
}

const float* C_PointCloud::GetIntensities() const
{
    return GetPointCloud().GetIntensities();
}

void C_PointCloud::AddIntensities()
{
    GetPointCloud().AddProperty(PointCloud::INTENSITIES, DataType::Float);
}

size_t C_PointCloud::GetPropertyCount() const
{
    return GetPointCloud().GetProperties().size();
}

const PointCloudProperty* C_PointCloud::GetProperties() const
{
    return GetPointCloud().GetProperties().data();
}

const PointCloudProperty C_PointCloud::AddProperty(const char* name, DataType type)
{
    return GetPointCloud().AddProperty(std::string(name), type);
}

const PointCloudProperty C_PointCloud::AddProperty(const char* name, size_t elementSize)
{
    return GetPointCloud().AddProperty(std::string(name), elementSize);
}

void C_PointCloud::RemoveProperty(const char* name)
{
    GetPointCloud().RemoveProperty(std::string(name));
}

bool C_PointCloud::HasProperty(const char* name) const
{
    return GetPointCloud().HasProperty(std::string(name));
}

PointCloudProperty C_PointCloud::GetProperty(const char* name)
{
    // An absent name gives a value-initialised record rather than an error.
    return GetPointCloud().GetProperty(std::string(name)).value_or(PointCloudProperty{});
}

PointCloudProperty C_PointCloud::GetProperty(const char* name) const
{
    return GetPointCloud().GetProperty(std::string(name)).value_or(PointCloudProperty{});
}

} // namespace tesk
