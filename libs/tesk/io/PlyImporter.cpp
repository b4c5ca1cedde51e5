/*
 * Reads PLY files into a point cloud, a scan grid or a triangle mesh. The constructor opens the
 * file through the PLY library and reads the header. It records in a PlyImportData the element
 * counts, the properties present, and any scan marker with its grid size. The count methods then
 * offer at most one of the three kinds. Each read may run once: BeginRead checks the declared
 * counts against the file size, callbacks are registered into PlyImportData's buffers, and
 * ply_read fills them before they are copied out. Binary little-endian point clouds are decoded
 * straight from a memory map when AnalyseLayout finds fixed-size records.
 */
#include <tesk/io/PlyImporter.h>

#include <tesk/core/Mesh.h>
#include <tesk/core/PointCloud.h>
#include <tesk/core/Scan.h>
#include <tesk/core/SpaceDefinition.h>
#include <tesk/core/Triangulation.h>
#include <tesk/core/detail/ParallelFor.h>
#include <tesk/io/detail/MemoryHints.h>

#include <kitbase/FileType.h>
#include <kitbase/Log.h>

#include <ply/Ply.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <stdexcept>
#include <type_traits>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tesk {

namespace {

// These are the names looked up in the header. A vertex group counts only when all three of its
// names are present; a face element needs either of the two index names.
const std::vector<std::string> PLY_POSITION_PROPERTIES = {"x", "y", "z"};
const std::vector<std::string> PLY_NORMAL_PROPERTIES = {"nx", "ny", "nz"};
const std::vector<std::string> PLY_COLOR_PROPERTIES = {"red", "green", "blue"};
const std::vector<std::string> PLY_FACE_INDEX_PROPERTIES = {"vertex_index", "vertex_indices"};

// An obj_info header line must start with this text to mark the file as a scan; SCAN_MARKER_LENGTH
// leaves out the terminating null.
const char SCAN_MARKER[] = "Tarvesko PLY PointCloud";
const size_t SCAN_MARKER_LENGTH = sizeof(SCAN_MARKER) - 1;

// Coordinates below this in magnitude mark an empty grid cell.
const float EMPTY_CELL_LIMIT = 1.1920929e-07f;

// Returns an empty string when the text holds only the given characters. For example, Trim(" (a)
// ", " ()") gives "a".
std::string Trim(const std::string& text, const std::string& characters)
{
    const size_t begin = text.find_first_not_of(characters);
    if (begin == std::string::npos)
        return std::string();
    const size_t end = text.find_last_not_of(characters);
    return text.substr(begin, end - begin + 1);
}

// Parses a decimal grid size: "640" gives 640. A text such as "abc" throws std::invalid_argument.
// "4294967296" throws std::out_of_range, either from stoul or from the 32-bit check when unsigned
// long is wider than uint32_t.
uint32_t ToGridSize(const std::string& text)
{
    // The messages are fixed so that callers see the same text whatever
    // standard library the reader was built with.
    unsigned long value = 0;
    try
    {
        value = std::stoul(text, nullptr, 10);
    }
    catch (const std::invalid_argument&)
    {
        throw std::invalid_argument("invalid stoul argument");
    }
    catch (const std::out_of_range&)
    {
        throw std::out_of_range("stoul argument out of range");
    }
    if (value > std::numeric_limits<uint32_t>::max())
        throw std::out_of_range("stoul argument out of range");
    return static_cast<uint32_t>(value);
}

// Gives the property names of one element in header order; a property whose name the library
// cannot report is skipped.
std::vector<std::string> GetPropertyNames(p_ply_element element)
{
    std::vector<std::string> names;
    for (p_ply_property property = ply_get_next_property(element, nullptr); property;
         property = ply_get_next_property(element, property))
    {
        const char* name = nullptr;
        if (ply_get_property_info(property, &name, nullptr, nullptr, nullptr) && name)
            names.emplace_back(name);
    }
    return names;
}

// Counts the names of the second list that appear in the first and compares that count with the
// first list's size. The file properties {"x","y","z","nx"} thus satisfy the position group but
// not the normal group.
bool ContainsAll(const std::vector<std::string>& list, const std::vector<std::string>& names)
{
    size_t found = 0;
    for (const std::string& name : names)
        if (std::find(list.begin(), list.end(), name) != list.end())
            ++found;
    return found == list.size();
}

// Truncation toward zero of a value that may lie outside every integer type.
int64_t Truncate(double value)
{
    // The test is written negated so that NaN, which fails every comparison, also gives 0. The
    // bounds sit just inside the int64_t range, so the cast is always defined.
    if (!(value > -9.2e18 && value < 9.2e18))
        return 0;
    return static_cast<int64_t>(value);
}

// The user data is a base pointer and a stride counted in floats. With stride 3 and base
// &positions[0].x + 1, instance 5 writes positions[5].y. A stride of 0 always writes the same
// slot.
int FloatCallback(p_ply_argument argument)
{
    void* pointer = nullptr;
    long stride = 0;
    long instance = 0;
    ply_get_argument_user_data(argument, &pointer, &stride);
    ply_get_argument_element(argument, nullptr, &instance);
    static_cast<float*>(pointer)[instance * stride] = static_cast<float>(ply_get_argument_value(argument));
    return 1;
}

// Colours are taken as 0..255 whatever type the file declares.
int ByteCallback(p_ply_argument argument)
{
    void* pointer = nullptr;
    long stride = 0;
    long instance = 0;
    ply_get_argument_user_data(argument, &pointer, &stride);
    ply_get_argument_element(argument, nullptr, &instance);
    // Out-of-range values wrap instead of clamping. For example, 300.7 truncates to 300 and keeps
    // its low byte, 44; -1 keeps the low byte of its two's-complement form, 255.
    static_cast<uint8_t*>(pointer)[instance * stride] =
        static_cast<uint8_t>(static_cast<uint64_t>(Truncate(ply_get_argument_value(argument))) & 0xFFu);
    return 1;
}


// Gives the bytes one value of each scalar type takes in a binary body. A list type gives 0, which
// AnalyseLayout treats as a record with no fixed size.
size_t TypeSize(e_ply_type type)
{
    switch (type)
    {
    case PLY_INT8: case PLY_UINT8: case PLY_CHAR: case PLY_UCHAR: return 1;
    case PLY_INT16: case PLY_UINT16: case PLY_SHORT: case PLY_USHORT: return 2;
    case PLY_INT32: case PLY_UIN32: case PLY_INT: case PLY_UINT: case PLY_FLOAT32: case PLY_FLOAT: return 4;
    case PLY_FLOAT64: case PLY_DOUBLE: return 8;
    default: return 0;
    }
}

// One little-endian value as the PLY library would hand it to a callback.
inline double LoadValue(const uint8_t* p, e_ply_type type)
{
    // Bytes are copied with memcpy, so a value may sit at any offset within a record without
    // alignment trouble. Types outside the listed cases are read as an 8-byte double.
    switch (type)
    {
    case PLY_INT8: case PLY_CHAR: return static_cast<int8_t>(p[0]);
    case PLY_UINT8: case PLY_UCHAR: return p[0];
    case PLY_INT16: case PLY_SHORT: { int16_t v; std::memcpy(&v, p, 2); return v; }
    case PLY_UINT16: case PLY_USHORT: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    case PLY_INT32: case PLY_INT: { int32_t v; std::memcpy(&v, p, 4); return v; }
    case PLY_UIN32: case PLY_UINT: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    case PLY_FLOAT32: case PLY_FLOAT: { float v; std::memcpy(&v, p, 4); return v; }
    default: { double v; std::memcpy(&v, p, 8); return v; }
    }
}

// Where the vertex records of a binary little-endian file lie, when every
// element up to the vertices has fixed-size records; the body can then be
// decoded straight from the file, in parallel, instead of one callback per value.
struct VertexLayout
{
    // Set only when the vertex element is reached and every property up to and including it has a
    // fixed size.
    bool usable = false;
    uint64_t offset = 0; // of the first vertex record
    uint64_t recordSize = 0;
    struct Field
    {
        std::string name;
        uint64_t offset;
        e_ply_type type;
    };
    std::vector<Field> fields;

    const Field* Find(const std::string& name) const
    {
        for (const Field& field : fields)
            if (field.name == name)
                return &field;
        return nullptr;
    }
};

// The header as bytes, to learn the storage format and where the body starts,
// which the PLY library does not tell. Only plain line-feed headers qualify;
// anything unusual keeps the library's own reading.
bool FindBinaryBody(const std::string& path, uint64_t& bodyOffset)
{
    // Only the first 64 KiB is searched, so a longer header fails the search and the caller keeps
    // the library path.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::string header(65536, '\0');
    header.resize(std::fread(&header[0], 1, header.size(), file));
    std::fclose(file);
    const size_t end = header.find("\nend_header\n");
    if (end == std::string::npos || header.find('\r') < end)
        return false;
    // The 32 compared characters are the newline, "format " and "binary_little_endian 1.0". The
    // next character must end the line, so any other format or version is refused.
    const size_t format = header.find("\nformat ");
    if (format == std::string::npos || header.compare(format, 32, "\nformat binary_little_endian 1.0") != 0 ||
        header[format + 32] != '\n')
        return false;
    // Twelve is the length of the newline, end_header and newline searched for above, so the body
    // starts at the byte right after them.
    bodyOffset = end + 12;
    return true;
}

// Walks the elements in header order and adds each earlier element's record size times its count
// to the running offset; a negative count adds nothing. For example, a 5-instance element of two
// floats before the vertices moves the vertex records 40 bytes past the body start. A list
// property anywhere up to and including the vertex element leaves the layout unusable.
VertexLayout AnalyseLayout(p_ply ply, const std::string& path)
{
    VertexLayout layout;
    uint64_t body = 0;
    if (!FindBinaryBody(path, body))
        return layout;
    uint64_t position = body;
    for (p_ply_element element = ply_get_next_element(ply, nullptr); element;
         element = ply_get_next_element(ply, element))
    {
        const char* name = nullptr;
        long count = 0;
        ply_get_element_info(element, &name, &count);
        uint64_t recordSize = 0;
        std::vector<VertexLayout::Field> fields;
        for (p_ply_property property = ply_get_next_property(element, nullptr); property;
             property = ply_get_next_property(element, property))
        {
            const char* propertyName = nullptr;
            e_ply_type type = PLY_LIST;
            ply_get_property_info(property, &propertyName, &type, nullptr, nullptr);
            const size_t size = TypeSize(type);
            if (size == 0)
                return layout;
            fields.push_back({propertyName ? propertyName : "", recordSize, type});
            recordSize += size;
        }
        if (name && std::string(name) == "vertex")
        {
            layout.usable = true;
            layout.offset = position;
            layout.recordSize = recordSize;
            layout.fields = std::move(fields);
            return layout;
        }
        position += recordSize * static_cast<uint64_t>(count > 0 ? count : 0);
    }
    return layout;
}

} // namespace

// Stores one triangle index at 3 × instance + valueIndex, so the third index of face 2 lands at
// slot 8. The list's own length arrives with valueIndex -1 and is only checked. Any length other
// than 3 logs a crash message and returns 0, which makes ply_read stop and fail.
int PolygonCallback(p_ply_argument argument)
{
    void* pointer = nullptr;
    long instance = 0;
    long length = 0;
    long valueIndex = 0;
    ply_get_argument_user_data(argument, &pointer, nullptr);
    ply_get_argument_element(argument, nullptr, &instance);
    ply_get_argument_property(argument, nullptr, &length, &valueIndex);
    if (length != 3)
    {
        ulog::Crash("Import of mesh polygons from PLY have failed: Non-triangular meshes are not supported.",
                    "tesk::PolygonCallback");
        return 0;
    }
    if (valueIndex < 0)
        return 1;
    static_cast<uint32_t*>(pointer)[valueIndex + 3 * instance] =
        static_cast<uint32_t>(Truncate(ply_get_argument_value(argument)));
    return 1;
}

// Holds the header facts and read buffers shared by the constructor, the count methods and the
// three reads. It owns the library handle and closes it when destroyed.
struct PlyImportData
{
    p_ply handle = nullptr;
    bool hasPositions = false;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasColors = false;
    bool hasFaces = false;
    int32_t faceCount = 0;
    bool isScan = false;
    glm::uvec2 resolution{0, 0};
    uint32_t cameraCount = 0;
    uint32_t cameraMatrixCount = 0;
    uint32_t distortionCount = 0;
    uint32_t resolutionCount = 0;
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<std::array<uint8_t, 3>> colors;
    glm::vec3 cameraPosition{0.0f};
    glm::mat3 cameraAxes{1.0f};
    // Filled by ReadScan's callbacks from the properties cm0 to cm8 and dm0 to dm14.
    float cameraMatrix[9] = {};
    float distortion[15] = {};
    std::vector<uint32_t> faces;

    // What the header declares, before any narrowing, and what the file can
    // hold: every value takes at least one byte, so a count whose records
    // cannot fit in the file is a lie and must not size a buffer.
    std::string path;
    uint64_t fileSize = 0;
    uint64_t declaredVertices = 0;
    uint64_t vertexPropertyCount = 0;
    uint64_t declaredFaces = 0;
    uint64_t facePropertyCount = 0;
    bool bodyRead = false;

    ~PlyImportData()
    {
        if (handle)
            ply_close(handle);
    }

    // A body is read once; the file is at its end afterwards.
    bool BeginRead(const char* source)
    {
        if (bodyRead)
            return false;
        bodyRead = true;
        // For example, 1,000 declared vertices with 3 properties need at least 3,000 bytes, so a
        // 2,048-byte file is refused. An element with no properties still counts one byte per
        // instance. bodyRead is set before this check, so a refused read cannot be tried again.
        if (declaredVertices * std::max<uint64_t>(vertexPropertyCount, 1) > fileSize ||
            declaredFaces * std::max<uint64_t>(facePropertyCount, 1) > fileSize)
        {
            ulog::Fail("PLY file " + path + " declares more vertices or faces than its " + std::to_string(fileSize) +
                           " bytes can hold.",
                       source);
            return false;
        }
        return true;
    }

    bool SetUpVertices()
    {
        if (!hasPositions)
            return false;
        // Buffers are sized before the callbacks receive their addresses; growing them afterwards
        // would leave the library writing to released memory. Storage is interleaved vec3, so each
        // callback gets stride 3 and a base shifted by its component.
        positions.assign(vertexCount, glm::vec3(0.0f));
        for (long i = 0; i < 3; ++i)
            ply_set_read_cb(handle, "vertex", PLY_POSITION_PROPERTIES[i].c_str(), FloatCallback,
                            &positions.data()->x + i, 3);
        if (hasNormals)
        {
            normals.assign(vertexCount, glm::vec3(0.0f));
            for (long i = 0; i < 3; ++i)
                ply_set_read_cb(handle, "vertex", PLY_NORMAL_PROPERTIES[i].c_str(), FloatCallback,
                                &normals.data()->x + i, 3);
        }
        if (hasColors)
        {
            colors.assign(vertexCount, {0, 0, 0});
            for (long i = 0; i < 3; ++i)
                ply_set_read_cb(handle, "vertex", PLY_COLOR_PROPERTIES[i].c_str(), ByteCallback,
                                colors.data()->data() + i, 3);
        }
        return true;
    }

    void FillPointCloud(PointCloud& cloud) const
    {
        // The cloud is a fresh one, so every view below fits; only a buffer
        // that could not be allocated comes back empty.
        if (!cloud.Resize(vertexCount) || vertexCount == 0)
            return;
        if (glm::vec3* out = cloud.View<glm::vec3>(PointCloud::POSITIONS).data)
            std::memcpy(out, positions.data(), positions.size() * sizeof(glm::vec3));
        if (!normals.empty())
        {
            cloud.AddProperty(PointCloud::NORMALS, DataType::Vec3);
            if (glm::vec3* out = cloud.View<glm::vec3>(PointCloud::NORMALS).data)
                std::memcpy(out, normals.data(), normals.size() * sizeof(glm::vec3));
        }
        if (!colors.empty())
        {
            cloud.AddProperty(PointCloud::COLORS, DataType::Color3f);
            // Each byte is multiplied by 0.003921569, so 255 becomes about 1.0 and 128 about
            // 0.502.
            if (Color3f* out = cloud.View<Color3f>(PointCloud::COLORS).data)
                for (size_t i = 0; i < colors.size(); ++i)
                    out[i] = Color3f(static_cast<float>(colors[i][0]) * 0.003921569f,
                                     static_cast<float>(colors[i][1]) * 0.003921569f,
                                     static_cast<float>(colors[i][2]) * 0.003921569f);
        }
    }

    // Decodes the vertices of a binary little-endian file straight into the
    // cloud, with the values the callbacks would store. False when the layout
    // does not allow it (the caller then reads through the library) or the file
    // is shorter than its vertex records.
    bool ReadVerticesDirect(PointCloud& cloud)
    {
        const VertexLayout layout = AnalyseLayout(handle, path);
        if (!layout.usable || layout.recordSize == 0)
            return false;
        // For example, a record of x, y, z floats and red, green, blue bytes is 15 bytes long.
        // 1,000 vertices after a 200-byte header then need a file of at least 15,200 bytes.
        const uint64_t end = layout.offset + layout.recordSize * vertexCount;
        if (end > fileSize)
            return false;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        // A mapping past the end of a file that shrank since the header was
        // read would fault on access instead of failing the read.
        struct stat status {};
        if (::fstat(fd, &status) != 0 || static_cast<uint64_t>(status.st_size) < end)
        {
            ::close(fd);
            return false;
        }
        // The map starts at file offset 0 because mmap offsets must be page-aligned, so it covers
        // the header too and ends at the last vertex record. Closing the descriptor right
        // afterwards does not end the mapping, which lasts until munmap.
        void* mapping = ::mmap(nullptr, end, PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (mapping == MAP_FAILED)
            return false;

        if (!cloud.Resize(vertexCount))
        {
            ::munmap(mapping, end);
            return false;
        }
        if (hasNormals)
            cloud.AddProperty(PointCloud::NORMALS, DataType::Vec3);
        if (hasColors)
            cloud.AddProperty(PointCloud::COLORS, DataType::Color3f);
        struct Target
        {
            const VertexLayout::Field* field;
            float* out;
            bool color;
        };
        std::vector<Target> targets;
        const auto addGroup = [&](const std::vector<std::string>& names, const std::string& property, bool color) {
            // Three floats per point in each of these fresh properties.
            glm::vec3* triple = cloud.View<glm::vec3>(property).data;
            float* out = triple != nullptr ? &triple->x : nullptr;
            // A null view with points still to fill fails the whole direct read. With zero points
            // there is nothing to write, so the group counts as ready.
            if (out == nullptr)
                return vertexCount == 0; // no points, nothing to fill
            io::detail::AdviseLargeFill(out, size_t(vertexCount) * 3 * sizeof(float));
            for (size_t k = 0; k < 3; ++k)
            {
                // A component the vertex element lacks is zero-filled here and gets no target, so
                // the decoding loops below never write it.
                if (const VertexLayout::Field* field = layout.Find(names[k]))
                    targets.push_back({field, out + k, color});
                else
                    for (uint32_t i = 0; i < vertexCount; ++i)
                        out[size_t(i) * 3 + k] = 0.0f;
            }
            return true;
        };
        // Targets are pushed group by group: positions first, then normals, then colours. The fast
        // loop below relies on this index order.
        const bool ready = addGroup(PLY_POSITION_PROPERTIES, PointCloud::POSITIONS, false) &&
                           (!hasNormals || addGroup(PLY_NORMAL_PROPERTIES, PointCloud::NORMALS, false)) &&
                           (!hasColors || addGroup(PLY_COLOR_PROPERTIES, PointCloud::COLORS, true));
        if (!ready)
        {
            ::munmap(mapping, end);
            return false;
        }

        const uint8_t* records = static_cast<const uint8_t*>(mapping) + layout.offset;
        const uint64_t recordSize = layout.recordSize;
        // Work is split into blocks of 65,536 vertices. For example, 100,000 vertices give two
        // chunks, the second covering vertices 65,536 to 99,999.
        const int64_t chunk = 1 << 16;
        const int64_t chunks = (int64_t(vertexCount) + chunk - 1) / chunk;
        // The common layout (float coordinates and normals, byte colours, all
        // present) gets a loop without per-value decisions.
        bool common = targets.size() == 3u + (hasNormals ? 3u : 0u) + (hasColors ? 3u : 0u);
        // The fast path needs all three components of every requested group, float coordinates and
        // normals, and unsigned byte colours. Any other mix goes to the per-value loop.
        for (const Target& target : targets)
            common = common && (target.color ? target.field->type == PLY_UCHAR || target.field->type == PLY_UINT8
                                             : target.field->type == PLY_FLOAT || target.field->type == PLY_FLOAT32);
        if (common)
        {
            // The two flags arrive as std::true_type or std::false_type, so each of the four
            // combinations compiles its own loop without the unused groups. outs holds positions
            // at 0 to 2, then normals, then colours at 3 to 5 or 6 to 8.
            const auto run = [&](auto withNormals, auto withColors) {
                constexpr bool N = decltype(withNormals)::value;
                constexpr bool C = decltype(withColors)::value;
                uint64_t offsets[9] = {};
                float* outs[9] = {};
                for (size_t k = 0; k < targets.size(); ++k)
                {
                    offsets[k] = targets[k].field->offset;
                    outs[k] = targets[k].out;
                }
                detail::ParallelFor(chunks, [&](int64_t c) {
                    const uint64_t first = uint64_t(c) * chunk;
                    const uint64_t last = std::min<uint64_t>(first + chunk, vertexCount);
                    for (uint64_t i = first; i < last; ++i)
                    {
                        const uint8_t* record = records + i * recordSize;
                        // Raw float bytes are copied from the mapping into the component's slot of
                        // point i, which is every third float of the interleaved output.
                        for (int k = 0; k < 3; ++k)
                            std::memcpy(outs[k] + i * 3, record + offsets[k], sizeof(float));
                        if constexpr (N)
                            for (int k = 3; k < 6; ++k)
                                std::memcpy(outs[k] + i * 3, record + offsets[k], sizeof(float));
                        // Colour bytes need no conversion beyond the same scaling FillPointCloud
                        // applies.
                        if constexpr (C)
                            for (int k = N ? 6 : 3; k < (N ? 9 : 6); ++k)
                                outs[k][i * 3] = static_cast<float>(record[offsets[k]]) * 0.003921569f;
                    }
                });
            };
            using Yes = std::true_type;
            using No = std::false_type;
            if (hasNormals && hasColors)
                run(Yes(), Yes());
            else if (hasNormals)
                run(Yes(), No());
            else if (hasColors)
                run(No(), Yes());
            else
                run(No(), No());
            ::munmap(mapping, end);
            return true;
        }
        detail::ParallelFor(chunks, [&](int64_t c) {
            const uint64_t first = uint64_t(c) * chunk;
            const uint64_t last = std::min<uint64_t>(first + chunk, vertexCount);
            for (uint64_t i = first; i < last; ++i)
            {
                const uint8_t* record = records + i * recordSize;
                for (const Target& target : targets)
                {
                    const uint8_t* in = record + target.field->offset;
                    const e_ply_type type = target.field->type;
                    float& out = target.out[i * 3];
                    // These branches give the same results as ByteCallback and FloatCallback.
                    // Colours that are not bytes are truncated and keep their low byte; other
                    // scalar types are converted to float.
                    if (target.color)
                        out = (type == PLY_UCHAR || type == PLY_UINT8)
                                  ? static_cast<float>(in[0]) * 0.003921569f
                                  : static_cast<float>(static_cast<uint64_t>(Truncate(LoadValue(in, type))) & 0xFFu) *
                                        0.003921569f;
                    else if (type == PLY_FLOAT32 || type == PLY_FLOAT)
                        std::memcpy(&out, in, sizeof(float));
                    else
                        out = static_cast<float>(LoadValue(in, type));
                }
            }
        });
        ::munmap(mapping, end);
        return true;
    }
};

// fileSize stays 0 if stat fails, and BeginRead then refuses any file that declares vertices or
// faces.
PlyImporter::PlyImporter(const std::string& path) : Importer(path), data(std::make_unique<PlyImportData>())
{
    data->path = path;
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0)
        data->fileSize = static_cast<uint64_t>(status.st_size);

    // Open and header failures throw std::runtime_error; destroying data then closes any handle
    // already opened.
    data->handle = ply_open(path.c_str(), nullptr, 0, nullptr);
    if (!data->handle)
        throw std::runtime_error("Can not open PLY file " + path);
    if (!ply_read_header(data->handle))
        throw std::runtime_error("Can not read header data of PLY file " + path);

    // An obj_info line that starts with SCAN_MARKER marks the file as a scan. The rest, stripped
    // of whitespace and parentheses, is read as semicolon-separated key=value pairs, so
    // "(Width=640; Height=480)" gives a 640 × 480 grid. Pieces that do not split into exactly two
    // parts are ignored, as are unknown keys, and a later marker line's sizes replace earlier
    // ones.
    for (const char* info = ply_get_next_obj_info(data->handle, nullptr); info;
         info = ply_get_next_obj_info(data->handle, info))
    {
        const std::string line(info);
        if (line.size() < SCAN_MARKER_LENGTH || line.compare(0, SCAN_MARKER_LENGTH, SCAN_MARKER) != 0)
            continue;
        const std::string rest = Trim(line.substr(SCAN_MARKER_LENGTH), utils::WHITESPACE + "()");
        for (const std::string& piece : utils::Split(rest, ";"))
        {
            const std::vector<std::string> parts = utils::Split(piece, "=");
            if (parts.size() != 2)
                continue;
            const std::string key = Trim(parts[0], utils::WHITESPACE);
            std::string value = Trim(parts[1], utils::WHITESPACE);
            // Height is cut at its first non-digit before parsing. "480px" therefore gives 480,
            // while a value that starts with a sign or any other non-digit becomes empty and
            // throws std::invalid_argument.
            if (key == "Width")
                data->resolution.x = ToGridSize(value);
            else if (key == "Height")
                data->resolution.y = ToGridSize(value.substr(0, value.find_first_not_of("0123456789")));
        }
        data->isScan = true;
    }

    std::set<std::string> seen;
    for (p_ply_element element = ply_get_next_element(data->handle, nullptr); element;
         element = ply_get_next_element(data->handle, element))
    {
        const char* rawName = nullptr;
        long count = 0;
        if (!ply_get_element_info(element, &rawName, &count) || !rawName)
            continue;
        const std::string name(rawName);
        // Callbacks go to the first element of a name, so a second one would
        // leave the counts read here describing another element than the one
        // whose values arrive: refuse the file rather than guess.
        static const std::set<std::string> read = {"vertex", "face", "camera", "camera_matrix", "distortion_matrix",
                                                   "camera_resolution"};
        if (read.count(name) && !seen.insert(name).second)
            throw std::runtime_error("PLY file " + path + " declares the element \"" + name + "\" more than once");
        // A negative count becomes 0. For example, a declared count of 5,000,000,000 narrows to
        // 4,294,967,295, while declaredVertices keeps the full value for BeginRead's size check.
        const uint64_t instances = count > 0 ? static_cast<uint64_t>(count) : 0;
        // Counts beyond 32 bits cannot be held by a point cloud; saturating
        // keeps them refusable by the size check of the read.
        const uint32_t narrow = static_cast<uint32_t>(std::min<uint64_t>(instances, 0xFFFFFFFFu));
        if (name == "vertex")
        {
            const std::vector<std::string> names = GetPropertyNames(element);
            data->vertexCount = narrow;
            data->declaredVertices = instances;
            data->vertexPropertyCount = names.size();
            // Positions need x, y and z and at least one vertex. Normals and colours need all
            // three of their names, and they are only read when positions are.
            data->hasPositions = ContainsAll(PLY_POSITION_PROPERTIES, names) && instances > 0;
            data->hasNormals = ContainsAll(PLY_NORMAL_PROPERTIES, names);
            data->hasColors = ContainsAll(PLY_COLOR_PROPERTIES, names);
        }
        else if (name == "face")
        {
            const std::vector<std::string> names = GetPropertyNames(element);
            // faceCount saturates at the int32_t maximum, while declaredFaces keeps the full count
            // for the size check.
            data->faceCount = static_cast<int32_t>(std::min<uint64_t>(instances, 0x7FFFFFFFu));
            data->declaredFaces = instances;
            data->facePropertyCount = names.size();
            // Faces count only when at least one is declared and the element has an index list
            // under either accepted name.
            data->hasFaces = instances >= 1 && std::any_of(names.begin(), names.end(), [](const std::string& n) {
                                 return std::find(PLY_FACE_INDEX_PROPERTIES.begin(), PLY_FACE_INDEX_PROPERTIES.end(),
                                                  n) != PLY_FACE_INDEX_PROPERTIES.end();
                             });
        }
        else if (name == "camera")
            data->cameraCount = narrow;
        else if (name == "camera_matrix")
            data->cameraMatrixCount = narrow;
        else if (name == "distortion_matrix")
            data->distortionCount = narrow;
        else if (name == "camera_resolution")
            data->resolutionCount = narrow;
    }

    // A scan marker needs a nonzero grid and at least one of each camera element. Otherwise the
    // constructor throws rather than offer a scan with missing camera data.
    if (data->isScan && (data->resolution.x == 0 || data->resolution.y == 0 || data->cameraCount == 0 ||
                         data->cameraMatrixCount == 0 || data->distortionCount == 0 || data->resolutionCount == 0))
    {
        data->isScan = false;
        throw std::runtime_error("The file should contain scan but some of the scan data is invalid");
    }
}

PlyImporter::~PlyImporter() = default;

unsigned int PlyImporter::GetPointCloudCount()
{
    // The three counts exclude each other. A plain cloud has neither faces nor marker, a scan has
    // the marker and no faces, and a mesh has faces and no marker. A marked file with faces offers
    // none of them.
    return data->hasPositions && !data->isScan && !data->hasFaces ? 1 : 0;
}

unsigned int PlyImporter::GetScanCount()
{
    return data->hasPositions && data->isScan && !data->hasFaces ? 1 : 0;
}

unsigned int PlyImporter::GetMeshCount()
{
    return data->hasPositions && data->hasFaces && !data->isScan ? 1 : 0;
}

bool PlyImporter::ReadPointCloud(PointCloud& out, unsigned int)
{
    // BeginRead runs before the direct path as well, so whichever path reads the body, it cannot
    // be read again. If the direct decode fails, the same cloud object goes on to the library
    // read.
    if (!GetPointCloudCount() || !data->BeginRead("tesk::PlyImporter::ReadPointCloud"))
        return false;
    PointCloud cloud;
    if (data->ReadVerticesDirect(cloud))
    {
        out = std::move(cloud);
        return true;
    }
    if (!data->SetUpVertices() || !ply_read(data->handle))
        return false;
    data->FillPointCloud(cloud);
    out = std::move(cloud);
    return true;
}

bool PlyImporter::ReadScan(Scan& out, unsigned int)
{
    PlyImportData& d = *data;
    if (!GetScanCount())
        return false;
    // The grid walk takes vertex y × width + x for every cell.
    const uint64_t cells = static_cast<uint64_t>(d.resolution.x) * d.resolution.y;
    // For example, a 640 × 480 grid needs at least 307,200 vertices; with fewer, the read is
    // refused before any body is read.
    if (cells > d.vertexCount)
    {
        ulog::Fail("PLY scan " + d.path + " has a grid of " + std::to_string(d.resolution.x) + " x " +
                       std::to_string(d.resolution.y) + " cells but only " + std::to_string(d.vertexCount) +
                       " vertices.",
                   "tesk::PlyImporter::ReadScan");
        return false;
    }
    // Exactly one instance of each camera element is required. The callbacks below use stride 0,
    // so each value lands in a single slot.
    if (d.cameraCount != 1 || d.cameraMatrixCount != 1 || d.distortionCount != 1 || d.resolutionCount != 1)
        return false;
    if (!d.BeginRead("tesk::PlyImporter::ReadScan") || !d.SetUpVertices())
        return false;

    const char* axes = "xyz";
    for (long i = 0; i < 3; ++i)
        ply_set_read_cb(d.handle, "camera", (std::string("view_p") + axes[i]).c_str(), FloatCallback,
                        &d.cameraPosition[static_cast<int>(i)], 0);
    // Axis properties are named like y_axisz, which goes to cameraAxes[1][2]: column 1, component
    // 2 of the glm matrix.
    for (int a = 0; a < 3; ++a)
        for (int c = 0; c < 3; ++c)
            ply_set_read_cb(d.handle, "camera", (std::string(1, axes[a]) + "_axis" + axes[c]).c_str(), FloatCallback,
                            &d.cameraAxes[a][c], 0);
    for (int i = 0; i < 9; ++i)
        ply_set_read_cb(d.handle, "camera_matrix", ("cm" + std::to_string(i)).c_str(), FloatCallback,
                        &d.cameraMatrix[i], 0);
    for (int i = 0; i < 15; ++i)
        ply_set_read_cb(d.handle, "distortion_matrix", ("dm" + std::to_string(i)).c_str(), FloatCallback,
                        &d.distortion[i], 0);
    if (!ply_read(d.handle))
        return false;

    Scan scan;
    if (d.hasNormals)
        scan.AddProperty(PointCloud::NORMALS, DataType::Vec3);
    if (d.hasColors)
        scan.AddProperty(PointCloud::COLORS, DataType::Color3f);
    scan.SetResolution(d.resolution);
    scan.Reserve(static_cast<uint32_t>(cells));
    // A fresh scan: the views fit, and are empty only when a buffer could not be allocated.
    glm::vec3* positions = scan.View<glm::vec3>(PointCloud::POSITIONS).data;
    glm::vec3* normals = scan.View<glm::vec3>(PointCloud::NORMALS).data;
    Color3f* colors = scan.View<Color3f>(PointCloud::COLORS).data;
    // With a nonempty grid, a missing position view means a buffer could not be allocated, and the
    // read gives up.
    if (cells > 0 && positions == nullptr)
        return false;
    for (uint32_t y = 0; y < d.resolution.y; ++y)
    {
        for (uint32_t x = 0; x < d.resolution.x; ++x)
        {
            // For example, in a 640-wide grid, cell (3, 2) reads vertex 2 × 640 + 3 = 1283. A cell
            // whose three coordinates are all below EMPTY_CELL_LIMIT in magnitude gets no point,
            // so the scan holds only occupied cells.
            const size_t vertex = static_cast<size_t>(y) * d.resolution.x + x;
            const glm::vec3& p = d.positions[vertex];
            if (std::abs(p.x) < EMPTY_CELL_LIMIT && std::abs(p.y) < EMPTY_CELL_LIMIT &&
                std::abs(p.z) < EMPTY_CELL_LIMIT)
                continue;
            // AddPointAt gives the index where the point's values go. INVALID_INDEX throws
            // std::runtime_error naming the cell instead of returning false.
            const uint32_t index = scan.AddPointAt(x, y);
            if (index == Scan::INVALID_INDEX)
                throw std::runtime_error("Unable to add scan point at position " + std::to_string(x) + "," +
                                         std::to_string(y) + ".");
            positions[index] = p;
            if (normals && !d.normals.empty())
                normals[index] = d.normals[vertex];
            if (colors && !d.colors.empty())
                colors[index] = Color3f(static_cast<float>(d.colors[vertex][0]) * 0.003921569f,
                                        static_cast<float>(d.colors[vertex][1]) * 0.003921569f,
                                        static_cast<float>(d.colors[vertex][2]) * 0.003921569f);
        }
    }

    scan.SetCameraPosition(d.cameraPosition);
    scan.SetCameraBasis(d.cameraAxes, utils::QUREN_CAMERA_SPACE);
    ScanCameraParams params;
    // Intrinsics come from cm slots 0, 4, 2 and 6; distortion terms come from dm slots 0, 1, 4, 2
    // and 3.
    params.fx = d.cameraMatrix[0];
    params.fy = d.cameraMatrix[4];
    params.cx = d.cameraMatrix[2];
    params.cy = d.cameraMatrix[6];
    params.k1 = d.distortion[0];
    params.k2 = d.distortion[1];
    params.k3 = d.distortion[4];
    params.p1 = d.distortion[2];
    params.p2 = d.distortion[3];
    scan.SetCameraParams(params);
    // A camera position away from the origin in any coordinate puts the scan in marker space. One
    // within EMPTY_CELL_LIMIT of the origin in every coordinate leaves it in camera space.
    const bool away = std::abs(d.cameraPosition.x) >= EMPTY_CELL_LIMIT ||
                      std::abs(d.cameraPosition.y) >= EMPTY_CELL_LIMIT ||
                      std::abs(d.cameraPosition.z) >= EMPTY_CELL_LIMIT;
    scan.SetSpace(away ? utils::QUREN_MARKER_SPACE : utils::QUREN_CAMERA_SPACE);
    out = std::move(scan);
    return true;
}

bool PlyImporter::ReadMesh(Mesh& out, unsigned int)
{
    PlyImportData& d = *data;
    // A mesh read checks only hasFaces and BeginRead; SetUpVertices still fails when the vertices
    // lack positions.
    if (!d.hasFaces || !d.BeginRead("tesk::PlyImporter::ReadMesh") || !d.SetUpVertices())
        return false;
    // The buffer holds three indices per declared face before its address goes to the callbacks,
    // which write by face number and never grow it.
    d.faces.assign(static_cast<size_t>(d.faceCount) * 3, 0u);
    // Both accepted index names are given the same buffer, so whichever name the file uses fills
    // it.
    for (const std::string& name : PLY_FACE_INDEX_PROPERTIES)
        ply_set_read_cb(d.handle, "face", name.c_str(), PolygonCallback, d.faces.data(), 0);
    if (!ply_read(d.handle))
        return false;

    // Faces pointing past the vertices would make every later user read out
    // of bounds; the rest of the mesh is still good.
    auto triangulation = std::make_shared<Triangulation>();
    std::vector<glm::uvec3>& faces = triangulation->GetFaces();
    faces.reserve(d.faces.size() / 3);
    size_t dropped = 0;
    // For example, with 100 vertices, the face (4, 99, 100) is dropped and counted, while (4, 99,
    // 0) is kept.
    for (size_t i = 0; i + 2 < d.faces.size(); i += 3)
    {
        const glm::uvec3 face(d.faces[i], d.faces[i + 1], d.faces[i + 2]);
        if (face.x >= d.vertexCount || face.y >= d.vertexCount || face.z >= d.vertexCount)
            ++dropped;
        else
            faces.push_back(face);
    }
    if (dropped)
        ulog::Warn("Dropped " + std::to_string(dropped) + " faces of PLY file " + d.path +
                       " whose vertex indices lie beyond its " + std::to_string(d.vertexCount) + " vertices.",
                   "tesk::PlyImporter::ReadMesh");

    // Vertices are copied into a new shared cloud only after the faces are checked. The cloud and
    // triangulation are then moved into the mesh.
    auto cloud = std::make_shared<PointCloud>();
    d.FillPointCloud(*cloud);
    Mesh mesh;
    mesh.points = std::move(cloud);
    mesh.faces = std::move(triangulation);
    out = std::move(mesh);
    return true;
}

} // namespace tesk
