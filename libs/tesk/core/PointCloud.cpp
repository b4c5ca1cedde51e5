/*
 * Stores points as named properties, each a raw buffer from realloc, released with free, holding
 * at least capacity elements of its element size; a name-to-position index and an optional
 * coordinate space go with them. Reserve keeps the buffers at a common capacity, and size counts
 * the points in use. A buffer may stay null after a failed allocation, and every loop over buffers
 * skips such ones. The getters for positions, normals, colours and intensities wrap View. Erasure
 * fills the gaps left by erased points with blocks taken from the end, so kept points can change
 * order, and then shrinks the buffers to the new size.
 */
#include <tesk/core/PointCloud.h>
#include <tesk/io/Export.h>
#include <tesk/io/Importer.h>

#include <kitbase/Log.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace tesk {

// Reserved property names. The default constructor and Clear create POSITIONS as a three-float
// property.
const std::string PointCloud::POSITIONS = "positions";
const std::string PointCloud::NORMALS = "normals";
const std::string PointCloud::COLORS = "colors";
const std::string PointCloud::UVS = "uvs";
const std::string PointCloud::INTENSITIES = "intensities";

namespace {

// Grows, shrinks or frees a property buffer with the C allocator. A byte
// count that overflows (or exceeds what an object may span) fails like an
// allocation would, leaving the old buffer in place.
void* ResizeBuffer(void* data, size_t count, size_t elementSize)
{
    // A zero element size skips the check; callers never pass one, since Reserve and
    // AddPropertyInternal skip zero-size properties.
    if (elementSize != 0 && count > size_t(std::numeric_limits<std::ptrdiff_t>::max()) / elementSize)
        return nullptr;
    return std::realloc(data, count * elementSize);
}

} // namespace

// Byte size of one element of a built-in type. Custom and any other value give 0, so
// AddProperty(name, DataType::Custom) makes a property that never gets storage; custom layouts go
// through the overload that takes an element size.
size_t GetDataTypeSize(DataType type)
{
    switch (type)
    {
    case DataType::Float:
        return sizeof(float);
    case DataType::Vec3:
        return sizeof(glm::vec3);
    case DataType::Vec2:
        return sizeof(glm::vec2);
    case DataType::Color3f:
        return sizeof(Color3f);
    case DataType::Vec4:
        return sizeof(glm::vec4);
    default:
        return 0;
    }
}

// Capacity is still 0 here, so the positions property gets no buffer until the first Reserve.
PointCloud::PointCloud()
{
    AddProperty(POSITIONS, DataType::Vec3);
}

PointCloud::PointCloud(const PointCloud& other)
{
    MakeCloneOf(other);
}

// Takes over the buffers and leaves other with no properties at all, not even positions, and with
// size and capacity 0, so its destructor frees nothing this cloud now owns.
PointCloud::PointCloud(PointCloud&& other) noexcept
    : capacity(other.capacity)
    , size(other.size)
    , properties(std::move(other.properties))
    , propertyIndex(std::move(other.propertyIndex))
    , space(std::move(other.space))
{
    other.properties.clear();
    other.propertyIndex.clear();
    other.capacity = 0;
    other.size = 0;
}

PointCloud& PointCloud::operator=(const PointCloud& other)
{
    if (this != &other)
        MakeCloneOf(other);
    return *this;
}

PointCloud& PointCloud::operator=(PointCloud&& other) noexcept
{
    if (this == &other)
        return *this;
    // The property list is the only record of the current buffers, so they are freed before it is
    // replaced.
    FreeAllBuffers();
    capacity = other.capacity;
    size = other.size;
    properties = std::move(other.properties);
    propertyIndex = std::move(other.propertyIndex);
    space = std::move(other.space);
    other.properties.clear();
    other.propertyIndex.clear();
    other.capacity = 0;
    other.size = 0;
    return *this;
}

PointCloud::~PointCloud()
{
    FreeAllBuffers();
}

// Frees the buffers but keeps the property entries, now with null data. Callers that go on using
// the cloud must reset the capacity or the list.
void PointCloud::FreeAllBuffers()
{
    for (PointCloudProperty& property : properties)
    {
        std::free(property.data);
        property.data = nullptr;
    }
}

// Clear empties the cloud before reading, so a failed import leaves only an empty positions
// property. Clear keeps the space. False when no importer is created for the path.
bool PointCloud::Import(const std::string& path)
{
    Clear();
    const std::unique_ptr<Importer> importer = Importer::Create(path, true);
    return importer && importer->ReadPointCloud(*this, 0);
}

bool PointCloud::Export(const std::string& path) const
{
    return ExportPointCloud(*this, path);
}

// Growth goes through Reserve: if the capacity did not reach n, the size stays as it was and false
// is returned. Shrinking only lowers the size, and the buffers keep their capacity until
// ShrinkToFit or Reserve. Elements past the old size are not initialised.
bool PointCloud::Resize(uint32_t n)
{
    if (n > capacity)
    {
        Reserve(n);
        if (n > capacity)
        {
            ulog::Fail("Can not resize point cloud to " + std::to_string(n) + " points: out of memory.",
                       "tesk::PointCloud::Resize");
            return false;
        }
    }
    size = n;
    return true;
}

uint32_t PointCloud::GetSize() const
{
    return size;
}

uint32_t PointCloud::GetCapacity() const
{
    return capacity;
}

// The capacity never drops below the current size: with size 40 and capacity 100, Reserve(10)
// reallocates every buffer to 40 elements. A target of 0, which needs size 0, frees all buffers.
void PointCloud::Reserve(uint32_t n)
{
    const uint32_t newCapacity = std::max(n, size);
    if (newCapacity == 0)
    {
        FreeAllBuffers();
        capacity = 0;
        return;
    }

    // realloc keeps the old block on failure, so a failed growth leaves every
    // buffer at least at the old capacity and the cloud stays consistent.
    bool failed = false;
    for (PointCloudProperty& property : properties)
    {
        // At an unchanged capacity only buffers that are still null are allocated. This is how a
        // property whose allocation failed earlier gets another try.
        if (newCapacity == capacity && property.data != nullptr)
            continue;
        if (property.elementSize == 0)
            continue;
        void* resized = ResizeBuffer(property.data, newCapacity, property.elementSize);
        if (resized == nullptr)
        {
            // A failed shrink keeps the larger old block and does not count as failure. A failed
            // growth does, and so does a first allocation that fails.
            if (newCapacity > capacity || property.data == nullptr)
                failed = true;
            continue;
        }
        property.data = resized;
    }
    // Only a failed growth keeps the old capacity. A null buffer that could not be allocated at an
    // unchanged or smaller capacity stays null, and the capacity still changes.
    if (failed && newCapacity > capacity)
    {
        ulog::Fail("Can not reserve " + std::to_string(newCapacity) + " points: out of memory.",
                   "tesk::PointCloud::Reserve");
        return;
    }
    capacity = newCapacity;
}

// With size 0 this frees every buffer.
void PointCloud::ShrinkToFit()
{
    Reserve(size);
}

// Returns to the state of a new cloud: no points, capacity 0, and only a positions property
// without storage. The space is not reset.
void PointCloud::Clear()
{
    FreeAllBuffers();
    properties.clear();
    propertyIndex.clear();
    size = 0;
    capacity = 0;
    AddProperty(POSITIONS, DataType::Vec3);
}

// Precondition: n is at most the size; nothing checks it. Erase passes the count of unique
// in-range indices, which meets this.
void PointCloud::TruncateSize(size_t n)
{
    size -= static_cast<uint32_t>(n);
}

namespace {

// Element by element with a size known at compile time, so the many short
// runs that a scattered erase produces cost no library call each. Copying
// upwards one element at a time is also right for overlapping ranges whose
// destination lies below the source, the only kind erasure makes.
template <size_t ElementSize>
void CopyElements(unsigned char* bytes, uint32_t source, uint32_t destination, uint32_t count)
{
    unsigned char* to = bytes + size_t(destination) * ElementSize;
    const unsigned char* from = bytes + size_t(source) * ElementSize;
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(to + size_t(i) * ElementSize, from + size_t(i) * ElementSize, ElementSize);
}

template <size_t ElementSize, typename Command>
void CopyAll(unsigned char* bytes, const std::vector<Command>& commands)
{
    for (const Command& command : commands)
        CopyElements<ElementSize>(bytes, command.source, command.destination, command.count);
}

} // namespace

// Applies every command, in order, to each property that has a buffer. Element sizes 4, 8, 12 and
// 16 take the fixed-size copy. Any other size, such as a custom layout, takes one memmove per run,
// which also copes with overlap.
void PointCloud::ExecuteCopyCommands(const std::vector<CopyCommand>& commands)
{
    for (PointCloudProperty& property : properties)
    {
        if (property.data == nullptr)
            continue;
        auto* bytes = static_cast<unsigned char*>(property.data);
        const size_t elementSize = property.elementSize;
        switch (elementSize)
        {
        case 4:
            CopyAll<4>(bytes, commands);
            continue;
        case 8:
            CopyAll<8>(bytes, commands);
            continue;
        case 12:
            CopyAll<12>(bytes, commands);
            continue;
        case 16:
            CopyAll<16>(bytes, commands);
            continue;
        default:
            break;
        }
        for (const CopyCommand& command : commands)
        {
            std::memmove(bytes + size_t(command.destination) * elementSize, bytes + size_t(command.source) * elementSize,
                         size_t(command.count) * elementSize);
        }
    }
}

// Merges sorted indices into inclusive runs: {2, 3, 4, 7, 9, 10} gives [2, 4], [7, 7], [9, 10],
// and duplicates fall into the current run. The comparison is made in 64 bits so that last + 1
// does not wrap when last is 2^32 - 1.
std::vector<PointCloud::Chunk> PointCloud::IndicesToChunks(const std::vector<uint32_t>& sortedIndices)
{
    std::vector<Chunk> chunks;
    for (uint32_t index : sortedIndices)
    {
        if (!chunks.empty() && uint64_t(index) <= uint64_t(chunks.back().last) + 1)
            chunks.back().last = std::max(chunks.back().last, index);
        else
            chunks.push_back({index, index});
    }
    return chunks;
}

// h and e walk the current gap from the front. d walks down over the kept points that lie above
// the last gap not yet passed, and f is that gap's end plus one. Each command moves min(d - f + 1,
// e - h + 1) points from the top of that kept run into the gap. Example: 10 points, erase [2, 3]:
// h = 2, e = 3, d = 9, f = 4, count 2. Points 8 and 9 move to 2 and 3; h then passes e with no
// further gap, and planning ends.
std::vector<PointCloud::CopyCommand> PointCloud::CreateEraseCopyCommands(const std::vector<Chunk>& chunks) const
{
    std::vector<CopyCommand> commands;
    if (chunks.empty())
        return commands;

    // Signed 64-bit state: d walks down from the last point and may pass
    // below a chunk's first index of 0.
    size_t current = 0;
    size_t lastChunk = chunks.size() - 1;
    int64_t h = chunks[current].first;
    int64_t e = chunks[current].last;
    int64_t d = int64_t(GetSize()) - 1;
    int64_t f = int64_t(chunks[lastChunk].last) + 1;

    while (h < d)
    {
        // The kept run above the last gap is used up. d jumps below that gap, which lies in the
        // part that truncation cuts off, and the next gap down becomes the last. When that gap is
        // the current one, no kept point is left above it to move.
        if (d < f)
        {
            if (lastChunk == current)
                break;
            d = int64_t(chunks[lastChunk].first) - 1;
            --lastChunk;
            f = int64_t(chunks[lastChunk].last) + 1;
        }
        if (h >= d)
            break;
        // The current gap is full. Any further gap would lie in the truncated tail, so planning
        // ends.
        if (h > e)
        {
            if (current + 1 > lastChunk)
                break;
            ++current;
            h = chunks[current].first;
            e = chunks[current].last;
        }
        const int64_t count = std::min(d - f + 1, e - h + 1);
        if (count <= 0)
            break;
        // Source d - count + 1 and destination h: each block keeps its inner order, but blocks are
        // taken from the end, so the kept points as a whole do not.
        commands.push_back({uint32_t(d - count + 1), uint32_t(h), uint32_t(count)});
        d -= count;
        h += count;
    }
    return commands;
}

// Duplicates count once. False, with nothing changed, for an empty list or for any index at or
// beyond the size. Example: with 10 points, erasing {1, 8} moves point 9 to 1; the gap at 8 lies
// in the cut tail, and the cloud keeps points 0, 9, 2, ..., 7 in that order.
bool PointCloud::Erase(std::vector<uint32_t> indices, std::vector<int>* remap)
{
    if (indices.empty())
    {
        ulog::Warn("No indices for erase were specified.", "tesk::PointCloud::Erase");
        return false;
    }
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    const uint32_t pointCount = GetSize();
    if (indices.back() >= pointCount)
    {
        ulog::Fail("Some of the point indices are out of range.", "tesk::PointCloud::Erase");
        return false;
    }

    const std::vector<Chunk> chunks = IndicesToChunks(indices);
    // remap is indexed by old position. resize sets only the entries it adds, to -1. Below, an
    // entry is written only for each moved point, with its new index, so the entries of erased and
    // unmoved points stay as they were.
    if (remap != nullptr)
        remap->resize(pointCount, -1);

    // A single run that reaches the last point needs no copies; truncation alone removes it.
    const bool onlyTail = chunks.size() == 1 && chunks.front().last == pointCount - 1;
    if (!onlyTail)
    {
        const std::vector<CopyCommand> commands = CreateEraseCopyCommands(chunks);
        ExecuteCopyCommands(commands);
        if (remap != nullptr)
        {
            for (const CopyCommand& command : commands)
                for (uint32_t i = 0; i < command.count; ++i)
                    (*remap)[command.source + i] = int(command.destination + i);
        }
    }
    TruncateSize(indices.size());
    // The buffers shrink to the new size. Erasing every point frees them all and leaves capacity
    // 0.
    ShrinkToFit();
    return true;
}

// Collects the indices of the points for which predicate(position, normal) is true and erases them
// through the index overload. An empty cloud, or one where no point matches, ends there with the
// empty-list warning and false.
bool PointCloud::Erase(const ErasePredicate& predicate, std::vector<int>* remap)
{
    const char* source = "tesk::PointCloud::Erase";
    std::vector<uint32_t> indices;
    const uint32_t pointCount = GetSize();
    if (pointCount > 0)
    {
        const PropertyView<const glm::vec3> positions = std::as_const(*this).View<glm::vec3>(POSITIONS);
        if (positions.IsMisfit())
        {
            ulog::Fail("Can not erase points by their positions: " + positions.DescribeMisfit() + ".", source);
            return false;
        }
        if (positions.data == nullptr)
        {
            ulog::Fail("Can not erase points by their positions: the point cloud has no positions.", source);
            return false;
        }
        // Position-only predicates are the common case, so a cloud without
        // normals still answers them: its points get a zero normal. Normals
        // that can not be read as such are not absent: a predicate that looks
        // at them would get zeros and erase the wrong points, so nothing is erased.
        const PropertyView<const glm::vec3> normals = std::as_const(*this).View<glm::vec3>(NORMALS);
        if (normals.IsMisfit() || (normals.present && normals.data == nullptr))
        {
            ulog::Fail("Can not erase points by their normals: " +
                           (normals.IsMisfit() ? normals.DescribeMisfit() : std::string("the normals have no data")) +
                           ".",
                       source);
            return false;
        }
        const glm::vec3 noNormal(0.0f);
        for (uint32_t i = 0; i < pointCount; ++i)
        {
            if (predicate(positions[i], normals.data != nullptr ? normals[i] : noNormal))
                indices.push_back(i);
        }
    }
    return Erase(std::move(indices), remap);
}

// Grows to the sum, then copies each property of this cloud whose name and element size also occur
// in other, when the types are equal or either side is Custom. For properties other lacks, the new
// points' values stay unwritten, and properties only other has are not added. An overflowing count
// or a failed Resize returns false with nothing changed.
bool PointCloud::Append(const PointCloud& other)
{
    const uint32_t n = GetSize();
    const uint32_t otherSize = other.GetSize();
    // Checked in 64 bits: 3,000,000,000 + 2,000,000,000 would wrap in uint32_t.
    if (uint64_t(n) + otherSize > std::numeric_limits<uint32_t>::max())
    {
        ulog::Fail("Can not append point cloud: the point count would exceed 2^32 - 1.", "tesk::PointCloud::Append");
        return false;
    }
    if (!Resize(n + otherSize))
        return false;
    for (const PointCloudProperty& property : properties)
    {
        const PointCloudProperty* source = other.FindProperty(property.name);
        if (source == nullptr || source->elementSize != property.elementSize)
            continue;
        const bool typesMatch = source->dataType == property.dataType || source->dataType == DataType::Custom ||
                                property.dataType == DataType::Custom;
        if (!typesMatch || source->data == nullptr || property.data == nullptr)
            continue;
        std::memcpy(static_cast<unsigned char*>(property.data) + size_t(n) * property.elementSize, source->data,
                    size_t(otherSize) * property.elementSize);
    }
    return true;
}

// The pointer points into properties and becomes invalid once a property is added or removed.
const PointCloudProperty* PointCloud::FindProperty(const std::string& name) const
{
    const auto it = propertyIndex.find(name);
    return it == propertyIndex.end() ? nullptr : &properties[it->second];
}

void* PointCloud::GetVoidData(const std::string& name)
{
    const PointCloudProperty* property = FindProperty(name);
    return property == nullptr ? nullptr : property->data;
}

const void* PointCloud::GetVoidData(const std::string& name) const
{
    const PointCloudProperty* property = FindProperty(name);
    return property == nullptr ? nullptr : property->data;
}

const PointCloudProperty& PointCloud::AddProperty(const std::string& name, DataType type)
{
    return AddPropertyInternal(name, type, GetDataTypeSize(type));
}

const PointCloudProperty& PointCloud::AddProperty(const std::string& name, size_t elementSize)
{
    return AddPropertyInternal(name, DataType::Custom, elementSize);
}

// A name that exists with the same type and element size is no error: the existing property is
// returned, with another allocation try if it has no buffer. A different layout logs and returns
// the existing property unchanged, so callers must check its layout before using it.
const PointCloudProperty& PointCloud::AddPropertyInternal(const std::string& name, DataType type, size_t elementSize)
{
    // Allocates capacity elements for a property that has no buffer. At capacity 0 nothing is
    // allocated until the next Reserve.
    auto allocate = [this](PointCloudProperty& property) {
        if (capacity == 0 || property.data != nullptr)
            return;
        property.data = property.elementSize == 0 ? nullptr : ResizeBuffer(nullptr, capacity, property.elementSize);
        // A property without storage stays usable: every buffer loop skips
        // null buffers and the next Reserve tries again.
        if (property.data == nullptr && property.elementSize != 0)
            ulog::Fail("Can not allocate the data of property '" + property.name + "'.", "tesk::PointCloud::AddProperty");
    };

    const auto it = propertyIndex.find(name);
    if (it == propertyIndex.end())
    {
        // The index records the size before push_back, which is the position the new property
        // takes.
        propertyIndex.emplace(name, properties.size());
        PointCloudProperty property;
        property.name = name;
        property.elementSize = elementSize;
        property.dataType = type;
        properties.push_back(std::move(property));
        allocate(properties.back());
        // The returned reference lives in properties and becomes invalid when another property is
        // added or one is removed.
        return properties.back();
    }

    PointCloudProperty& existing = properties[it->second];
    if (existing.dataType == type && existing.elementSize == elementSize)
    {
        allocate(existing);
        return existing;
    }
    ulog::Fail("Can not add duplicate PointCloud property with key '" + name + "'.", "tesk::PointCloud::AddProperty");
    return existing;
}

const PointCloudProperty& PointCloud::AddNormals()
{
    return AddProperty(NORMALS, DataType::Vec3);
}

const PointCloudProperty& PointCloud::AddColors()
{
    return AddProperty(COLORS, DataType::Color3f);
}

const PointCloudProperty& PointCloud::AddIntensities()
{
    return AddProperty(INTENSITIES, DataType::Float);
}

bool PointCloud::HasProperty(const std::string& name) const
{
    return propertyIndex.count(name) != 0;
}

bool PointCloud::HasNormals() const
{
    return HasProperty(NORMALS);
}

bool PointCloud::HasColors() const
{
    return HasProperty(COLORS);
}

bool PointCloud::HasIntensities() const
{
    return HasProperty(INTENSITIES);
}

// Returns a copy of the description. Its data pointer is the cloud's buffer at the time of the
// call, which a later Reserve, Resize or Erase may reallocate.
std::optional<PointCloudProperty> PointCloud::GetProperty(const std::string& name)
{
    const PointCloudProperty* property = FindProperty(name);
    if (property == nullptr)
        return std::nullopt;
    return *property;
}

std::optional<PointCloudProperty> PointCloud::GetProperty(const std::string& name) const
{
    const PointCloudProperty* property = FindProperty(name);
    if (property == nullptr)
        return std::nullopt;
    return *property;
}

const std::vector<PointCloudProperty>& PointCloud::GetProperties() const
{
    return properties;
}

// Frees the buffer and moves every index above the removed position down by one, keeping
// propertyIndex in step with properties. An unknown name does nothing, and positions can be
// removed like any other property.
void PointCloud::RemoveProperty(const std::string& name)
{
    const auto it = propertyIndex.find(name);
    if (it == propertyIndex.end())
        return;
    const size_t position = it->second;
    std::free(properties[position].data);
    properties.erase(properties.begin() + std::ptrdiff_t(position));
    propertyIndex.erase(it);
    for (auto& entry : propertyIndex)
    {
        if (entry.second > position)
            --entry.second;
    }
}

// Clear is followed by a second emptying because Clear re-adds positions with its standard layout.
// The capacity is copied before the properties are added, so AddProperty allocates each buffer at
// the other's capacity. Only size elements are copied, and a property whose buffer could not be
// allocated stays without data.
void PointCloud::MakeCloneOf(const PointCloud& other)
{
    Clear();
    // The copy reproduces the other's property list exactly, also when its
    // "positions" was removed or re-added with another layout.
    FreeAllBuffers();
    properties.clear();
    propertyIndex.clear();
    capacity = other.capacity;
    size = other.size;
    space = other.space;
    for (const PointCloudProperty& property : other.properties)
    {
        const PointCloudProperty& added = property.dataType == DataType::Custom
                                              ? AddProperty(property.name, property.elementSize)
                                              : AddProperty(property.name, property.dataType);
        if (added.data != nullptr && property.data != nullptr)
            std::memcpy(added.data, property.data, size_t(size) * property.elementSize);
    }
}

// Adds, without data, each property of other whose name this cloud lacks, and takes other's space.
// A name already present here keeps its own layout, even if other's differs.
void PointCloud::ClonePropertiesOf(const PointCloud& other)
{
    for (const PointCloudProperty& property : other.properties)
    {
        if (HasProperty(property.name))
            continue;
        if (property.dataType == DataType::Custom)
            AddProperty(property.name, property.elementSize);
        else
            AddProperty(property.name, property.dataType);
    }
    space = other.space;
}

// Copies count points of every property both clouds have with equal element size, from sourceIndex
// here to destinationIndex there; types are not compared. Preconditions: sourceIndex + count is
// within this cloud's capacity, and the destination has room for destinationIndex + count, which
// is checked in 64 bits. The destination's size is left for the caller to set.
bool PointCloud::ClonePointData(uint32_t sourceIndex, PointCloud& destination, uint32_t destinationIndex,
                                uint32_t count) const
{
    if (uint64_t(destination.capacity) < uint64_t(destinationIndex) + count)
    {
        ulog::Fail("Can not clone point chunk, because dest scan has insufficient capacity.", "");
        return false;
    }
    for (const PointCloudProperty& property : properties)
    {
        const auto it = destination.propertyIndex.find(property.name);
        if (it == destination.propertyIndex.end())
            continue;
        PointCloudProperty& target = destination.properties[it->second];
        if (target.elementSize != property.elementSize || target.data == nullptr || property.data == nullptr)
            continue;
        std::memcpy(static_cast<unsigned char*>(target.data) + size_t(destinationIndex) * target.elementSize,
                    static_cast<const unsigned char*>(property.data) + size_t(sourceIndex) * property.elementSize,
                    size_t(count) * property.elementSize);
    }
    return true;
}

// Each getter returns the data of View for its property, which is null whenever View yields no
// data.
glm::vec3* PointCloud::GetPositions()
{
    return View<glm::vec3>(POSITIONS).data;
}

const glm::vec3* PointCloud::GetPositions() const
{
    return View<glm::vec3>(POSITIONS).data;
}

glm::vec3* PointCloud::GetNormals()
{
    return View<glm::vec3>(NORMALS).data;
}

const glm::vec3* PointCloud::GetNormals() const
{
    return View<glm::vec3>(NORMALS).data;
}

Color3f* PointCloud::GetColors()
{
    return View<Color3f>(COLORS).data;
}

const Color3f* PointCloud::GetColors() const
{
    return View<Color3f>(COLORS).data;
}

float* PointCloud::GetIntensities()
{
    return View<float>(INTENSITIES).data;
}

const float* PointCloud::GetIntensities() const
{
    return View<float>(INTENSITIES).data;
}

bool PointCloud::HasSpace() const
{
    return space.has_value();
}

const std::optional<utils::SpaceDefinition>& PointCloud::GetSpace() const
{
    return space;
}

std::string PointCloud::GetSpaceId() const
{
    return space ? space->id : std::string("N/A");
}

void PointCloud::SetSpace(const std::optional<utils::SpaceDefinition>& newSpace)
{
    space = newSpace;
}

// Only positions of another layout block a transform. A cloud without a positions property passes,
// and Transform then changes only the normals and the space.
bool PointCloud::CanTransform(const char* source) const
{
    const PropertyView<const glm::vec3> positions = View<glm::vec3>(POSITIONS);
    if (!positions.IsMisfit())
        return true;
    ulog::Fail("Can not transform the points: " + positions.DescribeMisfit() + ". Nothing was changed.", source);
    return false;
}

// Positions are transformed as points with w = 1, so translation applies. Normals use the
// upper-left 3x3 of m, so translation leaves them alone, and are then renormalised: a scale by 2
// turns normal (0, 0, 1) into (0, 0, 2) and back into (0, 0, 1). The space becomes newSpace, also
// when newSpace is empty.
void PointCloud::Transform(const glm::mat4& m, const std::optional<utils::SpaceDefinition>& newSpace)
{
    const char* source = "tesk::PointCloud::Transform";
    // Positions that can not be read cannot move; relabelling their space
    // would then lie about where they are, so nothing changes.
    if (!CanTransform(source))
        return;
    const uint32_t pointCount = GetSize();
    if (glm::vec3* positions = GetPositions())
    {
        for (uint32_t i = 0; i < pointCount; ++i)
            positions[i] = glm::vec3(m * glm::vec4(positions[i], 1.0f));
    }
    // "normals" of another layout are not directions this cloud can turn:
    // like any property of its own layout they stay as they are, and the
    // points still move into the new space.
    const PropertyView<glm::vec3> normalView = View<glm::vec3>(NORMALS);
    if (normalView.IsMisfit())
        ulog::Fail("Can not transform the normals: " + normalView.DescribeMisfit() +
                       ". They were left unchanged; the positions were transformed.",
                   source);
    if (glm::vec3* normals = normalView.data)
    {
        const glm::mat3 n(m);
        for (uint32_t i = 0; i < pointCount; ++i)
        {
            const glm::vec3& v = normals[i];
            // Zero normals mark points without a normal; they stay zero.
            if (std::fabs(v.x) < FLT_EPSILON && std::fabs(v.y) < FLT_EPSILON && std::fabs(v.z) < FLT_EPSILON)
                continue;
            normals[i] = glm::normalize(n * v);
        }
    }
    space = newSpace;
}

// When both spaces agree on units, category, up, forward and handedness, this returns true without
// touching the points, and the cloud keeps its own space, id included.
bool PointCloud::TransformToSpace(const utils::SpaceDefinition& target)
{
    if (!space)
    {
        ulog::Fail("Can not transform point cloud to a new space. It has no current space defined.",
                   "tesk::PointCloud::TransformToSpace");
        return false;
    }
    if (space->units == target.units && space->category == target.category && space->up == target.up &&
        space->forward == target.forward && space->handedness == target.handedness)
        return true;
    // Checked here as well because Transform reports a refusal only in the log, while this method
    // must return false for it.
    if (!CanTransform("tesk::PointCloud::TransformToSpace"))
        return false;
    const glm::mat4 conversion(space->GetConversionTo(target));
    Transform(conversion, target);
    return true;
}

} // namespace tesk
