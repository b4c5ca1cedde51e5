#pragma once

#include <tesk/core/Color.h>
#include <tesk/core/SpaceDefinition.h>
#include <tesk/tesk_export.h>

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tesk {

class AssimpImporter;
class C_PointCloud;
namespace io {
class PointCloudDataBlock;
}

// Element type of a point-cloud property. The codes are stored in files, so
// they never change.
enum class DataType : uint32_t
{
    Custom = 0, // element size given when the property was added
    Float = 1,
    Vec3 = 2,
    Vec2 = 3,
    Color3f = 4,
    Vec4 = 5,
};

// Bytes per point of a data type; 0 for Custom and for unknown codes.
TESK_EXPORT size_t GetDataTypeSize(DataType type);

// Descriptor of one property. A copy still points into the cloud's buffer:
// it describes the data, it does not own it.
struct TESK_EXPORT PointCloudProperty
{
    std::string name;
    size_t elementSize = 0;
    DataType dataType = DataType::Custom;
    // capacity × elementSize bytes from the C allocator, so a buffer made in
    // one deliverable may be grown or freed in another; null at capacity 0.
    void* data = nullptr;
};

// One property seen as an array of a fixed type T. The library's operations
// read and write the standard properties ("positions", "normals", "colors",
// "uvs", "intensities") only through such a view: a property may hold another
// element size than its name suggests (AddProperty accepts any type under any
// name, and so does the block-file reader), and reading T from it would run
// past its buffer. The view hands out the data only when the property stores
// exactly sizeof(T) bytes per point.
template <typename T>
struct PropertyView
{
    std::string name;
    // Null unless the layout fits (and, as for any property, null at capacity 0).
    T* data = nullptr;
    // Bytes per point the property holds; 0 when it is absent.
    size_t elementSize = 0;
    bool present = false;

    // Present with exactly sizeof(T) bytes per point.
    bool Fits() const { return present && elementSize == sizeof(T); }
    // Present with another element size: an operation that needs it refuses.
    bool IsMisfit() const { return present && elementSize != sizeof(T); }
    T& operator[](size_t i) const { return data[i]; }
    // The text an operation logs when it refuses a misfit property.
    std::string DescribeMisfit() const
    {
        return "property '" + name + "' holds " + std::to_string(elementSize) + " bytes per point, not " +
               std::to_string(sizeof(T));
    }
};

// Points as parallel arrays of named properties, every point having at least
// a position. Each property is one raw buffer sized for the cloud's capacity,
// so millions of points are filled through plain pointers. Data pointers stay
// valid until the next operation that reallocates or frees buffers (reserve,
// resize beyond the capacity, shrink, clear, erase, append, removal of the
// property, import, assignment).
//
// A value without locks: one thread at a time, though parallel loops may
// write disjoint elements of the buffers. Derived clouds (tesk::Scan) override
// the virtual operations; the base operations call each other through the
// virtual table so a derived class stays consistent.
class TESK_EXPORT PointCloud
{
public:
    static const std::string POSITIONS;
    static const std::string NORMALS;
    static const std::string COLORS;
    static const std::string UVS;
    static const std::string INTENSITIES;

    using ErasePredicate = std::function<bool(const glm::vec3& position, const glm::vec3& normal)>;

    PointCloud();
    PointCloud(const PointCloud& other);
    // The source is left without properties.
    PointCloud(PointCloud&& other) noexcept;
    PointCloud& operator=(const PointCloud& other);
    PointCloud& operator=(PointCloud&& other) noexcept;
    virtual ~PointCloud();

    // Clears the cloud, then reads the first point cloud of the file.
    virtual bool Import(const std::string& path);
    virtual bool Export(const std::string& path) const;

    // Grows the capacity to exactly n when needed (never shrinks it); the new
    // points are unspecified. False only when the buffers cannot grow.
    virtual bool Resize(uint32_t n);
    virtual uint32_t GetSize() const;
    // Capacity becomes max(n, size): this also shrinks.
    virtual void Reserve(uint32_t n);
    virtual void ShrinkToFit();
    // Leaves no points and only "positions"; the space stays.
    virtual void Clear();
    // Erases the points for which the predicate holds. A cloud without normals
    // hands the predicate a zero normal; one whose positions or normals hold
    // another layout erases nothing and returns false.
    virtual bool Erase(const ErasePredicate& predicate, std::vector<int>* remap = nullptr);
    // Holes are filled with points taken from the end of the cloud, so at most
    // as many points move as are erased. remap (resized to the old point count,
    // new entries -1) receives the new index of every point that moved.
    virtual bool Erase(std::vector<uint32_t> indices, std::vector<int>* remap = nullptr);
    // Appends the other's points; properties that the other lacks or holds
    // with another layout stay unspecified for the appended points.
    virtual bool Append(const PointCloud& other);
    virtual void* GetVoidData(const std::string& name);
    const void* GetVoidData(const std::string& name) const;
    // Positions by m (no division by w), normals by its 3×3 part renormalised;
    // the space becomes the argument, none when it is empty. "positions" of
    // another layout: nothing changes. "normals" of another layout stay as
    // they are while the positions move. Both logged.
    virtual void Transform(const glm::mat4& m, const std::optional<utils::SpaceDefinition>& space);

    // The property as an array of T; see PropertyView. The checked way to
    // reach a property's data as a type: GetVoidData hands out raw bytes.
    template <typename T>
    PropertyView<T> View(const std::string& name)
    {
        return MakeView<T>(FindProperty(name), name);
    }
    template <typename T>
    PropertyView<const T> View(const std::string& name) const
    {
        return MakeView<const T>(FindProperty(name), name);
    }

    const PointCloudProperty& AddProperty(const std::string& name, DataType type);
    const PointCloudProperty& AddNormals();
    const PointCloudProperty& AddColors();
    const PointCloudProperty& AddIntensities();
    bool HasProperty(const std::string& name) const;
    bool HasNormals() const;
    bool HasColors() const;
    bool HasIntensities() const;
    std::optional<PointCloudProperty> GetProperty(const std::string& name);
    std::optional<PointCloudProperty> GetProperty(const std::string& name) const;
    const std::vector<PointCloudProperty>& GetProperties() const;
    void RemoveProperty(const std::string& name);
    // Adds the other's missing properties (buffers unspecified) and copies its space.
    void ClonePropertiesOf(const PointCloud& other);
    // Copies count points of every property that the destination has with the
    // same element size; the destination's size is not changed.
    bool ClonePointData(uint32_t sourceIndex, PointCloud& destination, uint32_t destinationIndex,
                        uint32_t count) const;

    // The standard properties at their standard layouts: null when absent or
    // when stored with another element size (see PropertyView).
    glm::vec3* GetPositions();
    const glm::vec3* GetPositions() const;
    glm::vec3* GetNormals();
    const glm::vec3* GetNormals() const;
    Color3f* GetColors();
    const Color3f* GetColors() const;
    float* GetIntensities();
    const float* GetIntensities() const;

    uint32_t GetCapacity() const;

    bool HasSpace() const;
    const std::optional<utils::SpaceDefinition>& GetSpace() const;
    // The space's id, "N/A" without a space.
    std::string GetSpaceId() const;
    // Relabels the points; they do not move.
    void SetSpace(const std::optional<utils::SpaceDefinition>& space);
    bool TransformToSpace(const utils::SpaceDefinition& target);

protected:
    // Move count points from source to destination in every property.
    struct CopyCommand
    {
        uint32_t source = 0;
        uint32_t destination = 0;
        uint32_t count = 0;
    };

    virtual void ExecuteCopyCommands(const std::vector<CopyCommand>& commands);
    // Drops the last n points; buffers untouched.
    virtual void TruncateSize(size_t n);

    void MakeCloneOf(const PointCloud& other);
    // False, with the reason logged under source, when the points cannot be
    // transformed: their "positions" hold another layout than three floats.
    bool CanTransform(const char* source) const;

    // Properties of caller-defined layout are only made by readers that
    // reproduce a stored cloud.
    const PointCloudProperty& AddProperty(const std::string& name, size_t elementSize);

private:
    friend class io::PointCloudDataBlock;
    friend class C_PointCloud;
    friend class AssimpImporter;

    // One run of consecutive erased indices, both ends included.
    struct Chunk
    {
        uint32_t first = 0;
        uint32_t last = 0;
    };

    static std::vector<Chunk> IndicesToChunks(const std::vector<uint32_t>& sortedIndices);
    std::vector<CopyCommand> CreateEraseCopyCommands(const std::vector<Chunk>& chunks) const;
    const PointCloudProperty& AddPropertyInternal(const std::string& name, DataType type, size_t elementSize);
    const PointCloudProperty* FindProperty(const std::string& name) const;
    template <typename T>
    static PropertyView<T> MakeView(const PointCloudProperty* property, const std::string& name)
    {
        PropertyView<T> view;
        view.name = name;
        if (property == nullptr)
            return view;
        view.present = true;
        view.elementSize = property->elementSize;
        if (view.Fits())
            view.data = static_cast<T*>(property->data);
        return view;
    }
    void FreeAllBuffers();

    uint32_t capacity = 0;
    uint32_t size = 0;
    std::vector<PointCloudProperty> properties;
    std::unordered_map<std::string, size_t> propertyIndex;
    std::optional<utils::SpaceDefinition> space;
};

} // namespace tesk
